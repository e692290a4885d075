// group control setstate/setvalue, progress, cancel, sensor aggregates and
// group thresholds: operations on all members of a group at once.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_control.h"
#include "cli/cli_group.h"
#include "cli/cli_sensor.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {

// Carries out the operations that act on a whole group: setting all its controls, following or
// cancelling an asynchronous assignment, combining its sensor readings and setting thresholds.
// Each function checks its words before its API call, so a bad word leaves the group unchanged. An
// assignment started with `asyn` is followed through GroupProgress and stopped through GroupCancel
// by the group's name alone. The first number in each row below is the code sent to the API, and
// GroupSensorAggregate relies on the codes from 8 up being the ones that yield an event state.
const std::vector<NamedValue> kAggregateOperations = {
    {0, "count", "count"}, {1, "total", "total"},   {2, "min", "min"},
    {3, "max", "max"},     {4, "average", "average"}, {5, "square", "square"},
    {6, "disp", "disp"},   {7, "state-count", "state-count"}, {8, "and", "and"},
    {9, "or", "or"},       {10, "xor", "xor"},
};

bool NeedName(int argc) {
  if (argc > 0) return true;
  PrintMissing(_("group name"));
  return false;
}

}  // namespace

// Accepts `g auto`, `g manual 5` and the short form `g 5`, each with an optional trailing `asyn`.
// `options` marks where that trailing word may stand: 2 when the state or `auto` is argv[1], 3
// when a mode word precedes the state.
int GroupControlSetState(int argc, char** argv) {
  if (!NeedName(argc)) return -1;
  if (argc == 1) {
    PrintBadArgument(_("control state or mode is expected for the command:"), "group control setstate");
    return -1;
  }
  SaHpiUint32T mode = SAHPI_CTRL_MODE_MANUAL;
  const char* stateWord = argv[1];
  int options = 2;
  const KeywordEntry* m = KeywordByKey(kControlModeKeywords, argv[1]);
  if (m != nullptr && m->value == SAHPI_CTRL_MODE_AUTO) {
    mode = SAHPI_CTRL_MODE_AUTO;
    // Automatic mode takes no state word, so the state parsing is skipped and the zeroed value
    // goes along with the call.
    stateWord = nullptr;
  } else if (m != nullptr) {
    if (argc < 3) {
      PrintMissing(_("state value"));
      return -1;
    }
    stateWord = argv[2];
    options = 3;
  }
  SaHpiCtrlStateT state{};
  state.Type = SAHPI_CTRL_TYPE_ANALOG;
  if (stateWord != nullptr) {
    // Named states are tried before numbers; a word that is neither stops the command.
    if (const KeywordEntry* row = KeywordByKey(kDigitalStateKeywords, stateWord)) {
      state.StateUnion.Digital = row->value;
    } else {
      int32_t number = 0;
      if (!ParseInt32(stateWord, number)) {
        PrintBadArgument(_("number for control state expected, got:"), stateWord);
        return -1;
      }
      state.StateUnion.Digital = static_cast<uint32_t>(number);
    }
  }
  bool asynchronous = false;
  // For `g manual 5 asyn`, argc is 4 and `options` is 3, so argv[3] must be `asyn`. A fifth word
  // would be refused as one too many.
  if (argc > options) {
    if (!SameWord(argv[options], "asyn")) {
      PrintBadArgument(_("invalid option:"), argv[options]);
      return -1;
    }
    if (argc > options + 1) {
      PrintBadArgument(_("too many options:"), argv[options + 1]);
      return -1;
    }
    asynchronous = true;
  }
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  if (asynchronous) {
    if (Api(ambHpiGroupControlStateAssignAsynchronous(g_SessionId, &name, mode, &state)) != SA_OK) {
      PrintApiError("ambHpiGroupControlStateAssignAsynchronous");
      return -1;
    }
  } else if (Api(ambHpiGroupControlStateAssign(g_SessionId, &name, mode, &state)) != SA_OK) {
    PrintApiError("ambHpiGroupControlStateAssign");
    return -1;
  }
  PrintSuccess();
  return 0;
}

