// Controller events, alarms and time stamps in BACnet terms.
#include "bacnet/bn_events.h"

#include <libintl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "bacnet/stack/device_iface.h"
#include "common/eal_log.h"

namespace {

// Stands in for a state whose severity is not known. It lies above SAHPI_INFORMATIONAL, so
// Alarming() is false for it and such a state counts as normal.
constexpr SaHpiSeverityT kSeverityNone = 240;
// Both values are compared with the whole EventState, not tested as bits, so an event that carries
// both of them matches neither.
constexpr SaHpiEventStateT kBinaryDeasserted = 0x0001;
constexpr SaHpiEventStateT kBinaryAsserted = 0x0002;
constexpr unsigned kNanosecondsPerSecond = 1000000000;
// The remainder of a second is at most 999999999 ns, which divided by this gives 99, so the
// hundredths stay in the range 0 to 99.
constexpr unsigned kNanosecondsPerHundredth = 10000000;

// Critical, major and minor raise alarms; informational and OK do not.
bool Alarming(SaHpiSeverityT severity) { return severity < SAHPI_INFORMATIONAL; }

// These three wrappers exist because the table holds plain function pointers, which cannot point
// at member functions. GetAlarmList needs acknowledged alarms as well, or it could not tell
// whether all alarms of a sensor are acknowledged.
bool ConnectorGetNext(cBnHPIConnector& connector, SaHpiAlarmT* alarm) { return connector.AlarmGetNext(alarm, false); }
bool ConnectorAcknowledge(cBnHPIConnector& connector, SaHpiResourceIdT resource, SaHpiSensorNumT sensor) {
  return connector.AcknowledgeSensorAlarms(resource, sensor);
}
bool ConnectorHasUnacknowledged(cBnHPIConnector& connector, SaHpiResourceIdT resource, SaHpiSensorNumT sensor) {
  return connector.HasUnacknowledgedSensorAlarm(resource, sensor);
}

// The threshold states, lowest bit first, with the names a notification's
// text starts with.
const char* ThresholdName(SaHpiEventStateT state) {
  // The index is the bit number of the state, so the order of the names must not change. The table
  // holds the message ids; gettext translates at each call, in the language in force then.
  static const char* const kNames[] = {"Lower Minor Threshold", "Lower Major Threshold", "Lower Critical Threshold",
                                       "Upper Minor Threshold", "Upper Major Threshold", "Upper Critical Threshold"};
  // The lowest set bit wins: for 0x0018, bits 3 and 4, the answer is "Upper Minor Threshold". A
  // state with none of the six bits gives an empty name, and the notification's text then starts
  // with the colon of the part appended next.
  for (unsigned bit = 0; bit < 6; ++bit) {
    if (state & (1u << bit)) return gettext(kNames[bit]);
  }
  return "";
}

// A trigger reading or threshold as the notification's REAL.
float ReadingValue(const SaHpiSensorReadingT& reading) {
  // The reading's type selects the union member, and the default reads the signed integer. A REAL
  // has 24 bits of precision, so large integers are rounded: 16777217 becomes 16777216.
  switch (reading.Type) {
    case SAHPI_SENSOR_READING_TYPE_FLOAT64:
      return static_cast<float>(reading.Value.SensorFloat64);
    case SAHPI_SENSOR_READING_TYPE_UINT64:
      return static_cast<float>(reading.Value.SensorUint64);
    default:
      return static_cast<float>(reading.Value.SensorInt64);
  }
}

// `format` must hold exactly one conversion for a double. "; reading=%g" with 23.5 appends ";
// reading=23.5"; anything longer than 63 characters is cut.
void Append(std::string* text, const char* format, double value) {
  char part[64];
  snprintf(part, sizeof part, format, value);
  *text += part;
}

// Resets the whole record first, so that nothing from an earlier use of it survives. The device is
// the default event object and 0 the default notification class; SensorNotification replaces them
// when it finds the sensor's object and the sensor itself.
void ClearRecord(BACNET_EVENT_NOTIFICATION_DATA* data, const BACNET_DATE_TIME& when, uint32_t device_instance) {
  *data = BACNET_EVENT_NOTIFICATION_DATA{};
  data->processIdentifier = static_cast<uint32_t>(getpid());
  data->eventObjectIdentifier = {OBJECT_DEVICE, device_instance};
  data->notificationClass = 0;
  data->timeStamp.tag = TIME_STAMP_DATETIME;
  data->timeStamp.value.dateTime = when;
}

// The severity the controller gives `states` of a known sensor; `fallback`
// when there are none, no sensor or the question fails.
SaHpiSeverityT StateSeverity(cBnHPI_Sensor* sensor, SaHpiEventStateT states, SaHpiSeverityT fallback) {
  SaHpiSeverityT severity = fallback;
  // When the question fails, `fallback` is returned rather than `severity`, so the result does not
  // depend on what the failed call may have written there.
  if (states != 0 && sensor && sensor->GetStateSeverity(states, &severity)) return severity;
  return fallback;
}

// From and to state of a binary or multi-state input's event, by the
// severities of its states; `name` begins the two log lines.
void StatesBySeverity(const char* name, cBnHPI_Sensor* sensor, const SaHpiSensorEventT& event,
                      SaHpiEventStateT previous, SaHpiEventStateT current, SaHpiSeverityT event_severity,
                      BACNET_EVENT_NOTIFICATION_DATA* data) {
  // A previous state of 0, or an unknown sensor, yields kSeverityNone, and the event then starts
  // from NORMAL.
  SaHpiSeverityT severity = StateSeverity(sensor, previous, kSeverityNone);
  eal_log(EAL_ZONE_INFO, "%s: previous severity=%d\n", name, static_cast<int>(severity));
  data->fromState = Alarming(severity) ? EVENT_STATE_OFFNORMAL : EVENT_STATE_NORMAL;
  // An assertion reports the state being entered, so the event's own severity decides the to
  // state. A deassertion reports the state being left, so the severity of the current state is
  // asked for instead. Leaving a major state for one of severity OK gives OFFNORMAL to NORMAL.
  if (event.Assertion) {
    severity = event_severity;
  } else {
    severity = StateSeverity(sensor, current, severity);
    eal_log(EAL_ZONE_INFO, "%s: deassertion: current severity=%d\n", name, static_cast<int>(severity));
  }
  data->toState = Alarming(severity) ? EVENT_STATE_OFFNORMAL : EVENT_STATE_NORMAL;
}

// Several thresholds can be crossed at once, so `previous` and `current` are bit sets and any bit
// left in them means off-normal. The severity plays no part here, unlike in StatesBySeverity.
void ThresholdEvent(const SaHpiSensorEventT& event, SaHpiEventStateT previous, SaHpiEventStateT current,
                    BACNET_EVENT_NOTIFICATION_DATA* data, std::string* text) {
  data->eventType = EVENT_OUT_OF_RANGE;
  *text = ThresholdName(event.EventState);
  if (event.Assertion) {
    // With 0x0008 already set, asserting 0x0010 goes from OFFNORMAL to OFFNORMAL; with nothing set
    // before, the same event goes from NORMAL to OFFNORMAL.
    data->fromState = previous != 0 ? EVENT_STATE_OFFNORMAL : EVENT_STATE_NORMAL;
    data->toState = EVENT_STATE_OFFNORMAL;
    *text += ":exceeded";
  } else {
    // The threshold being left was crossed until now, so the from state is off-normal whatever
    // `previous` says. Going from 0x0018 to 0x0008 stays OFFNORMAL; only a current state of 0
    // returns to NORMAL.
    data->fromState = EVENT_STATE_OFFNORMAL;
    data->toState = current != 0 ? EVENT_STATE_OFFNORMAL : EVENT_STATE_NORMAL;
    *text += ":going back";
  }
  // The reading and the threshold are optional in an HPI event. Without its presence bit a union
  // member must not be read; the field then keeps its value from ClearRecord and the text leaves
  // that part out.
  if (event.OptionalDataPresent & SAHPI_SOD_TRIGGER_READING) {
    data->outOfRange.exceedingValue = ReadingValue(event.TriggerReading);
    Append(text, "; reading=%g", data->outOfRange.exceedingValue);
  }
  if (event.OptionalDataPresent & SAHPI_SOD_TRIGGER_THRESHOLD) {
    data->outOfRange.exceededLimit = ReadingValue(event.TriggerThreshold);
    Append(text, "; threshold=%g", data->outOfRange.exceededLimit);
  }
  data->outOfRange.deadband = 0;
  // Has to come after the to state is set, because the first flag is derived from it.
  event_status_flags(&data->outOfRange.statusFlags, data->toState == EVENT_STATE_OFFNORMAL, false, false, false);
}

// Finds the object and the sensor behind the event, settles its states and then fills the part of
// the record that belongs to the event type. On false the record has already been reset and partly
// filled, so the caller must look at the result before using it.
bool SensorNotification(cBnHPI_AMBC& registry, const cBnHPIEventBuffer& buffer, const BACNET_DATE_TIME& when,
                        bool live, BACNET_EVENT_NOTIFICATION_DATA* data, std::string* text) {
  const SaHpiEventT& hpi = buffer.event;
  const SaHpiSensorEventT& event = hpi.EventDataUnion.SensorEvent;
  // An unmapped sensor speaks as this device.
  ClearRecord(data, when, Device_Object_Instance_Number());
  BACNET_OBJECT_TYPE type = OBJECT_DEVICE;
  uint32_t instance = 0;
  const bool mapped = registry.FindObject(hpi.Source, SAHPI_SENSOR_RDR, event.SensorNum, &type, &instance);
  if (mapped) {
    eal_log(EAL_ZONE_INFO, "Mapped [%d/%d] to %d,%d\n", static_cast<int>(hpi.Source), static_cast<int>(event.SensorNum),
            static_cast<int>(type), static_cast<int>(instance));
    data->eventObjectIdentifier = {type, instance};
  }
  // This lookup does not depend on the one above: a sensor can be known to the registry without
  // being mapped to an object. If it is unknown, the pointer is null, the notification class stays
  // 0 and no time stamp is kept.
  const std::shared_ptr<cBnHPI_Sensor> sensor =
      std::dynamic_pointer_cast<cBnHPI_Sensor>(registry.FindInstrument(hpi.Source, SAHPI_SENSOR_RDR, event.SensorNum));
  if (sensor) data->notificationClass = sensor->NotificationClass();

  // Without the optional data, the current state is derived from the event: asserting 0x0008 gives
  // 0x0008, deasserting it gives 0.
  const SaHpiEventStateT current = (event.OptionalDataPresent & SAHPI_SOD_CURRENT_STATE) ? event.CurrentState
                                   : event.Assertion                                      ? event.EventState
                                                                                          : 0;
  const SaHpiEventStateT previous = (event.OptionalDataPresent & SAHPI_SOD_PREVIOUS_STATE) ? event.PreviousState : 0;
  eal_log(EAL_ZONE_INFO, "Event from [%d/%d]: assert=%d, currentState=%04x, prevState=%04X\n",
          static_cast<int>(hpi.Source), static_cast<int>(event.SensorNum), event.Assertion ? 1 : 0,
          static_cast<unsigned>(current), static_cast<unsigned>(previous));
  // Only the assertion of a minor or worse state is an alarm. A return from such a state is sent
  // as an event, even though its severity may be just as high.
  data->notifyType = event.Assertion && Alarming(hpi.Severity) ? NOTIFY_ALARM : NOTIFY_EVENT;
  data->ackRequired = false;

  // The category is tested before the object type, so a threshold sensor is reported whether it is
  // mapped or not, and as OUT_OF_RANGE whatever object it is mapped to. The branches below need a
  // mapped sensor.
  if (event.EventCategory == SAHPI_EC_THRESHOLD) {
    ThresholdEvent(event, previous, current, data, text);
  } else if (mapped && type == OBJECT_BINARY_INPUT) {
    data->eventType = EVENT_CHANGE_OF_STATE;
    StatesBySeverity("Binary input", sensor.get(), event, previous, current, hpi.Severity, data);
    data->changeOfState.newState.tag = PROP_STATE_BINARY_VALUE;
    const char* name = "NONE";
    // The state and the name keep these values when the event state is neither of the two binary
    // ones.
    data->changeOfState.newState.state = 255;
    if (event.EventState == kBinaryAsserted) {
      data->changeOfState.newState.state = 1;
      name = "ACTIVE";
    } else if (event.EventState == kBinaryDeasserted) {
      data->changeOfState.newState.state = 0;
      name = "INACTIVE";
    }
    *text = std::string("Transition to state ") + name;
    event_status_flags(&data->changeOfState.statusFlags, data->toState == EVENT_STATE_OFFNORMAL, false, false, false);
  } else if (mapped && type == OBJECT_MULTI_STATE_INPUT) {
    data->eventType = EVENT_CHANGE_OF_BITSTRING;
    StatesBySeverity("Multi-state input", sensor.get(), event, previous, current, hpi.Severity, data);
    // The sensor's record tells which states it can report; a mask of 0 is taken as all 16. With a
    // mask of 0x0007 and a current state of 0x0002, bits 0 and 2 are written as false and bit 1 as
    // true, while bits 3 to 15 are not written.
    const SaHpiEventStateT supported = buffer.rdr.RdrTypeUnion.SensorRec.Events;
    bitstring_init(&data->changeOfBitstring.referencedBitString);
    for (unsigned bit = 0; bit < 16; ++bit) {
      if (supported == 0 || (supported & (1u << bit))) {
        bitstring_set_bit(&data->changeOfBitstring.referencedBitString, bit, (current >> bit) & 1);
      }
    }
    event_status_flags(&data->changeOfBitstring.statusFlags, data->toState == EVENT_STATE_OFFNORMAL, false, false,
                       false);
  } else {
    return false;
  }
  // AlarmAckCallback compares an acknowledgement with the TO_OFFNORMAL stamp kept here. An entry
  // from the event log must not touch it, or an old time would replace that of the latest live
  // event.
  if (sensor && live) {
    const int which = data->toState == EVENT_STATE_OFFNORMAL ? cBnHPI_Sensor::kToOffnormal : cBnHPI_Sensor::kToNormal;
    sensor->event_time_stamps[which] = when;
  }
  return true;
}

// Events of other types have no BACnet state behind them, so they are reported as a change from
// NORMAL to NORMAL of the device, and what happened is told only by the text.
void OtherNotification(const SaHpiEventT& hpi, const BACNET_DATE_TIME& when, BACNET_EVENT_NOTIFICATION_DATA* data,
                       std::string* text) {
  ClearRecord(data, when, Device_Object_Instance_Number());
  data->eventType = EVENT_CHANGE_OF_STATE;
  data->notifyType = NOTIFY_EVENT;
  data->ackRequired = false;
  data->fromState = EVENT_STATE_NORMAL;
  data->toState = EVENT_STATE_NORMAL;
  data->changeOfState.newState.tag = PROP_STATE_EVENT_STATE;
  data->changeOfState.newState.state = EVENT_STATE_NORMAL;
  event_status_flags(&data->changeOfState.statusFlags, false, false, false, false);
  if (hpi.EventType == SAHPI_ET_RESOURCE) {
    const SaHpiResourceEventTypeT type = hpi.EventDataUnion.ResourceEvent.ResourceEventType;
    switch (type) {
      case SAHPI_RESE_RESOURCE_ADDED:
        *text = "Device Added";
        break;
      case SAHPI_RESE_RESOURCE_REMOVED:
        *text = "Device Removed";
        break;
      case SAHPI_RESE_RESOURCE_UPDATED:
        *text = "Device Updated";
        break;
      default: {
        char line[96];
        snprintf(line, sizeof line, "Resource event: Device %d: event_type: %d", static_cast<int>(hpi.Source),
                 static_cast<int>(type));
        *text = line;
      }
    }
  } else if (hpi.EventType == SAHPI_ET_HPI_SW) {
    const SaHpiTextBufferT& data_text = hpi.EventDataUnion.HpiSwEvent.EventData;
    // The length comes with the event, so it is limited to the size of the buffer. The string is
    // built from pointer and length because HPI text need not end with a zero byte.
    const size_t length = std::min<size_t>(data_text.DataLength, sizeof data_text.Data);
    *text = "Software event: " + std::string(reinterpret_cast<const char*>(data_text.Data), length);
  } else {
    *text = "Unknown event";
  }
}

// Used for the log lines only. The day is not padded: 5 March 2024 reads "5-03-2024".
std::string DateTimeText(const BACNET_DATE_TIME& value) {
  char text[48];
  snprintf(text, sizeof text, "%d-%02d-%04d %02d:%02d:%02d", value.date.day, value.date.month, value.date.year,
           value.time.hour, value.time.min, value.time.sec);
  return text;
}

}  // namespace

