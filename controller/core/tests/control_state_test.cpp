#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "controller/core/control_state.h"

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
