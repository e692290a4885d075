// sim/sandbox: what a command changes inside stays inside, and what it
// leaves running is stopped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/testsupport/ambc_process.h"
#include "sim/sim_testroot.h"

namespace {

const std::string kSandbox = std::string("AMB_BINARY_DIR=") + AMB_BINARY_DIR + " " + AMB_SOURCE_DIR + "/sim/sandbox";

int Status(const std::string& command) {
  const int status = system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Hostname() {
  char name[256] = "";
  gethostname(name, sizeof name - 1);
  return name;
}

TEST(Sandbox, LeavesTheMachineAsItWas) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for the sandbox's namespaces";
  amb::sim::TempRoot out("sandboxtest");
  const std::string record = out.path() + "/record";
  const std::string host = Hostname();
  const std::string passwd = amb::testsupport::ReadFile("/etc/passwd");
  const std::string probe = "sbx" + std::to_string(getpid() % 100000);
  // Inside: the host name, a link, the account file and a new file of /etc
  // change, and a process is left running.
  out.Write("/inner.sh", "echo $AMB_ROOT > " + record + "\nsleep 300 &\necho $! >> " + record +
                             "\nhostname changed-inside && ip link add " + probe + " type veth peer name " + probe +
                             "p && echo 'x:x:9:9::/:/bin/sh' >> /etc/passwd && touch /etc/sandbox-probe &&\n"
                             "grep -q '^x:' /etc/passwd && [ \"$(hostname)\" = changed-inside ] && exit 7\n");
  EXPECT_EQ(Status(kSandbox + " run -- sh " + out.path() + "/inner.sh"), 7);

  std::istringstream lines(amb::testsupport::ReadFile(record));
  std::string root, pid;
  std::getline(lines, root);
  std::getline(lines, pid);
  ASSERT_FALSE(root.empty());
  ASSERT_FALSE(pid.empty());
  EXPECT_EQ(Hostname(), host);
  EXPECT_EQ(amb::testsupport::CommandOutput("ip -o link show " + probe + " 2>/dev/null"), "");
  EXPECT_EQ(amb::testsupport::ReadFile("/etc/passwd"), passwd);
  EXPECT_FALSE(std::filesystem::exists("/etc/sandbox-probe"));
  EXPECT_FALSE(std::filesystem::exists(root)) << root;  // the temporary root is gone
  // Gone, or ended and waiting for the machine's init to reap it.
  std::string state;
  std::ifstream("/proc/" + pid + "/stat") >> state >> state >> state;
  EXPECT_TRUE(state.empty() || state == "Z") << "left running: " << pid << " " << state;
}

TEST(Sandbox, AGivenRootStaysAndTheBoardIsInside) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for the sandbox's namespaces";
  amb::sim::TempRoot root("sandboxroot");
  root.Write("/inner.sh", "[ \"$AMB_ROOT\" = " + root.path() +
                              " ] && [ -n \"$AMB_SANDBOX\" ] && [ /etc/passwd -ef $AMB_ROOT/etc/passwd ] &&\n"
                              "[ -x $AMB_ROOT/sim-bin/svc ] && [ -x $AMB_ROOT/sim-bin/ps ] &&\n"
                              "ip -o link show wlan0 | grep -q 'state DOWN' &&\n"
                              "ip -o addr show eth0 | grep -q 192.168.1.10/24 && ip -o link show eth0 | grep -q 02:00:00:00:00:42 &&\n"
                              "ip route show default | grep -q 'via 192.168.1.1 dev eth0'\n");
  EXPECT_EQ(Status(kSandbox + " run --root " + root.path() + " --wlan -- sh " + root.path() + "/inner.sh"), 0);
  EXPECT_TRUE(std::filesystem::exists(root.path() + "/etc/lighttpd.conf"));
  // The configuration's network section describes that state.
  EXPECT_NE(root.Read("/var/nvdata/config/network.cfg").find("\"IPv4Address\": \"192.168.1.10\""), std::string::npos);
  // Outside, the root's sim-bin has none of the links to the real tools.
  EXPECT_FALSE(std::filesystem::exists(root.path() + "/sim-bin/ip"));
}

}  // namespace
