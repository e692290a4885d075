#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/eal_condvar.h"
#include "common/eal_log.h"
#include "common/eal_run.h"
#include "common/testsupport/shifted_clock.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kShiftText = "CvWaitForHandler::ThreadProc, time shift detected! system diff=";

// The watcher's wall clock in these tests: the real one plus an offset.
std::atomic<int64_t>& g_offset_ns = amb::testsupport::g_wallClockOffsetNs;
using amb::testsupport::ShiftedWallClock;
void ShiftClock(int64_t seconds) { g_offset_ns += seconds * 1000000000LL; }

std::mutex g_records_mutex;
std::vector<std::string> g_records;
void Sink(int, const char* record) {
  std::lock_guard<std::mutex> lock(g_records_mutex);
  g_records.emplace_back(record);
}
std::vector<std::string> ShiftRecords() {
  std::lock_guard<std::mutex> lock(g_records_mutex);
  std::vector<std::string> found;
  for (const std::string& r : g_records)
    if (r.find(kShiftText) != std::string::npos) found.push_back(r);
  return found;
}
// Waits (up to `limit`) for the n-th shift record.
bool AwaitShiftRecords(size_t n, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (ShiftRecords().size() >= n) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// Parses "system diff=%ld sec, monotonic diff=%ld sec".
bool ParseDiffs(const std::string& record, long* wall, long* mono) {
  const size_t at = record.find("system diff=");
  return at != std::string::npos &&
         std::sscanf(record.c_str() + at, "system diff=%ld sec, monotonic diff=%ld sec", wall, mono) == 2;
}

class CondVarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_offset_ns = 0;
    {
      std::lock_guard<std::mutex> lock(g_records_mutex);
      g_records.clear();
    }
    eal_log_set_syslog_sink(Sink);
    CvWaitForHandler::SetWallClockSource(ShiftedWallClock);
  }
  void TearDown() override {
    // Undo a shift and let the watcher see it, so that the next test in this
    // process starts from a settled reference point.
    if (g_offset_ns != 0) {
      const size_t seen = ShiftRecords().size();
      g_offset_ns = 0;
      AwaitShiftRecords(seen + 1, 5s);
    }
    CvWaitForHandler::SetWallClockSource(nullptr);
    eal_log_set_syslog_sink(nullptr);
  }
};

TEST_F(CondVarTest, ClockSetBackWakesTimedWaitAtOnce) {
  condition_variable_with_handler cv;
  std::mutex m;
  std::thread shifter([] {
    std::this_thread::sleep_for(300ms);
    ShiftClock(-3600);
  });
  std::unique_lock<std::mutex> lock(m);
  const auto start = Clock::now();
  const std::cv_status status = cv.wait_until(lock, std::chrono::system_clock::now() + 10s);
  const auto waited = Clock::now() - start;
  lock.unlock();
  shifter.join();

  // Woken by the watcher, long before the 10 s time-out.
  EXPECT_EQ(status, std::cv_status::no_timeout);
  EXPECT_LT(waited, 8s);
  ASSERT_TRUE(AwaitShiftRecords(1, 3s));
  const std::vector<std::string> records = ShiftRecords();
  long wall = 0, mono = 0;
  ASSERT_TRUE(ParseDiffs(records[0], &wall, &mono)) << records[0];
  EXPECT_NEAR(wall, mono - 3600, 2);
  EXPECT_GE(mono, 0);
  EXPECT_TRUE(records[0].find(" sec\n") != std::string::npos) << records[0];
}

