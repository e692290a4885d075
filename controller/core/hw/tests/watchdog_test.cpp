#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/amb_platform.h"
#include "common/eal_condvar.h"
#include "common/eal_log.h"
#include "common/testsupport/shifted_clock.h"
#include "common/testsupport/test_env.h"
#include "controller/core/hw/watchdog.h"

namespace {

using namespace std::chrono_literals;

std::mutex g_mutex;
std::vector<std::string> g_records;
void Sink(int, const char* record) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_records.emplace_back(record);
}

std::atomic<int64_t>& g_offset_ns = amb::testsupport::g_wallClockOffsetNs;
using amb::testsupport::ShiftedWallClock;

class WatchdogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_ + "/dev");
    device_ = root_ + "/dev/watchdog";
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_records.clear();
    }
    eal_log_set_syslog_sink(Sink);
    saved_mask_ = dbg_print_mask;
    dbg_print_mask = 7 | 8;
  }
  void TearDown() override {
    // Undo a clock shift and let the watcher see it, so that a later test in
    // this process starts from a settled reference point.
    if (g_offset_ns != 0) {
      const size_t seen = ShiftRecords();
      g_offset_ns = 0;
      const auto end = std::chrono::steady_clock::now() + 5s;
      while (ShiftRecords() == seen && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
    }
    CvWaitForHandler::SetWallClockSource(nullptr);
    dbg_print_mask = saved_mask_;
    eal_log_set_syslog_sink(nullptr);
  }
  void CreateDevice() { std::ofstream(device_, std::ios::trunc).flush(); }
  std::string Device() const {
    std::ifstream in(device_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Waits (up to `limit`) until the device holds `count` strobes.
  bool AwaitStrobes(size_t count, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (Device().size() >= count) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  size_t ShiftRecords() {
    std::lock_guard<std::mutex> lock(g_mutex);
    size_t n = 0;
    for (const std::string& r : g_records)
      if (r.find("time shift detected!") != std::string::npos) ++n;
    return n;
  }
  bool Logged(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const std::string& r : g_records)
      if (r.find(text) != std::string::npos) return true;
    return false;
  }

  amb::testsupport::TempRoot tempRoot_{"amb_watchdog"};
  const std::string root_ = tempRoot_.path();
  std::string device_;
  int saved_mask_ = 7;
};

TEST_F(WatchdogTest, RefusesBadCalls) {
  cAmbWatchdog watchdog;
  watchdog.NotifyTimeChange();  // never initialised: nothing happens
  EXPECT_FALSE(watchdog.Terminate());
  EXPECT_TRUE(Logged("cAmbWatchdog::Terminate: not initialized!\n"));
  EXPECT_FALSE(watchdog.Init(0));
  EXPECT_TRUE(Logged("cAmbWatchdog::Init: strobe_period == 0\n"));
  // No device under the root: the machine's own /dev/watchdog is never used.
  EXPECT_FALSE(watchdog.Init(5));
  EXPECT_TRUE(Logged("cAmbWatchdog::Init: cannot open /dev/watchdog, errno=2\n"));
  EXPECT_FALSE(watchdog.Terminate());
}

TEST_F(WatchdogTest, StrobesAtOnceOnNotifyAndDisarmsOnTerminate) {
  CreateDevice();
  cAmbWatchdog watchdog;
  ASSERT_TRUE(watchdog.Init(30));
  ASSERT_TRUE(AwaitStrobes(1, 5s));
  EXPECT_FALSE(watchdog.Init(5));
  EXPECT_TRUE(Logged("cAmbWatchdog::Init: already initialized\n"));
  EXPECT_TRUE(Logged("cAmbWatchdog::StrobeThreadProc: strobing the watchdog, write returns 1 (fd="));

  watchdog.NotifyTimeChange();
  ASSERT_TRUE(AwaitStrobes(2, 5s));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(Device(), "00");  // the new period has started; no more strobes yet

  EXPECT_TRUE(watchdog.Terminate());
  EXPECT_EQ(Device(), "00V");
  EXPECT_TRUE(Logged("cAmbWatchdog::Terminate: terminated\n"));
  EXPECT_FALSE(watchdog.Terminate());

  // It can be started again after a clean stop.
  CreateDevice();
  ASSERT_TRUE(watchdog.Init(30));
  ASSERT_TRUE(AwaitStrobes(1, 5s));
  EXPECT_TRUE(watchdog.Terminate());
  EXPECT_EQ(Device(), "0V");
}

TEST_F(WatchdogTest, KeepsStrobingAtThePeriod) {
  CreateDevice();
  cAmbWatchdog watchdog;
  ASSERT_TRUE(watchdog.Init(1));
  EXPECT_TRUE(AwaitStrobes(3, 10s));
  EXPECT_TRUE(watchdog.Terminate());
  const std::string written = Device();
  EXPECT_EQ(written.back(), 'V');
  EXPECT_EQ(written.find_first_not_of('0'), written.size() - 1);
}

TEST_F(WatchdogTest, ClockSetBackDoesNotDelayTheNextStrobe) {
  const uint64_t reads = amb::testsupport::g_wallClockReads;
  CvWaitForHandler::SetWallClockSource(ShiftedWallClock);
  CreateDevice();
  cAmbWatchdog watchdog;
  ASSERT_TRUE(watchdog.Init(60));
  ASSERT_TRUE(AwaitStrobes(1, 5s));
  // The clock moves only once both threads are where a step reaches them:
  // the watcher has sampled the unshifted clock (its reference point), and
  // the strobe thread waits (it holds the state mutex, which a second Init
  // takes, until then). A notification sent before the wait would be lost.
  ASSERT_TRUE(amb::testsupport::WaitFor([&] { return amb::testsupport::g_wallClockReads > reads; }, 10s));
  EXPECT_FALSE(watchdog.Init(60));
  g_offset_ns -= 3600LL * 1000000000LL;
  // The clock-jump watcher wakes the wait: a strobe follows well within the
  // 60 s period.
  EXPECT_TRUE(AwaitStrobes(2, 10s));
  EXPECT_TRUE(watchdog.Terminate());
}

}  // namespace
