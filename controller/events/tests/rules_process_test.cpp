// Rules, actions and server reachability through a real controller under a
// test root: called over its API socket by amb_apicall and the client
// library (a root peer's session holds every right), with recording
// stand-ins for ambcli, ping and sendmail in the root's sim-bin.
#include <gtest/gtest.h>
#include <signal.h>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "client/amb_client.h"
#include "common/testsupport/ambc_process.h"
#include "common/testsupport/test_env.h"
#include "controller/events/tests/event_test_support.h"
#include "controller/events/event_log.h"

namespace {

using amb::testsupport::ReadFile;

using eventtest::SoftwareEventText;

SaHpiTextBufferT Text(const std::string& text) { return eventtest::TextBuffer(text); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

class RulesProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/amb_rules_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
    chmod(root_.c_str(), 0755);
    for (const char* d : {"/tmp", "/sim-bin", "/var/nvdata/config"}) std::filesystem::create_directories(root_ + d);
    sock_ = root_ + "/tmp/AmbrelController";
    setenv("AMB_ROOT", root_.c_str(), 1);
    setenv("TZ", "UTC", 1);
  }
  void TearDown() override {
    Stop();
    // A program the controller started (a ping or a stub) can still be
    // writing its record when the controller has ended.
    std::error_code ec;
    for (int i = 0; i < 50 && (std::filesystem::remove_all(root_, ec), ec); ++i) usleep(100000);
  }

  void Write(const std::string& path, const std::string& text) { std::ofstream(root_ + path, std::ios::binary) << text; }
  std::string Config(const std::string& key) { return ReadFile(root_ + "/var/nvdata/config/" + key + ".cfg"); }
  // A stand-in that records its arguments (one per line, after a "--" line),
  // its environment and its input, then runs `body`.
  void Stub(const std::string& name, const std::string& body = "exit 0") {
    const std::string path = root_ + "/sim-bin/" + name;
    std::ofstream(path) << "#!/bin/sh\nR='" << root_ << "'\n{ echo --; for a in \"$@\"; do echo \"$a\"; done; } >> \"$R/"
                        << name << ".argv\"\nenv > \"$R/" << name << ".env\"\ncat > \"$R/" << name << ".stdin\"\n"
                        << body << "\n";
    chmod(path.c_str(), 0755);
  }
  std::string Recorded(const std::string& name, const std::string& what) {
    return ReadFile(root_ + "/" + name + "." + what);
  }

  // `wrapper`: a shell line that runs the controller where it says {AMBC}.
  void Start(const std::string& wrapper = "") {
    log_ = root_ + "/ambc" + std::to_string(++starts_) + ".log";
    if (wrapper.empty()) {
      pid_ = amb::testsupport::SpawnAmbc(root_, log_);
    } else {
      pid_ = fork();
      if (pid_ == 0) {
        if (freopen(log_.c_str(), "w", stdout) == nullptr || freopen((log_ + ".err").c_str(), "w", stderr) == nullptr)
          _exit(126);
        std::string line = wrapper;
        line.replace(line.find("{AMBC}"), 6, amb::testsupport::kAmbBinaryDir + "/controller/ambc");
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
    }
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(amb::testsupport::WaitServing(sock_, log_, "Starting API service thread", 120))
        << ReadFile(log_) << ReadFile(log_ + ".err");
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    amb::testsupport::WaitChildExit(pid_, 20);
    Kill();
    unlink(sock_.c_str());
  }
  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  std::string Call(const std::string& args) { return amb::testsupport::ApiCallOutput(sock_, args); }
  static int Result(const std::string& out) {
    std::smatch m;
    return std::regex_search(out, m, std::regex("result=(-?[0-9]+)")) ? std::stoi(m[1]) : 9999;
  }
  bool Logged(const std::string& text) { return ReadFile(log_).find(text) != std::string::npos; }
  template <class Pred>
  static bool WaitFor(Pred pred, int seconds = 8) {
    for (int i = 0; i < seconds * 50; ++i) {
      if (pred()) return true;
      usleep(20000);
    }
    return pred();
  }
  // The software-event texts of the domain event log, oldest first, with
  // their entry ids.
  std::vector<std::pair<SaHpiEntryIdT, std::string>> LogEntries() {
    std::vector<std::pair<SaHpiEntryIdT, std::string>> entries;
    SaHpiSessionIdT s = 0;
    if (saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &s, nullptr) != SA_OK) return entries;
    SaHpiEntryIdT id = SAHPI_OLDEST_ENTRY;
    while (id != SAHPI_NO_MORE_ENTRIES) {
      SaHpiEntryIdT prev = 0, next = 0;
      SaHpiEventLogEntryT entry{};
      if (saHpiEventLogEntryGet(s, SAHPI_UNSPECIFIED_RESOURCE_ID, id, &prev, &next, &entry, nullptr, nullptr) != SA_OK)
        break;
      entries.emplace_back(entry.EntryId, SoftwareEventText(entry.Event));
      id = next;
    }
    saHpiSessionClose(s);
    return entries;
  }
  bool InLog(const std::string& text) { return CountInLog(text) > 0; }
  // The time stamp (ns since the epoch) the controller gave the oldest event
  // of the log with this text; 0 when there is none.
  int64_t EventTime(const std::string& text) {
    int64_t at = 0;
    SaHpiSessionIdT s = 0;
    if (saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &s, nullptr) != SA_OK) return at;
    SaHpiEntryIdT id = SAHPI_OLDEST_ENTRY;
    while (id != SAHPI_NO_MORE_ENTRIES && at == 0) {
      SaHpiEntryIdT prev = 0, next = 0;
      SaHpiEventLogEntryT entry{};
      if (saHpiEventLogEntryGet(s, SAHPI_UNSPECIFIED_RESOURCE_ID, id, &prev, &next, &entry, nullptr, nullptr) != SA_OK)
        break;
      if (SoftwareEventText(entry.Event) == text) at = entry.Event.Timestamp;
      id = next;
    }
    saHpiSessionClose(s);
    return at;
  }
  int CountInLog(const std::string& text) {
    int n = 0;
    for (const auto& e : LogEntries()) n += e.second == text;
    return n;
  }

  std::string root_, sock_, log_;
  int starts_ = 0;
  pid_t pid_ = -1;
};

