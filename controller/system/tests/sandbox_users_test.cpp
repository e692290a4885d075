// Users and roles through amb_apicall to ambc on the simulated board in its
// sandbox: the role file, accounts made by the board's adduser and Debian's
// account tools, the password dialogue (Debian's passwd and a scripted
// one), external users' deny lines, and the users update of amb_apply.
#include <sys/stat.h>

#include <filesystem>

#include "controller/system/tests/sandbox_fixture.h"

namespace systemtest {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kCarol = 1005;

class SandboxUsers : public SandboxedBoard {
 protected:
  void PrepareBoard() override {
    AddDeviceUser("carol", kCarol, "UserRole");
    for (const char* tool : {"useradd", "userdel", "deluser", "chage"}) {
      RecordTool(tool, amb::testsupport::CommandOutput(std::string("command -v ") + tool + " | tr -d '\\n'"));
    }
  }
  std::string Stored(const std::string& section) { return File(root_ + "/var/nvdata/config/" + section + ".cfg"); }
  // The n-th reply of an amb_apicall output, from its first character on.
  static std::string Reply(const std::string& out, int n) {
    const std::string key = "reply[" + std::to_string(n) + "]=";
    const size_t at = out.find(key);
    return at == std::string::npos ? "" : out.substr(at + key.size(), out.find('\n', at) - at - key.size());
  }
  // Whether the event log holds an entry that reads `text`. Entries are
  // read once each, oldest first, going on from the newest one read
  // before: the controller's own events may be logged before and after
  // the one looked for, in any number.
  bool EventInLog(const std::string& text) {
    unsigned long id = read_.empty() ? SAHPI_OLDEST_ENTRY : lastRead_;
    while (true) {
      const std::string out = Call("saHpiEventLogEntryGet 0xFFFFFFFF " + std::to_string(id));
      if (out.find(Result(SA_OK)) == std::string::npos) break;
      const std::string entry = Reply(out, 3);
      const size_t at = entry.find("Data=\"");
      if (read_.empty() || id != lastRead_) {
        read_.push_back(at == std::string::npos ? "" : entry.substr(at + 6, entry.find('"', at + 6) - at - 6));
        // The entry's first number is its id.
        const size_t digits = entry.find_first_of("0123456789");
        lastRead_ = digits == std::string::npos ? id : std::strtoul(entry.c_str() + digits, nullptr, 10);
      }
      // reply[2] is the next entry's id.
      const unsigned long next = std::strtoul(Reply(out, 2).c_str(), nullptr, 0);
      if (next == SAHPI_NO_MORE_ENTRIES || next == id) break;
      id = next;
    }
    return std::find(read_.begin(), read_.end(), text) != read_.end();
  }
  std::vector<std::string> read_;
  unsigned long lastRead_ = 0;
  bool EventLogged(const std::string& text) {
    return WaitFor([&] { return EventInLog(text); }, 20);
  }
  // What the tools recorded since the last call (stand-ins and recorded
  // tools).
  std::string Tools() {
    const std::string log = File(root_ + "/sim-bin.log");
    const std::string fresh = log.substr(std::min(seen_, log.size()));
    seen_ = log.size();
    return fresh;
  }
  size_t seen_ = 0;
  static std::string ShadowFields(const std::string& name) { return Lines("/etc/shadow", name + ":"); }
  void ScriptedPasswd(const std::string& script) {
    // sim-bin's passwd is a link to the machine's tool: replaced, never
    // written through.
    fs::remove(root_ + "/sim-bin/passwd");
    fs::copy_file(std::string(AMB_SOURCE_DIR) + "/sim/stubs/passwd_script_stub.sh", root_ + "/sim-bin/passwd");
    std::ofstream(root_ + "/sim-bin/passwd.script") << script;
  }
};

TEST_F(SandboxUsers, RolePrivilegesAndNamesReachTheRoleFile) {
  const std::string before = File("/etc/ambc_roles");
  ASSERT_TRUE(Answers("ambHpiRolePrivilegesAdd t:UserRole 0x400 0", SA_OK));
  std::string expected = before;
  const std::string old = "UserRole:37ffe3f9:0:This is the normal user role\n";
  ASSERT_NE(expected.find(old), std::string::npos) << before;
  expected.replace(expected.find(old), old.size(), "UserRole:37ffe7f9:0:This is the normal user role\n");
  EXPECT_EQ(File("/etc/ambc_roles"), expected);
  ASSERT_TRUE(Answers("ambHpiRolePrivilegesRemove t:UserRole 0x1 0", SA_OK));
  EXPECT_NE(File("/etc/ambc_roles").find("\nUserRole:37ffe7f8:0:This is the normal user role\n"), std::string::npos);
  // carol's role lacks ch_user.
  EXPECT_TRUE(Answers("ambHpiRolePrivilegesAdd t:UserRole 0x2 0", SA_ERR_HPI_INSUFFICIENT_PRIVILEGES, As(kCarol)));
  EXPECT_TRUE(Answers("ambHpiRolePrivilegesRemove t:UserRole 0x2 0", SA_ERR_HPI_INSUFFICIENT_PRIVILEGES, As(kCarol)));
  EXPECT_TRUE(Answers("ambHpiRoleDelete t:ExternalUserRole", SA_ERR_HPI_INVALID_PARAMS));

  // A name that would split or add a line of the role file.
  const std::string roles = File("/etc/ambc_roles");
  for (const std::string name : {"'t:a:b'", "\"t:a$(printf '\\nb')\"", "'t:a b'", "'t:a,b'", "'t:a;b'"}) {
    EXPECT_TRUE(Answers("ambHpiRoleCreate " + name + " t:x 1 0", SA_ERR_HPI_INVALID_PARAMS)) << name;
  }
  EXPECT_TRUE(Answers("ambHpiRoleCreate t:ops \"t:x$(printf '\\nevil:ffffffff:0:x')\" 1 0", SA_ERR_HPI_INVALID_PARAMS));
  EXPECT_EQ(File("/etc/ambc_roles"), roles);
  ASSERT_TRUE(Answers("ambHpiRoleCreate t:ops 't:Operators' 0x3 0", SA_OK));
  EXPECT_EQ(Lines("/etc/ambc_roles", "ops:"), "ops:3:0:Operators\n");
  EXPECT_TRUE(EventLogged("128: ops: role created"));
}

TEST_F(SandboxUsers, ALocalUserIsMadeByTheAccountToolsAndGetsItsPassword) {
  const std::string bad[] = {
      "t:Admin 't:Secr3t!x' 0 't:Bob B' t:123 t:b@x 1 t:UserRole t: 0",
      "t:bob 't:Secr3t!x' 0 't:a:b' t:123 t:b@x 1 t:UserRole t: 0",
      "t:bob 't:Secr3t!x' 0 \"t:a$(printf '\\nb')\" t:123 t:b@x 1 t:UserRole t: 0",
      "t:bob 't:Secr3t!x' 0 't:Bob B' 't:1,2' t:b@x 1 t:UserRole t: 0",
  };
  Tools();
  for (const std::string& args : bad) EXPECT_TRUE(Answers("ambHpiUserCreate " + args, SA_ERR_HPI_INVALID_PARAMS));
  EXPECT_EQ(Tools(), "");

  const std::string out = Call("ambHpiUserCreate t:bob 't:Secr3t!x' 0 't:Bob B' t:123 t:b@x 1 t:UserRole t: 0");
  ASSERT_NE(out.find("result=0\nreply[1]="), std::string::npos) << out << Log();
  EXPECT_NE(File(root_ + "/sim-bin.log").find("adduser uid=0 [-g] [Bob B,,123,b@x] [-s] [/bin/ambcli] [bob]\n"),
            std::string::npos);
  const std::string line = Lines("/etc/passwd", "bob:");
  EXPECT_NE(line.find(":Bob B,,123,b@x:/home/bob:/bin/ambcli\n"), std::string::npos) << line;
  EXPECT_NE(Call("ambHpiUserRolesGet t:bob").find("Data=\"UserRole\""), std::string::npos);
  const AmbJson users = AmbJson::parse(Stored("users"), nullptr, false);
  bool stored = false;
  for (const AmbJson& u : users) stored |= u.value("Name", "") == "bob" && u["Roles"] == AmbJson::array({"UserRole"});
  EXPECT_TRUE(stored) << Stored("users");
  EXPECT_TRUE(EventLogged("123: bob: user created"));
  // The password never reaches a log.
  EXPECT_EQ(Log().find("Secr3t!x"), std::string::npos);
  EXPECT_EQ(File(root_ + "/sim-bin.log").find("Secr3t!x"), std::string::npos);

  // Debian's passwd: a new hash, ageing off, a change forced.
  struct stat before {};
  ASSERT_EQ(stat("/etc/shadow", &before), 0);
  const std::string oldShadow = ShadowFields("bob");
  Tools();
  ASSERT_TRUE(Answers("ambHpiUserPasswordChange t:bob 't:N3w-pass!' 1", SA_OK)) << Log();
  const std::string shadow = ShadowFields("bob");
  const std::string tools = Tools();
  EXPECT_NE(shadow.substr(0, shadow.find(':', 4)), oldShadow.substr(0, oldShadow.find(':', 4))) << tools << Log();
  EXPECT_NE(shadow.find(":0:0:99999:"), std::string::npos) << shadow;
  EXPECT_NE(tools.find("chage -M 99999 -d 0 bob"), std::string::npos) << tools;

  // Removed with its home directory (the one its account names).
  ASSERT_TRUE(fs::is_directory("/home/bob"));
  ASSERT_TRUE(Answers("ambHpiUserDelete t:bob 1", SA_OK)) << Log();
  EXPECT_EQ(Lines("/etc/passwd", "bob:"), "");
  EXPECT_FALSE(fs::exists("/home/bob"));
  EXPECT_TRUE(EventLogged("124: bob: user deleted"));
}

TEST_F(SandboxUsers, ThePasswordDialogueFollowsThePasswdTool) {
  ASSERT_TRUE(Answers("ambHpiUserCreate t:dave 't:Secr3t!x' 0 t:Dave t: t: 1 t:UserRole t: 0", SA_OK)) << Log();
  const std::string shadow = ShadowFields("dave");
  ScriptedPasswd("bad");
  Tools();
  EXPECT_TRUE(Answers("ambHpiUserPasswordChange t:dave 't:N3w-pass!' 0", SA_ERR_HPI_INVALID_DATA));
  EXPECT_NE(Tools().find("passwd answers: first=set second=empty"), std::string::npos);
  ScriptedPasswd("used");
  EXPECT_TRUE(Answers("ambHpiUserPasswordChange t:dave 't:N3w-pass!' 0", SA_ERR_HPI_INVALID_DATA));
  EXPECT_EQ(ShadowFields("dave"), shadow);

  // A passwd that never prompts: killed after the silence limit.
  ScriptedPasswd("silent");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Answers("ambHpiUserPasswordChange t:dave 't:N3w-pass!' 0", SA_ERR_HPI_INTERNAL_ERROR));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
  EXPECT_FALSE(SandboxRuns("sleep"));
  EXPECT_EQ(ShadowFields("dave"), shadow);
}

