// A local user without rights against the controller on the standard
// simulated board, as the user would go at it: a flood of user events from
// several threads gets the user's rate and then -1007, while the
// controller's memory stays where it was, a threshold crossing still
// reaches a subscribed session within a poll period and root's own user
// event is still taken; such a flood leaves the event log's first entries in
// place; a full log of long texts keeps the controller small; forged
// upgrade progress is refused; calls with bad session ids leave the log
// almost as it was; and sessions that never read their events hold no more
// than their queues' bound.
#include <gtest/gtest.h>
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
#include "common/testsupport/user_events.h"
#include "common/testsupport/user_flood.h"
#include "controller/api/caller_rate.h"
#include "controller/api/hpi_global.h"
#include "controller/events/tests/event_test_support.h"

namespace {

using amb::testsupport::ReadFile;
using amb::testsupport::RssKb;
using amb::testsupport::UserFlood;
using Clock = std::chrono::steady_clock;

constexpr uid_t kNobody = 65534;
constexpr int kFloodThreads = 8;
constexpr auto kFloodTime = std::chrono::seconds(10);
// What the refused flood may add to the controller: the connections'
// workers and their buffers, nothing per call.
constexpr long kRssGrowthLimitKb = 5 * 1024;
// The user events one user id gets through in `seconds` at most: its
// bucket's burst, its rate, and a second of slack for the clocks.
long RateBound(double seconds) {
  return static_cast<long>(cAmbCallerRate::kBurst + cAmbCallerRate::kPerSecond * (seconds + 1));
}
// The controller board's temperature (resource 3000, sensor 1): read from
// its hwmon file every 3 s, upper major threshold 65 degrees C.
constexpr SaHpiResourceIdT kBoard = 3000;
constexpr SaHpiSensorNumT kBoardTemperature = 1;
constexpr const char* kBoardTemperatureFile = "/sys/class/hwmon/hwmon0/temp1_input";
constexpr auto kPollPeriod = std::chrono::seconds(3);

using eventtest::SoftwareEventText;

SaHpiTextBufferT Text(const std::string& text) { return eventtest::TextBuffer(text); }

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

// A user event with `text` from the flooding thread's session.
UserFlood::Call UserEventCall(const std::string& text) {
  return [text](SaHpiSessionIdT sid) {
    const SaHpiTextBufferT t = Text(text);
    return ambHpiGenerateUserEvent(sid, 7, SAHPI_INFORMATIONAL, &t);
  };
}

// An entry of the domain event log: its id, time and text.
struct LogEntry {
  SaHpiEventLogEntryIdT id = 0;
  SaHpiTimeT timestamp = 0;
  std::string text;
  bool operator==(const LogEntry& o) const { return id == o.id && timestamp == o.timestamp && text == o.text; }
};

// The first `count` entries of the domain event log, oldest first.
std::vector<LogEntry> FirstEntries(SaHpiSessionIdT s, size_t count) {
  std::vector<LogEntry> out;
  SaHpiEventLogEntryIdT id = SAHPI_OLDEST_ENTRY;
  while (id != SAHPI_NO_MORE_ENTRIES && out.size() < count) {
    SaHpiEventLogEntryIdT prev = 0, next = 0;
    SaHpiEventLogEntryT entry{};
    if (saHpiEventLogEntryGet(s, SAHPI_UNSPECIFIED_RESOURCE_ID, id, &prev, &next, &entry, nullptr, nullptr) !=
        SA_OK) {
      break;
    }
    const SaHpiTextBufferT& t = entry.Event.EventDataUnion.UserEvent.UserEventData;
    std::string text = entry.Event.EventType == SAHPI_ET_HPI_SW ? SoftwareEventText(entry.Event)
                                                                 : std::string(reinterpret_cast<const char*>(t.Data),
                                                                               t.DataLength);
    out.push_back({entry.EntryId, entry.Timestamp, text});
    id = next;
  }
  return out;
}

// Whether one of the newest entries of the domain event log (the board's
// own events may come after a caller's) is the software event `text`.
bool AmongNewestEntries(SaHpiSessionIdT s, const std::string& text) {
  SaHpiEventLogEntryIdT id = SAHPI_NEWEST_ENTRY;
  for (int i = 0; i < 50 && id != SAHPI_NO_MORE_ENTRIES; ++i) {
    SaHpiEventLogEntryIdT prev = 0, next = 0;
    SaHpiEventLogEntryT entry{};
    if (saHpiEventLogEntryGet(s, SAHPI_UNSPECIFIED_RESOURCE_ID, id, &prev, &next, &entry, nullptr, nullptr) !=
        SA_OK) {
      return false;
    }
    if (SoftwareEventText(entry.Event) == text) return true;
    id = prev;
  }
  return false;
}

// Sizes of the controller's log files, in bytes.
long LogBytes(const std::string& log) {
  long bytes = 0;
  for (const std::string& file : {log, log + ".err"}) bytes += static_cast<long>(ReadFile(file).size());
  return bytes;
}

SaHpiUint32T LogEntries(SaHpiSessionIdT s) {
  SaHpiEventLogInfoT info{};
  return saHpiEventLogInfoGet(s, SAHPI_UNSPECIFIED_RESOURCE_ID, &info) == SA_OK ? info.Entries : 0;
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
    BeforeController();
    setenv("AMB_ROOT", root_.path().c_str(), 1);
    pid_ = amb::testsupport::SpawnAmbc(root_.path(), log_);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(amb::testsupport::WaitServing(sock_, log_, "Starting API service thread", 120)) << ReadFile(log_);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    unsetenv("AMB_ROOT");
  }
  // Runs after the board is built, before the controller starts.
  virtual void BeforeController() {}
  // Waits up to `seconds` for `done`.
  template <class Done>
  static bool WaitFor(Done done, int seconds = 60) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (Clock::now() > deadline) return false;
      usleep(20000);
    }
    return true;
  }

  amb::testsupport::TempRoot root_{"amb_userev"};
  const std::string log_ = root_("/ambc.log");
  const std::string sock_ = root_("/tmp/AmbrelController");
  pid_t pid_ = -1;
};

