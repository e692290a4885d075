// group: lists and shows groups, creates and deletes them, and adds,
// inserts and removes their control and sensor members.
#include "cli/cli_group.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "client/amb_client.h"
#include "common/AmbHpi.h"

namespace ambcli {

namespace {

// Runs the `group` command: CmdGroup picks a handler from kGroupCommands by the first word, and
// `control` and `sensor` hand the remaining words to tables of their own. A handler checks its
// words, prints a message and returns -1 at the first that fails, and otherwise calls the
// management API on the shared session g_SessionId. Listings walk by index: each get call also
// yields the index of the next item, and kLastIndex ends the walk. After a failed call the loops
// read g_LastResult to tell an absent item from a real error.
constexpr SaHpiUint32T kLastIndex = 0xFFFFFFFF;
// DisplayGroup compares this with the first entity path entry of a control's record before it
// prints the member as an outlet.
constexpr SaHpiEntityTypeT kOutletEntity = 219;

// Each of `names` parsed as a signed number; false after the missing or
// bad-word message of the first that fails.
struct NumberArg {
  // Printed when the words run out before this argument. Both texts are stored untranslated and go
  // through _() at the moment they are printed.
  const char* missing;
  const char* expected;
};
// Words beyond the last entry of `args` are not looked at. Values are appended to `out` in the
// order of `args`, so callers read them by position. The cast keeps the bits of a negative number:
// "-1" becomes 4294967295, which equals kLastIndex.
bool ParseNumbers(int argc, char** argv, std::initializer_list<NumberArg> args, std::vector<SaHpiUint32T>& out) {
  int i = 0;
  for (const NumberArg& a : args) {
    if (i >= argc) {
      PrintMissing(_(a.missing));
      return false;
    }
    int32_t value = 0;
    if (!ParseInt32(argv[i], value)) {
      PrintBadArgument(_(a.expected), argv[i]);
      return false;
    }
    out.push_back(static_cast<SaHpiUint32T>(value));
    ++i;
  }
  return true;
}

bool NeedName(int argc) {
  if (argc > 0) return true;
  PrintMissing(_("group name"));
  return false;
}

// Prints the heading line, then the controls, then the sensors. The heading stays open after the
// name until the outlet group query answers, so on an error the line has already been started.
// Returns -1 on the first API error other than an absent item.
int DisplayGroup(SaHpiUint32T index, const SaHpiTextBufferT& name) {
  printf("%u: %s: ", static_cast<unsigned>(index), TextOf(name).c_str());
  SaHpiUint8T outletGroup = 0;
  if (Api(ambHpiIsOutletGroup(g_SessionId, &name, &outletGroup)) != SA_OK) {
    PrintApiError("ambHpiIsOutletGroup");
    return -1;
  }
  fputs(outletGroup ? _("Outlet group\n") : _("Not an outlet group\n"), stdout);
  // `next` is preset to kLastIndex, so the walk also ends if a successful call leaves it unset. If
  // index 0 gives 0 and `next` 3, the second round asks for 3, so the printed numbers may have
  // gaps.
  for (SaHpiUint32T i = 0; i != kLastIndex;) {
    SaHpiUint32T next = kLastIndex, resource = 0, control = 0, delay = 0;
    if (Api(ambHpiGroupControlGet(g_SessionId, &name, i, &next, &resource, &control, &delay)) != SA_OK) {
      // An absent entry ends only this loop, so a group without controls still gets its sensors
      // listed.
      if (g_LastResult == SA_ERR_HPI_NOT_PRESENT) break;
      PrintApiError("ambHpiGroupControlGet");
      return -1;
    }
    // The heading waits for the first member to be fetched, so a group without controls shows no
    // empty section.
    if (i == 0) fputs(_("  Controls:\n"), stdout);
    SaHpiRdrT rdr{};
    if (Api(saHpiRdrGetByInstrumentId(g_SessionId, resource, SAHPI_CTRL_RDR, control, &rdr)) != SA_OK) {
      // The group can name a control whose record is absent. Such a member is still printed, with
      // its numbers, and the walk goes on.
      if (g_LastResult != SA_ERR_HPI_NOT_PRESENT) {
        PrintApiError("saHpiRdrGetByInstrumentId");
        return -1;
      }
      // The numbered placeholders let a translation reorder the values, so the argument order must
      // stay in step with them.
      printf(_("    %1$u: resource %2$u, control %3$u, delay %4$u: not present\n"), i, resource, control, delay);
    } else if (resource >= 4002 && resource <= 4009 && rdr.Entity.Entry[0].EntityType == kOutletEntity &&
               rdr.Entity.Entry[0].EntityLocation != 0) {
      printf(_("    %1$u: IPDU outlet %2$u, delay %3$u, name: %4$s\n"), i,
             static_cast<unsigned>(rdr.Entity.Entry[0].EntityLocation), delay, TextOf(rdr.IdString).c_str());
    } else {
      printf(_("    %1$u: resource %2$u, control %3$u, delay %4$u, name: %5$s\n"), i, resource, control, delay,
             TextOf(rdr.IdString).c_str());
    }
    i = next;
  }
  // Same walk as for the controls, with sensor records and no delay or outlet form.
  for (SaHpiUint32T i = 0; i != kLastIndex;) {
    SaHpiUint32T next = kLastIndex, resource = 0, sensor = 0;
    if (Api(ambHpiGroupSensorGet(g_SessionId, &name, i, &next, &resource, &sensor)) != SA_OK) {
      if (g_LastResult == SA_ERR_HPI_NOT_PRESENT) break;
      PrintApiError("ambHpiGroupSensorGet");
      return -1;
    }
    if (i == 0) fputs(_("  Sensors:\n"), stdout);
    SaHpiRdrT rdr{};
    if (Api(saHpiRdrGetByInstrumentId(g_SessionId, resource, SAHPI_SENSOR_RDR, sensor, &rdr)) != SA_OK) {
      if (g_LastResult != SA_ERR_HPI_NOT_PRESENT) {
        PrintApiError("saHpiRdrGetByInstrumentId");
        return -1;
      }
      printf(_("    %1$u: resource %2$u, sensor %3$u: not present\n"), i, resource, sensor);
    } else {
      printf(_("    %1$u: resource %2$u, sensor %3$u, name: %4$s\n"), i, resource, sensor,
             TextOf(rdr.IdString).c_str());
    }
    i = next;
  }
  printf("\n");
  return 0;
}

int GroupList(int, char**) {
  for (SaHpiUint32T index = 0; index != kLastIndex;) {
    SaHpiUint32T next = kLastIndex;
    SaHpiTextBufferT name{};
    if (Api(ambHpiGroupGet(g_SessionId, index, &next, &name)) != SA_OK) {
      // Absence at index 0 means there are no groups and counts as success. Absence at a later
      // index is reported as an error.
      if (g_LastResult == SA_ERR_HPI_NOT_PRESENT && index == 0) {
        fputs(_("No groups currently exist\n"), stdout);
        return 0;
      }
      PrintApiError("ambHpiGroupGet");
      return -1;
    }
    if (DisplayGroup(index, name) != 0) return -1;
    index = next;
  }
  return 0;
}

// Finds the group by walking the list and comparing names, then displays it using the name buffer
// the API returned. With no groups at all, the first get call fails and its API error is printed
// rather than the unknown name message.
int GroupShow(int argc, char** argv) {
  if (!NeedName(argc)) return -1;
  for (SaHpiUint32T index = 0; index != kLastIndex;) {
    SaHpiUint32T next = kLastIndex;
    SaHpiTextBufferT name{};
    if (Api(ambHpiGroupGet(g_SessionId, index, &next, &name)) != SA_OK) {
      PrintApiError("ambHpiGroupGet");
      return -1;
    }
    if (SameWord(TextOf(name).c_str(), argv[0])) return DisplayGroup(index, name);
    index = next;
  }
  PrintBadArgument(_("unknown group name: "), argv[0]);
  return -1;
}

int GroupCreate(int argc, char** argv) {
  if (!NeedName(argc)) return -1;
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  if (Api(ambHpiGroupCreate(g_SessionId, &name)) != SA_OK) {
    PrintApiError("ambHpiGroupCreate");
    return -1;
  }
  printf(_("Group '%s' has been successfully created.\n"), argv[0]);
  return 0;
}

int GroupDelete(int argc, char** argv) {
  if (!NeedName(argc)) return -1;
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  if (Api(ambHpiGroupDelete(g_SessionId, &name)) != SA_OK) {
    PrintApiError("ambHpiGroupDelete");
    return -1;
  }
  printf(_("Group '%s' has been deleted.\n"), argv[0]);
  return 0;
}

// The control named by `argv` ("outlet" and an outlet number, or a resource
// id and a control number); `outlet` gets the outlet number, or -1.
bool ParseControlMember(int argc, char** argv, SaHpiUint32T& resource, SaHpiUint32T& control, int32_t& outlet) {
  std::vector<SaHpiUint32T> n;
  outlet = -1;
  if (argc > 0 && SameWord(argv[0], "outlet")) {
    if (!ParseNumbers(argc - 1, argv + 1, {{"outlet number", "outlet number expected:"}}, n)) return false;
    AmbHpiIpduInstrumentsT r{};
    if (Api(ambHpiFindOutletInstruments(g_SessionId, n[0], &r)) != SA_OK) {
      PrintApiError("ambHpiFindOutletInstruments");
      return false;
    }
    // The call can succeed and still find no control; either field set to kLastIndex says so. The
    // number is turned back to signed for the message, so it reads as it was typed.
    if (r.ResourceId == kLastIndex || r.FirstControlNum == kLastIndex) {
      PrintBadArgument(_("no on/off control for outlet:"), std::to_string(static_cast<int32_t>(n[0])).c_str());
      return false;
    }
    resource = r.ResourceId;
    control = r.FirstControlNum;
    outlet = static_cast<int32_t>(n[0]);
    return true;
  }
  // Without the word "outlet" the member is two numbers, and `outlet` keeps its -1, which callers
  // use to choose the wording of their message.
  if (!ParseNumbers(argc, argv,
                    {{"resource ID", "resource ID number expected:"}, {"control number", "control number expected:"}},
                    n))
    return false;
  resource = n[0];
  control = n[1];
  return true;
}

// add and insert: `withIndex` takes the position before the member.
int AddOrInsertControl(int argc, char** argv, bool withIndex) {
  if (!NeedName(argc)) return -1;
  const char* group = argv[0];
  // `at` is the position of the first member word: 1 for add, 2 for insert. For insert with the
  // words `g 2 outlet 7 500`, argc is 5, the member is argv[2] and argv[3], and the delay is
  // argv[4].
  int at = 1;
  std::vector<SaHpiUint32T> index;
  if (withIndex) {
    if (!ParseNumbers(argc - 1, argv + 1, {{"index", "index expected:"}}, index)) return -1;
    at = 2;
  }
  // The words before the delay: "outlet" and a number, or two numbers.
  if (argc <= at) {
    PrintMissing(_("resource ID"));
    return -1;
  }
  const bool outletForm = SameWord(argv[at], "outlet");
  if (!outletForm) {
    // These values are dropped; ParseControlMember parses the same words again. Checking here
    // keeps the messages in word order and puts the delay check ahead of the outlet lookup, which
    // calls the API.
    std::vector<SaHpiUint32T> check;
    if (!ParseNumbers(argc - at, argv + at,
                      {{"resource ID", "resource ID number expected:"}, {"control number", "control number expected:"}},
                      check))
      return -1;
  } else if (argc <= at + 1) {
    PrintMissing(_("outlet number"));
    return -1;
  } else {
    int32_t v = 0;
    if (!ParseInt32(argv[at + 1], v)) {
      PrintBadArgument(_("outlet number expected:"), argv[at + 1]);
      return -1;
    }
  }
  std::vector<SaHpiUint32T> delay;
  // Both member words are known to exist here, so argc - at - 2 cannot be negative.
  if (!ParseNumbers(argc - at - 2, argv + at + 2, {{"delay in ms", "delay in ms expected:"}}, delay)) return -1;
  SaHpiUint32T resource = 0, control = 0;
  int32_t outlet = -1;
  // Passes exactly two words, so the delay is never taken as part of the member.
  if (!ParseControlMember(2, argv + at, resource, control, outlet)) return -1;
  const SaHpiTextBufferT name = MakeTextBuffer(group);
  if (withIndex) {
    if (Api(ambHpiGroupControlInsert(g_SessionId, &name, index[0], resource, control, delay[0])) != SA_OK) {
      PrintApiError("ambHpiGroupControlInsert");
      return -1;
    }
  } else if (Api(ambHpiGroupControlAdd(g_SessionId, &name, resource, control, delay[0])) != SA_OK) {
    PrintApiError("ambHpiGroupControlAdd");
    return -1;
  }
  // Only the outlet form sets a number of 0 or more.
  if (outlet >= 0) {
    printf(_("Outlet %1$d (control %2$d/%3$d) has been added to group %4$s\n"), static_cast<int>(outlet),
           static_cast<int>(resource), static_cast<int>(control), group);
  } else {
    printf(_("Control %1$d/%2$d has been added to group %3$s\n"), static_cast<int>(resource),
           static_cast<int>(control), group);
  }
  return 0;
}

int GroupControlAdd(int argc, char** argv) { return AddOrInsertControl(argc, argv, false); }
int GroupControlInsert(int argc, char** argv) { return AddOrInsertControl(argc, argv, true); }

// The word count selects the form: `g 3` deletes by index, while `g 5 2` and `g outlet 7` name the
// member itself. A lone `outlet` after the group name is therefore read as an index and refused.
int GroupControlDelete(int argc, char** argv) {
  if (!NeedName(argc)) return -1;
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  if (argc == 1) {
    PrintMissing(_("control index"));
    return -1;
  }
  if (argc == 2) {
    int32_t index = 0;
    if (!ParseInt32(argv[1], index)) {
      PrintBadArgument(_("control index number expected:"), argv[1]);
      return -1;
    }
    if (Api(ambHpiGroupControlDeleteByIndex(g_SessionId, &name, static_cast<SaHpiUint32T>(index))) != SA_OK) {
      PrintApiError("ambHpiGroupControlDeleteByIndex");
      return -1;
    }
  } else {
    SaHpiUint32T resource = 0, control = 0;
    int32_t outlet = -1;
    // `outlet` is filled because the parser requires it; the deletion needs just the resource and
    // control.
    if (!ParseControlMember(argc - 1, argv + 1, resource, control, outlet)) return -1;
    if (Api(ambHpiGroupControlDelete(g_SessionId, &name, resource, control)) != SA_OK) {
      PrintApiError("ambHpiGroupControlDelete");
      return -1;
    }
  }
  PrintSuccess();
  return 0;
}

int GroupSensorAdd(int argc, char** argv) {
  if (!NeedName(argc)) return -1;
  std::vector<SaHpiUint32T> n;
  if (!ParseNumbers(argc - 1, argv + 1,
                    {{"resource ID", "resource ID number expected:"}, {"sensor number", "sensor number expected:"}}, n))
    return -1;
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  if (Api(ambHpiGroupSensorAdd(g_SessionId, &name, n[0], n[1])) != SA_OK) {
    PrintApiError("ambHpiGroupSensorAdd");
    return -1;
  }
  PrintSuccess();
  return 0;
}

// The values arrive as position, resource and sensor in n[0], n[1] and n[2], the order in which
// the call takes them.
int GroupSensorInsert(int argc, char** argv) {
  if (!NeedName(argc)) return -1;
  std::vector<SaHpiUint32T> n;
  if (!ParseNumbers(argc - 1, argv + 1,
                    {{"index", "index expected:"},
                     {"resource ID", "resource ID number expected:"},
                     {"sensor number", "sensor number expected:"}},
                    n))
    return -1;
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  if (Api(ambHpiGroupSensorInsert(g_SessionId, &name, n[0], n[1], n[2])) != SA_OK) {
    PrintApiError("ambHpiGroupSensorInsert");
    return -1;
  }
  PrintSuccess();
  return 0;
}

// Like the control form, two words mean an index and more mean a member, but there is no outlet
// spelling here.
int GroupSensorDelete(int argc, char** argv) {
  if (!NeedName(argc)) return -1;
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  if (argc == 1) {
    PrintMissing(_("sensor index"));
    return -1;
  }
  if (argc == 2) {
    int32_t index = 0;
    if (!ParseInt32(argv[1], index)) {
      PrintBadArgument(_("sensor index number expected:"), argv[1]);
      return -1;
    }
    if (Api(ambHpiGroupSensorDeleteByIndex(g_SessionId, &name, static_cast<SaHpiUint32T>(index))) != SA_OK) {
      PrintApiError("ambHpiGroupSensorDeleteByIndex");
      return -1;
    }
  } else {
    std::vector<SaHpiUint32T> n;
    if (!ParseNumbers(argc - 1, argv + 1,
                      {{"resource ID", "resource ID number expected:"}, {"sensor number", "sensor number expected:"}},
                      n))
      return -1;
    if (Api(ambHpiGroupSensorDelete(g_SessionId, &name, n[0], n[1])) != SA_OK) {
      PrintApiError("ambHpiGroupSensorDelete");
      return -1;
    }
  }
  PrintSuccess();
  return 0;
}

// setstate and setvalue are defined with the other whole-group operations and reach this table
// through the header.
const std::vector<CommandEntry> kGroupControlCommands = {
    {"add", GroupControlAdd},          {"delete", GroupControlDelete},     {"insert", GroupControlInsert},
    {"setstate", GroupControlSetState}, {"setvalue", GroupControlSetValue}, {"not_found", CmdNotFound},
};

// The not_found row makes the aggregate operations work without rows of their own: for `group
// sensor max g`, GroupSensorAggregate expects `max` as argv[0] and `g` as argv[1].
const std::vector<CommandEntry> kGroupSensorCommands = {
    {"add", GroupSensorAdd},         {"delete", GroupSensorDelete},       {"insert", GroupSensorInsert},
    {"threshold", GroupSensorThreshold}, {"not_found", GroupSensorAggregate},
};

// The count is tested first because argv[0] is read for the dispatch.
int GroupControl(int argc, char** argv) {
  if (argc == 0) {
    PrintBadArgument(_("subcommand is expected for the command:"), "group control");
    return -1;
  }
  return DispatchCommand(argv[0], kGroupControlCommands, argc - 1, argv + 1);
}

int GroupSensor(int argc, char** argv) {
  if (argc == 0) {
    PrintBadArgument(_("subcommand expected for the command:"), "group sensor");
    return -1;
  }
  return DispatchCommand(argv[0], kGroupSensorCommands, argc - 1, argv + 1);
}

// add and create share a handler, as do delete and remove. The not_found row treats an unmatched
// word as a group name, so `group rack` works like `group show rack`. A group named like a
// sub-command, such as `list`, needs the explicit `show`.
const std::vector<CommandEntry> kGroupCommands = {
    {"list", GroupList},         {"show", GroupShow},     {"add", GroupCreate},       {"create", GroupCreate},
    {"delete", GroupDelete},     {"remove", GroupDelete}, {"progress", GroupProgress}, {"cancel", GroupCancel},
    {"control", GroupControl},   {"sensor", GroupSensor}, {"not_found", GroupShow},
};

}  // namespace

// With no words at all the command lists the groups.
int CmdGroup(int argc, char** argv) {
  if (argc == 0) return GroupList(0, argv);
  return DispatchCommand(argv[0], kGroupCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
