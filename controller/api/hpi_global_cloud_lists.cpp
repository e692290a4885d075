// Cloud documents about a resource's instruments (members of the API
// services object): the sensor and control lists, which say what each
// instrument is and measures in which units, and the bulk reads of many
// sensors or controls in one document.
//
// Requests: .../sensor/R/list, .../control/R/list, .../sensor/R/bulkread and
// .../control/R/bulkread (payload: a list of numbers). The API is called as
// session 0; the topic and the payload come from outside and must have
// exactly their form.
#include <string>
#include <vector>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "common/hpi_text.h"
#include "controller/api/controller_hooks.h"
#include "controller/api/hpi_global.h"
#include "controller/cloud/cloud_documents.h"
#include "controller/config/config_sensors.h"

namespace {

// A code's name from a table of names indexed by the code; codes outside it
// stay numbers.
struct CodeName {
  // The tables have gaps (`kControlTypes` jumps from 4 to 0xC0), so a row carries its own code and
  // its position means nothing.
  uint32_t code;
  const char* name;
};

// Linear search for `code`; the array reference lets the compiler supply the table's length. A
// miss still yields a value: 0xC1 as a control type becomes the number 193. `asSigned` matters for
// codes with the top bit set: 0xFFFFFFFF is written as -1 with it and as 4294967295 without it.
template <size_t N>
AmbJson NameOrNumber(const CodeName (&names)[N], uint32_t code, bool asSigned) {
  for (const CodeName& n : names) {
    if (n.code == code) return n.name;
  }
  return asSigned ? AmbJson(static_cast<int32_t>(code)) : AmbJson(code);
}

const CodeName kControlTypes[] = {{0, "Digital"}, {1, "Discrete"}, {2, "Analog"},
                                  {3, "Stream"},  {4, "Text"},     {0xC0, "Oem"}};

// Looked up with the low byte of a control's output type word; the caller masks off the unit bits
// first, or no row would match a control that has units.
const CodeName kOutputTypes[] = {
    {0, "Generic"},       {1, "Led"},           {2, "FanSpeed"},       {3, "DryContactClosure"},
    {4, "PowerSupplyInhibit"}, {5, "Audible"},  {6, "FrontPanelLockout"}, {7, "PowerInterlock"},
    {8, "PowerState"},    {9, "LcdDisplay"},    {10, "Oem"},           {11, "GenericAddress"},
    {12, "IpAddress"},    {13, "ResourceId"},   {14, "PowerBudget"},   {15, "Activate"},
    {16, "Reset"}};

const CodeName kCategories[] = {
    {0, "Unspecified"}, {1, "Threshold"},   {2, "Usage"},      {3, "State"},       {4, "PredictiveFail"},
    {5, "Limit"},       {6, "Performance"}, {7, "Severity"},   {8, "Presence"},    {9, "Enable"},
    {10, "Availability"}, {11, "Redundancy"}, {0x7E, "Sensor-Specific"}, {0x7F, "Generic"}};

// Same value as the "Sensor-Specific" row above. The sensor list passes it to
// ambHpiSensorStatesGet to look a sensor type up by its own name, whatever category the sensor
// itself has.
constexpr SaHpiUint8T kSensorSpecificCategory = 0x7E;

std::string TextBytes(const SaHpiTextBufferT& text) { return cAmbHpiGlobal::TextOf(text); }

void AddUnits(AmbJson& object, const CloudUnitTexts& units) {
  object["Units"] = units.Short;
  object["UnitsLong"] = units.Long;
}

// Walks the RDRs of `resource` (session 0) until the last one or a failing
// call, handing each to `visit`; false from `visit` ends the walk.
template <class Visit>
void WalkRdrs(cAmbHpiGlobal& services, SaHpiUint32T resource, Visit&& visit) {
  // The walk follows the entry ids the subsystem hands back, so they need not be consecutive.
  // Callers are not told why it ended: a resource whose first call fails looks the same as one
  // without RDRs, and both lead to a published list that is null.
  SaHpiUint32T entry = SAHPI_FIRST_ENTRY;
  // The bound only guards against a subsystem whose walk does not advance.
  for (uint32_t guard = 0; entry != SAHPI_LAST_ENTRY && guard < 0x10000; ++guard) {
    // Preset to the end marker, so a call that succeeds without setting `next` ends the walk
    // instead of repeating the same entry.
    SaHpiUint32T next = SAHPI_LAST_ENTRY;
    SaHpiRdrT rdr{};
    if (services.saHpiRdrGet(0, resource, entry, &next, &rdr) != SA_OK) return;
    // The visitor must return true for records it merely skips; false drops all the records after
    // this one.
    if (!visit(rdr)) return;
    entry = next;
  }
}

// The numbers of a bulk read: an array (or an object's values in key order,
// one number, or null for none) of JSON numbers, fractions cut toward zero.
bool BulkNumbers(const AmbJson& payload, std::vector<SaHpiUint32T>* numbers) {
  // A discarded value is the JSON library's mark for text that did not parse. It differs from a
  // null payload, which is valid and gives no numbers.
  if (payload.is_discarded()) return false;
  for (const AmbJson& element : payload) {
    if (element.is_number_unsigned()) {
      // The unsigned test has to come first, because is_number_integer() is also true for unsigned
      // values.
      numbers->push_back(static_cast<SaHpiUint32T>(element.get<uint64_t>()));
    } else if (element.is_number_integer()) {
      // Negative integers wrap into the unsigned range: -1 becomes 4294967295.
      numbers->push_back(static_cast<SaHpiUint32T>(element.get<int64_t>()));
    } else if (element.is_number_float()) {
      const double value = element.get<double>();
      // Written as a negated range test so that a NaN, which fails both comparisons, is refused
      // too. The bounds also keep the cast to int64_t below defined: 3.9 becomes 3, while
      // 4294967296.0 is refused and with it the whole payload.
      if (!(value > -4294967296.0 && value < 4294967296.0)) return false;
      numbers->push_back(static_cast<SaHpiUint32T>(static_cast<int64_t>(value)));
    } else {
      return false;
    }
  }
  return true;
}

// The list document: null when nothing was gathered.
AmbJson ListDocument(AmbJson list) {
  AmbJson document = AmbJson::object();
  // The member is present either way, so a reader sees {"List":null} rather than an empty array or
  // an empty object.
  document["List"] = list.empty() ? AmbJson() : std::move(list);
  return document;
}

// Builds the reply's path from the request's parts: family "sensor", resource 7 and leaf "list"
// give "response/sensor/7/list". Bulk reads answer under "bulkdata", not under the "bulkread" of
// their request.
std::string ResourcePath(const char* family, SaHpiUint32T resource, const char* leaf) {
  return eal_string_format("response/%s/%u/%s", family, static_cast<unsigned>(resource), leaf);
}

}  // namespace

