// help: the command list and each command's help text.
#include <cstdio>
#include <initializer_list>

#include "cli/cli_commands.h"

namespace ambcli {

namespace {

// Prints the usage texts for `help` and `help <command>`. CmdHelp looks the command word up in
// kHelpTable, whose rows name the function that prints each text, with the plain command list as
// the fallback. Lines passes each string through _() as a whole and writes the result with fputs,
// so the English string is itself the translation key, and a percent sign in it would print as
// typed. Strings handed straight to fputs skip that lookup. The printing functions share no
// changing state, ignore their arguments and return 0.
void Lines(std::initializer_list<const char*> lines) {
  for (const char* line : lines) fputs(_(line), stdout);
}

// Printed in array order, so the alphabetical order is kept by hand. Nothing ties this array to
// kHelpTable: a new command needs a word here to be listed and a row there to have its own text.
// `help` is listed but has no row, so `help help` prints this list again.
const char* const kCommandList[] = {
    "action", "alarm", "config", "config_write", "control", "debug", "device", "discover", "drivers",
    "expression", "factory_reset", "filter", "firewall", "global", "group", "help", "inventory", "ipdu",
    "ldap", "loginrestrictions", "lua", "modbus", "named_action", "netconf", "periodic", "quit",
    "reachability", "reboot", "resource", "restart", "restricted_service_agreement", "role", "role_firewall",
    "sel", "sensor", "session", "srvconf", "sslcert", "syslog", "system", "terminate", "upgrade", "user",
    "verify_expression", "verify_filter", "wlan"};

// Also the help of the commands that are not there yet.
int HelpCommandList(int, char**) {
  fputs(_("Command set:\n"), stdout);
  // The words are what the user types, so they are printed untranslated; the heading above goes
  // through _().
  for (const char* word : kCommandList) printf("  %s\n", word);
  return 0;
}

// Shows the layout that the longer texts share: a summary, a heading, then entries indented by two
// spaces whose wrapped lines begin with a tab. Neighbouring literals without a comma join into one
// string, so the `save` entry is a single translation key although it spans two source lines. A
// comma added or lost there still compiles but changes the keys, and the lookup no longer finds
// the old translation.
int HelpConfig(int, char**) {
  Lines({"Saves and loads the device configuration\n", "Subcommands include\n",
         "  list - prints list of configuration files in USB Flash drive mount point\n",
         "  load <URL> - loads and applies configuration specified by <URL>,\n\t restarts the system\n",
         "  save (<component mask> | <component names>) [<URL>] - saves the device\n\t configuration in a file "
         "specified by <URL>.\n\t Default for <URL> is USB Flash drive mount point\n"});
  return 0;
}

// `start` and `status` belong together, since `status` takes a reservation id. The component
// argument has the same two forms as in `config save`, a mask or names, but it is bracketed as
// optional here, with the whole configuration as the default.
int HelpConfigWrite(int, char**) {
  Lines({"Manages the device configuration write\n", "Subcommands include\n",
         "  start [(<component mask> | <component names>)] - starts the write\n\t (of components) of the device "
         "configuration. If no optional arguments\n\t are present, the whole device configuration is written\n",
         "  status <reservation id> - shows the status of the device configuration write\n"});
  return 0;
}

// There is no sub-command heading because the URL follows the command directly. For that reason
// the entry repeats the word `upgrade`, while entries under a heading begin with the sub-command
// and leave the command word out.
int HelpUpgrade(int, char**) {
  Lines({"Upgrades the KTR firmware\n",
         "  upgrade <URL> - upgrades the KTR firmware. <URL> specifies a new firmware file\n"});
  return 0;
}

int HelpLua(int, char**) {
  Lines({"Manages the Lua repository\n", "Subcommands include\n",
         "  [list] - prints list of of Lua files in the script repository\n",
         "  view <file> - prints content of the Lua file to the console\n",
         "  add <URL> - loads the Lua file to the repository from the <URL> source\n",
         "  delete <file> - deletes the Lua file from the repository\n",
         "  verify <file> - checks the Lua file for errors\n",
         "  upload <file> <URL> - uploads the Lua file from the repository\n\t to the external source <URL>\n"});
  return 0;
}

// The URL of `save` may be omitted, and the stated default is the same USB mount point as in
// HelpConfig. The two texts are separate strings, so a changed default has to be edited in both.
int HelpSyslog(int, char**) {
  Lines({"Saves system log for debug purposes\n", "Subcommands include\n",
         "  clear - truncates the existing system log files\n",
         "  save [<URL>] - saves compressed system log in a file specified by <URL>.\n\t Default for <URL> is USB "
         "Flash drive mount point\n"});
  return 0;
}

// The entry that starts with spaces and a dash stands for the command without a sub-command; the
// blank is intended and keeps the dash apart from the margin. `enforce` both shows and sets,
// depending on whether a word follows it.
int HelpAgreement(int, char**) {
  Lines({"Manages Restricted Service Agreement information\n", "Subcommands include\n",
         "   - reports the current status and the full text of\n\t Restricted Service Agreement\n",
         "  enforce [(yes | no)] - shows, or sets, the Restricted Service Agreement status\n",
         "  edit - edits the Restricted Service Agreement text\n"});
  return 0;
}

// Entries that both show and set a value put the new value in brackets, as in `description` and
// `assertion_delay`; `threshold` and `poll` use the words `get` and `set` instead, with `get`
// optional. The threshold entries name eight words, including phy and nhy, while the per-threshold
// delay lists name the six without these two. The state names run from st0 to st15, which agrees
// with the limit of 16 states given for `usertype add`.
int HelpSensor(int, char**) {
  // `<severity>` is explained once, in the last string, for the entries above it that use numbered
  // severities. An entry added after that line would separate the explanation from the texts it
  // serves.
  Lines({"Manages sensors\n", "Subcommands include\n",
         "  [list [<res id>] - shows the information about all available sensors\n",
         "  info <res id> <sen number> - shows the information about the specified sensor\n",
         "  data <res id> <sen number> - shows the sensor reading of the specified sensor\n",
         "  attr <sen number> list - shows the attributes of the specified managed sensor\n",
         "  attr <sen number> (name | description | type | subtype) <value> - sets the\n\t attribute of the "
         "specified managed sensor\n",
         "  attr <sen number> (X | Y) <number> - sets the X and Y attributes of the\n\t specified managed sensor\n",
         "  attr <sen number> Z (<number> | <string>) - sets the Z attribute of the\n\t specified managed sensor\n",
         "  threshold [get] <res id> <sen number> [<thr name>] - shows thresholds and\n\t hystereses. <thr name> is "
         "one of lmn, lmj, lcr, umn, umj, ucr, phy, nhy\n",
         "  threshold set <res id> <sen number> <thr name> <value> - sets the specified\n\t threshold or hysteresis\n",
         "  threshold set <res id> <sen number> <thr name> disable - disables the\n\t specified threshold or "
         "hysteresis\n",
         "  dts <res id> <sen number> - shows reading, event state, threshold and\n\t hysteresis values, event mask "
         "and severities\n",
         "  event_masks <res id> <sen number> [ (add | remove) <assert mask> <deassert mask>] -\n\t shows or changes "
         "the assertion and deassertion event masks\n",
         "  enable_control <res id> <sen number> [(enable | disable)] - shows or sets\n\t the Enable Control flag\n",
         "  event_control <res id> <sen number> [(enable | disable)] - shows or sets\n\t the Event Control flag\n",
         "  log (enable | disable | status) - turns sensor logging on or off or\n\t reports its status\n",
         "  log period [<value>] - shows or sets the accumulation period of sensor logging\n",
         "  log [show>] <sen number> - shows the contents of the log for the specified sensor\n",
         "  log export <sen number> <URL> - exports the log contents for the sensor\n\t to a file given by the URL\n",
         "  name <res id> <sen number> <name> - sets the name of the sensor\n",
         "  reset <res id> <sen number> - resets the configuration of the sensor\n",
         "  default_name <res id> <sen number> - resets the name of the sensor\n",
         "  description <res id> <sen number> [<description>] - shows or sets the description\n",
         "  poll [get] <res id> <sen number> - shows the Poll Period in milliseconds and\n\t the Assertion Delay "
         "Count\n",
         "  poll set <res id> <sen number> <poll period> - sets the Poll Period in milliseconds\n",
         "  assertion_delay <res id> <sen number> [<count>] - shows or sets the Assertion Delay Count\n",
         "  assertion_delay <res id> <sen number> [<thr name> <value>]... - shows or sets\n\t the per-threshold "
         "assertion delays (lmn, lmj, lcr, umn, umj, ucr)\n",
         "  assertion_delay <res id> <sen number> [<state name> <value>]... - shows or sets\n\t the per-state "
         "assertion delays (st0 ... st15)\n",
         "  deassertion_delay <res id> <sen number> [<thr name> <value>]... - shows or sets\n\t the per-threshold "
         "deassertion delays\n",
         "  deassertion_delay <res id> <sen number> [<state name> <value>]... - shows or sets\n\t the per-state "
         "deassertion delays\n",
         "  manage <res id> <sen number> [auto | noauto] - creates an alias sensor at\n\t resource 0 for the "
         "physical sensor\n",
         "  attach <managed sen number> <res id> <sen number> - attaches the managed\n\t sensor to the physical "
         "sensor\n",
         "  detach <managed sen number> - ends the association of the managed sensor\n\t with a physical sensor\n",
         "  severity <res id> <sen number> <state mask> <severity1> ... <severityN> - sets\n\t severities for event "
         "states of a discrete sensor\n",
         "  usertype [list] - lists all user-defined sensor types\n",
         "  usertype info (<type_id>|<type_name>) - shows one user-defined sensor type,\n\t by name or id\n",
         "  usertype add <type_name> [<state_1_name> <severity1>] [<state_2_name> <severity2>]\n\t ... - creates a "
         "user-defined sensor type with named states and\n\t severities (up to 16)\n",
         "  usertype update (<type_id>|<type_name>) [<state_1_name> <severity1>] [<state_2_name> <severity2>]\n\t "
         "... - changes the states of an existing user-defined sensor type\n",
         "  usertype delete (<type_id>|<type_name>) - deletes a user-defined sensor type,\n\t by name or id\n",
         "  type <res id> <sen number> (<type_name>|<type_id> <event category>\n\t [<state mask> <severity1> ... "
         "<severityN> ]) - sets sensor type and\n\t event category, optionally the severities of event states\n",
         "      <severity>::= crt | mjr | mnr | info | ok | debug | all\n"});
  return 0;
}

// Two entries have no sub-command word and begin with the numbers: `control 5 2` shows control 2
// of resource 5, and `control 5 2 manual 1` sets its mode and value. `auto` takes no value, which
// is why the value stands inside the `manual` alternative.
int HelpControl(int, char**) {
  Lines({"Manages controls\n", "Subcommand include\n",
         "  list [<res id>] - shows the information about all available controls\n",
         "  info <res id> <ctrl number> - shows the RDR information of the specified control\n",
         "  <res id> <ctrl number> - shows the actual value and other attributes of\n\t the specified control\n",
         "  <res id> <ctrl number> (auto | manual <value>) - sets the current mode and\n\t actual value to the "
         "specified control\n",
         "  name <res id> <ctrl number> <name> - sets the name for the specified control\n",
         "  default_name <res id> <ctrl number> - resets the name for the specified control\n",
         "  description <res id> <ctrl number> [<description>] - shows, or sets, the description\n\t of the "
         "specified control\n"});
  return 0;
}

// The two `<state>` lines differ on purpose: a single outlet may be set to `ipdu-defined`, but the
// default for the whole unit may not. Each line explains the entry just above it, so the pairs
// must be moved together. In `startup sequence` an item is an outlet number with an optional delay
// after a colon, so `3 5:10` names outlet 3 without a delay and outlet 5 with a delay of 10.
int HelpIpdu(int, char**) {
  Lines({"Manages iPDU-specific aspects\n", "Subcommands include\n",
         "  [info] - shows general information about the iPDU\n",
         "  outlet <number> - shows mapping information for the specified outlet\n",
         "  outlet <number> (on | off | reset) - turns on/turns off the specified outlet\n\t or resets the active "
         "energy counter via the designated control\n",
         "  outlet <number> name <name> - set the name of the specified outlet\n",
         "  outlet <number> name <name> [instr] - set the name of the specified outlet.\n\t When the optional verb "
         "'instr' is used, the outlet name change\n\t causes name change of instruments belonging to the outlet\n",
         "  branch <number> - shows information about the specified branch circuit\n",
         "  branch <number> reset - resets the active energy counter via the\n\t designated control\n",
         "  plug [<m>] - shows information about the specified input plug\n",
         "  plug <m> reset - resets the active energy counter for each phase via the\n\t designated control\n",
         "  [plug <m>] phase <n> - shows information about the specific phase\n",
         "  startup [info] - shows information about startup configuration of outlets\n",
         "  startup outlet <n> [<state>] - shows, or sets, the startup state of the\n\t specified outlet\n",
         "      <state> ::= on | off | last-known | ipdu-defined\n",
         "  startup default [<state>] - shows, or sets, the iPDU-scoped default outlet\n\t startup state\n",
         "      <state> ::= on | off | last-known\n",
         "  startup sequence [<item1> <item2>.. ] - shows, or sets, the outlet startup\n\t sequence\n",
         "      <item> ::= <outlet-number> [ :<delay>]\n",
         "  nominal [<voltage> <frequency>] - shows, or sets, the nominal voltage\n\t and the nominal frequency of "
         "the device\n"});
  return 0;
}

// Describes the command handled by CmdGroup and should change along with its tables. The handlers
// accept some forms that the text does not list: deleting a control or sensor by its index alone,
// `setstate` with a state but no mode word, `disable` as a threshold value, and `group <name>` as
// a short form of `show`.
int HelpGroup(int, char**) {
  // The operation names repeat the keys of kAggregateOperations, and the threshold names repeat
  // those in the error message of GroupSensorThreshold. They are typed out by hand in each place,
  // so a new operation or threshold has to be added to this text as well.
  Lines({"Manages groups of controls and sensors\n", "Subcommands include\n",
         "  [list] - lists all existing groups\n", "  show <name> - shows information about the existing group\n",
         "  (add | create) <name> - creates a new group\n", "  (delete | remove) <name> - deletes the existing group\n",
         "  progress <name> - shows progress of an asynchronous assignment that is\n\t currently in progress in the "
         "group\n",
         "  cancel <name> - cancels an asynchronous assignment that is\n\t currently in progress in the group\n",
         "  control add <name> <res id> <ctrl number> <delay ms> - adds a new\n\t control to the group\n",
         "  control add <name> outlet <outlet number> <delay ms> - adds\n\t the outlet state control of the "
         "specified outlet to the group\n",
         "  control insert <name> <index> <res id> <ctrl number> <delay ms> - inserts a new\n\t control to the group, "
         "at position <index> (starting from 0)\n",
         "  control insert <name> <index> outlet <outlet number> <delay ms> - inserts\n\t the outlet state control of "
         "the specified outlet to the group\n\t at position <index> (starting from 0)\n",
         "  control delete <name> <res id> <ctrl number> - deletes the control\n\t from the group\n",
         "  control delete <name> outlet <outlet number> - deletes the outlet state\n\t control of the specified "
         "outlet from the group\n",
         "  control setstate <name> (manual <state> | auto) [asyn] - assigns the\n\t specified state to all controls "
         "in the group\n",
         "  control setvalue <name> <number> [asyn] - assigns the specified\n\t (numeric) value to all controls in "
         "the group\n",
         "  sensor add <name> <res id> <sen number> - adds a new sensor to the group\n",
         "  sensor insert <name> <index> <res id> <sen number> - inserts a new sensor to the group, at position "
         "<index> (starting from 0)\n",
         "  sensor delete <name> <res id> <sen number> - deletes the sensor\n\t from the group\n",
         "  sensor <operation> <name> - evaluates the specified aggregate operation over\n\t all sensors in the "
         "group. The operation value is one of 'count', 'total',\n\t 'min', 'max', 'average', 'square', 'disp', "
         "'state-count', 'and', 'or', 'xor'\n",
         "  sensor threshold set <name> <thr name1> <value1> [<thr name2> <value2>...] -\n\t sets thresholds and "
         "hystereses for all the sensors of the group. The\n\t <thr name> is one of 'ucr', 'umj', 'umn', 'lcr', "
         "'lmj', 'lmn', 'phy', 'nhy'\n"});
  return 0;
}

// Of the three restart texts, this one promises a hardware restart with the configuration kept.
// The summary has to hold that difference, since the syntax line shows nothing but the command
// word.
int HelpReboot(int, char**) {
  Lines({"Reboots the system, restarts the hardware, but doesn't reset the configuration\n", "  reboot\n"});
  return 0;
}

// Differs from HelpReboot in that the hardware is not rebooted; the configuration is kept in both
// cases.
int HelpRestart(int, char**) {
  Lines({"Restarts the system, but doesn't reboot the hardware and\n\t doesn't reset the configuration\n",
         "  restart\n"});
  return 0;
}

// The one restart text that announces loss of the configuration, so that part of the summary must
// survive any rewording or translation.
int HelpFactoryReset(int, char**) {
  Lines({"Erases the configuration files, reboots the hardware and restarts the system\n", "  factory_reset\n"});
  return 0;
}

// Five entries state the default directory, each inside its own string: both `iotconfig` forms,
// `awsconfig`, the Greengrass entry and `azconfig`. A changed default means five edits and five
// new translation keys. The Greengrass entry alone takes an address, and it stands before the
// thing name.
int HelpSystem(int, char**) {
  Lines({"Manages the system setting\n", "Subcommands include\n", "  language - shows system language setting\n",
         "  language <lang> - sets system language setting\n", "      <lang> ::= english | french | german\n",
         "  iot - shows the IoT status of the device\n",
         "  iotconfig (aws | azure) <thing name> [<directory>] - retrieves the IoT certificates and\n\t the "
         "configuration file for the specified <thing name> from the cloud.\n\t The default value for the "
         "<directory> is /var/nvdata/config/\n",
         "  iotconfig none [<directory>] - deletes the IoT confuguration on the KTR system.\n\t The default value "
         "for the <directory> is /var/nvdata/config/\n",
         "  awsconfig <thing name> [<directory>] - retrieves the AWS certificates and\n\t the configuration file "
         "for the specified <thing name> from the Amazon cloud.\n\t The default value for the <directory> is "
         "/var/nvdata/config/\n",
         "  (awsgreengrassconfig | greengrass) <ip addr> <thing name> [<directory>] - retrieves\n\t the AWS "
         "certificates and the configuration files for the specified\n\t <thing name> from the Amazon cloud, "
         "configures the firmware to connect\n\t to the AWS Greengrass service located at <ip addr>. The default "
         "value for\n\t the <directory> is /var/nvdata/config/\n",
         "  azconfig <thing name> [<directory>] - retrieves the MS Azure certificates and\n\t the configuration "
         "file for the specified <thing name> from the cloud.\n\t The default value for the <directory> is "
         "/var/nvdata/config/\n"});
  return 0;
}

// Shows the short layout for a command without arguments: a summary and the bare command word,
// with no heading between them.
int HelpTerminate(int, char**) {
  Lines({"Terminates the KTR service\n", "  terminate\n"});
  return 0;
}

// One syntax line covers both uses: without a level the command shows the current one, with a
// level it sets it. The text gives no range for the level.
int HelpDebug(int, char**) {
  Lines({"Shows, or sets, the debug level\n", "  debug [<level>]\n"});
  return 0;
}

// The command takes no arguments, and the summary already says that sessions are listed, so no
// entry text follows the syntax line.
int HelpSession(int, char**) {
  Lines({"Lists all the established sessions\n", "  session\n"});
  return 0;
}

// The summary ties the command to the interactive mode, which it leaves.
int HelpQuit(int, char**) {
  Lines({"Exits the interactive mode\n", "  quit\n"});
  return 0;
}

// The resource id comes before the sub-command and may be left out in each entry, so `sel info`
// and `sel 5 info` are both valid. In `([short] | full)` the brackets mark `short` as the form
// used when neither word is given, and `sel 5 full 10` asks for entry 10 in full.
int HelpSel(int, char**) {
  Lines({"Shows the information about the system event log and its contents\n", "Subcommands include\n",
         "  [<res id>] info - shows the information about the SEL on the specified resource\n",
         "  [<res id>] ([short] | full) [<entry number>] - shows the contents of the SEL\n\t on the specified "
         "resource\n",
         "  [<res id>] clear - clears the SEL on the specified resource\n"});
  return 0;
}

// `show`, `ack` and `delete` take an alarm id, while the bare command and `list` print the whole
// table. Acknowledging and deleting are separate entries because the first is not described as
// removing the alarm.
int HelpAlarm(int, char**) {
  Lines({"Manages the alarm table\n", "Subcommands include\n", "  [list] - lists the contents of the alarm table\n",
         "  show <id> - shows information about the specified alarm\n",
         "  ack <id> - acknowledges the specified alarm\n", "  delete <id> - deletes the specified alarm\n"});
  return 0;
}

// `list` and `show` are one entry because both take the same optional name: with it they describe
// one filter, without it all of them. The text offers creating and deleting but no entry for
// changing a filter in place.
int HelpFilter(int, char**) {
  Lines({"Manages event filters\n", "Subcommands include\n",
         "  (list | show) [<name>] - shows the information about all event filters,\n\t or about the specified one\n",
         "  add <name> <expression> - creates a new event filter\n",
         "  (delete | remove) <name> - deletes the event filter\n"});
  return 0;
}

// Follows the filter text, with a period as an extra last argument of `add`. The unit is stated
// because it is seconds here, while the delays in the group text are in milliseconds.
int HelpPeriodic(int, char**) {
  Lines({"Manages periodic expressions\n", "Subcommands include\n",
         "  (list | show) [<name>] - shows the information about all periodic\n\t expressions, or about the specified "
         "one\n",
         "  add <name> <expression> <period> - creates a new periodic expression,\n\t <period> is in seconds\n",
         "  (delete | remove) <name> - deletes the periodic expression\n"});
  return 0;
}

// The first argument of each entry is the event filter, and single actions are then picked by
// number. `update` takes no action type, unlike `add`, so its parameters follow the disposition
// directly. `assign` and `unassign` switch the filter between a named list and its anonymous one;
// HelpNamedAction covers the named lists.
int HelpAction(int, char**) {
  Lines({"Manages actions associated with event filters\n", "Subcommands include\n",
         "  list <filter> - shows the information about existing actions associated with\n\t the specified event "
         "filter\n",
         "  assign <filter> <named action list> - assigns the named action list\n\t to the event filter\n",
         "  unassign <filter> - assigns the anonymous action list to the event filter\n",
         "  add <filter> <disposition> <action type> <parameters> - creates a new action\n\t for the event filter\n",
         "  (update | set) <filter> <action number> <disposition> <parameters> - updates\n\t the the existing "
         "action\n",
         "  (delete | remove) <filter> <action number> - deletes the specified action\n",
         "      <disposition> ::= always | success | failure\n"});
  return 0;
}

// Two deletions must not be confused: `delete_list` removes a whole named list, while `delete` and
// `remove` take an action number and remove one action from it. Apart from that, the arguments are
// those of HelpAction with the list name in place of the filter.
int HelpNamedAction(int, char**) {
  Lines({"Manages named action lists\n", "Subcommands include\n",
         "  list [<name>] - shows the information about existing named action lists\n",
         "  create <name> - creates the named action list\n", "  delete_list <name> - deletes the named action list\n",
         "  add <name> <disposition> <action type> <parameters> - adds a new action\n\t to the named action list\n",
         "  (update | set) <name> <action number> <disposition> <parameters> - updates\n\t the the existing action "
         "in the named action list\n",
         "  (delete | remove) <name> <action number> - deletes the specified action\n\t from the named action list\n",
         "      <disposition> ::= always | success | failure\n"});
  return 0;
}

// The syntax line repeats the command word because the expression follows it directly, with no
// sub-command between them.
int HelpExpression(int, char**) {
  Lines({"Evaluates an arbitrary expression and prints the result\n", "  expression <expression>\n"});
  return 0;
}

// Names the sensor by resource id and sensor number before the expression, so the expression comes
// last. The command is described as a check of whether the expression fits the sensor; printing a
// result is the part of `expression`.
int HelpVerifyExpression(int, char**) {
  Lines({"Verifies expression for sensor\n",
         "  verify_expression <res id> <sen number> <expression> - verifies if\n\t an expression is applicable to a "
         "sensor\n"});
  return 0;
}

// The counterpart of HelpVerifyExpression for filters, with the same order of arguments: resource
// id, sensor number, then the filter.
int HelpVerifyFilter(int, char**) {
  Lines({"Verifies filter for sensor\n",
         "  verify_filter <res id> <sen number> <filter> - verifies if\n\t a filter is applicable to a sensor\n"});
  return 0;
}

// The show, description, severity, persistent-delete and remove lines are
// printed as they stand.
int HelpResource(int, char**) {
  // Calls to Lines and direct fputs calls alternate in this function. Both write to stdout, so the
  // text appears in the order of the calls, and gathering the strings of one kind would shuffle
  // the sub-commands.
  Lines({"Shows information on resources (devices) at the Kovara Tessel Range device\n", "Subcommands include\n",
         "  [list] - shows the information about all available resources\n"});
  // The sub-command words are optional as a pair, so `resource 5` is the same request as `resource
  // show 5`.
  fputs("  [(show | info)] <res id> - shows the information about the specified resource\n", stdout);
  Lines({"  name <res id> <name> - sets the name for the specified resource\n"});
  fputs("  description <res id> [<description>] - shows, or sets, the description of the resource\n", stdout);
  fputs("  severity <res id> <severity> - sets the severity for the specified resource\n", stdout);
  // Explains the `<severity>` of the line printed just before it, so the two must stay adjacent
  // although they are written by different calls.
  Lines({"      <severity>::= critical | major | minor | info | ok\n",
         "  persistent [list] - lists the persistent assignments\n"});
  // `persistent delete` removes a resource from the persistent assignments, while the `remove`
  // line after it deletes a Modbus resource connected via TCP. The words are close, so both
  // descriptions name what they act on.
  fputs("  persistent delete <res id> - deletes the specified resource\n\t from the persistent assignments\n", stdout);
  fputs("  remove <res id> - deletes the specified Modbus resource\n\t connected via TCP\n", stdout);
  Lines({"  power <res id> [(on | off | cycle)] - shows, or sets, the power state\n\t of the resource\n"});
  return 0;
}

// The long entry groups words that are described as showing a value. `date` also appears on a line
// of its own because it can be followed by a new date and time. The asset tag, location and
// description entries, like `name`, show the value when the argument is left out and set it
// otherwise.
int HelpDevice(int, char**) {
  Lines({"Shows the device configuration information\n", "Subcommands include\n",
         "  name [<value>] - shows, or sets, the device name\n",
         "  (model | manufacturer | product | version | serial | utcoffset | date | datetime) -\n\t shows the device "
         "model, the manufacturer and product name,\n\t the firmware and hardware version, the serial number,\n\t "
         "the current UTC offset, the date/time/timezone\n",
         "  date <date/time> [<timezone>] - sets the device the date/time/timezone\n",
         "  asset_tag [<value>] - shows, or sets, the device asset tag\n",
         "  location [<value>] - shows, or sets, the device location\n",
         "  description [<value>] - shows, or sets, the device description\n"});
  return 0;
}

// `list` takes an optional resource id, while showing contents requires one and makes the
// inventory id optional. Since `info` and `show` may be left out, `inventory 5` asks for the
// contents at resource 5.
int HelpInventory(int, char**) {
  Lines({"Shows inventory data associated with resources\n", "Subcommands include\n",
         "  list [<res id>] - lists all inventory data objects\n",
         "  [(info | show)] <res id> [<inv id>] - shows the contents of the specified inventory\n"});
  return 0;
}

// The brackets nest: driver and address are each optional, but both depend on `modbus <interface>`
// being present. `discover` alone starts the general search, `discover modbus 1` uses address 1 on
// interface 1, and `discover modbus 1:7` names address 7 there.
int HelpDiscover(int, char**) {
  Lines({"Discovers the Modbus device\n",
         "  discover [modbus <interface>[:<Modbus address>][:<driver>]] - initiates the discovery\n\t process of the "
         "Modbus system. If the optional parameters are\n\t present, a directed discovery, which is much faster, is "
         "initiated.\n\t If Modbus address is not specified, the default value 1 is used\n"});
  return 0;
}

// The command takes the subsystem directly, and the last string lists the accepted values, at
// present just `modbus`. Support for another subsystem would extend that line.
int HelpDrivers(int, char**) {
  Lines({"Shows information about drivers supported for subsystem\n",
         "  <subsystem> - shows the list of drivers supported for the subsystem\n", "      <subsystem> ::= modbus\n"});
  return 0;
}

// Three entries share the command word and differ by their arguments. Three parameters set
// interfaces 1, 2 and 3 in one go, and an index with one parameter sets a single interface. When
// the first number is 8 or higher it means a TCP interface, and the second word is then an IP
// address.
int HelpModbus(int, char**) {
  Lines({"Shows and sets Modbus serial attributes\n",
         "  modbus [<param1> <param2> <param3>] - shows, or sets, Modbus\n\t serial attributes for the physical "
         "interfaces 1, 2 and 3\n",
         "  modbus <index> <param> - sets Modbus serial attributes for\n\t the physical interface specified by "
         "<index>\n",
         "  modbus <tcp-interface> <address> - sets the IP address for\n\t a Modbus TCP interface specified by the "
         "<tcp-interface>,\n\t where <tcp-interface> is 8 or higher\n"});
  return 0;
}

int HelpWlan(int, char**) {
  // The summary and heading are looked up for translation, while the sub-command lines that follow
  // are not, so a translated session shows them in English between translated text.
  Lines({"Manages wireless LAN configuration information\n", "Subcommands include\n"});
  // These four lines are not in the message catalogue.
  fputs("  [status] - reports the current state of WLAN subsystem\n\t and the currently connected SSID\n"
        "  enable - enables the WLAN subsystem on the device\n"
        "  disable - disables the WLAN subsystem on the device\n"
        "  scan - scans for wireless networks in the vicinity\n\t and shows the results\n",
        stdout);
  // `enable` and `disable` return here with an `<ssid>`: without it they switch the whole
  // subsystem, with it a single known network. The descriptions have to keep the two meanings
  // apart.
  Lines({"  list - shows the list of known networks\n",
         "  info <ssid> - shows information about the specified\n\t SSID from the stored list of known networks\n",
         "  enable <ssid> - enables a network specified by the SSID parameter\n\t in the list of known networks\n",
         "  disable <ssid> - disables a network specified by the SSID parameter\n\t in the list of known networks\n",
         "  (add | connect) <ssid> <psk> - adds a network specified by the SSID\n\t parameter to the list of known "
         "networks and connects to it\n\t using the second parameter as a password\n",
         "  remove <ssid> - removes a network specified by the SSID parameter\n\t from the list of known networks\n"});
  return 0;
}

int HelpNetconf(int, char**) {
  // The first strings go through the catalogue, and the function then changes between the two
  // kinds of output several times. A line moved from one call to the other keeps its English
  // wording but gains or loses its translation.
  Lines({"Manages network configuration on the low level\n", "Subcommands include\n",
         "  [info] - shows the network configuration information\n",
         "  (list | ifaces) - lists known network interfaces\n"});
  // Lines printed as they stand and lines of the catalogue alternate.
  fputs("  hostname [<hostname>] - shows the hostname and the fully qualified name\n\t of the system, or sets the "
        "hostname of the system\n",
        stdout);
  // `search` and `search_path` are two words for one entry; the path is optional, so the same
  // entry covers showing and setting.
  Lines({"  (search | search_path) [<path>] - sets or shows the DNS domain search path of the system\n"});
  fputs("  dns [<address>] - shows addresses of IPv4 and IPv6 DNS servers information\n\t about network. When the "
        "<address> value is present, IPv4 DNS server is set\n"
        "  dns6pref - shows whether IPv4 DNS servers are preferred to IPv6 DNS servers\n",
        stdout);
  // `dns6pref` with a value is a separate entry from the bare `dns6pref` printed just above, and
  // it explains what `true` selects. The pair should be read and changed together.
  Lines({"  dns4 <address> - sets address of IPv4 DNS server\n", "  dns6 <address> - sets address of IPv6 DNS server\n",
         "  dns6pref (true | false) - sets the flag that indicates whether IPv4 DNS servers\n\t are preferred to IPv6 "
         "DNS servers. The value 'true' indicates IPv6\n"});
  // `show` gives all details of one adapter, while the entry after it asks for a single item by
  // putting the item's name before the interface.
  fputs("  show <iface> - shows the detailed information about the specified network adapter\n", stdout);
  Lines({"  <param> <iface> - shows the specific configuration item for the specified\n\t network adapter. The <param> "
         "value is one of 'mac',' route', 'mode',\n\t 'speed', 'autoneg', 'duplex', 'ip', 'gw, 'ip6', 'gw6'\n"});
  // The settable items are fewer than the readable ones: `mac`, `route` and `mode` appear in the
  // entry above but not in this one. An item that becomes settable has to be added here as well.
  fputs("  <param> <iface> <value> - sets the specific configuration item for the specified\n\t network adapter. The "
        "<param> value is one of 'speed', 'autoneg', 'duplex',\n\t 'ip', 'gw, 'ip6', 'gw6'\n",
        stdout);
  // Both reject lists work alike, one for each DHCP version: no argument shows the list, addresses
  // replace it, and `clear` stands in place of addresses.
  Lines({"  dhcp_reject [<ip-address-list> | clear] - shows, or sets, the list of rejected\n\t DHCP v4 servers\n",
         "  dhcpv6_reject [<ipv6-address-list> | clear] - shows, or sets, the list of\n\t rejected DHCP v6 servers\n"});
  return 0;
}

// Covers several services in one text, each starting with its own word: web ports, Telnet, SSH,
// SMTP, SNMP, NTP, BACnet and Redfish. Translated and untranslated strings alternate here as well,
// so the order of the calls is the order of the text.
int HelpSrvconf(int, char**) {
  Lines({"Manages the configuration of the services\n", "Subcommands include\n"});
  fputs("  [info] - shows the network services configuration information\n", stdout);
  Lines({"  http [<port>] - shows, or sets, the HTTP port\n"});
  fputs("  https [<port>] - shows, or sets, the HTTPS port\n", stdout);
  // The `<status>` and `<auth-method>` lines explain the entries just before them. For `ssh` the
  // port and the method sit in the same inner brackets, so they are given together or not at all,
  // whereas the port of `telnet` may follow its flag alone.
  Lines({"  enforce_https [<status>] - shows, or sets, whether the HTTPS protocol is enforced\n",
         "      <status> ::= true | false\n",
         "  telnet [<enable> [<port>]] - shows, or sets, the Telnet service information\n",
         "  ssh [<enable> [<port> <auth-method>]] - shows, or sets, the SSH service information\n",
         "      <auth-method> ::= password | pubkey | password_pubkey\n"});
  fputs("  smtp [<param> <value>] - shows, or sets, the SMTP service information\n", stdout);
  // The first string completes the `smtp` line written by the fputs call before it, so that call
  // and this one cannot be separated.
  Lines({"      <param> ::= address | server | recipients\n", "  snmp - shows the SNMP service information\n",
         "  snmp enable <enable> <enable_v12> - shows, or sets, status\n\t of SNMPv3 and SNMPv1/2 services\n"});
  fputs("  snmp readcommunity <string> - sets Read-Only Community string\n", stdout);
  Lines({"  snmp writecommunity <string> - sets Read-Write Community string\n"});
  fputs("  snmp (syscontact | sysname | syslocation) <value> - sets current system\n\t information\n", stdout);
  Lines({"  snmp trapdestination <dest> - sets the trap destination\n"});
  fputs("  snmp v2traps <enable> - enables, or disables, use of V2 format for SNMP traps\n"
        "  ntp - shows NTP service information\n",
        stdout);
  Lines({"  ntp enable <enable> - enables, or disables, NTP service\n"});
  // `ntp servers` takes an optional flag before the addresses, and its `<override>` is explained
  // only in the last call of this function, next to `<enable>`.
  fputs("  ntp fromdhcp <enable> - enables, or disables, NTP service based on DHCP\n"
        "  ntp servers [<override>] <primary> [<secondary>] - sets the specified IP addresses as\n\t the primary NTP "
        "server and the secondary NTP server\n"
        "  bacnet [<enable> <device id>] - shows, or sets, BACnet service information\n",
        stdout);
  // Ends with the two value lists that serve entries further up: `<enable>` is used from `telnet`
  // onwards, so its explanation stands at the very end rather than beside one entry.
  Lines({"  bacnet max_counts [<calendars> <schedules> <notif_classes> <trendlogs>] -\n\t shows, or sets, maximum "
         "counts for BACnet objects\n",
         "  redfish [<enable>] - shows, or sets, Redfish service information\n", "      <override> ::= true | false\n",
         "      <enable> ::= true | false\n"});
  return 0;
}

// `add` requires the server alone, while `update` needs the entry, the server and at least one
// parameter. The other changes go by `<entry>`, so disabling and later enabling a server leaves
// its parameters out of the command.
int HelpReachability(int, char**) {
  Lines({"Manages server reachability table\n", "Subcommands include\n",
         "  [list] - shows all entries of the reachability table\n",
         "  add <server> [<param1> [<param2> ...]] - adds a new entry into the\n\t reachability table. All parameters "
         "except the server name (or address)\n\t are optional and can be omitted\n",
         "  (update | set) <entry> <server> <param1> [<param2> ...] - modifies\n\t the existing entry\n",
         "  enable <entry> - enables the existing entry\n", "  disable <entry> - disables the existing entry\n",
         "  (delete | remove) <entry> - deletes the existing entry from the reachability table\n"});
  return 0;
}

// The optional word `ipv6` follows the sub-command and comes before an index or destination, as in
// `firewall insert ipv6 1 <destination> drop`. Rule positions count from 1 here, unlike the member
// positions in the group text, which count from 0.
int HelpFirewall(int, char**) {
  Lines({"Manages the firewall\n", "Subcommands include\n", "  info | list - shows the firewall status and its policies\n",
         "  ( enable | disable) [ipv6] - enables/disables the firewall\n",
         "  default [ipv6] [<policy>] - shows, or sets, the default policy\n",
         "  add [ipv6] <destination> <policy> - adds a new rule to the firewall\n",
         "  insert [ipv6] <index> <destination> <policy> - inserts a new rule to\n\t the firewall at specified index "
         "(1-based)\n",
         "  modify [ipv6] <index> <destination> <policy> - modifies the existing rule\n\t specified by its index "
         "(1-based)\n",
         "  delete [ipv6] <index> - deletes the rule specified by its index (1-based)\n",
         "      <policy> ::= accept | drop | reject\n"});
  return 0;
}

// Close to HelpFirewall, but a rule holds a policy, an address range and a list of roles, with the
// policy placed first. The allowed policies are `allow` and `deny` instead of accept, drop and
// reject, so the two texts cannot share their last line.
int HelpRoleFirewall(int, char**) {
  Lines({"Manages the role-based firewall\n", "Subcommands include\n"});
  fputs("  info | list - shows the role-based firewall status and its policies\n", stdout);
  Lines({"  ( enable | disable) [ipv6] - enables/disables the role-based firewall\n",
         "  default [ipv6] [<policy>] - shows, or sets, the default policy\n",
         "  add [ipv6] <policy> <start_ip> <end_ip> <role list> - adds a new rule\n\t to the role-based firewall\n"});
  fputs("  insert [ipv6] <index> <policy> <start_ip> <end_ip> <role list> - inserts\n\t a new rule to the role-based "
        "firewall at specified index (1-based)\n",
        stdout);
  // `verify` has no counterpart in the plain firewall text; it takes a user and a source address
  // and reports whether that login would be allowed.
  Lines({"  modify [ipv6] <index> <policy> <start_ip> <end_ip> <role list> - modifies\n\t the existing rule specified "
         "by its index (1-based)\n",
         "  delete [ipv6] <index> - deletes the rule specified by its index (1-based)\n",
         "  verify [ipv6] <user> <source_ip> - verifies that a user is allowed to\n\t login from a specified IP "
         "address\n"});
  fputs("      <policy> ::= allow | deny\n", stdout);
  return 0;
}

// The entries are told apart by the words after the command: none shows the parameters, one is a
// user name, and `unlock` precedes a user name. Setting takes all 13 parameters at once, and the
// number 13 appears in two strings that must agree.
int HelpLoginRestrictions(int, char**) {
  Lines({"Manages the login restrictions\n",
         "  loginrestrictions - shows login restriction parameters (total 13)\n",
         "  loginrestrictions [<param1> ... <param13>] - sets all the login restriction\n\t parameters. See the "
         "details in the documentation\n",
         "  loginrestrictions <user> - shows user's status\n",
         "  loginrestrictions unlock <user> - unlocks the user specified\n"});
  return 0;
}

// `show` and `delete` take a file that may hold a certificate or a request, while `generate` needs
// the word `cert` or `csr` to know which to make. `copy` works in both directions, with the source
// always named first.
int HelpSslcert(int, char**) {
  Lines({"Manages SSL certificates and certificate sign requests (CSR)\n", "Subcommands include\n",
         "  [active] - shows the active certificate\n", "  list - shows certificate in the home directory\n",
         "  show <cert_or_csr_file> - shows a certificate or CSR\n",
         "  generate (cert | csr) <URL> - generates a self-signing certtificate\n\t or CSR and stores in a local file "
         "or send it over scp protocol\n",
         "  delete <cert_or_csr_file> - deletes a certificate or CSR\n",
         "  install <URL> - installs a certificate from a local file or from\n\t over scp protocol\n",
         "  copy <source> <destination> - copies a certificate either from or\n\t to a local file, scp protocol is "
         "supported\n"});
  return 0;
}

// Entries name the user right after the sub-command, except `snmp`, where `get`, `set`, `enable`
// or `disable` comes first. `show` also accepts an index in the list; the entries that change a
// user are described by name.
int HelpUser(int, char**) {
  // Several entries read or write depending on the last optional argument: `roles`, `measure` and
  // `language` show the current value without it. `measure` takes its three units together, since
  // they share one pair of brackets. `websession` is written as two entries instead, one for each
  // use.
  Lines({"Manages users\n", "Subcommands include\n", "  [list] - lists all known users\n",
         "  show (<name> | <index> ) - shows information about the existing user, by its\n\t index in the list or by "
         "name\n",
         "  create <name> <password> [<param1> ...] - creates a new user and adds it to\n\t the user list\n",
         "  delete <name> [remove_home] - deletes the user\n",
         "  set <name> <property> <value> - updates properties for the existing user\n",
         "  password <name> <password> [force (yes | no)] - sets the new password for\n\t the existing user and "
         "'force password change' flag\n",
         "  roles <name> [<role list>] - shows, or sets, the list of the roles that the\n\t specified user possesses\n",
         "  snmp get <name> - shows SNMPv3 parameters for the user\n",
         "  snmp set <name> <parameters> - sets SNMPv3 parameters for the user\n",
         "  snmp (enable | disable) <name> - enables, or disables, SNPMV3  for the user\n",
         "  privileges <name> - shows list of all privileges for the user\n",
         "  measure <name> [<temp> <len> <press>] - shows the current measurement units,\n\t or sets new values for "
         "the user\n",
         "  websession <name> - shows the Web Session parameters for\n\t the user specified by its name\n",
         "  websession <name> <parameters> - sets the Web Session parameters for\n\t the user specified by its name\n",
         "  language <name> [<language>] - shows, or sets, the language settings\n\t for the user specified by its "
         "name\n",
         "  sshkey <name> [(<key> | delete>)] - shows the list of SSH key comments,\n\t or adds a new SSH key for the "
         "user,\n\t or deletes all the SSH keys for the user\n"});
  return 0;
}

// Privileges can be given in two ways, as a mask with an optional outlet mask or as a list of
// names, and that group is repeated in `create` and in the three `privileges` entries. It is
// optional just in `create`, so a role can be made first and filled later with `privileges add`.
int HelpRole(int, char**) {
  Lines({"Manages the user's roles\n", "Subcommands include\n", "  [list] - lists all existing roles\n",
         "  show (<name> | <index>) - shows information about the existing role, by its index\n\t in the list or by "
         "name\n",
         "  create <name> <description> [(<privilege mask> [<outlet mask>] | <privilege names>)] -\n\t creates a new "
         "role\n",
         "  delete <name> - deletes the existing role\n",
         "  description <name> [<description>] - sets or shows the description for the role\n",
         "  privileges add <name> (<privilege mask> [<outlet mask>] | <privilege names>) -\n\t adds the specified "
         "privileges to the specified role\n",
         "  privileges set <name> (<privilege mask> [<outlet mask>] | <privilege names>) -\n\t sets the specified "
         "privileges to the specified role\n",
         "  privileges remove <name> (<privilege mask> [<outlet mask>] | <privilege names>) -\n\t removes the "
         "specified privileges to the specified role\n"});
  return 0;
}

// Parameters without a sub-command word both store the configuration and enable the service, which
// is why `disable` is listed but no `enable` is.
int HelpLdap(int, char**) {
  Lines({"Manages the LDAP service\n", "Subcommands include\n", "  [info] - shows the LDAP service configuration\n",
         "  disable - disables the LDAP service\n",
         "  <parameters> - sets the LDAP service configuration and enables the service\n"});
  return 0;
}

// Entries pair a setting with an optional value: `global ext_zcoord` shows it and `global
// ext_zcoord <coord>` sets it. `lua` instead uses the words `status`, `enable`, `disable` and
// `timeout`. The `<enable>` line allows `yes` and `no` besides `true` and `false`, which the
// services text does not. Intervals and timeouts are in milliseconds.
int HelpGlobal(int, char**) {
  Lines({"Manages global configuration information\n", "Subcommands include\n",
         "  [info] - show global configuration information\n",
         "  websockets [<enable>] - shows, or sets, the IoT Use WebSockets flag\n",
         "      <enable>::= true | yes | false | no\n",
         "  transient_severity [<severity>] - shows, or sets, the Transient Alarm\n\t Severity Level\n",
         "      <severity>::= critical | major | minor | info | ok\n",
         "  ext_zcoord [<coord>] - shows, or sets, the Extended Sensor Z-Coordinate\n",
         "  lcd_ui [<flags>] - shows, or sets, the LCD UI flags\n",
         "  measure [(Fahrenheit | Celsius) (Feet | Meters) (PSI | Pascals)] -\n\t shows, or sets, the measurements "
         "unit\n",
         "  web [<parameters>] - shows, or sets, the Web Session parameters\n",
         "  w1poll [<interval>] - shows, or sets, the internal sensor polling\n\t interval for 1-Wire subsystem, in "
         "milliseconds\n",
         "  lua [status] - prints the Lua configuration parameters\n",
         "  lua (enable | disable) - enables, or disables, the Lua interpreter\n",
         "  lua timeout [<timeout>] - shows, or sets, the Lua timeout parameter,\n\t in milliseconds\n"});
  return 0;
}

// Maps each command word to its printing function for CmdHelp. The not_found row sends words
// without a row to the command list, so a command added without help text still gets an answer.
// The handlers need the unused argc and argv to fit the type stored in the rows.
const std::vector<CommandEntry> kHelpTable = {
    {"action", HelpAction},
    {"alarm", HelpAlarm},
    {"config", HelpConfig},
    {"config_write", HelpConfigWrite},
    {"control", HelpControl},
    {"device", HelpDevice},
    {"discover", HelpDiscover},
    {"drivers", HelpDrivers},
    {"expression", HelpExpression},
    {"debug", HelpDebug},
    {"factory_reset", HelpFactoryReset},
    {"filter", HelpFilter},
    {"firewall", HelpFirewall},
    {"global", HelpGlobal},
    {"group", HelpGroup},
    {"inventory", HelpInventory},
    {"ipdu", HelpIpdu},
    {"ldap", HelpLdap},
    {"loginrestrictions", HelpLoginRestrictions},
    {"lua", HelpLua},
    {"modbus", HelpModbus},
    {"named_action", HelpNamedAction},
    {"netconf", HelpNetconf},
    {"quit", HelpQuit},
    {"periodic", HelpPeriodic},
    {"reachability", HelpReachability},
    {"reboot", HelpReboot},
    {"resource", HelpResource},
    {"restart", HelpRestart},
    {"restricted_service_agreement", HelpAgreement},
    {"role", HelpRole},
    {"role_firewall", HelpRoleFirewall},
    {"sel", HelpSel},
    {"sensor", HelpSensor},
    {"session", HelpSession},
    {"srvconf", HelpSrvconf},
    {"sslcert", HelpSslcert},
    {"syslog", HelpSyslog},
    {"system", HelpSystem},
    {"terminate", HelpTerminate},
    {"upgrade", HelpUpgrade},
    {"user", HelpUser},
    {"verify_expression", HelpVerifyExpression},
    {"verify_filter", HelpVerifyFilter},
    {"wlan", HelpWlan},
    {"not_found", HelpCommandList},
};

}  // namespace

// Leaves the words after the command name unused in effect, because the printing functions ignore
// them: `help group control` prints the same text as `help group`.
int CmdHelp(int argc, char** argv) {
  // Pushes out anything still buffered on stdout before the help text is written.
  fflush(stdout);
  if (argc == 0) return HelpCommandList(0, argv);
  DispatchCommand(argv[0], kHelpTable, argc - 1, argv + 1);
  // The dispatch result is dropped, so asking for help on an unknown word counts as success too.
  return 0;
}

}  // namespace ambcli
