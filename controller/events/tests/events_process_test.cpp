// The controller as a process with an event log and an alarm table prepared
// under its root before it starts, called through amb_apicall.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "common/api_table.h"
#include "common/marshal.h"
#include "common/testsupport/ambc_process.h"
#include "common/testsupport/test_env.h"
#include "controller/config/config_json.h"
#include "controller/events/tests/event_test_support.h"

namespace {

using amb::testsupport::ReadFile;
// Two users of other roles: "nobody" (an external user) may view and clear
// the log, acknowledge alarms and change events; "daemon" may only view.
const std::string kOperator = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
// Both prefixes end in a space because they go straight in front of the call command. Changing the
// user ids needs root, so tests that use them must first check for it.
const std::string kViewer = "setpriv --reuid=1 --regid=1 --clear-groups ";

// Each test gets a root of its own, so it can lay out files with Write, call Start, and then
// compare API replies with what is left on disk. Configuration, log and alarm files have to be
// written before Start, because the tests check what the controller restores while starting. Stop
// followed by Start on the same root is how a test proves that something was persisted.
class EventsProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/amb_events_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    root_ = dir;
    chmod(root_.c_str(), 0755);  // processes of other users connect too
    for (const char* d : {"/tmp", "/sim-bin", "/var/nvdata/config"}) {
      std::filesystem::create_directories(root_ + d);
    }
    sock_ = root_ + "/tmp/AmbrelController";
    log_ = root_ + "/ambc.log";
    setenv("TZ", "UTC", 1);
  }
  void TearDown() override {
    // The process goes first, so that it cannot write into the root while the tree is being
    // removed.
    Kill();
    std::filesystem::remove_all(root_);
  }

  // The path is appended to the root as it is and must start with a slash. The parent directory
  // must already exist: a stream that cannot be opened drops the text without an error.
  void Write(const std::string& path, const std::string& text) { std::ofstream(root_ + path, std::ios::binary) << text; }
  std::string Sel() const { return root_ + "/var/nvdata/sel.log"; }

  void Start() {
    pid_ = amb::testsupport::SpawnAmbc(root_, log_, {}, false);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(amb::testsupport::WaitServing(sock_, log_, "Starting API service thread", 120)) << ReadFile(log_);
  }
  void Stop() {
    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    ASSERT_GE(amb::testsupport::WaitChildExit(pid_, 20), 0);
    // Removes the socket path, so that the next Start cannot find the one left by the process that
    // has just ended.
    unlink(sock_.c_str());
  }
  // Waits up to 30 s until the log's newest entry reads `text`.
  void WaitNewest(const std::string& text) {
    // Polls because a successful call does not prove that its event is in the log yet. A timeout
    // is not reported here, so callers have to check the entry themselves afterwards.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Get(0xFFFFFFFF).text != text && std::chrono::steady_clock::now() < deadline) usleep(10000);
  }
  void Kill() {
    // The guard matters: kill with -1 would signal every process the caller may signal. Setting
    // the pid back to -1 makes a second Kill do nothing.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  std::string Call(const std::string& args, const std::string& as = "") {
    return amb::testsupport::ApiCallOutput(sock_, args, as);
  }
  // "result=-1009" gives -1009. Output without a result gives 9999, which matches neither success
  // nor one of the negative codes expected below, so a call that never ran cannot pass for either.
  static int Result(const std::string& out) {
    std::smatch m;
    return std::regex_search(out, m, std::regex("result=(-?[0-9]+)")) ? std::stoi(m[1]) : 9999;
  }
  // The text of reply[k].
  static std::string Reply(const std::string& out, int k) {
    // The closing bracket and the equals sign are part of the key, so reply[1] is not found inside
    // reply[11].
    const std::string key = "reply[" + std::to_string(k) + "]=";
    const size_t at = out.find(key);
    if (at == std::string::npos) return "";
    const size_t end = out.find('\n', at);
    // Without a final newline `end` is npos; the length is then larger than the rest and substr
    // stops at the end of the output.
    return out.substr(at + key.size(), end - at - key.size());
  }
  // The n-th number (from 0) in a reply text, skipping "(0x..)" echoes.
  static long long Number(const std::string& text, int n) {
    // For "5 (0x5) 7" the echo is removed first, so number 1 is 7 and not a digit of the echo. A
    // minus directly before digits counts as a sign. Too few numbers give -99999.
    const std::string plain = std::regex_replace(text, std::regex(R"(\(0x[0-9a-f]+\))"), "");
    static const std::regex number(R"(-?[0-9]+)");
    std::sregex_iterator it(plain.begin(), plain.end(), number);
    for (int i = 0; i < n && it != std::sregex_iterator(); ++i) ++it;
    return it == std::sregex_iterator() ? -99999 : std::stoll(it->str());
  }
  // Entry get on the domain log: {entry id, prev, next, event text}.
  struct Entry {
    int result;
    // Wider than the 32-bit ids, so that 0xFFFFFFFE compares as a positive number and -1 can mean
    // that nothing was read.
    long long id, prev, next;
    std::string text;
  };
  // Id 0 asks for the oldest entry and 0xFFFFFFFF for the newest. When the call fails, only
  // `result` is meaningful.
  Entry Get(uint32_t id) {
    const std::string out = Call("saHpiEventLogEntryGet 0xFFFFFFFF " + std::to_string(id));
    Entry e{Result(out), -1, -1, -1, ""};
    if (e.result != 0) return e;
    e.prev = Number(Reply(out, 1), 0);
    e.next = Number(Reply(out, 2), 0);
    e.id = Number(Reply(out, 3), 0);
    std::smatch m;
    const std::string entry = Reply(out, 3);
    if (std::regex_search(entry, m, std::regex("Data=\"([^\"]*)\""))) e.text = m[1];
    return e;
  }
  // Info: {Entries, Size, OverflowFlag} and the result.
  std::string Info() {
    const std::string r = Reply(Call("saHpiEventLogInfoGet 0xFFFFFFFF"), 1);
    // "1000/1000/1" is a full log that has overflowed. The flag is the seventh number of the
    // reply, so the index has to follow if the printed fields change.
    return std::to_string(Number(r, 0)) + "/" + std::to_string(Number(r, 1)) + "/" + std::to_string(Number(r, 6));
  }
  // Builds the argument that tells saHpiAlarmGetNext where to go on. Id and timestamp are the
  // position; the other fields stay zero.
  static std::string AlarmHex(uint32_t id, int64_t timestamp) {
    SaHpiAlarmT alarm{};
    alarm.AlarmId = id;
    alarm.Timestamp = timestamp;
    uint8_t buf[2048];
    const int n = Marshal(&kMarshal_SaHpiAlarmT, &alarm, buf, sizeof buf);
    std::string hex = "x:";
    char pair[3];
    for (int i = 0; i < n; ++i) {
      snprintf(pair, sizeof pair, "%02x", buf[i]);
      hex += pair;
    }
    return hex;
  }

  std::string root_, sock_, log_;
  pid_t pid_ = -1;
};