// Events posted from three clients reach a subscribed session in the order
// of the event log; clearing the log leaves the clearing event as entry 1.
TEST_F(RulesProcess, EventsReachSubscribedSessionsInLogOrder) {
  Stub("ping", "exit 1");
  Start();
  SaHpiSessionIdT s = 0;
  ASSERT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &s, nullptr), SA_OK);
  ASSERT_EQ(saHpiSubscribe(s), SA_OK);
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 3; ++t) {
    clients.emplace_back([&, t] {
      SaHpiSessionIdT own = 0;
      if (saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &own, nullptr) != SA_OK) return void(++failures);
      for (int k = t; k < 10; k += 3) {
        const SaHpiTextBufferT host = Text("h" + std::to_string(k));
        SaHpiUint32T number = 0;
        if (ambServerReachabilityAdd(own, &host, 3, 2, 3600, 3600, 3600, 1, &number) != SA_OK) ++failures;
      }
      saHpiSessionClose(own);
    });
  }
  for (auto& c : clients) c.join();
  EXPECT_EQ(failures.load(), 0);
  std::vector<std::string> received;
  for (int i = 0; i < 100 && received.size() < 10; ++i) {
    SaHpiEventT event{};
    if (saHpiEventGet(s, 200000000LL, &event, nullptr, nullptr, nullptr) != SA_OK) continue;
    const std::string text = SoftwareEventText(event);
    if (text.find(": server monitoring starts") != std::string::npos) received.push_back(text);
  }
  ASSERT_EQ(received.size(), 10u);
  std::vector<std::string> logged;
  ASSERT_TRUE(WaitFor([&] {
    logged.clear();
    for (const auto& e : LogEntries())
      if (e.second.find(": server monitoring starts") != std::string::npos) logged.push_back(e.second);
    return logged.size() == 10;
  }));
  EXPECT_EQ(received, logged);

  ASSERT_EQ(saHpiEventLogClear(s, SAHPI_UNSPECIFIED_RESOURCE_ID), SA_OK);
  ASSERT_TRUE(WaitFor([&] { return !LogEntries().empty(); }));
  const auto entries = LogEntries();
  EXPECT_EQ(entries[0].first, 1u);
  EXPECT_EQ(entries[0].second.rfind("121: Event log cleared by user: ", 0), 0u) << entries[0].second;
  saHpiSessionClose(s);
}

// An event that is being dispatched when the log is cleared (its rule's
// command still runs) reaches the log after the clearing event, which is the
// new log's first entry and is logged once.
TEST_F(RulesProcess, ClearingEventComesBeforeAnEventOnItsWayToTheLog) {
  // The rule's command runs until the test has cleared the log.
  Stub("ambcli", "touch \"$R/started\"; while [ ! -e \"$R/cleared\" ]; do sleep 0.05; done");
  Write("/var/nvdata/config/rules.cfg",
        R"([{"Name": "slow", "EventFilter": "severity == 1", "Actions": [{"Type": "ExecCommand", "Parameters": "x"}]}])");
  Start();
  SaHpiSessionIdT s = 0;
  ASSERT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &s, nullptr), SA_OK);
  ASSERT_EQ(saHpiSubscribe(s), SA_OK);
  EXPECT_EQ(Result(Call("ambHpiGenerateUserEvent 7 1 t:inflight")), 0);
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(root_ + "/started"); }));
  ASSERT_EQ(saHpiEventLogClear(s, SAHPI_UNSPECIFIED_RESOURCE_ID), SA_OK);
  Write("/cleared", "");
  // Both are dispatched once the session has the clearing event.
  bool clearing = false;
  for (int i = 0; i < 100 && !clearing; ++i) {
    SaHpiEventT event{};
    if (saHpiEventGet(s, 200000000LL, &event, nullptr, nullptr, nullptr) != SA_OK) continue;
    clearing = SoftwareEventText(event).rfind("121: ", 0) == 0;
  }
  ASSERT_TRUE(clearing);
  const auto entries = LogEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, 1u);
  EXPECT_EQ(entries[0].second.rfind("121: Event log cleared by user: ", 0), 0u) << entries[0].second;
  EXPECT_EQ(entries[1].second, "7: inflight");
  saHpiSessionClose(s);
}

