// sensor: the family's table, the listings and readings, and what its
// sub-command files share.
#include "cli/cli_sensor.h"

#include <time.h>

#include <cmath>
#include <cstdio>

#include "cli/cli_commands.h"
#include "client/amb_client.h"
#include "common/hpi_text.h"

namespace ambcli {

const std::vector<NamedValue> kThresholdTable = {
    {0, "lmn", "Lower Minor"}, {1, "lmj", "Lower Major"}, {2, "lcr", "Lower Critical"},
    {3, "umn", "Upper Minor"}, {4, "umj", "Upper Major"}, {5, "ucr", "Upper Critical"},
    {6, "phy", "Positive Hysteresis"}, {7, "nhy", "Negative Hysteresis"},
};

const std::vector<NamedValue> kEventControlTable = {
    {0, "all", "All enabled"}, {1, "mask", "Mask only"}, {2, "ro", "Read only"}};

// Set by SensorData as soon as the sensor is known and before it is read, so a failed reading
// still leaves it selected. After "all" it holds the last sensor of the walk.
uint32_t g_SelectedSensor = 0;

namespace {

// The delay commands are listed under two spellings with the same handler; a change to one entry
// needs the same change to its twin.
const std::vector<CommandEntry> kSensorCommands = {
    {"list", SensorList},
    {"rdrlist", SensorRdrList},
    {"data", SensorData},
    {"info", SensorInfo},
    {"name", SensorName},
    {"type", SensorType},
    {"attr", SensorAttr},
    {"log", SensorLog},
    {"reset", SensorReset},
    {"threshold", SensorThreshold},
    {"poll", SensorPoll},
    {"manage", SensorManage},
    {"attach", SensorAttach},
    {"detach", SensorDetach},
    {"severity", SensorSeverity},
    {"assert_delay", SensorAssertionDelay},
    {"assertion_delay", SensorAssertionDelay},
    {"deassertion_delay", SensorDeassertionDelay},
    {"deassert_delay", SensorDeassertionDelay},
    {"total", SensorTotal},
    {"usertype", SensorUserType},
    {"dts", SensorDts},
    {"default_name", SensorDefaultName},
    {"description", SensorDescription},
    {"event_masks", SensorEventMasks},
    {"event_control", SensorEventControl},
    {"enable_control", SensorEnableControl},
    {"offset", SensorOffset},
    {"not_found", CmdNotFound},
};

// The sensor records of one resource; false after a failed walk (message
// printed).
bool ListResourceSensors(SaHpiResourceIdT resourceId) {
  SaHpiEntryIdT entry = SAHPI_FIRST_ENTRY;
  while (entry != SAHPI_LAST_ENTRY && g_Interrupted == 0) {
    // Preset to the end mark, so a call that succeeds without setting `next` ends the walk instead
    // of repeating a record.
    SaHpiEntryIdT next = SAHPI_LAST_ENTRY;
    SaHpiRdrT rdr{};
    if (Api(saHpiRdrGet(g_SessionId, resourceId, entry, &next, &rdr)) != SA_OK) {
      // No record at this position is the normal end for a resource without records, so it counts
      // as success and prints nothing.
      if (g_LastResult == SA_ERR_HPI_NOT_PRESENT) return true;
      PrintApiError("saHpiRdrGet");
      return false;
    }
    if (rdr.RdrType == SAHPI_SENSOR_RDR) {
      const SaHpiSensorRecT& rec = rdr.RdrTypeUnion.SensorRec;
      printf(_("Sensor(%1$d/%2$d) \"%3$s\" Type: %4$s\n"), static_cast<int>(resourceId), static_cast<int>(rec.Num),
             TextOf(rdr.IdString).c_str(), SensorTypeDisplayName(rec.Type).c_str());
    }
    entry = next;
  }
  return true;
}

// "\"name\" Type: type" of a sensor whose record can be read.
void PrintNameAndType(SaHpiResourceIdT resourceId, SaHpiSensorNumT sensor, SaHpiRdrT& rdr) {
  // Completes the line that the caller began with "Sensor(r/n): " and leaves the record in `rdr`
  // for PrintSensorReadingAndState. A record that cannot be read is not reported; the reading
  // itself may still succeed.
  if (Api(saHpiRdrGetByInstrumentId(g_SessionId, resourceId, SAHPI_SENSOR_RDR, sensor, &rdr)) == SA_OK) {
    printf(_("\"%1$s\" Type: %2$s"), TextOf(rdr.IdString).c_str(),
           SensorTypeDisplayName(rdr.RdrTypeUnion.SensorRec.Type).c_str());
  } else {
    rdr = SaHpiRdrT{};  // prints no reading line and the state as a number
  }
  // Printed on both paths, because the caller's line is open whether or not the record was found.
  printf("\n");
}

}  // namespace

// For differences between two calls only: the start of the monotonic clock is arbitrary, but
// setting the system time does not move it. Parts of a millisecond are cut off, so 2 s and
// 500999999 ns give 2500.
long long MonotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  const long long ns = static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
  return ns / 1000000;
}

