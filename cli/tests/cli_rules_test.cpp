// Rules, their actions and the named action lists, expressions and the
// alarm table, against a controller on the simulated board: what each
// command prints and its exit status, as a user runs them one line at a
// time.
#include <regex>

#include "cli/tests/cli_fixture.h"

namespace ambcli::test {
namespace {

// Adds nothing to BoardFixture; a class of its own gives these tests their suite name. Four of the
// tests start the client once per command and compare the printed text and, in places, the exit
// status, while one drives a login over a pseudo-terminal. Rules, lists and alarms live in the
// controller between commands, so within a test the order of the commands matters.
class Rules : public BoardFixture {};

// The cases form one script: each expected text depends on the commands before it, so a case moved
// or left out changes later results. Action indexes count from 0 within a list. Assigning L
// replaces the rule's own list, and unassigning does not bring the old one back: action 0 from the
// start is gone, and the next add is numbered 0 again. Converting moves the rule onto the new list
// M, as the last filter listing shows, which leaves L unused when it is deleted.
TEST_F(Rules, FiltersWithTheirOwnAndNamedActionLists) {
  RunCases({
      {{"filter", "add", "f1", "1"}, "Operation completed successfully\n"},
      {{"action", "add", "f1", "always", "command", "a\\nb"}, "Added as action 0\n"},
      {{"action", "add", "f1", "SUCCESS", "Syslog"}, "Added as action 1\n"},
      {{"filter", "show", "f1"},
       "Filter \"f1\": \"1\"\nAction list:\n    0: Always: Command: \"a\\nb\"\n    1: If successful: Syslog: \"\"\n\n"},
      {{"action", "update", "f1", "1", "failure", "mqtt"}, "Action 1 has been updated\n"},
      {{"action", "remove", "f1", "1"}, "Action 1 has been removed\n"},
      // A named list: the type and the disposition keep their meaning
      // through the named-list calls and through the rule's own view.
      {{"named_action", "create", "L"}, "Operation completed successfully\n"},
      {{"named_action", "list", "L"}, "Named action list \"L\":\nAction list:\n\n"},
      {{"named_action", "add", "L", "failure", "command", "x"}, "Added as action 0\n"},
      {{"action", "assign", "f1", "L"}, ""},
      {{"named_action", "list", "L"},
       "Named action list \"L\":\nAction list:\n    0: If unsuccessful: Command: \"x\"\n\n"},
      {{"filter", "show", "f1"}, "Filter \"f1\": \"1\"\nAction list (\"L\"):\n    0: If unsuccessful: Command: \"x\"\n\n"},
      {{"named_action", "set", "L", "0", "success", "snmptrap", "t"}, "Action 0 has been updated\n"},
      {{"action", "list", "f1"}, "Action list (\"L\"):\n    0: If successful: SNMP Trap: \"t\"\n"},
      // Unassigned, the rule starts a list of its own again.
      {{"action", "unassign", "f1"}, ""},
      {{"action", "list", "f1"}, "Action list:\n"},
      {{"action", "add", "f1", "always", "command", "a\\nb"}, "Added as action 0\n"},
      {{"action", "convert", "f1", "M"}, ""},
      {{"named_action"},
       "Named action list \"L\":\nAction list:\n    0: If successful: SNMP Trap: \"t\"\n\n"
       "Named action list \"M\":\nAction list:\n    0: Always: Command: \"a\\nb\"\n\n"},
      {{"named_action", "list", "nope"}, "Named action list not found: \"nope\"\n"},
      // Periodic expressions and event filters share names, not listings.
      {{"periodic", "add", "p1", "2", "60"}, "Operation completed successfully\n"},
      {{"periodic"}, "Periodic expression \"p1\": \"2\"; Period: 60 sec\nAction list:\n\n"},
      {{"filter", "show", "p1"}, "Filter not found: \"p1\"\n"},
      {{"periodic", "show", "f1"}, "Periodic expression not found: \"f1\"\n"},
      {{"periodic", "remove", "p1"}, "Operation completed successfully\n"},
      {{"filter"}, "Filter \"f1\": \"1\"\nAction list (\"M\"):\n    0: Always: Command: \"a\\nb\"\n\n"},
      {{"named_action", "delete_list", "L"}, "Operation completed successfully\n"},
      {{"filter", "delete", "f1"}, "Operation completed successfully\n"},
      {{"filter"}, ""},
  });
}

// The words 1, + and 2 arrive as separate arguments and are evaluated as one expression, giving 3.
// The inner quotes in the second case belong to the expression and make it a string. The filter
// "hot" is the constant 1, so it applies whatever the sensor reads, and the surplus word after its
// name is accepted.
TEST_F(Rules, ExpressionsAndTheirChecks) {
  RunCases({
      {{"expression", "1", "+", "2"}, "Result: INT64: 3\n"},
      {{"expression", "\"a\""}, "Result: String: \"a\"\n"},
      {{"filter", "add", "hot", "1"}, "Operation completed successfully\n"},
      {{"verify_filter", "3000", "1", "hot", "extra"}, "Applicable\n"},
  });
}

// The board's temperature rises above its upper major threshold (65): a
// sensor alarm of the board device (other alarms of the board may come and
// go beside it).
TEST_F(Rules, AlarmListShowAcknowledgeDelete) {
  // The hwmon file holds thousandths of a degree, so 66000 is 66 degrees, one above the threshold
  // of 65.
  tempRoot_.Write("/sys/class/hwmon/hwmon0/temp1_input", "66000\n");
  // Resource and sensor are fixed so that another alarm of the board cannot match. The groups
  // capture the id and the acknowledge state; accepting both No and Yes lets the same pattern
  // serve before and after the acknowledgement.
  const std::regex line("\\((\\d+)\\): .{19}; Severity: MAJOR; Ack: (No|Yes); Type: SENSOR; Resource: 3000; "
                        "Sensor: 1; Event State: 10\n");
  // The match results hold iterators into this string, so both are declared outside the lambda,
  // and the matches must be read before the string is assigned again.
  std::string list;
  std::smatch m;
  // Each try runs the command anew and searches the stored copy, because a match cannot be kept on
  // a temporary string. The wait's own result is not used: a failed search leaves the match empty,
  // which the next line checks.
  amb::testsupport::WaitFor([&] { return std::regex_search(list = Run({"alarm"}), m, line); }, kWait);
  ASSERT_FALSE(m.empty()) << list;
  EXPECT_EQ(m[2], "No");
  // Copied out as a string, because the later listing overwrites the text that the match points
  // into.
  const std::string id = m[1];
  const std::string one = Run({"alarm", "show", id});
  // The id is put into the pattern, so the details must be those of the alarm found in the list.
  // The Data line is optional.
  EXPECT_TRUE(std::regex_match(one, std::regex("AlarmId: " + id + "\nTimestamp: .{19}\nAlarm Severity: MAJOR\n"
                                               "Acknowledged: No\nAlarm Condition:\n    Type: SENSOR\n"
                                               "    Entity: [^\n]+\n    Resource ID: 3000\n"
                                               "    Alarm: [^\n]+\n    Sensor: 1\n    Event State: 10\n"
                                               "(    Data: \"[^\n]+\"\n)?\n")))
      << one;
  RunCases({{{"alarm", "Acknowledge", id}, ""}});
  // The same alarm is looked up afresh, to see that the acknowledgement reached the controller's
  // table and was not just accepted by the command.
  list = Run({"alarm", "list", "extra"});
  ASSERT_TRUE(std::regex_search(list, m, line)) << list;
  EXPECT_EQ(m[2], "Yes");
  // The temperature is still high at this point; what must be gone is the entry with this id, so
  // asking for it again fails with status 255.
  RunCases({
      {{"alarm", "delete", id}, "Operation completed successfully\n"},
      {{"alarm", id}, "client -- DoRpc on saHpiAlarmGet returned NOT_PRESENT (-1011)\n", 255},
  });
}

// In a login the expression is the rest of the line as typed.
TEST_F(Rules, InteractiveExpressionTakesTheLineAsTyped) {
  // A pseudo-terminal makes the client run as an interactive login with a prompt. Waiting for that
  // prompt first keeps the command from being sent too early.
  PtySession cli({kAmbcli}, root_);
  ASSERT_TRUE(cli.Expect("CLI{root}> ")) << cli.output();
  cli.Send("expression '\"a b\"'");
  // The single quotes are taken off and the double quotes stay: of the doubled quotes, the outer
  // pair is the message's and the inner pair the expression's. Lines end in \r\n because of the
  // terminal. The new prompt is part of the expected text, so quit is sent only once the command
  // is done.
  ASSERT_TRUE(cli.Expect("Calling expression with \"\"a b\"\"\r\nResult: String: \"a b\"\r\nCLI{root}> "))
      << cli.output();
  cli.Send("quit");
  EXPECT_EQ(cli.Wait(), 0);
}

// The filter f1 is not created here, yet its cases expect complaints about the arguments: a bad
// disposition, type or index is reported ahead of a missing rule. The well-formed add to "nof" is
// the contrast, as it gets as far as the controller and returns its NOT_PRESENT. An unknown word
// after filter is an unknown command, whereas after alarm it is taken for an alarm id.
TEST_F(Rules, RefusedArguments) {
  // A std::string rather than a literal, so that the cases can append to it with +.
  const std::string missing = "client -- missing ";
  RunCases({
      {{"filter", "list", "a", "b"}, "client -- too many parameters in the command: \"filter list\" \"a\"\n", 255},
      {{"filter", "add", "f"}, missing + "expression\n", 255},
      {{"filter", "frob"}, "ambcli -- unknown command \"frob\"\n", 255},
      {{"periodic", "add", "p1", "x", "60s"}, "client -- period expected: \"60s\"\n", 255},
      {{"action", "add", "f1", "sometimes", "command", "x"}, "client -- incorrect action disposition \"sometimes\"\n",
       255},
      {{"action", "add", "f1", "always", "command"}, missing + "action parameter\n", 255},
      {{"action", "update", "f1", "0", "always", "mail"}, "client -- incorrect action type \"mail\"\n", 255},
      {{"action", "update", "f1", "x", "always", "command", "y"}, "client -- action index number expected: \"x\"\n",
       255},
      {{"action", "assign", "f1"}, missing + "action list name \n", 255},
      {{"named_action", "list", "a", "b"}, "client -- too many parameters in the command: \"named list\" \"a\"\n", 255},
      {{"named_action", "add"}, missing + "action list name\n", 255},
      {{"action", "add", "nof", "always", "syslog"},
       "client -- DoRpc on ambHpiEventActionAdd returned NOT_PRESENT (-1011)\n", 255},
      {{"expression"}, missing + "expression\n", 255},
      {{"verify_expression", "1", "x", "y"}, "client -- sensor number expected: \"x\"\n", 255},
      {{"verify_filter", "1", "2"}, missing + "filter name\n", 255},
      {{"alarm", "name", "3", "12"}, missing + "event mask\n", 255},
      {{"alarm", "foo"}, "client -- alarm ID expected: \"foo\"\n", 255},
      {{"alarm", "ACK"}, missing + "alarm ID\n", 255},
  });
}

}  // namespace
}  // namespace ambcli::test
