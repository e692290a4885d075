// action and named_action: the actions of a rule's list and of the named
// lists, and which list a rule uses.
#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_rules.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {

// Turns the words after action and named_action into HPI calls on the shared session g_SessionId.
// The two entry points at the end strip the subcommand word and hand the rest to a handler from
// one of two tables. Adding, updating and removing an action share one body for both kinds of
// list, and a `named` flag picks the call and the wording of messages. These handlers check their
// words before they touch argv or the API, then return 0 on success and -1 once an error has been
// printed.
constexpr SaHpiUint32T kLastEntry = 0xFFFFFFFF;

// Every backslash-n pair of a parameter word becomes a newline.
std::string UnescapeParameter(const std::string& word) {
  // Example: the four characters a, backslash, n, b become three, with a newline in the middle. A
  // backslash before another character, or at the end of the word, is copied as it is. A backslash
  // cannot be escaped by a second one: backslash, backslash, n gives a backslash and a newline.
  std::string text;
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] == '\\' && i + 1 < word.size() && word[i + 1] == 'n') {
      text += '\n';
      // Skips the n, which the pair has already used up.
      ++i;
    } else {
      text += word[i];
    }
  }
  return text;
}

// Tells for which values of kActionTypeTable a missing parameter is an error. With other types the
// parameter may be left out and an empty one is sent.
bool NeedsParameter(uint32_t type) { return type == 0 || type == 1 || type == 3; }

// The parsed tail of an add or update command. Both numbers are table values ready for the API,
// and the parameter is already unescaped.
struct ActionWords {
  uint32_t disposition = 0;
  uint32_t type = 0;
  std::string parameters;
};

// Disposition, type and parameter from argv[at...]; false (message printed)
// when one is missing or wrong.
bool ParseActionWords(int argc, char** argv, int at, ActionWords& out) {
  // The words are checked from left to right, so the message names the first one that is missing
  // or wrong. `at` is 1 for add, where only the list name comes before, and 2 for update, where
  // the action index comes too.
  if (argc <= at) {
    PrintMissing("disposition");
    return false;
  }
  const NamedValue* disposition = RowByKey(kDispositionTable, argv[at]);
  if (disposition == nullptr) {
    PrintBadArgument("incorrect action disposition", argv[at]);
    return false;
  }
  if (argc <= at + 1) {
    PrintMissing("action type");
    return false;
  }
  const NamedValue* type = RowByKey(kActionTypeTable, argv[at + 1]);
  if (type == nullptr) {
    PrintBadArgument("incorrect action type", argv[at + 1]);
    return false;
  }
  out.disposition = disposition->value;
  out.type = type->value;
  // A parameter that is given is taken for every type, even one that does not need it. On the
  // failure below, `out` already holds the disposition and type, so callers must not use it after
  // false.
  if (argc > at + 2) {
    out.parameters = UnescapeParameter(argv[at + 2]);
  } else if (NeedsParameter(out.type)) {
    PrintMissing("action parameter");
    return false;
  }
  return true;
}

// Checks only that a first word exists. Whether a list or rule of that name exists is left to the
// API call that follows.
bool ParseListName(int argc, bool named) {
  if (argc < 1) {
    PrintMissing(named ? "action list name" : "filter name");
    return false;
  }
  return true;
}

// The index is the second word, after the list name. Callers run ParseListName first, so that a
// missing name is reported before a missing index.
bool ParseActionIndex(int argc, char** argv, int32_t& index) {
  if (argc < 2) {
    PrintMissing("action index");
    return false;
  }
  if (!ParseInt32(argv[1], index, 0)) {
    PrintBadArgument("action index number expected:", argv[1]);
    return false;
  }
  return true;
}

int CmdActionAdd(int argc, char** argv, bool named) {
  ActionWords words;
  // The order matters: argv[0] is read below only because ParseListName has made sure that it is
  // there.
  if (!ParseListName(argc, named) || !ParseActionWords(argc, argv, 1, words)) return -1;
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  const SaHpiTextBufferT parameters = MakeTextBuffer(words.parameters);
  SaHpiUint32T index = 0;
  // The named-list call takes the action type before the disposition.
  const SaErrorT rv =
      named ? Api(ambHpiNamedActionListActionAdd(g_SessionId, &name, words.type, words.disposition, &parameters, &index))
            : Api(ambHpiEventActionAdd(g_SessionId, &name, words.disposition, words.type, &parameters, &index));
  if (rv != SA_OK) {
    PrintApiError(named ? "ambHpiNamedActionListActionAdd" : "ambHpiEventActionAdd");
    return -1;
  }
  // The index is the one the API call filled in, and it is what the user later gives to update and
  // remove.
  printf(_("Added as action %d\n"), static_cast<int>(index));
  return 0;
}