// Hands out a modifiable copy, made at the first call. What is assigned to it holds for every
// later alarm call in the process, until BnControllerAlarmTable() is assigned back.
BnAlarmTableAccess& BnAlarmTable() {
  static BnAlarmTableAccess access = BnControllerAlarmTable();
  return access;
}

const BnAlarmTableAccess& BnControllerAlarmTable() {
  static const BnAlarmTableAccess access{ConnectorGetNext, ConnectorAcknowledge, ConnectorHasUnacknowledged};
  return access;
}

bool HpiTimeToBacnetDateTime(BACNET_DATE_TIME* datetime, SaHpiTimeT time) {
  if (time <= SAHPI_TIME_MAX_RELATIVE) {
    eal_log(EAL_ZONE_ERROR, "HPI time conversion failed: relative time %llx\n", static_cast<unsigned long long>(time));
    return false;
  }
  eal_log(EAL_ZONE_INFO, "Converting time %lld\n", static_cast<long long>(time));
  // Past the check above the time is positive, so the quotient and the remainder below cannot be
  // negative.
  const time_t seconds = static_cast<time_t>(time / kNanosecondsPerSecond);
  tm local{};
  // A BACnet date holds the years 1900 to 2154.
  if (localtime_r(&seconds, &local) == nullptr || local.tm_year > 2154 - 1900) {
    eal_log(EAL_ZONE_ERROR, "HPI time conversion failed: time %lld out of range\n", static_cast<long long>(time));
    return false;
  }
  datetime->date.year = static_cast<uint16_t>(local.tm_year + 1900);
  datetime->date.month = static_cast<uint8_t>(local.tm_mon + 1);
  datetime->date.day = static_cast<uint8_t>(local.tm_mday);
  // struct tm counts Sunday as 0, BACnet counts Monday as 1 to Sunday as 7; the other days have
  // the same numbers in both.
  datetime->date.wday = static_cast<uint8_t>(local.tm_wday == 0 ? 7 : local.tm_wday);
  datetime->time.hour = static_cast<uint8_t>(local.tm_hour);
  datetime->time.min = static_cast<uint8_t>(local.tm_min);
  datetime->time.sec = static_cast<uint8_t>(local.tm_sec);
  datetime->time.hundredths = static_cast<uint8_t>((time % kNanosecondsPerSecond) / kNanosecondsPerHundredth);
  return true;
}

