/*
 * Turns an event record, made of the event with its RDR and RPT entry, into a JSON document or one
 * line of translated text. On the JSON path a document is assembled first, with the event always
 * in it and the RDR and RPT entry on request, and is then serialised to a stream or a string. The
 * type field of an event or RDR decides which union member is read, and numeric codes become names
 * through constant tables indexed by value or by bit number. The text path builds no JSON and
 * shares only the event type names with it. No state is kept between calls.
 */
#include "controller/events/event_renderings.h"

#include <libintl.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "common/eal_log.h"
#include "common/event_state_names.h"
#include "common/hpi_text.h"
#include "controller/api/hpi_event_types.h"
#include "controller/config/config_sensors.h"
#include "controller/core/resource0/sensor_user_types.h"

namespace {

// Names a code by its position in the table; N is deduced from the array, so the bound always
// fits. A code beyond the table comes out as a number: with kSeverities, 2 gives "Minor" and 240
// gives 240.
template <size_t N>
AmbJson FromTable(const char* const (&table)[N], uint64_t value) {
  if (value < N && table[value] != nullptr) return table[value];
  // The detour through 32 bits brings back the sign that an enum value loses as uint64_t:
  // 0xFFFFFFFF is written as -1.
  return static_cast<int64_t>(static_cast<int32_t>(value));
}

// Gets the name from a lookup function instead of a table here; a null name means an unknown
// status, which is written as its signed number.
AmbJson FumiStatus(SaHpiFumiUpgradeStatusT status) {
  const char* name = HpiFumiUpgradeStatusName(status);
  return name != nullptr ? AmbJson(name) : AmbJson(static_cast<int64_t>(static_cast<int32_t>(status)));
}

// In this and the following tables the position of a name is its HPI value or bit number, so a
// name inserted in the middle would rename the codes after it.
const char* const kRdrTypes[] = {"NoRecord",       "ControlRdr", "SensorRdr", "InventoryRdr",
                                 "WatchdogRdr",    "AnnunciatorRdr", "DimiRdr", "FumiRdr"};
const char* const kOutputTypes[] = {"Generic",      "Led",         "FanSpeed",          "DryContactClosure",
                                    "PowerSupplyInhibit", "Audible", "FrontPanelLockout", "PowerInterlock",
                                    "PowerState",   "LcdDisplay",  "Oem",               "GenericAddress",
                                    "IpAddress",    "ResourceId",  "PowerBudget",       "Activate",
                                    "Reset"};
// The OEM control type has no place here; ControlRecord names it before it consults the table.
const char* const kControlTypes[] = {"Digital", "Discrete", "Analog", "Stream", "Text"};
const char* const kDigitalStates[] = {"Off", "On", "PulseOff", "PulseOn"};
const char* const kEventControls[] = {"PerEvent", "ReadOnlyMasks", "ReadOnly"};
const char* const kReadingTypes[] = {"Int64", "Uint64", "Float64", "Buffer"};
const char* const kModifierUses[] = {"None", "Over", "Times"};
// Indexed by bit number for the threshold masks; SensorRecord passes the length 8 by hand, so the
// two must change together.
const char* const kThresholdBits[] = {"LowMinor",    "LowMajor",      "LowCritical",        "UpperMinor",
                                      "UpperMajor",  "UpperCritical", "PositiveHysteresis", "NegativeHysteresis"};
const char* const kAnnunciatorTypes[] = {"Led", "DryContactClosure", "Audible", "LcdDisplay",
                                         "Message", "Composite", "Oem"};
// The lengths of this table and the next, 7 and 10, are repeated as literals in RdrToJson.
const char* const kFumiProtocols[] = {"TFTP", "FTP", "HTTP", "LDAP", "Local", "NFS", "DBAccess"};
const char* const kFumiCapabilities[] = {"Rollback",         "BankCopy",   "BankReorder",  "Backup",
                                         "TargetVerify",     "TargetVerifyMain", "Components", "AutoRollback",
                                         "AutoRollbackCanBeDisabled", "MainNotPersistent"};
// The empty strings hold the places of unnamed bits, so that "Resource" lands on bit 30. If such a
// bit is set, an empty string appears in the output array.
const char* const kResourceCapabilities[] = {
    "Sensor", "RDR", "EventLog", "InventoryData", "Reset", "Power", "Annunciator", "LoadId", "FRU",
    "Control", "Watchdog", "ManagedHotSwap", "Configuration", "AggregateStatus", "DIMI", "EventsDeassert", "FUMI",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "Resource"};
// The named bits are 29 to 31; the 29 empty strings before them keep them in position.
const char* const kHotSwapCapabilities[] = {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                                            "", "", "", "", "", "", "", "", "", "", "", "", "",
                                            "AutoInsertImmediate", "IndicatorSupported", "AutoExtractReadOnly"};
const char* const kSeverities[] = {"Critical", "Major", "Minor", "Informational", "OK"};
const char* const kUnits[] = {
    "Unspecified", "DegreesC", "DegreesF", "DegreesK", "Volts", "Amps", "Watts", "Joules", "Coulombs", "VA",
    "Nits", "Lumen", "Lux", "Candela", "kPA", "PSI", "Newton", "CFM", "RPM", "HZ", "Microsecond", "Millisecond",
    "Second", "Minute", "Hour", "Day", "Week", "Miles", "Inches", "Feet", "CubicInches", "CubicFeet",
    "Millimeters", "Centimeters", "Meters", "CubicCentimeters", "CubicMeters", "Liters", "FluidOunce", "Radians",
    "Steradians", "Revolutions", "Cycles", "Gravities", "Ounce", "Pound", "FtLb", "OzIn", "Gauss", "Gilberts",
    "Henry", "Millihenry", "Farad", "Microfarad", "Ohms", "Siemens", "Mole", "Becquerel", "PPM", "Reserved",
    "Decibels", "DBA", "DBC", "Gray", "Sievert", "ColorTempDegK", "Bit", "Kilobit", "Megabit", "Gigabit", "Byte",
    "Kilobyte", "Megabyte", "Gigabyte", "Word", "Dword", "Qword", "Line", "Hit", "Miss", "Retry", "Reset",
    "Overrun", "Underrun", "Collision", "Packets", "Messages", "Characters", "Errors", "CorrectableErrors",
    "UncorrectableErrors"};
// A dropped or doubled unit would shift the later names without any other sign. The check catches
// a wrong count, but not two names in the wrong order.
static_assert(sizeof kUnits / sizeof kUnits[0] == 91);
// This length and the next are passed as the literals 31 and 32 to BitsToJsonArray, which sees a
// bare pointer and cannot check them. With a shorter table it would read past the end.
static_assert(sizeof kResourceCapabilities / sizeof kResourceCapabilities[0] == 31);
static_assert(sizeof kHotSwapCapabilities / sizeof kHotSwapCapabilities[0] == 32);

// Used by both the JSON and the text rendering, so a changed name shows up in both.
const char* const kEventTypes[] = {"Resource", "Domain", "Sensor", "SensorEnableChange", "HotSwap", "Watchdog",
                                   "HPISoftware", "OEM", "User", "DIMI", "DIMIUpdate", "FUMI"};
const char* const kResourceEventTypes[] = {"ResourceFailure", "ResourceRestored", "ResourceAdded",
                                           "ResourceRemoved", "ResourceInaccessible", "ResourceUpdated"};
const char* const kDomainEventTypes[] = {"DomainRefAdded", "DomainRefRemoved"};
const char* const kSoftwareEventTypes[] = {"Audit", "Startup", "Other"};
// Covers the categories 0 to 11; the two high codes 0x7E and 0x7F are handled in EventCategory.
const char* const kEventCategories[] = {"Unspecified", "Threshold", "Usage",        "State",
                                        "PredictiveFail", "Limit", "Performance", "Severity",
                                        "Presence",    "Enable",    "Availability", "Redundancy"};
const char* const kDimiRunStatus[] = {"NotRun", "FinishedNoErrors", "FinishedErrors", "Cancelled", "Running"};

AmbJson Text(const SaHpiTextBufferT& text) { return HpiTextBufferString(text); }

// JSON has no notation for NaN or infinity, so those values become null.
AmbJson Double(double value) { return std::isfinite(value) ? AmbJson(value) : AmbJson(); }

// Lists the whole array, whatever length field may go with it. The cast makes the elements plain
// numbers, not characters.
template <size_t N>
AmbJson Bytes(const SaHpiUint8T (&bytes)[N]) {
  AmbJson a = AmbJson::array();
  for (SaHpiUint8T b : bytes) a.push_back(static_cast<unsigned>(b));
  return a;
}

AmbJson Path(const SaHpiEntityPathT& path) {
  AmbJson a = AmbJson::array();
  EntityPathToJson(path, a);
  return a;
}

AmbJson Reading(const SaHpiSensorReadingT& reading) {
  AmbJson j;
  SensorReadingToJson(reading, j);
  return j;
}

// Type selects the union member, and only that member is read. A type without a case still gets
// its number under "Type" and the common fields, but no record object of its own.
AmbJson ControlRecord(const SaHpiCtrlRecT& c) {
  AmbJson j = AmbJson::object();
  j["CtrlNumber"] = c.Num;
  j["Type"] = c.Type == SAHPI_CTRL_TYPE_OEM ? AmbJson("Oem") : FromTable(kControlTypes, c.Type);
  j["OutputType"] = FromTable(kOutputTypes, c.OutputType);
  const SaHpiCtrlRecUnionT& u = c.TypeUnion;
  switch (c.Type) {
    case SAHPI_CTRL_TYPE_DIGITAL:
      // A brace list made up of pairs that start with a string becomes a JSON object, so digital
      // state 0 gives {"Default": "Off"}.
      j["DigitalRec"] = {{"Default", FromTable(kDigitalStates, u.Digital.Default)}};
      break;
    case SAHPI_CTRL_TYPE_DISCRETE:
      j["DiscreteRec"] = {{"Default", u.Discrete.Default}};
      break;
    case SAHPI_CTRL_TYPE_ANALOG:
      j["AnalogRec"] = {{"Min", u.Analog.Min}, {"Max", u.Analog.Max}, {"Default", u.Analog.Default}};
      break;
    case SAHPI_CTRL_TYPE_STREAM: {
      const SaHpiCtrlStateStreamT& s = u.Stream.Default;
      // Stream holds the full fixed-size buffer, so a reader needs StreamLength to know how many
      // of its bytes count.
      j["StreamRec"] = {{"Default", {{"Repeat", s.Repeat != 0}, {"StreamLength", s.StreamLength}, {"Stream", Bytes(s.Stream)}}}};
      break;
    }
    case SAHPI_CTRL_TYPE_TEXT: {
      const SaHpiCtrlRecTextT& t = u.Text;
      AmbJson rec = AmbJson::object();
      rec["MaxChars"] = t.MaxChars;
      rec["MaxLines"] = t.MaxLines;
      // The name lookups for language and text type may return null, in which case the number is
      // written.
      const char* language = HpiLanguageName(t.Language);
      rec["Language"] = language != nullptr ? AmbJson(language) : AmbJson(static_cast<int64_t>(t.Language));
      const char* type = HpiTextTypeName(t.DataType);
      rec["DataType"] = type != nullptr ? AmbJson(type) : AmbJson(static_cast<int64_t>(t.DataType));
      rec["Default"] = {{"Line", t.Default.Line}, {"Text", Text(t.Default.Text)}};
      j["TextRec"] = rec;
      break;
    }
    case SAHPI_CTRL_TYPE_OEM: {
      const SaHpiCtrlRecOemT& o = u.Oem;
      AmbJson body;  // null when empty
      // BodyLength comes from the record, so the array size bounds the loop as well. An oversized
      // BodyLength is still reported as it stands, next to a body cut at the maximum.
      for (unsigned i = 0; i < o.Default.BodyLength && i < SAHPI_CTRL_MAX_OEM_BODY_LENGTH; ++i)
        body.push_back(static_cast<unsigned>(o.Default.Body[i]));
      j["OemRec"] = {{"MId", o.MId},
                     {"ConfigData", Bytes(o.ConfigData)},
                     {"Default", {{"MId", o.Default.MId}, {"BodyLength", o.Default.BodyLength}, {"Body", body}}}};
      break;
    }
    default:
      break;
  }
  // Any mode other than manual is shown as "Auto", including values outside the enum.
  j["DefaultMode"] = {{"Mode", c.DefaultMode.Mode == SAHPI_CTRL_MODE_MANUAL ? "Manual" : "Auto"},
                      {"ReadOnly", c.DefaultMode.ReadOnly != 0}};
  j["WriteOnly"] = c.WriteOnly != 0;
  j["Oem"] = c.Oem;
  return j;
}

// Builds the sensor's part of an RDR. The data format and the threshold definition each lead with
// a flag, and when it is off the flag is the only field written for that part.
AmbJson SensorRecord(const SaHpiSensorRecT& s) {
  AmbJson j = AmbJson::object();
  j["SensorNumber"] = s.Num;
  const char* type = HpiSensorTypeName(s.Type);
  j["Type"] = type != nullptr ? AmbJson(type) : AmbJson(static_cast<int64_t>(static_cast<int32_t>(s.Type)));
  // Category stays a number here, whereas event objects give its name through EventCategory.
  j["Category"] = s.Category;
  j["EnableCtrl"] = s.EnableCtrl != 0;
  j["EventCtrl"] = FromTable(kEventControls, s.EventCtrl);
  j["Events"] = s.Events;
  const SaHpiSensorDataFormatT& f = s.DataFormat;
  AmbJson format = AmbJson::object();
  format["IsSupported"] = f.IsSupported != 0;
  // Units, range and accuracy describe a reading, so they are left out when the sensor does not
  // supply one.
  if (f.IsSupported) {
    format["ReadingType"] = FromTable(kReadingTypes, f.ReadingType);
    format["BaseUnits"] = FromTable(kUnits, f.BaseUnits);
    format["ModifierUnits"] = FromTable(kUnits, f.ModifierUnits);
    format["ModifierUse"] = FromTable(kModifierUses, f.ModifierUse);
    format["Percentage"] = f.Percentage != 0;
    AmbJson range;  // null when no flag is set
    const SaHpiSensorRangeT& r = f.Range;
    // Only limits whose flag is set are written, because the others hold no meaningful reading.
    // Flags of 0x18, for example, give just "Max" and "Min".
    if (r.Flags & 0x01) range["Nominal"] = Reading(r.Nominal);
    if (r.Flags & 0x02) range["NormalMax"] = Reading(r.NormalMax);
    if (r.Flags & 0x04) range["NormalMin"] = Reading(r.NormalMin);
    if (r.Flags & 0x08) range["Max"] = Reading(r.Max);
    if (r.Flags & 0x10) range["Min"] = Reading(r.Min);
    format["Range"] = range;
    format["AccuracyFactor"] = Double(f.AccuracyFactor);
  }
  j["DataFormat"] = format;
  const SaHpiSensorThdDefnT& t = s.ThresholdDefn;
  AmbJson thresholds = AmbJson::object();
  thresholds["IsAccessible"] = t.IsAccessible != 0;
  if (t.IsAccessible) {
    // Bit i stands for kThresholdBits[i]: a mask of 0x09 has bits 0 and 3 set and gives
    // ["LowMinor", "UpperMinor"].
    thresholds["ReadMask"] = BitsToJsonArray(t.ReadThold, kThresholdBits, 8);
    thresholds["WriteMask"] = BitsToJsonArray(t.WriteThold, kThresholdBits, 8);
    thresholds["Nonlinear"] = t.Nonlinear != 0;
  }
  j["ThresholdsDefinition"] = thresholds;
  j["Oem"] = s.Oem;
  return j;
}

// The codes 0x7E and 0x7F lie far beyond the table, so they are tested first; other codes from 12
// up are written as numbers.
AmbJson EventCategory(SaHpiEventCategoryT category) {
  if (category == 0x7E) return "Sensor-Specific";
  if (category == 0x7F) return "Generic";
  if (category < sizeof kEventCategories / sizeof kEventCategories[0]) return kEventCategories[category];
  return static_cast<unsigned>(category);
}

// The name of the lowest set bit of a sensor event's state.
std::string EventStateText(const SaHpiSensorEventT& e, const std::vector<std::string>& userStates) {
  // Besides giving an empty text, this return keeps the bit search below finite, since zero has no
  // set bit to stop at.
  if (e.EventState == 0) return "";
  std::vector<std::string> names;
  const SaHpiEventCategoryT category = e.EventCategory;
  // Categories 1 to 0x7D bring their own state names. For the rest (0, 0x7E, 0x7F and above) the
  // meaning depends on the sensor type, where the states of a user-defined type go before the
  // built-in ones.
  if (category >= 1 && category <= 0x7D) {
    HpiEventStateNames().GetEventStateNamesByCategory(category, names);
  } else if (!userStates.empty()) {
    names = userStates;
  } else {
    HpiEventStateNames().GetEventStateNamesBySensorType(e.SensorType, names);
  }
  // The lowest set bit serves as the index into the names: state 0x0C has bits 2 and 3 set, so bit
  // is 2 and the third name is taken.
  int bit = 0;
  while (((e.EventState >> bit) & 1) == 0) ++bit;
  if (names.size() > static_cast<size_t>(bit)) return names[bit];

  // Fallback names for when the lookup above gave no name for this bit.
  static const char* const kThreshold[] = {"LowMinorThresholdCrossed",   "LowMajorThresholdCrossed",
                                           "LowCriticalThresholdCrossed", "UpperMinorThresholdCrossed",
                                           "UpperMajorThresholdCrossed", "UpperCriticalThresholdCrossed"};
  static const char* const kUsage[] = {"Idle", "Active", "Busy"};
  static const char* const kState[] = {"Deasserted", "Asserted"};
  static const char* const kPresence[] = {"Absent", "Present"};
  static const char* const kEnable[] = {"Disabled", "Enabled"};
  // The limit on bit in each case is the last index of its table; a higher bit leaves the switch
  // and gets the generic name.
  switch (category) {
    case SAHPI_EC_THRESHOLD:
      if (bit <= 5) return kThreshold[bit];
      break;
    case 0x02:
      if (bit <= 2) return kUsage[bit];
      break;
    case 0x03:
      if (bit <= 1) return kState[bit];
      break;
    case 0x08:
      if (bit <= 1) return kPresence[bit];
      break;
    case 0x09:
      if (bit <= 1) return kEnable[bit];
      break;
    default:
      break;
  }
  // For example, bit 4 in category 0x03 without a looked-up name gives "State_4".
  return "State_" + std::to_string(bit);
}

// Describes a sensor event, with the sensor's name taken from the RDR in the record. Without a
// type list, or for sensor type 0, only built-in type and state names are used.
AmbJson SensorEventObject(const AmbHpiEventRecord& record, cAmbSensorUserTypeList* types) {
  const SaHpiSensorEventT& e = record.Event.EventDataUnion.SensorEvent;
  AmbJson j = AmbJson::object();
  j["SensorNumber"] = e.SensorNum;
  // The name is written only for an id string of the plain text type. A zero-filled RDR fails this
  // test, as 0 is the HPI code for Unicode.
  if (record.Rdr.IdString.DataType == SAHPI_TL_TYPE_TEXT) j["SensorName"] = Text(record.Rdr.IdString);
  std::string userName;
  std::vector<std::string> userStates;
  if (types != nullptr && e.SensorType != 0) {
    // The lookup takes the id by pointer, so it works on a copy; the check after the call compares
    // that copy with the type asked for.
    uint32_t id = e.SensorType;
    const SaErrorT rv = types->GetSensorUserType(&id, &userName, &userStates, nullptr, nullptr);
    eal_log(EAL_ZONE_INFO, "usertype_list->GetSensorUserType for type %d: returns %d\n",
            static_cast<int>(e.SensorType), static_cast<int>(rv));
    // Only the type asked for counts.
    if (rv != SA_OK || id != e.SensorType) {
      // Both must go: a leftover name would take precedence over the built-in one, and leftover
      // states would be used by EventStateText.
      userName.clear();
      userStates.clear();
    }
  }
  // Order of preference: the user-defined name, then the built-in name, then the signed number.
  if (!userName.empty()) {
    j["SensorType"] = userName;
  } else if (const char* name = HpiSensorTypeName(e.SensorType)) {
    j["SensorType"] = name;
  } else {
    j["SensorType"] = static_cast<int64_t>(static_cast<int32_t>(e.SensorType));
  }
  j["EventCategory"] = EventCategory(e.EventCategory);
  j["Assertion"] = e.Assertion != 0;
  j["EventState"] = EventStateText(e, userStates);
  // The bits of OptionalDataPresent tell which of these fields the event carries; a field without
  // its bit is left out instead of being shown as zero.
  if (e.OptionalDataPresent & SAHPI_SOD_TRIGGER_READING) j["TriggerReading"] = Reading(e.TriggerReading);
  if (e.OptionalDataPresent & SAHPI_SOD_TRIGGER_THRESHOLD) j["TriggerThreshold"] = Reading(e.TriggerThreshold);
  if (e.OptionalDataPresent & SAHPI_SOD_PREVIOUS_STATE) j["PreviousState"] = e.PreviousState;
  if (e.OptionalDataPresent & SAHPI_SOD_CURRENT_STATE) j["CurrentState"] = e.CurrentState;
  // Emplace leaves an existing key alone, so this line has to stay ahead of the sensor-specific
  // one for the Oem value to win.
  if (e.OptionalDataPresent & SAHPI_SOD_OEM) j.emplace("Oem", e.Oem);
  // The managed sensor number; the Oem value keeps the key when both are set.
  if (e.OptionalDataPresent & SAHPI_SOD_SENSOR_SPECIFIC) j.emplace("Oem", e.SensorSpecific);
  return j;
}

// Takes no list of user-defined types, so a sensor type without a built-in name appears as its
// number.
AmbJson SensorEnableChangeObject(const AmbHpiEventRecord& record) {
  const SaHpiSensorEnableChangeEventT& e = record.Event.EventDataUnion.SensorEnableChangeEvent;
  AmbJson j = AmbJson::object();
  j["SensorNumber"] = e.SensorNum;
  if (record.Rdr.IdString.DataType == SAHPI_TL_TYPE_TEXT) j["SensorName"] = Text(record.Rdr.IdString);
  if (const char* name = HpiSensorTypeName(e.SensorType)) {
    j["SensorType"] = name;
  } else {
    j["SensorType"] = static_cast<int64_t>(static_cast<int32_t>(e.SensorType));
  }
  j["EventCategory"] = EventCategory(e.EventCategory);
  j["SensorEnable"] = e.SensorEnable != 0;
  j["SensorEventEnable"] = e.SensorEventEnable != 0;
  // The two event masks are written as raw numbers, not as state names.
  j["AssertEventMask"] = e.AssertEventMask;
  j["DeassertEventMask"] = e.DeassertEventMask;
  if (e.OptionalDataPresent & SAHPI_SEOD_CURRENT_STATE) j["CurrentState"] = e.CurrentState;
  return j;
}

// Writes the fields common to all events, then one object for the union member that EventType
// selects. The record's RDR and RPT entry are used only for names and the resource severity.
AmbJson EventObject(const AmbHpiEventRecord& record, cAmbSensorUserTypeList* types) {
  const SaHpiEventT& event = record.Event;
  const SaHpiEventUnionT& u = event.EventDataUnion;
  AmbJson j = AmbJson::object();
  // An event without a resource gets neither a source id nor the name and severity that belong to
  // one.
  if (event.Source != SAHPI_UNSPECIFIED_RESOURCE_ID) {
    j["Source"] = event.Source;
    // The text tag also stands as proof that the RPT entry is filled in. Without this test a
    // zeroed entry would report severity 0, which is "Critical".
    if (record.RptEntry.ResourceTag.DataType == SAHPI_TL_TYPE_TEXT) {
      j["SourceName"] = Text(record.RptEntry.ResourceTag);
      j["ResourceSeverity"] = FromTable(kSeverities, record.RptEntry.ResourceSeverity);
    }
  }
  std::string time;
  // The key is left out when the time cannot be converted, so readers must not rely on it.
  if (HpiTimeToString(event.Timestamp, time)) j["Timestamp"] = time;
  j["Severity"] = FromTable(kSeverities, event.Severity);
  j["Type"] = FromTable(kEventTypes, event.EventType);
  // Only the member matching EventType holds valid data. A type without a case, such as HotSwap,
  // is described by the common fields alone.
  switch (event.EventType) {
    case SAHPI_ET_RESOURCE:
      j["ResourceEvent"] = {{"Type", FromTable(kResourceEventTypes, u.ResourceEvent.ResourceEventType)}};
      break;
    case SAHPI_ET_DOMAIN:
      j["DomainEvent"] = {{"Type", FromTable(kDomainEventTypes, u.DomainEvent.Type)},
                          {"DomainId", u.DomainEvent.DomainId}};
      break;
    case SAHPI_ET_SENSOR:
      j["SensorEvent"] = SensorEventObject(record, types);
      break;
    case SAHPI_ET_SENSOR_ENABLE_CHANGE:
      j["SensorEnableChangeEvent"] = SensorEnableChangeObject(record);
      break;
    case SAHPI_ET_HPI_SW:
      j["SoftwareEvent"] = {{"MId", u.HpiSwEvent.MId},
                            {"Type", FromTable(kSoftwareEventTypes, u.HpiSwEvent.Type)},
                            {"EventData", Text(u.HpiSwEvent.EventData)}};
      break;
    case SAHPI_ET_OEM:
      j["OemEvent"] = {{"MId", u.OemEvent.MId}, {"OemEventData", Text(u.OemEvent.OemEventData)}};
      break;
    case SAHPI_ET_USER:
      j["UserEvent"] = {{"UserEventData", Text(u.UserEvent.UserEventData)}};
      break;
    case SAHPI_ET_DIMI:
      j["DimiEvent"] = {{"DimiNum", u.DimiEvent.DimiNum},
                        {"TestNum", u.DimiEvent.TestNum},
                        {"RunStatus", FromTable(kDimiRunStatus, u.DimiEvent.DimiTestRunStatus)},
                        {"PercentCompleted", u.DimiEvent.DimiTestPercentCompleted}};
      break;
    case SAHPI_ET_DIMI_UPDATE:
      j["DimiUpdateEvent"] = {{"DimiNum", u.DimiUpdateEvent.DimiNum}};
      break;
    case SAHPI_ET_FUMI:
      j["FumiEvent"] = {{"FumiNum", u.FumiEvent.FumiNum},
                        {"BankNum", u.FumiEvent.BankNum},
                        {"UpgradeStatus", FumiStatus(u.FumiEvent.UpgradeStatus)}};
      break;
    default:
      break;
  }
  return j;
}

// Puts the parts together under "Event", "RDR" and "RptEntry". With eventOnly the last two are
// left out, yet the event object still draws its names from them.
AmbJson Document(const AmbHpiEventRecord& record, cAmbSensorUserTypeList* types, bool eventOnly) {
  AmbJson doc = AmbJson::object();
  doc["Event"] = EventObject(record, types);
  if (!eventOnly) {
    // Indexing creates the key, and the callee fills the value in place; the test therefore comes
    // first, or an event without an RDR would get an empty "RDR" entry.
    if (record.Rdr.RdrType != SAHPI_NO_RECORD) RdrToJson(record.Rdr, doc["RDR"]);
    // An entry with no capability bits at all is taken to mean that the record has no RPT entry.
    if (record.RptEntry.ResourceCapabilities != 0) RptEntryToJson(record.RptEntry, doc["RptEntry"]);
  }
  return doc;
}

// Raw text bytes may be any bytes: each invalid UTF-8 sequence becomes
// U+FFFD instead of an exception.
std::string Serialise(const AmbJson& doc, bool compact) {
  // An indent of -1 puts everything on one line, while 4 gives an indented layout. The false
  // leaves valid non-ASCII text as UTF-8 instead of escaping it.
  return doc.dump(compact ? -1 : 4, ' ', false, AmbJson::error_handler_t::replace);
}

// A message-catalogue format with "%N%" (the argument's text) and "%N$x"
// (the argument in lower-case hexadecimal) filled in.
struct FormatArg {
  std::string text;
  // Read only by the hexadecimal form; it stays 0 for an argument given as text alone.
  unsigned long long number = 0;
};
// Copies the format and replaces the placeholders it knows. Because they are numbered, a
// translation may reorder them. Inserted text is not scanned again, so a percent sign in event
// data comes out unchanged.
std::string Format(const char* format, const std::vector<FormatArg>& args) {
  std::string out;
  for (const char* p = format; *p != '\0'; ++p) {
    // The tests run left to right and stop at the first mismatch, so the lookahead never passes
    // the terminating zero, even when the format ends in a percent sign.
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
      const size_t index = static_cast<size_t>(p[1] - '1');
      if (index < args.size() && p[2] == '%') {
        out += args[index].text;
        // Together with the loop's own step this skips the three characters of "%1%"; the
        // hexadecimal form has four and adds 3.
        p += 2;
        continue;
      }
      if (index < args.size() && p[2] == '$' && p[3] == 'x') {
        char hex[32];
        snprintf(hex, sizeof hex, "%llx", args[index].number);
        out += hex;
        p += 3;
        continue;
      }
    }
    // Also reached by a placeholder whose number has no argument: "%3%" with two arguments is
    // copied literally.
    out += *p;
  }
  return out;
}

}  // namespace

