/*
 * Exercises the signal handlers inside real processes. The first test signals the test process
 * itself and leaves the stop and reboot flags set. The second needs a process that dies, so it
 * forks a child and judges it from the parent by its output, wait status and a log file.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/amb_platform.h"
#include "controller/ambc/control_state.h"

TEST(ControlState, TerminationSignalSetsStopFlagAndPipeIsIgnored) {
  AmbControlRecordPid();
  AmbControlInstallSignalHandlers();
  g_AmbRebootFlag.store(true);  // an ending sets its flag before the signal
  ASSERT_EQ(AmbControlSignalController(), 0);
  EXPECT_TRUE(AmbControlStopRequested());
  EXPECT_TRUE(g_AmbRebootFlag.load());
  EXPECT_TRUE(AmbControlLogPendingSignal());
  raise(SIGINT);  // a second one changes nothing
  EXPECT_TRUE(AmbControlStopRequested());

  // A write to a peer that has gone away fails instead of ending the process.
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  close(fds[1]);
  EXPECT_EQ(write(fds[0], "x", 1), -1);
  close(fds[0]);
}

TEST(ControlState, CrashSignalRunsResetCauseAndDiesByTheSameSignal) {
  char dir[] = "/tmp/amb_crash_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string root = dir;
  ASSERT_EQ(mkdir((root + "/sim-bin").c_str(), 0755), 0);
  // The stream is a temporary, so the script is flushed and closed before it is made executable
  // and run.
  std::ofstream(root + "/sim-bin/reset_cause") << "#!/bin/sh\necho \"$@\" > " << root
                                               << "/reset_cause.log\n";
  chmod((root + "/sim-bin/reset_cause").c_str(), 0755);

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t child = fork();
  if (child == 0) {
    const rlimit no_core{0, 0};  // no core file from the test
    setrlimit(RLIMIT_CORE, &no_core);
    dup2(out[1], STDOUT_FILENO);
    amb::SetPlatformRoot(root);
    AmbControlInstallSignalHandlers();
    raise(SIGSEGV);
    _exit(0);  // not reached: the re-raised signal ends the process
  }
  // The parent must drop its own write end first; otherwise read() never returns 0 and the loop
  // below hangs.
  close(out[1]);
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  // Waiting comes after the pipe is drained, so a child with much output cannot block on a full
  // pipe.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  // The message carries the child's pid: for 4321 the file name ends in core.ambc.4321.sig11.gz.
  const std::string pid = std::to_string(child);
  EXPECT_NE(text.find("Caught Segmentation fault signal in process " + pid + " (signal 11), core "
                      "file /var/nvdata/crash/core.ambc." + pid + ".sig11.gz"),
            std::string::npos)
      << text;
  std::ifstream log(root + "/reset_cause.log");
  std::string args;
  std::getline(log, args);
  EXPECT_EQ(args, "-c");
  std::filesystem::remove_all(root);
}
