// The tokenizer, the number parsers, the dispatcher and the privilege gate.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "cli/cli_core.h"
#include "cli/cli_privileges.h"
#include "cli/cli_run.h"
#include "cli/cli_shell.h"

namespace ambcli {
namespace {

// Tests the parts of the command line that need no controller: splitting a line into words,
// reading numbers, finding the handler for a word, deciding whether a user may run it, and telling
// remote copy targets from local ones. Each part is called directly with small tables of cases.
// Whatever it prints is captured around the call and compared too, since the messages are part of
// the behaviour. The recording handlers share one global, which holds only the latest call.
struct Split {
  int rc;
  std::vector<std::string> words;
  std::string output;
};

// The splitter works on a writable, terminated char buffer, so the text is copied first. The words
// are copied into strings before returning, because the buffer they came from ends with this
// function.
Split SplitLine(const std::string& text) {
  std::vector<char> line(text.begin(), text.end());
  line.push_back('\0');
  std::vector<char*> words;
  testing::internal::CaptureStdout();
  Split s;
  s.rc = SplitCommandLine(line.data(), words);
  s.output = testing::internal::GetCapturedStdout();
  for (char* w : words) s.words.emplace_back(w);
  return s;
}

TEST(SplitCommandLine, WordsQuotesAndEscapes) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  // Quotes group blanks but do not end a word, so name="a b" stays one word, and a pair of quotes
  // with nothing inside gives an empty word. A lone backslash at the end of the line is kept as it
  // is.
  const Case cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"  a   b\t c  ", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"\"it's\"", {"it's"}},
      {"name=\"a b\"", {"name=a b"}},
      {"\\\"x", {"\"x"}},
      {"'\\\"' \"\\'\"", {"\"", "'"}},
      {"a\\nb \\t", {"a\nb", "\t"}},
      {"a\\\\b", {"a\\b"}},
      {"\"\" x \"\"", {"", "x", ""}},
      {"x \"\"", {"x", ""}},
      {"end\\", {"end\\"}},
      {"a\\ b", {"a\\", "b"}},  // the words on both sides of the blank stay apart
      {"config save x;touch /tmp/p", {"config", "save", "x;touch", "/tmp/p"}},
  };
  for (const Case& c : cases) {
    const Split s = SplitLine(c.line);
    EXPECT_EQ(s.rc, 0) << c.line;
    EXPECT_EQ(s.words, c.words) << c.line;
    // A line that splits well must print nothing.
    EXPECT_EQ(s.output, "") << c.line;
  }
}

// The failure is reported, yet the words found so far are still handed back, the unfinished one
// included. A caller therefore has to go by the return code and not by the word list.
TEST(SplitCommandLine, UnbalancedQuoteIsReportedWithTheLastWord) {
  for (const char* line : {"echo \"a b", "echo 'a b"}) {
    const Split s = SplitLine(line);
    EXPECT_EQ(s.rc, -1) << line;
    EXPECT_EQ(s.output, "client -- missing quote somewhere in \"a b\"\n") << line;
    EXPECT_EQ(s.words, (std::vector<std::string>{"echo", "a b"})) << line;
  }
}