// Lists the names of the set bits in ascending order: 0x05 with kFumiProtocols gives ["TFTP",
// "HTTP"]. The caller must supply at least count names, and bits from count upwards are ignored.
// The limit of 64 keeps the shift within the width of the mask.
AmbJson BitsToJsonArray(uint64_t mask, const char* const* names, int count) {
  AmbJson a;  // null when no bit is set
  for (int i = 0; i < count && i < 64; ++i)
    if ((mask >> i) & 1) a.push_back(names[i]);
  return a;
}

// Replaces whatever out held and always returns true; an unknown record type is no failure and
// yields the common fields with a numeric type.
bool RdrToJson(const SaHpiRdrT& rdr, AmbJson& out) {
  out = AmbJson::object();
  out["RdrType"] = FromTable(kRdrTypes, rdr.RdrType);
  out["Entity"] = Path(rdr.Entity);
  out["IsFru"] = rdr.IsFru != 0;
  out["IdString"] = Text(rdr.IdString);
  const SaHpiRdrTypeUnionT& u = rdr.RdrTypeUnion;
  switch (rdr.RdrType) {
    case SAHPI_CTRL_RDR:
      out["ControlRdr"] = ControlRecord(u.CtrlRec);
      break;
    case SAHPI_SENSOR_RDR:
      out["SensorRdr"] = SensorRecord(u.SensorRec);
      break;
    case SAHPI_INVENTORY_RDR:
      // Persistent is written as 1 or 0, unlike the other flags, which become JSON booleans.
      out["InventoryRdr"] = {{"IdrId", u.InventoryRec.IdrId},
                             {"Persistent", u.InventoryRec.Persistent != 0 ? 1u : 0u},
                             {"Oem", u.InventoryRec.Oem}};
      break;
    case SAHPI_WATCHDOG_RDR:
      out["WatchdogRdr"] = {{"WatchdogNumber", u.WatchdogRec.WatchdogNum}, {"Oem", u.WatchdogRec.Oem}};
      break;
    case SAHPI_ANNUNCIATOR_RDR:
      out["AnnunciatorRdr"] = {{"AnnunciatorNumber", u.AnnunciatorRec.AnnunciatorNum},
                               {"AnnunciatorType", FromTable(kAnnunciatorTypes, u.AnnunciatorRec.AnnunciatorType)},
                               {"ModeReadOnly", u.AnnunciatorRec.ModeReadOnly != 0},
                               {"MaxConditions", u.AnnunciatorRec.MaxConditions},
                               {"Oem", u.AnnunciatorRec.Oem}};
      break;
    case SAHPI_DIMI_RDR:
      out["DimiRdr"] = {{"DimiNumber", u.DimiRec.DimiNum}, {"Oem", u.DimiRec.Oem}};
      break;
    case SAHPI_FUMI_RDR:
      out["FumiRdr"] = {{"FumiNumber", u.FumiRec.Num},
                        {"AccessProtocols", BitsToJsonArray(u.FumiRec.AccessProt, kFumiProtocols, 7)},
                        {"Capabilities", BitsToJsonArray(u.FumiRec.Capability, kFumiCapabilities, 10)},
                        {"NumBanks", u.FumiRec.NumBanks},
                        {"Oem", u.FumiRec.Oem}};
      break;
    default:
      break;
  }
  return true;
}

