// sensor threshold, dts, severity and type: how a sensor judges its
// readings.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cli/cli_sensor.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {

const char* const kResourceExpected = "resource ID number expected:";

// Declared ahead because the command table below names both handlers before they are defined.
int ThresholdGet(int argc, char** argv);
int ThresholdSet(int argc, char** argv);

// As with poll, the "not_found" row leads to the reading handler and not to an error handler.
const std::vector<CommandEntry> kThresholdCommands = {
    {"get", ThresholdGet},
    {"set", ThresholdSet},
    {"not_found", ThresholdGet},
};

// Prints all eight thresholds, or just those named after the address. The names are checked before
// the sensor is asked, so a misspelt one costs no call. Output follows id order whatever the order
// typed, and naming a threshold twice prints it once.
int ThresholdGet(int argc, char** argv) {
  uint32_t resourceId = 0, sensor = 0;
  if (!ParseSensorAddress(argc, argv, "resource ID number or 'get' expected:", resourceId, sensor)) return -1;
  g_SelectedSensor = sensor;
  // Indexed by the table's value, so the values in kThresholdTable must stay within 0 to 7, the
  // ids ThresholdMember knows.
  bool selected[8] = {};
  for (int i = 2; i < argc; ++i) {
    const NamedValue* row = RowByKey(kThresholdTable, argv[i]);
    if (row == nullptr) {
      PrintBadArgument(_("incorrect threshold type (expected 'ucr', 'umj', 'umn', 'lcr', 'lmj', 'lmn')"), argv[i]);
      return -1;
    }
    selected[row->value] = true;
  }
  SaHpiSensorThresholdsT thresholds{};
  if (Api(saHpiSensorThresholdsGet(g_SessionId, resourceId, sensor, &thresholds)) != SA_OK) {
    PrintApiError("saHpiSensorThresholdsGet");
    return -1;
  }
  for (uint32_t id = 0; id < 8; ++id) {
    if (argc == 2 || selected[id]) PrintThresholdLine(id, *ThresholdMember(thresholds, id));
  }
  return 0;
}

// Works by read, modify and write: fetches the whole threshold set, edits the named members and
// sends everything back. All pairs are parsed before the write, so a bad one leaves the sensor
// unchanged. A change made elsewhere between the read and the write would be overwritten.
int ThresholdSet(int argc, char** argv) {
  if (argc == 0) {
    PrintBadArgument(_("parameters expected for the command"), "sensor threshold set");
    return -1;
  }
  uint32_t resourceId = 0, sensor = 0;
  if (!ParseSensorAddress(argc, argv, kResourceExpected, resourceId, sensor)) return -1;
  g_SelectedSensor = sensor;
  SaHpiSensorTypeT type = 0;
  SaHpiEventCategoryT category = 0;
  if (Api(saHpiSensorTypeGet(g_SessionId, resourceId, sensor, &type, &category)) != SA_OK) {
    PrintApiError("saHpiSensorTypeGet");
    return -1;
  }
  // Thresholds have a meaning only for this category, so others are refused before any are read.
  if (category != SAHPI_EC_THRESHOLD) {
    PrintBadArgument(_("sensor category is not threshold:"), EventCategoryDisplayName(category));
    return -1;
  }
  // Starting from the current set keeps the members the user did not name. It also supplies each
  // reading's present type, which StoreThresholdValue uses to decide how to store the number.
  SaHpiSensorThresholdsT thresholds{};
  if (Api(saHpiSensorThresholdsGet(g_SessionId, resourceId, sensor, &thresholds)) != SA_OK) {
    PrintApiError("saHpiSensorThresholdsGet");
    return -1;
  }
  if (argc < 3) {
    PrintMissing(_("threshold type"));
    return -1;
  }
  for (int i = 2; i < argc; i += 2) {
    const NamedValue* row = RowByKey(kThresholdTable, argv[i]);
    if (row == nullptr) {
      PrintBadArgument(
          _("incorrect threshold type (expected 'ucr', 'umj', 'umn', 'lcr', 'lmj', 'lmn', 'phy', 'nhy')"), argv[i]);
      return -1;
    }
    if (i + 1 >= argc) {
      PrintMissing(_("threshold value"));
      return -1;
    }
    // Refers into the local set, so the edits below are what the final call sends. ThresholdMember
    // gives null for ids above 7, so the dereference depends on the table's values.
    SaHpiSensorReadingT& threshold = *ThresholdMember(thresholds, row->value);
    double value = 0;
    // The word must match exactly, in lower case. It clears the support flag and the value but
    // leaves the type, which a later number in the same command can still use.
    if (strcmp(argv[i + 1], "disable") == 0) {
      threshold.IsSupported = SAHPI_FALSE;
      threshold.Value = SaHpiSensorReadingUnionT{};
    } else if (!ParseFloat(argv[i + 1], value)) {
      PrintBadArgument(_("threshold value expected as a number:"), argv[i + 1]);
      return -1;
    } else {
      // Giving a number also turns a disabled threshold back on.
      threshold.IsSupported = SAHPI_TRUE;
      StoreThresholdValue(threshold, value);
    }
    printf("\n");
  }
  if (Api(saHpiSensorThresholdsSet(g_SessionId, resourceId, sensor, &thresholds)) != SA_OK) {
    PrintApiError("saHpiSensorThresholdsSet");
    return -1;
  }
  return 0;
}

}  // namespace