// ---------------------------------------------------------------------------
// Lists
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::MQTTListControls(const std::string& Topic, const std::string&) {
  // A list request is described by its topic alone; the payload parameter has no name because it
  // is not looked at. `resource` is used only after the address check has accepted the topic and
  // filled it in.
  const auto levels = LoggedTopicLevels("cAmbHpiGlobal::MQTTListControls", Topic);
  uint32_t resource = 0;
  if (!ResourceRequestAddress(levels, "control", "list", &resource)) return SA_ERR_HPI_INVALID_PARAMS;
  return MQTTPublishControlList(resource, false);
}

// Sensor counterpart of MQTTListControls, with the same checks. It passes false, so a requested
// list describes the sensors without also reading their values.
SaErrorT cAmbHpiGlobal::MQTTListSensors(const std::string& Topic, const std::string&) {
  const auto levels = LoggedTopicLevels("cAmbHpiGlobal::MQTTListSensors", Topic);
  uint32_t resource = 0;
  if (!ResourceRequestAddress(levels, "sensor", "list", &resource)) return SA_ERR_HPI_INVALID_PARAMS;
  return MQTTPublishSensorList(resource, false);
}

// Gathers the resource's control RDRs into one document and publishes it once the walk is over.
// With `WithValues` each control's value is read during the walk as well, through
// MQTTReadControlValue, so those reads come before the list is published.
SaErrorT cAmbHpiGlobal::MQTTPublishControlList(SaHpiUint32T ResourceId, bool WithValues) {
  eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::MQTTPublishControlList: enter, res=%d, with-values=%d\n",
          static_cast<int>(ResourceId), WithValues ? 1 : 0);
  cAmbMQTTDispatcher* dispatcher = GetMQTTDispatcher();
  if (dispatcher == nullptr) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::MQTTPublishControlList: no MQTT dispatcher!\n");
    return SA_ERR_HPI_UNSUPPORTED_API;
  }
  AmbJson list = AmbJson::array();
  WalkRdrs(*this, ResourceId, [&](const SaHpiRdrT& rdr) {
    // True means "go on": an RDR of another kind is skipped without ending the walk.
    if (rdr.RdrType != SAHPI_CTRL_RDR) return true;
    const SaHpiCtrlRecT& control = rdr.RdrTypeUnion.CtrlRec;
    // The output type word carries the units in its upper bits.
    const uint32_t word = control.OutputType;
    AmbJson object = AmbJson::object();
    object["Number"] = control.Num;
    object["Type"] = NameOrNumber(kControlTypes, control.Type, true);
    object["OutputType"] = NameOrNumber(kOutputTypes, word & 0xFF, false);
    object["Name"] = TextBytes(rdr.IdString);
    if ((word & 0xFFFFFF00u) != 0) {
      // Unpacks the word: bits 8-15 base unit, 16-23 modifier unit, 24-25 how the modifier is
      // used, bit 26 percentage. For example 0x04000102 is output type 2 ("FanSpeed") with base
      // unit 1, no modifier and the percentage flag set. The last argument is the exponent, which
      // a control does not have, hence 0.
      AddUnits(object, CloudUnits((word >> 8) & 0xFF, (word >> 16) & 0xFF, (word >> 24) & 3, (word & (1u << 26)) != 0, 0));
    }
    // The names of the states may need two text buffers; they are joined without a separator, as
    // one text. When the call fails the control stays in the list and just lacks these two
    // members.
    if (control.Type == SAHPI_CTRL_TYPE_DISCRETE) {
      SaHpiUint32T count = 0;
      SaHpiTextBufferT first{}, second{};
      const SaErrorT err = ambHpiControlDiscreteStatesGet(0, ResourceId, control.Num, &count, &first, &second);
      if (err == SA_OK) {
        object["DiscreteStateCount"] = count;
        object["DiscreteStates"] = TextBytes(first) + TextBytes(second);
      } else {
        eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::MQTTPublishControlList: ambHpiControlDiscreteStatesGet failed, err=%d\n",
                static_cast<int>(err));
      }
    }
    list.push_back(std::move(object));
    // The result is ignored, so a control whose value cannot be read is still listed.
    if (WithValues) MQTTReadControlValue(ResourceId, control.Num);
    return true;
  });
  const SaErrorT err = PublishCloudDocument(dispatcher, "MQTTPublishControlList", "control list",
                                            ResourcePath("control", ResourceId, "list"), ListDocument(std::move(list)));
  if (err == SA_OK) eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::MQTTPublishControlList: exit\n");
  return err;
}

