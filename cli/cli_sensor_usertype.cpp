// sensor usertype: user-defined sensor types with named, graded states.
#include <cstdio>
#include <string>

#include "cli/cli_sensor.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {

// Matches the 16 bits of the event state mask, one per state.
constexpr int kMaxStates = 16;

// The states of a create or change: their names travel as two texts of at
// most 255 characters each.
struct StatePairs {
  SaHpiTextBufferT names1{};
  SaHpiTextBufferT names2{};
  // Holds one bit per state, filled from bit 0 upwards without gaps, in step with the severities.
  SaHpiEventStateT mask = 0;
  SaHpiSeverityT severities[kMaxStates] = {};
};

// Splits the text at newlines, numbering the states from 0. The early return is needed because the
// loop prints before it looks for the end, and an empty text would yield a nameless State 0. The
// number of names comes from the text, so the index is checked before severities is read.
void PrintUserTypeStates(const std::string& names, const SaHpiSeverityT* severities) {
  if (names.empty()) return;
  size_t start = 0;
  for (int i = 0;; ++i) {
    const size_t end = names.find('\n', start);
    const std::string name = names.substr(start, end == std::string::npos ? std::string::npos : end - start);
    printf("        State %d: %s (%s)\n", i, name.c_str(), i < kMaxStates ? SeverityDisplayName(severities[i]) : "");
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// The two texts are joined before splitting, because the cut between them can fall in the middle
// of a state name.
void PrintUserType(uint32_t code, const std::string& name, const SaHpiTextBufferT& names1,
                   const SaHpiTextBufferT& names2, const SaHpiSeverityT* severities) {
  printf("    %d(0x%X): %s\n", static_cast<int>(code), code, name.c_str());
  PrintUserTypeStates(TextOf(names1) + TextOf(names2), severities);
}

// Reads the (state name, severity) pairs from argv[first] on.
bool ReadStatePairs(int argc, char** argv, int first, StatePairs& pairs) {
  std::string names;
  int count = 0;
  for (int i = first; i < argc; i += 2) {
    if (i + 1 >= argc) {
      PrintMissing(_("Severity"));
      return false;
    }
    // Tested before the severity is stored, so a seventeenth pair never writes past the array.
    if (count == kMaxStates) {
      PrintBadArgument(_("too many states (at most 16):"), argv[i]);
      return false;
    }
    if (!ParseSeverity(argv[i + 1], pairs.severities[count])) {
      PrintBadArgument(_("severity expected:"), argv[i + 1]);
      return false;
    }
    // The newline goes between names and not after the last, or the printing side would see an
    // extra empty state.
    if (count > 0) names += '\n';
    names += argv[i];
    // Adds one low bit per pair: 1, 3, 7 and so on, reaching 0xFFFF after sixteen.
    pairs.mask = static_cast<SaHpiEventStateT>(pairs.mask * 2 + 1);
    ++count;
  }
  // Cuts the text by length alone: 300 characters become 255 and 45. The size test guards the
  // second substr, which throws if its start lies beyond the end.
  pairs.names1 = MakeTextBuffer(names.substr(0, SAHPI_MAX_TEXT_BUFFER_LENGTH));
  pairs.names2 = MakeTextBuffer(names.size() > SAHPI_MAX_TEXT_BUFFER_LENGTH
                                    ? names.substr(SAHPI_MAX_TEXT_BUFFER_LENGTH, SAHPI_MAX_TEXT_BUFFER_LENGTH)
                                    : std::string());
  return true;
}

// Walks the types as a chain: each reply names the next code to ask for, and 0xFFFFFFFF ends the
// walk. The code found is printed instead of the one asked for, since the walk starts from 0
// without knowing the first type. A "not present" result counts as an empty list and not as a
// failure.
int UserTypeList(int, char**) {
  printf("\nUser defined sensor types:\n\n");
  SaHpiSensorTypeT code = 0;
  while (code != 0xFFFFFFFF) {
    SaHpiTextBufferT name{}, names1{}, names2{};
    SaHpiSeverityT severities[kMaxStates] = {};
    SaHpiSensorTypeT found = 0, next = 0xFFFFFFFF;
    if (Api(ambHpiSensorUserTypeInfoGet(g_SessionId, code, &name, &found, &names1, &names2, severities, &next)) !=
        SA_OK) {
      if (g_LastResult == SA_ERR_HPI_NOT_PRESENT) {
        printf("    none\n\n");
        return 0;
      }
      PrintApiError("ambHpiSensorUserTypeInfoGet");
      return -1;
    }
    PrintUserType(found, TextOf(name), names1, names2, severities);
    printf("\n");
    code = next;
  }
  return 0;
}

// Tries the word as a type number and, if it does not parse or the lookup fails, as a type name. A
// type whose name consists of digits can thus still be found. With no word it lists everything.
int UserTypeInfo(int argc, char** argv) {
  if (argc == 0) return UserTypeList(0, argv);
  SaHpiTextBufferT name{}, names1{}, names2{};
  SaHpiSeverityT severities[kMaxStates] = {};
  SaHpiSensorTypeT found = 0, next = 0;
  uint32_t code = 0;
  bool ok = ParseUint32(argv[0], code) &&
            Api(ambHpiSensorUserTypeInfoGet(g_SessionId, code, &name, &found, &names1, &names2, severities, &next)) ==
                SA_OK;
  if (!ok) {
    name = MakeTextBuffer(argv[0]);
    // Clears what the failed lookup may have left before the second one fills the texts.
    names1 = names2 = SaHpiTextBufferT{};
    if (Api(ambHpiSensorUserTypeInfoGetByName(g_SessionId, &name, &found, &names1, &names2, severities)) != SA_OK) {
      PrintApiError("ambHpiSensorUserTypeInfoGetByName");
      return -1;
    }
  }
  printf("\n");
  PrintUserType(found, TextOf(name), names1, names2, severities);
  printf("\n");
  return 0;
}

// The name comes first and the state pairs start at argv[1]. A name alone is accepted and sends an
// empty mask. The new type's code is chosen by the call and reported back.
int UserTypeAdd(int argc, char** argv) {
  if (argc == 0) {
    PrintMissing(_("Type Name"));
    return -1;
  }
  StatePairs pairs;
  if (!ReadStatePairs(argc, argv, 1, pairs)) return -1;
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  SaHpiSensorTypeT code = 0;
  if (Api(ambHpiSensorUserTypeAdd(g_SessionId, &name, &pairs.names1, &pairs.names2, pairs.mask, pairs.severities,
                                  &code)) != SA_OK) {
    PrintApiError("ambHpiSensorUserTypeAdd");
    return -1;
  }
  printf("New user type \"%s\" has been added with code %d(0x%X)\n", argv[0], static_cast<int>(code), code);
  return 0;
}

int UserTypeUpdate(int argc, char** argv) {
  if (argc == 0) {
    PrintMissing(_("Type Name"));
    return -1;
  }
  StatePairs pairs;
  if (!ReadStatePairs(argc, argv, 1, pairs)) return -1;
  uint32_t code = 0;
  // Any failure by number leads on to the attempt by name, so the error finally reported is that
  // of the second call.
  if (ParseUint32(argv[0], code) &&
      Api(ambHpiSensorUserTypeUpdate(g_SessionId, code, &pairs.names1, &pairs.names2, pairs.mask, pairs.severities)) ==
          SA_OK) {
    return 0;
  }
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  if (Api(ambHpiSensorUserTypeUpdateByName(g_SessionId, &name, &pairs.names1, &pairs.names2, pairs.mask,
                                           pairs.severities)) != SA_OK) {
    PrintApiError("ambHpiSensorUserTypeUpdateByName");
    return -1;
  }
  return 0;
}

// Stricter than UserTypeUpdate: only "not present" lets a number be retried as a name. Any other
// error stops here, so a refused delete does not go on to remove a different type that happens to
// bear that number as its name.
int UserTypeDelete(int argc, char** argv) {
  if (argc == 0) {
    PrintMissing(_("Type Name / Type number"));
    return -1;
  }
  uint32_t code = 0;
  if (ParseUint32(argv[0], code)) {
    if (Api(ambHpiSensorUserTypeDelete(g_SessionId, code)) == SA_OK) return 0;
    if (g_LastResult != SA_ERR_HPI_NOT_PRESENT) {
      PrintApiError("ambHpiSensorUserTypeDelete");
      return -1;
    }
  }
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  if (Api(ambHpiSensorUserTypeDeleteByName(g_SessionId, &name)) != SA_OK) {
    PrintApiError("ambHpiSensorUserTypeDeleteByName");
    return -1;
  }
  return 0;
}

// Unlike the poll and threshold tables, "not_found" here leads to CmdNotFound and not to one of
// the subcommands.
const std::vector<CommandEntry> kUserTypeCommands = {
    {"list", UserTypeList},     {"info", UserTypeInfo},     {"add", UserTypeAdd},
    {"delete", UserTypeDelete}, {"update", UserTypeUpdate}, {"not_found", CmdNotFound},
};

}  // namespace

// The command alone lists the types, so argv[0] is read only when a word is there.
int SensorUserType(int argc, char** argv) {
  if (argc == 0) return UserTypeList(0, argv);
  return DispatchCommand(argv[0], kUserTypeCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