int CmdSensor(int argc, char** argv) {
  if (argc == 0) return SensorList(0, argv);
  return DispatchCommand(argv[0], kSensorCommands, argc - 1, argv + 1);
}

// Reads the two words that name a sensor. An absent word and a word that is no number get
// different messages, and the first problem ends the reading. `resourceId` may already be written
// when false comes back for the sensor number, so the outputs count only after true.
bool ParseSensorAddress(int argc, char** argv, const char* resourceText, uint32_t& resourceId, uint32_t& sensor,
                        bool translate) {
  // With `translate` false the messages stay in English, whatever the language of the session.
  auto text = [translate](const char* t) { return translate ? _(t) : t; };
  int32_t value = 0;
  if (argc < 1) {
    PrintMissing(text("resource ID"));
    return false;
  }
  if (!ParseInt32(argv[0], value)) {
    PrintBadArgument(text(resourceText), argv[0]);
    return false;
  }
  // A negative number wraps round: -1 becomes 0xFFFFFFFF.
  resourceId = static_cast<uint32_t>(value);
  if (argc < 2) {
    PrintMissing(text("sensor number"));
    return false;
  }
  if (!ParseInt32(argv[1], value)) {
    PrintBadArgument(text("sensor number expected:"), argv[1]);
    return false;
  }
  sensor = static_cast<uint32_t>(value);
  return true;
}

// The built-in table is asked first, which saves a call to the controller for the types it holds.
// When neither knows the type the name is empty and no message is printed, so the listing line
// just ends after "Type: ".
std::string SensorTypeDisplayName(uint32_t type) {
  std::string name = DisplayByValue(kSensorTypeTable, type);
  if (name.empty()) {
    SaHpiTextBufferT t1{}, t2{}, t3{};
    if (Api(ambHpiSensorStatesGet(g_SessionId, type, SAHPI_EC_SENSOR_SPECIFIC, &t1, &t2, &t3)) == SA_OK) {
      name = TextOf(t1);
    }
  }
  return name;
}

// The resolution decides the form of the number. Zero or a non-finite resolution gives plain %f,
// one above 1 gives a whole number, and the rest give a fixed count of decimals. The sign of the
// resolution does not matter.
std::string Float64ReadingText(double value, double resolution) {
  char text[128];
  const double r = std::fabs(resolution);
  if (r == 0 || !std::isfinite(r)) {
    snprintf(text, sizeof text, _("FLOAT64; value: %f"), value);
  } else if (r > 1) {
    // Whole steps of the resolution, halves away from zero; the product is
    // cut toward zero and held within the 64-bit range.
    double shown = std::trunc(std::round(value / r) * r);
    // Example: 1235 with resolution 10 is 123.5 steps, rounded to 124 and shown as 1240; 7 with
    // resolution 2.5 is 2.8 steps, so 7.5, cut to 7. This test is written negated so that a NaN
    // fails it too and gets the lower bound. Both bounds lie inside the range of long long,
    // without which the cast below would be undefined.
    if (!(shown > -9.2e18)) shown = -9.2e18;
    if (shown > 9.2e18) shown = 9.2e18;
    snprintf(text, sizeof text, _("INT64; value: %lld"), static_cast<long long>(shown));
  } else {
    // One decimal per power of ten the resolution reaches below 1 (with
    // slack, since 0.1 and 0.01 are not exact in binary).
    double m = 1;
    int n = 0;
    // For 0.01, m goes 1, 0.1, 0.01 and stops with n = 2. 0.05 also gives 2, since one decimal
    // could not show its steps. A resolution of exactly 1 gives 0 decimals. The limit of 20 ends
    // the loop for extremely small values.
    while (r < m * (1 - 1e-9) && n < 20) {
      m /= 10;
      ++n;
    }
    snprintf(text, sizeof text, _("FLOAT64; value: %.*f"), n, value);
  }
  return text;
}