// Maps an id to the matching member of the caller's structure; the pointer is good only as long as
// that structure lives. The order has to agree with the values in kThresholdTable. Callers that
// loop over ids 0 to 7 dereference the result unchecked, so each of these must keep its case.
SaHpiSensorReadingT* ThresholdMember(SaHpiSensorThresholdsT& t, uint32_t id) {
  switch (id) {
    case 0:
      return &t.LowMinor;
    case 1:
      return &t.LowMajor;
    case 2:
      return &t.LowCritical;
    case 3:
      return &t.UpMinor;
    case 4:
      return &t.UpMajor;
    case 5:
      return &t.UpCritical;
    case 6:
      return &t.PosThdHysteresis;
    case 7:
      return &t.NegThdHysteresis;
    default:
      return nullptr;
  }
}

// Keeps the threshold's type unless the number does not fit it. 45.5 on an INT64 threshold turns
// it into FLOAT64; -5 on a UINT64 one turns it into INT64; 45 on a FLOAT64 one stays FLOAT64. The
// type must therefore be set before the call.
void StoreThresholdValue(SaHpiSensorReadingT& threshold, double value) {
  // A fraction of up to 0.00001 above a whole number counts as whole, so 3.000001 stays an integer
  // and is stored as 3. The isfinite test is needed on its own: for infinity and NaN the
  // subtraction gives NaN, and comparing that is false.
  if (std::fabs(value - std::floor(value)) > 0.00001 || !std::isfinite(value)) {
    threshold.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
  } else if (value < 0 && threshold.Type == SAHPI_SENSOR_READING_TYPE_UINT64) {
    threshold.Type = SAHPI_SENSOR_READING_TYPE_INT64;
  }
  // Conversions out of range are undefined: hold the value at the limits.
  switch (threshold.Type) {
    case SAHPI_SENSOR_READING_TYPE_INT64:
      // The limits are 2^63 on both sides. INT64_MAX itself has no exact double, so the upper test
      // compares with 2^63 using >=, which catches the first value that would not convert.
      threshold.Value.SensorInt64 = value <= -9223372036854775808.0  ? INT64_MIN
                                    : value >= 9223372036854775808.0 ? INT64_MAX
                                                                     : static_cast<int64_t>(value);
      break;
    case SAHPI_SENSOR_READING_TYPE_UINT64:
      // The same scheme with 2^64. Negative numbers were moved to INT64 or FLOAT64 above, so the
      // lower arm just gives 0 for 0.
      threshold.Value.SensorUint64 = value >= 18446744073709551616.0 ? UINT64_MAX
                                     : value <= 0                    ? 0
                                                                     : static_cast<uint64_t>(value);
      break;
    case SAHPI_SENSOR_READING_TYPE_FLOAT64:
      threshold.Value.SensorFloat64 = value;
      break;
    default:
      break;
  }
}

// The support flag is tested first, because type and value say nothing about a threshold that is
// not set. After that the type selects which union member may be read.
void PrintThresholdLine(uint32_t id, const SaHpiSensorReadingT& reading) {
  printf("%20s -- ", _(DisplayByValue(kThresholdTable, id)));
  if (!reading.IsSupported) {
    fputs(_("Not set"), stdout);
  } else {
    switch (reading.Type) {
      case SAHPI_SENSOR_READING_TYPE_UINT64:
        printf(_("type: UINT64; value:  %llu"), static_cast<unsigned long long>(reading.Value.SensorUint64));
        break;
      case SAHPI_SENSOR_READING_TYPE_INT64:
        printf(_("type: INT64; value:   %lld"), static_cast<long long>(reading.Value.SensorInt64));
        break;
      case SAHPI_SENSOR_READING_TYPE_FLOAT64:
        printf(_("type: FLOAT64; value: %f"), reading.Value.SensorFloat64);
        break;
      default:
        printf(_("type: UNSUPPORTED (%d)"), static_cast<int>(reading.Type));
        break;
    }
  }
  printf("\n");
}

