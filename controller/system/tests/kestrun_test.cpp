// The configuration applier kestrun on the simulated board in its sandbox:
// restores through the board's restore-script stand-ins (into a staging
// folder beside the directory, which replaces it only when it loads), loads
// a configuration directory and applies it to the sandbox's system (network,
// services, LDAP, SNMPv3 users, packet filters, certificate, host name,
// time zone).
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <regex>

#include "common/testsupport/small_partition.h"
#include "controller/system/tests/sandbox_fixture.h"

namespace systemtest {
namespace {

namespace fs = std::filesystem;

class Kestrun : public SandboxedBoard {
 protected:
  // The board without a controller: kestrun runs alone.
  void SetUp() override {
    root_ = SandboxRoot();
    if (root_.empty()) GTEST_SKIP() << "needs root: runs only inside sim/sandbox";
    for (const char* script : {"restore_config.sh", "restore_config_from_archive.sh"}) {
      fs::copy_file(std::string(AMB_SOURCE_DIR) + "/sim/stubs/board_tool_stub.sh", root_ + "/sim-bin/" + script,
                    fs::copy_options::overwrite_existing);
      fs::permissions(root_ + "/sim-bin/" + script, fs::perms::owner_all);
    }
    fs::create_directories(root_ + "/usr/share/zoneinfo/Europe");
    std::ofstream(root_ + "/usr/share/zoneinfo/Europe/Berlin") << "TZif2 Berlin\n";
    // D/: the board's own interface, a host name and a time zone.
    Section("D/network.cfg", File(root_ + "/var/nvdata/config/network.cfg"));
    Section("D/hostname.cfg", R"({"HostName": "pdu-7"})");
    Section("D/global.cfg", R"({"TimeZone": "Europe/Berlin"})");
  }

  void Section(const std::string& relative, const std::string& text) {
    fs::create_directories(fs::path(root_ + "/" + relative).parent_path());
    std::ofstream(root_ + "/" + relative) << text;
  }
  // A stand-in of the board's tools that exits with `status`.
  void FailingTool(const std::string& name, int status) {
    const std::string path = root_ + "/sim-bin/" + name;
    fs::remove(path);
    std::ofstream(path) << "#!/bin/sh\nexit " << status << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }

  // Runs kestrun in the root (relative directories are the root's); its
  // standard output and error are in out_ and err_.
  int Run(const std::vector<std::string>& args) {
    const int status = amb::testsupport::RunChild({.bin = amb::testsupport::kAmbBinaryDir + "/kestrun",
                                                   .args = args,
                                                   .dir = root_,
                                                   .out = root_ + "/kestrun.out",
                                                   .err = root_ + "/kestrun.err",
                                                   .seconds = 240});
    out_ = File(root_ + "/kestrun.out");
    err_ = File(root_ + "/kestrun.err");
    return status;
  }
  // The log lines of the run with `text`.
  std::string Logged(const std::string& text) const { return LinesWith(out_, text); }
  bool Logs(const std::string& text) const { return out_.find(text) != std::string::npos; }
  // The restore scripts' calls since the last look; a staging folder's
  // random part reads "XXXXXX".
  std::string Restores() {
    const std::string records = LinesWith(File(root_ + "/sim-bin.log"), "restore_config");
    const std::string fresh = records.substr(std::min(records.size(), restoresSeen_));
    restoresSeen_ = records.size();
    return std::regex_replace(fresh, std::regex(R"(\.restore-[A-Za-z0-9]{6}\])"), ".restore-XXXXXX]");
  }
  // Every entry under `dir`: its kind, mode, owner and content (a link's
  // target), by its path from there.
  static std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      struct stat st {};
      lstat(entry.path().c_str(), &st);
      std::string seen = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " ";
      // A large file by its size and hash, so that a failure stays readable.
      const std::string content = S_ISREG(st.st_mode) ? File(entry.path()) : "";
      seen += content.size() < 512 ? content
                                   : std::to_string(content.size()) + " bytes, hash " +
                                         std::to_string(std::hash<std::string>{}(content));
      if (S_ISLNK(st.st_mode)) seen += fs::read_symlink(entry.path()).string();
      entries[fs::relative(entry.path(), dir).string()] = seen;
    }
    return entries;
  }
  // The entries of `dir` whose name holds `part`.
  static std::vector<std::string> Named(const std::string& dir, const std::string& part) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (name.find(part) != std::string::npos) names.push_back(name);
    }
    return names;
  }
  static std::string HostName() { return amb::testsupport::CommandOutput("hostname"); }

  std::string out_, err_;
  size_t restoresSeen_ = 0;
};