// `rdr` decides what can be shown. Its data format says whether the sensor has readings at all,
// and its type and category select the state names. An empty record is allowed and leaves out the
// reading line.
void PrintSensorReadingAndState(const SaHpiSensorReadingT& reading, SaHpiEventStateT state,
                                SaHpiResourceIdT resourceId, const SaHpiRdrT& rdr) {
  const SaHpiSensorRecT& rec = rdr.RdrTypeUnion.SensorRec;
  if (rec.DataFormat.IsSupported) {
    fputs(_("Reading: "), stdout);
    // The record promises readings, but this one can still be absent; the line is then printed
    // with "not available" instead of being dropped.
    if (!reading.IsSupported) {
      fputs(_("not available"), stdout);
    } else {
      fputs(_("type: "), stdout);
      switch (reading.Type) {
        case SAHPI_SENSOR_READING_TYPE_INT64:
          printf(_("INT64; value: %lld"), static_cast<long long>(reading.Value.SensorInt64));
          break;
        case SAHPI_SENSOR_READING_TYPE_UINT64:
          printf(_("UINT64; value: %llu"), static_cast<unsigned long long>(reading.Value.SensorUint64));
          break;
        case SAHPI_SENSOR_READING_TYPE_FLOAT64: {
          AmbHpiExtendedSensorRdrT extended{};
          SaHpiUint32T size = 0;
          double resolution = 0;
          // The resolution is in the extended record, so a floating-point reading costs one more
          // call. When that fails the resolution stays 0 and the value is printed with %f, without
          // a message.
          if (Api(ambHpiExtendedSensorRdrGet(g_SessionId, resourceId, rec.Num, sizeof extended, &extended, &size)) ==
              SA_OK) {
            resolution = extended.Value1;
          }
          fputs(Float64ReadingText(reading.Value.SensorFloat64, resolution).c_str(), stdout);
          break;
        }
        default:
          fputs(_("unsupported"), stdout);
          break;
      }
    }
    printf("\n");
  }
  // No state bit is set, so there is nothing to name and the controller is not asked.
  if (state == 0) {
    printf(_("State: 0x%04X\n"), 0u);
    return;
  }
  std::string names;
  SaHpiTextBufferT t1{}, t2{}, t3{};
  if (Api(ambHpiSensorStatesGet(g_SessionId, rec.Type, rec.Category, &t1, &t2, &t3)) == SA_OK) {
    // The state names come in two text buffers, which are joined before the state bits select from
    // them.
    names = SelectedLinesToList(state, TextOf(t2) + TextOf(t3));
  } else if (g_LastResult != SA_ERR_HPI_NOT_PRESENT) {
    PrintApiError("ambHpiSensorStatesGet");
  }
  if (!names.empty()) {
    printf(_("State: %1$s (0x%2$04X)\n"), names.c_str(), static_cast<unsigned>(state));
  } else {
    printf(_("State: 0x%04X\n"), static_cast<unsigned>(state));
  }
}

int SensorList(int argc, char** argv) {
  const long long started = MonotonicMs();
  if (argc == 0) {
    SaHpiEntryIdT entry = SAHPI_FIRST_ENTRY;
    while (entry != SAHPI_LAST_ENTRY) {
      SaHpiEntryIdT next = SAHPI_LAST_ENTRY;
      SaHpiRptEntryT rpt{};
      if (Api(saHpiRptEntryGet(g_SessionId, entry, &next, &rpt)) != SA_OK) {
        PrintApiError("saHpiRptEntryGet");
        return -1;
      }
      // The result is not used: a resource whose walk failed has printed its message, and the
      // listing goes on with the next resource.
      ListResourceSensors(rpt.ResourceId);
      entry = next;
    }
  } else {
    int32_t resourceId = 0;
    if (!ParseInt32(argv[0], resourceId)) {
      PrintBadArgument(_("resource ID number expected:"), argv[0]);
      return -1;
    }
    ListResourceSensors(static_cast<SaHpiResourceIdT>(resourceId));
  }
  printf("Stop old: %lld ms\n", MonotonicMs() - started);
  return 0;
}

// Prints how long the call took, not the list itself.
int SensorRdrList(int, char**) {
  const long long started = MonotonicMs();
  const SaHpiTextBufferT path = MakeTextBuffer("/tmp/slist.out");
  if (Api(saHpiRdrListGet(g_SessionId, 0xFFFFFFFF, 0, &path)) != SA_OK) {
    PrintApiError("saHpiRdrListGet");
    return -1;
  }
  printf("Get total RDR list: %lld ms\n", MonotonicMs() - started);
  return 0;
}

int SensorTotal(int, char**) {
  SaHpiUint32T count = 0;
  if (Api(ambHpiExternalSensorCountGet(g_SessionId, &count)) != SA_OK) {
    PrintApiError("ambHpiExternalSensorCountGet");
    return -1;
  }
  printf(_("Total count: %d sensors\n"), static_cast<int>(count));
  return 0;
}