// Works like MQTTPublishControlList but also watches for the controller stopping, since each
// sensor costs several further calls. Once a stop is seen the gathered part is dropped and
// SA_ERR_HPI_INVALID_STATE returned; no partial list is published.
SaErrorT cAmbHpiGlobal::MQTTPublishSensorList(SaHpiUint32T ResourceId, bool WithValues) {
  eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::MQTTPublishSensorList: enter, res=%d\n", static_cast<int>(ResourceId));
  cAmbMQTTDispatcher* dispatcher = GetMQTTDispatcher();
  if (dispatcher == nullptr) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::MQTTPublishSensorList: no MQTT dispatcher!\n");
    return SA_ERR_HPI_UNSUPPORTED_API;
  }
  if (AmbHookStopRequested()) return SA_ERR_HPI_INVALID_STATE;
  AmbJson list = AmbJson::array();
  // WalkRdrs returns nothing, so this flag is what tells a stop from an ordinary end of the walk.
  bool stopped = false;
  WalkRdrs(*this, ResourceId, [&](const SaHpiRdrT& rdr) {
    if (rdr.RdrType != SAHPI_SENSOR_RDR) return true;
    if (AmbHookStopRequested()) {
      eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::MQTTPublishSensorList: dispatcher is terminating, exiting\n");
      stopped = true;
      return false;
    }
    const SaHpiSensorRecT& sensor = rdr.RdrTypeUnion.SensorRec;
    AmbJson object = AmbJson::object();
    object["Number"] = sensor.Num;
    // A user-defined sensor type names itself; a type nobody names is
    // written as its number.
    SaHpiTextBufferT typeName{}, names{}, names2{};
    // Three sources in order: the name found for the type, the standard name, the number as text.
    // An unnamed type 200 thus becomes the string "200", whereas an unnamed control type becomes a
    // JSON number.
    std::string type;
    if (ambHpiSensorStatesGet(0, sensor.Type, kSensorSpecificCategory, &typeName, &names, &names2) == SA_OK) {
      type = TextBytes(typeName);
    }
    if (type.empty()) {
      const char* standard = HpiSensorTypeName(sensor.Type);
      type = standard != nullptr ? standard : eal_string_format("%u", static_cast<unsigned>(sensor.Type));
    }
    object["Type"] = type;
    object["Category"] = NameOrNumber(kCategories, sensor.Category, false);
    object["Name"] = TextBytes(rdr.IdString);
    const SaHpiSensorDataFormatT& format = sensor.DataFormat;
    // Range and units are written only for a sensor that has a data format. Each limit needs its
    // flag, a supported value and a successful conversion, so one of the two may appear without
    // the other.
    if (format.IsSupported) {
      AmbJson value;
      if ((format.Range.Flags & SAHPI_SRF_MIN) != 0 && format.Range.Min.IsSupported &&
          ReadingValueToJson(format.Range.Min, value)) {
        object["RangeMin"] = value;
      }
      if ((format.Range.Flags & SAHPI_SRF_MAX) != 0 && format.Range.Max.IsSupported &&
          ReadingValueToJson(format.Range.Max, value)) {
        object["RangeMax"] = value;
      }
      AmbHpiExtendedSensorRdrT extended{};
      SaHpiUint32T size = sizeof extended;
      // Stays 0 when the extended record cannot be read; the units are then still written, just
      // without a scale.
      int exponent = 0;
      if (ambHpiExtendedSensorRdrGet(0, ResourceId, sensor.Num, sizeof extended, &extended, &size) == SA_OK) {
        exponent = extended.Field3;
      }
      AddUnits(object, CloudUnits(format.BaseUnits, format.ModifierUnits, format.ModifierUse,
                                  format.Percentage != SAHPI_FALSE, exponent));
    }
    // Only threshold sensors are asked. A failed read, a failed conversion or an empty result
    // leaves "Thresholds" out and keeps the sensor in the list.
    if (sensor.Category == SAHPI_EC_THRESHOLD) {
      SaHpiSensorThresholdsT thresholds{};
      AmbJson values = AmbJson::object();
      if (saHpiSensorThresholdsGet(0, ResourceId, sensor.Num, &thresholds) == SA_OK &&
          SensorThresholdsToJson(thresholds, values) && !values.empty()) {
        object["Thresholds"] = std::move(values);
      }
    }
    list.push_back(std::move(object));
    if (WithValues) MQTTReadSensorReading(ResourceId, sensor.Num);
    return true;
  });
  // Must come before publishing: `list` holds only the sensors visited up to the stop and would
  // pass for a complete answer.
  if (stopped) return SA_ERR_HPI_INVALID_STATE;
  const SaErrorT err = PublishCloudDocument(dispatcher, "MQTTPublishSensorList", "sensor list",
                                            ResourcePath("sensor", ResourceId, "list"), ListDocument(std::move(list)));
  if (err == SA_OK) eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::MQTTPublishSensorList: exit\n");
  return err;
}

