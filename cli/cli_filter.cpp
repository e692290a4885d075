// filter and periodic: the controller's rules (event filters and periodic
// expressions) listed, created and deleted, each with its action list.
#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_rules.h"
#include "client/amb_client.h"

namespace ambcli {

// Lists, creates and deletes the controller's event filters and periodic expressions, and prints
// the actions tied to them. CmdFilter and CmdPeriodic send the first word to a handler through
// their tables, and list everything when there is no word. The listings walk the controller's
// entries by feeding the returned next id into the following call, and PrintActionList walks the
// actions of a rule the same way. ShowRule serves both kinds for a single name and tells them
// apart by the period. The rules themselves stay in the controller, reached through g_SessionId.
const std::vector<NamedValue> kDispositionTable = {
    {0, "always", "Always"},
    {1, "success", "If successful"},
    {2, "failure", "If unsuccessful"},
};

const std::vector<NamedValue> kActionTypeTable = {
    {0, "expression", "Expression"},     {1, "command", "Command"},
    {2, "syslog", "Syslog"},             {3, "sendmail", "Send Mail"},
    {4, "snmptrap", "SNMP Trap"},        {5, "cooling_on", "Turn Cooling ON"},
    {6, "cooling_off", "Turn Cooling OFF"}, {7, "max_cooling", "Maximize Cooling"},
    {8, "mqtt", "MQTT message"},
};

namespace {

// Marks the end of a walk. It is also the starting value of `next`, so a successful call that
// leaves `next` unwritten ends the loop instead of repeating the same entry.
constexpr SaHpiUint32T kLastEntry = 0xFFFFFFFF;

const char* Display(const std::vector<NamedValue>& table, uint32_t value) {
  const char* text = DisplayByValue(table, value);
  // An empty text is returned untranslated, because gettext answers an empty message with the
  // catalogue's header.
  return text[0] != '\0' ? _(text) : text;
}

// Newlines of a parameter shown as backslash and n.
std::string ShownParameter(const std::string& text) {
  std::string shown;
  for (char c : text) {
    if (c == '\n') {
      // Keeps an action on one output line. A backslash already in the text is copied unchanged,
      // so the shown form is for reading and cannot be turned back with certainty.
      shown += "\\n";
    } else {
      shown += c;
    }
  }
  return shown;
}

void PrintFilterLine(const SaHpiTextBufferT& name, const SaHpiTextBufferT& expression) {
  printf(_("Filter \"%1$s\": \"%2$s\"\n"), TextOf(name).c_str(), TextOf(expression).c_str());
}

void PrintPeriodicLine(const SaHpiTextBufferT& name, const SaHpiTextBufferT& expression, SaHpiUint32T period) {
  // The numbered arguments let a translation put name, expression and period in another order.
  printf(_("Periodic expression \"%1$s\": \"%2$s\"; Period: %3$d sec\n"), TextOf(name).c_str(),
         TextOf(expression).c_str(), static_cast<int>(period));
}

// One rule by name: its line, its action list and an empty line. `periodic`
// selects the kind the rule must be.
int ShowRule(const char* word, bool periodic) {
  const SaHpiTextBufferT name = MakeTextBuffer(word);
  SaHpiTextBufferT expression{};
  SaHpiUint32T period = 0;
  const SaErrorT rv = Api(ambHpiEventFilterGet(g_SessionId, &name, &expression, &period));
  // The lookup by name can return either kind, and a nonzero period means periodic. With `filter
  // show x` and a period of 60, (60 != 0) != false is true, so x is reported as not found. That
  // counts as an answer, hence the 0 below, while other errors give -1.
  if (rv == SA_ERR_HPI_NOT_PRESENT || (rv == SA_OK && (period != 0) != periodic)) {
    printf(periodic ? _("Periodic expression not found: \"%s\"\n") : _("Filter not found: \"%s\"\n"),
           TextOf(name).c_str());
    return 0;
  }
  if (rv != SA_OK) {
    PrintApiError("ambHpiEventFilterGet");
    return -1;
  }
  if (periodic) {
    PrintPeriodicLine(name, expression, period);
  } else {
    PrintFilterLine(name, expression);
  }
  // The result is not looked at: if the actions cannot be read, their error is printed but the
  // rule itself was shown, so the command still succeeds.
  PrintActionList(name, false);
  printf("\n");
  return 0;
}

int CmdPeriodicList(int argc, char** argv) {
  if (argc >= 2) {
    PrintBadArgument("too many parameters in the command: \"periodic list\"", argv[0]);
    return -1;
  }
  // A single word names one rule; only the form without words goes on to the walk.
  if (argc == 1) return ShowRule(argv[0], true);
  for (SaHpiUint32T entry = 0; entry != kLastEntry;) {
    SaHpiTextBufferT name{}, expression{};
    SaHpiUint32T period = 0, next = kLastEntry;
    const SaErrorT rv = Api(ambHpiPeriodicExpressionGetNext(g_SessionId, entry, &next, &name, &expression, &period));
    // Ends the listing as a success, so when the very first call gives this status the command
    // prints nothing and returns 0.
    if (rv == SA_ERR_HPI_NOT_PRESENT) return 0;
    if (rv != SA_OK) {
      PrintApiError("ambHpiPeriodicExpressionGetNext");
      return -1;
    }
    PrintPeriodicLine(name, expression, period);
    // A failed action list does not stop the walk; the next rule is still printed.
    PrintActionList(name, false);
    printf("\n");
    entry = next;
  }
  return 0;
}

int CmdFilterAdd(int argc, char** argv) {
  if (argc < 1) {
    PrintMissing("filter name");
    return -1;
  }
  if (argc < 2) {
    PrintMissing("expression");
    return -1;
  }
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  // Only the second word is taken, so an expression with spaces must arrive as one word, unlike in
  // CmdExpression, which joins its words.
  const SaHpiTextBufferT expression = MakeTextBuffer(argv[1]);
  if (Api(ambHpiEventFilterCreate(g_SessionId, &name, &expression)) != SA_OK) {
    PrintApiError("ambHpiEventFilterCreate");
    return -1;
  }
  PrintSuccess();
  return 0;
}

int CmdPeriodicAdd(int argc, char** argv) {
  // Indexed by the number of words given: 0 names "name", 1 "expression" and 2 "period". The argc
  // < 3 test keeps the index inside the array, so both must change together.
  const char* const missing[] = {"name", "expression", "period"};
  if (argc < 3) {
    PrintMissing(missing[argc]);
    return -1;
  }
  uint32_t period = 0;
  // Parsed before the create call, so a bad period leaves the controller untouched.
  if (!ParseUint32(argv[2], period, 0)) {
    PrintBadArgument("period expected:", argv[2]);
    return -1;
  }
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  const SaHpiTextBufferT expression = MakeTextBuffer(argv[1]);
  if (Api(ambHpiPeriodicExpressionCreate(g_SessionId, &name, &expression, period)) != SA_OK) {
    PrintApiError("ambHpiPeriodicExpressionCreate");
    return -1;
  }
  PrintSuccess();
  return 0;
}

// Serves both command tables: the name alone goes to the controller, with no check here of which
// kind of rule it belongs to.
int CmdRuleRemove(int argc, char** argv) {
  if (argc < 1) {
    PrintMissing("filter or periodic expression name");
    return -1;
  }
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  if (Api(ambHpiEventFilterRemove(g_SessionId, &name)) != SA_OK) {
    PrintApiError("ambHpiEventFilterRemove");
    return -1;
  }
  PrintSuccess();
  return 0;
}

// "show" and "delete" are second words for "list" and "remove". CmdFilterList is defined further
// down, outside the unnamed namespace, so its declaration has to come from an included header.
const std::vector<CommandEntry> kFilterCommands = {
    {"list", CmdFilterList},     {"show", CmdFilterList},      {"add", CmdFilterAdd},
    {"remove", CmdRuleRemove},   {"delete", CmdRuleRemove},    {"not_found", CmdNotFound},
};

const std::vector<CommandEntry> kPeriodicCommands = {
    {"list", CmdPeriodicList},   {"show", CmdPeriodicList},    {"add", CmdPeriodicAdd},
    {"remove", CmdRuleRemove},   {"delete", CmdRuleRemove},    {"not_found", CmdNotFound},
};

}  // namespace

// With `named` false, `name` is a rule whose actions are wanted; with `named` true it is the name
// of an action list itself. The flag must match the kind of name, since it picks the controller
// call for the whole walk. Returns 0 at the end of the list and -1 after a failed call.
int PrintActionList(const SaHpiTextBufferT& name, bool named) {
  std::string suffix;
  if (!named) {
    SaHpiTextBufferT found{};
    // The list's own name is optional: if the lookup fails the heading stays plain, and if it
    // finds "night" the heading reads: Action list ("night"):
    if (Api(ambHpiEventActionListNameGet(g_SessionId, &name, &found)) == SA_OK) {
      suffix = " (\"" + TextOf(found) + "\")";
    }
  }
  printf(_("Action list%s:\n"), suffix.c_str());
  for (SaHpiUint32T n = 0; n != kLastEntry;) {
    SaHpiUint32T next = kLastEntry, disposition = 0, type = 0;
    SaHpiTextBufferT parameters{};
    // The named-list call gives the action type before the disposition.
    const SaErrorT rv =
        named ? Api(ambHpiNamedActionListActionGet(g_SessionId, &name, n, &next, &type, &disposition, &parameters))
              : Api(ambHpiEventActionGet(g_SessionId, &name, n, &next, &disposition, &type, &parameters));
    if (rv == SA_ERR_HPI_NOT_PRESENT) return 0;
    if (rv != SA_OK) {
      PrintApiError(named ? "ambHpiNamedActionListActionGet" : "ambHpiEventActionGet");
      return -1;
    }
    // The number printed is the entry id used to fetch the action, not a count of lines, so it
    // must be printed before `n` moves on.
    printf(_("    %1$d: %2$s: %3$s: \"%4$s\"\n"), static_cast<int>(n), Display(kDispositionTable, disposition),
           Display(kActionTypeTable, type), ShownParameter(TextOf(parameters)).c_str());
    n = next;
  }
  return 0;
}

int CmdFilterList(int argc, char** argv) {
  if (argc >= 2) {
    PrintBadArgument("too many parameters in the command: \"filter list\"", argv[0]);
    return -1;
  }
  if (argc == 1) return ShowRule(argv[0], false);
  for (SaHpiUint32T entry = 0; entry != kLastEntry;) {
    SaHpiTextBufferT name{}, expression{};
    SaHpiUint32T next = kLastEntry;
    // This call has no period output, so the walk relies on the controller to return event filters
    // only; ShowRule has to check the period itself.
    const SaErrorT rv = Api(ambHpiEventFilterGetNext(g_SessionId, entry, &next, &name, &expression));
    if (rv == SA_ERR_HPI_NOT_PRESENT) return 0;
    if (rv != SA_OK) {
      PrintApiError("ambHpiEventFilterGetNext");
      return -1;
    }
    PrintFilterLine(name, expression);
    PrintActionList(name, false);
    printf("\n");
    entry = next;
  }
  return 0;
}

int CmdFilter(int argc, char** argv) {
  // Tested before argv[0] is read, since there may be no word at all.
  if (argc == 0) return CmdFilterList(0, argv);
  // The handler sees only the words after its own: for `filter show x` it gets argc 1 and argv[0]
  // "x".
  return DispatchCommand(argv[0], kFilterCommands, argc - 1, argv + 1);
}

int CmdPeriodic(int argc, char** argv) {
  if (argc == 0) return CmdPeriodicList(0, argv);
  return DispatchCommand(argv[0], kPeriodicCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