// Three forms: one word is a sensor number on resource 0, two words are a resource and a sensor
// number, and "all" in place of the number reads the sensors of that resource one after another.
int SensorData(int argc, char** argv) {
  if (argc == 0) {
    PrintBadArgument(_("expected parameters for the command"), "sensor data");
    return -1;
  }
  int32_t number = 0;
  if (argc == 1) {
    if (!ParseInt32(argv[0], number)) {
      PrintBadArgument(_("sensor number expected:"), argv[0]);
      return -1;
    }
    g_SelectedSensor = static_cast<uint32_t>(number);
    printf(_("Sensor(%1$d/%2$d): "), 0, static_cast<int>(number));
    SaHpiRdrT rdr{};
    // `rdr` is filled here and used again by PrintSensorReadingAndState, so the name has to be
    // printed before the reading.
    PrintNameAndType(0, static_cast<SaHpiSensorNumT>(number), rdr);
    SaHpiSensorReadingT reading{};
    // This call returns a 16-bit state, unlike saHpiSensorReadingGet below; it is widened when
    // passed on for printing.
    SaHpiUint16T state = 0;
    if (Api(ambSensorReadingGet(g_SessionId, static_cast<uint32_t>(number), &reading, &state)) != SA_OK) {
      PrintApiError("ambSensorReadingGet");
      return -1;
    }
    PrintSensorReadingAndState(reading, state, 0, rdr);
    return 0;
  }
  int32_t resourceId = 0;
  if (!ParseInt32(argv[0], resourceId)) {
    PrintBadArgument(_("resource ID number expected:"), argv[0]);
    return -1;
  }
  const SaHpiResourceIdT resource = static_cast<SaHpiResourceIdT>(resourceId);
  // The number is tried first and prints nothing on failure, which leaves the word free to be
  // compared with "all" before it is refused.
  if (ParseInt32(argv[1], number)) {
    g_SelectedSensor = static_cast<uint32_t>(number);
    printf(_("Sensor(%1$d/%2$d): "), resourceId, static_cast<int>(number));
    SaHpiRdrT rdr{};
    PrintNameAndType(resource, static_cast<SaHpiSensorNumT>(number), rdr);
    SaHpiSensorReadingT reading{};
    SaHpiEventStateT state = 0;
    if (Api(saHpiSensorReadingGet(g_SessionId, resource, static_cast<SaHpiSensorNumT>(number), &reading, &state)) !=
        SA_OK) {
      PrintApiError("saHpiSensorReadingGet");
      return -1;
    }
    PrintSensorReadingAndState(reading, state, resource, rdr);
    return 0;
  }
  if (!SameWord(argv[1], "all")) {
    PrintBadArgument(_("sensor number expected:"), argv[1]);
    return -1;
  }
  SaHpiEntryIdT entry = SAHPI_FIRST_ENTRY;
  while (entry != SAHPI_LAST_ENTRY && g_Interrupted == 0) {
    SaHpiEntryIdT next = SAHPI_LAST_ENTRY;
    SaHpiRdrT rdr{};
    if (Api(saHpiRdrGet(g_SessionId, resource, entry, &next, &rdr)) != SA_OK) {
      // The end of the records, or a resource that has none: the command still succeeds.
      if (g_LastResult == SA_ERR_HPI_NOT_PRESENT) break;
      PrintApiError("saHpiRdrGet");
      return -1;
    }
    // Moved forward before the type test, because `continue` would otherwise ask for the same
    // record again without end.
    entry = next;
    if (rdr.RdrType != SAHPI_SENSOR_RDR) continue;
    const SaHpiSensorRecT& rec = rdr.RdrTypeUnion.SensorRec;
    g_SelectedSensor = rec.Num;
    printf(_("Sensor(%1$d/%2$d): \"%3$s\" Type: %4$s\n"), resourceId, static_cast<int>(rec.Num),
           TextOf(rdr.IdString).c_str(), SensorTypeDisplayName(rec.Type).c_str());
    SaHpiSensorReadingT reading{};
    SaHpiEventStateT state = 0;
    if (Api(saHpiSensorReadingGet(g_SessionId, resource, rec.Num, &reading, &state)) != SA_OK) {
      // Unlike the single-sensor forms, a failed reading is reported and the walk goes on, so one
      // faulty sensor does not hide those after it.
      PrintApiError("saHpiSensorReadingGet");
    } else {
      PrintSensorReadingAndState(reading, state, resource, rdr);
    }
    printf("\n");
  }
  return 0;
}

}  // namespace ambcli