// On a full partition (a small tmpfs in a mount namespace of the
// controller's own, filled up) every append of the log fails; events still
// reach a subscribed session at their usual pace: the whole rewrite that
// could catch the file up is tried once, not at every event. The file keeps
// whole records, and takes appends again once there is room.
TEST_F(RulesProcess, FullPartitionDoesNotHoldUpTheEvents) {
  if (system("unshare --mount true 2>/dev/null") != 0) GTEST_SKIP() << "no private mount namespace here";
  const std::string nv = root_ + "/var/nvdata";
  Start("exec unshare --mount sh -c 'mount -t tmpfs -o size=512k tmpfs " + nv + " && mkdir " + nv +
        "/config && exec {AMBC}'");
  // The controller's view of the partition.
  const std::string seen = "/proc/" + std::to_string(pid_) + "/root" + nv;
  ASSERT_EQ(system(("dd if=/dev/zero of=" + seen + "/filler bs=4k >/dev/null 2>&1; test -s " + seen + "/filler")
                       .c_str()),
            0);
  SaHpiSessionIdT s = 0;
  ASSERT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &s, nullptr), SA_OK);
  ASSERT_EQ(saHpiSubscribe(s), SA_OK);
  // One event after the other, each posted once the one before has reached
  // the session.
  constexpr int kEvents = 500;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(60);
  int received = 0;
  for (int i = 0; i < kEvents && received == i; ++i) {
    const std::string expected = "7: e" + std::to_string(i);
    const SaHpiTextBufferT text = Text(expected.substr(3));
    ASSERT_EQ(ambHpiGenerateUserEvent(s, 7, SAHPI_INFORMATIONAL, &text), SA_OK);
    while (received == i && std::chrono::steady_clock::now() < deadline) {
      SaHpiEventT event{};
      if (saHpiEventGet(s, 200000000LL, &event, nullptr, nullptr, nullptr) == SA_OK && SoftwareEventText(event) == expected) {
        ++received;
      }
    }
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::cout << "[ measure  ] " << kEvents << " events on a full partition: " << ms / kEvents << " ms each\n";
  ASSERT_EQ(received, kEvents);
  EXPECT_TRUE(Logged("failed to append an event log entry to the persistent file"));
  size_t rewrites = 0;
  const std::string log = ReadFile(log_);
  for (size_t at = log.find("cAmbEventLog::SaveWholeToPersistent: cannot"); at != std::string::npos;
       at = log.find("cAmbEventLog::SaveWholeToPersistent: cannot", at + 1))
    ++rewrites;
  EXPECT_LE(rewrites, 1u);
  const auto entries = LogEntries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().second, "7: e" + std::to_string(kEvents - 1));

  // Room again: the next event is appended after the whole records.
  std::filesystem::remove(seen + "/filler");
  const SaHpiTextBufferT text = Text("room");
  ASSERT_EQ(ambHpiGenerateUserEvent(s, 7, SAHPI_INFORMATIONAL, &text), SA_OK);
  ASSERT_TRUE(WaitFor([&] { return InLog("7: room"); }));
  saHpiSessionClose(s);
  amb::testsupport::TempRoot copy{"amb_fullsel"};
  std::filesystem::create_directories(copy("/var/nvdata"));
  std::filesystem::copy_file(seen + "/sel.log", copy("/var/nvdata/sel.log"));
  cAmbEventLog restored;
  EXPECT_TRUE(restored.RestoreFromPersistent());
  SaHpiEventLogEntryIdT prev = 0, next = 0;
  SaHpiEventLogEntryT newest{};
  ASSERT_EQ(restored.GetLogEntry(SAHPI_NEWEST_ENTRY, &prev, &next, &newest, nullptr, nullptr), SA_OK);
  EXPECT_EQ(SoftwareEventText(newest.Event), "7: room");
}