TEST_F(UserEventsProcess, FloodOfAnUnprivilegedUserKeepsToItsRate) {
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
  UserFlood flood(kNobody, kFloodThreads, kFloodTime, UserEventCall("flood"));
  ASSERT_TRUE(flood.Started());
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

  // The rate is used up: the crossing and root's own event, meanwhile.
  EXPECT_TRUE(flood.WaitRefused()) << "the flood never got -1007";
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
  EXPECT_TRUE(flood.Running()) << "the flood ended before the crossing";

  const UserFlood::Report r = flood.Finish();
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
  sampling = false;
  sampler.join();
  rssPeak = std::max(rssPeak.load(), RssKb(pid_));

  EXPECT_EQ(r.other, 0) << "last other result " << r.lastOther;
  EXPECT_GT(r.refused, 0);
  // Past its burst, the flood's events came at the user's rate.
  EXPECT_LE(r.accepted, RateBound(std::chrono::duration<double>(kFloodTime).count()))
      << r.accepted << " accepted, " << r.refused << " refused";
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
  // The refusals are told once a minute, not once a call.
  const std::string log = ReadFile(log_);
  const std::string refusal = "cAmbHpiGlobal: change of uid 65534 refused";
  const size_t first = log.find(refusal);
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(log.find(refusal, first + 1), std::string::npos);
  saHpiSessionClose(s);
}

// A log of 500 entries (the smallest size) whose first 100 are the
// board's own and root's: one user's flood takes no more than its rate, so
// those stay. (A minute takes 140 entries of the 10,000 of a device's log;
// the unbounded share rolled all of them. A few seconds show the rate as
// well: with a share alone, the flood takes hundreds of entries a second.)
class UserEventsSmallLog : public UserEventsProcess {
 protected:
  void BeforeController() override {
    std::ofstream(root_("/var/nvdata/config/event_log.cfg")) << "{\n    \"Size\": 500\n}";
  }
};