TEST_F(SandboxUsers, AnExternalUserIsADenyLineOnly) {
  Tools();
  ASSERT_TRUE(Answers("ambHpiUserCreate t:ext1 t: 0 t:Ext t: t: 1 t:UserRole t: 1", SA_OK));
  EXPECT_TRUE(EventLogged("123: ext1: external user created"));
  ASSERT_TRUE(Answers("ambHpiUserEnabledSet t:ext1 0", SA_OK));
  EXPECT_EQ(File("/etc/security/access.conf"), "-:ext1:ALL\n");
  EXPECT_TRUE(EventLogged("126: ext1: user disabled"));
  ASSERT_TRUE(Answers("ambHpiUserEnabledSet t:ext1 0", SA_OK));
  EXPECT_EQ(File("/etc/security/access.conf"), "-:ext1:ALL\n");
  EXPECT_TRUE(EventLogged("126: ext1: user disabled"));  // no second event
  ASSERT_TRUE(Answers("ambHpiUserDelete t:ext1 0", SA_OK));
  EXPECT_EQ(File("/etc/security/access.conf"), "");
  EXPECT_TRUE(Answers("ambHpiUserRolesGet t:ext1", SA_ERR_HPI_NOT_PRESENT));
  EXPECT_TRUE(EventLogged("124: ext1: user deleted"));
  EXPECT_EQ(Tools(), "");
  // External names become deny lines: no separator, blank or line end.
  for (const std::string name : {"'t:a:b'", "'t:a b'", "'t:a/b'", "\"t:a$(printf '\\nb')\""}) {
    EXPECT_TRUE(Answers("ambHpiUserCreate " + name + " t: 0 t: t: t: 0 t:UserRole t: 1", SA_ERR_HPI_INVALID_PARAMS));
  }
}