// The 500 records carry wrapped ids: R1 has id 2, R499 has id 500 and R500 is back at id 1. The
// configured size of 100 does not cut them down, as the log comes up with room for 500.
TEST_F(EventsProcess, WrappedLogKeepsItsIdsAndTakesNewEventsAtTheNewestEnd) {
  Write("/var/nvdata/config/event_log.cfg", R"({"Size": 100})");
  eventtest::WriteSelFile(Sel(), 1, 500);
  Write("/var/nvdata/sel_cntr", "-499\n501\n");
  Start();

  EXPECT_EQ(Info(), "500/500/0");
  Entry newest = Get(0xFFFFFFFF);
  EXPECT_EQ(newest.text, "R500");
  EXPECT_EQ(newest.id, 1);
  EXPECT_EQ(newest.prev, 500);
  EXPECT_EQ(newest.next, 0xFFFFFFFE);
  Entry oldest = Get(0);
  EXPECT_EQ(oldest.text, "R1");
  EXPECT_EQ(oldest.id, 2);
  EXPECT_EQ(oldest.prev, 0xFFFFFFFE);
  EXPECT_EQ(oldest.next, 3);
  EXPECT_EQ(Get(2).text, "R1");
  EXPECT_EQ(Get(1).text, "R500");
  EXPECT_EQ(Get(500).text, "R499");
  // 0xFFFFFFFE marks the end of the chain in prev and next, so it is refused as an id to read.
  EXPECT_EQ(Result(Call("saHpiEventLogEntryGet 0xFFFFFFFF 0xFFFFFFFE")), -1009);

  const std::string extended = Call("ambHpiEventLogInfoGetExtended 0xFFFFFFFF");
  // This count equals the second line of the prepared counter file. It goes to 502 with the next
  // event and must still be 502 after the restart.
  EXPECT_EQ(Number(Reply(extended, 2), 0), 501);
  EXPECT_NE(ReadFile(log_).find("cAmbEventLog::RestoreFromPersistent: size=500, capacity=500"), std::string::npos);

  EXPECT_EQ(Result(Call("ambHpiGenerateUserEvent 7 3 t:hello")), 0);
  WaitNewest("7: hello");
  EXPECT_EQ(Get(0xFFFFFFFF).text, "7: hello");
  // The log was full, so the new event pushed out R1 and took over its id 2.
  EXPECT_EQ(Get(0).text, "R2");
  Stop();
  Start();
  EXPECT_EQ(Get(0xFFFFFFFF).text, "7: hello");
  EXPECT_EQ(Get(0xFFFFFFFF).id, 2);
  EXPECT_EQ(Number(Reply(Call("ambHpiEventLogInfoGetExtended 0xFFFFFFFF"), 2), 0), 502);
}

