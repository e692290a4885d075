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

constexpr int kTechUid = 4242;  // a device user with the ch_scr privilege

class SetuidBuild : public BoardFixture {
 protected:
  void BeforeStart() override {
    const std::string passwd =
        "root:x:0:0:root:/root:/bin/sh\n"
        "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n"
        "tech:x:4242:4242:Technician:/:/bin/false\n";
    tempRoot_.Write("/etc/passwd", passwd);  // the controller's users
    tempRoot_.Write("/etc/ambc_roles", "Sec:400:0:Security settings\n");
    tempRoot_.Write("/etc/ambc_user_roles_map", "tech: Sec\n");
    tempRoot_.Write("/etc/shadow", "root:*:1::::::\ntech:!:1::::::\n");
    const nlohmann::json users = nlohmann::json::array(
        {{{"Name", "tech"}, {"FullName", "Technician"}, {"Enabled", true}, {"ExternalUser", false},
          {"EmailAddress", ""}, {"Location", ""}, {"Password", ""}, {"PhoneNumber", ""}, {"Roles", {"Sec"}}}});
    tempRoot_.Write("/var/nvdata/config/users.cfg", users.dump(4));
    tempRoot_.Write("/ns/passwd", passwd);  // the namespace's users
    tempRoot_.Write("/ns/vi", "#!/bin/sh\nexec /mnt/r/sim-bin/vi \"$@\"\n");
    chmod((root_ + "/ns/vi").c_str(), 0755);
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

  RunResult SetuidAs(int uid, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/unshare", "--mount", std::string(AMB_SOURCE_DIR) + "/cli/tests/setuid_ns.sh",
                                     root_, std::to_string(uid), std::to_string(uid), "/mnt/r/bin/ambcli.setuid"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, "/mnt/r/evil");  // AMB_ROOT: the caller's own directory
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
  // The editor replaces its copy with a link to a file it may not write.
  tempRoot_.Write("/var/nvdata/config/service_agreement_text", "Old text.\n");
  tempRoot_.Write("/ns/vi",
                  "#!/bin/sh\nfor f; do :; done\nrm -f \"$f\"\nln -s /etc/passwd \"$f\"\n");
  const RunResult r = SetuidAs(kTechUid, {"restricted_service_agreement", "edit"});
  EXPECT_EQ(r.status, 255) << r.output;
  EXPECT_NE(r.output.find("the edited text was not saved"), std::string::npos) << r.output;
  EXPECT_EQ(Read("/var/nvdata/config/service_agreement_text"), "Old text.\n");
}

}  // namespace
}  // namespace ambcli::test
