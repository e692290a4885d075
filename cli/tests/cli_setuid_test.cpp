// ambcli.setuid started by users other than root: only the privileged words
// their privileges allow, nothing from the caller's environment, and the
// agreement edited with the caller's rights. Each case runs in a private
// mount namespace where the test's board stands at the system's paths.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "cli/tests/cli_fixture.h"

namespace ambcli::test {
namespace {

namespace fs = std::filesystem;

constexpr int kTechUid = 4242;      // a device user with the ch_scr privilege
constexpr int kViewerUid = 4243;    // v_scr only
constexpr int kExporterUid = 4244;  // exp_conf only
constexpr int kUpdaterUid = 4245;   // update only
constexpr int kOtherGroup = 4343;   // a further group of a caller

// Device users, each with a role of one privilege.
const struct {
  const char* name;
  int uid;
  const char* role;
  const char* mask;  // the role's privilege mask, hexadecimal
} kUsers[] = {{"tech", kTechUid, "Sec", "400"},
              {"viewer", kViewerUid, "View", "100000"},
              {"exporter", kExporterUid, "Export", "20000000"},
              {"updater", kUpdaterUid, "Update", "10000"}};

class SetuidBuild : public BoardFixture {
 protected:
  void BeforeStart() override {
    std::string passwd =
        "root:x:0:0:root:/root:/bin/sh\n"
        "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n";
    std::string roles, map, shadow = "root:*:1::::::\n";
    nlohmann::json users = nlohmann::json::array();
    for (const auto& u : kUsers) {
      const std::string id = std::to_string(u.uid);
      passwd += std::string(u.name) + ":x:" + id + ":" + id + "::/:/bin/false\n";
      roles += std::string(u.role) + ":" + u.mask + ":0:" + u.role + "\n";
      map += std::string(u.name) + ": " + u.role + "\n";
      shadow += std::string(u.name) + ":!:1::::::\n";
      users.push_back({{"Name", u.name}, {"FullName", u.name}, {"Enabled", true}, {"ExternalUser", false},
                       {"EmailAddress", ""}, {"Location", ""}, {"Password", ""}, {"PhoneNumber", ""},
                       {"Roles", {u.role}}});
    }
    tempRoot_.Write("/etc/passwd", passwd);  // the controller's users
    tempRoot_.Write("/etc/ambc_roles", roles);
    tempRoot_.Write("/etc/ambc_user_roles_map", map);
    tempRoot_.Write("/etc/shadow", shadow);
    tempRoot_.Write("/var/nvdata/config/users.cfg", users.dump(4));
    tempRoot_.Write("/ns/passwd", passwd);  // the namespace's users
    WriteTool("/ns/vi", "exec /mnt/r/sim-bin/vi \"$@\"\n");
    chmod(root_.c_str(), 0755);
    // The setuid build as it is installed: root's, with the set-user-id bit.
    fs::create_directories(root_ + "/bin");
    fs::copy_file(kAmbBinaryDir + "/ambcli.setuid", root_ + "/bin/ambcli.setuid");
    chmod((root_ + "/bin/ambcli.setuid").c_str(), 04755);
    std::ofstream(root_ + "/sim-bin.log").close();
    chmod((root_ + "/sim-bin.log").c_str(), 0666);
    // A root of the caller's own, with stubs of every tool it could name.
    fs::create_directories(root_ + "/evil/sim-bin");
    for (const char* tool : {"usb", "scp", "vi", "rupgrade", "cp"}) {
      const std::string stub = root_ + "/evil/sim-bin/" + tool;
      std::ofstream(stub) << "#!/bin/sh\necho " << tool << " >> /mnt/r/evil/ran\n";
      chmod(stub.c_str(), 0755);
    }
    chown((root_ + "/evil").c_str(), 65534, 65534);
  }
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for the namespace and the set-user-id file";
    BoardFixture::SetUp();
    if (HasFatalFailure()) return;
    chmod((root_ + "/tmp").c_str(), 01777);
    if (RunProgram({"/usr/bin/unshare", "--mount", "/bin/true"}, "").status != 0) {
      GTEST_SKIP() << "no mount namespaces here";
    }
  }

  void WriteTool(const std::string& path, const std::string& body) {
    tempRoot_.Write(path, "#!/bin/sh\n" + body);
    chmod((root_ + path).c_str(), 0755);
  }

  RunResult SetuidAs(int uid, const std::vector<std::string>& args, const std::string& cwd = "") {
    return Setuid(std::to_string(uid) + "," + std::to_string(uid), {}, args, cwd);
  }