TEST_F(Kestrun, CommandLineErrors) {
  EXPECT_EQ(Run({}), 255);
  EXPECT_EQ(err_, "Missing or non-existent archive file: (none)\n");
  EXPECT_EQ(Run({"-c"}), 255);
  EXPECT_EQ(err_, "Unknown option: '?'\n");
  EXPECT_EQ(Run({"-x", "-a"}), 255);
  EXPECT_EQ(err_, "Unknown option: '?'\n");
  EXPECT_EQ(Run({"-c", "D/", "nosuch.tgz"}), 255);
  EXPECT_EQ(err_, "Missing or non-existent archive file: nosuch.tgz\n");
  EXPECT_EQ(Restores(), "");
}

// Every step in order, the host name and time zone as new files.
TEST_F(Kestrun, AppliesADirectory) {
  std::ofstream("/etc/hostname") << "ambrel-pdu\n";
  const ino_t hostnameBefore = Inode("/etc/hostname");
  struct stat linkBefore {};
  lstat("/etc/localtime", &linkBefore);
  ASSERT_EQ(Run({"-a", "-c", "D/", "ignored.tgz"}), 0) << out_;
  const char* steps[] = {"AMBC configuration successfully loaded from D/",
                         "Network configuration for eth0 updated successfully",
                         "Service configuration updated successfully",
                         "LDAP configuration updated successfully",
                         "User configuration updated successfully",
                         "SNMPv3 user configuration updated successfully",
                         "Security configuration updated successfully",
                         "SSL certificate updated successfully",
                         "Hostname updated successfully",
                         "Timezone has been updated successfully",
                         "All configuration has been updated successfully"};
  size_t at = 0;
  for (const char* step : steps) {
    const size_t found = out_.find(step, at);
    ASSERT_NE(found, std::string::npos) << step << " after byte " << at << " of\n" << out_;
    at = found;
  }
  EXPECT_EQ(HostName(), "pdu-7\n");
  EXPECT_EQ(File("/etc/hostname"), "pdu-7\n");
  EXPECT_NE(Inode("/etc/hostname"), hostnameBefore);
  std::error_code ec;
  EXPECT_EQ(fs::read_symlink("/etc/localtime", ec).string(), root_ + "/usr/share/zoneinfo/Europe/Berlin");
  struct stat linkAfter {};
  ASSERT_EQ(lstat("/etc/localtime", &linkAfter), 0);
  EXPECT_NE(linkAfter.st_ino, linkBefore.st_ino);
  EXPECT_EQ(Restores(), "");
}

TEST_F(Kestrun, RestoresFromTheEeprom) {
  std::ofstream(root_ + "/sim-bin/restore_config.sh.status") << "3\n";
  EXPECT_EQ(Run({"-e", "-c", "D/", "ignored.tgz"}), 255);
  EXPECT_EQ(Restores(), "restore_config.sh uid=0 [D.restore-XXXXXX]\n");
  EXPECT_NE(out_.find("Failed to restore AMBC configuration from EEPROM, return code=3"), std::string::npos) << out_;
  EXPECT_FALSE(Logs("AMBC configuration successfully loaded"));
}