bool BuildEventNotification(cBnHPI_AMBC& registry, BACNET_EVENT_NOTIFICATION_DATA* data, std::string* text,
                            const cBnHPIEventBuffer& buffer, bool live) {
  BACNET_DATE_TIME when;
  // The result of the conversion is not looked at: when it fails it leaves `when` alone, and these
  // wildcards are what the notification carries.
  datetime_wildcard_set(&when);
  HpiTimeToBacnetDateTime(&when, buffer.event.Timestamp);
  if (buffer.event.EventType == SAHPI_ET_SENSOR) return SensorNotification(registry, buffer, when, live, data, text);
  OtherNotification(buffer.event, when, data, text);
  return true;
}

void GetAlarmList(cBnHPI_AMBC& registry, std::vector<BnAlarmListEntry>* list) {
  list->clear();
  SaHpiAlarmT alarm{};
  alarm.AlarmId = 0;
  // `alarm` is both question and answer: the id found in one round is where the next one
  // continues. `asked` takes over that id at the end of each round, also after a `continue`, so
  // ids 3, 7, 7 end the loop at the second 7.
  for (SaHpiAlarmIdT asked = 0; BnAlarmTable().get_next(registry.Connector(), &alarm); asked = alarm.AlarmId) {
    // Alarm ids only grow; a table that answers otherwise would never end.
    if (asked != 0 && alarm.AlarmId <= asked) break;
    const SaHpiConditionT& condition = alarm.AlarmCond;
    if (condition.Type != SAHPI_STATUS_COND_TYPE_SENSOR) continue;
    BnAlarmListEntry* entry = nullptr;
    // Sensor numbers are unique only within a resource, so both have to match. The pointer stays
    // valid because the list grows only when no entry was found.
    for (BnAlarmListEntry& e : *list) {
      if (e.resource_id == condition.ResourceId && e.sensor_number == condition.SensorNum) entry = &e;
    }
    if (entry) {
      // Lower numbers are more severe, hence the minimum. Once an entry exists, an informational
      // alarm counts too: if unacknowledged it clears the flag, whereas before the first minor or
      // worse alarm it is passed over.
      entry->severity = std::min(entry->severity, alarm.Severity);
      if (!alarm.Acknowledged) entry->acknowledged = false;
      if (alarm.Timestamp > entry->time_stamp) entry->time_stamp = alarm.Timestamp;
    } else if (Alarming(alarm.Severity)) {
      list->push_back({condition.ResourceId, condition.SensorNum, alarm.Severity, alarm.Acknowledged != SAHPI_FALSE,
                       alarm.Timestamp});
    }
  }
}