TEST_F(EventsProcess, LogOverItsCapacityKeepsTheNewestEntries) {
  Write("/var/nvdata/config/event_log.cfg", R"({"Size": 1000})");
  eventtest::WriteSelFile(Sel(), 1, 1200);
  Start();
  EXPECT_EQ(Info(), "1000/1000/1");
  Entry oldest = Get(0);
  // 1200 records in 1000 places drop the first 200, so R201 is the oldest. With no counter file
  // the ids start again at 1.
  EXPECT_EQ(oldest.text, "R201");
  EXPECT_EQ(oldest.id, 1);
  const std::string log = ReadFile(log_);
  EXPECT_NE(log.find("cAmbEventLog::RestoreFromPersistent: size=1200, capacity=1000"), std::string::npos);
  EXPECT_NE(log.find("cAmbEventLog::RestoreFromPersistent: counter file " + root_ + "/var/nvdata/sel_cntr not found"),
            std::string::npos);
}

TEST_F(EventsProcess, CutShortRecordIsCutOffTheFileAtStart) {
  eventtest::WriteSelFile(Sel(), 1, 10);
  const std::string whole = ReadFile(Sel());
  // Of these 20 bytes 12 are the header, which leaves 8 data bytes where 200 are announced; the
  // log message below names both numbers.
  eventtest::AppendCutShortRecord(Sel(), 200, 20);
  Start();
  EXPECT_EQ(ReadFile(Sel()), whole);
  EXPECT_EQ(Info(), "10/10000/0");
  const std::string log = ReadFile(log_);
  EXPECT_EQ(log.find("Failed to restore the event log from persistent storage"), std::string::npos);
  const size_t cut = log.find("cAmbEventLogEntry::Restore: failed to read compressed data, result=8 (expected 200)");
  ASSERT_NE(cut, std::string::npos) << log;
  // Searching from `cut` also checks the order of the two messages. Item 11 is the one after the
  // ten whole records.
  EXPECT_NE(log.find("cAmbEventLog::RestoreFromPersistent: end-of-file reached on item #11", cut), std::string::npos);
}

// The cut is made in place: it needs no room for a copy of the file (here
// none can be made at all), and the events after it follow whole records.
TEST_F(EventsProcess, CutShortRecordIsCutOffInPlace) {
  eventtest::WriteSelFile(Sel(), 1, 10);
  const std::string whole = ReadFile(Sel());
  eventtest::AppendCutShortRecord(Sel(), 200, 20);
  // A directory under this name keeps a file from being created there.
  std::filesystem::create_directory(Sel() + "~");
  Start();
  EXPECT_EQ(Info(), "10/10000/0");
  EXPECT_EQ(ReadFile(Sel()), whole);
  EXPECT_EQ(Result(Call("ambHpiGenerateUserEvent 7 3 t:after")), 0);
  WaitNewest("7: after");
  Stop();
  Start();
  // The restart reads the new event back from the file, which works only if it was written
  // directly behind the tenth whole record.
  EXPECT_EQ(Info(), "11/10000/0");
  EXPECT_EQ(Get(11).text, "7: after");
}