class SandboxUsersUpdate : public SandboxUsers {
 protected:
  void PrepareBoard() override {
    SandboxUsers::PrepareBoard();
    std::ofstream("/etc/passwd", std::ios::app) << "old:x:1010:1010::/home/old:/bin/sh\n"
                                                << "sys9:x:999:999::/:/usr/sbin/nologin\n";
    std::ofstream("/etc/shadow", std::ios::app) << "old:!:19000::::::\nsys9:*:19000::::::\n";
    std::ofstream("/etc/group", std::ios::app) << "old:x:1010:\nsys9:x:999:\n";
    chmod("/etc/shadow", 0640);
  }
};

TEST_F(SandboxUsersUpdate, AmbApplyMakesTheAccountsThoseOfTheSection) {
  StopAmbc();
  // The controller took "old" into the section at its start: the stored
  // section is written anew without it.
  AmbJson users = AmbJson::array();
  users.push_back({{"Name", "carol"}, {"Roles", {"UserRole"}}});
  users.push_back({{"Name", "bob"}, {"Enabled", false}, {"Password", "$6$abc$def"}, {"FullName", "Bob"}});
  users.push_back({{"Name", "carl"}, {"Enabled", false}, {"ExternalUser", true}});
  users.push_back({{"Name", "mal:x"}, {"Password", "p"}});
  std::ofstream(root_ + "/var/nvdata/config/users.cfg") << users.dump(4);
  Tools();
  // The applier's log comes before its result.
  const std::string applied = amb::testsupport::CommandOutput(amb::testsupport::kAmbBinaryDir + "/amb_apply -v 7 users 2>&1");
  EXPECT_TRUE(applied.size() >= 5 && applied.compare(applied.size() - 5, 5, "true\n") == 0) << applied;
  const std::string tools = Tools();
  EXPECT_NE(tools.find("deluser old"), std::string::npos) << tools;
  EXPECT_EQ(tools.find("deluser sys9"), std::string::npos) << tools;
  EXPECT_NE(tools.find("adduser uid=0 [-g] [Bob,,,] [-s] [/bin/ambcli] [bob]"), std::string::npos) << tools;
  EXPECT_EQ(tools.find("mal"), std::string::npos) << tools;
  EXPECT_EQ(Lines("/etc/passwd", "sys9:"), "sys9:x:999:999::/:/usr/sbin/nologin\n");
  EXPECT_NE(ShadowFields("bob").find("bob:!$6$abc$def:"), std::string::npos) << ShadowFields("bob");
  EXPECT_EQ(File("/etc/security/access.conf"), "-:carl:ALL\n");
  struct stat st {};
  ASSERT_EQ(stat("/etc/shadow", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace systemtest
