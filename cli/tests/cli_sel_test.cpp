// The event-log command against a controller on the simulated board: its
// argument forms, the range check against the log's size, the short and
// full listings, and the pager of an interactive login (driven in tmux),
// which must not let its user reach a shell.
#include <filesystem>
#include <regex>
#include <thread>

#include "cli/cli_core.h"
#include "cli/tests/cli_fixture.h"
#include "common/amb_platform.h"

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
  EXPECT_TRUE(std::regex_search(all, std::regex("\n0x[0-9A-F]{4}: .{19} SOFTWARE 99: no row\n"
                                                "0x[0-9A-F]{4}: .{19} SOFTWARE USER LOGOUT: logged out\n")))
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
  // log (a device event may follow it).
  const std::string cleared = Run({"sel"});
  EXPECT_TRUE(std::regex_search(cleared, std::regex("\n0x0001: .{19} SOFTWARE EVENT LOG CLEARED: [^\n]*\n\n$")))
      << cleared;
}

// tmux on a private socket in the test's root.
class Tmux {
 public:
  explicit Tmux(std::string socket) : socket_(std::move(socket)) {}
  ~Tmux() { Do("kill-server"); }
  std::string Do(const std::string& args) const {
    return amb::testsupport::CommandOutput("tmux -S " + socket_ + " " + args + " 2>&1");
  }
  // Waits up to 10 s for `text` in the pane.
  bool Expect(const std::string& text) const {
    for (int i = 0; i < 100; ++i) {
      if (Do("capture-pane -p").find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // Waits up to 10 s for the pane's last non-empty line to be `line`
  // (tmux drops trailing blanks).
  bool ExpectLastLine(const std::string& line) const {
    for (int i = 0; i < 100; ++i) {
      std::string pane = Do("capture-pane -p");
      while (!pane.empty() && (pane.back() == '\n' || pane.back() == ' ')) pane.pop_back();
      if (pane.size() >= line.size() && pane.compare(pane.size() - line.size(), line.size(), line) == 0 &&
          (pane.size() == line.size() || pane[pane.size() - line.size() - 1] == '\n')) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  std::string socket_;
};

TEST_F(Sel, ThePagerOfALoginRunsNoShell) {
  // More than a pipe holds, so that the listing still writes when the
  // user leaves the pager.
  amb::SetPlatformRoot(root_);
  SaHpiSessionIdT session = 0;
  ASSERT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &session, nullptr), SA_OK);
  for (int i = 0; i < 300; ++i) {
    const SaHpiTextBufferT text = MakeTextBuffer("entry " + std::to_string(i));
    ASSERT_EQ(ambHpiGenerateUserEvent(session, 105, SAHPI_INFORMATIONAL, &text), SA_OK);
  }
  saHpiSessionClose(session);
  amb::SetPlatformRoot("");
  for (int i = 0; i < 100 && Entries() < 300; ++i) usleep(100000);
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
