// mibrelay's command line and its single-instance check through the pid
// file, on a private root without a master agent.
#include <filesystem>
#include <fstream>

#include "snmp/mibrelay/tests/mibrelay_fixture.h"

namespace snmptest {
namespace {

const std::string kUsage =
    "\nUsage: \n mibrelay [options] \n\nBasic options:\n"
    " -a, --agentx_subagent   change this if you want to be a SNMP master agent\n"
    " -b, --background        change this if you want to run in the background\n"
    " -c, --calllog           change this if you want to use calllog\n"
    " -e, --log_to_stderr     change this if you want to use log to stderr\n"
    " -f, --log_to_file       change this if you want to use log to file\n"
    " -s, --syslog            change this if you want to use syslog\n"
    " -h, --help \n";

class MibrelayStart : public ::testing::Test {
 protected:
  void SetUp() override {
    // The agent library's files stay in the root; its AgentX socket there
    // has no master behind it.
    std::ofstream(root_("/pellix.conf")) << "agentXSocket " << root_("/var/run/agentx-master") << "\n";
    std::ofstream(root_("/snmp.conf")) << "persistentDir " << root_("/persist") << "\n";
    std::filesystem::create_directories(root_("/var/run"));
  }
  std::vector<std::pair<std::string, std::string>> Env() const {
    return {{"AMB_ROOT", root_.path()}, {"SNMPCONFPATH", root_.path()}, {"SNMP_PERSISTENT_DIR", root_("/persist")},
            {"MIBS", ""}};
  }
  // Runs mibrelay with `args` to its end: the exit status, the output in `out`.
  int Run(const std::vector<std::string>& args, std::string& out) {
    std::vector<std::string> argv = {kMibrelay};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = Spawn(argv, Env(), root_("/run.out"));
    const int status = amb::testsupport::WaitChildExit(pid, 20);
    out = root_.Read("/run.out");
    return status;
  }
  std::string PidFile() const { return root_.Read("/var/run/mibrelay.pid"); }

  amb::testsupport::TempRoot root_{"mibrelay"};
};

TEST_F(MibrelayStart, HelpAndOptionErrorsPrintTheUsage) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-h"}, {"-?"}, {"--help"}, {"--background"}}) {
    std::string out;
    EXPECT_EQ(Run(args, out), 1) << args[0];
    EXPECT_EQ(out.substr(out.find("\nUsage:")), kUsage) << args[0];
  }
  EXPECT_TRUE(PidFile().empty());  // refused before the pid file
}

TEST_F(MibrelayStart, OneAgentAtATime) {
  // A pid file naming a process that no longer exists: the agent starts.
  std::ofstream(root_("/var/run/mibrelay.pid")) << "999999\n";
  pid_t first = Spawn({kMibrelay, "-f", root_("/first.log")}, Env(), root_("/first.out"));
  ASSERT_TRUE(WaitFor([&] { return PidFile() == std::to_string(first) + "\n"; }, std::chrono::seconds(10)));
  ASSERT_TRUE(WaitFor([&] { return root_.Read("/first.out").rfind("AgentX, v. 0.98 build ", 0) == 0; },
                      std::chrono::seconds(10)))
      << root_.Read("/first.out");

  std::string out;
  EXPECT_EQ(Run({}, out), 1);
  EXPECT_NE(out.find("Another snmp agent with pid=" + std::to_string(first) + " is running, exiting"),
            std::string::npos)
      << out;
  EXPECT_EQ(PidFile(), std::to_string(first) + "\n");
  // Once it runs, SIGHUP is ignored; SIGTERM ends the agent cleanly.
  ASSERT_TRUE(WaitFor([&] { return root_.Read("/first.log").find("example-demon is up and running.") != std::string::npos; },
                      std::chrono::seconds(10 * kSlow)));
  kill(first, SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(kill(first, 0), 0);
  EXPECT_EQ(Stop(first), 0);

  // Any other live process named there counts as an agent.
  std::ofstream(root_("/var/run/mibrelay.pid")) << getpid() << "\n";
  EXPECT_EQ(Run({}, out), 1);
}

}  // namespace
}  // namespace snmptest