TEST(NumberParsers, BasesRangesAndTrailingText) {
  // Starts at a value that no case produces, which shows later whether a failed parse left the
  // variable alone.
  int32_t i = -5;
  EXPECT_TRUE(ParseInt32("0x10", i));
  EXPECT_EQ(i, 16);
  // The prefix chooses the base: a leading 0 means octal, so "010" is 8 and not 10.
  EXPECT_TRUE(ParseInt32("010", i));
  EXPECT_EQ(i, 8);
  EXPECT_FALSE(ParseInt32("12abc", i));
  EXPECT_EQ(i, 12);  // stored although the text does not end there
  i = -5;
  EXPECT_FALSE(ParseInt32("", i));
  EXPECT_FALSE(ParseInt32("abc", i));
  // One more than the largest int32_t. Like empty text and text without digits, it must leave the
  // old value in place.
  EXPECT_FALSE(ParseInt32("2147483648", i));
  EXPECT_EQ(i, -5);
  EXPECT_TRUE(ParseInt32("-2147483648", i));
  EXPECT_EQ(i, INT32_MIN);

  uint32_t u = 0;
  // A minus sign is accepted for unsigned numbers and wraps round: -1 becomes 2^32 - 1.
  EXPECT_TRUE(ParseUint32("-1", u));
  EXPECT_EQ(u, 4294967295u);
  // 2^32 is the first value that does not fit, and it is refused instead of wrapping to 0.
  EXPECT_FALSE(ParseUint32("4294967296", u));
  EXPECT_EQ(u, 4294967295u);
  uint64_t w = 0;
  // With the base given as 16 the digits need no "0x", and the full 64 bits are usable.
  EXPECT_TRUE(ParseUint64("ffffffffffffffff", w, 16));
  EXPECT_EQ(w, ~uint64_t{0});
  double f = 0;
  // 2^24 + 1 is the first whole number that a float cannot hold, so this passes only if the parser
  // works in double.
  EXPECT_TRUE(ParseFloat("16777217", f));
  EXPECT_EQ(f, 16777217.0);
  EXPECT_TRUE(ParseFloat("1.5", f));
  EXPECT_FALSE(ParseFloat("1.5x", f));
}

std::vector<std::string> g_seen;
// Returns 7, a value that the dispatcher has no reason to produce itself, to show that a handler's
// result is passed through unchanged.
int Record(int argc, char** argv) {
  g_seen.assign(argv, argv + argc);
  return 7;
}
// Puts a marker in front of the arguments so that a test can tell the fallback from an ordinary
// handler.
int RecordNotFound(int argc, char** argv) {
  g_seen.assign(argv, argv + argc);
  g_seen.insert(g_seen.begin(), "not_found:");
  return -1;
}

TEST(DispatchCommand, WholeWordsWithoutCaseAndTheUnmatchedWord) {
  // Three kinds of row: a real handler, a word whose command only reports itself as unknown, and
  // the "not_found" row that catches whatever matches nothing.
  const std::vector<CommandEntry> table = {{"sensor", Record}, {"system", CmdNotFound}, {"not_found", RecordNotFound}};
  char w0[] = "SeNsOr", w1[] = "a", w2[] = "b";
  char* line[] = {w0, w1, w2};
  // The word itself is not among the handler's arguments: argc counts only "a" and "b".
  EXPECT_EQ(DispatchCommand(line[0], table, 2, line + 1), 7);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"a", "b"}));

  char s0[] = "sens", s1[] = "x";
  char* other[] = {s0, s1};
  // The fallback, unlike a matched handler, gets the unmatched word back in front of the
  // arguments, so that it can name it.
  EXPECT_EQ(DispatchCommand(other[0], table, 1, other + 1), -1);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"not_found:", "sens", "x"}));

  // A row whose command is not there yet names its own word.
  char y0[] = "system", y1[] = "aws";
  char* placeholder[] = {y0, y1};
  testing::internal::CaptureStdout();
  EXPECT_EQ(DispatchCommand(placeholder[0], table, 1, placeholder + 1), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ambcli -- unknown command \"system\"\n");

  // Without a "not_found" row the dispatcher still prints the message and returns -1, so a table
  // may leave the row out.
  const std::vector<CommandEntry> noFallback = {{"sensor", Record}};
  testing::internal::CaptureStdout();
  EXPECT_EQ(DispatchCommand(s0, noFallback, 0, other + 1), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ambcli -- unknown command \"sens\"\n");
}

TEST(TopLevelTable, EveryWordInItsPlace) {
  // Indices run from 0 to 43, with "lua" at 42 and the fallback last. Adding or moving a word
  // means changing these numbers too.
  ASSERT_EQ(kTopLevelCommands.size(), 44u);
  EXPECT_STREQ(kTopLevelCommands.front().name, "help");
  EXPECT_STREQ(kTopLevelCommands[42].name, "lua");
  EXPECT_STREQ(kTopLevelCommands.back().name, "not_found");
  ASSERT_EQ(kSetuidCommands.size(), 6u);
}