TEST_F(UserEventsSmallLog, OneUsersFloodLeavesTheLogsFirstEntries) {
  constexpr size_t kKept = 100;
  constexpr auto kTime = std::chrono::seconds(5);
  SaHpiSessionIdT s = 0;
  ASSERT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &s, nullptr), SA_OK);
  SaHpiEventLogInfoT info{};
  ASSERT_EQ(saHpiEventLogInfoGet(s, SAHPI_UNSPECIFIED_RESOURCE_ID, &info), SA_OK);
  ASSERT_EQ(info.Size, 500u);
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  for (SaHpiUint32T n = LogEntries(s); n < kKept; ++n) {
    ASSERT_EQ(amb::testsupport::GenerateUserEventWaiting(s, 7, SAHPI_INFORMATIONAL, Text("before " + std::to_string(n)),
                                                        deadline),
              SA_OK);
  }
  ASSERT_TRUE(WaitFor([&] { return LogEntries(s) >= kKept; }));
  const std::vector<LogEntry> before = FirstEntries(s, kKept);
  ASSERT_EQ(before.size(), kKept);

  UserFlood flood(kNobody, kFloodThreads, kTime, UserEventCall("flood"));
  ASSERT_TRUE(flood.Started());
  const UserFlood::Report r = flood.Finish();
  EXPECT_EQ(r.other, 0) << "last other result " << r.lastOther;
  EXPECT_GT(r.refused, 0);
  EXPECT_LE(r.accepted, RateBound(std::chrono::duration<double>(kTime).count())) << r.refused << " refused";
  // Everything the flood got in is logged once root's next event is.
  ASSERT_EQ(amb::testsupport::GenerateUserEventWaiting(s, 7, SAHPI_INFORMATIONAL, Text("after"), deadline), SA_OK);
  ASSERT_TRUE(WaitFor([&] { return AmongNewestEntries(s, "7: after"); }));
  EXPECT_EQ(FirstEntries(s, kKept), before) << r.accepted << " accepted";
  std::cout << "[ measure  ] " << r.accepted << " of " << r.accepted + r.refused << " user events accepted in "
            << kTime.count() << " s, log " << LogEntries(s) << " entries\n";
  saHpiSessionClose(s);
}

// A full log of the device's 10,000 entries, each a user event with a text
// of 255 characters, laid into the board's log file before the start.
class UserEventsFullLog : public UserEventsProcess {
 protected:
  static constexpr int kEntries = 10000;
  void BeforeController() override {
    FILE* f = fopen(root_("/var/nvdata/sel.log").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    uint32_t seed = 12345;  // letters of no pattern, as compressible as a person's text
    for (int i = 0; i < kEntries; ++i) {
      std::string text = "entry " + std::to_string(i) + ": ";
      while (text.size() < 255) {
        seed = seed * 1103515245u + 12345u;
        text += static_cast<char>('a' + (seed >> 16) % 26);
      }
      const cAmbEventLogEntry entry(eventtest::UserEvent(text), SaHpiRdrT{}, SaHpiRptEntryT{}, 1000 + i);
      ASSERT_TRUE(entry.Persist([f](const void* data, size_t n) { return fwrite(data, 1, n, f); }));
    }
    fclose(f);
  }
};

TEST_F(UserEventsFullLog, KeepsTheControllerSmall) {
  constexpr long kRssLimitKb = 12 * 1024;
  SaHpiSessionIdT s = 0;
  ASSERT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &s, nullptr), SA_OK);
  SaHpiEventLogInfoT info{};
  ASSERT_EQ(saHpiEventLogInfoGet(s, SAHPI_UNSPECIFIED_RESOURCE_ID, &info), SA_OK);
  EXPECT_EQ(info.Entries, static_cast<SaHpiUint32T>(kEntries));
  // The entries read back whole (the start's own events took the places of
  // the file's oldest).
  for (const LogEntry& e : FirstEntries(s, 3)) {
    EXPECT_EQ(e.text.size(), 255u) << e.text;
    EXPECT_EQ(e.text.rfind("entry ", 0), 0u) << e.text;
  }
  saHpiSessionClose(s);
  const long rss = RssKb(pid_);
  std::cout << "[ measure  ] ambc RSS with " << info.Entries << " log entries: " << rss << " KB\n";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's own memory follows the entries";