TEST_F(RulesProcess, ReachabilityDecidesAfterTheCountsAndNeverPassesAnOption) {
  // ping.once: one success, whatever ping.rc says. Each ping writes when it
  // ran (ns since the epoch) and what it answered to ping.at: the pings a
  // decision came after are the ones that ran before the time stamp of its
  // event, however late the test reads them while pinging goes on.
  Stub("ping",
       "if [ -f \"$R/ping.once\" ]; then rm \"$R/ping.once\"; rc=0; else rc=$(cat \"$R/ping.rc\"); fi\n"
       "echo \"$(date +%s%N) $rc\" >> \"$R/ping.at\"; exit $rc");
  Write("/ping.rc", "0");
  Start();
  const std::string out = Call("ambServerReachabilityAdd t:127.0.0.1 3 2 1 1 1 1");
  EXPECT_EQ(Result(out), 0) << out;
  EXPECT_NE(out.find("reply[1]=1"), std::string::npos) << out;
  EXPECT_TRUE(WaitFor([&] { return InLog("106: 127.0.0.1: server monitoring starts"); }, 30));
  EXPECT_EQ(Config("server_reachability"), R"([
    {
        "Destination": "127.0.0.1",
        "Enabled": true,
        "SecondsBeforeResuming": 1,
        "SecondsWaitAfterSuccessful": 1,
        "SecondsWaitAfterUnsuccessful": 1,
        "SuccessfulPingsCount": 3,
        "UnsuccessfulPingsCount": 2
    }
])");
  // The answers of the pings that ran before `at`, oldest first ("0" a
  // success).
  auto answersBefore = [&](int64_t at) {
    std::vector<std::string> answers;
    for (const std::string& line : Lines(Recorded("ping", "at"))) {
      const size_t space = line.find(' ');
      if (space != std::string::npos && std::stoll(line.substr(0, space)) < at) answers.push_back(line.substr(space + 1));
    }
    return answers;
  };
  ASSERT_TRUE(WaitFor([&] { return InLog("108: 127.0.0.1: server reachable"); }, 30));
  const int64_t reachable = EventTime("108: 127.0.0.1: server reachable");
  EXPECT_EQ(answersBefore(reachable), (std::vector<std::string>{"0", "0", "0"}));
  EXPECT_EQ(Recorded("ping", "argv").substr(0, 21), "--\n-c\n1\n127.0.0.1\n--\n");
  Write("/ping.rc", "1");
  ASSERT_TRUE(WaitFor([&] { return InLog("109: 127.0.0.1: server unreachable"); }, 30));
  // Two failures in a row after the last success, and not one more.
  std::vector<std::string> answers = answersBefore(EventTime("109: 127.0.0.1: server unreachable"));
  ASSERT_GE(answers.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(answers.end() - 3, answers.end()), (std::vector<std::string>{"0", "1", "1"}));
  // One success of an unreachable server that needs three makes it pending,
  // not reachable: the two failures after it make it unreachable again.
  Write("/ping.once", "");
  ASSERT_TRUE(WaitFor([&] { return CountInLog("109: 127.0.0.1: server unreachable") == 2; }, 30));
  EXPECT_EQ(CountInLog("108: 127.0.0.1: server reachable"), 1);

  // Turning monitoring off twice stops it once.
  EXPECT_EQ(Result(Call("ambServerReachabilitySetEnabled 1 0")), 0);
  EXPECT_EQ(Result(Call("ambServerReachabilitySetEnabled 1 0")), 0);
  EXPECT_EQ(Result(Call("ambHpiGenerateUserEvent 7 3 t:marker")), 0);
  ASSERT_TRUE(WaitFor([&] { return InLog("7: marker"); }));
  EXPECT_EQ(CountInLog("107: 127.0.0.1: server monitoring stops"), 1);
  EXPECT_EQ(Result(Call("ambServerReachabilitySetEnabled 1 1")), 0);

  // A destination that reads as an option never reaches ping: its one
  // unanswered ping makes it unreachable, and ping never saw it.
  EXPECT_EQ(Result(Call("ambServerReachabilitySet 1 t:-f 1 1 1 1 1 1")), 0);
  EXPECT_TRUE(WaitFor([&] { return InLog("106: -f: server monitoring starts"); }));
  ASSERT_TRUE(WaitFor([&] { return InLog("109: -f: server unreachable"); }, 30));
  EXPECT_EQ(Recorded("ping", "argv").find("\n-f\n"), std::string::npos);
  EXPECT_EQ(Result(Call("ambServerReachabilityGet 2")), -1009);
  EXPECT_EQ(Result(Call("ambServerReachabilityDelete 1")), 0);
  EXPECT_TRUE(WaitFor([&] { return InLog("107: -f: server monitoring stops"); }));
}

// A result of a ping belongs to the entry that was pinged: deleting that
// entry during the ping drops the result, and the entry that moved into its
// place is not decided by it.
TEST_F(RulesProcess, PingResultNeverGoesToAnotherEntry) {
  // Each ping answers once ping.go exists: the entry is deleted while its
  // ping runs, however slow the machine.
  Stub("ping", "while [ ! -e \"$R/ping.go\" ]; do sleep 0.05; done; [ \"$3\" = 127.0.0.1 ]");
  Start();
  EXPECT_EQ(Result(Call("ambServerReachabilityAdd t:127.0.0.1 1 1 3600 3600 3600 1")), 0);
  ASSERT_TRUE(WaitFor([&] { return Recorded("ping", "argv").find("\n127.0.0.1\n") != std::string::npos; }));
  EXPECT_EQ(Result(Call("ambServerReachabilityAdd t:h1 1 1 3600 3600 3600 1")), 0);
  EXPECT_EQ(Result(Call("ambServerReachabilityDelete 1")), 0);
  Write("/ping.go", "");
  // The entries are pinged one after the other: h1's result comes after
  // the deleted entry's.
  ASSERT_TRUE(WaitFor([&] { return InLog("109: h1: server unreachable"); }));
  EXPECT_FALSE(InLog("108: h1: server reachable"));
  EXPECT_FALSE(InLog("108: 127.0.0.1: server reachable"));
}

