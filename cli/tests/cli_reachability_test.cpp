// reachability against the controller: the table's words, the defaults of
// the parameters left out, and the refused words that add nothing.
#include <algorithm>
#include <fstream>

#include "cli/tests/cli_fixture.h"

namespace ambcli::test {
namespace {

class Reachability : public BoardFixture {
 protected:
  // Every host answers the board's ping.
  void BeforeStart() override {
    const std::string ping = root_ + "/sim-bin/ping";
    // The stream is a temporary, so the script is written and closed at the end of this statement,
    // before anything can run it. Exit status 0 is ping's sign for an answer.
    std::ofstream(ping) << "#!/bin/sh\nexit 0\n";
    // A newly written file has no execute permission, and without it the script could not be
    // started.
    chmod(ping.c_str(), 0755);
  }
};

TEST_F(Reachability, EntriesAndRefusedWords) {
  // The rows run in order on one table, so each depends on what the earlier ones left. A "*" takes
  // the default: "* * 10 * *" is listed as 3:4:10:3:60. The update gives only "0x7", read as
  // hexadecimal, and the entry becomes 7:4:5:3:60, where the earlier 10 has gone back to 5. The
  // second delete fails because the entry is already gone.
  RunCases({
      {{"reachability"}, "Count of destinations: 0\n"},
      {{"reachability", "add", "127.0.0.1", "*", "*", "10", "*", "*", "disable"}, "Added 127.0.0.1 as destination 1\n"},
      {{"reachability", "list"}, "Count of destinations: 1\n1:\"127.0.0.1\":3:4:10:3:60:Disabled\n"},
      {{"reachability", "add", "127.0.0.1", "5", "x"}, "client -- unsuccessful count expected: \"x\"\n", 255},
      {{"reachability", "add", "127.0.0.2", "1", "2", "3", "4", "5", "maybe"},
       "client -- incorrect parameter ('enable' or 'disable' expected) \"maybe\"\n", 255},
      {{"reachability", "add"}, "client -- missing destination\n", 255},
      {{"reachability", "list", "extra"}, "client -- too many parameters for the command: \"extra\"\n", 255},
      {{"reachability", "update", "1"}, "client -- missing destination\n", 255},
      {{"reachability", "delete", "one"}, "client -- entry id expected: \"one\"\n", 255},
      {{"reachability", "enable"}, "client -- missing entry id\n", 255},
      {{"reachability", "bogus"}, "ambcli -- unknown command \"bogus\"\n", 255},
      {{"reachability"}, "Count of destinations: 1\n1:\"127.0.0.1\":3:4:10:3:60:Disabled\n"},
      // An update replaces the whole entry: what is left out takes the
      // defaults, not the old values.
      {{"reachability", "set", "1", "127.0.0.3", "0x7"}, "Operation completed successfully\n"},
      {{"reachability", "disable", "1"}, "Operation completed successfully\n"},
      {{"reachability", "list"}, "Count of destinations: 1\n1:\"127.0.0.3\":7:4:5:3:60:Disabled\n"},
      {{"reachability", "remove", "1"}, "Operation completed successfully\n"},
      {{"reachability", "delete", "1"},
       "client -- DoRpc on ambServerReachabilityDelete returned INVALID_PARAMS (-1009)\n", 255},
      {{"reachability"}, "Count of destinations: 0\n"},
  });
}

// An enabled entry shows its state once the controller has pinged it.
TEST_F(Reachability, EnabledEntryShowsItsState) {
  // No state word is given, and the entry is enabled by default.
  RunCases({{{"reachability", "add", "127.0.0.1", "1", "1", "1", "1", "1"}, "Added 127.0.0.1 as destination 1\n"}});
  std::string list;
  // The lambda stores each answer in `list`, so after the wait the last one is at hand for the
  // exact comparison, and a timeout shows what the table looked like instead.
  amb::testsupport::WaitFor([&] { return (list = Run({"reachability"})).find("/Reachable\n") != std::string::npos; },
                            kWait);
  EXPECT_EQ(list, "Count of destinations: 1\n1:\"127.0.0.1\":1:1:1:1:1:Enabled/Reachable\n");
}

// Each of the three network words has its own help text.
TEST_F(Reachability, HelpTexts) {
  RunCases({{{"help", "reachability"},
             "Manages server reachability table\nSubcommands include\n"
             "  [list] - shows all entries of the reachability table\n"
             "  add <server> [<param1> [<param2> ...]] - adds a new entry into the\n\t reachability table. All parameters "
             "except the server name (or address)\n\t are optional and can be omitted\n"
             "  (update | set) <entry> <server> <param1> [<param2> ...] - modifies\n\t the existing entry\n"
             "  enable <entry> - enables the existing entry\n  disable <entry> - disables the existing entry\n"
             "  (delete | remove) <entry> - deletes the existing entry from the reachability table\n"}});
  const std::string netconf = Run({"help", "netconf"});
  EXPECT_EQ(netconf.rfind("Manages network configuration on the low level\nSubcommands include\n", 0), 0u);
  // The number of lines is fixed as well, so a line added to or lost from the help fails here even
  // though the text itself is not compared.
  EXPECT_EQ(std::count(netconf.begin(), netconf.end(), '\n'), 25);
  // The topic is given in capitals and must still find its text.
  const std::string srvconf = Run({"help", "SRVCONF"});
  EXPECT_EQ(srvconf.rfind("Manages the configuration of the services\nSubcommands include\n", 0), 0u);
  EXPECT_NE(srvconf.find("\n  enforce_https [<status>] - shows, or sets, whether the HTTPS protocol is enforced\n"
                         "      <status> ::= true | false\n"),
            std::string::npos);
  EXPECT_EQ(std::count(srvconf.begin(), srvconf.end(), '\n'), 32);
}

}  // namespace
}  // namespace ambcli::test
