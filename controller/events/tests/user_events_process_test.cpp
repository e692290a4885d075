// Callers' user events against the controller on the standard simulated
// board: an unprivileged user who floods the call from several threads gets
// its share of the queue and then -1007, while the controller's memory stays
// where it was, a threshold crossing still reaches a subscribed session
// within a poll period, and root's own user event is still taken.
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/amb_client.h"
#include "common/testsupport/ambc_process.h"
#include "common/testsupport/test_env.h"
#include "controller/events/tests/event_test_support.h"

namespace {

using amb::testsupport::ReadFile;
using Clock = std::chrono::steady_clock;

constexpr uid_t kNobody = 65534;
constexpr int kFloodThreads = 8;
constexpr auto kFloodTime = std::chrono::seconds(10);
// The flood's connections are served by the API's worker threads, each of
// which may touch a malloc arena of its own (a few MB in all on a fast
// machine); an unbounded queue grew by over 100 MB in the same time.
constexpr long kRssGrowthLimitKb = 16 * 1024;
// The controller board's temperature (resource 3000, sensor 1): read from
// its hwmon file every 3 s, upper major threshold 65 degrees C.
constexpr SaHpiResourceIdT kBoard = 3000;
constexpr SaHpiSensorNumT kBoardTemperature = 1;
constexpr const char* kBoardTemperatureFile = "/sys/class/hwmon/hwmon0/temp1_input";
constexpr auto kPollPeriod = std::chrono::seconds(3);

using eventtest::SoftwareEventText;

SaHpiTextBufferT Text(const std::string& text) { return eventtest::TextBuffer(text); }

// Resident memory of a process in KB; -1 when it cannot be read.
long RssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Sets `flag` false and joins `thread` when the scope ends, also on a
// failed assertion.
struct StopAndJoin {
  std::atomic<bool>& flag;
  std::thread& thread;
  ~StopAndJoin() {
    flag = false;
    if (thread.joinable()) thread.join();
  }
};

// What the flooding process reports when it ends.
struct FloodReport {
  long accepted = 0;
  long refused = 0;  // -1007
  long other = 0;
  long acceptedAfterRefusal = 0;
  int lastOther = 0;
};

// Runs in a child process as `nobody`: kFloodThreads threads, each with a
// session of its own, post user events for kFloodTime. Writes one byte to
// `full` at the first -1007, and the report to `report` at the end.
[[noreturn]] void Flood(int full, int report) {
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(100);
  std::atomic<long> accepted{0}, refused{0}, other{0}, acceptedAfterRefusal{0};
  std::atomic<int> lastOther{0};
  std::atomic<bool> told{false};
  const auto end = Clock::now() + kFloodTime;
  std::vector<std::thread> threads;
  for (int t = 0; t < kFloodThreads; ++t) {
    threads.emplace_back([&] {
      SaHpiSessionIdT sid = 0;
      if (saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &sid, nullptr) != SA_OK) {
        ++other;
        return;
      }
      const SaHpiTextBufferT text = Text("flood");
      while (Clock::now() < end) {
        const SaErrorT rv = ambHpiGenerateUserEvent(sid, 7, SAHPI_INFORMATIONAL, &text);
        if (rv == SA_OK) {
          ++accepted;
          if (told) ++acceptedAfterRefusal;
        } else if (rv == SA_ERR_HPI_OUT_OF_SPACE) {
          ++refused;
          if (!told.exchange(true)) (void)!write(full, "F", 1);
        } else {
          ++other;
          lastOther = rv;
        }
      }
      saHpiSessionClose(sid);
    });
  }
  for (auto& t : threads) t.join();
  const FloodReport r{accepted, refused, other, acceptedAfterRefusal, lastOther};
  _exit(write(report, &r, sizeof r) == sizeof r ? 0 : 101);
}

class UserEventsProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to call as another user";
#if defined(__SANITIZE_THREAD__)
    // The flood runs in a child forked from this threaded program and starts
    // threads of its own, which ThreadSanitizer's run-time does not support;
    // the queue's bounds and order are checked under it by EventServiceLocal.
    GTEST_SKIP() << "a threaded child of a threaded fork";
#endif
    chmod(root_.path().c_str(), 0755);  // processes of other users connect too
    ASSERT_TRUE(amb::testsupport::BuildStandardBoard(root_.path()));
    setenv("AMB_ROOT", root_.path().c_str(), 1);
    pid_ = amb::testsupport::SpawnAmbc(root_.path(), log_);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(amb::testsupport::WaitServing(sock_, log_, "Starting API service thread", 120)) << ReadFile(log_);
  }
  void TearDown() override {
    if (flooder_ > 0) {
      kill(flooder_, SIGKILL);
      waitpid(flooder_, nullptr, 0);
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    unsetenv("AMB_ROOT");
  }

  amb::testsupport::TempRoot root_{"amb_userev"};
  const std::string log_ = root_("/ambc.log");
  const std::string sock_ = root_("/tmp/AmbrelController");
  pid_t pid_ = -1;
  pid_t flooder_ = -1;
};

TEST_F(UserEventsProcess, FloodOfAnUnprivilegedUserKeepsToItsShare) {
  SaHpiSessionIdT s = 0;
  ASSERT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &s, nullptr), SA_OK);
  // The board's temperature has been read (45.25 degrees C).
  SaHpiSensorReadingT temperature{};
  auto readTemperature = [&] {
    return saHpiSensorReadingGet(s, kBoard, kBoardTemperature, &temperature, nullptr) == SA_OK &&
           temperature.IsSupported;
  };
  for (int i = 0; i < 500 && !readTemperature(); ++i) usleep(20000);
  ASSERT_EQ(temperature.IsSupported, SAHPI_TRUE);
  ASSERT_LT(temperature.Value.SensorFloat64, 65);
  ASSERT_EQ(saHpiSubscribe(s), SA_OK);

  const long rssBefore = RssKb(pid_);
  ASSERT_GT(rssBefore, 0);
  int full[2], report[2];
  ASSERT_EQ(pipe(full), 0);
  ASSERT_EQ(pipe(report), 0);
  flooder_ = fork();
  ASSERT_GE(flooder_, 0);
  if (flooder_ == 0) Flood(full[1], report[1]);
  close(full[1]);
  close(report[1]);
  // The session reads its events all along (from the fork on: the child
  // starts with no thread of this process in a call); the times of the
  // crossing's event and of root's own user event are kept.
  std::atomic<bool> reading{true};
  std::mutex mutex;
  Clock::time_point crossingSeen{}, ownSeen{};
  SaHpiTimeT crossingStamp = 0;  // the controller's own time of the crossing
  std::thread reader([&] {
    while (reading) {
      SaHpiEventT event{};
      if (saHpiEventGet(s, 100000000LL, &event, nullptr, nullptr, nullptr) != SA_OK) continue;
      std::lock_guard<std::mutex> lock(mutex);
      const SaHpiSensorEventT& sensor = event.EventDataUnion.SensorEvent;
      if (event.EventType == SAHPI_ET_SENSOR && event.Source == kBoard && sensor.SensorNum == kBoardTemperature &&
          sensor.Assertion == SAHPI_TRUE && sensor.EventState == SAHPI_ES_UPPER_MAJOR &&
          crossingSeen == Clock::time_point{}) {
        crossingSeen = Clock::now();
        crossingStamp = event.Timestamp;
      }
      if (SoftwareEventText(event) == "7: root's own" && ownSeen == Clock::time_point{}) ownSeen = Clock::now();
    }
  });
  StopAndJoin stopReader{reading, reader};

  std::atomic<long> rssPeak{rssBefore};
  std::atomic<bool> sampling{true};
  std::thread sampler([&] {
    while (sampling) {
      rssPeak = std::max(rssPeak.load(), RssKb(pid_));
      usleep(50000);
    }
  });
  StopAndJoin stopSampler{sampling, sampler};

  // The share is full: the crossing and root's own event, meanwhile.
  char byte = 0;
  const bool filled = read(full[0], &byte, 1) == 1;
  EXPECT_TRUE(filled) << "the flood never got -1007";
  const std::string hot = root_(std::string(kBoardTemperatureFile) + ".new");
  std::ofstream(hot) << "66000\n";
  const auto crossed = Clock::now();
  const SaHpiTimeT crossedNs =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  ASSERT_EQ(rename(hot.c_str(), root_(kBoardTemperatureFile).c_str()), 0);
  const SaHpiTextBufferT own = Text("root's own");
  SaHpiSessionIdT rootCaller = 0;
  ASSERT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &rootCaller, nullptr), SA_OK);
  EXPECT_EQ(ambHpiGenerateUserEvent(rootCaller, 7, SAHPI_INFORMATIONAL, &own), SA_OK);
  saHpiSessionClose(rootCaller);
  EXPECT_EQ(waitpid(flooder_, nullptr, WNOHANG), 0) << "the flood ended before the crossing";

  FloodReport r;
  ASSERT_EQ(read(report[0], &r, sizeof r), static_cast<ssize_t>(sizeof r));
  int status = 0;
  ASSERT_EQ(waitpid(flooder_, &status, 0), flooder_);
  flooder_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(full[0]);
  close(report[0]);
  sampling = false;
  sampler.join();
  rssPeak = std::max(rssPeak.load(), RssKb(pid_));

  EXPECT_EQ(r.other, 0) << "last other result " << r.lastOther;
  EXPECT_GT(r.refused, 0);
  // Past its share, the flood's events only took places the dispatcher had
  // freed: far fewer than the calls it made meanwhile.
  EXPECT_LT(r.acceptedAfterRefusal * 4, r.refused) << r.accepted << " accepted, " << r.refused << " refused";