// The archive reaches the script as one argument, never a shell's text;
// an archive that holds more than section files reaches no script.
TEST_F(Kestrun, RestoresFromAnArchive) {
  Section("A/hostname.cfg", R"({"HostName": "pdu-8"})");
  const std::string archive = "a b;touch p.tgz";
  ASSERT_EQ(Shell("cd " + root_ + "/A && tar czf '../" + archive + "' hostname.cfg"), 0);
  EXPECT_EQ(Run({"-c", "D/", archive}), 0) << out_;
  EXPECT_EQ(Restores(), "restore_config_from_archive.sh uid=0 [a b;touch p.tgz] [D.restore-XXXXXX]\n");
  EXPECT_FALSE(fs::exists(root_ + "/p.tgz"));
  EXPECT_EQ(File("/etc/hostname"), "pdu-8\n");  // unpacked by the stand-in

  Section("A/alarm_table.cfg", "[]");
  ASSERT_EQ(Shell("cd " + root_ + "/A && tar czf ../bad.tgz hostname.cfg alarm_table.cfg"), 0);
  EXPECT_EQ(Run({"-c", "D/", "bad.tgz"}), 255);
  EXPECT_NE(Logged("Failed to restore AMBC configuration from archive bad.tgz, return code=-22"), "") << out_;
  EXPECT_EQ(Restores(), "");
  EXPECT_FALSE(Logs("AMBC configuration successfully loaded"));
}

// Archives that GNU tar would extract as more than section files (links,
// renamed or resized entries, devices, beyond the bounds, a cut stream)
// reach no restore script: the directory keeps what it held.
TEST_F(Kestrun, RestoresNoHostileArchive) {
  const std::string made = root_ + "/made";
  ASSERT_EQ(Shell("python3 " + std::string(AMB_SOURCE_DIR) + "/controller/config/tests/config_archives.py " + made), 0);
  const std::string shadow = File("/etc/shadow");
  int archives = 0;
  for (const auto& entry : fs::directory_iterator(made)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("refused-", 0) != 0) continue;
    SCOPED_TRACE(name);
    ++archives;
    EXPECT_EQ(Run({"-f", "-c", "D/", entry.path().string()}), 255);
    EXPECT_NE(Logged("return code=-22"), "") << out_;
    EXPECT_FALSE(Logs("AMBC configuration successfully loaded")) << out_;
    EXPECT_EQ(Restores(), "");
  }
  EXPECT_GE(archives, 21);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(root_ + "/D")) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry.path()))) << entry.path();
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"global.cfg", "hostname.cfg", "network.cfg"}));
  EXPECT_EQ(File("/etc/shadow"), shadow);
}