bool AcknowledgeAlarms(cBnHPI_AMBC& registry, SaHpiResourceIdT resource, SaHpiSensorNumT sensor) {
  return BnAlarmTable().acknowledge(registry.Connector(), resource, sensor);
}

bool HasUnacknowledgedAlarm(cBnHPI_AMBC& registry, SaHpiResourceIdT resource, SaHpiSensorNumT sensor) {
  return BnAlarmTable().has_unacknowledged(registry.Connector(), resource, sensor);
}

int GetAlarmSummaryEntry(void* context, unsigned index, BACNET_GET_ALARM_SUMMARY_DATA* entry) {
  auto& registry = *static_cast<cBnHPI_AMBC*>(context);
  // Kept between the calls of one request; read anew at its first index.
  static std::vector<BnAlarmListEntry> alarms;
  if (index == 0) GetAlarmList(registry, &alarms);
  if (index >= alarms.size()) return -1;
  const BnAlarmListEntry& alarm = alarms[index];
  BACNET_OBJECT_TYPE type = OBJECT_DEVICE;
  uint32_t instance = 0;
  // `entry` is not filled here; 0 tells the caller to go on with the next index, where -1 would
  // end the summary early.
  if (!registry.FindObject(alarm.resource_id, SAHPI_SENSOR_RDR, alarm.sensor_number, &type, &instance)) return 0;
  eal_log(EAL_ZONE_INFO, "Mapped alarm [%d/%d] to %d,%d\n", static_cast<int>(alarm.resource_id),
          static_cast<int>(alarm.sensor_number), static_cast<int>(type), static_cast<int>(instance));
  entry->objectIdentifier = {type, instance};
  entry->alarmState = EVENT_STATE_OFFNORMAL;
  bitstring_init(&entry->acknowledgedTransitions);
  // Only the transition to off-normal can be waiting for an acknowledgement; the other two are
  // reported as acknowledged in all cases.
  bitstring_set_bit(&entry->acknowledgedTransitions, TRANSITION_TO_OFFNORMAL, alarm.acknowledged);
  bitstring_set_bit(&entry->acknowledgedTransitions, TRANSITION_TO_FAULT, true);
  bitstring_set_bit(&entry->acknowledgedTransitions, TRANSITION_TO_NORMAL, true);
  return 1;
}