// The severities are packed: one entry per set bit, in rising bit order, not indexed by bit
// number. With mask 0x0005, severities[0] belongs to state 0 and severities[1] to state 2. The
// mask must be the one the array was fetched with, or the entries shift to other states.
void PrintSeverityList(SaHpiEventStateT mask, const SaHpiSeverityT* severities) {
  fputs(_("Severities: {"), stdout);
  int next = 0;
  for (int bit = 0; bit < 16; ++bit) {
    if ((mask & (1u << bit)) == 0) continue;
    if (next > 0) fputs(", ", stdout);
    // Advances only for set bits, which keeps it in step with the packed array.
    fputs(SeverityDisplayName(severities[next++]), stdout);
  }
  printf("}\n");
}

// Tries the name table first and a plain number second, so codes without a name can be given too.
// The number is not checked against the table. On failure the severity is left as it was. The user
// type commands use this as well.
bool ParseSeverity(const char* word, SaHpiSeverityT& severity) {
  if (const NamedValue* row = RowByKey(kSeverityTable, word)) {
    severity = row->value;
    return true;
  }
  int32_t value = 0;
  if (!ParseInt32(word, value)) return false;
  severity = static_cast<SaHpiSeverityT>(value);
  return true;
}

// Needs at least one word to dispatch on; the rest go to the handler without it.
int SensorThreshold(int argc, char** argv) {
  if (argc == 0) {
    PrintBadArgument(_("Subcommand or parameters expected for the command"), "sensor threshold");
    return -1;
  }
  return DispatchCommand(argv[0], kThresholdCommands, argc - 1, argv + 1);
}

// Shows reading, state, thresholds and severities from a single combined call. The record is
// fetched first because that call needs to be told whether the sensor has thresholds and which
// event states to report severities for.
int SensorDts(int argc, char** argv) {
  uint32_t resourceId = 0, sensor = 0;
  if (!ParseSensorAddress(argc, argv, kResourceExpected, resourceId, sensor)) return -1;
  g_SelectedSensor = sensor;
  SaHpiRdrT rdr{};
  if (Api(saHpiRdrGetByInstrumentId(g_SessionId, resourceId, SAHPI_SENSOR_RDR, sensor, &rdr)) != SA_OK) {
    PrintApiError("saHpiRdrGetByInstrumentId");
    return -1;
  }
  const SaHpiSensorRecT& rec = rdr.RdrTypeUnion.SensorRec;
  const bool threshold = rec.Category == SAHPI_EC_THRESHOLD;
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  SaHpiSensorThresholdsT thresholds{};
  SaHpiSeverityT severities[16] = {};
  if (Api(ambHpiSensorReadingThresholdsSeverityGet(g_SessionId, resourceId, sensor, threshold ? 1 : 0, rec.Events,
                                                   &reading, &state, &thresholds, severities)) != SA_OK) {
    PrintApiError("ambHpiSensorReadingThresholdsSeverityGet");
    return -1;
  }
  printf("Sensor (%d/%d): \"%s\":\n", static_cast<int>(resourceId), static_cast<int>(sensor),
         TextOf(rdr.IdString).c_str());
  PrintSensorReadingAndState(reading, state, resourceId, rdr);
  // For other categories no thresholds were requested, so the structure holds nothing to show.
  if (threshold) {
    for (uint32_t id = 0; id < 8; ++id) PrintThresholdLine(id, *ThresholdMember(thresholds, id));
  }
  printf(_("Event mask: %04x\n"), static_cast<unsigned>(rec.Events));
  // Uses the same Events mask that was passed to the call, as the packed list requires.
  PrintSeverityList(rec.Events, severities);
  return 0;
}

