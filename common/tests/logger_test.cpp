#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "common/eal_log.h"

namespace {

std::vector<std::pair<int, std::string>> g_records;
void Sink(int priority, const char* record) { g_records.emplace_back(priority, record); }

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_records.clear();
    eal_log_set_syslog_sink(Sink);
    saved_console_ = dbg_print_mask_console;
    saved_mask_ = dbg_print_mask;
    dbg_print_mask = 7;
    dbg_print_mask_console = -1;
  }
  void TearDown() override {
    eal_log_set_syslog_sink(nullptr);
    dbg_print_mask_console = saved_console_;
    dbg_print_mask = saved_mask_;
  }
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
  EXPECT_EQ(out.find("Test::Run"), 25u);
  EXPECT_EQ(ret, static_cast<int>(out.size()));
  ASSERT_EQ(g_records.size(), 1u);
  EXPECT_EQ(g_records[0].first, 3 /* LOG_ERR */);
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

}  // namespace
