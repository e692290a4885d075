// The event-log command against a controller on the simulated board: its
// argument forms, the range check against the log's size, the short and
// full listings, and the pager of an interactive login (driven in tmux),
// which must not let its user reach a shell.
#include <filesystem>
#include <functional>
#include <regex>

#include "cli/cli_core.h"
#include "cli/tests/cli_fixture.h"
#include "common/amb_platform.h"
#include "common/testsupport/user_events.h"

namespace ambcli::test {
namespace {

namespace fs = std::filesystem;

class Sel : public BoardFixture {
 protected:
  // A log of 1000 entries' room: below the entry ids the tests name.
  void BeforeStart() override { tempRoot_.Write("/var/nvdata/config/event_log.cfg", "{\"Size\": 1000}\n"); }

  // A user event of the controller's own (code: text), logged in the domain log.
  void LogUserEvent(int code, const std::string& text) {
    const std::string out = amb::testsupport::ApiCallOutput(
        root_ + "/tmp/AmbrelController", "ambHpiGenerateUserEvent " + std::to_string(code) + " 3 't:" + text + "'");
    ASSERT_NE(out.find("result=0"), std::string::npos) << out;
  }
  // `count` user events "entry 0", "entry 1", ... of one session.
  void LogNumberedEvents(int count) {
    amb::SetPlatformRoot(root_);
    SaHpiSessionIdT session = 0;
    ASSERT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &session, nullptr), SA_OK);
    // A full share of queued events is waited out, the whole run within 2 minutes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (int i = 0; i < count; ++i) {
      const SaHpiTextBufferT text = MakeTextBuffer("entry " + std::to_string(i));
      ASSERT_EQ(amb::testsupport::GenerateUserEventWaiting(session, 105, SAHPI_INFORMATIONAL, text, deadline), SA_OK)
          << "entry " << i;
    }
    saHpiSessionClose(session);
    amb::SetPlatformRoot("");
  }
  int Entries() {
    const std::string info = Run({"sel", "info"});
    std::smatch m;
    EXPECT_TRUE(std::regex_search(info, m, std::regex("entries = (\\d+), size = 1000")));
    return m.empty() ? 0 : std::stoi(m[1]);
  }
};