// With the address alone, lists the severities of all states the sensor supports. Otherwise takes
// a state mask followed by one severity per set bit, lowest bit first, the packed layout
// PrintSeverityList describes.
int SensorSeverity(int argc, char** argv) {
  uint32_t resourceId = 0, sensor = 0;
  if (!ParseSensorAddress(argc, argv, kResourceExpected, resourceId, sensor)) return -1;
  g_SelectedSensor = sensor;
  if (argc == 2) {
    SaHpiRdrT rdr{};
    if (Api(saHpiRdrGetByInstrumentId(g_SessionId, resourceId, SAHPI_SENSOR_RDR, sensor, &rdr)) != SA_OK) {
      PrintApiError("saHpiRdrGetByInstrumentId");
      return -1;
    }
    const SaHpiEventStateT events = rdr.RdrTypeUnion.SensorRec.Events;
    SaHpiSeverityT severities[16] = {};
    if (Api(ambHpiSensorStateSeverityGet(g_SessionId, resourceId, sensor, events, severities)) != SA_OK) {
      PrintApiError("ambHpiSensorStateSeverityGet");
      return -1;
    }
    printf(_("Event mask: %04x\n"), static_cast<unsigned>(events));
    PrintSeverityList(events, severities);
    return 0;
  }
  int32_t mask = 0;
  if (!ParseInt32(argv[2], mask)) {
    PrintBadArgument(_("event mask expected:"), argv[2]);
    return -1;
  }
  const SaHpiEventStateT states = static_cast<SaHpiEventStateT>(mask);
  SaHpiSeverityT severities[16] = {};
  int count = 0;
  // The bound on count keeps the writes inside the array however many words follow.
  for (int i = 3; i < argc && count < 16; ++i) {
    if (!ParseSeverity(argv[i], severities[count])) {
      PrintBadArgument(_("severity expected:"), argv[i]);
      return -1;
    }
    ++count;
  }
  // Mask 0x0005 has two bits set and so needs exactly two severities. The test for 0 also refuses
  // an empty mask with no severities, which would otherwise match.
  if (count == 0 || count != __builtin_popcount(states)) {
    PrintBadArgument(_("the number of severities is different from the number of states in the state mask"), "");
    return -1;
  }
  if (Api(ambHpiSensorStateSeveritySet(g_SessionId, resourceId, sensor, states, severities)) != SA_OK) {
    PrintApiError("ambHpiSensorStateSeveritySet");
    return -1;
  }
  return 0;
}

// Accepts a type name, or a numeric type with an event category and optionally a state mask with
// its severities. A single word is taken as a name even if it is a number, since the numeric form
// needs the category. A first word that is not a number also selects the name form, and the words
// after it are ignored.
int SensorType(int argc, char** argv) {
  uint32_t resourceId = 0, sensor = 0;
  if (!ParseSensorAddress(argc, argv, kResourceExpected, resourceId, sensor)) return -1;
  if (argc < 3) {
    PrintMissing(_("sensor type"));
    return -1;
  }
  int32_t code = 0;
  if (argc == 3 || !ParseInt32(argv[2], code)) {
    const SaHpiTextBufferT name = MakeTextBuffer(argv[2]);
    if (Api(ambHpiSensorTypeSetByName(g_SessionId, resourceId, sensor, &name)) != SA_OK) {
      PrintApiError("ambHpiSensorTypeSetByName");
      return -1;
    }
    return 0;
  }
  int32_t category = 0;
  if (!ParseInt32(argv[3], category)) {
    PrintBadArgument(_("event category expected:"), argv[3]);
    return -1;
  }
  // Without a mask, zero states and zeroed severities are sent along with the type and category.
  SaHpiSeverityT severities[16] = {};
  SaHpiEventStateT states = 0;
  if (argc > 4) {
    int32_t mask = 0;
    if (!ParseInt32(argv[4], mask)) {
      PrintBadArgument(_("state mask expected:"), argv[4]);
      return -1;
    }
    states = static_cast<SaHpiEventStateT>(mask);
    // The mask has 16 bits, so at most 16 severities are needed and the array cannot overflow.
    // Mask 0x0003 reads argv[5] and argv[6]; further words are ignored.
    const int needed = __builtin_popcount(states);
    for (int i = 0; i < needed; ++i) {
      if (5 + i >= argc) {
        PrintMissing(_("next severity"));
        return -1;
      }
      if (!ParseSeverity(argv[5 + i], severities[i])) {
        PrintBadArgument(_("severity expected:"), argv[5 + i]);
        return -1;
      }
    }
  }
  if (Api(ambHpiSensorTypeSet(g_SessionId, resourceId, sensor, static_cast<SaHpiSensorTypeT>(code),
                              static_cast<SaHpiEventCategoryT>(category), states, severities)) != SA_OK) {
    PrintApiError("ambHpiSensorTypeSet");
    return -1;
  }
  return 0;
}

}  // namespace ambcli