// The rule calls: iteration per kind, names of the other kind refused,
// named lists shared, busy and converted, periodic rules run on their own.
TEST_F(RulesProcess, RuleAndActionListCalls) {
  Start();
  EXPECT_EQ(Result(Call("ambHpiEventFilterCreate t:A t:1")), 0);
  EXPECT_EQ(Result(Call("ambHpiPeriodicExpressionCreate t:B t:1 1")), 0);
  EXPECT_EQ(Result(Call("ambHpiEventFilterCreate t:C t:0")), 0);
  EXPECT_EQ(Result(Call("ambHpiEventFilterCreate t:B t:1")), -1022);
  EXPECT_EQ(Result(Call("ambHpiPeriodicExpressionCreate t:B t:1 2")), -1022);
  EXPECT_EQ(Result(Call("ambHpiPeriodicExpressionCreate t:A t:1 1")), -1022);
  EXPECT_EQ(Result(Call("ambHpiPeriodicExpressionCreate t:D t:1 0")), -1009);
  EXPECT_EQ(Result(Call("ambHpiEventFilterCreate t:E t:'1 +'")), -1009);
  // A name the rule section cannot store is refused, so later saves still work.
  EXPECT_EQ(Result(Call("ambHpiEventFilterCreate t:\"$(printf 'F\\377')\" t:1")), -1009);
  const std::string first = Call("ambHpiEventFilterGetNext 0");
  EXPECT_NE(first.find("reply[1]=1 (0x1)\nreply[2]={DataType=3, Language=25, DataLength=1, Data=\"A\"}"),
            std::string::npos)
      << first;
  const std::string second = Call("ambHpiEventFilterGetNext 1");
  EXPECT_NE(second.find("reply[1]=4294967295 (0xffffffff)\nreply[2]={DataType=3, Language=25, DataLength=1, Data=\"C\"}"),
            std::string::npos)
      << second;
  EXPECT_EQ(Result(Call("ambHpiEventFilterGetNext 2")), -1011);
  EXPECT_NE(Call("ambHpiPeriodicExpressionGetNext 0").find("Data=\"B\""), std::string::npos);

  // Actions: added to a named list through a rule that uses it.
  EXPECT_EQ(Result(Call("ambHpiNamedActionListCreate t:L")), 0);
  EXPECT_EQ(Result(Call("ambHpiNamedActionListCreate t:L")), -1022);
  EXPECT_EQ(Result(Call("ambHpiEventActionListSetNamed t:A t:L")), 0);
  EXPECT_EQ(Result(Call("ambHpiEventActionAdd t:A 0 4 t:2:127.0.0.1:1")), 0);
  EXPECT_NE(Call("ambHpiNamedActionListActionGet t:L 0").find("Data=\"2:127.0.0.1:1\""), std::string::npos);
  EXPECT_EQ(Result(Call("ambHpiEventActionAdd t:A 3 2 t:")), -1009);
  EXPECT_EQ(Result(Call("ambHpiEventActionAdd t:A 0 9 t:")), -1009);
  EXPECT_EQ(Result(Call("ambHpiEventActionAdd t:A 0 5 t:1999")), -1009);
  EXPECT_EQ(Result(Call("ambHpiEventActionGet t:A 0xFFFFFFFF")), -1011);
  EXPECT_EQ(Result(Call("ambHpiNamedActionListRemove t:L")), -1003);
  EXPECT_EQ(Result(Call("ambHpiEventActionListConvertToNamed t:A t:M")), -1022);
  EXPECT_EQ(Result(Call("ambHpiEventActionListConvertToNamed t:C t:L")), -1013);
  EXPECT_EQ(Result(Call("ambHpiEventActionListConvertToNamed t:C t:M")), 0);
  EXPECT_NE(Call("ambHpiEventActionListNameGet t:C").find("Data=\"M\""), std::string::npos);
  EXPECT_EQ(Result(Call("ambHpiEventActionListSetAnonymous t:A")), 0);
  EXPECT_EQ(Result(Call("ambHpiNamedActionListRemove t:L")), 0);
  EXPECT_EQ(Result(Call("ambHpiEventActionListNameGet t:A")), -1011);

  // The periodic rule runs its actions about every second.
  EXPECT_EQ(Result(Call("ambHpiEventActionAdd t:B 0 2 t:")), 0);
  EXPECT_TRUE(WaitFor([&] { return Logged("Running action of type 2, result=1"); }, 4));
  EXPECT_EQ(Result(Call("ambHpiEventFilterRemove t:B")), 0);
  const std::string saved = Config("rules");
  EXPECT_EQ(saved.find("\"Name\": \"B\""), std::string::npos);
  EXPECT_NE(saved.find("\"ActionListName\": \"M\""), std::string::npos) << saved;
}

