// Start-up pieces of the redfish program: the options, the configuration
// file, the session-mode setting and the pid file.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "common/testsupport/test_env.h"
#include "redfish/config.h"
#include "redfish/redfish_main.h"

namespace {

// ParseRedfishOptions over `args` (after the program name).
bool Parse(std::vector<std::string> args, RedfishOptions& options, char* bad = nullptr) {
  // The list is taken by value, so the caller's copy stays as it was. The name goes in before any
  // pointer is taken, because the insertion moves the strings and would leave earlier pointers
  // stale.
  args.insert(args.begin(), "redfish");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // As in main, argv ends with a null that the count passed below leaves out.
  argv.push_back(nullptr);
  char c = 0;
  // Keeps getopt from printing its own message to stderr for inputs that are meant to fail.
  opterr = 0;
  const bool ok = ParseRedfishOptions(static_cast<int>(args.size()), argv.data(), options, c);
  if (bad) *bad = c;
  return ok;
}

// -v sets both masks and -q clears the console's alone, so the order shows there: "-q -v 3" ends
// at 3 and 3, "-v 3 -q" at 0 and 3. The number's prefix picks its base, so 010 is 8.
TEST(RedfishOptions, MasksAreAppliedInOrder) {
  struct Case {
    std::vector<std::string> args;
    int console, syslog;
  } cases[] = {
      {{}, 7, 7},
      {{"-q", "-v", "3"}, 3, 3},
      {{"-v", "3", "-q"}, 0, 3},
      {{"-v", "0x1f"}, 31, 31},
      {{"-v", "010"}, 8, 8},
  };
  for (const Case& c : cases) {
    RedfishOptions o;
    ASSERT_TRUE(Parse(c.args, o));
    EXPECT_EQ(o.consoleMask, c.console);
    EXPECT_EQ(o.syslogMask, c.syslog);
  }
}

// The count of -a decides, not the file's value: one gives "false", and two give "true" even over
// a file that says false. Without -a the file's value stands, or stays empty when the file has
// none.
TEST(RedfishOptions, SessionToggleOverridesTheFile) {
  amb::testsupport::TempRoot root("amb_redfish_opts");
  struct Case {
    const char* file;
    std::vector<std::string> args;
    std::string mode;
  } cases[] = {
      {"USE_SESSION_MODEL true\n", {"-a"}, "false"},
      {"USE_SESSION_MODEL false\n", {"-a", "-a"}, "true"},
      {"USE_SESSION_MODEL false\n", {}, "false"},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    root.Write("/redfish.conf", c.file);
    Config config;
    ASSERT_TRUE(config.LoadFile(root("/redfish.conf")));
    RedfishOptions o;
    ASSERT_TRUE(Parse(c.args, o));
    ApplyOptionOverrides(o, config);
    EXPECT_EQ(config.Lookup("USE_SESSION_MODEL"), c.mode);
  }
  RedfishOptions o;
  ASSERT_TRUE(Parse({"-s", "/s.xml", "-h", "10.0.0.1", "-c", "/c.conf"}, o));
  Config config;
  // Set beforehand to show that -s replaces a value that is already there.
  config.Set("SCHEMA_FILE", "/etc/other.xml");
  ApplyOptionOverrides(o, config);
  EXPECT_EQ(config.Lookup("SCHEMA_FILE"), "/s.xml");
  EXPECT_EQ(config.Lookup("REMOTE_IP"), "10.0.0.1");
  EXPECT_EQ(o.configFile, "/c.conf");
}

TEST(RedfishOptions, UnknownOptionOrMissingArgument) {
  // The first element spells out its type because the loop's list takes its element type from it.
  // -c and -v fail here for lack of their argument, with the same '?' as the unknown -x.
  for (std::vector<std::string> args : {std::vector<std::string>{"-x"}, {"-c"}, {"-v"}}) {
    RedfishOptions o;
    char bad = 0;
    EXPECT_FALSE(Parse(args, o, &bad)) << args[0];
    EXPECT_EQ(bad, '?');
  }
}

TEST(RedfishConfig, FirstTwoWordsOfEachLineFirstEntryWins) {
  amb::testsupport::TempRoot root("amb_redfish_conf");
  root.Write("/redfish.conf",
             "REDFISH_PORT 8080 and more\n"
             "LONE\n"
             "\t SCHEMA_FILE\t/x.xml\n"
             "REDFISH_PORT 9090\n"
             "# comment words\n"
             "EMPTY \"\"\n");
  Config config;
  ASSERT_TRUE(config.LoadFile(root("/redfish.conf")));
  EXPECT_EQ(config.Lookup("REDFISH_PORT"), "8080");
  EXPECT_EQ(config.Lookup("LONE"), "");
  EXPECT_EQ(config.Lookup("SCHEMA_FILE"), "/x.xml");
  // A '#' gets no special treatment: it is the first word of its line and so a key like any other.
  // Keys also keep their case, as the next lookup shows.
  EXPECT_EQ(config.Lookup("#"), "comment");
  EXPECT_EQ(config.Lookup("redfish_port"), "");
  EXPECT_EQ(config.Get("MISSING", "d"), "d");
  // Unlike a repeated line in the file, Set replaces the entry that is there.
  config.Set("REDFISH_PORT", "1");
  EXPECT_EQ(config.Lookup("REDFISH_PORT"), "1");
  EXPECT_EQ(config.Get("REDFISH_PORT", "4789"), "1");
  config.Set("NEW", "");
  EXPECT_EQ(config.Get("NEW", "d"), "d");  // an empty value counts as absent

  // A failed load returns null but still leaves a singleton behind, one without entries from the
  // file, so lookups through it give "".
  EXPECT_EQ(Config::Load(root("/missing.conf")), nullptr);
  ASSERT_NE(Config::singleton_ptr, nullptr);
  EXPECT_EQ(Config::singleton_ptr->Lookup("REDFISH_PORT"), "");
  EXPECT_EQ(Config::Load(root("/redfish.conf")), Config::singleton_ptr);
}

TEST(RedfishConfig, OnlyFalseIsSessionless) {
  amb::testsupport::LogCapture capture(EAL_ZONE_ERROR);
  EXPECT_TRUE(SessionModeFor("true"));
  EXPECT_FALSE(SessionModeFor("false"));
  EXPECT_EQ(capture.Text(), "");
  EXPECT_TRUE(SessionModeFor("True"));
  EXPECT_TRUE(SessionModeFor("False"));
  EXPECT_EQ(amb::testsupport::LogCapture::Count("*** Invalid USE_SESSION_MODEL value \"True\", session mode kept"), 1);
}

TEST(RedfishPidFile, StartsUnlessAnotherRedfishRunsUnderTheStoredPid) {
  amb::testsupport::TempRoot root("amb_redfish_pid");
  // Makes the directory without a pid file in it, which the first case below needs.
  root.Write("/var/run/.keep", "");
  const std::string own = std::to_string(getpid()) + "\n";
  // A live process that is not this program (pid reuse). Until its exec
  // the child is still this program: the pipe's end that the exec closes
  // tells when it is done.
  int execDone[2];
  ASSERT_EQ(pipe2(execDone, O_CLOEXEC), 0);
  const pid_t other = fork();
  if (other == 0) {
    execl("/bin/sleep", "sleep", "30", nullptr);
    // If the exec fails, the child must end here and not run on through the parent's test. Its
    // exit closes the pipe too, so the parent does not hang.
    _exit(127);
  }
  // The parent's own write end has to go first, or the read below would never see the end of the
  // pipe.
  close(execDone[1]);
  char byte;
  while (read(execDone[0], &byte, 1) < 0 && errno == EINTR) {
  }
  close(execDone[0]);
  struct Case {
    std::string stored;
    int result;
  } cases[] = {
      {"", 0},
      {"garbage\n", 0},
      {own, 0},
      {"4194303\n", 0},  // no such process
      {std::to_string(other) + "\n", 0},
  };
  // The order matters: the empty case writes nothing and so runs with no pid file, while each
  // later case overwrites the one left by the call before it.
  for (const Case& c : cases) {
    if (!c.stored.empty()) root.Write("/var/run/redfish.pid", c.stored);
    EXPECT_EQ(CheckPidFile(), c.result) << c.stored;
    EXPECT_EQ(root.Read("/var/run/redfish.pid"), own) << c.stored;
  }
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
  // A live process of this same program counts.
  const pid_t twin = fork();
  if (twin == 0) {
    pause();
    _exit(0);
  }
  // The number is read up to the blank, so the text after it does not hide the running twin.
  root.Write("/var/run/redfish.pid", std::to_string(twin) + " trailing\n");
  EXPECT_EQ(CheckPidFile(), 1);
  kill(twin, SIGKILL);
  waitpid(twin, nullptr, 0);
}

}  // namespace