// Replaces whatever out held and always returns true. It does not test whether the entry is filled
// in; Document does that before the call.
bool RptEntryToJson(const SaHpiRptEntryT& rpt, AmbJson& out) {
  out = AmbJson::object();
  out["ResourceId"] = rpt.ResourceId;
  const SaHpiResourceInfoT& i = rpt.ResourceInfo;
  out["ResourceInfo"] = {{"ResourceRev", i.ResourceRev},         {"SpecificVer", i.SpecificVer},
                         {"DeviceSupport", i.DeviceSupport},     {"ManufacturerId", i.ManufacturerId},
                         {"ProductId", i.ProductId},             {"FirmwareMajorRev", i.FirmwareMajorRev},
                         {"FirmwareMinorRev", i.FirmwareMinorRev}, {"AuxFirmwareRev", i.AuxFirmwareRev},
                         {"Guid", Bytes(i.Guid)}};
  out["ResourceEntity"] = Path(rpt.ResourceEntity);
  // The count of 31 stops at bit 30, the last one with a name in the table.
  out["ResourceCapabilities"] = BitsToJsonArray(rpt.ResourceCapabilities, kResourceCapabilities, 31);
  out["HotSwapCapabilities"] = BitsToJsonArray(rpt.HotSwapCapabilities, kHotSwapCapabilities, 32);
  out["ResourceSeverity"] = FromTable(kSeverities, rpt.ResourceSeverity);
  out["ResourceFailed"] = rpt.ResourceFailed != 0;
  out["ResourceTag"] = Text(rpt.ResourceTag);
  return true;
}

