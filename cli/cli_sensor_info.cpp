// sensor info: everything the controller can tell about one sensor.
#include <cstdio>

#include "cli/cli_sensor.h"
#include "client/amb_client.h"
#include "common/entity_path.h"
#include "common/hpi_text.h"

namespace ambcli {

namespace {

// Gathers what the controller knows about one sensor through a chain of separate queries and
// prints it line by line as it arrives. SensorInfo parses the two numbers and fetches the sensor's
// RDR, on which the rest of the report is built. Errors from the RDR, event mask and update count
// queries end the command with -1, and the lines already printed stay on screen; the other queries
// are optional. The RDR's data format and the extended RDR go together to PrintDataFormat, which
// leaves units to PrintUnits and range limits to PrintRangeReading. Code after an Api call reads
// g_LastResult, so no other call may come between.
const char* AttachStateName(uint32_t state) {
  switch (state) {
    case 0:
      return _("Detached");
    case 1:
      return _("Attach Pending");
    case 2:
      return _("Attached");
    default:
      return _("Unknown");
  }
}

// The support flag is tested first because Type and Value mean nothing without it. Value is a
// union, so Type decides which member may be read.
void PrintRangeReading(const SaHpiSensorReadingT& reading) {
  if (!reading.IsSupported) {
    fputs(_("Not supported\n"), stdout);
    return;
  }
  switch (reading.Type) {
    case SAHPI_SENSOR_READING_TYPE_INT64:
      printf("(INT64) %lld\n", static_cast<long long>(reading.Value.SensorInt64));
      break;
    case SAHPI_SENSOR_READING_TYPE_UINT64:
      printf("(UINT64) %llu\n", static_cast<unsigned long long>(reading.Value.SensorUint64));
      break;
    case SAHPI_SENSOR_READING_TYPE_FLOAT64:
      printf("(FLOAT64) %f\n", reading.Value.SensorFloat64);
      break;
    default:
      printf(_("Type %d is not supported\n"), static_cast<int>(reading.Type));
      break;
  }
}

// A null from the lookup becomes an empty string, because building a std::string from null is
// undefined and PrintUnits goes on to add prefixes to the result.
std::string UnitName(SaHpiSensorUnitsT units, bool abbreviation) {
  const char* text = abbreviation ? HpiSensorUnitAbbreviation(units) : HpiSensorUnitName(units);
  return text != nullptr ? text : "";
}

void PrintUnits(const SaHpiSensorDataFormatT& format, const AmbHpiExtendedSensorRdrT& extended) {
  std::string abbreviation = UnitName(format.BaseUnits, true);
  std::string name = UnitName(format.BaseUnits, false);
  // Field3 acts as a power of ten on the base unit. It is 0 when the extended RDR could not be
  // read, and then the plain unit is printed, as it is for powers other than 3, -3 and -6.
  const int power = extended.Field3;
  // Kilopascal already holds a factor of 1000, so its prefix has to be replaced instead of
  // extended. Power 3 gives 10^3 * 10^3 Pa = MPa, -3 gives Pa, and -6 gives 10^-3 Pa = mPa. The
  // general branches below would print "kkPa" for the first.
  if (format.BaseUnits == SAHPI_SU_KPA && power != 0) {
    if (power == 3) {
      abbreviation = "MPa";
      name = _("Mega-Pascals");
    } else if (power == -3) {
      abbreviation = "Pa";
      name = _("Pascals");
    } else if (power == -6) {
      abbreviation = "mPa";
      name = _("Milli-Pascals");
    }
  } else if (power == 3) {
    abbreviation = "k" + abbreviation;
    name = _("Kilo") + name;
  } else if (power == -3) {
    abbreviation = "m" + abbreviation;
    name = _("Milli") + name;
  } else if (power == -6) {
    abbreviation = "u" + abbreviation;
    name = _("Micro") + name;
  }
  const std::string modAbbreviation = UnitName(format.ModifierUnits, true);
  const std::string modName = UnitName(format.ModifierUnits, false);
  // 1 divides the base unit by the modifier unit and 2 multiplies them: a base "m" with modifier
  // "s" prints "m/s" or "m*s". With other values the modifier unit is left out.
  if (format.ModifierUse == 1) {
    printf("%s/%s (%s/%s)\n", abbreviation.c_str(), modAbbreviation.c_str(), name.c_str(), modName.c_str());
  } else if (format.ModifierUse == 2) {
    printf("%s*%s (%s*%s)\n", abbreviation.c_str(), modAbbreviation.c_str(), name.c_str(), modName.c_str());
  } else {
    printf("%s (%s)\n", abbreviation.c_str(), name.c_str());
  }
}

void PrintDataFormat(const SaHpiSensorDataFormatT& format, const AmbHpiExtendedSensorRdrT& extended) {
  printf(_("Data format:    %s\n"), format.IsSupported ? _("Supported") : _("Not supported"));
  if (!format.IsSupported) return;
  fputs(_("  Reading type: "), stdout);
  switch (format.ReadingType) {
    case SAHPI_SENSOR_READING_TYPE_UINT64:
      printf("UINT64\n");
      break;
    case SAHPI_SENSOR_READING_TYPE_INT64:
      printf("INT64\n");
      break;
    case SAHPI_SENSOR_READING_TYPE_FLOAT64:
      printf("FLOAT64\n");
      break;
    default:
      fputs(_("Unsupported\n"), stdout);
      break;
  }
  printf(_("  Accuracy:     %f\n"), format.AccuracyFactor);
  fputs(_("  Units:        "), stdout);
  PrintUnits(format, extended);
  printf(_("    Base unit: %1$d; Modifier: %2$d; Modifier unit: %3$d\n"), static_cast<int>(format.BaseUnits),
         static_cast<int>(format.ModifierUse), static_cast<int>(format.ModifierUnits));
  printf(_("  Percentage:   %s\n"), format.Percentage ? _("Yes") : _("No"));
  struct RangeRow {
    SaHpiSensorRangeFlagsT flag;
    const char* name;  // a format taking the separator
    const char* label;
    const SaHpiSensorReadingT* reading;
  };
  const SaHpiSensorRangeT& range = format.Range;
  // Both loops below walk this table, the first for the flag names and the second for the values,
  // so the two lists keep the same order. The rows point into `format` and hold untranslated
  // texts; translation happens at printing.
  const RangeRow rows[] = {
      {SAHPI_SRF_MIN, "%sMIN", "    MIN:        ", &range.Min},
      {SAHPI_SRF_MAX, "%sMAX", "    MAX:        ", &range.Max},
      {SAHPI_SRF_NORMAL_MIN, "%sNORMAL MIN", "    NORMAL MIN: ", &range.NormalMin},
      {SAHPI_SRF_NORMAL_MAX, "%sNORMAL MAX", "    NORMAL MAX: ", &range.NormalMax},
      {SAHPI_SRF_NOMINAL, "%sNOMINAL", "    NOMINAL:    ", &range.Nominal},
  };
  printf(_("  Range:        0x%02X ("), static_cast<unsigned>(range.Flags));
  const char* separator = "";
  for (const RangeRow& row : rows) {
    if ((range.Flags & row.flag) == 0) continue;
    // MIN is the first row, so nothing can precede it and its text needs no separator. The other
    // names take one as a format argument: MIN and MAX give "MIN, MAX", while MAX alone gives
    // "MAX" because the separator is still empty.
    if (row.flag == SAHPI_SRF_MIN) {
      fputs(_("MIN"), stdout);
    } else {
      printf(_(row.name), separator);
    }
    separator = ", ";
  }
  printf(")\n");
  for (const RangeRow& row : rows) {
    // A limit whose flag is clear is skipped, since its reading was not declared valid by the
    // record.
    if ((range.Flags & row.flag) == 0) continue;
    fputs(_(row.label), stdout);
    PrintRangeReading(*row.reading);
  }
}

}  // namespace

int SensorInfo(int argc, char** argv) {
  int32_t resourceId = 0, sensor = 0;
  if (argc < 1) {
    PrintMissing(_("resource ID"));
    return -1;
  }
  if (!ParseInt32(argv[0], resourceId)) {
    PrintBadArgument(_("resource ID number expected:"), argv[0]);
    return -1;
  }
  if (argc < 2) {
    PrintMissing(_("sensor num"));
    return -1;
  }
  if (!ParseInt32(argv[1], sensor)) {
    PrintBadArgument(_("sensor number expected:"), argv[1]);
    return -1;
  }
  const SaHpiResourceIdT resource = static_cast<SaHpiResourceIdT>(resourceId);
  const SaHpiSensorNumT number = static_cast<SaHpiSensorNumT>(sensor);
  const long long timeA = MonotonicMs();

  bool attached = false;
  SaHpiUint32T attachState = 0, physResource = 0, physSensor = 0;
  SaHpiEntityPathT physPath{};
  // Attachment is asked for on resource 0 alone, where managed sensors live. A failure is not
  // fatal: `attached` stays false and the attach lines are left out.
  if (resource == 0) {
    attached = Api(ambHpiSensorAttachStateGet(g_SessionId, number, &attachState, &physResource, &physSensor,
                                              &physPath)) == SA_OK;
    printf("rv=%d\n", static_cast<int>(g_LastResult));
  }
  // Shared by the two paths below, with and without an RDR. It captures by reference and so prints
  // the values filled in by the query above.
  auto printAttach = [&]() {
    printf(_("Attach state:   %1$s (%2$d)\n"), AttachStateName(attachState), static_cast<int>(attachState));
    printf(_("Attached to:    Resource: %1$d sensor: %2$d entity path: %3$s\n"), static_cast<int>(physResource),
           static_cast<int>(physSensor), FormatEntityPathRootFirst(&physPath).c_str());
  };

  SaHpiRdrT rdr{};
  if (Api(saHpiRdrGetByInstrumentId(g_SessionId, resource, SAHPI_SENSOR_RDR, number, &rdr)) != SA_OK) {
    // A missing RDR is an answer, not an error: a managed sensor can have an attach state without
    // a record. The command then shows that state, or says there is no such sensor, and returns 0.
    if (g_LastResult != SA_ERR_HPI_NOT_PRESENT) {
      PrintApiError("saHpiRdrGetByInstrumentId");
      return -1;
    }
    if (attached) {
      printAttach();
    } else {
      printf(_("There is no the sensor %1$d on the resource %2$d\n"), sensor, resourceId);
    }
    return 0;
  }
  const long long timeB = MonotonicMs();
  AmbHpiExtendedSensorRdrT extended{};
  SaHpiUint32T size = 0;
  if (Api(ambHpiExtendedSensorRdrGet(g_SessionId, resource, number, sizeof extended, &extended, &size)) != SA_OK) {
    // Zeroing again discards anything a failed call may have written. The later tests on Value1,
    // Value2, Field3 and Field4 then skip their lines, and PrintUnits sees power 0.
    extended = AmbHpiExtendedSensorRdrT{};
    fputs(_("Extended RDR is not available\n"), stdout);
  }
  const long long timeC = MonotonicMs();
  // The request named SAHPI_SENSOR_RDR, so SensorRec is the union member to read.
  const SaHpiSensorRecT& rec = rdr.RdrTypeUnion.SensorRec;

  printf(_("Name:           %s\n"), TextOf(rdr.IdString).c_str());
  fputs(_("Entity path:    "), stdout);
  if (rdr.Entity.Entry[0].EntityType == 0) {
    fputs(_("Not defined\n"), stdout);
  } else {
    printf("%s\n", FormatEntityPathRootFirst(&rdr.Entity).c_str());
  }
  if (attached) printAttach();
  // The opposite direction of the attach lines: a sensor on another resource may be managed under
  // a number on resource 0. If the query fails, the line is omitted.
  if (resource != 0) {
    SaHpiUint32T managed = 0;
    if (Api(ambHpiSensorManagedNumGet(g_SessionId, resource, number, &managed)) == SA_OK) {
      printf(_("Managed as:     Resource: 0 sensor: %d\n"), static_cast<int>(managed));
    }
  }
  printf(_("Type:           %d %s\n"), static_cast<int>(rec.Type), SensorTypeDisplayName(rec.Type).c_str());
  printf(_("Event Category: %d %s\n"), static_cast<int>(rec.Category), EventCategoryDisplayName(rec.Category));
  const char* enable = KeywordDisplayByValue(kEnableKeywords, rec.EnableCtrl);
  printf(_("Enable Control: %s\n"), enable);
  printf(_("Event Control:  %s\n"), DisplayByValue(kEventControlTable, rec.EventCtrl));
  printf(_("Event support:  0x%04X\n"), static_cast<unsigned>(rec.Events));

  SaHpiEventStateT assertMask = 0, deassertMask = 0;
  if (Api(saHpiSensorEventMasksGet(g_SessionId, resource, number, &assertMask, &deassertMask)) != SA_OK) {
    PrintApiError("saHpiSensorEventMasksGet");
    return -1;
  }
  printf(_("  Assert:       0x%04X\n"), static_cast<unsigned>(assertMask));
  printf(_("  Deassert:     0x%04X\n"), static_cast<unsigned>(deassertMask));

  const SaHpiSensorThdDefnT& defn = rec.ThresholdDefn;
  printf(_("Threshold:      %s%s\n"), defn.IsAccessible ? _("Supported") : _("Not supported"),
         defn.IsAccessible ? (defn.Nonlinear ? _(" (Nonlinear)") : _(" (Linear)")) : "");
  if (defn.IsAccessible) {
    printf(_("  Read mask:    0x%02X\n"), static_cast<unsigned>(defn.ReadThold));
    printf(_("  Write mask:   0x%02X\n"), static_cast<unsigned>(defn.WriteThold));
  }
  PrintDataFormat(rec.DataFormat, extended);

  // One variable serves both the poll period and the delay count, so it is printed only after the
  // call that filled it has succeeded.
  SaHpiUint32T value = 0;
  if (Api(ambHpiSensorPollIntervalGet(g_SessionId, resource, number, &value)) == SA_OK) {
    printf(_("Poll period: %d\n"), static_cast<int>(value));
  }
  if (Api(ambHpiSensorAssertionDelayCountGet(g_SessionId, resource, number, &value)) == SA_OK) {
    printf(_("Assertion Delay Count: %d\n"), static_cast<int>(value));
  }
  // One slot for each bit of the 16-bit event state mask. The same rec.Events selects the bits to
  // fetch and the bits to print, so unfilled slots are not shown.
  SaHpiSeverityT severities[16] = {};
  if (Api(ambHpiSensorStateSeverityGet(g_SessionId, resource, number, rec.Events, severities)) == SA_OK) {
    PrintSeverityList(rec.Events, severities);
  }
  // Zero stands for "not given" in these four fields, which also covers an extended RDR that was
  // not available.
  if (extended.Value1 != 0) printf(_("Resolution: %lf\n"), extended.Value1);
  if (extended.Value2 != 0) printf(_("Tolerance: %lf\n"), extended.Value2);
  if (extended.Field3 != 0) printf(_("Base Unit Modifier: %d\n"), static_cast<int>(extended.Field3));
  if (extended.Field4 != 0) printf(_("Modifier Unit Modifier: %d\n"), static_cast<int>(extended.Field4));

  SaHpiUint32T count = 0;
  if (Api(saHpiInstrumentUpdateCountGet(g_SessionId, resource, SAHPI_SENSOR_RDR, number, &count)) != SA_OK) {
    PrintApiError("saHpiInstrumentUpdateCountGet");
    return -1;
  }
  printf(_("Update count: %d\n"), static_cast<int>(count));
  // The first figure is the extended RDR query, the second the attach state and RDR queries
  // together. Clock values 100, 130 and 135 for A, B and C print "5+30 ms".
  printf("%lld+%lld ms\n", timeC - timeB, timeB - timeA);
  return 0;
}

}  // namespace ambcli