int GroupControlSetValue(int argc, char** argv) {
  if (!NeedName(argc)) return -1;
  if (argc < 2) {
    PrintMissing(_("reading value"));
    return -1;
  }
  SaHpiSensorReadingT reading{};
  reading.IsSupported = SAHPI_TRUE;
  int32_t whole = 0;
  double real = 0;
  // Whole numbers are tried first, so `5` is sent as INT64 and `5.5` as FLOAT64. In the other
  // order `5` could be taken as a real number too.
  if (ParseInt32(argv[1], whole)) {
    reading.Type = SAHPI_SENSOR_READING_TYPE_INT64;
    reading.Value.SensorInt64 = whole;
  } else if (ParseFloat(argv[1], real)) {
    reading.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
    reading.Value.SensorFloat64 = real;
  } else {
    PrintBadArgument(_("number expected for control reading:"), argv[1]);
    return -1;
  }
  if (argc > 3) {
    PrintBadArgument(_("too many options:"), "group control reading");
    return -1;
  }
  if (argc == 3 && !SameWord(argv[2], "asyn")) {
    PrintBadArgument(_("invalid option:"), argv[2]);
    return -1;
  }
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  // The checks above leave just two counts here, and 3 means that `asyn` was given.
  if (argc == 3) {
    if (Api(ambHpiGroupControlReadingAssignAsynchronous(g_SessionId, &name, &reading)) != SA_OK) {
      PrintApiError("ambHpiGroupControlReadingAssignAsynchronous");
      return -1;
    }
  } else if (Api(ambHpiGroupControlReadingAssign(g_SessionId, &name, &reading)) != SA_OK) {
    PrintApiError("ambHpiGroupControlReadingAssign");
    return -1;
  }
  PrintSuccess();
  return 0;
}

// Returns 0 whenever the progress could be read, even if the operation it describes failed; that
// outcome appears only in the printed text.
int GroupProgress(int argc, char** argv) {
  if (!NeedName(argc)) return -1;
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  SaHpiUint32T done = 0, total = 0;
  SaHpiInt32T result = 0;
  if (Api(ambHpiGroupControlGetProgressAsynchronous(g_SessionId, &name, &done, &total, &result)) != SA_OK) {
    PrintApiError("ambHpiGroupControlGetProgressAsynchronous");
    return -1;
  }
  printf(_("Asynchronous operation for the group '%1$s': "), argv[0]);
  // Equal counts mean finished, including 0 of 0, and `result` then tells how it ended. A timeout
  // code is shown as cancelled.
  if (done == total) {
    if (result == SA_OK) {
      fputs(_("completed successfully\n"), stdout);
    } else if (result == SA_ERR_HPI_TIMEOUT) {
      fputs(_("cancelled\n"), stdout);
    } else {
      printf(_("completed, failed with error code %d\n"), static_cast<int>(result));
    }
    return 0;
  }
  // done <= total here; a total of 0 with work outstanding is not possible.
  const uint32_t percent = total != 0 ? static_cast<uint32_t>(done * 100u) / total : 0;
  printf(_("in progress, %1$d%% (%2$u out of %3$u)\n"), static_cast<int>(percent), static_cast<unsigned>(done),
         static_cast<unsigned>(total));
  return 0;
}

int GroupCancel(int argc, char** argv) {
  if (!NeedName(argc)) return -1;
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  if (Api(ambHpiGroupControlCancelAsynchronous(g_SessionId, &name)) != SA_OK) {
    PrintApiError("ambHpiGroupControlCancelAsynchronous");
    return -1;
  }
  printf(_("Asynchronous operation for the group '%s' has been cancelled.\n"), argv[0]);
  return 0;
}