#if !defined(__SANITIZE_ADDRESS__)
  // (AddressSanitizer holds freed memory back in its quarantine: the
  // controller's size says nothing there.)
  EXPECT_LT(rssPeak - rssBefore, kRssGrowthLimitKb) << rssBefore << " KB before, peak " << rssPeak << " KB";
#endif

  // Root's event is queued: it reaches the session once the flood's events
  // before it have been dispatched.
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (ownSeen != Clock::time_point{} && crossingSeen != Clock::time_point{}) break;
    }
    usleep(20000);
  }
  reading = false;
  reader.join();
  ASSERT_NE(crossingSeen, Clock::time_point{}) << "the threshold crossing never reached the session";
  std::cout << "[ measure  ] flood: " << r.accepted << " accepted (" << r.acceptedAfterRefusal << " after the first -1007), "
            << r.refused << " refused; ambc RSS " << rssBefore << " KB, peak " << rssPeak << " KB; crossing after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(crossingSeen - crossed).count()
            << " ms (stamped after " << (crossingStamp - crossedNs) / 1000000 << " ms)\n";
  // The next poll found it: the controller's own time of the event, not
  // when the session got it behind the flood (and a loaded machine).
  EXPECT_GE(crossingStamp, crossedNs);
  EXPECT_LT(crossingStamp - crossedNs,
            std::chrono::duration_cast<std::chrono::nanoseconds>(kPollPeriod + std::chrono::seconds(1)).count())
      << (crossingStamp - crossedNs) / 1000000 << " ms";
  EXPECT_NE(ownSeen, Clock::time_point{}) << "root's own user event never reached the session";
  EXPECT_NE(ReadFile(log_).find("cAmbEventServiceLocal::PostUserEvent: user event of uid 65534 refused"),
            std::string::npos);
  saHpiSessionClose(s);
}

}  // namespace