// An update replaces the whole action: disposition and type must be given again, and a parameter
// left out where it is optional is sent as empty text, not kept from before.
int CmdActionUpdate(int argc, char** argv, bool named) {
  int32_t index = 0;
  ActionWords words;
  if (!ParseListName(argc, named) || !ParseActionIndex(argc, argv, index) ||
      !ParseActionWords(argc, argv, 2, words)) {
    return -1;
  }
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  const SaHpiTextBufferT parameters = MakeTextBuffer(words.parameters);
  const SaHpiUint32T number = static_cast<SaHpiUint32T>(index);
  // As in CmdActionAdd, the two calls take type and disposition in opposite order. Both are plain
  // 32-bit numbers, so the compiler would not notice a swap.
  const SaErrorT rv =
      named ? Api(ambHpiNamedActionListActionSet(g_SessionId, &name, number, words.type, words.disposition, &parameters))
            : Api(ambHpiEventActionSet(g_SessionId, &name, number, words.disposition, words.type, &parameters));
  if (rv != SA_OK) {
    PrintApiError(named ? "ambHpiNamedActionListActionSet" : "ambHpiEventActionSet");
    return -1;
  }
  printf(_("Action %d has been updated\n"), static_cast<int>(index));
  return 0;
}

// Needs the list name and index alone; words after them are ignored.
int CmdActionRemove(int argc, char** argv, bool named) {
  int32_t index = 0;
  if (!ParseListName(argc, named) || !ParseActionIndex(argc, argv, index)) return -1;
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  const SaHpiUint32T number = static_cast<SaHpiUint32T>(index);
  const SaErrorT rv = named ? Api(ambHpiNamedActionListActionRemove(g_SessionId, &name, number))
                            : Api(ambHpiEventActionRemove(g_SessionId, &name, number));
  if (rv != SA_OK) {
    PrintApiError(named ? "ambHpiNamedActionListActionRemove" : "ambHpiEventActionRemove");
    return -1;
  }
  printf(_("Action %d has been removed\n"), static_cast<int>(index));
  return 0;
}

// The command tables hold handlers that take just argc and argv, so these wrappers fix the `named`
// flag.
int ActionAdd(int argc, char** argv) { return CmdActionAdd(argc, argv, false); }
int ActionUpdate(int argc, char** argv) { return CmdActionUpdate(argc, argv, false); }
int ActionRemove(int argc, char** argv) { return CmdActionRemove(argc, argv, false); }
int NamedActionAdd(int argc, char** argv) { return CmdActionAdd(argc, argv, true); }
int NamedActionUpdate(int argc, char** argv) { return CmdActionUpdate(argc, argv, true); }
int NamedActionRemove(int argc, char** argv) { return CmdActionRemove(argc, argv, true); }

int CmdActionList(int argc, char** argv) {
  if (argc < 1) {
    PrintMissing("filter name");
    return -1;
  }
  // The flag is false for a rule's list; PrintNamedList passes true for a named one.
  return PrintActionList(MakeTextBuffer(argv[0]), false);
}

// assign and convert: a rule and a list name.
int RuleAndList(int argc, char** argv, bool convert) {
  // Both words are checked before either is packed. The rule comes first and the list second, in
  // the command as well as in both calls.
  if (argc < 1) {
    PrintMissing("filter name");
    return -1;
  }
  if (argc < 2) {
    PrintMissing("action list name ");
    return -1;
  }
  const SaHpiTextBufferT rule = MakeTextBuffer(argv[0]);
  const SaHpiTextBufferT list = MakeTextBuffer(argv[1]);
  const SaErrorT rv = convert ? Api(ambHpiEventActionListConvertToNamed(g_SessionId, &rule, &list))
                              : Api(ambHpiEventActionListSetNamed(g_SessionId, &rule, &list));
  if (rv != SA_OK) {
    PrintApiError(convert ? "ambHpiEventActionListConvertToNamed" : "ambHpiEventActionListSetNamed");
    return -1;
  }
  // Success prints nothing here, unlike NamedListCall, which confirms it.
  return 0;
}

int CmdActionAssign(int argc, char** argv) { return RuleAndList(argc, argv, false); }
int CmdActionConvert(int argc, char** argv) { return RuleAndList(argc, argv, true); }

int CmdActionUnassign(int argc, char** argv) {
  if (argc < 1) {
    PrintMissing("filter name");
    return -1;
  }
  const SaHpiTextBufferT rule = MakeTextBuffer(argv[0]);
  if (Api(ambHpiEventActionListSetAnonymous(g_SessionId, &rule)) != SA_OK) {
    PrintApiError("ambHpiEventActionListSetAnonymous");
    return -1;
  }
  return 0;
}

// Creates or removes a whole named list; single actions inside it go through CmdActionAdd and
// CmdActionRemove.
int NamedListCall(int argc, char** argv, bool create) {
  if (argc < 1) {
    PrintMissing("action list name");
    return -1;
  }
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  const SaErrorT rv = create ? Api(ambHpiNamedActionListCreate(g_SessionId, &name))
                             : Api(ambHpiNamedActionListRemove(g_SessionId, &name));
  if (rv != SA_OK) {
    PrintApiError(create ? "ambHpiNamedActionListCreate" : "ambHpiNamedActionListRemove");
    return -1;
  }
  PrintSuccess();
  return 0;
}