TEST_F(Sel, ArgumentFormsAndTheRangeOfEntryIds) {
  LogUserEvent(105, "logged out");
  int status = -1;
  const std::string info = Run({"sel", "INFO"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(std::regex_match(info, std::regex("\nEventLog: entries = \\d+, size = 1000, enabled = 1\n"
                                                "Update  Time: [-0-9: ]{19}\nCurrent Time: [-0-9: ]{19}\n"
                                                "Total Counter: \\d+\nOverflow Action: (Drop|Overwrite)\n"
                                                "Overflow State: FALSE\n\n")))
      << info;

  struct Case {
    std::vector<std::string> args;
    std::string output;
    int status;
  };
  const std::string wrong = "client -- The event log entry Id or no parameters should be specified in the command: "
                            "\"sel\"\n";
  const Case cases[] = {
      {{"sel", "short", "abc"}, wrong, 255},
      {{"sel", "3000", "full", "x"}, wrong, 255},
      {{"sel", "full", "5000"}, "client -- The event log entry Id 5000 is out of valid range -1..1000\n", 0},
      {{"sel", "-2"}, "", 0},  // a lone number names a resource: its (absent) log
      {{"sel", "full", "-2"}, "client -- The event log entry Id -2 is out of valid range -1..1000\n", 0},
  };
  for (const Case& c : cases) {
    const std::string out = Run(c.args, &status);
    if (c.args.size() == 2) {
      EXPECT_EQ(out, "client -- DoRpc on saHpiEventLogInfoGet returned NOT_PRESENT (-1011)\n") << out;
      EXPECT_EQ(status, 255);
      continue;
    }
    EXPECT_EQ(out, c.output) << c.args.back();
    EXPECT_EQ(status, c.status) << c.args.back();
  }
}

TEST_F(Sel, ShortAndFullListings) {
  // The board's start-up events first: the log is quiet once its size has
  // held for a second.
  for (int i = 0, last = -1, held = 0; i < 150 && held < 10; ++i) {
    const int now = Entries();
    held = now == last ? held + 1 : 0;
    last = now;
    usleep(100000);
  }
  LogUserEvent(105, "logged out");
  LogUserEvent(99, "no row");
  const int entries = Entries();
  ASSERT_GE(entries, 2);
  int status = -1;
  // The oldest entry alone, with its label, id and time stamp; no pager in
  // this mode.
  const std::string oldest = Run({"sel", "full", "0"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(std::regex_search(oldest, std::regex("^\nEventLog: entries = \\d+, size = 1000, enabled = 1\n"
                                                   "Update  Time: .{19}\nCurrent Time: .{19}\n"
                                                   "Overflow Action: (Drop|Overwrite)\nOverflow State: FALSE\n\n"
                                                   "OLDEST ENTRY\nEntryId: 1\nTimestamp: .{19}\n  Event Type: ")))
      << oldest;
  EXPECT_EQ(oldest.find("EntryId:"), oldest.rfind("EntryId:")) << oldest;
  EXPECT_EQ(oldest.substr(oldest.size() - 2), "\n\n");

  // Newest first: the two user events with the product's codes. Device
  // events may still arrive, so every count is taken from the listing's
  // own head.
  const std::regex head("EventLog: entries = (\\d+),");
  const std::string all = Run({"sel"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(std::regex_search(all, std::regex("Overflow State: FALSE\n\n0x[0-9A-F]{4}: ")));
  // A device event may still land between the two.
  EXPECT_TRUE(std::regex_search(all, std::regex("\n0x[0-9A-F]{4}: .{19} SOFTWARE 99: no row\n"
                                                "(0x[^\n]*\n)*0x[0-9A-F]{4}: .{19} SOFTWARE USER LOGOUT: logged out\n")))
      << all;
  EXPECT_EQ(all.substr(all.size() - 2), "\n\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(all, m, head)) << all;
  // A late device event may still land between the head and the entries.
  int lines = 0;
  for (size_t at = all.find("\n0x"); at != std::string::npos; at = all.find("\n0x", at + 1)) ++lines;
  EXPECT_GE(lines, std::stoi(m[1]));

  const std::string full = Run({"sel", "full"});
  ASSERT_TRUE(std::regex_search(full, m, head)) << full;
  const int counted = std::stoi(m[1]);
  ASSERT_TRUE(std::regex_search(full, m, std::regex("\n\nNEWEST ENTRY\nEntryId: (\\d+)\n"))) << full;
  EXPECT_GE(std::stoi(m[1]), counted);
  ASSERT_TRUE(std::regex_search(full, m,
                                std::regex("  Event Severity: INFORMATIONAL \\(3\\)\n  Event Resource ID: 0\n"
                                           "  ManufacturerId: Quenda, Valtrop GmbH\n  EventCode: 99 \\(99\\)\n"
                                           "  EventData: no row\n\n#(\\d+) \\(next: #(\\d+)\\)\n")))
      << full;
  EXPECT_EQ(std::stoi(m[2]), std::stoi(m[1]) + 1);
  EXPECT_NE(full.find("  EventCode: USER LOGOUT (105)\n  EventData: logged out\n\n"), std::string::npos) << full;

  EXPECT_EQ(Run({"sel", "Clear"}, &status), "");
  EXPECT_EQ(status, 0);
  // The controller logs the clearing itself, as the first entry of the new
  // log: a device event that was on its way to the log may follow it, never
  // come before it.
  const std::regex clearedFirst("\n0x0001: .{19} SOFTWARE EVENT LOG CLEARED: [^\n]*\n\n$");
  std::string cleared;
  amb::testsupport::WaitFor([&] { return std::regex_search(cleared = Run({"sel"}), clearedFirst); }, kWait);
  EXPECT_TRUE(std::regex_search(cleared, clearedFirst)) << cleared;
  EXPECT_EQ(cleared.find("EVENT LOG CLEARED"), cleared.rfind("EVENT LOG CLEARED")) << cleared;
}

// The log's files as a restart finds them when the counter file outlived
// the records (a log emptied or lost), or when the configured size grew over
// a wrapped log: the listing shows every entry, and each entry is found by
// the id it is listed with.
class SelRestored : public Sel {
 protected:
  void BeforeStart() override { tempRoot_.Write("/var/nvdata/config/event_log.cfg", "{\"Size\": 500}\n"); }

  // Stops the controller, runs `meanwhile`, starts it again.
  void Restart(const std::function<void()>& meanwhile) {
    kill(pid_, SIGTERM);
    ASSERT_GE(amb::testsupport::WaitChildExit(pid_, 20), 0);
    meanwhile();
    pid_ = amb::testsupport::SpawnAmbc(root_, root_ + "/ambc" + std::to_string(++starts_) + ".log", {"-v", "15"});
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(amb::testsupport::WaitServing(root_ + "/tmp/AmbrelController", "", "", kStartSeconds));
  }
  // Walks the log from its newest entry as the listing does, asking each
  // entry again by its own id; the number of entries walked.
  int WalkByIds() {
    amb::SetPlatformRoot(root_);
    SaHpiSessionIdT session = 0;
    EXPECT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &session, nullptr), SA_OK);
    int walked = 0;
    for (SaHpiEntryIdT id = SAHPI_NEWEST_ENTRY; id != SAHPI_NO_MORE_ENTRIES && walked <= 1000; ++walked) {
      SaHpiEntryIdT prev = 0, next = 0, prevAgain = 0, nextAgain = 0;
      SaHpiEventLogEntryT entry{}, again{};
      const SaErrorT rv = saHpiEventLogEntryGet(session, SAHPI_UNSPECIFIED_RESOURCE_ID, id, &prev, &next, &entry,
                                                nullptr, nullptr);
      if (rv != SA_OK) {
        ADD_FAILURE() << "entry " << id << ": " << rv;
        break;
      }
      EXPECT_EQ(saHpiEventLogEntryGet(session, SAHPI_UNSPECIFIED_RESOURCE_ID, entry.EntryId, &prevAgain, &nextAgain,
                                      &again, nullptr, nullptr),
                SA_OK)
          << entry.EntryId;
      EXPECT_EQ(again.Timestamp, entry.Timestamp) << entry.EntryId;
      id = prev;
    }
    saHpiSessionClose(session);
    amb::SetPlatformRoot("");
    return walked;
  }
  // The short listing: no entry missing, at least `atLeast` of them.
  void ExpectEveryEntryListed(int atLeast) {
    const std::string all = Run({"sel"});
    EXPECT_EQ(all.find("not found"), std::string::npos) << all;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(all, m, std::regex("EventLog: entries = (\\d+),"))) << all;
    int lines = 0;
    for (size_t at = all.find("\n0x"); at != std::string::npos; at = all.find("\n0x", at + 1)) ++lines;
    EXPECT_GE(lines, std::stoi(m[1]));
    EXPECT_GE(lines, atLeast);
    EXPECT_GE(WalkByIds(), atLeast);
  }

  int starts_ = 0;
};

TEST_F(SelRestored, EveryEntryIsListedAfterTheSizeGrewOrTheRecordsWereLost) {
  // A log of 500 that has wrapped: its ids turn.
  LogNumberedEvents(700);
  amb::SetPlatformRoot(root_);
  SaHpiSessionIdT session = 0;
  ASSERT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &session, nullptr), SA_OK);
  // Whether the last numbered event is among the newest entries: the
  // controller logs events of its own meanwhile (in no set order with ours).
  auto lastLogged = [&] {
    SaHpiEntryIdT id = SAHPI_NEWEST_ENTRY;
    for (int walked = 0; walked < 50 && id != SAHPI_NO_MORE_ENTRIES; ++walked) {
      SaHpiEntryIdT prev = 0, next = 0;
      SaHpiEventLogEntryT entry{};
      if (saHpiEventLogEntryGet(session, SAHPI_UNSPECIFIED_RESOURCE_ID, id, &prev, &next, &entry, nullptr,
                                nullptr) != SA_OK)
        return false;
      if (entry.Event.EventType == SAHPI_ET_HPI_SW &&
          HpiTextBufferString(entry.Event.EventDataUnion.HpiSwEvent.EventData) == "105: entry 699")
        return true;
      id = prev;
    }
    return false;
  };
  // The events are logged asynchronously; a slow (sanitized, loaded) run
  // takes a while to write 700 of them.
  ASSERT_TRUE(amb::testsupport::WaitFor(lastLogged, std::chrono::minutes(2)));
  saHpiSessionClose(session);
  amb::SetPlatformRoot("");
  ASSERT_NE(Read("/var/nvdata/sel_cntr").rfind("0\n", 0), 0u) << "the ids have not turned";

  // Restarted with room for 1000 entries.
  Restart([&] { tempRoot_.Write("/var/nvdata/config/event_log.cfg", "{\"Size\": 1000}\n"); });
  ExpectEveryEntryListed(500);
  LogUserEvent(99, "after the restart");
  ExpectEveryEntryListed(501);

  // The records lost, the counters kept.
  Restart([&] { tempRoot_.Write("/var/nvdata/sel.log", ""); });
  LogUserEvent(99, "after the loss");
  ExpectEveryEntryListed(1);
}

// tmux on a private socket in the test's root.
class Tmux {
 public:
  explicit Tmux(std::string socket) : socket_(std::move(socket)) {}
  ~Tmux() { Do("kill-server"); }
  std::string Do(const std::string& args) const {
    return amb::testsupport::CommandOutput("tmux -S " + socket_ + " " + args + " 2>&1");
  }
  // Waits up to a minute for `text` in the pane.
  bool Expect(const std::string& text) const {
    return amb::testsupport::WaitFor([&] { return Do("capture-pane -p").find(text) != std::string::npos; }, kWait);
  }
  // Waits up to a minute for the pane's last non-empty line to be `line`
  // (tmux drops trailing blanks).
  bool ExpectLastLine(const std::string& line) const {
    return amb::testsupport::WaitFor(
        [&] {
          std::string pane = Do("capture-pane -p");
          while (!pane.empty() && (pane.back() == '\n' || pane.back() == ' ')) pane.pop_back();
          return pane.size() >= line.size() && pane.compare(pane.size() - line.size(), line.size(), line) == 0 &&
                 (pane.size() == line.size() || pane[pane.size() - line.size() - 1] == '\n');
        },
        kWait);
  }

 private:
  std::string socket_;
};

TEST_F(Sel, ThePagerOfALoginRunsNoShell) {
  // More than a pipe holds, so that the listing still writes when the
  // user leaves the pager.
  LogNumberedEvents(300);
  amb::testsupport::WaitFor([&] { return Entries() >= 300; }, kWait);
  const std::string marker = root_ + "/p-sel";
  Tmux tmux(root_ + "/tmux.sock");
  // SHELL names a real shell: the pager must not take it.
  tmux.Do("new-session -d -x 80 -y 24 'env AMB_ROOT=" + root_ + " SHELL=/bin/sh TERM=xterm " + kAmbcli + "'");
  ASSERT_TRUE(tmux.ExpectLastLine("CLI{root}>")) << tmux.Do("capture-pane -p");
  tmux.Do("send-keys 'sel full' Enter");
  ASSERT_TRUE(tmux.ExpectLastLine("--More--")) << tmux.Do("capture-pane -p");
  tmux.Do("send-keys '!'");
  ASSERT_TRUE(tmux.ExpectLastLine("!")) << tmux.Do("capture-pane -p");
  tmux.Do("send-keys 'touch " + marker + "' Enter");
  // The pager's line under a command it ran, then its prompt again.
  ASSERT_TRUE(tmux.Expect("------------------------")) << tmux.Do("capture-pane -p");
  ASSERT_TRUE(tmux.ExpectLastLine("--More--")) << tmux.Do("capture-pane -p");
  tmux.Do("send-keys q");
  ASSERT_TRUE(tmux.ExpectLastLine("CLI{root}>")) << tmux.Do("capture-pane -p");
  EXPECT_FALSE(fs::exists(marker));
  tmux.Do("send-keys quit Enter");
}

}  // namespace
}  // namespace ambcli::test