// ---------------------------------------------------------------------------
// Bulk reads
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::MQTTBulkReadControls(const std::string& Topic, const std::string& Payload) {
  const auto levels = LoggedTopicLevels("cAmbHpiGlobal::MQTTBulkReadControls", Topic);
  uint32_t resource = 0;
  std::vector<SaHpiUint32T> numbers;
  // The topic is checked first, so the payload is not parsed for a request with a wrong address.
  // One unusable element refuses the request as a whole, while an empty array passes and is
  // answered with a null list.
  if (!ResourceRequestAddress(levels, "control", "bulkread", &resource) ||
      !BulkNumbers(ParsedPayload(Payload), &numbers)) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  return MQTTPublishBulkControlValues(resource, numbers);
}

// Same checks as MQTTBulkReadControls; the numbers keep the payload's order, and duplicates are
// read and answered once for each occurrence.
SaErrorT cAmbHpiGlobal::MQTTBulkReadSensors(const std::string& Topic, const std::string& Payload) {
  const auto levels = LoggedTopicLevels("cAmbHpiGlobal::MQTTBulkReadSensors", Topic);
  uint32_t resource = 0;
  std::vector<SaHpiUint32T> numbers;
  if (!ResourceRequestAddress(levels, "sensor", "bulkread", &resource) ||
      !BulkNumbers(ParsedPayload(Payload), &numbers)) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  return MQTTPublishBulkSensorReadings(resource, numbers);
}