  // `ids`: the caller's uid and groups ("4243,4243,4343"); `prefix`: what
  // the caller runs the setuid build through.
  RunResult Setuid(const std::string& ids, const std::vector<std::string>& prefix,
                   const std::vector<std::string>& args, const std::string& cwd = "") {
    const std::string uid = ids.substr(0, ids.find(','));
    std::vector<std::string> argv = {"/usr/bin/unshare", "--mount",
                                     std::string(AMB_SOURCE_DIR) + "/cli/tests/setuid_ns.sh", root_, uid,
                                     ids.substr(ids.find(',') + 1)};
    argv.insert(argv.end(), prefix.begin(), prefix.end());
    argv.push_back("/mnt/r/bin/ambcli.setuid");
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, "/mnt/r/evil", cwd);  // AMB_ROOT: the caller's own directory
  }

  // The board's tools as the setuid build finds them at the system's paths:
  // usb and cp note who runs them (uid, gid, groups, umask and a mark from
  // the caller's environment) and cp what it wrote, into ns.log; usb and scp
  // are then the recording stubs, cp the real program.
  void InstallWatchedTools() {
    const std::string who = "$(id -u) $(id -g) [$(id -G)] $(umask) ${CALLER_MARK:-none}";
    fs::create_directories(root_ + "/ns/sbin");
    WriteTool("/ns/sbin/usb", "echo \"usb " + who + "\" >> /mnt/r/ns.log\nexec /mnt/r/sim-bin/usb \"$@\"\n");
    WriteTool("/ns/scp", "exec /mnt/r/sim-bin/scp \"$@\"\n");
    fs::copy_file("/usr/bin/cp", root_ + "/ns/cp.real");
    WriteTool("/ns/cp", "/mnt/r/ns/cp.real \"$@\" || exit\nfor f; do :; done\n"
                        "[ -d \"$f\" ] || echo \"cp " + who + " wrote $(stat -c '%u %g %a' \"$f\")\" >> /mnt/r/ns.log\n");
  }
};

