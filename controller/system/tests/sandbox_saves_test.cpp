// Saves that fail and texts that cannot be stored, through amb_apicall to
// ambc on the simulated board in its sandbox: a call answers 0 only when its
// section was saved, and a call that fails leaves the sections, the
// system's files, the accounts (Debian's account tools) and the running
// host name as they were. A section is made unwritable by putting a
// directory in the place of its file.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <optional>
#include <random>
#include <thread>

#include "common/testsupport/small_partition.h"
#include "controller/system/tests/sandbox_fixture.h"

namespace systemtest {
namespace {

namespace fs = std::filesystem;

// A text with the byte `octal` (not UTF-8 on its own) for a "t:" argument
// of the shell line.
std::string With(const std::string& before, const char* octal, const std::string& after = "") {
  return "\"t:" + before + "$(printf '\\" + octal + "')" + after + "\"";
}

class SandboxSaves : public SandboxedBoard {
 protected:
  void PrepareBoard() override {
    // Leftovers of rewrites cut short by a kill, and a file of another
    // program that only looks like one.
    std::ofstream("/etc/xinetd.d/telnet~") << "service telnet\n{\n";
    std::ofstream("/etc/snmp/snmpd.conf~") << "com2sec CommRW default secret\n";
    std::ofstream("/etc/motd~") << "not the controller's\n";
    std::ofstream("/etc/passwd~") << "root:x:0:0:root:/root:/bin/sh\n";
    std::ofstream("/etc/shadow~") << "root:$6$salt$hash:19000:0:99999:7:::\n";
    std::filesystem::create_directories(root_ + "/var/nvdata/config");
    std::ofstream(Section("security")) << R"({"IPv4FirewallEnable": true, "IPv6FirewallEnable": true})";
  }
  std::string Section(const std::string& key) const { return root_ + "/var/nvdata/config/" + key + ".cfg"; }
  void Restart() {
    StopAmbc();
    StartAmbc();
  }
  bool Listed(const std::string& name) {
    return Call("ambHpiUserInfoGetByName t:" + name).find(Result(SA_OK)) != std::string::npos;
  }
  static bool HasAccount(const std::string& name) { return !Lines("/etc/passwd", name + ":").empty(); }
  static std::string ShadowOf(const std::string& name) { return Lines("/etc/shadow", name + ":"); }
};

TEST_F(SandboxSaves, TextsTheSectionsCannotStoreAreRefused) {
  EXPECT_FALSE(fs::exists("/etc/xinetd.d/telnet~"));
  EXPECT_FALSE(fs::exists("/etc/snmp/snmpd.conf~"));
  EXPECT_FALSE(fs::exists("/etc/passwd~"));
  EXPECT_FALSE(fs::exists("/etc/shadow~"));
  EXPECT_TRUE(fs::exists("/etc/motd~"));
  // The account files themselves stay.
  EXPECT_TRUE(HasAccount("root"));
  EXPECT_NE(ShadowOf("root"), "");

  const std::string users = File(Section("users")), roles = File(Section("roles"));
  const std::string passwd = File("/etc/passwd"), roleFile = File("/etc/ambc_roles");
  const std::string calls[] = {
      "ambHpiRoleCreate " + With("R", "327", "x") + " t:x 1 0",
      "ambHpiRoleCreate t:r2 " + With("d", "351") + " 1 0",
      "ambHpiRoleDescriptionSet t:UserRole " + With("d", "351"),
      "ambHpiUserFullNameSet t:admin " + With("Jos", "351"),
      "ambHpiUserPhoneNumberSet t:admin " + With("", "351"),
      "ambHpiUserEmailAddressSet t:admin " + With("", "351"),
      "ambHpiUserInfoSet t:admin " + With("", "351") + " t: t: 1",
      "ambHpiUserCreate t:zed 't:Secr3t!x' 0 " + With("", "351") + " t: t: 1 t:UserRole t: 0",
      "ambHpiUserCreate " + With("e", "351") + " t: 0 t: t: t: 1 t:UserRole t: 1",
      "ambHpiUserCreate t:zed 't:Secr3t!x' 0 t: t: t: 1 " + With("R", "351") + " t: 0",
      "ambHpiUserRolesSet t:admin " + With("R", "351") + " t:",
  };
  for (const std::string& call : calls) EXPECT_TRUE(Answers(call, SA_ERR_HPI_INVALID_PARAMS)) << call;
  EXPECT_EQ(File(Section("users")), users);
  EXPECT_EQ(File(Section("roles")), roles);
  EXPECT_EQ(File("/etc/passwd"), passwd);
  EXPECT_EQ(File("/etc/ambc_roles"), roleFile);

  // The sections take later changes, and they are there after a restart.
  ASSERT_TRUE(Answers("ambHpiRoleCreate t:ops t:Operators 3 0", SA_OK)) << Log();
  ASSERT_TRUE(Answers("ambHpiUserCreate t:zed 't:Secr3t!x' 0 t:Zed t: t: 1 t:ops t: 0", SA_OK)) << Log();
  Restart();
  EXPECT_TRUE(Listed("zed"));
  EXPECT_NE(Call("ambHpiUserRolesGet t:zed").find("Data=\"ops\""), std::string::npos) << Call("ambHpiUserRolesGet t:zed");
  EXPECT_NE(Call("ambHpiRoleInfoGetByName t:ops").find(Result(SA_OK)), std::string::npos);
}

TEST_F(SandboxSaves, AUserChangeThatCannotBeSavedChangesNothing) {
  ASSERT_TRUE(Answers("ambHpiUserCreate t:bob 't:Secr3t!x' 0 t:Bob t: t: 1 t:UserRole t: 0", SA_OK)) << Log();
  const std::string passwd = File("/etc/passwd"), shadow = File("/etc/shadow"), map = File("/etc/ambc_user_roles_map");
  // A file in bob's home, and a home kept from an earlier account of cat.
  std::ofstream("/home/bob/notes") << "kept\n";
  fs::create_directories("/home/cat");
  std::ofstream("/home/cat/notes") << "kept\n";
  {
    Unwritable section(Section("users"));
    EXPECT_TRUE(Answers("ambHpiUserCreate t:amy 't:Secr3t!x' 0 t:Amy t: t: 1 t:UserRole t: 0",
                        SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_FALSE(HasAccount("amy"));
    EXPECT_FALSE(fs::exists("/home/amy"));
    EXPECT_FALSE(Listed("amy"));
    EXPECT_TRUE(Answers("ambHpiUserCreate t:cat 't:Secr3t!x' 0 t:Cat t: t: 1 t:UserRole t: 0",
                        SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_FALSE(HasAccount("cat"));
    EXPECT_EQ(File("/home/cat/notes"), "kept\n");
    EXPECT_TRUE(Answers("ambHpiUserCreate t:ext 't:' 0 t: t: t: 1 t:UserRole t: 1", SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_FALSE(Listed("ext"));

    EXPECT_TRUE(Answers("ambHpiUserFullNameSet t:bob t:Robert", SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_TRUE(Answers("ambHpiUserEnabledSet t:bob 0", SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_TRUE(Answers("ambHpiUserRolesSet t:bob t:AdminRole t:", SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_TRUE(Answers("ambHpiUserPasswordChange t:bob 't:N3w-pass!' 0", SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_TRUE(Answers("ambHpiUserDelete t:bob 1", SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_EQ(File("/home/bob/notes"), "kept\n");
    EXPECT_TRUE(Listed("bob"));
    EXPECT_NE(Call("ambHpiUserInfoGetByName t:bob").find("Data=\"Bob\""), std::string::npos);
    EXPECT_NE(Call("ambHpiUserRolesGet t:bob").find("Data=\"UserRole\""), std::string::npos);
    // The account came back from the list: its name, comment and password.
    EXPECT_NE(Lines("/etc/passwd", "bob:").find(":Bob,,,:/home/bob:/bin/ambcli\n"), std::string::npos)
        << Lines("/etc/passwd", "bob:");
    EXPECT_EQ(ShadowOf("bob").substr(0, ShadowOf("bob").find(':', 4)),
              LinesWith(shadow, "bob:").substr(0, LinesWith(shadow, "bob:").find(':', 4)));
  }
  EXPECT_EQ(File("/etc/ambc_user_roles_map"), map);
  EXPECT_FALSE(HasAccount("amy"));

  // A password the account tool refuses: the account goes again, with the
  // home the call made but not with one it found.
  EXPECT_TRUE(Answers("ambHpiUserCreate t:cat 't:' 0 t:Cat t: t: 1 t:UserRole t: 0", SA_ERR_HPI_INVALID_DATA))
      << Log();
  EXPECT_FALSE(HasAccount("cat"));
  EXPECT_EQ(File("/home/cat/notes"), "kept\n");
  EXPECT_TRUE(Answers("ambHpiUserCreate t:amy 't:' 0 t:Amy t: t: 1 t:UserRole t: 0", SA_ERR_HPI_INVALID_DATA));
  EXPECT_FALSE(HasAccount("amy"));
  EXPECT_FALSE(fs::exists("/home/amy"));

  // A role change that cannot be saved.
  const std::string roles = File("/etc/ambc_roles");
  {
    Unwritable section(Section("roles"));
    EXPECT_TRUE(Answers("ambHpiRoleCreate t:ops t:Operators 3 0", SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_TRUE(Answers("ambHpiRoleDescriptionSet t:UserRole t:Changed", SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_TRUE(Answers("ambHpiRolePrivilegesAdd t:UserRole 0x400 0", SA_ERR_HPI_INTERNAL_ERROR));
  }
  EXPECT_EQ(File("/etc/ambc_roles"), roles);
  EXPECT_NE(Call("ambHpiRoleInfoGetByName t:ops").find(Result(SA_ERR_HPI_NOT_PRESENT)), std::string::npos);

  // Saved again, the changes are made.
  ASSERT_TRUE(Answers("ambHpiUserFullNameSet t:bob t:Robert", SA_OK));
  EXPECT_NE(Lines("/etc/passwd", "bob:").find(":Robert,,,:"), std::string::npos);
  ASSERT_TRUE(Answers("ambHpiUserDelete t:bob 1", SA_OK));
  EXPECT_FALSE(HasAccount("bob"));
  EXPECT_FALSE(Listed("bob"));
  EXPECT_FALSE(fs::exists("/home/bob"));
}

// Line feeds and other control characters would cut a password or pass
// phrase where the tools read it line by line.
TEST_F(SandboxSaves, ControlCharactersInPasswordsAreRefused) {
  ASSERT_TRUE(Answers("ambHpiUserCreate t:bob 't:Secr3t!x' 0 t:Bob t: t: 1 t:UserRole t: 0", SA_OK)) << Log();
  const std::string shadow = ShadowOf("bob");
  TakeRecorded();
  EXPECT_TRUE(Answers("ambHpiUserPasswordChange t:bob \"t:x$(printf '\\nx')\" 0", SA_ERR_HPI_INVALID_PARAMS));
  EXPECT_TRUE(Answers("ambHpiUserPasswordChange t:bob \"t:pass$(printf '\\tword')\" 0", SA_ERR_HPI_INVALID_PARAMS));
  EXPECT_EQ(ShadowOf("bob"), shadow);
  EXPECT_TRUE(Answers("ambHpiUserCreate t:amy \"t:x$(printf '\\nx')\" 0 t:Amy t: t: 1 t:UserRole t: 0",
                      SA_ERR_HPI_INVALID_PARAMS));
  EXPECT_FALSE(HasAccount("amy"));
  EXPECT_TRUE(Answers("ambHpiUserSNMPv3AttributesSet t:bob 1 1 2 1 0 \"t:authpass$(printf '\\n1')\" t:",
                      SA_ERR_HPI_INVALID_PARAMS));
  EXPECT_TRUE(Answers("ambHpiUserSNMPv3AttributesSet t:bob 1 1 2 4 0 t:authpass1 \"t:privpass$(printf '\\r1')\"",
                      SA_ERR_HPI_INVALID_PARAMS));
  EXPECT_EQ(Log().find("snmpusm"), std::string::npos);
}

TEST_F(SandboxSaves, ServiceSettingsThatCannotBeSavedLeaveTheServicesAlone) {
  const std::string lighttpd = File("/etc/lighttpd.conf"), ntp = File("/etc/ntp.conf");
  const std::string telnet = File("/etc/xinetd.d/telnet"), services = File("/etc/services");
  TakeRecorded();
  {
    Unwritable section(Section("network_services"));
    EXPECT_TRUE(Answers("ambHpiHTTPPortSet 8088", SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_TRUE(Answers("ambHpiNTPServersSet t:10.0.0.1 t: 1", SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_TRUE(Answers("ambHpiTelnetEnableAndPortSet 1 2323", SA_ERR_HPI_INTERNAL_ERROR));
  }
  EXPECT_EQ(File("/etc/lighttpd.conf"), lighttpd);
  EXPECT_EQ(File("/etc/ntp.conf"), ntp);
  EXPECT_EQ(File("/etc/xinetd.d/telnet"), telnet);
  EXPECT_EQ(File("/etc/services"), services);
  EXPECT_EQ(TakeRecorded(), "");
  EXPECT_NE(Call("ambHpiHTTPPortGet").find("reply[1]=80 (0x50)"), std::string::npos);

  // Saved, the file and the service follow.
  ASSERT_TRUE(Answers("ambHpiHTTPPortSet 8088", SA_OK));
  EXPECT_EQ(Lines("/etc/lighttpd.conf", "server.port"), "server.port = 8088\n");
  EXPECT_EQ(TakeRecorded(), "/etc/init.d/lighttpd restart\n");
  EXPECT_EQ(AmbJson::parse(File(Section("network_services")), nullptr, false)["HTTPPort"], 8088);

  // A setting the service's file refuses is taken back out of the section.
  {
    Unwritable file("/etc/ntp.conf");
    EXPECT_TRUE(Answers("ambHpiNTPServersSet t:10.0.0.9 t: 1", SA_ERR_HPI_INTERNAL_ERROR));
  }
  EXPECT_EQ(AmbJson::parse(File(Section("network_services")), nullptr, false).value("NTPServer", ""), "");
}

TEST_F(SandboxSaves, AHostNameIsSetWhollyOrNotAtAll) {
  const std::string running = amb::testsupport::CommandOutput("hostname");
  ASSERT_EQ(running, "ambrel-pdu\n");
  std::ofstream("/etc/hostname") << "ambrel-pdu\n";
  {
    Unwritable file("/etc/hostname");
    EXPECT_TRUE(Answers("ambHpiHostNameSet t:rack-01", SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_EQ(amb::testsupport::CommandOutput("hostname"), running);
  }
  {
    Unwritable section(Section("hostname"));
    EXPECT_TRUE(Answers("ambHpiHostNameSet t:rack-01", SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_EQ(amb::testsupport::CommandOutput("hostname"), running);
  }
  EXPECT_EQ(File("/etc/hostname"), "ambrel-pdu\n");

  // The names are checked as the system's hostname checks them: what it
  // refuses answers -1009 and is never run.
  const char* names[] = {"\\303\\244", "a..b", ".a", "a.", "a-", "a.-b", "a-.b", "rack_01", "a b",
                         "rack-01.lab", "A1", "9", "a--b", "x.y.z"};
  for (const char* name : names) {
    const std::string arg = "\"$(printf '" + std::string(name) + "')\"";
    const bool taken = Shell("unshare --uts hostname " + arg + " 2>/dev/null") == 0;
    EXPECT_TRUE(Answers("ambHpiHostNameSet \"t:$(printf '" + std::string(name) + "')\"",
                        taken ? SA_OK : SA_ERR_HPI_INVALID_PARAMS))
        << name;
    if (taken) {
      EXPECT_EQ(amb::testsupport::CommandOutput("hostname"),
                amb::testsupport::CommandOutput("printf '" + std::string(name) + "\\n'"));
    }
  }
  const std::string longName(65, 'a');
  EXPECT_TRUE(Answers("ambHpiHostNameSet t:" + longName, SA_ERR_HPI_INVALID_PARAMS));
  EXPECT_TRUE(Answers("ambHpiHostNameSet t:" + longName.substr(1), SA_OK));
}

TEST_F(SandboxSaves, FirewallChangesThatCannotBeSavedLeaveTheRules) {
  const auto input = [] { return amb::testsupport::CommandOutput("iptables -S INPUT 2>&1"); };
  ASSERT_TRUE(Answers("ambHpiFirewallRuleAdd 0 t:10.0.0.0/24 1", SA_OK)) << Log();
  const std::string chain = input();
  {
    Unwritable section(Section("security"));
    EXPECT_TRUE(Answers("ambHpiFirewallRuleAdd 0 t:10.9.0.0/24 1", SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_TRUE(Answers("ambHpiFirewallRuleInsert 0 1 t:10.9.0.0/24 2", SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_TRUE(Answers("ambHpiFirewallRuleModify 0 1 t:10.9.0.0/24 2", SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_TRUE(Answers("ambHpiFirewallRuleDelete 0 1", SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_TRUE(Answers("ambHpiFirewallDefaultPolicySet 0 1", SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_EQ(input(), chain);
  }
  // A command the chain refuses takes its stored change back.
  ASSERT_EQ(Shell("iptables -D INPUT -s 10.0.0.0/24 -j DROP"), 0);
  EXPECT_TRUE(Answers("ambHpiFirewallRuleDelete 0 1", SA_ERR_HPI_INTERNAL_ERROR));
  EXPECT_NE(File(Section("security")).find("10.0.0.0/24"), std::string::npos) << File(Section("security"));
}

// The controller with its non-volatile partition a small tmpfs that the
// test fills.
class SandboxFullPartition : public SandboxSaves {
 protected:
  void PrepareBoard() override {
    SandboxSaves::PrepareBoard();
    partition_.emplace(root_ + "/var/nvdata", 1 << 20);
  }
  // A host beside the board: a network namespace of its own (a process
  // kept asleep in it) linked to the board by a veth pair, 192.168.77.2 to
  // the board's 192.168.77.1. Loopback traffic would pass the board's
  // reserved rules.
  void AddNeighbour() {
    neighbour_ = fork();
    if (neighbour_ == 0) {
      execlp("unshare", "unshare", "--net", "sleep", "600", static_cast<char*>(nullptr));
      _exit(127);
    }
    const std::string pid = std::to_string(neighbour_);
    ASSERT_TRUE(WaitFor([&] {
      return amb::testsupport::CommandOutput("readlink /proc/" + pid + "/ns/net") !=
             amb::testsupport::CommandOutput("readlink /proc/self/ns/net");
    }));
    ASSERT_EQ(Shell("ip link add fw0 type veth peer name fw1 netns " + pid +
                    " && ip addr add 192.168.77.1/24 dev fw0 && ip link set fw0 up && nsenter -t " + pid +
                    " -n sh -c 'ip addr add 192.168.77.2/24 dev fw1 && ip link set fw1 up'"),
              0);
  }
  void TearDown() override {
    if (neighbour_ > 0) {
      kill(neighbour_, SIGKILL);
      waitpid(neighbour_, nullptr, 0);
    }
    SandboxSaves::TearDown();
  }
  // Whether the board's packet filter refuses a connection from the
  // neighbour (a REJECT rule answers at once).
  bool Refused() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t size = sizeof address;
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "no listener: " << strerror(errno);
    }
    const int status = Shell("nsenter -t " + std::to_string(neighbour_) +
                             " -n timeout 10 bash -c 'exec 3<>/dev/tcp/192.168.77.1/" +
                             std::to_string(ntohs(address.sin_port)) + "' 2>/dev/null");
    close(listener);
    return status != 0;
  }

  pid_t neighbour_ = -1;
  std::optional<amb::testsupport::SmallPartition> partition_;
};

// Switching the firewall off when its setting cannot be saved answers -1004
// and the rules go on filtering; with room again it switches off and on.
TEST_F(SandboxFullPartition, AFirewallSwitchThatCannotBeSavedKeepsTheRules) {
  if (!partition_->Failure().empty()) GTEST_SKIP() << partition_->Failure();
  AddNeighbour();
  const auto input = [] { return amb::testsupport::CommandOutput("iptables -S INPUT 2>&1"); };
  ASSERT_FALSE(Refused());
  ASSERT_TRUE(Answers("ambHpiFirewallRuleAdd 0 t:192.168.77.2 2", SA_OK)) << Log();
  ASSERT_TRUE(Refused());
  const std::string chain = input();
  const std::string stored = File(Section("security"));
  ASSERT_TRUE(partition_->Fill());
  EXPECT_TRUE(Answers("ambHpiFirewallEnableSet 0 0", SA_ERR_HPI_INTERNAL_ERROR));
  EXPECT_EQ(input(), chain);
  EXPECT_TRUE(Refused());
  EXPECT_FALSE(fs::exists("/etc/iptables.cfg"));
  EXPECT_NE(Call("ambHpiFirewallEnableGet 0").find("reply[1]=1 "), std::string::npos);
  EXPECT_EQ(File(Section("security")), stored);

  partition_->Empty();
  EXPECT_TRUE(Answers("ambHpiFirewallEnableSet 0 0", SA_OK));
  EXPECT_FALSE(Refused());
  EXPECT_TRUE(Answers("ambHpiFirewallEnableSet 0 1", SA_OK));
  EXPECT_TRUE(Refused());
  EXPECT_EQ(input(), chain);
}

TEST_F(SandboxSaves, ARoleBasedRuleThatCannotBeSavedLeavesTheFile) {
  ASSERT_TRUE(Answers("ambHpiRoleBasedFirewallEnableSet 0 1", SA_OK)) << Log();
  ASSERT_TRUE(Answers("ambHpiRoleBasedFirewallRuleAdd 0 t:UserRole t:10.0.0.1 t:10.0.0.9 1", SA_OK));
  const std::string rules = File("/etc/role_based_firewall");
  {
    Unwritable section(Section("security"));
    EXPECT_TRUE(Answers("ambHpiRoleBasedFirewallRuleAdd 0 t:UserRole t:10.0.1.1 t:10.0.1.9 0",
                        SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_TRUE(Answers("ambHpiRoleBasedFirewallRuleModify 0 1 t:UserRole t:10.0.2.1 t:10.0.2.9 0",
                        SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_TRUE(Answers("ambHpiRoleBasedFirewallRuleDelete 0 1", SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_TRUE(Answers("ambHpiRoleBasedFirewallDefaultPolicySet 0 1", SA_ERR_HPI_INTERNAL_ERROR));
    EXPECT_EQ(File("/etc/role_based_firewall"), rules);
    EXPECT_TRUE(Answers("ambHpiRoleBasedFirewallEnableSet 0 0", SA_ERR_HPI_INTERNAL_ERROR));
  }
  EXPECT_EQ(File("/etc/role_based_firewall"), rules);
  EXPECT_FALSE(fs::exists("/etc/role_based_firewall.bak"));
}

// A kill at any point of a deletion: after the restart a user is listed
// exactly when its account exists, and a listed user is whole (its roles
// and its account's comment as before).
TEST_F(SandboxSaves, AKillDuringADeletionLeavesTheUserWholeOrGone) {
  const char* rounds = getenv("AMB_KILL_ROUNDS");
  // A few rounds by default, each a restart of the controller: on a busy
  // machine no new one starts after two minutes (two at least).
  const int count = rounds != nullptr ? atoi(rounds) : 6;
  const auto budget = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  const unsigned seed = std::random_device()();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  ASSERT_TRUE(Answers("ambHpiUserCreate t:k0 't:Secr3t!x' 0 t:K t: t: 1 t:UserRole t: 0", SA_OK)) << Log();
  // The account gone while the section still holds the user (the tool ran,
  // the save did not): whole again after the restart, its password too.
  const std::string shadow = ShadowOf("k0");
  StopAmbc();
  ASSERT_EQ(Shell("userdel k0"), 0);
  StartAmbc();
  EXPECT_TRUE(Listed("k0"));
  EXPECT_NE(Lines("/etc/passwd", "k0:").find(":K,,,:/home/k0:/bin/ambcli\n"), std::string::npos);
  EXPECT_EQ(ShadowOf("k0").substr(0, ShadowOf("k0").find(':', 3)), shadow.substr(0, shadow.find(':', 3)));
  // How long a deletion takes here and now, without a kill.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Answers("ambHpiUserDelete t:k0 1", SA_OK));
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  int whole = 0, gone = 0;
  int round = 1;
  for (; round <= count && (rounds != nullptr || round <= 2 || std::chrono::steady_clock::now() < budget); ++round) {
    const std::string name = "k" + std::to_string(round);
    ASSERT_TRUE(Answers("ambHpiUserCreate t:" + name + " 't:Secr3t!x' 0 t:K t: t: 1 t:UserRole t: 0", SA_OK)) << Log();
    std::uniform_int_distribution<long> at(0, span.count() * 3 / 2);
    const auto delay = std::chrono::microseconds(at(random));
    std::thread call([&] { Call("ambHpiUserDelete t:" + name + " 1"); });
    std::this_thread::sleep_for(delay);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    call.join();
    StartAmbc();
    const bool listed = Listed(name);
    EXPECT_EQ(listed, HasAccount(name)) << name << " after " << delay.count() << " us";
    if (listed) {
      ++whole;
      EXPECT_NE(Call("ambHpiUserRolesGet t:" + name).find("Data=\"UserRole\""), std::string::npos) << name;
      EXPECT_NE(Lines("/etc/passwd", name + ":").find(":K,,,:"), std::string::npos) << Lines("/etc/passwd", name);
    } else {
      ++gone;
    }
  }
  RecordProperty("whole", whole);
  RecordProperty("gone", gone);
  std::cout << "kills: " << round - 1 << ", " << whole << " whole, " << gone << " gone (seed " << seed << ")\n";
}

}  // namespace
}  // namespace systemtest