namespace {

// The common frame of both bulk reads: `read` adds one instrument's object
// to the list or answers false (logged by it). -1022 when the controller
// stops during the walk.
template <class Read>
SaErrorT PublishBulk(cAmbMQTTDispatcher* dispatcher, const char* publisher, const char* what, const char* failure,
                     const char* family, SaHpiUint32T resource, const std::vector<SaHpiUint32T>& numbers, Read&& read) {
  eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::%s: enter, res=%d, %d %s\n", publisher, static_cast<int>(resource),
          static_cast<int>(numbers.size()), what);
  if (dispatcher == nullptr) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::%s: no MQTT dispatcher!\n", publisher);
    return SA_ERR_HPI_UNSUPPORTED_API;
  }
  // Checked before the first read and again after each one. A stop noticed after the last number
  // still discards the complete list.
  if (AmbHookStopRequested()) return SA_ERR_HPI_INVALID_STATE;
  AmbJson list = AmbJson::array();
  for (SaHpiUint32T number : numbers) {
    AmbJson object = AmbJson::object();
    // Set before `read` runs, so the callbacks add only the values. An instrument that cannot be
    // read is left out altogether: for 1, 2, 3 with 2 failing, the list holds 1 and 3, and the
    // call can still return SA_OK.
    object["Number"] = number;
    if (read(number, object)) list.push_back(std::move(object));
    if (AmbHookStopRequested()) {
      eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::%s: dispatcher is terminating, exiting\n", publisher);
      return SA_ERR_HPI_INVALID_STATE;
    }
  }
  const SaErrorT err = PublishCloudDocument(dispatcher, publisher, failure, ResourcePath(family, resource, "bulkdata"),
                                            ListDocument(std::move(list)));
  if (err == SA_OK) eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::%s: exit\n", publisher);
  return err;
}

}  // namespace

// Supplies PublishBulk with the control half: mode and state come from one saHpiControlGet call
// and are written into the object that already holds the number.
SaErrorT cAmbHpiGlobal::MQTTPublishBulkControlValues(SaHpiUint32T ResourceId, const std::vector<SaHpiUint32T>& Numbers) {
  return PublishBulk(GetMQTTDispatcher(), "MQTTPublishBulkControlValues", "controls", "control bulk data", "control",
                     ResourceId, Numbers, [&](SaHpiUint32T number, AmbJson& object) {
                       SaHpiCtrlModeT mode = 0;
                       SaHpiCtrlStateT state{};
                       const SaErrorT err = saHpiControlGet(0, ResourceId, number, &mode, &state);
                       if (err != SA_OK) {
                         eal_log(EAL_ZONE_ERROR,
                                 "cAmbHpiGlobal::MQTTPublishBulkControlValues: saHpiControlGet failed, err=%d\n",
                                 static_cast<int>(err));
                         return false;
                       }
                       ControlStateToJson(mode, state, object);
                       return true;
                     });
}

// Supplies PublishBulk with the sensor half. Reading, states, state names and severity come from
// one helper call, so an error in the helper's type lookup drops the sensor even though its
// reading was obtained.
SaErrorT cAmbHpiGlobal::MQTTPublishBulkSensorReadings(SaHpiUint32T ResourceId, const std::vector<SaHpiUint32T>& Numbers) {
  return PublishBulk(
      GetMQTTDispatcher(), "MQTTPublishBulkSensorReadings", "sensors", "sensor bulk data", "sensor", ResourceId, Numbers,
      [&](SaHpiUint32T number, AmbJson& object) {
        SaHpiSensorReadingT reading{};
        SaHpiEventStateT state = 0;
        SaHpiTextBufferT names{}, names2{};
        // 0xFF stands for "no severity found" here and in the helper, and is not written to the
        // document.
        SaHpiSeverityT severity = 0xFF;
        const SaErrorT err = ambHpiSensorReadingStatesSeverityGetInternal(0, ResourceId, number, &reading, &state,
                                                                          &names, &names2, &severity);
        if (err != SA_OK) {
          eal_log(EAL_ZONE_ERROR,
                  "cAmbHpiGlobal::MQTTPublishBulkSensorReadings: ambHpiSensorReadingStatesSeverityGetInternal failed, "
                  "err=%d\n",
                  static_cast<int>(err));
          return false;
        }
        SensorReadingStateToJson(reading, state, object);
        // With no state asserted the helper leaves names and severity empty, so there is nothing
        // to add. Otherwise the two buffers are put back together; a name may have been split
        // between them, so no separator belongs there.
        if (state != 0) {
          const std::string symbolic = TextBytes(names) + TextBytes(names2);
          if (!symbolic.empty()) object["SymbolicState"] = symbolic;
          if (severity != 0xFF) object["Severity"] = severity;
        }
        return true;
      });
}

