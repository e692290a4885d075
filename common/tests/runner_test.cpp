/*
 * Tests the program runner (`eal_run_external`, `amb::RunCommand`, `amb::RunShell`) and the
 * logger's hex and packet dumps. The runner tests write small shell scripts into `sim-bin` under a
 * temporary platform root, run commands that resolve to them, then compare return values with what
 * the scripts wrote to their `.out` files. Log checks go through a sink that appends each record
 * to one global list, so tests clear that list where older records could satisfy a later check.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_run.h"
#include "common/testsupport/test_env.h"

namespace {

std::vector<std::string> g_records;
void Sink(int, const char* record) { g_records.emplace_back(record); }

// A file that is missing or can't be opened reads as an empty string, so comparing with non-empty
// text also proves that the stub ran.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_ + "/sim-bin");
    // The list outlives each test object, so records of an earlier test would otherwise still
    // match in `Logged`.
    g_records.clear();
    eal_log_set_syslog_sink(Sink);
    saved_mask_ = dbg_print_mask;
  }
  void TearDown() override {
    dbg_print_mask = saved_mask_;
    eal_log_set_syslog_sink(nullptr);
  }
  // A stand-in program in sim-bin; `body` is shell text, $OUT names a file
  // under the root named after the stub.
  std::string Stub(const std::string& name, const std::string& body) {
    const std::string path = root_ + "/sim-bin/" + name;
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before it is made executable and run.
    std::ofstream(path) << "#!/bin/sh\nOUT='" << Out(name) << "'\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }
  std::string Out(const std::string& name) const { return root_ + "/" + name + ".out"; }
  // The whole text must lie within a single record; a match never spans two.
  bool Logged(const std::string& text) const {
    for (const std::string& r : g_records)
      if (r.find(text) != std::string::npos) return true;
    return false;
  }

  // Must stay declared ahead of `root_`, which is initialized from it. Its constructor also sets
  // the platform root, so stubs are in effect before `SetUp` runs.
  amb::testsupport::TempRoot tempRoot_{"amb_runner"};
  const std::string root_ = tempRoot_.path();
  int saved_mask_ = 7;
};

// Writes one argument per line, which makes word boundaries visible. The redirection creates the
// file even when there are no arguments, so its absence means the stub never started.
constexpr const char* kRecordArgs = "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OUT\"";

// Only the blank separates words: runs of blanks collapse, while tabs and quotes stay ordinary
// characters. Eight words including the program are accepted and a ninth makes the call fail
// before anything starts. The bare name `true` is refused even though a stub of that name exists.
TEST_F(RunnerTest, SplitsAtBlanksAndLimitsWords) {
  Stub("echo", kRecordArgs);
  Stub("true", kRecordArgs);
  struct Case {
    const char* command;
    bool result;
    const char* args;  // recorded arguments; null: nothing may start
  } cases[] = {
      {"/bin/echo  a   b", true, "a\nb\n"},
      {"  /bin/echo a \"b c\" ", true, "a\n\"b\nc\"\n"},
      {"/bin/echo a\tb", true, "a\tb\n"},
      {"/bin/echo 1 2 3 4 5 6 7", true, "1\n2\n3\n4\n5\n6\n7\n"},
      {"/bin/echo 1 2 3 4 5 6 7 8", false, nullptr},
      {"true", false, nullptr},
      {"", false, nullptr},
      {"   ", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Without the removal, output of the previous case would pass for output of this one.
    std::filesystem::remove(Out("echo"));
    std::filesystem::remove(Out("true"));
    EXPECT_EQ(eal_run_external(c.command), c.result);
    if (c.args != nullptr) {
      EXPECT_EQ(ReadFile(Out("echo")), c.args);
    } else {
      EXPECT_FALSE(Exists(Out("echo")));
      EXPECT_FALSE(Exists(Out("true")));
    }
  }
  EXPECT_FALSE(eal_run_external(static_cast<const char*>(nullptr)));
}

// The logged status is the raw wait status: an exit code sits in the high byte, so exit 3 gives 3
// * 256 = 768, and a death by signal 9 gives plain 9. A failed `execv` shows up as 256, the child
// ending with code 1.
TEST_F(RunnerTest, SuccessOnlyForNormalExitWithZero) {
  Stub("killed", "kill -KILL $$");
  Stub("exits3", "exit 3");
  // No stubs for true and false: under a test root the real ones run.
  EXPECT_TRUE(eal_run_external("/bin/true"));
  EXPECT_TRUE(Logged("eal_run_external: cmd=\"/bin/true\"\n"));
  EXPECT_TRUE(Logged("eal_run_external: finished with status=0, rtn="));
  EXPECT_FALSE(eal_run_external("/bin/false"));
  EXPECT_FALSE(eal_run_external("/usr/bin/exits3"));
  EXPECT_TRUE(Logged("eal_run_external: finished with status=768, rtn="));

  // The successful runs above may have logged the same `err=0` ending, so they must not be left to
  // match here.
  g_records.clear();
  EXPECT_FALSE(eal_run_external("/opt/killed"));
  EXPECT_TRUE(Logged("eal_run_external: finished with status=9, rtn=")) << g_records.size();
  EXPECT_TRUE(Logged(", err=0\n"));

  g_records.clear();
  EXPECT_FALSE(eal_run_external("/no/such/program arg"));
  EXPECT_TRUE(Logged("eal_run_external: child, finished execv() with err=-1, errno=2("));
  EXPECT_TRUE(Logged("eal_run_external: finished with status=256, rtn="));

  // `RunCommand` returns the decoded result instead: the exit code itself, the signal number added
  // to a base, or one value for everything that could not start, an empty argument list included.
  EXPECT_EQ(amb::RunCommand({"/opt/killed"}), amb::kRunSignalBase + 9);
  EXPECT_EQ(amb::RunCommand({"/opt/exits3"}), 3);
  EXPECT_EQ(amb::RunCommand({"/no/such/program"}), amb::kRunNotStarted);
  EXPECT_EQ(amb::RunCommand({"no-such-program-anywhere"}), amb::kRunNotStarted);
  EXPECT_EQ(amb::RunCommand({}), amb::kRunNotStarted);
}

TEST_F(RunnerTest, StubInSimBinReplacesTheRealProgram) {
  // The real program exits with 1, so a zero result can only come from the stub.
  Stub("false", "echo ran > \"$OUT\"; exit 0");
  EXPECT_TRUE(eal_run_external("/bin/false"));
  EXPECT_EQ(ReadFile(Out("false")), "ran\n");
  std::filesystem::remove(Out("false"));
  EXPECT_EQ(amb::RunCommand({"false"}), 0);
  EXPECT_EQ(amb::RunCommand({"/usr/bin/false"}), 0);
  EXPECT_TRUE(Exists(Out("false")));
  EXPECT_EQ(amb::ResolveProgram("/bin/false"), root_ + "/sim-bin/false");

  // A stub that cannot be executed is not used.
  chmod((root_ + "/sim-bin/false").c_str(), 0644);
  EXPECT_EQ(amb::ResolveProgram("/bin/false"), "/bin/false");
  EXPECT_FALSE(eal_run_external("/bin/false"));

  // On the real root sim-bin is never consulted.
  amb::SetPlatformRoot("/");
  // The stub is made executable again so that the root alone decides the next result; with mode
  // 0644 it would be passed over anyway.
  chmod((root_ + "/sim-bin/false").c_str(), 0755);
  EXPECT_EQ(amb::ResolveProgram("/bin/false"), "/bin/false");
  amb::SetPlatformRoot(root_);
}

TEST_F(RunnerTest, ChildGetsNullStdioOwnGroupAndNoInheritedDescriptors) {
  // Descriptors the caller left open without close-on-exec, one of them
  // above 254.
  const int low = open((root_ + "/x").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(low, 0);
  ASSERT_EQ(dup2(low, 300), 300);
  std::ostringstream body;
  // The three links are read before the braces, because inside them descriptor 1 already points at
  // `$OUT`. Field 5 of the stat line is the process group; cutting at blanks works since the name
  // `probe` contains none.
  body << "echo visible-out; echo visible-err >&2\n"
       << "i=$(readlink /proc/$$/fd/0); o=$(readlink /proc/$$/fd/1); e=$(readlink /proc/$$/fd/2)\n"
       << "{ printf '%s\\n' \"$i\" \"$o\" \"$e\"\n"
       << "  for n in " << low << " 300; do [ -e /proc/$$/fd/$n ] && echo open $n; done\n"
       << "  cut -d' ' -f5 /proc/$$/stat; } > \"$OUT\"";
  Stub("probe", body.str());

  // The capture redirects this process's own descriptors 1 and 2, so a child that inherited them
  // would leave its text here.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const bool ok = eal_run_external("/sbin/probe");
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  close(low);
  close(300);
  EXPECT_TRUE(ok);
  EXPECT_EQ(out.find("visible"), std::string::npos);
  EXPECT_EQ(err.find("visible"), std::string::npos);
  std::istringstream lines(ReadFile(Out("probe")));
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  // Three links and the process group make four lines; each inherited descriptor would add an
  // `open` line between them.
  ASSERT_EQ(got.size(), 4u) << "a descriptor stayed open: " << ReadFile(Out("probe"));
  EXPECT_EQ(got[0], "/dev/null");
  EXPECT_EQ(got[1], "/dev/null");
  EXPECT_EQ(got[2], "/dev/null");
  EXPECT_EQ(got[3].find_first_not_of("0123456789"), std::string::npos) << got[3];
  EXPECT_NE(got[3], std::to_string(getpgrp()));
}

TEST_F(RunnerTest, RunCommandFeedsInputAndCapturesOutput) {
  // Larger than any pipe buffer in both directions, so feeding and draining
  // must interleave.
  std::string input;
  for (int i = 0; input.size() < 300000; ++i) input += "line " + std::to_string(i) + "\n";
  // Old content shows that the captured output replaces the string instead of being appended to
  // it.
  std::string output = "stale";
  EXPECT_EQ(amb::RunCommand({"/bin/cat"}, &output, &input), 0);
  EXPECT_EQ(output, input);

  // Arguments reach the program unchanged, no shell in between.
  EXPECT_EQ(amb::RunCommand({"printf", "%s|", "a b", "$(id)", "'q'"}, &output), 0);
  // `printf` repeats its format for each remaining argument, so every bar marks the end of one
  // argument as received.
  EXPECT_EQ(output, "a b|$(id)|'q'|");

  // A program that stops reading early does not hurt the caller.
  EXPECT_EQ(amb::RunCommand({"/bin/sh", "-c", "exit 4"}, &output, &input), 4);
  EXPECT_EQ(output, "");
}

TEST_F(RunnerTest, RunShellFindsStubsInPipelines) {
  Stub("recorder", "cat > \"$OUT\"");
  EXPECT_EQ(amb::RunShell("printf 'x y' | recorder"), 0);
  EXPECT_EQ(ReadFile(Out("recorder")), "x y");
  EXPECT_EQ(amb::RunShell("exit 7"), 7);
  EXPECT_EQ(amb::RunShell("kill -TERM $$"), amb::kRunSignalBase + 15);
}

// Each byte takes two digits, with a blank between bytes: 85 * 3 - 1 = 254 characters. Longer
// input is cut there, and a zero or negative length gives an empty string.
TEST(HexAndDump, HexStringShowsAtMost85Bytes) {
  const unsigned char three[] = {0x01, 0xAB, 0xFF};
  EXPECT_STREQ(eal_hex_string(three, 3), "01 AB FF");
  EXPECT_STREQ(eal_hex_string(three, 0), "");
  EXPECT_STREQ(eal_hex_string(three, -1), "");
  unsigned char many[100];
  for (int i = 0; i < 100; ++i) many[i] = static_cast<unsigned char>(i);
  const std::string text = eal_hex_string(many, 100);
  EXPECT_EQ(text.size(), 254u);
  EXPECT_EQ(text.substr(0, 9), "00 01 02 ");
  EXPECT_EQ(text.substr(text.size() - 2), "54");  // byte 84
  EXPECT_EQ(std::string(eal_hex_string(many, 85)), text);
}

// Bit 64 of the mask enables the dumps. Kinds 3 and 1 print `>>`, kinds 2 and 0 `<<`. In the IPMB
// lines address 0x10 is shifted left to 20 and put before the data; 0x18 >> 2 gives Cmd06, and
// 0x04 >> 2 gives Seq01.
TEST(HexAndDump, DumpPacketFollowsTheDemoZone) {
  g_records.clear();
  eal_log_set_syslog_sink(Sink);
  const int saved = dbg_print_mask;
  const int saved_console = dbg_print_mask_console;
  const unsigned char rmcp[] = {0x20, 0x18};
  const unsigned char ipmb[] = {0x18, 0xC8, 0x20, 0x04, 0x01};

  dbg_print_mask = 7;
  eal_dump_packet(3, 1, 0x0A000001, 623, rmcp, 2);
  EXPECT_TRUE(g_records.empty());

  dbg_print_mask = 7 | 64;
  eal_dump_packet(3, 1, 0x0A000001, 623, rmcp, 2);
  eal_dump_packet(2, 12, 0xC0A80102, 80, rmcp, 2);
  eal_dump_packet(1, 1, 0x10, 0, ipmb, 5);
  eal_dump_packet(0, 7, 0x10, 0, ipmb, 5);
  eal_dump_packet(0, 0, 0x10, 0, ipmb, 3);  // too short for an IPMB header
  eal_dump_packet(4, 0, 0, 0, rmcp, 2);     // unknown kind
  eal_dump_packet(3, 1, 0, 0, nullptr, 2);
  eal_dump_packet(3, 1, 0, 0, rmcp, 0);
  // Restored by hand, as no fixture does it here, and ahead of the `ASSERT_EQ` that may leave the
  // function early.
  dbg_print_mask = saved;
  dbg_print_mask_console = saved_console;
  eal_log_set_syslog_sink(nullptr);

  // Eight calls were made with the zone on; the short, unknown, null and empty ones leave no
  // record.
  ASSERT_EQ(g_records.size(), 4u);
  auto text = [](const std::string& r) { return r.substr(r.find("]: ") + 3); };
  EXPECT_EQ(text(g_records[0]), "RMCP01>> 010.000.000.001:00623 [06 00 FF 07 20 18]\n");
  EXPECT_EQ(text(g_records[1]), "RMCP12<< 192.168.001.002:00080 [20 18]\n");
  EXPECT_EQ(text(g_records[2]), "IPMB-B>> 20->20 Seq01 Cmd06:01 [20 18 C8 20 04 01]\n");
  EXPECT_EQ(text(g_records[3]), "IPMB07<< 20->20 Seq01 Cmd06:01 [20 18 C8 20 04 01]\n");
}

}  // namespace

TEST_F(RunnerTest, RunCommandOptionsEnvironmentInputFileAndTimeLimit) {
  Stub("probe", "printf '%s|%s|' \"$EXTRA\" \"$HOME\" > \"$OUT\"; cat >> \"$OUT\"");
  const std::string inputFile = root_ + "/in.txt";
  std::ofstream(inputFile) << "from the file\n";
  setenv("EXTRA", "old", 1);
  amb::RunOptions options;
  options.environment = {"EXTRA=new value"};
  options.stdin_file = inputFile;
  EXPECT_EQ(amb::RunCommand({"probe"}, options), 0);
  // The variable is set for the child only; the rest of the caller's
  // environment is inherited.
  EXPECT_EQ(ReadFile(Out("probe")), "new value|" + std::string(getenv("HOME") ? getenv("HOME") : "") +
                                        "|from the file\n");
  EXPECT_STREQ(getenv("EXTRA"), "old");
  unsetenv("EXTRA");

  // Drops the environment and input file set above, so that only the missing input file can
  // prevent the start.
  options = {};
  options.stdin_file = root_ + "/missing";
  EXPECT_EQ(amb::RunCommand({"probe"}, options), amb::kRunNotStarted);

  // A program past its limit is killed together with what it started.
  Stub("sleeper", "sleep 30 & echo $! > \"$OUT\"; wait");
  options = {};
  options.time_limit_s = 1;
  EXPECT_EQ(amb::RunCommand({"sleeper"}, options), amb::kRunTimedOut);
  const std::string grandchild = ReadFile(Out("sleeper"));
  // Must stop the test here, since `std::stoi` below throws on empty text.
  ASSERT_FALSE(grandchild.empty());
  // Gone, or a zombie waiting for its new parent to reap it.
  auto alive = [&] {
    const std::string stat = ReadFile("/proc/" + std::to_string(std::stoi(grandchild)) + "/stat");
    // The name in parentheses may itself contain blanks or parentheses, so the search runs from
    // the end; the state letter follows two characters later. A vanished process reads as empty
    // text and counts as gone.
    const size_t close = stat.rfind(')');
    return close != std::string::npos && stat.compare(close + 2, 1, "Z") != 0;
  };
  // Allows about one second for the kill to take effect.
  for (int i = 0; i < 100 && alive(); ++i) usleep(10000);
  EXPECT_FALSE(alive());
  // Output capture stops at the limit as well.
  std::string output;
  EXPECT_EQ(amb::RunCommand({"/bin/sh", "-c", "echo x; exec sleep 30"}, options, &output), amb::kRunTimedOut);
  EXPECT_EQ(amb::RunCommand({"/bin/sh", "-c", "exit 5"}, options), 5);
}