// The gate has three results: 1 lets the line through, 0 refuses it with a message, and -1 says
// that the word is not one it rules on.
TEST(PrivilegeGate, BitsPerLineAndAdministrator) {
  struct Case {
    uint64_t mask;
    std::vector<std::string> words;
    int result;
    const char* message;
  };
  const char* op = "The current user is not allowed to perform this operation\n";
  // The right depends on the whole line and not just its first word: "config load" needs
  // kPrivUpdate and "config save" needs kPrivExportConfig, while "syslog save" accepts the view
  // right that "syslog clear" refuses. ~kPrivAdmin sets every other bit and still does not open
  // lua, whereas kPrivAdmin alone is enough.
  const Case cases[] = {
      {kPrivUpdate, {"CONFIG", "LOAD", "x"}, 1, ""},
      {kPrivExportConfig, {"config", "Load", "x"}, 0, op},
      {kPrivExportConfig, {"config", "save"}, 1, ""},
      {kPrivUpdate, {"config"}, 0, op},
      {kPrivUpdate, {"upgrade", "x.img"}, 1, ""},
      {kPrivExportConfig, {"upgrade"}, 0, "The current user is not allowed to perform firmware upgrade\n"},
      {kPrivChangeSecurity, {"restricted_service_agreement", "edit"}, 1, ""},
      {kPrivViewSecurity, {"restricted_service_agreement"}, 0,
       "The current user is not allowed to change service agreement settings\n"},
      {kPrivViewSecurity, {"syslog", "clear"}, 0, "The current user is not allowed to work with syslog\n"},
      {kPrivChangeSecurity, {"syslog", "clear"}, 1, ""},
      {kPrivViewSecurity, {"syslog", "save"}, 1, ""},
      {~kPrivAdmin, {"lua", "list"}, 0, "The current user is not allowed to manage lua code\n"},
      {kPrivAdmin, {"lua", "delete", "x"}, 1, ""},
      {kPrivAdmin, {"syslog", "clear"}, 1, ""},
      {0, {"help"}, -1, ""},
  };
  for (const Case& c : cases) {
    // A writable copy is needed because the gate takes char pointers. The strings must not be
    // changed after their addresses have been collected.
    std::vector<std::string> storage = c.words;
    std::vector<char*> words;
    for (std::string& w : storage) words.push_back(w.data());
    testing::internal::CaptureStdout();
    EXPECT_EQ(PrivilegeGate(c.mask, words), c.result) << c.words[0];
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.words[0];
  }
}

TEST(Privileges, KeysAndTableOrder) {
  EXPECT_EQ(PrivilegeMaskOf("ADMIN"), 0x2u);
  EXPECT_EQ(PrivilegeMaskOf("exp_conf"), 0x20000000u);
  // An unknown key gives an empty mask, so it grants nothing if it is combined with others.
  EXPECT_EQ(PrivilegeMaskOf("nosuch"), 0u);
  testing::internal::CaptureStdout();
  // Bits 1, 5 and 30 are set but only two lines come out, so a set bit does not always print one.
  PrintPrivileges(0x22 | 0x40000000);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "  Administrator\n  Change event settings\n");
}

// Remote only where scp copies to another host: anything scp would copy
// locally (as root, following links) is a local path that the stick's
// checks see.
TEST(CopyTargets, RemoteOnlyWithAHost) {
  // What counts is text for a host before a ':' that no '/' precedes. Colons inside a bracketed
  // address do not end the host: in "user@[fe80::1%eth0]:/x" the one after the bracket does.
  const struct {
    const char* target;
    bool remote;
  } cases[] = {
      {"host:path", true},
      {"user@host:dir/", true},
      {"host:", true},
      {"[::1]:x", true},
      {"user@[fe80::1%eth0]:/x", true},
      {"host:/../../x", true},  // the path is the far host's business
      {":x", false},            // a leading ':' is part of a local name
      {"/tmp/a:/../../x", false},
      {"dir/host:x", false},
      {"@:x", false},
      {"user@:x", false},
      {"[]:x", false},
      {"[a:b]/x:y", false},  // scp reads a '/' before the bracket's end as a path
      {"plain.gz", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRemoteTarget(c.target), c.remote) << c.target;
}

}  // namespace
}  // namespace ambcli