// Reads a sensor and explains its asserted states. `EventState` is dereferenced and must not be
// null; `States`, `States2` and `Severity` may be null when not wanted. Missing state names or
// severities are no error, but a failed reading or type lookup is.
SaErrorT cAmbHpiGlobal::ambHpiSensorReadingStatesSeverityGetInternal(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                                     SaHpiUint32T SensorNum, SaHpiSensorReadingT* Reading,
                                                                     SaHpiEventStateT* EventState,
                                                                     SaHpiTextBufferT* States, SaHpiTextBufferT* States2,
                                                                     SaHpiSeverityT* Severity) {
  SaErrorT err = saHpiSensorReadingGet(SessionId, ResourceId, SensorNum, Reading, EventState);
  if (err != SA_OK) return err;
  // Cleared before the early return below, so a sensor with no asserted state does not leave the
  // caller with old texts. When the reading itself fails the outputs stay untouched.
  if (States != nullptr) SetText(States, "");
  if (States2 != nullptr) SetText(States2, "");
  if (Severity != nullptr) *Severity = 0xFF;
  const SaHpiEventStateT asserted = *EventState;
  if (asserted == 0) return SA_OK;
  SaHpiUint32T type = 0;
  SaHpiUint8T category = 0;
  err = saHpiSensorTypeGet(SessionId, ResourceId, SensorNum, &type, &category);
  if (err != SA_OK) return err;
  // The names of the states, one a line, by the sensor's category or, for a
  // sensor-specific one, by its type.
  SaHpiTextBufferT typeName{}, lines{}, lines2{};
  std::vector<std::string> stateNames;
  if (ambHpiSensorStatesGet(SessionId, type, category, &typeName, &lines, &lines2) == SA_OK) {
    // Bit n of the state word belongs to line n, so the two buffers must be joined before
    // splitting: a line can run across their border.
    stateNames = SplitText(TextBytes(lines) + TextBytes(lines2), '\n');
  }
  std::string joined;
  for (int bit = 0; bit < 16; ++bit) {
    // With state 0x05 and the lines "Low", "High", "Critical", bits 0 and 2 give "Low,Critical".
    // An asserted bit beyond the last line has no name and is passed over.
    if ((asserted & (1u << bit)) == 0 || static_cast<size_t>(bit) >= stateNames.size()) continue;
    if (!joined.empty()) joined += ',';
    joined += stateNames[bit];
  }
  constexpr size_t kTextBytes = SAHPI_MAX_TEXT_BUFFER_LENGTH;
  if (States != nullptr) SetText(States, joined.substr(0, kTextBytes));
  // The text continues where the first buffer is full, even in the middle of a name. `States2`
  // remains empty when everything fits into `States`.
  if (States2 != nullptr && joined.size() > kTextBytes) SetText(States2, joined.substr(kTextBytes));
  if (Severity != nullptr) {
    SaHpiUint32T severities[16] = {};
    // 16 is the room in `severities`, one entry for each possible state bit; the loop below goes
    // by the count the structure holds after the call.
    AmbHpiSensorStateSeveritiesT configured{16, severities};
    if (ambHpiSensorStateSeverityGet(SessionId, ResourceId, SensorNum, asserted, &configured) == SA_OK) {
      for (int i = 0; i < configured.NumberOfSeverities; ++i) {
        // A lower HPI number is more severe (critical is 0), so the minimum is the worst of the
        // asserted states: 2 and 1 give 1. Starting from 0xFF lets the first real value win and
        // leaves 0xFF when none is configured.
        if (severities[i] < *Severity) *Severity = static_cast<SaHpiSeverityT>(severities[i]);
      }
    }
  }
  return SA_OK;
}