// What GNU tar, another maker and the controller's own archiver write passes
// and is restored, as files of the restoring user that no other account
// may change.
TEST_F(Kestrun, RestoresWellFormedArchives) {
  Section("A/hostname.cfg", R"({"HostName": "pdu-8"})");
  Section("A/global.cfg", R"({"TimeZone": "Europe/Berlin"})");
  ASSERT_EQ(Shell("cd " + root_ + "/A && tar --format=posix -czf ../posix.tgz hostname.cfg global.cfg"), 0);
  EXPECT_EQ(Run({"-c", "D/", "posix.tgz"}), 0) << out_;
  EXPECT_EQ(File("/etc/hostname"), "pdu-8\n");

  const std::string made = root_ + "/made";
  ASSERT_EQ(Shell("python3 " + std::string(AMB_SOURCE_DIR) + "/controller/config/tests/config_archives.py " + made), 0);
  // hostname.cfg of owner 1234, mode 06777
  EXPECT_EQ(Run({"-c", "D/", made + "/accepted-owner-and-mode.tgz"}), 0) << out_;
  EXPECT_EQ(File("/etc/hostname"), "pdu-5\n");
  struct stat st {};
  ASSERT_EQ(lstat((root_ + "/D/hostname.cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & (S_ISUID | S_ISGID | S_IWOTH), 0u);
  EXPECT_EQ(Restores(), "restore_config_from_archive.sh uid=0 [posix.tgz] [D.restore-XXXXXX]\n"
                        "restore_config_from_archive.sh uid=0 [" + made +
                            "/accepted-owner-and-mode.tgz] [D.restore-XXXXXX]\n");

  // The archiver's: "ambcli config save all" and a forced write of every
  // section, of the board's configuration.
  log_ = root_ + "/ambc.log";
  sock_ = root_ + "/tmp/AmbrelController";
  fs::copy_file(std::string(AMB_SOURCE_DIR) + "/sim/stubs/board_tool_stub.sh", root_ + "/sim-bin/usb",
                fs::copy_options::overwrite_existing);
  fs::permissions(root_ + "/sim-bin/usb", fs::perms::owner_all);
  StartAmbc();
  const std::string saved = amb::testsupport::CommandOutput(amb::testsupport::kAmbBinaryDir +
                                                            "/ambcli config save all backup 2>&1");
  ASSERT_NE(saved.find("Configuration saved as: /mnt/usb/backup.cfg.tgz"), std::string::npos) << saved;
  const std::string started = Call("-k ambHpiForcedConfigWriteStart 16777215");
  const size_t at = started.find("reply[1]=");
  ASSERT_NE(at, std::string::npos) << started;
  const std::string reservation = started.substr(at + 9, started.find('\n', at) - at - 9);
  ASSERT_TRUE(WaitFor([&] {
    return Call("ambHpiForcedConfigWriteCompleted " + reservation).find("reply[1]=1 (0x1)") != std::string::npos;
  }));
  StopAmbc();
  const std::string board = root_ + "/var/nvdata/config/";
  for (const std::string& archive :
       {root_ + "/mnt/usb/backup.cfg.tgz", root_ + "/tmp/config_saved_" + reservation + ".tgz"}) {
    SCOPED_TRACE(archive);
    fs::remove_all(root_ + "/R");
    fs::create_directories(root_ + "/R");
    EXPECT_NE(Run({"-f", "-c", "R/", archive}), 255) << out_;
    EXPECT_NE(Logged("AMBC configuration successfully loaded from R/"), "") << out_;
    int restored = 0;
    for (const auto& entry : fs::directory_iterator(root_ + "/R")) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(File(root_ + "/R/" + name), File(board + name)) << name;
      ++restored;
    }
    EXPECT_GE(restored, 5);
  }
}

// A restore that leaves a link, a file of another owner, one that another
// account may write or one with a second name in the directory fails before
// anything reads through it, and the directory stays as it was.
TEST_F(Kestrun, RefusesWhatARestoreLeftUnsafe) {
  Section("A/hostname.cfg", R"({"HostName": "pdu-8"})");
  ASSERT_EQ(Shell("cd " + root_ + "/A && tar czf ../a.tgz hostname.cfg"), 0);
  const std::string shadow = File("/etc/shadow");
  struct Case {
    const char* script;  // what the restore does in DIR ("$2") besides unpacking
    const char* left;    // the entry it makes unsafe
  };
  const Case cases[] = {
      {"ln -sf /etc/shadow \"$2/network.cfg\"", "network.cfg"},
      {"chown 1234 \"$2/hostname.cfg\"", "hostname.cfg"},
      {"chmod 0666 \"$2/global.cfg\"", "global.cfg"},
      {"ln \"$2/global.cfg\" \"$2/users.cfg\"", "users.cfg"},
      {"mkfifo \"$2/ldap.cfg\"", "ldap.cfg"},
  };
  const std::string script = root_ + "/sim-bin/restore_config_from_archive.sh";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    fs::remove_all(root_ + "/D");
    SetUp();  // a fresh D/
    const auto before = Snapshot(root_ + "/D");
    fs::remove(script);
    std::ofstream(script) << "#!/bin/sh\ntar -x --no-same-owner -f \"$1\" -C \"$2\" || exit 1\n" << c.script << "\n";
    fs::permissions(script, fs::perms::owner_all);
    EXPECT_EQ(Run({"-f", "-c", "D/", "a.tgz"}), 255) << out_;
    EXPECT_NE(Logged(std::string("Restored configuration file ") + c.left + " is no regular file of its own: removed"),
              "")
        << out_;
    EXPECT_FALSE(Logs("AMBC configuration successfully loaded")) << out_;
    EXPECT_EQ(Snapshot(root_ + "/D"), before);
    EXPECT_EQ(Named(root_, ".restore-"), std::vector<std::string>{});
    EXPECT_EQ(File("/etc/shadow"), shadow);
  }
}

// A restore fails as a whole: an archive whose extraction fills the
// partition, or one whose files do not load, leaves the configuration
// directory byte for byte what it was, applies nothing and leaves no
// staging folder behind. One that succeeds keeps the sections the archive
// does not hold, and clears what a restore cut short had left.
TEST_F(Kestrun, AFailedRestoreLeavesTheDirectoryAsItWas) {
  amb::testsupport::SmallPartition partition(root_ + "/P", 256 * 1024);
  if (!partition.Failure().empty()) GTEST_SKIP() << partition.Failure();
  fs::copy(root_ + "/D", root_ + "/P/config", fs::copy_options::recursive);
  fs::create_directories(root_ + "/P/config/certs");
  std::ofstream(root_ + "/P/config/certs/c1.pem") << "PEM\n";
  const auto before = Snapshot(root_ + "/P/config");
  const std::string hostname = File("/etc/hostname");

  // rules.cfg alone is larger than the partition.
  std::string rules = "[";
  for (int i = 0; i < 6000; ++i)
    rules += (i ? ", " : "") + std::string(R"({"Name": "r)") + std::to_string(i) + R"(", "EventFilter": "severity == 1"})";
  Section("A/hostname.cfg", R"({"HostName": "pdu-8"})");
  Section("A/rules.cfg", rules + "]");
  ASSERT_GT(rules.size(), 256u * 1024);
  ASSERT_EQ(Shell("cd " + root_ + "/A && tar czf ../big.tgz hostname.cfg rules.cfg"), 0);
  EXPECT_EQ(Run({"-c", "P/config", "big.tgz"}), 255) << out_;
  EXPECT_NE(Logged("Failed to restore AMBC configuration from archive big.tgz, return code=2"), "") << out_;
  EXPECT_EQ(Snapshot(root_ + "/P/config"), before);
  EXPECT_EQ(Named(root_ + "/P", ".restore-"), std::vector<std::string>{});
  EXPECT_FALSE(Logs("AMBC configuration successfully loaded")) << out_;

  Section("B/hostname.cfg", R"({"HostName": "pdu-9"})");
  Section("B/users.cfg", "{");
  ASSERT_EQ(Shell("cd " + root_ + "/B && tar czf ../unreadable.tgz hostname.cfg users.cfg"), 0);
  EXPECT_EQ(Run({"-c", "P/config", "unreadable.tgz"}), 255) << out_;
  EXPECT_NE(Logged("Failed to load the restored AMBC configuration for P/config"), "") << out_;
  EXPECT_EQ(Snapshot(root_ + "/P/config"), before);
  EXPECT_EQ(Named(root_ + "/P", ".restore-"), std::vector<std::string>{});
  EXPECT_EQ(File("/etc/hostname"), hostname);

  fs::create_directories(root_ + "/P/config.restore-Ab12Cd/certs");
  std::ofstream(root_ + "/P/config.restore-Ab12Cd/rules.cfg") << rules.substr(0, 100 * 1024);
  ASSERT_EQ(Shell("cd " + root_ + "/A && tar czf ../small.tgz hostname.cfg"), 0);
  EXPECT_EQ(Run({"-c", "P/config", "small.tgz"}), 0) << out_;
  EXPECT_EQ(File("/etc/hostname"), "pdu-8\n");
  auto after = Snapshot(root_ + "/P/config");
  EXPECT_EQ(File(root_ + "/P/config/hostname.cfg"), R"({"HostName": "pdu-8"})");
  after.erase("hostname.cfg");
  auto kept = before;
  kept.erase("hostname.cfg");
  EXPECT_EQ(after, kept);
  EXPECT_EQ(Named(root_ + "/P", ".restore-"), std::vector<std::string>{});
}

// No section file, or one that does not parse: nothing is applied (the
// store would fill defaults: DHCP on eth0, default users and services).
TEST_F(Kestrun, LoadsNothingFromABadDirectory) {
  fs::create_directories(root_ + "/E");
  const std::string interfaces = File("/etc/network/interfaces");
  for (const char* users : {"", "{"}) {
    if (*users != '\0') {
      Section("E/users.cfg", users);
      Section("E/hostname.cfg", R"({"HostName": "other"})");
    }
    SCOPED_TRACE(users);
    EXPECT_EQ(Run({"-a", "-c", "E/"}), 255);
    EXPECT_NE(Logged("Failed to load AMBC configuration from E/"), "") << out_;
    EXPECT_FALSE(Logs("updated successfully")) << out_;
    EXPECT_EQ(HostName(), "ambrel-pdu\n");
    EXPECT_EQ(File("/etc/network/interfaces"), interfaces);
  }
  // An empty section file is a section's stored empty form.
  Section("E/users.cfg", "");
  Run({"-a", "-c", "E/", "-f"});
  EXPECT_NE(Logged("AMBC configuration successfully loaded from E/"), "");
}

// A host name from the configuration reaches `hostname` only when it is one;
// what `hostname` refuses fails the step.
TEST_F(Kestrun, HostNameStep) {
  const std::string before = File("/etc/hostname");
  Section("D/hostname.cfg", R"({"HostName": "x;touch /etc/p"})");
  EXPECT_EQ(Run({"-a", "-c", "D/"}), 255);
  EXPECT_FALSE(fs::exists("/etc/p"));
  EXPECT_FALSE(fs::exists(root_ + "/etc/p"));
  EXPECT_EQ(File("/etc/hostname"), before);
  EXPECT_FALSE(Logs("Timezone has been updated")) << out_;
  EXPECT_EQ(Run({"-a", "-f", "-c", "D/"}), 1);
  EXPECT_EQ(File("/etc/hostname"), before);
  EXPECT_NE(Logged("Timezone has been updated successfully"), "");
  EXPECT_NE(Logged("Failed to update some aspects of configuration"), "");

  Section("D/hostname.cfg", R"({"HostName": "pdu-9"})");
  FailingTool("hostname", 1);
  EXPECT_EQ(Run({"-a", "-c", "D/"}), 255);
  EXPECT_NE(Logged("Failed to set hostname, exit status 1"), "") << out_;
  EXPECT_EQ(File("/etc/hostname"), before);
  EXPECT_FALSE(Logs("Hostname updated successfully"));
  EXPECT_EQ(HostName(), "ambrel-pdu\n");
}

TEST_F(Kestrun, TimeZoneStep) {
  std::error_code ec;
  const fs::path before = fs::read_symlink("/etc/localtime", ec);
  for (const char* zone : {"../../../etc/shadow", "Mars/Olympus"}) {
    SCOPED_TRACE(zone);
    Section("D/global.cfg", std::string(R"({"TimeZone": ")") + zone + "\"}");
    EXPECT_EQ(Run({"-a", "-c", "D/"}), 1);
    EXPECT_NE(Logged(std::string("kestrun: Timezone file does not exist: ") + root_ + "/usr/share/zoneinfo/" + zone),
              "")
        << out_;
    EXPECT_EQ(fs::read_symlink("/etc/localtime", ec), before);
  }
  Section("D/global.cfg", "{}");  // no zone: the step is skipped
  EXPECT_EQ(Run({"-a", "-c", "D/"}), 0);
  EXPECT_FALSE(Logs("Timezone"));
}

// Each step given a failing part: without -f the run ends there (255),
// with -f every later step runs and the status is 1. One sandbox a case.
struct FailingStep {
  const char* name;
  const char* failure;
  const char* next;  // the success text of the step after it
  void (*prepare)(const std::string& root);
};

void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  fs::remove(path);
  std::ofstream(path) << text;
}
// A directory where a system file is to be written.
void InTheWay(const std::string& path) {
  fs::remove(path);
  fs::create_directories(path + "/in-the-way");
}
void FailingScript(const std::string& path) {
  WriteFile(path, "#!/bin/sh\nexit 1\n");
  fs::permissions(path, fs::perms::owner_all);
}

const FailingStep kFailingSteps[] = {
    {"Network", "Failed to update network configuration for eth9", "Service configuration updated successfully",
     [](const std::string& root) {
       AmbJson network = AmbJson::parse(amb::testsupport::ReadFile(root + "/D/network.cfg"));
       AmbJson other = network.at(0);
       other["Name"] = "eth9";
       network.push_back(other);
       WriteFile(root + "/D/network.cfg", network.dump());
     }},
    {"Services", "Failed to update service configuration", "LDAP configuration updated successfully",
     [](const std::string& root) {
       WriteFile(root + "/D/network_services.cfg", R"({"HTTPPort": 8080})");
       InTheWay("/etc/lighttpd.conf");
     }},
    {"Ldap", "Failed to update LDAP configuration", "User configuration updated successfully",
     [](const std::string& root) {
       WriteFile(root + "/D/ldap.cfg", R"({"Enable": true, "Server": "ldap.example.com", "SearchBaseDN": "dc=ex"})");
       InTheWay("/etc/ldap.conf");
     }},
    {"Snmpv3Users", "Failed to update SNMPv3 user configuration", "Security configuration updated successfully",
     [](const std::string& root) {
       WriteFile(root + "/D/snmpv3_users.cfg",
                 R"({"bob": {"Enabled": 1, "AuthPassphrase": "authpass1", "PrivacyPassphrase": "privpass1"}})");
       FailingScript(root + "/sim-bin/snmpusm");
     }},
    {"Security", "Failed to update security configuration", "SSL certificate updated successfully",
     [](const std::string& root) {
       for (const char* tool : {"iptables", "iptables-restore", "ip6tables", "ip6tables-restore"})
         FailingScript(root + "/sim-bin/" + tool);
     }},
    {"SslCertificate", "Failed to update SSL certificate from configuration", "Hostname updated successfully",
     [](const std::string& root) {
       WriteFile(root + "/D/ssl_certificate.cfg",
                 R"({"SSLCertificatePath": "/etc/cert/host.pem", "SSLCertificateContent": "PEM"})");
       InTheWay("/etc/cert/host.pem");
     }},
};

class KestrunFailingStep : public Kestrun, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(KestrunFailingStep, EndsTheRunUnlessGoingOn) {
  const FailingStep& step = GetParam();
  step.prepare(root_);
  EXPECT_EQ(Run({"-a", "-c", "D/"}), 255) << out_;
  EXPECT_NE(Logged(step.failure), "") << out_;
  EXPECT_FALSE(Logs(step.next)) << out_;
  EXPECT_EQ(Run({"-a", "-f", "-c", "D/"}), 1) << out_;
  EXPECT_NE(Logged(step.failure), "") << out_;
  EXPECT_NE(Logged(step.next), "") << out_;
  EXPECT_NE(Logged("Timezone has been updated successfully"), "") << out_;
  EXPECT_NE(Logged("Failed to update some aspects of configuration"), "") << out_;
}

std::string StepName(const ::testing::TestParamInfo<FailingStep>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Steps, KestrunFailingStep, ::testing::ValuesIn(kFailingSteps), StepName);

}  // namespace
}  // namespace systemtest