// The command action: the interpreter by argv with the text's words (no
// shell), the event's fields in its environment only; it may change rules
// through the API while the event that ran it is being dispatched.
TEST_F(RulesProcess, CommandAndMailActionsRunProgramsByArgv) {
  Stub("ambcli",
       "[ -f \"$R/create\" ] && " + amb::testsupport::kAmbBinaryDir +
           "/amb_apicall -S \"$R/tmp/AmbrelController\" ambHpiEventFilterCreate t:new t:1 > \"$R/create.out\" 2>&1\n"
           "exit 0");
  Stub("ping", "exit 0");
  Stub("sendmail");
  Write("/var/nvdata/config/network_services.cfg",
        R"({"SMTPOwnAddress": "dev@x", "SMTPServer": "127.0.0.1:2525"})");
  Write("/var/nvdata/config/rules.cfg", R"([
    {"Name": "c", "EventFilter": "severity == 1", "Actions": [{"Type": "ExecCommand", "Parameters": "filter show x;touch )" +
                                            root_ + R"(/pwned"}]},
    {"Name": "m", "EventFilter": "severity == 2", "Actions": [{"Type": "SendMail", "Parameters": "a@x;b@y,c@z\nSubj\nBody"}]},
    {"Name": "d", "EventFilter": "severity == 0", "Actions": [{"Type": "SendMail", "Parameters": "a@x;-a@x\nSubj\nBody"}]},
    {"Name": "q", "EventFilter": "severity == 4", "Actions": [{"Type": "ExecCommand", "Parameters": "show 'unbalanced"}]}
  ])");
  Start();
  EXPECT_EQ(Result(Call("ambHpiGenerateUserEvent 7 1 t:cmd")), 0);
  ASSERT_TRUE(WaitFor([&] { return Logged("cAmbEventCommandAction::Run: result=0"); })) << ReadFile(log_);
  EXPECT_EQ(Recorded("ambcli", "argv"), "--\nfilter\nshow\nx;touch\n" + root_ + "/pwned\n");
  EXPECT_FALSE(std::filesystem::exists(root_ + "/pwned"));
  const std::string env = "\n" + Recorded("ambcli", "env");
  for (const char* field : {"assertion=", "event_category=", "resource=0", "is_fumi=0", "is_sensor=0",
                            "lower_critical=", "lower_major=", "lower_minor=", "managed_sensor=", "sensor_number=",
                            "sensor_state=", "sensor_type=", "severity=1", "upper_critical=", "upper_major=",
                            "upper_minor="}) {
    EXPECT_NE(env.find("\n" + std::string(field)), std::string::npos) << field;
  }
  // A later program sees none of them.
  EXPECT_EQ(Result(Call("ambServerReachabilityAdd t:127.0.0.1 1 1 3600 3600 3600 1")), 0);
  ASSERT_TRUE(WaitFor([&] { return !Recorded("ping", "env").empty(); }));
  EXPECT_EQ(Recorded("ping", "env").find("severity="), std::string::npos);

  // An interpreter command that changes the rules completes, and the next
  // event is dispatched.
  Write("/create", "");
  EXPECT_EQ(Result(Call("ambHpiGenerateUserEvent 8 1 t:again")), 0);
  ASSERT_TRUE(WaitFor([&] { return Recorded("create", "out").find("result=0") != std::string::npos; }))
      << Recorded("create", "out");
  EXPECT_EQ(Result(Call("ambHpiGenerateUserEvent 9 3 t:after")), 0);
  EXPECT_TRUE(WaitFor([&] { return InLog("9: after"); }));
  EXPECT_NE(Config("rules").find("\"Name\": \"new\""), std::string::npos);

  // An unbalanced quote runs nothing.
  const std::string argvBefore = Recorded("ambcli", "argv");
  EXPECT_EQ(Result(Call("ambHpiGenerateUserEvent 10 4 t:q")), 0);
  EXPECT_TRUE(WaitFor([&] { return Logged("unbalanced quote"); }));
  EXPECT_EQ(Recorded("ambcli", "argv"), argvBefore);

  // A recipient that reads as an option: nothing runs.
  EXPECT_EQ(Result(Call("ambHpiGenerateUserEvent 13 0 t:mail")), 0);
  EXPECT_TRUE(WaitFor([&] { return Logged("cAmbEventSendMailAction::Run: invalid mail parameters"); }));
  // The mail goes through the machine's timeout program to the mail
  // program's stand-in.
  EXPECT_EQ(Result(Call("ambHpiGenerateUserEvent 11 2 t:mail")), 0);
  ASSERT_TRUE(WaitFor([&] { return Logged("cAmbEventSendMailAction::Run: result=0"); })) << ReadFile(log_);
  EXPECT_EQ(Recorded("sendmail", "argv"), "--\n-f\ndev@x\n-S\n127.0.0.1:2525\na@x\nb@y\nc@z\n");
  EXPECT_EQ(Recorded("sendmail", "stdin").rfind("Subject: Subj\n\nBody\n\n", 0), 0u) << Recorded("sendmail", "stdin");
  Stop();

  // An own address that reads as an option: nothing runs.
  std::filesystem::remove(root_ + "/sendmail.argv");
  Write("/var/nvdata/config/network_services.cfg",
        R"({"SMTPOwnAddress": "-oQ/tmp", "SMTPServer": "127.0.0.1:2525"})");
  Start();
  EXPECT_EQ(Result(Call("ambHpiGenerateUserEvent 12 2 t:mail")), 0);
  EXPECT_TRUE(WaitFor([&] { return Logged("cAmbEventSendMailAction::Run: invalid mail parameters"); }));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/sendmail.argv"));
}

// A rule whose action could not be loaded keeps it in place: it never runs,
// reads back with the loader's codes, and is written back as it was read.
TEST_F(RulesProcess, UnloadableActionStaysInItsRule) {
  Write("/var/nvdata/config/rules.cfg",
        R"([{"Name": "r", "EventFilter": "1", "Actions": [{"Type": "Log"}, {"Type": "SendMQTT"}, )"
        R"({"Type": "Log", "Disposition": "RunIfSuccessful"}]}])");
  Start();
  EXPECT_EQ(Result(Call("ambHpiGenerateUserEvent 7 3 t:x")), 0);
  ASSERT_TRUE(WaitFor([&] { return InLog("7: x"); }));
  const std::string log = ReadFile(log_);
  size_t runs = 0;
  for (size_t at = log.find("Running action of type 2, result=1"); at != std::string::npos;
       at = log.find("Running action of type 2, result=1", at + 1))
    ++runs;
  EXPECT_GE(runs, 2u);
  EXPECT_EQ(runs % 2, 0u);  // both Log actions for every event, the placeholder never
  EXPECT_EQ(log.find("Running action of type 0"), std::string::npos);
  const std::string get = Call("ambHpiEventActionGet t:r 1");
  EXPECT_EQ(Result(get), 0);
  EXPECT_NE(get.find("reply[1]=2 (0x2)\nreply[2]=0 (0x0)\nreply[3]=0 (0x0)\n"
                     "reply[4]={DataType=3, Language=25, DataLength=0, Data=\"\"}"),
            std::string::npos)
      << get;
  EXPECT_EQ(Result(Call("ambHpiEventFilterCreate t:other t:0")), 0);
  const std::string saved = Config("rules");
  const size_t r = saved.find("\"Name\": \"r\"");
  ASSERT_NE(r, std::string::npos) << saved;
  const size_t mqtt = saved.find("\"Type\": \"SendMQTT\"");
  EXPECT_NE(mqtt, std::string::npos) << saved;
  EXPECT_LT(saved.find("\"Type\": \"Log\""), mqtt);
  EXPECT_EQ(Result(Call("ambHpiEventActionRemove t:r 1")), 0);
  EXPECT_EQ(Config("rules").find("SendMQTT"), std::string::npos);
}