// Waits on its own condition variable and counts the wake-ups.
class CountingWaiter {
 public:
  CountingWaiter() : thread_([this] { Run(); }) {}
  ~CountingWaiter() {
    {
      std::lock_guard<std::mutex> lock(m_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  int wakeups() const { return wakeups_.load(); }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(m_);
    while (!done_) {
      cv_.wait_until(lock, std::chrono::system_clock::now() + 60s);
      if (!done_) ++wakeups_;
    }
  }
  std::mutex m_;
  bool done_ = false;
  std::atomic<int> wakeups_{0};
  condition_variable_with_handler cv_;
  std::thread thread_;
};

// The watcher truncates both readings to whole seconds before it compares
// them, so a step of S seconds reads as S-1, S or S+1 depending on where in
// a second the reference point and the sample fall (which drifts when the
// machine is slow to wake the watcher). With the wall clock set a whole
// number of seconds from the monotonic one, and the reference taken again
// after that (a jump there and back), both lose the same fraction and a
// step reads as itself. The records of the two jumps are dropped.
void AlignWallClockToWholeSeconds() {
  // The watcher runs and holds its reference point before the jumps.
  CvWaitForHandler::Instance();
  const uint64_t reads = amb::testsupport::g_wallClockReads.load();
  const auto started = Clock::now() + 10s;
  while (amb::testsupport::g_wallClockReads.load() == reads && Clock::now() < started)
    std::this_thread::sleep_for(20ms);
  ASSERT_NE(amb::testsupport::g_wallClockReads.load(), reads);
  const int64_t mono = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  const int64_t wall = ShiftedWallClock() - g_offset_ns.load();
  const int64_t fraction = ((wall - mono) % 1000000000LL + 1000000000LL) % 1000000000LL;
  const size_t seen = ShiftRecords().size();
  g_offset_ns = 3600LL * 1000000000LL - fraction;
  ASSERT_TRUE(AwaitShiftRecords(seen + 1, 10s));
  g_offset_ns = -fraction;
  ASSERT_TRUE(AwaitShiftRecords(seen + 2, 10s));
  std::lock_guard<std::mutex> lock(g_records_mutex);
  g_records.clear();
}

TEST_F(CondVarTest, SmallStepIsIgnoredAndDriftAddsUp) {
  ASSERT_NO_FATAL_FAILURE(AlignWallClockToWholeSeconds());
  CountingWaiter first, second;
  // A destroyed condition variable is forgotten by the watcher.
  { condition_variable_with_handler gone; }
  std::this_thread::sleep_for(300ms);

  ShiftClock(2);
  std::this_thread::sleep_for(2500ms);
  EXPECT_TRUE(ShiftRecords().empty());
  EXPECT_EQ(first.wakeups(), 0);
  EXPECT_EQ(second.wakeups(), 0);

  // Two more seconds: 4 s against the same reference point.
  ShiftClock(2);
  ASSERT_TRUE(AwaitShiftRecords(1, 5s));
  // Both waiters wake (a loaded machine may take a while to run them).
  const auto end = Clock::now() + 5s;
  while ((first.wakeups() < 1 || second.wakeups() < 1) && Clock::now() < end) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(first.wakeups(), 1);
  EXPECT_EQ(second.wakeups(), 1);
  long wall = 0, mono = 0;
  ASSERT_TRUE(ParseDiffs(ShiftRecords()[0], &wall, &mono));
  EXPECT_NEAR(wall - mono, 4, 1);

  // The reference point moved: a quiet clock stays quiet afterwards.
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(ShiftRecords().size(), 1u);
  EXPECT_EQ(first.wakeups(), 1);
}

// The same against the real clock source, under libfaketime in a child
// process: this test program re-runs itself with the fake clock preloaded
// and the variable below set, and the child's part runs before main.
constexpr const char* kChildVar = "AMB_CONDVAR_FAKETIME_FILE";

int RunFaketimeChild(const char* offset_file) {
  dbg_print_mask = 7;
  dbg_print_mask_console = 7;
  condition_variable_with_handler cv;
  std::mutex m;
  std::thread shifter([offset_file] {
    std::this_thread::sleep_for(500ms);
    std::ofstream(offset_file) << "-3600\n";
  });
  std::unique_lock<std::mutex> lock(m);
  const auto start = Clock::now();
  cv.wait_until(lock, std::chrono::system_clock::now() + 10s);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  lock.unlock();
  shifter.join();
  std::printf("child woke after %lld ms\n", static_cast<long long>(waited.count()));
  std::fflush(stdout);
  return waited < 8s ? 0 : 1;
}

const bool g_faketime_child = [] {
  if (const char* file = std::getenv(kChildVar)) std::_Exit(RunFaketimeChild(file));
  return false;
}();

TEST(CondVarFaketime, RealClockStepWakesTimedWait) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // libfaketime and the sanitizers' run-time both wrap the clock and thread
  // functions; preloaded together the child deadlocks at start.
  GTEST_SKIP() << "not run under a sanitizer";
#endif
  std::string lib;
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu",
                          "/usr/lib/arm-linux-gnueabihf", "/usr/lib"}) {
    const std::string candidate = std::string(dir) + "/faketime/libfaketimeMT.so.1";
    if (access(candidate.c_str(), R_OK) == 0) {
      lib = candidate;
      break;
    }
  }
  if (lib.empty()) GTEST_SKIP() << "libfaketime is not installed";

  std::string dir = testing::TempDir() + "amb_faketime_XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string offset_file = dir + "/offset";
  std::ofstream(offset_file) << "+0\n";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");

  setenv("FAKETIME_TIMESTAMP_FILE", offset_file.c_str(), 1);
  setenv("FAKETIME_NO_CACHE", "1", 1);
  setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
  setenv(kChildVar, offset_file.c_str(), 1);
  std::string output;
  // The library goes to the child alone, and the child gets a time limit:
  // a hang fails the test instead of stopping the suite.
  const int status =
      amb::RunCommand({"timeout", "-s", "KILL", "30", "env", "LD_PRELOAD=" + lib, self}, &output);
  for (const char* v : {"FAKETIME_TIMESTAMP_FILE", "FAKETIME_NO_CACHE",
                        "FAKETIME_DONT_FAKE_MONOTONIC", kChildVar})
    unsetenv(v);
  std::filesystem::remove_all(dir);

  EXPECT_EQ(status, 0) << output;
  const size_t at = output.find(kShiftText);
  ASSERT_NE(at, std::string::npos) << output;
  long wall = 0, mono = 0;
  ASSERT_TRUE(ParseDiffs(output.substr(at), &wall, &mono)) << output;
  EXPECT_NEAR(wall, mono - 3600, 2);
}

}  // namespace