int CmdNamedActionCreate(int argc, char** argv) { return NamedListCall(argc, argv, true); }
int CmdNamedActionRemoveList(int argc, char** argv) { return NamedListCall(argc, argv, false); }

void PrintNamedList(const SaHpiTextBufferT& name) {
  printf(_("Named action list \"%1$s\":\n"), TextOf(name).c_str());
  // The result is not passed on, so a list whose actions cannot be printed does not end the walk
  // in WalkNamedLists.
  PrintActionList(name, true);
  printf("\n");
}

// Walks the named lists; with `wanted`, shows only the list of that exact
// name ("not found" when none). 0, or -1 after an API failure.
int WalkNamedLists(const std::string* wanted) {
  // Entry 0 asks for the first list, and each call gives the number to ask for next; kLastEntry
  // ends the walk.
  for (SaHpiUint32T entry = 0; entry != kLastEntry;) {
    SaHpiTextBufferT name{};
    // Preset to the end mark, so the loop stops if the call leaves it unset.
    SaHpiUint32T next = kLastEntry;
    const SaErrorT rv = Api(ambHpiNamedActionListGetNext(g_SessionId, entry, &next, &name));
    // Not an error: with entry 0 it means that there are no named lists. A wanted name then still
    // gets its "not found" line below.
    if (rv == SA_ERR_HPI_NOT_PRESENT) break;
    if (rv != SA_OK) {
      PrintApiError("ambHpiNamedActionListGetNext");
      return -1;
    }
    if (wanted == nullptr || TextOf(name) == *wanted) {
      PrintNamedList(name);
      if (wanted != nullptr) return 0;
    }
    entry = next;
  }
  if (wanted != nullptr) printf(_("Named action list not found: \"%s\"\n"), wanted->c_str());
  return 0;
}

// No word shows every named list, one word shows that list, and more are refused.
int CmdNamedActionList(int argc, char** argv) {
  if (argc >= 2) {
    PrintBadArgument("too many parameters in the command: \"named list\"", argv[0]);
    return -1;
  }
  if (argc == 0) return WalkNamedLists(nullptr);
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  SaHpiUint32T next = 0, type = 0, disposition = 0;
  SaHpiTextBufferT parameters{};
  // Asks for the first action only to learn whether the list has one; the values returned are
  // dropped, since PrintNamedList prints the list itself.
  const SaErrorT rv = Api(ambHpiNamedActionListActionGet(g_SessionId, &name, 0, &next, &type, &disposition, &parameters));
  if (rv == SA_OK) {
    PrintNamedList(name);
    return 0;
  }
  if (rv != SA_ERR_HPI_NOT_PRESENT) {
    PrintApiError("ambHpiNamedActionListActionGet");
    return -1;
  }
  // Empty or unknown: only the walk tells them apart.
  const std::string wanted = TextOf(name);
  // An empty list is found by its name and printed; an unknown one gets the "not found" line, and
  // the command still returns 0.
  return WalkNamedLists(&wanted);
}

// set is a second name for update, and delete for remove.
const std::vector<CommandEntry> kActionCommands = {
    {"list", CmdActionList},       {"add", ActionAdd},          {"update", ActionUpdate},
    {"set", ActionUpdate},         {"remove", ActionRemove},    {"delete", ActionRemove},
    {"assign", CmdActionAssign},   {"unassign", CmdActionUnassign}, {"convert", CmdActionConvert},
    {"not_found", CmdNotFound},
};

// Here remove and delete take one action out of a list, while remove_list and delete_list drop the
// list itself.
const std::vector<CommandEntry> kNamedActionCommands = {
    {"list", CmdNamedActionList},          {"create", CmdNamedActionCreate},
    {"create_list", CmdNamedActionCreate}, {"add", NamedActionAdd},
    {"update", NamedActionUpdate},         {"set", NamedActionUpdate},
    {"remove", NamedActionRemove},         {"delete", NamedActionRemove},
    {"remove_list", CmdNamedActionRemoveList}, {"delete_list", CmdNamedActionRemoveList},
    {"not_found", CmdNotFound},
};

}  // namespace

// With no words the filters are listed. Otherwise the subcommand is cut off: "add L D T" arrives
// with argc 4, and the handler sees argc 3 with L in argv[0].
int CmdAction(int argc, char** argv) {
  if (argc == 0) return CmdFilterList(0, argv);
  return DispatchCommand(argv[0], kActionCommands, argc - 1, argv + 1);
}

int CmdNamedAction(int argc, char** argv) {
  // CmdNamedActionList does not read argv when the count is 0.
  if (argc == 0) return CmdNamedActionList(0, argv);
  return DispatchCommand(argv[0], kNamedActionCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