TEST_F(RulesProcess, FilterCreateWritesTheSectionOrAnswersItsFailure) {
  Start();
  EXPECT_EQ(Result(Call("ambHpiEventFilterCreate t:A t:'severity == 0'")), 0);
  EXPECT_EQ(Config("rules"), "[\n    {\n        \"Description\": \"\",\n        \"EventFilter\": \"severity == 0\",\n"
                             "        \"Name\": \"A\"\n    }\n]");
  EXPECT_EQ(Result(Call("ambHpiEventFilterRemove t:A")), 0);
  EXPECT_EQ(Config("rules"), "");
  EXPECT_EQ(Result(Call("ambHpiEventFilterRemove t:A")), -1011);
  Stop();

  // The configuration directory read-only, in a mount namespace of the
  // controller's own.
  if (system("unshare --mount true 2>/dev/null") != 0) GTEST_SKIP() << "no private mount namespace here";
  const std::string dir = root_ + "/var/nvdata/config";
  Start("exec unshare --mount sh -c 'mount --bind " + dir + " " + dir + " && mount -o remount,ro,bind " + dir + " " +
        dir + " && exec {AMBC}'");
  EXPECT_EQ(Result(Call("ambHpiEventFilterCreate t:A t:'severity == 0'")), -1004);
  const std::string get = Call("ambHpiEventFilterGet t:A");
  EXPECT_EQ(Result(get), 0);
  EXPECT_NE(get.find("Data=\"severity == 0\""), std::string::npos) << get;
  EXPECT_EQ(Config("rules"), "");
}