// The operation comes before the group name here, so the name is argv[1] and NeedName gets the
// count without the operation.
int GroupSensorAggregate(int argc, char** argv) {
  if (argc < 1) {
    PrintMissing(_("sensor operation"));
    return -1;
  }
  const NamedValue* op = RowByKey(kAggregateOperations, argv[0]);
  if (op == nullptr) {
    PrintBadArgument(_("illegal sensor aggregate operation:"), argv[0]);
    return -1;
  }
  if (!NeedName(argc - 1)) return -1;
  const SaHpiTextBufferT name = MakeTextBuffer(argv[1]);
  SaHpiSensorReadingT reading{};
  SaHpiUint16T state = 0;
  if (Api(ambHpiGroupSensorReadingAggregateGet(g_SessionId, &name, op->value, &reading, &state)) != SA_OK) {
    PrintApiError("ambHpiGroupSensorReadingAggregateGet");
    return -1;
  }
  // `and`, `or` and `xor` answer in `state` and must return before the reading is examined.
  // `state-count`, code 7, still answers through the reading.
  if (op->value >= 8) {
    printf(_("Aggregated event state: 0x%04X\n"), static_cast<unsigned>(state));
    return 0;
  }
  if (!reading.IsSupported) {
    PrintBadArgument(_("Undefined result"), "");
    return -1;
  }
  // The type tells which member of the value union holds the result; reading another would
  // reinterpret its bits.
  switch (reading.Type) {
    case SAHPI_SENSOR_READING_TYPE_INT64:
      printf("INT64: %lld\n", static_cast<long long>(reading.Value.SensorInt64));
      break;
    case SAHPI_SENSOR_READING_TYPE_UINT64:
      printf("UINT64: %llu\n", static_cast<unsigned long long>(reading.Value.SensorUint64));
      break;
    case SAHPI_SENSOR_READING_TYPE_FLOAT64:
      printf("FLOAT64: %f\n", reading.Value.SensorFloat64);
      break;
    default:
      printf(_("unknown type(%1$u): %2$lld\n"), static_cast<unsigned>(reading.Type),
             static_cast<long long>(reading.Value.SensorInt64));
      break;
  }
  return 0;
}

// The words are `set`, the group name, then pairs of threshold type and value from argv[2] on.
int GroupSensorThreshold(int argc, char** argv) {
  if (argc < 1) {
    PrintMissing(_("set"));
    return -1;
  }
  if (!SameWord(argv[0], "set")) {
    PrintBadArgument(_("'set' keyword expected:"), argv[0]);
    return -1;
  }
  if (!NeedName(argc - 1)) return -1;
  if (argc < 3) {
    PrintMissing(_("threshold type"));
    return -1;
  }
  // Zeroing leaves each threshold that is not named marked as unsupported, and gives each one the
  // INT64 type to start with.
  SaHpiSensorThresholdsT thresholds{};
  // Every pair is checked before the call; each prints an empty line.
  for (int i = 2; i < argc; i += 2) {
    const NamedValue* row = RowByKey(kThresholdTable, argv[i]);
    if (row == nullptr) {
      PrintBadArgument(_("incorrect threshold type (expected 'ucr', 'umj', 'umn', 'lcr', 'lmj', 'lmn', 'phy', 'nhy')"),
                       argv[i]);
      return -1;
    }
    if (i + 1 >= argc) {
      PrintMissing(_("threshold value"));
      return -1;
    }
    // Refers into `thresholds`, so writes through it fill the structure passed to the API. When a
    // type is given twice, the later value wins.
    SaHpiSensorReadingT& member = *ThresholdMember(thresholds, row->value);
    const char* word = argv[i + 1];
    // This comparison is exact, so `Disable` goes on to the number parser.
    if (std::string(word) == "disable") {
      member.IsSupported = SAHPI_FALSE;
      member.Value.SensorInt64 = 0;
    } else {
      double value = 0;
      if (!ParseFloat(word, value)) {
        PrintBadArgument(_("threshold value expected as a number:"), word);
        return -1;
      }
      member.IsSupported = SAHPI_TRUE;
      // 75 stays INT64, while 75.5 lies 0.5 above its floor and switches to FLOAT64. The switch
      // lasts for later pairs of the same type: `ucr 75.5 ucr 80` sends 80 as FLOAT64.
      if (std::fabs(value - std::floor(value)) > 1e-5) member.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
      if (member.Type == SAHPI_SENSOR_READING_TYPE_FLOAT64) {
        member.Value.SensorFloat64 = value;
      } else {
        // Whole numbers beyond the 64-bit range are held at its limits.
        member.Value.SensorInt64 = value >= 9.2e18    ? INT64_MAX
                                   : value <= -9.2e18 ? INT64_MIN
                                                      : static_cast<SaHpiInt64T>(value);
      }
    }
    printf("\n");
  }
  const SaHpiTextBufferT name = MakeTextBuffer(argv[1]);
  if (Api(ambHpiGroupSensorThresholdsSet(g_SessionId, &name, &thresholds)) != SA_OK) {
    PrintApiError("ambHpiGroupSensorThresholdsSet");
    return -1;
  }
  return 0;
}

}  // namespace ambcli