TEST_F(SetuidBuild, RefusesWordsAndUsersWithoutTheRight) {
  const std::string op = "The current user is not allowed to perform this operation\n";
  struct Case {
    int uid;
    std::vector<std::string> args;
    std::string last;
  };
  const Case cases[] = {
      {65534, {"config", "load", "x"}, op},  // a user the controller does not know
      {65534, {"terminate"}, op},
      {65534, {}, op},  // no interactive shell
      {65534, {"debug", "5"}, op},
      {65534, {"session"}, op},
      {65534, {"reboot"}, "ambcli -- unknown command \"reboot\"\n"},
      {kTechUid, {"config", "load", "x"}, op},
      {kTechUid, {"config", "save"}, op},
      {kTechUid, {"upgrade", "x.img"}, "The current user is not allowed to perform firmware upgrade\n"},
      {kTechUid, {"lua"}, "The current user is not allowed to manage lua code\n"},
      {kTechUid, {"syslog", "save"}, "The current user is not allowed to work with syslog\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = SetuidAs(c.uid, c.args);
    const std::string what = std::to_string(c.uid) + " " + (c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(r.status, 255) << what << "\n" << r.output;
    ASSERT_GE(r.output.size(), c.last.size()) << what;
    EXPECT_EQ(r.output.substr(r.output.size() - c.last.size()), c.last) << what << "\n" << r.output;
    EXPECT_EQ(r.output.find("CLI{"), std::string::npos) << what;
    EXPECT_EQ(r.output.find("uid="), std::string::npos) << what;  // never became root
  }
  EXPECT_FALSE(fs::exists(root_ + "/evil/ran"));
  EXPECT_EQ(ToolLog(), "");
  EXPECT_FALSE(fs::exists(root_ + "/var/nvdata/config/config_update.tgz"));
}

TEST_F(SetuidBuild, AgreementIsEditedWithTheCallersRights) {
  std::ofstream(root_ + "/sim-bin/vi.text") << "Be nice.\n";
  const RunResult r = SetuidAs(kTechUid, {"restricted_service_agreement", "edit"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("uid=0, euid=0, rc=0, errno=0\n"), std::string::npos) << r.output;
  const std::string log = ToolLog();
  EXPECT_EQ(log.rfind("vi uid=4242 [/tmp/service_agreement.", 0), 0u) << log;
  EXPECT_FALSE(fs::exists(root_ + "/evil/ran"));

  const std::string text = root_ + "/var/nvdata/config/service_agreement_text";
  EXPECT_EQ(Read("/var/nvdata/config/service_agreement_text"), "Be nice.\n");
  struct stat st {};
  ASSERT_EQ(lstat(text.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  for (const auto& e : fs::directory_iterator(root_ + "/tmp")) {
    EXPECT_EQ(e.path().filename().string().rfind("service_agreement.", 0), std::string::npos);  // copy removed
  }
}

TEST_F(SetuidBuild, AnEditorThatLeavesALinkChangesNothing) {
  // The editor replaces its copy with a link: to a file it may not write, or
  // a second name of a file of its own that it could change at any time.
  tempRoot_.Write("/var/nvdata/config/service_agreement_text", "Old text.\n");
  const char* const editors[] = {"ln -s /etc/passwd \"$f\"\n",
                                 "echo Mine > /tmp/mine\nln /tmp/mine \"$f\"\n"};
  for (const char* editor : editors) {
    WriteTool("/ns/vi", std::string("for f; do :; done\nrm -f \"$f\"\n") + editor);
    const RunResult r = SetuidAs(kTechUid, {"restricted_service_agreement", "edit"});
    EXPECT_EQ(r.status, 255) << editor << r.output;
    EXPECT_NE(r.output.find("the edited text was not saved"), std::string::npos) << r.output;
    EXPECT_EQ(Read("/var/nvdata/config/service_agreement_text"), "Old text.\n") << editor;
  }
}

// Targets with a ':' but no host are files on the stick: scp would copy to
// them locally, as root and following links. A real host still gets scp.
TEST_F(SetuidBuild, TargetsWithoutAHostWriteOnlyOnTheStick) {
  InstallWatchedTools();
  tempRoot_.Write("/victim", "root's own\n");
  fs::create_directories(root_ + "/home");
  chmod((root_ + "/home").c_str(), 0777);
  fs::create_symlink("/mnt/r/victim", root_ + "/home/:x");  // in the caller's working directory
  fs::create_directories(root_ + "/tmp/a:");

  RunResult r = SetuidAs(kViewerUid, {"syslog", "save", ":x"}, root_ + "/home");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Debug log saved in: /mnt/usb/:x\n"), std::string::npos) << r.output;
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root_ + "/mnt/usb/:x")));
  r = SetuidAs(kExporterUid, {"config", "save", "all", "/tmp/a:/../../var/nvdata/config/evil"});
  EXPECT_EQ(r.status, 255) << r.output;
  EXPECT_NE(r.output.find("client -- Option is not allowed: \"/tmp/a:/../../var/nvdata/config/evil\"\n"),
            std::string::npos)
      << r.output;
  r = SetuidAs(kViewerUid, {"syslog", "save", "me@host:logs/"});
  EXPECT_EQ(r.status, 0) << r.output;

  EXPECT_EQ(Read("/victim"), "root's own\n");
  for (const auto& e : fs::directory_iterator(root_ + "/var/nvdata/config")) {
    EXPECT_EQ(e.path().filename().string().rfind("evil", 0), std::string::npos);
  }
  const std::vector<std::string> scp = ToolCalls("scp");  // only the host's copy
  ASSERT_EQ(scp.size(), 1u) << ToolLog();
  EXPECT_EQ(scp[0].substr(scp[0].rfind(" [")), " [me@host:logs/]");
}

// The tools run as root with root's group, none of the caller's groups,
// root's umask and none of the caller's environment; what they write is
// root's alone.
TEST_F(SetuidBuild, ToolsRunWithRootsGroupUmaskAndEnvironment) {
  InstallWatchedTools();
  const std::vector<std::string> caller = {"/bin/sh", "-c", "umask 0; exec env CALLER_MARK=set \"$@\"", "caller"};
  const std::string groups = "," + std::to_string(kOtherGroup);
  RunResult r = Setuid(std::to_string(kViewerUid) + "," + std::to_string(kViewerUid) + groups, caller,
                       {"syslog", "save", "dbg.gz"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("uid=0, euid=0, rc=0, errno=0\n"), std::string::npos) << r.output;
  const std::string root = "0 0 [0] 0022 none";
  EXPECT_EQ(Read("/ns.log"), "usb " + root + "\ncp " + root + " wrote 0 0 600\nusb " + root + "\n");

  // A package loaded through a link to a file only root may read stays so.
  tempRoot_.Write("/secret", "secret");
  chmod((root_ + "/secret").c_str(), 0640);
  fs::create_symlink("/mnt/r/secret", root_ + "/tmp/link.cfg.tgz");
  fs::remove(root_ + "/ns.log");
  r = Setuid(std::to_string(kUpdaterUid) + "," + std::to_string(kUpdaterUid) + groups, caller,
             {"config", "load", "/tmp/link"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("KTR firmware restart request has been issued\n"), std::string::npos) << r.output;
  EXPECT_EQ(Read("/ns.log"), "cp " + root + " wrote 0 0 640\n");
}

}  // namespace
}  // namespace ambcli::test