#endif
  EXPECT_LT(rss, kRssLimitKb);
}

// Upgrade progress is reported by the callers that run an upgrade: as an
// unprivileged user every call is refused, nothing reaches the event queue
// (the controller's own, unbounded) or a subscriber, and root's event right
// after the flood arrives at once.
TEST_F(UserEventsProcess, UpgradeProgressOfAnUnprivilegedUserIsRefused) {
  constexpr auto kDelivery = std::chrono::seconds(2);
  SaHpiSessionIdT s = 0;
  ASSERT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &s, nullptr), SA_OK);
  ASSERT_EQ(saHpiSubscribe(s), SA_OK);
  const long rssBefore = RssKb(pid_);
  ASSERT_GT(rssBefore, 0);
  UserFlood flood(
      kNobody, kFloodThreads, kFloodTime,
      [](SaHpiSessionIdT sid) { return ambHpiUpgradeReportProgress(sid, SAHPI_CRITICAL, 5, 1, 0); },
      SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  ASSERT_TRUE(flood.Started());
  std::atomic<bool> reading{true};
  std::atomic<int> fumiEvents{0};
  std::atomic<Clock::rep> ownSeen{0};
  std::thread reader([&] {
    while (reading) {
      SaHpiEventT event{};
      if (saHpiEventGet(s, 100000000LL, &event, nullptr, nullptr, nullptr) != SA_OK) continue;
      if (event.EventType == SAHPI_ET_FUMI) ++fumiEvents;
      if (SoftwareEventText(event) == "7: root's own" && ownSeen == 0) {
        ownSeen = Clock::now().time_since_epoch().count();
      }
    }
  });
  StopAndJoin stopReader{reading, reader};
  long rssPeak = rssBefore;
  while (flood.Running()) {
    rssPeak = std::max(rssPeak, RssKb(pid_));
    usleep(50000);
  }
  const UserFlood::Report r = flood.Finish();
  rssPeak = std::max(rssPeak, RssKb(pid_));
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
  EXPECT_EQ(r.accepted, 0);
  EXPECT_EQ(r.other, 0) << "last other result " << r.lastOther;
  EXPECT_GT(r.refused, 0);

  const SaHpiTextBufferT own = Text("root's own");
  const auto posted = Clock::now();
  ASSERT_EQ(ambHpiGenerateUserEvent(s, 7, SAHPI_INFORMATIONAL, &own), SA_OK);
  ASSERT_TRUE(WaitFor([&] { return ownSeen != 0; }, 60)) << "root's own user event never reached the session";
  const auto delivered = Clock::time_point(Clock::duration(ownSeen.load())) - posted;
  std::cout << "[ measure  ] " << r.refused << " progress reports refused; ambc RSS " << rssBefore << " KB, peak "
            << rssPeak << " KB; root's event after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(delivered).count() << " ms\n";
  EXPECT_LT(delivered, kDelivery);
  EXPECT_EQ(fumiEvents, 0);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(rssPeak - rssBefore, kRssGrowthLimitKb) << rssBefore << " KB before, peak " << rssPeak << " KB";
#endif
  saHpiSessionClose(s);
}