TEST_F(EventsProcess, LatchedAlarmsSurviveAndChangeThroughTheApi) {
  Write("/var/nvdata/config/global.cfg", R"({"TransientAlarmSeverity": 3})");
  Write("/var/nvdata/config/alarm_table.cfg", R"({
    "UpdateCount": 5, "UpdateTimestamp": 1000,
    "Alarms": [
      {"AlarmId": 1, "Timestamp": 1700000000000000000, "Severity": 0, "ResourceId": 4002, "SensorNumber": 412,
       "EventState": 32, "Name": "Threshold\u0000"},
      {"AlarmId": 7, "Timestamp": 1700000001000000000, "Severity": 1, "ResourceId": 4003, "SensorNumber": 5,
       "EventState": 1, "Name": "Door\u0000"}
    ]})");
  std::filesystem::create_directories(root_ + "/etc");
  Write("/etc/ambc_roles", "ExternalUserRole:10088020:0:operators\nViewer:80000:0:viewers\n");
  // Peers are named from the root's own account file.
  Write("/etc/passwd",
        "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\nnobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n");
  Write("/etc/ambc_user_roles_map", "daemon:Viewer\n");
  Start();
  // The controller is started even without root, so loading the prepared files is still exercised
  // before the skip.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to call as other users";
  const std::string& as = kOperator;

  const std::string seven = Call("saHpiAlarmGet 7", as);
  EXPECT_EQ(Result(seven), 0);
  const std::string alarm = Reply(seven, 1);
  EXPECT_EQ(Number(alarm, 0), 7);
  EXPECT_EQ(Number(alarm, 1), 1700000001000000000LL);
  EXPECT_EQ(Number(alarm, 2), 1);  // Severity
  EXPECT_NE(alarm.find("hex:446f6f7200"), std::string::npos) << alarm;  // Name "Door" with its NUL

  std::string next = Call("saHpiAlarmGetNext 255 0 " + AlarmHex(0, 0), as);
  EXPECT_EQ(Number(Reply(next, 1), 0), 1);
  // Passing on the alarm just returned moves to the following one; after alarm 7 the walk ends
  // with -1011, the code also given for a deleted alarm.
  next = Call("saHpiAlarmGetNext 255 0 " + AlarmHex(1, 1700000000000000000LL), as);
  EXPECT_EQ(Number(Reply(next, 1), 0), 7);
  EXPECT_EQ(Result(Call("saHpiAlarmGetNext 255 0 " + AlarmHex(7, 1700000001000000000LL), as)), -1011);

  EXPECT_EQ(Result(Call("saHpiAlarmAcknowledge 7 0", as)), 0);
  const std::string file = ReadFile(root_ + "/var/nvdata/config/alarm_table.cfg");
  AmbJson stored = AmbJson::parse(file);
  EXPECT_EQ(file, stored.dump(4));  // indent 4, keys in byte order, no final newline
  // One acknowledgement raises the stored count from 5 to 6, and the file is already rewritten
  // when the call returns.
  EXPECT_EQ(stored["UpdateCount"], 6);
  EXPECT_EQ(stored["UpdateTimestamp"].get<int64_t>() % 1000, 0);
  EXPECT_GT(stored["UpdateTimestamp"].get<int64_t>(), 1000);
  ASSERT_EQ(stored["Alarms"].size(), 2u);
  EXPECT_EQ(stored["Alarms"][1]["AlarmId"], 7);
  EXPECT_EQ(stored["Alarms"][1]["Acknowledged"], 1);

  EXPECT_EQ(Result(Call("saHpiAlarmDelete 1 0", as)), 0);
  stored = AmbJson::parse(ReadFile(root_ + "/var/nvdata/config/alarm_table.cfg"));
  ASSERT_EQ(stored["Alarms"].size(), 1u);
  EXPECT_EQ(stored["Alarms"][0]["AlarmId"], 7);
  EXPECT_EQ(Result(Call("saHpiAlarmGet 1", as)), -1011);

  EXPECT_EQ(Result(Call("saHpiAlarmAcknowledge 0 255", as)), -1009);
  // The same arguments give the operator -1009 but the viewer -1050, so the right to make the call
  // is checked before its parameters.
  EXPECT_EQ(Result(Call("saHpiAlarmAcknowledge 0 255", kViewer)), -1050);
  EXPECT_EQ(Result(Call("saHpiAlarmAcknowledge 7 0", kViewer)), -1050);
  EXPECT_EQ(Result(Call("saHpiAlarmDelete 7 0", kViewer)), -1050);

  // The acknowledgement and the deletion were logged as user events.
  WaitNewest("132: User: nobody deleted alarm 1");
  const Entry newest = Get(0xFFFFFFFF);
  EXPECT_EQ(newest.text, "132: User: nobody deleted alarm 1");
  // Following prev from the newest entry shows that nothing was logged between the acknowledgement
  // and the deletion.
  const Entry before = Get(static_cast<uint32_t>(newest.prev));
  EXPECT_EQ(before.text, "131: User: nobody acknowledged alarm 7");
  EXPECT_NE(before.text.find(" acknowledged alarm 7"), std::string::npos);
}

}  // namespace