// Traps go to a private snmptrapd on loopback, which logs every trap with
// its community and its string values in hexadecimal.
class TrapProcess : public RulesProcess {
 protected:
  void SetUp() override {
    RulesProcess::SetUp();
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    close(fd);
    port_ = ntohs(address.sin_port);
    Write("/snmptrapd.conf", "disableAuthorization yes\n");
    trapd_ = fork();
    if (trapd_ == 0) {
      setenv("SNMP_PERSISTENT_DIR", root_.c_str(), 1);
      setenv("SNMPCONFPATH", root_.c_str(), 1);
      setenv("MIBS", "", 1);
      if (freopen((root_ + "/snmptrapd.out").c_str(), "w", stdout) == nullptr) _exit(126);
      execlp("snmptrapd", "snmptrapd", "-f", "-C", "-c", (root_ + "/snmptrapd.conf").c_str(), "-Lf",
             (root_ + "/traps.log").c_str(), "-On", "-Ox", "-F", "%P|%a|%v\n", "-p", (root_ + "/snmptrapd.pid").c_str(),
             ("udp:127.0.0.1:" + std::to_string(port_)).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(trapd_, 0);
    ASSERT_TRUE(WaitFor([&] { return ReadFile(root_ + "/traps.log").find("NET-SNMP version") != std::string::npos; }))
        << "snmptrapd did not start";
  }
  void TearDown() override {
    if (trapd_ > 0) {
      kill(trapd_, SIGTERM);
      waitpid(trapd_, nullptr, 0);
    }
    RulesProcess::TearDown();
  }
  struct Trap {
    std::string community, trapOid, value;
  };
  // Every v2c trap received so far.
  std::vector<Trap> Traps() {
    std::vector<Trap> traps;
    const std::string log = ReadFile(root_ + "/traps.log");
    static const std::string kHead = "TRAP2, SNMP v2c, community ";
    for (size_t at = log.find(kHead); at != std::string::npos; at = log.find(kHead, at + 1)) {
      Trap trap;
      const size_t bar = log.find('|', at);
      trap.community = log.substr(at + kHead.size(), bar - at - kHead.size());
      const size_t oid = log.find(".1.3.6.1.6.3.1.1.4.1.0 = OID: ", bar);
      if (oid != std::string::npos) trap.trapOid = log.substr(oid + 30, log.find('\t', oid) - oid - 30);
      const std::string valueHead = ".2.3.1.8.1 = Hex-STRING: ";
      const size_t value = log.find(valueHead, bar);
      const size_t next = log.find(kHead, at + 1);
      if (value != std::string::npos && value < next) {
        std::string hex;
        for (size_t i = value + valueHead.size(); i < log.size() && (isxdigit(log[i]) || isspace(log[i])); ++i)
          if (isxdigit(log[i])) hex += log[i];
        for (size_t i = 0; i + 1 < hex.size(); i += 2) trap.value += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      }
      traps.push_back(trap);
    }
    return traps;
  }
  std::vector<Trap> TrapsWith(const std::string& text) {
    std::vector<Trap> found;
    for (const Trap& t : Traps())
      if (t.value.find(text) != std::string::npos) found.push_back(t);
    return found;
  }

  int port_ = 0;
  pid_t trapd_ = -1;
};

TEST_F(TrapProcess, RuleSendsTheEventAsAv2cTrap) {
  Stub("ping", "exit 1");
  Write("/var/nvdata/config/rules.cfg", R"([
    {"Name": "t", "EventFilter": "1", "Actions": [{"Type": "SendSNMPTrap", "Parameters": "2:127.0.0.1:)" +
                                            std::to_string(port_) + R"("}]},
    {"Name": "x", "EventFilter": "1", "Actions": [{"Type": "SendSNMPTrap", "Parameters": "2:-Lf )" + root_ +
                                            R"(/x"}]}
  ])");
  Start();
  EXPECT_EQ(Result(Call("ambServerReachabilityAdd t:127.0.0.1 3 2 3600 3600 3600 1")), 0);
  std::vector<Trap> traps;
  ASSERT_TRUE(WaitFor([&] { return !(traps = TrapsWith("106: 127.0.0.1:")).empty(); })) << ReadFile(root_ + "/traps.log");
  // Events go out one after the other: once the trap of a later event has
  // come, a second trap of the first would have come before it.
  EXPECT_EQ(Result(Call("ambHpiGenerateUserEvent 7 3 t:after")), 0);
  ASSERT_TRUE(WaitFor([&] { return !TrapsWith("7: after").empty(); })) << ReadFile(root_ + "/traps.log");
  traps = TrapsWith("106: 127.0.0.1:");
  ASSERT_EQ(traps.size(), 1u);
  EXPECT_EQ(traps[0].community, "vellum");
  EXPECT_EQ(traps[0].trapOid, ".1.3.6.1.4.1.42417.2.3.1.8.0.1");
  EXPECT_TRUE(std::regex_match(
      traps[0].value,
      std::regex(R"(\{"Event":\{"Severity":"Informational","SoftwareEvent":\{"EventData":"106: 127\.0\.0\.1: server )"
                 R"(monitoring starts","MId":42417,"Type":"Audit"\},"Source":0,"Timestamp":"\d{4}-\d\d-\d\d )"
                 R"(\d\d:\d\d:\d\d","Type":"HPISoftware"\}\})")))
      << traps[0].value;
  // The second rule's destination is refused before anything is sent.
  EXPECT_TRUE(Logged("cAmbEventSNMPTrapAction::Run: failed to send a trap"));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/x"));

  // A destination that is not UTF-8 goes out with the replacement character,
  // and the events after it are dispatched.
  EXPECT_EQ(Result(Call("ambServerReachabilityAdd t:\"$(printf 'h\\377')\" 3 2 3600 3600 3600 1")), -1004);
  ASSERT_TRUE(WaitFor([&] { return !TrapsWith("\"106: h\xEF\xBF\xBD: server monitoring starts\"").empty(); }))
      << ReadFile(root_ + "/traps.log");
  // It is not kept either, so the next change is saved.
  EXPECT_NE(Call("ambServerReachabilityGetCount").find("reply[1]=1 (0x1)"), std::string::npos);
  EXPECT_EQ(Result(Call("ambServerReachabilityAdd t:h2 3 2 3600 3600 3600 0")), 0);
  EXPECT_NE(Config("server_reachability").find("\"h2\""), std::string::npos);
  EXPECT_EQ(Result(Call("ambHpiGenerateUserEvent 7 3 t:later")), 0);
  EXPECT_TRUE(WaitFor([&] { return !TrapsWith("7: later").empty(); }));
  Stop();

  Write("/var/nvdata/config/network_services.cfg", R"({"SNMPReadCommunity": "c0mm"})");
  Start();
  EXPECT_EQ(Result(Call("ambHpiGenerateUserEvent 8 3 t:community")), 0);
  ASSERT_TRUE(WaitFor([&] { return !TrapsWith("8: community").empty(); }));
  EXPECT_EQ(TrapsWith("8: community")[0].community, "c0mm");
}

// A version 1 trap carries the device's address (an interface that is up
// and not the loopback) as its agent address, as snmptrap sends it.
TEST_F(TrapProcess, Version1TrapCarriesTheDevicesAddress) {
  std::vector<std::string> own;
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
    own.push_back(text);
  }
  freeifaddrs(list);
  if (own.empty()) GTEST_SKIP() << "no interface but the loopback";
  Write("/var/nvdata/config/rules.cfg", R"([{"Name": "t", "EventFilter": "1", "Actions": [{"Type": "SendSNMPTrap", )"
                                        R"("Parameters": "1:127.0.0.1:)" + std::to_string(port_) + R"("}]}])");
  Start();
  EXPECT_EQ(Result(Call("ambHpiGenerateUserEvent 7 3 t:v1")), 0);
  static const std::string kHead = "TRAP, SNMP v1, community ";
  std::string log;
  ASSERT_TRUE(WaitFor([&] { return (log = ReadFile(root_ + "/traps.log")).find(kHead) != std::string::npos; })) << log;
  const size_t first = log.find('|', log.find(kHead));
  const std::string agent = log.substr(first + 1, log.find('|', first + 1) - first - 1);
  EXPECT_NE(std::find(own.begin(), own.end(), agent), own.end()) << agent;
}

}  // namespace