// Writes the document without a line end, so a caller that puts several on one stream must
// separate them. A null types is accepted and means built-in sensor names only.
void EventToJson(const AmbHpiEventRecord& record, std::ostream& out, cAmbSensorUserTypeList* types, bool compact,
                 bool eventOnly) {
  out << Serialise(Document(record, types, eventOnly), compact);
}

// Gives the same text as EventToJson, but replaces the contents of out instead of adding to them.
void EventToJsonString(const AmbHpiEventRecord& record, std::string& out, cAmbSensorUserTypeList* types,
                       bool compact, bool eventOnly) {
  out = Serialise(Document(record, types, eventOnly), compact);
}

// Builds one line in two steps: the opening part is assigned, which drops the old contents of out,
// and details are then appended for software, user and sensor events. Other types end after the
// opening part.
void EventToText(const AmbHpiEventRecord& record, std::string& out) {
  const SaHpiEventT& event = record.Event;
  const SaHpiEventTypeT type = event.EventType;
  const size_t typeCount = sizeof kEventTypes / sizeof kEventTypes[0];
  const std::string typeText = type < typeCount ? kEventTypes[type] : std::to_string(static_cast<int32_t>(type));
  // Software and user events are shown without a resource number.
  if (type == SAHPI_ET_HPI_SW || type == SAHPI_ET_USER) {
    // Only the sentence around the placeholders goes through the message catalogue; the type name
    // is inserted untranslated.
    out = Format(gettext("Event: type: %1%"), {{typeText}});
  } else {
    out = Format(gettext("Event: resource: %1%, type: %2%"), {{std::to_string(event.Source)}, {typeText}});
  }
  const SaHpiEventUnionT& u = event.EventDataUnion;
  if (type == SAHPI_ET_HPI_SW) {
    out += Format(gettext(", Event Message: %1%"), {{HpiTextBufferString(u.HpiSwEvent.EventData)}});
  } else if (type == SAHPI_ET_USER) {
    out += Format(gettext(", Event data: %1%"), {{HpiTextBufferString(u.UserEvent.UserEventData)}});
  } else if (type == SAHPI_ET_SENSOR) {
    // The second argument has an empty text because "%2$x" reads its number. Sensor 3 with state
    // 0x20 gives ", Sensor number: 3, current state: 20" in the untranslated format, with no 0x
    // prefix.
    out += Format(gettext(", Sensor number: %1%, current state: %2$x"),
                  {{std::to_string(u.SensorEvent.SensorNum)}, {"", u.SensorEvent.EventState}});
  }
}
