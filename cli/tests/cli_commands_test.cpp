// ambcli's one-command mode against a controller on the simulated board:
// exit statuses, the privileged commands and what they hand to the board's
// tools.
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <tuple>

#include "cli/tests/cli_fixture.h"

namespace ambcli::test {
namespace {

namespace fs = std::filesystem;

// Runs ambcli one command at a time against a simulated board and checks three things: the exit
// status, the printed text and what is left under a temporary root. That root stands in for the
// device's file system, so the stick, the controller's data and the logs are plain directories in
// it. Printed paths leave the root out, while the tool log shows the full path handed to a tool.
// The log and the files last for a whole test, so later runs in a test build on earlier ones and
// the order of calls matters.
std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Uses a bare temporary root and starts no controller. The bad number must be reported straight
// after the banner, with no connection error before it.
TEST(AmbcliWithoutController, WordsThatNeedNoSession) {
  amb::testsupport::TempRoot root("amb_cli_nc");
  RunResult r = RunProgram({kAmbcli, "debug", "abc"}, root.path());
  // An exit value of -1 arrives as 255, because only its low eight bits reach the parent process.
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.output, "KTR Command Line Interpreter\nclient -- integer number expected: \"abc\"\n");
}

// Adds nothing to the board fixture; it only gives these tests their own suite name.
class Commands : public BoardFixture {};

TEST_F(Commands, HelpListsEveryWord) {
  RunResult r = Ambcli({"help"});
  EXPECT_EQ(r.status, 0);
  // The list is alphabetical and not the same as the set of words that run here: "quit" is listed
  // yet unknown in one-command mode, and "testflags" runs without being listed.
  const char* const words[] = {
      "action", "alarm", "config", "config_write", "control", "debug", "device", "discover", "drivers",
      "expression", "factory_reset", "filter", "firewall", "global", "group", "help", "inventory", "ipdu",
      "ldap", "loginrestrictions", "lua", "modbus", "named_action", "netconf", "periodic", "quit",
      "reachability", "reboot", "resource", "restart", "restricted_service_agreement", "role", "role_firewall",
      "sel", "sensor", "session", "srvconf", "sslcert", "syslog", "system", "terminate", "upgrade", "user",
      "verify_expression", "verify_filter", "wlan"};
  // Built in full and compared for equality, so a missing, extra or misplaced word fails the test.
  std::string list = "KTR Command Line Interpreter\nCommand set:\n";
  for (const char* w : words) list += std::string("  ") + w + "\n";
  EXPECT_EQ(r.output, list);
  // A word without a help text of its own prints the list too.
  for (const char* word : {"help", "nosuch"}) {
    // The third word must not change the answer: help looks only at the word right after it.
    r = Ambcli({"help", word, "ignored"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, list) << word;
  }
  // The security words' texts: first and last lines.
  for (const auto& [word, first, last] : std::vector<std::tuple<const char*, const char*, const char*>>{
           {"role_firewall", "Manages the role-based firewall\n", "      <policy> ::= allow | deny\n"},
           {"loginrestrictions", "Manages the login restrictions\n", "  loginrestrictions unlock <user> - unlocks the user specified\n"},
           {"sslcert", "Manages SSL certificates and certificate sign requests (CSR)\n",
            "\t to a local file, scp protocol is supported\n"},
           {"User", "Manages users\n", "\t or deletes all the SSH keys for the user\n"},
           {"role", "Manages the user's roles\n", "\t removes the specified privileges to the specified role\n"},
           {"LDAP", "Manages the LDAP service\n",
            "  <parameters> - sets the LDAP service configuration and enables the service\n"},
           {"global", "Manages global configuration information\n",
            "  lua timeout [<timeout>] - shows, or sets, the Lua timeout parameter,\n\t in milliseconds\n"}}) {
    // "User" and "LDAP" are typed with capitals on purpose, since help has to find its topics
    // without regard to case.
    r = Ambcli({"help", word});
    // rfind with position 0 can match only at the very start, so this is a prefix test that does
    // not scan the rest of the text.
    EXPECT_EQ(r.output.rfind(kBanner + first, 0), 0u) << r.output;
    EXPECT_TRUE(r.output.ends_with(last)) << r.output;
  }
  r = Ambcli({"help", "Config"});
  EXPECT_NE(r.output.find("Saves and loads the device configuration\n"), std::string::npos);
  r = Ambcli({"help", "sensor"});
  // The banner is 29 characters long with its newline, so finding the text at index 29 proves that
  // nothing is printed between the two.
  EXPECT_EQ(r.output.find("Manages sensors\nSubcommands include\n  [list [<res id>] - "), std::string("KTR Command Line Interpreter\n").size()) << r.output;
  EXPECT_NE(r.output.find("\n      <severity>::= crt | mjr | mnr | info | ok | debug | all\n"), std::string::npos);
}

// Checks that words are matched whole, never as abbreviations, and that the message names the word
// that failed at its own level: "nosuch" and not "system" for a bad subcommand.
TEST_F(Commands, UnknownWordsAndPlaceholders) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // "quit" stands in the help list but has no meaning for a single command, so here it is refused
  // like a misspelt word.
  const Case cases[] = {
      {{"quit"}, "ambcli -- unknown command \"quit\"\n"},
      {{"sens"}, "ambcli -- unknown command \"sens\"\n"},
      {{"system", "nosuch"}, "ambcli -- unknown command \"nosuch\"\n"},
      {{"config", "bogus"}, "ambcli -- unknown command \"bogus\"\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = Ambcli(c.args);
    EXPECT_EQ(r.status, 255) << c.args[0];
    EXPECT_EQ(r.output, "KTR Command Line Interpreter\n" + c.line) << c.args[0];
  }
  // Subcommands ignore case as well, and without a further argument this one shows the setting and
  // succeeds.
  const RunResult language = Ambcli({"system", "LANGUAGE"});
  EXPECT_EQ(language.status, 0);
  EXPECT_EQ(language.output, "KTR Command Line Interpreter\nCurrent language: English\n");
}

// Each row is a run of its own, so a value that one row sets and another reads has to outlive the
// process that set it.
TEST_F(Commands, BuiltInsAndForcedWrites) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string pattern;  // the output after the banner
  };
  // The first two rows depend on their order: 0x10 is stored by one run and read back as 16 by the
  // next. The status row accepts either state, as the write may or may not be finished when it is
  // asked about.
  const Case cases[] = {
      {{"testflags", "0x10"}, 0, ""},
      {{"testflags"}, 0, "Current debug flags: 16 \\(0x10\\)\n"},
      {{"testflags", "x"}, 255, "client -- integer number expected: \"x\"\n"},
      {{"session", "list"}, 255, "client -- unknown subcommand: \"list\"\n"},
      {{"session"}, 0, ""},  // no other session is open
      {{"debug"}, 0, "Current debug level: [0-9]+ .*\n"},
      {{"config_write"}, 255, "client -- Subcommand \\(start, status\\) expected for the command \"config_write\"\n"},
      {{"config_write", "start", "rules"}, 0, "Reservation id: [0-9]+\n"},
      {{"config_write", "start", "rules", "all"}, 255, "client -- Incorrect option name: \"all\"\n"},
      {{"config_write", "start", "0x12x"}, 255, "client -- Option Mask expected: \"0x12x\"\n"},
      {{"config_write", "status", "12x"}, 255, "client -- Reservation ID expected: \"12x\"\n"},
      {{"config_write", "status", "1"}, 0,
       "Configuration write status for reservation Id 1: (Completed|In Progress/Not Started)\n"},
      {{"config", "update_count"}, 0, "Configuration update count: [0-9]+\n"},
      {{"system"}, 255, "ambcli - a system command is expected\n"},
      {{"system", "language", "klingon"}, 255, "ambcli - unsupported language: klingon\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = Ambcli(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << "\n" << r.output;
    // regex_match must cover the whole output, so an empty pattern means that nothing may follow
    // the banner.
    EXPECT_TRUE(std::regex_match(r.output, std::regex("KTR Command Line Interpreter\n" + c.pattern)))
        << c.args[0] << "\n" << r.output;
  }
}

// The last word is the target and the words before it choose what to save. A bare name goes to the
// stick and gets the suffix ".cfg.tgz", so "backup" becomes backup.cfg.tgz.
TEST_F(Commands, ConfigSaveByNamesToTheStick) {
  const RunResult r = Ambcli({"config", "save", "network", "users", "backup"});
  EXPECT_EQ(r.status, 0) << r.output;
  // The closing $ makes the "saved as" line the last one, so nothing may be printed after it.
  EXPECT_TRUE(std::regex_search(r.output, std::regex("Reservation id: [0-9]+\nConfiguration write complete in [0-9]+ "
                                                     "ms\nConfiguration saved as: /mnt/usb/backup.cfg.tgz\n$")))
      << r.output;
  EXPECT_TRUE(fs::is_regular_file(root_ + "/mnt/usb/backup.cfg.tgz"));
  // The whole log is compared: the stick is mounted once, released once, and no other tool runs.
  // Both calls run as uid 0.
  EXPECT_EQ(ToolLog(), "usb uid=0 [mount]\nusb uid=0 [umount]\n");
  // The archive is first packed under /tmp and must not stay there. Other files in that directory
  // are tolerated, config_saved_1.tgz is not.
  EXPECT_TRUE(fs::is_empty(root_ + "/tmp") || !fs::exists(root_ + "/tmp/config_saved_1.tgz"));
}

// Here a numeric mask takes the place of the section names, and a target with a host goes out
// through scp instead of onto the stick.
TEST_F(Commands, ConfigSaveToAHostWithScp) {
  const RunResult r = Ambcli({"config", "save", "0x12", "host:dir/"});
  EXPECT_EQ(r.status, 0) << r.output;
  std::smatch m;
  // The number in the archive's name is not fixed, so it is captured here and used to build the
  // real path for the checks below.
  ASSERT_TRUE(std::regex_search(r.output, m, std::regex("\nscp /tmp/config_saved_([0-9]+).tgz host:dir/\n")))
      << r.output;
  const std::string archive = root_ + "/tmp/config_saved_" + m[1].str() + ".tgz";
  // "--" ends scp's options, so neither path after it can be read as one. The comparison covers
  // the whole log, which also proves that the stick was not mounted for a remote target.
  EXPECT_EQ(ToolLog(), "scp uid=0 [--] [" + archive + "] [host:dir/]\n");
  // The packed archive is only a stage on the way to the host and has to be removed once scp is
  // done.
  EXPECT_FALSE(fs::exists(archive));
}

TEST_F(Commands, ShellTextInATargetStaysOneFileName) {
  // An empty working directory of its own: if a shell ever ran the target, "touch p-t26" would
  // leave its file here, where the last check would find it.
  const std::string cwd = root_ + "/cwd";
  fs::create_directories(cwd);
  const RunResult r = Ambcli({"config", "save", "all", "x;touch p-t26"}, cwd);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Configuration saved as: /mnt/usb/x;touch p-t26.cfg.tgz\n"), std::string::npos);
  // Exactly one entry, with the semicolon and the blank kept in its name, shows that the target
  // was neither split nor interpreted.
  EXPECT_EQ(Files(root_ + "/mnt/usb"), std::vector<std::string>{"x;touch p-t26.cfg.tgz"});
  EXPECT_TRUE(fs::is_empty(cwd));
}

// Every refusal has to come before any side effect, so the test checks the message and then that
// no reservation was made, no copying tool ran and no file appeared.
TEST_F(Commands, OptionsAndPathsOffTheStickAreRefusedBeforeAnyCopy) {
  fs::create_directories(root_ + "/mnt/usb");
  fs::create_symlink(root_ + "/etc", root_ + "/mnt/usb/out");
  // A directory beside the stick whose name begins as the stick's does.
  fs::create_directories(root_ + "/mnt/usb-other");
  // The link resolves to /mnt/usb-other, which also begins with the text "/mnt/usb". A comparison
  // without the separator after the stick's path would take other/x for a file on the stick.
  fs::create_symlink(root_ + "/mnt/usb-other", root_ + "/mnt/usb/other");
  struct Case {
    std::vector<std::string> args;
    std::string typed;
  };
  // The rows cover each command that copies, with a leading '-', with ".." and with links. A ':'
  // does not help an option through: "-oProxyCommand=x:y" looks like a host and path but is
  // refused for its dash.
  const Case cases[] = {
      {{"config", "save", "0x12", "-oProxyCommand=x:y"}, "-oProxyCommand=x:y"},
      {{"config", "save", "all", "../x"}, "../x"},
      {{"config", "save", "all", "out/x"}, "out/x"},  // a link leading off the stick
      {{"config", "save", "all", "other/x"}, "other/x"},
      // scp would copy these locally: they are paths under the stick, and
      // ".." below a missing directory leads nowhere known.
      {{"config", "save", "all", "/tmp/a:/../../x"}, "/tmp/a:/../../x"},
      {{"config", "load", "-F/etc/x:y"}, "-F/etc/x:y"},
      {{"config", "load", "../../etc/shadow"}, "../../etc/shadow"},
      {{"upgrade", "-x"}, "-x"},
      {{"upgrade", "../image.img"}, "../image.img"},
      {{"lua", "add", "-oProxy=x:/a.lua"}, "-oProxy=x:/a.lua"},
      {{"lua", "add", "out/a.lua"}, "out/a.lua"},
      {{"syslog", "save", "-r"}, "-r"},
      {{"syslog", "save", "../log.gz"}, "../log.gz"},
  };
  for (const Case& c : cases) {
    const RunResult r = Ambcli(c.args);
    EXPECT_EQ(r.status, 255) << c.typed;
    // Searched for and not compared whole, because a command may print other lines before it
    // refuses.
    EXPECT_NE(r.output.find("client -- Option is not allowed: \"" + c.typed + "\"\n"), std::string::npos)
        << r.output;
    // A reservation id would mean that the controller had already been asked to write the
    // configuration for a target that is then refused.
    EXPECT_EQ(r.output.find("Reservation id"), std::string::npos) << c.typed;
  }
  // The log spans all the rows. Only scp and rupgrade are ruled out; mounting the stick in order
  // to check a path is allowed.
  const std::string log = ToolLog();
  EXPECT_EQ(log.find("scp"), std::string::npos) << log;
  EXPECT_EQ(log.find("rupgrade"), std::string::npos) << log;
  // Only the two links made above may be on the stick, so no row left a file there, not even a
  // partial one.
  EXPECT_EQ(Files(root_ + "/mnt/usb"), (std::vector<std::string>{"other", "out"}));
  EXPECT_TRUE(fs::is_empty(root_ + "/mnt/usb-other"));
  // This is where "out/x" would have landed if the link had been followed, with the suffix that
  // config save adds.
  EXPECT_FALSE(fs::exists(root_ + "/etc/x.cfg.tgz"));
  // Neither refused load may leave a package behind, since this is the place that config load
  // copies to.
  EXPECT_FALSE(fs::exists(root_ + "/var/nvdata/config/config_update.tgz"));
}

// Targets with a ':' that names no host are files on the stick, for every
// command that copies; a real host still gets scp.
TEST_F(Commands, ColonTargetsWithoutAHostStayOnTheStick) {
  fs::create_directories(root_ + "/mnt/usb");
  // Stored with the full suffix because config load adds ".cfg.tgz" to the typed name, so ":c"
  // finds ":c.cfg.tgz".
  std::ofstream(root_ + "/mnt/usb/:c.cfg.tgz") << "archive";
  fs::create_directories(root_ + "/var/nvdata/lua_src");
  // Gives "lua upload a" something to send; the command adds ".lua" to the bare name.
  std::ofstream(root_ + "/var/nvdata/lua_src/a.lua") << "return 2\n";
  struct Case {
    std::vector<std::string> args;
    std::string shown;  // the line that names the copy on the stick
    std::string file;   // what the stick holds afterwards
  };
  // The load stays last: it restarts the controller, and config save before it needs the
  // controller running.
  const Case cases[] = {
      {{"syslog", "save", ":x"}, "Debug log saved in: /mnt/usb/:x\n", ":x"},
      {{"config", "save", "all", ":y"}, "Configuration saved as: /mnt/usb/:y.cfg.tgz\n", ":y.cfg.tgz"},
      {{"lua", "upload", "a", ":z.lua"}, "USB Flash drive is the source\n", ":z.lua"},
      {{"syslog", "save", "me@host:logs/"}, "scp ", ""},
      {{"config", "load", ":c"}, "USB Flash drive is the source\n", ":c.cfg.tgz"},  // restarts the controller
  };
  for (const Case& c : cases) {
    const RunResult r = Ambcli(c.args);
    EXPECT_EQ(r.status, 0) << c.args[1] << "\n" << r.output;
    EXPECT_NE(r.output.find(c.shown), std::string::npos) << r.output;
    // An empty name marks the row with a real host, which leaves nothing on the stick to look for.
    if (!c.file.empty()) {
      EXPECT_TRUE(fs::is_regular_file(root_ + "/mnt/usb/" + c.file)) << c.file;
    }
  }
  // The contents prove that the load read the file with the leading ':' from the stick.
  EXPECT_EQ(Read("/var/nvdata/config/config_update.tgz"), "archive");
  const std::vector<std::string> scp = ToolCalls("scp");  // only the host's copy
  ASSERT_EQ(scp.size(), 1u) << ToolLog();
  // Cuts out the last bracketed argument, from " [" to the end of the line, so the temporary
  // source path before it need not be known.
  EXPECT_EQ(scp[0].substr(scp[0].rfind(" [")), " [me@host:logs/]");
}

// Loading only puts the package in place under a fixed name and asks for a restart. The text
// "archive" is no real package and still succeeds, so the command does not look into the file.
TEST_F(Commands, ConfigLoadCopiesThePackageAndRestarts) {
  fs::create_directories(root_ + "/mnt/usb");
  std::ofstream(root_ + "/mnt/usb/mycfg.cfg.tgz") << "archive";
  const RunResult r = Ambcli({"config", "load", "mycfg"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("USB Flash drive is the source\nKTR firmware restart request has been issued\n"),
            std::string::npos)
      << r.output;
  // Equal contents show that the file itself was copied, whatever its name on the stick was.
  EXPECT_EQ(Read("/var/nvdata/config/config_update.tgz"), "archive");
}

// A failing upgrade tool must fail the command too, and the stick has to be released all the same.
TEST_F(Commands, FailedUpgradeIsReportedAndFails) {
  // Makes the simulated rupgrade end with status 1; in the next test, which does not write this
  // file, the upgrade succeeds.
  std::ofstream(root_ + "/sim-bin/rupgrade.status") << "1\n";
  const RunResult r = Ambcli({"upgrade", "image.img"});
  EXPECT_EQ(r.status, 255);
  // The printed command line shows the paths as the device knows them, and both spaces before the
  // image belong to the expected text.
  EXPECT_EQ(r.output,
            "KTR Command Line Interpreter\nUSB Flash drive as a source\n"
            "Running: rupgrade -k /var/data/public.key  /mnt/usb/image.img\n");
  // The umount after the failed rupgrade is the point here: without it, a failed upgrade would
  // leave the stick mounted.
  EXPECT_EQ(ToolLog(), "usb uid=0 [mount]\nrupgrade uid=0 [-k] [" + root_ + "/var/data/public.key] [" + root_ +
                           "/mnt/usb/image.img]\nusb uid=0 [umount]\n");
  EXPECT_EQ(Events({"fumi", "fumi"}), (std::vector<std::string>{"fumi", "fumi"}));  // 5, then 8

  // With -i only the information run: no reports, and still a failure.
  const RunResult info = Ambcli({"upgrade", "-i", "host:/image.img"});
  EXPECT_EQ(info.status, 255);
  EXPECT_NE(info.output.find("Running: rupgrade -k /var/data/public.key  -i host:/image.img\n"), std::string::npos);
  // The count is still the two reports of the first run, so the run with -i added none.
  EXPECT_EQ(Events({"fumi", "fumi"}).size(), 2u);
}

// Success takes two runs of the tool. -f goes to the first, which takes the image; -e and -c are
// held back for the second, which adds -a. The order in which they were typed does not matter.
TEST_F(Commands, UpgradeActivatesWithTheChosenFlags) {
  const RunResult r = Ambcli({"upgrade", "-e", "-c", "-f", "host:/fw.img"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Running: rupgrade -k /var/data/public.key  -f host:/fw.img\nRunning: rupgrade -e -c -a\n"),
            std::string::npos)
      << r.output;
  // Three reports, against two for the failed upgrade above.
  EXPECT_EQ(Events({"fumi", "fumi", "fumi"}), (std::vector<std::string>{"fumi", "fumi", "fumi"}));  // 5, 9, 27
  // The image comes from a host, so the stick must be neither mounted nor released.
  EXPECT_EQ(ToolLog().find("usb"), std::string::npos);
}

// Follows the script directory from empty to filled and back. Names work with or without ".lua":
// "rule" is viewed and "rule.lua" is deleted.
TEST_F(Commands, LuaRepository) {
  // The suffix is added before the lookup, so the message shows nosuch.lua, and deleting an absent
  // file is a failure.
  RunResult r = Ambcli({"lua", "delete", "nosuch"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.output, "KTR Command Line Interpreter\n\n\tFile is absent: \"/var/nvdata/lua_src/nosuch.lua\"\n");

  r = Ambcli({"lua"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("\t[EMPTY]\n"), std::string::npos) << r.output;
  // Opening a file creates no directories, so lua_src has to exist by now. The test with the ':'
  // targets writes before any command has run and therefore creates it first.
  std::ofstream(root_ + "/var/nvdata/lua_src/rule.lua") << "return 1\n";
  r = Ambcli({"lua", "view", "rule"});
  EXPECT_EQ(r.output, "KTR Command Line Interpreter\n\nreturn 1\n\n");
  // ".." with ".lua" added gives "...lua". With that file really there, the refusal of ".." below
  // can only come from the check of the name and not from a missing file.
  std::ofstream(root_ + "/var/nvdata/lua_src/...lua") << "return 3\n";
  // Two dots in a row are refused anywhere in the name, even in "x..y", which would not leave the
  // directory.
  for (const char* name : {"../x", "..", "x..y"}) {
    r = Ambcli({"lua", "view", name});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.output, "KTR Command Line Interpreter\n\n\tWrong file name: \"" + std::string(name) + "\"\n");
  }
  r = Ambcli({"lua", "delete", "rule.lua"});
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(fs::exists(root_ + "/var/nvdata/lua_src/rule.lua"));
  r = Ambcli({"lua", "add", "host:a.lua"});
  EXPECT_EQ(r.output, "KTR Command Line Interpreter\nWrong path: host:a.lua\n");
}

// config and upgrade without arguments list files on the stick by suffix, subdirectories included,
// with paths relative to the stick. A linked directory is not entered, so the listing cannot show
// what lies outside.
TEST_F(Commands, StickListingsFollowNoLinks) {
  fs::create_directories(root_ + "/mnt/usb/sub");
  for (const char* f : {"a.cfg.tgz", "sub/b.cfg.tgz", "fw.img", "sub/fw.dat", "notes.txt"}) {
    std::ofstream(root_ + "/mnt/usb/" + f) << "x";
  }
  fs::create_directories(root_ + "/outside");
  std::ofstream(root_ + "/outside/c.cfg.tgz") << "x";
  // The file behind this link has a matching suffix, so only the refusal to follow links can keep
  // it out of the list.
  fs::create_directory_symlink(root_ + "/outside", root_ + "/mnt/usb/link");
  RunResult r = Ambcli({"config"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("List of configuration files in /mnt/usb/\n"), std::string::npos);
  EXPECT_NE(r.output.find("\ta.cfg.tgz\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\tsub/b.cfg.tgz\n"), std::string::npos) << r.output;
  // Neither of the two expected names contains "c.cfg.tgz", so a plain search is enough to prove
  // that the file behind the link is absent.
  EXPECT_EQ(r.output.find("c.cfg.tgz"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("fw."), std::string::npos) << r.output;
  r = Ambcli({"upgrade"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("List of files for upgrade in /mnt/usb/\n"), std::string::npos);
  EXPECT_NE(r.output.find("\tfw.img\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\tsub/fw.dat\n"), std::string::npos) << r.output;
  // The two listings must not mix: packages belong to config, and .img and .dat files to upgrade.
  EXPECT_EQ(r.output.find("cfg.tgz"), std::string::npos) << r.output;
}

// Copies scripts and logs in both directions, then reads the one log of all runs to see which tool
// got which arguments.
TEST_F(Commands, LuaAndSyslogCopiesByArgv) {
  fs::create_directories(root_ + "/mnt/usb");
  std::ofstream(root_ + "/mnt/usb/a.lua") << "return 2\n";
  RunResult r = Ambcli({"lua", "add", "a.lua"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(Read("/var/nvdata/lua_src/a.lua"), "return 2\n");
  r = Ambcli({"lua", "upload", "a", "copy.lua"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(Read("/mnt/usb/copy.lua"), "return 2\n");
  r = Ambcli({"lua", "upload", "a", "host:dir/"});
  EXPECT_EQ(r.status, 0) << r.output;
  // An absolute path without a host is refused by lua add with its own message, although the same
  // file name from the stick was accepted above.
  r = Ambcli({"lua", "add", "/tmp/a.lua"});
  EXPECT_EQ(r.output, "KTR Command Line Interpreter\nLocal paths aren't allowed: /tmp/a.lua\n");
  r = Ambcli({"syslog", "save", "host:logs/"});
  EXPECT_EQ(r.status, 0) << r.output;
  std::smatch m;
  // Part of the directory's name changes from run to run, so the path is captured here and
  // compared with what scp received.
  ASSERT_TRUE(std::regex_search(r.output, m, std::regex("\nscp (/tmp/syslog_save\\.[^/]+/syslog_save\\.gz) host:logs/\n")))
      << r.output;
  const std::string log = ToolLog();
  EXPECT_NE(log.find("scp uid=0 [--] [" + root_ + "/var/nvdata/lua_src/a.lua] [host:dir/]\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("scp uid=0 [--] [" + root_ + m[1].str() + "] [host:logs/]\n"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(root_ + m[1].str()));  // the private copy is gone
  size_t mounts = 0;
  // The search resumes one character past each hit, or it would find the same mount forever. The
  // refused /tmp/a.lua must not add a mount either.
  for (size_t at = log.find("usb uid=0 [mount]"); at != std::string::npos; at = log.find("usb uid=0 [mount]", at + 1)) {
    ++mounts;
  }
  EXPECT_EQ(mounts, 2u) << log;  // the stick for a.lua and copy.lua only, not for the hosts
}

// The older log goes first, so the unpacked text reads in the order in which it was written.
TEST_F(Commands, SyslogSaveCompressesBothLogs) {
  tempRoot_.Write("/var/log/messages.0", "old\n");
  tempRoot_.Write("/var/log/messages", "new\n");
  const RunResult r = Ambcli({"syslog", "save", "dbg.gz"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Debug log saved in: /mnt/usb/dbg.gz\n"), std::string::npos);
  gzFile gz = gzopen((root_ + "/mnt/usb/dbg.gz").c_str(), "rb");
  ASSERT_NE(gz, nullptr);
  char text[64] = {};
  // "old\n" and "new\n" are 4 bytes each, 8 in all. One byte of the zeroed buffer is held back
  // from the read, so the text stays terminated for the comparison below.
  EXPECT_EQ(gzread(gz, text, sizeof text - 1), 8);
  gzclose(gz);
  EXPECT_STREQ(text, "old\nnew\n");

  EXPECT_EQ(Ambcli({"syslog", "clear"}).status, 0);
  // Clearing empties the log but keeps the file.
  EXPECT_EQ(Read("/var/log/messages"), "");
  // With the file gone, clear has to fail instead of creating an empty log, and it reports the
  // system's reason.
  fs::remove(root_ + "/var/log/messages");
  const RunResult clear = Ambcli({"syslog", "clear"});
  EXPECT_EQ(clear.status, 255);
  EXPECT_NE(clear.output.find("Failed to truncate system log file: No such file or directory\n"), std::string::npos);
}

TEST_F(Commands, AgreementEnforcementAndEdit) {
  // Enforcement is nothing but the presence of a file: "yes", in any case, creates it and "no"
  // removes it. A second "no" has nothing to remove and fails.
  EXPECT_EQ(Ambcli({"restricted_service_agreement", "enforce", "YES"}).status, 0);
  EXPECT_TRUE(fs::exists(root_ + "/var/nvdata/config/service_agreement_enforced"));
  EXPECT_EQ(Ambcli({"restricted_service_agreement", "enforce", "no"}).status, 0);
  EXPECT_EQ(Ambcli({"restricted_service_agreement", "enforce", "no"}).status, 255);  // already absent

  // The simulated vi takes this as the text to be typed, so the edit needs no terminal.
  std::ofstream(root_ + "/sim-bin/vi.text") << "Be nice.\n";
  const RunResult edit = Ambcli({"restricted_service_agreement", "edit"});
  EXPECT_EQ(edit.status, 0) << edit.output;
  EXPECT_EQ(Read("/var/nvdata/config/service_agreement_text"), "Be nice.\n");
  struct stat st {};
  ASSERT_EQ(stat((root_ + "/var/nvdata/config/service_agreement_text").c_str(), &st), 0);
  // The mask keeps the permission bits together with the setuid, setgid and sticky bits, so the
  // mode must be exactly 0644 with none of the special bits set.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  // Shows "No" because the flag file was removed above, and the saved text is followed by one
  // extra newline.
  const RunResult show = Ambcli({"restricted_service_agreement"});
  EXPECT_EQ(show.output, "KTR Command Line Interpreter\nEnforced: No\nText:\nBe nice.\n\n");
}

}  // namespace
}  // namespace ambcli::test
