/*
 * Checks what eal_log writes to standard output and to the installed syslog sink. The fixture
 * gives every test known masks and an empty record list, and puts the globals back afterwards.
 * Console lines are read by capturing standard output, sink records through a callback that stores
 * them. The last two tests use real threads and a forked child to check line order and thread ids.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/eal_log.h"

namespace {

// Priority and text of each record in order of arrival. It has no lock, so tests with several
// threads must keep the sink quiet.
std::vector<std::pair<int, std::string>> g_records;
void Sink(int priority, const char* record) { g_records.emplace_back(priority, record); }

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_records.clear();
    eal_log_set_syslog_sink(Sink);
    saved_console_ = dbg_print_mask_console;
    saved_mask_ = dbg_print_mask;
    // Mask 7 admits zones 1, 2 and 4.
    dbg_print_mask = 7;
    // The value -1 does not open every zone on the console: with it zone 8 prints nothing while
    // dbg_print_mask is 7.
    dbg_print_mask_console = -1;
  }
  void TearDown() override {
    eal_log_set_syslog_sink(nullptr);
    dbg_print_mask_console = saved_console_;
    dbg_print_mask = saved_mask_;
  }
  // Returns what one call printed and, if ret is given, passes on the logger's return value.
  std::string Capture(int zone, const char* fmt, const char* arg, int* ret = nullptr) {
    testing::internal::CaptureStdout();
    int n = eal_log(zone, fmt, arg);
    if (ret) *ret = n;
    return testing::internal::GetCapturedStdout();
  }
  int saved_console_ = 0, saved_mask_ = 0;
};

TEST_F(LoggerTest, DefaultMasksWriteErrorsAndDropVerbose) {
  int ret = 0;
  std::string out = Capture(1, "Test::Run: failed %s\n", "x", &ret);
  std::regex line(R"(<E> \d\d:\d\d:\d\d\.\d{3} +\[\d+\] Test::Run: failed x\r\n)");
  EXPECT_TRUE(std::regex_match(out, line)) << out;
  // Letter and space take 4 characters, the time 12, and the padded thread id with its space 9,
  // which makes 25.
  EXPECT_EQ(out.find("Test::Run"), 25u);
  // The return value counts the whole console line, prefix and CR LF included.
  EXPECT_EQ(ret, static_cast<int>(out.size()));
  ASSERT_EQ(g_records.size(), 1u);
  EXPECT_EQ(g_records[0].first, 3 /* LOG_ERR */);
  // Compared from the bracket on, because the number before it changes from run to run. The sink's
  // record ends in LF without a CR.
  EXPECT_EQ(g_records[0].second.substr(g_records[0].second.find(']')), "]: Test::Run: failed x\n");

  g_records.clear();
  EXPECT_EQ(Capture(8, "hidden %s\n", "y", &ret), "");
  EXPECT_EQ(ret, 0);
  EXPECT_TRUE(g_records.empty());
}

TEST_F(LoggerTest, ZoneZeroIgnoresMasksAndOtherZonesPickLetters) {
  dbg_print_mask = 0;
  dbg_print_mask_console = 0;
  std::string out = Capture(0, "always %s\n", "z");
  EXPECT_EQ(out.substr(0, 4), "<*> ");
  ASSERT_EQ(g_records.size(), 1u);
  EXPECT_EQ(g_records[0].first, 6 /* LOG_INFO */);

  // Zone 3 has two bits set, so no single letter fits and '+' is printed, while its priority is 3,
  // as for zone 1.
  struct Case { int zone; char letter; int priority; } cases[] = {
      {3, '+', 3}, {64, 'D', 6}, {2, 'W', 4}, {16, 'T', 7}, {512, 'R', 7}, {256, '+', 7}};
  dbg_print_mask = -1 & ~0;
  dbg_print_mask_console = 0xFFFF;
  for (const Case& c : cases) {
    g_records.clear();
    out = Capture(c.zone, "m%s\n", "");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[1], c.letter) << c.zone;
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].first, c.priority) << c.zone;
  }
}

TEST_F(LoggerTest, LongMessagesAreCutAfterFormatting) {
  // The cut keeps 229 message characters: "X: " and 226 of the 300 letters. The line end lies
  // beyond the cut and is lost.
  std::string arg(300, 'a');
  std::string out = Capture(1, "X: %s\n", arg.c_str());
  // 25-character prefix + 229 message characters, no line end.
  EXPECT_EQ(out.size(), 25u + 229u);
  EXPECT_EQ(out.substr(25, 3), "X: ");
  EXPECT_NE(out.back(), '\n');
  ASSERT_EQ(g_records.size(), 1u);
  EXPECT_EQ(g_records[0].second.size(), 255u);
}

TEST_F(LoggerTest, NullFormatAndQuietConsole) {
  EXPECT_EQ(eal_log(1, nullptr), 14);
  dbg_print_mask_console = 0;
  EXPECT_EQ(Capture(1, "quiet %s\n", "q"), "");
  EXPECT_EQ(g_records.size(), 1u);
}

// Threads that log at once each get whole lines, in their own order; what
// the program left in the stdio buffer of standard output comes before the
// line logged after it.
TEST_F(LoggerTest, LinesOfThreadsStayWholeAndFollowBufferedOutput) {
  // Mask 0 keeps zone 4 away from the sink, whose vector must not be changed by several threads at
  // once.
  dbg_print_mask = 0;
  dbg_print_mask_console = 7;
  testing::internal::CaptureStdout();
  printf("buffered ");
  eal_log(4, "first %s\n", "line");
  constexpr int kThreads = 8, kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) eal_log(4, "Test::Worker: thread %d line %d %s\n", t, i, std::string(120, 'x').c_str());
    });
  for (std::thread& t : threads) t.join();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("buffered <I> ", 0), 0u) << out.substr(0, 80);
  std::istringstream lines(out.substr(out.find('\n') + 1));
  // The thread number is matched as one digit, so kThreads must not exceed 10. getline removes the
  // LF, which leaves the CR at the end.
  const std::regex pattern(R"(<I> \d\d:\d\d:\d\d\.\d{3} +\[\d+\] Test::Worker: thread (\d) line (\d+) x{120}\r)");
  // Holds the next line number due from each thread. Threads may interleave freely, but a lost,
  // repeated or reordered line breaks the count.
  std::vector<int> next(kThreads, 0);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, pattern)) << line;
    const int t = std::stoi(m[1]);
    EXPECT_EQ(std::stoi(m[2]), next[t]++) << line;
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

// A child made by fork names its own thread in its lines, also when the
// parent's thread logged before the fork.
TEST_F(LoggerTest, ForkedChildLogsItsOwnThreadId) {
  dbg_print_mask = 0;
  dbg_print_mask_console = 7;
  testing::internal::CaptureStdout();
  eal_log(4, "parent %s\n", "before");
  // Empties the stdio buffer before the fork, so the child does not inherit a copy of pending
  // parent output.
  fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    eal_log(4, "child %s\n", "after");
    // Leaves without running the parent's exit handlers or the rest of the tests in the child.
    _exit(0);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[" + std::to_string(eal_gettid()) + "] parent before"), std::string::npos) << out;
  // On Linux the id of a process's first thread equals its process id, so the result of fork can
  // be compared.
  EXPECT_NE(out.find("[" + std::to_string(child) + "] child after"), std::string::npos) << out;
}

}  // namespace