// Calls with session ids that are not the caller's (out of range, not in
// use, another user's) from several threads for 20 s: each kind of refusal
// is a line a minute, not a line a call. (The board's own lines, which the
// controller writes all the time, are measured over 10 s without calls
// once the start's lines are written, and taken off.)
TEST_F(UserEventsProcess, CallsWithBadSessionIdsAddLittleToTheLog) {
  constexpr long kLogGrowthLimit = 10 * 1024;
  constexpr auto kQuiet = std::chrono::seconds(10);
  constexpr auto kCalls = std::chrono::seconds(20);
  SaHpiSessionIdT rootSession = 0;
  ASSERT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &rootSession, nullptr), SA_OK);
  // The start is over when two seconds add no more than the board's polls.
  ASSERT_TRUE(WaitFor([&] {
    const long at = LogBytes(log_);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return LogBytes(log_) - at < 2048;
  }, 120));
  const long quietStart = LogBytes(log_);
  std::this_thread::sleep_for(kQuiet);
  const long own = (LogBytes(log_) - quietStart) * (kCalls / kQuiet);
  const long before = LogBytes(log_);
  UserFlood flood(
      kNobody, kFloodThreads, kCalls,
      [rootSession](SaHpiSessionIdT) {
        thread_local unsigned n = 0;
        const SaHpiSessionIdT ids[] = {0, 999, 77, rootSession};
        SaHpiUint32T next = 0;
        SaHpiRptEntryT rpt{};
        return saHpiRptEntryGet(ids[n++ % 4], SAHPI_FIRST_ENTRY, &next, &rpt);
      },
      SA_ERR_HPI_INVALID_SESSION, false);
  ASSERT_TRUE(flood.Started());
  const UserFlood::Report r = flood.Finish();
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
  EXPECT_EQ(r.accepted + r.other, 0) << "last other result " << r.lastOther;
  EXPECT_GT(r.refused, 1000);
  const long added = LogBytes(log_) - before - own;
  std::cout << "[ measure  ] " << r.refused << " calls with bad session ids added " << added
            << " bytes to the log (the board's own lines: " << own << " bytes)\n";
  EXPECT_LT(added, kLogGrowthLimit);
  EXPECT_NE(ReadFile(log_).find("ValidateSession: session 0 is out of range"), std::string::npos);
  saHpiSessionClose(rootSession);
}

// Subscribed sessions that never read: each queue keeps the newest of the
// last 300 events, dropping the oldest, and the queues share the events
// they hold, so the controller does not grow with their number.
TEST_F(UserEventsProcess, SubscribersThatNeverReadHoldOnlyTheirBound) {
  constexpr int kSubscribers = 100;
  constexpr int kEvents = 1200;
  constexpr long kGrowthLimitKb = 4 * 1024;
  std::vector<SaHpiSessionIdT> stuck;
  for (int i = 0; i < kSubscribers; ++i) {
    SaHpiSessionIdT sid = 0;
    ASSERT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &sid, nullptr), SA_OK) << i;
    ASSERT_EQ(saHpiSubscribe(sid), SA_OK);
    stuck.push_back(sid);
  }
  const long rssBefore = RssKb(pid_);
  const auto deadline = Clock::now() + std::chrono::seconds(240);
  for (int i = 0; i < kEvents; ++i) {
    ASSERT_EQ(amb::testsupport::GenerateUserEventWaiting(stuck[0], 7, SAHPI_INFORMATIONAL,
                                                        Text(std::to_string(i) + std::string(200, '.')), deadline),
              SA_OK)
        << i;
  }
  const std::string last = "7: " + std::to_string(kEvents - 1) + std::string(200, '.');
  ASSERT_TRUE(WaitFor([&] { return AmongNewestEntries(stuck[0], last); }, 240));
  const long rssAfter = RssKb(pid_);
  std::cout << "[ measure  ] " << kSubscribers << " subscribers that never read, " << kEvents
            << " events: ambc RSS " << rssBefore << " KB before, " << rssAfter << " KB after\n";
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(rssAfter - rssBefore, kGrowthLimitKb);
#endif
  // A session that reads at last learns of the overflow and gets what is
  // going on now, not the events of long ago.
  SaHpiEventT event{};
  SaHpiUint32T status = 0;
  ASSERT_EQ(saHpiEventGet(stuck[1], 0, &event, nullptr, nullptr, &status), SA_OK);
  EXPECT_EQ(status, 1u);
  std::string text = SoftwareEventText(event);
  while (text.rfind("7: ", 0) != 0 && saHpiEventGet(stuck[1], 0, &event, nullptr, nullptr, nullptr) == SA_OK) {
    text = SoftwareEventText(event);  // the board's own events come between
  }
  ASSERT_EQ(text.rfind("7: ", 0), 0u) << text;
  EXPECT_GE(std::stoi(text.substr(3)), kEvents - static_cast<int>(cAmbHpiGlobal::kEventQueueLimit)) << text;
  for (SaHpiSessionIdT sid : stuck) saHpiSessionClose(sid);
}

}  // namespace