// Checks the request step by step and turns to the controller for the acknowledgement only when
// object, state and time stamp have all passed.
int AlarmAckCallback(void* context, BACNET_ALARM_ACK_DATA* request, BACNET_ERROR_CODE* error_code) {
  auto& registry = *static_cast<cBnHPI_AMBC*>(context);
  eal_log(EAL_ZONE_INFO, "AlarmAck callback called\n");
  const BACNET_OBJECT_ID& object = request->eventObjectIdentifier;
  const std::shared_ptr<cBnBacNetService> service = registry.FindService(static_cast<BACNET_OBJECT_TYPE>(object.type));
  if (!service) {
    eal_log(EAL_ZONE_ERROR, "Ack: service with type %d not found\n", static_cast<int>(object.type));
    *error_code = ERROR_CODE_UNKNOWN_OBJECT;
    return -1;
  }
  // An instance that does not exist and an instrument that is not a sensor both end up as null
  // here, and both are answered as an unknown object.
  const std::shared_ptr<cBnHPI_Sensor> sensor =
      std::dynamic_pointer_cast<cBnHPI_Sensor>(service->GetInstrument(object.instance));
  if (!sensor) {
    eal_log(EAL_ZONE_ERROR, "Ack: sensor for object (%d,%d) not found\n", static_cast<int>(object.type),
            static_cast<int>(object.instance));
    *error_code = ERROR_CODE_UNKNOWN_OBJECT;
    return -1;
  }
  const uint32_t state = request->eventStateAcked;
  // -2 goes without an error code. A state below the limit, such as HIGH_LIMIT, passes here but is
  // refused by the next check, which accepts OFFNORMAL alone.
  if (state >= EVENT_STATE_LIFE_SAFETY_ALARM) {
    eal_log(EAL_ZONE_ERROR, "Ack: invalid event state %d, return -2\n", static_cast<int>(state));
    return -2;
  }
  // The controller is asked only if the state is OFFNORMAL, as || stops at the first true operand.
  if (state != EVENT_STATE_OFFNORMAL || !HasUnacknowledgedAlarm(registry, sensor->ResourceId(), sensor->Number())) {
    eal_log(EAL_ZONE_ERROR, "Ack: invalid event state %d\n", static_cast<int>(state));
    *error_code = ERROR_CODE_INVALID_EVENT_STATE;
    return -1;
  }
  if (request->eventTimeStamp.tag != TIME_STAMP_DATETIME) {
    eal_log(EAL_ZONE_ERROR, "Ack: invalid APDU time stamp\n");
    *error_code = ERROR_CODE_INVALID_TIME_STAMP;
    return -1;
  }
  const BACNET_DATE_TIME& raised = sensor->event_time_stamps[cBnHPI_Sensor::kToOffnormal];
  const BACNET_DATE_TIME& stamp = request->eventTimeStamp.value.dateTime;
  eal_log(EAL_ZONE_INFO, "Sensor Date: %s \n", DateTimeText(raised).c_str());
  eal_log(EAL_ZONE_INFO, "APDU Date: %s \n", DateTimeText(stamp).c_str());
  // An acknowledgement older than the last change to off-normal was meant for an earlier alarm. A
  // stamp equal to the kept one, or later than it, is accepted.
  if (datetime_compare(raised, stamp) > 0) {
    eal_log(EAL_ZONE_ERROR, "Ack: time stamp in the past\n");
    *error_code = ERROR_CODE_INVALID_TIME_STAMP;
    return -1;
  }
  eal_log(EAL_ZONE_INFO, "AlarmAck callback: acknowledging the alarm\n");
  // The controller may have had its alarms acknowledged meanwhile, or may
  // refuse: the requester learns that nothing was acknowledged.
  if (!AcknowledgeAlarms(registry, sensor->ResourceId(), sensor->Number())) {
    eal_log(EAL_ZONE_ERROR, "Ack: no alarm acknowledged\n");
    *error_code = ERROR_CODE_OTHER;
    return -1;
  }
  return 1;
}
