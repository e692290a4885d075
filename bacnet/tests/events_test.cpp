// Controller events as BACnet event notifications, HPI time stamps as
// BACnet date-times, and the alarm summary and acknowledgement callbacks,
// on a registry fed by a stand-in of the controller connection (resource
// 1000: two threshold sensors; resource 3000: a binary sensor, a
// multi-state sensor and a digital control) and a stand-in alarm table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <tuple>

#include "bacnet/tests/connector_standins.h"
#include "bacnet/bn_events.h"
#include "bacnet/bn_service_io.h"
#include "bacnet/device.h"
#include "bacnet/stack/device_iface.h"
#include "common/testsupport/test_env.h"

namespace {

using bnstandin::SetText;
using bnstandin::Close;
using bnstandin::Open;
using bnstandin::NoControlStates;
using bnstandin::NoStates;

// SetUp gives the device this instance number, so an event reported as coming from the device
// itself must carry 1234.
constexpr uint32_t kDevice = 1234;


// Walks a table of two entries: entry 0 yields resource 1000 and points to entry 1, which yields
// resource 3000 and ends the walk with SAHPI_LAST_ENTRY.
SaErrorT RptEntryGet(SaHpiSessionIdT, SaHpiEntryIdT entry, SaHpiEntryIdT* next, SaHpiRptEntryT* rpt) {
  rpt->ResourceId = entry == 0 ? 1000 : 3000;
  SetText(&rpt->ResourceTag, entry == 0 ? "Sensor Module" : "MCB");
  *next = entry == 0 ? 1 : SAHPI_LAST_ENTRY;
  return SA_OK;
}
// 1000: threshold sensors 1 and 2. 3000: binary sensor 9 (the two binary
// states), multi-state sensor 4 (states 0 and 2) and digital control 1.
SaErrorT RdrGet(SaHpiSessionIdT, SaHpiResourceIdT resource, SaHpiEntryIdT entry, SaHpiEntryIdT* next,
                SaHpiRdrT* rdr) {
  // The index of the resource's last record, counted from 0: two records for 1000, three for 3000.
  // A larger index is refused, and the last one hands back SAHPI_LAST_ENTRY instead of a next
  // index.
  const SaHpiEntryIdT last = resource == 1000 ? 1 : 2;
  if (entry > last) return SA_ERR_HPI_NOT_PRESENT;
  *next = entry == last ? SAHPI_LAST_ENTRY : entry + 1;
  *rdr = SaHpiRdrT{};
  rdr->RdrType = SAHPI_SENSOR_RDR;
  // This refers into the record's union, so the control branch below must fill CtrlRec only;
  // writing through `sensor` there would overwrite the same storage.
  SaHpiSensorRecT& sensor = rdr->RdrTypeUnion.SensorRec;
  if (resource == 1000) {
    // Sensors are numbered from 1 while analog input instances count from 0, so sensor 1 is
    // expected as instance 0 and sensor 2 as instance 1.
    sensor.Num = entry + 1;
    sensor.Category = SAHPI_EC_THRESHOLD;
    sensor.DataFormat.IsSupported = SAHPI_TRUE;
    SetText(&rdr->IdString, entry == 0 ? "Temperature" : "Humidity");
  } else if (entry == 0) {
    sensor.Num = 9;
    sensor.Category = 0x6F;
    // Bits 0 and 1 only, which is what makes this sensor a binary input in the tests. Sensor 4 has
    // the same category but bits 0 and 2, and is expected as a multi-state input.
    sensor.Events = 0x0003;
    SetText(&rdr->IdString, "LAN Physical Link");
  } else if (entry == 1) {
    sensor.Num = 4;
    sensor.Category = 0x6F;
    sensor.Events = 0x0005;
    SetText(&rdr->IdString, "USB1 Power Status");
  } else {
    rdr->RdrType = SAHPI_CTRL_RDR;
    rdr->RdrTypeUnion.CtrlRec.Num = 1;
    rdr->RdrTypeUnion.CtrlRec.Type = SAHPI_CTRL_TYPE_DIGITAL;
    SetText(&rdr->IdString, "Buzzer");
  }
  return SA_OK;
}
// The members are filled by position, so the functions must stay in the order in which
// cBnHPIConnectorApi declares them.
const cBnHPIConnectorApi kStandIn{Open, Close, RptEntryGet, RdrGet, NoStates, NoControlStates, nullptr, nullptr};

// The stand-in alarm table.
struct Alarms {
  // Must be kept in ascending AlarmId order, because NextAlarm returns the first larger id it
  // meets. With ids 5, 2 the walk would go from 5 straight to the end and skip 2.
  std::vector<SaHpiAlarmT> table;
  // What Acknowledge returns; false plays an alarm that could not be acknowledged.
  bool acknowledge_result = true;
  bool has_unacknowledged = true;
  // Every acknowledge request in call order, including those answered with false.
  std::vector<std::pair<SaHpiResourceIdT, SaHpiSensorNumT>> acknowledged;
};
Alarms g_alarms;

// `alarm` is both input and output: its AlarmId names the alarm last seen, and the whole struct is
// replaced by the next one. An id of 0 starts the walk, since the ids used here begin at 1. At the
// end it returns false and leaves `alarm` as it was.
bool NextAlarm(cBnHPIConnector&, SaHpiAlarmT* alarm) {
  for (const SaHpiAlarmT& a : g_alarms.table) {
    if (a.AlarmId > alarm->AlarmId) {
      *alarm = a;
      return true;
    }
  }
  return false;
}
// The request is recorded before the result is returned, so a test can tell a refused
// acknowledgement from one that was never attempted.
bool Acknowledge(cBnHPIConnector&, SaHpiResourceIdT resource, SaHpiSensorNumT sensor) {
  g_alarms.acknowledged.emplace_back(resource, sensor);
  return g_alarms.acknowledge_result;
}
bool HasUnacknowledged(cBnHPIConnector&, SaHpiResourceIdT, SaHpiSensorNumT) { return g_alarms.has_unacknowledged; }

SaHpiAlarmT Alarm(SaHpiAlarmIdT id, SaHpiResourceIdT resource, SaHpiSensorNumT sensor, SaHpiSeverityT severity,
                  bool acknowledged, SaHpiTimeT time, SaHpiStatusCondTypeT type = SAHPI_STATUS_COND_TYPE_SENSOR) {
  SaHpiAlarmT alarm{};
  alarm.AlarmId = id;
  alarm.Timestamp = time;
  alarm.Severity = severity;
  alarm.Acknowledged = acknowledged ? SAHPI_TRUE : SAHPI_FALSE;
  alarm.AlarmCond.Type = type;
  alarm.AlarmCond.ResourceId = resource;
  alarm.AlarmCond.SensorNum = sensor;
  return alarm;
}

// Only the union member that matches `type` is written. The value arrives as a double, so integer
// readings are converted: 7 becomes the unsigned 7 and -12 the signed -12.
SaHpiSensorReadingT Reading(SaHpiSensorReadingTypeT type, double value) {
  SaHpiSensorReadingT reading{};
  reading.IsSupported = SAHPI_TRUE;
  reading.Type = type;
  if (type == SAHPI_SENSOR_READING_TYPE_FLOAT64) reading.Value.SensorFloat64 = value;
  if (type == SAHPI_SENSOR_READING_TYPE_UINT64) reading.Value.SensorUint64 = static_cast<SaHpiUint64T>(value);
  if (type == SAHPI_SENSOR_READING_TYPE_INT64) reading.Value.SensorInt64 = static_cast<SaHpiInt64T>(value);
  return reading;
}

// 2020-06-01 (a Monday) 12:00:00.57 UTC.
constexpr SaHpiTimeT kMonday = 1591012800LL * 1000000000 + 570000000;

BACNET_DATE_TIME DateTime(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t min, uint8_t sec,
                          uint8_t hundredths) {
  BACNET_DATE_TIME value;
  datetime_set_date(&value.date, year, month, day);
  datetime_set_time(&value.time, hour, min, sec, hundredths);
  return value;
}

// The weekday is compared separately, so that two values count as the same only if this field
// agrees as well.
bool Same(const BACNET_DATE_TIME& a, const BACNET_DATE_TIME& b) {
  return datetime_compare(a, b) == 0 && a.date.wday == b.date.wday;
}
bool Unspecified(const BACNET_DATE_TIME& value) {
  BACNET_DATE_TIME unspecified;
  datetime_wildcard_set(&unspecified);
  return Same(value, unspecified);
}

class Events : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    // The value is copied at once because the setenv below may invalidate the pointer that getenv
    // returned.
    if (tz) saved_tz_ = tz;
    had_tz_ = tz != nullptr;
    // The expected date-times are written in UTC while the conversion yields local time, so the
    // zone has to be fixed. tzset makes the C library take up the new value.
    setenv("TZ", "UTC", 1);
    tzset();
    g_alarms = Alarms{};
    // Filled by position: next alarm, acknowledge, has unacknowledged.
    BnAlarmTable() = {NextAlarm, Acknowledge, HasUnacknowledged};
    Device_Set_Object_Instance_Number(kDevice);
    std::filesystem::create_directories(root_("/var/nvdata/config"));
    // A fatal failure here ends SetUp and skips the test body, but TearDown still runs. The old
    // time zone is saved before this point, so it can be restored even then.
    ASSERT_TRUE(connector_.Connect());
    // The order matters: the services, the view's registry and the instrument maps are in place
    // before UpdateResources hands over the resources, whose instruments are then mapped to BACnet
    // objects.
    for (const auto& service : services_) registry_.AddService(service);
    view_->SetRegistry(&registry_);
    registry_.LoadInstrumentMapsFromJson();
    connector_.UpdateResources([&](const std::shared_ptr<cBnHPI_Resource>& r) { registry_.AddResource(r); });
    // Checks one sensor of each kind, threshold, binary and multi-state, so that a failed mapping
    // shows up here and not as a null pointer inside a test.
    ASSERT_TRUE(Sensor(1000, 1) && Sensor(3000, 9) && Sensor(3000, 4));
  }
  void TearDown() override {
    registry_.Clear();
    BnAlarmTable() = BnControllerAlarmTable();
    // A variable that was unset must be unset again; setting it to an empty string would not be
    // the same state.
    if (had_tz_) {
      setenv("TZ", saved_tz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // Returns null when the registry has no such instrument or when the instrument found is not a
  // cBnHPI_Sensor.
  std::shared_ptr<cBnHPI_Sensor> Sensor(SaHpiResourceIdT resource, SaHpiSensorNumT number) {
    return std::dynamic_pointer_cast<cBnHPI_Sensor>(registry_.FindInstrument(resource, SAHPI_SENSOR_RDR, number));
  }
  static cBnHPIEventBuffer SensorEvent(SaHpiResourceIdT resource, SaHpiSensorNumT sensor, bool assertion,
                                       SaHpiSeverityT severity, SaHpiEventStateT state) {
    cBnHPIEventBuffer buffer;
    buffer.event.Source = resource;
    buffer.event.EventType = SAHPI_ET_SENSOR;
    buffer.event.Timestamp = kMonday;
    buffer.event.Severity = severity;
    SaHpiSensorEventT& event = buffer.event.EventDataUnion.SensorEvent;
    event.SensorNum = sensor;
    // The category follows from the numbers: all of resource 1000 and any sensor above 10 count as
    // threshold sensors. So (1000, 77) is a threshold event and (3000, 9) is not, while (3000, 55)
    // is one unless the test overrides the category.
    event.EventCategory = resource == 1000 || sensor > 10 ? SAHPI_EC_THRESHOLD : 0x6F;
    event.Assertion = assertion ? SAHPI_TRUE : SAHPI_FALSE;
    event.EventState = state;
    return buffer;
  }
  // The notification of `buffer`; `made` tells whether there was one.
  BACNET_EVENT_NOTIFICATION_DATA Build(const cBnHPIEventBuffer& buffer, std::string* text, bool* made = nullptr) {
    BACNET_EVENT_NOTIFICATION_DATA data;
    // Tests reuse one string for several events, so it is emptied to make sure that the text
    // checked comes from this call.
    text->clear();
    const bool result = BuildEventNotification(registry_, &data, text, buffer);
    // With `made` null a missing notification fails the test. With `made` given it is only
    // reported, and the caller must look at it before using the returned data.
    if (made) {
      *made = result;
    } else {
      EXPECT_TRUE(result);
    }
    return data;
  }

  // Declared first and therefore destroyed last, so the temporary root outlives the connector, the
  // registry and the services.
  amb::testsupport::TempRoot root_{"bnevents"};
  std::string saved_tz_;
  bool had_tz_ = false;
  cBnHPIConnector connector_{kStandIn};
  // Built from connector_, so it has to stay declared after it; members are destroyed in reverse
  // order and the registry goes first.
  cBnHPI_AMBC registry_{connector_};
  // The registry maps a resource's instruments once its view took it.
  std::shared_ptr<cBnBacNetServiceStructuredView> view_ = std::make_shared<cBnBacNetServiceStructuredView>();
  // view_ is in this list and also kept on its own, because SetUp has to call SetRegistry on the
  // very object that the registry was given.
  std::vector<std::shared_ptr<cBnBacNetService>> services_{
      view_, std::make_shared<cBnBacNetServiceAnalogInput>(), std::make_shared<cBnBacNetServiceBinaryInput>(),
      std::make_shared<cBnBacNetServiceMultiStateInput>(), std::make_shared<cBnBacNetServiceBinaryOutput>()};
};

TEST_F(Events, ThresholdEventsAreOutOfRangeNotifications) {
  // A class other than 0, so that it can be told from the class 0 expected for a sensor that is
  // not known.
  Sensor(1000, 2)->SetNotificationClass(3);
  struct Case {
    bool assertion;
    SaHpiSeverityT severity;
    SaHpiEventStateT state;
    // A bit mask that says which of the previous state, current state, reading and threshold
    // count. A field whose bit is missing must have no effect on the notification.
    SaHpiSensorOptionalDataT optional;
    SaHpiEventStateT previous, current;
    SaHpiSensorReadingT reading, threshold;
    uint8_t notify, from, to;
    const char* text;
    float exceeding, limit;
  };
  const SaHpiSensorReadingT none{};
  const uint8_t kNormal = EVENT_STATE_NORMAL, kOff = EVENT_STATE_OFFNORMAL;
  // An assertion above informational severity is an alarm, the rest are events. `from` is normal
  // for an assertion unless a previous state is present, and `to` is normal for a deassertion
  // unless the current state still holds a threshold. Reading and threshold enter the text and the
  // values only with their optional bit; otherwise the values are 0. The last row has no state bit
  // at all, so its text begins with the colon.
  const Case cases[] = {
      {true, SAHPI_MAJOR, SAHPI_ES_UPPER_MAJOR, SAHPI_SOD_TRIGGER_READING | SAHPI_SOD_TRIGGER_THRESHOLD, 0, 0,
       Reading(SAHPI_SENSOR_READING_TYPE_FLOAT64, 45.5), Reading(SAHPI_SENSOR_READING_TYPE_FLOAT64, 45), NOTIFY_ALARM,
       kNormal, kOff, "Upper Major Threshold:exceeded; reading=45.5; threshold=45", 45.5f, 45.0f},
      {false, SAHPI_MAJOR, SAHPI_ES_UPPER_MAJOR, 0, 0, 0, none, none, NOTIFY_EVENT, kOff, kNormal,
       "Upper Major Threshold:going back", 0, 0},
      // Informational: an event, not an alarm; a previous state: from
      // offnormal; the lowest threshold bit names it.
      {true, SAHPI_INFORMATIONAL, SAHPI_ES_UPPER_MAJOR | SAHPI_ES_LOWER_CRIT, SAHPI_SOD_PREVIOUS_STATE,
       SAHPI_ES_UPPER_MINOR, 0, none, none, NOTIFY_EVENT, kOff, kOff, "Lower Critical Threshold:exceeded", 0, 0},
      // A deassertion into a state that still holds a threshold.
      {false, SAHPI_MINOR, SAHPI_ES_UPPER_MAJOR, SAHPI_SOD_CURRENT_STATE | SAHPI_SOD_TRIGGER_READING, 0,
       SAHPI_ES_UPPER_MINOR, Reading(SAHPI_SENSOR_READING_TYPE_UINT64, 7), none, NOTIFY_EVENT, kOff, kOff,
       "Upper Major Threshold:going back; reading=7", 7.0f, 0},
      {true, SAHPI_CRITICAL, 0, SAHPI_SOD_TRIGGER_THRESHOLD, 0, 0, none,
       Reading(SAHPI_SENSOR_READING_TYPE_INT64, -12), NOTIFY_ALARM, kNormal, kOff, ":exceeded; threshold=-12", 0,
       -12.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    cBnHPIEventBuffer buffer = SensorEvent(1000, 2, c.assertion, c.severity, c.state);
    SaHpiSensorEventT& event = buffer.event.EventDataUnion.SensorEvent;
    event.OptionalDataPresent = c.optional;
    event.PreviousState = c.previous;
    event.CurrentState = c.current;
    event.TriggerReading = c.reading;
    event.TriggerThreshold = c.threshold;
    std::string text;
    const BACNET_EVENT_NOTIFICATION_DATA data = Build(buffer, &text);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(data.eventType, EVENT_OUT_OF_RANGE);
    EXPECT_EQ(data.eventObjectIdentifier.type, OBJECT_ANALOG_INPUT);
    EXPECT_EQ(data.eventObjectIdentifier.instance, 1u);
    EXPECT_EQ(data.notificationClass, 3u);
    EXPECT_EQ(data.processIdentifier, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(data.notifyType, c.notify);
    EXPECT_FALSE(data.ackRequired);
    EXPECT_EQ(data.fromState, c.from);
    EXPECT_EQ(data.toState, c.to);
    // Exact comparison works because 45.5, 45, 7 and -12 are all exactly representable as float.
    EXPECT_EQ(data.outOfRange.exceedingValue, c.exceeding);
    EXPECT_EQ(data.outOfRange.exceededLimit, c.limit);
    EXPECT_EQ(data.outOfRange.deadband, 0.0f);
    BACNET_BIT_STRING flags;
    // The first flag, in alarm, must follow the new state: set for offnormal, clear for normal.
    event_status_flags(&flags, c.to == kOff, false, false, false);
    EXPECT_TRUE(bitstring_same(data.outOfRange.statusFlags, flags));
    ASSERT_EQ(data.timeStamp.tag, TIME_STAMP_DATETIME);
    // The 570000000 ns beyond the full second are 57 hundredths.
    EXPECT_EQ(datetime_compare(data.timeStamp.value.dateTime, DateTime(2020, 6, 1, 12, 0, 0, 57)), 0);
  }

  // The sensor keeps the time of each transition.
  const auto humidity = Sensor(1000, 2);
  // The events of the table above have already stamped this sensor, so both stamps are reset
  // before the single transitions are checked.
  humidity->event_time_stamps[cBnHPI_Sensor::kToOffnormal] = BACNET_DATE_TIME{};
  humidity->event_time_stamps[cBnHPI_Sensor::kToNormal] = BACNET_DATE_TIME{};
  cBnHPIEventBuffer buffer = SensorEvent(1000, 2, true, SAHPI_MAJOR, SAHPI_ES_UPPER_MAJOR);
  std::string text;
  Build(buffer, &text);
  EXPECT_EQ(datetime_compare(humidity->event_time_stamps[cBnHPI_Sensor::kToOffnormal],
                             DateTime(2020, 6, 1, 12, 0, 0, 57)),
            0);
  // An assertion stamps only the transition to offnormal; the other stamp must still hold the
  // unspecified year it was reset to.
  EXPECT_EQ(humidity->event_time_stamps[cBnHPI_Sensor::kToNormal].date.year, BACNET_DATE_YEAR_ANY);
  buffer.event.EventDataUnion.SensorEvent.Assertion = SAHPI_FALSE;
  // Two seconds later, so the stamp for the return to normal is 12:00:02.57 and cannot be mistaken
  // for the first one.
  buffer.event.Timestamp += 2000000000LL;
  Build(buffer, &text);
  EXPECT_EQ(datetime_compare(humidity->event_time_stamps[cBnHPI_Sensor::kToNormal],
                             DateTime(2020, 6, 1, 12, 0, 2, 57)),
            0);
}

TEST_F(Events, UnknownSensorsAndUnconvertibleTimes) {
  // An unknown threshold sensor is reported as this device, class 0.
  cBnHPIEventBuffer buffer = SensorEvent(1000, 77, true, SAHPI_MAJOR, SAHPI_ES_UPPER_MAJOR);
  std::string text;
  BACNET_EVENT_NOTIFICATION_DATA data = Build(buffer, &text);
  EXPECT_EQ(data.eventObjectIdentifier.type, OBJECT_DEVICE);
  EXPECT_EQ(data.eventObjectIdentifier.instance, kDevice);
  EXPECT_EQ(data.notificationClass, 0u);
  EXPECT_EQ(text, "Upper Major Threshold:exceeded");

  // Other unknown or unmapped sensor events make nothing.
  bool made = true;
  buffer = SensorEvent(3000, 55, true, SAHPI_MAJOR, 0x0002);
  // SensorEvent makes sensor 55 a threshold sensor because its number is above 10. Without this
  // override the event would be reported as the device, like the one above.
  buffer.event.EventDataUnion.SensorEvent.EventCategory = 0x6F;
  Build(buffer, &text, &made);
  EXPECT_FALSE(made);

  // A relative time: the unspecified date-time, and the sensor keeps it.
  buffer = SensorEvent(1000, 1, true, SAHPI_MAJOR, SAHPI_ES_UPPER_MAJOR);
  // One second in nanoseconds, far below SAHPI_TIME_MAX_RELATIVE, so it is a time since some start
  // and not a calendar time.
  buffer.event.Timestamp = 1000000000;
  data = Build(buffer, &text);
  EXPECT_TRUE(Unspecified(data.timeStamp.value.dateTime));
  EXPECT_TRUE(Unspecified(Sensor(1000, 1)->event_time_stamps[cBnHPI_Sensor::kToOffnormal]));
}

TEST_F(Events, BinaryAndMultiStateInputs) {
  // The severity lookups fail on the stand-in: 240, not alarming.
  std::string text;
  BACNET_EVENT_NOTIFICATION_DATA data = Build(SensorEvent(3000, 9, true, SAHPI_MAJOR, 0x0002), &text);
  EXPECT_EQ(text, "Transition to state ACTIVE");
  EXPECT_EQ(data.eventType, EVENT_CHANGE_OF_STATE);
  EXPECT_EQ(data.eventObjectIdentifier.type, OBJECT_BINARY_INPUT);
  EXPECT_EQ(data.notifyType, NOTIFY_ALARM);
  EXPECT_EQ(data.fromState, EVENT_STATE_NORMAL);
  EXPECT_EQ(data.toState, EVENT_STATE_OFFNORMAL);
  EXPECT_EQ(data.changeOfState.newState.tag, PROP_STATE_BINARY_VALUE);
  // State 0x0002 is bit 1, which gives the value 1.
  EXPECT_EQ(data.changeOfState.newState.state, 1u);
  EXPECT_TRUE(bitstring_bit(data.changeOfState.statusFlags, 0));
  // The text and value come from the state bits alone: 0x0001 gives 0, 0x0002 gives 1 even when
  // deasserted, and 0x0003 with both bits set names no single state and gives 255. The new state
  // is offnormal only for an assertion above informational severity.
  const struct {
    bool assertion;
    SaHpiSeverityT severity;
    SaHpiEventStateT state;
    const char* text;
    uint32_t value;
    uint8_t to;
  } binary[] = {{true, SAHPI_INFORMATIONAL, 0x0001, "Transition to state INACTIVE", 0, EVENT_STATE_NORMAL},
                {false, SAHPI_CRITICAL, 0x0002, "Transition to state ACTIVE", 1, EVENT_STATE_NORMAL},
                {true, SAHPI_MINOR, 0x0003, "Transition to state NONE", 255, EVENT_STATE_OFFNORMAL}};
  for (const auto& c : binary) {
    data = Build(SensorEvent(3000, 9, c.assertion, c.severity, c.state), &text);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(data.changeOfState.newState.state, c.value) << c.text;
    EXPECT_EQ(data.toState, c.to) << c.text;
    // HPI severities fall as they get worse: critical is 0, major 1, minor 2 and informational 3,
    // so below 3 means an alarm severity.
    EXPECT_EQ(data.notifyType, c.assertion && c.severity < 3 ? NOTIFY_ALARM : NOTIFY_EVENT) << c.text;
  }

  // Multi-state: the bits the sensor supports (0 and 2) of the current
  // state; all sixteen when the record names none.
  cBnHPIEventBuffer buffer = SensorEvent(3000, 4, true, SAHPI_MINOR, 0x0004);
  // The supported bits are taken from the record that travels with the event, which is why the
  // test can change them without touching the registered sensor.
  buffer.rdr.RdrTypeUnion.SensorRec.Events = 0x0005;
  buffer.event.EventDataUnion.SensorEvent.OptionalDataPresent = SAHPI_SOD_CURRENT_STATE;
  // Bits 1 and 2. Masked with the supported 0x0005 this leaves 0x0004, so bit 1 must be dropped
  // and bit 2 kept.
  buffer.event.EventDataUnion.SensorEvent.CurrentState = 0x0006;
  data = Build(buffer, &text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(data.eventType, EVENT_CHANGE_OF_BITSTRING);
  EXPECT_EQ(data.eventObjectIdentifier.type, OBJECT_MULTI_STATE_INPUT);
  EXPECT_EQ(data.toState, EVENT_STATE_OFFNORMAL);
  const BACNET_BIT_STRING& bits = data.changeOfBitstring.referencedBitString;
  // The highest supported bit is 2, so the string holds bits 0 to 2, the unsupported bit 1
  // included.
  ASSERT_EQ(bits.bits_used, 3);
  EXPECT_FALSE(bitstring_bit(bits, 0));
  EXPECT_FALSE(bitstring_bit(bits, 1));
  EXPECT_TRUE(bitstring_bit(bits, 2));
  buffer.rdr.RdrTypeUnion.SensorRec.Events = 0;
  // The highest and the lowest of the sixteen bits, to show that neither end is cut off when no
  // mask applies.
  buffer.event.EventDataUnion.SensorEvent.CurrentState = 0x8001;
  data = Build(buffer, &text);
  EXPECT_EQ(data.changeOfBitstring.referencedBitString.bits_used, 16);
  EXPECT_TRUE(bitstring_bit(data.changeOfBitstring.referencedBitString, 15));
  EXPECT_TRUE(bitstring_bit(data.changeOfBitstring.referencedBitString, 0));
}

TEST_F(Events, OtherEventsComeFromTheDevice) {
  cBnHPIEventBuffer buffer;
  buffer.event.Source = 1000;
  buffer.event.Timestamp = kMonday;
  // Sets only the type fields; source and time stamp stay as set above for all cases.
  const auto resource = [&](SaHpiResourceEventTypeT type) {
    buffer.event.EventType = SAHPI_ET_RESOURCE;
    buffer.event.EventDataUnion.ResourceEvent.ResourceEventType = type;
  };
  // The setters change the one shared buffer through references, so each must run just before its
  // Build. The failure case falls back to a text with the resource id and the raw type number, and
  // type 9 stands for an event type that is not handled.
  const struct {
    std::function<void()> set;
    const char* text;
  } cases[] = {
      {[&] { resource(SAHPI_RESE_RESOURCE_ADDED); }, "Device Added"},
      {[&] { resource(SAHPI_RESE_RESOURCE_REMOVED); }, "Device Removed"},
      {[&] { resource(SAHPI_RESE_RESOURCE_UPDATED); }, "Device Updated"},
      {[&] { resource(SAHPI_RESE_RESOURCE_FAILURE); }, "Resource event: Device 1000: event_type: 0"},
      {[&] {
         buffer.event.EventType = SAHPI_ET_HPI_SW;
         SetText(&buffer.event.EventDataUnion.HpiSwEvent.EventData, "fan replaced");
       },
       "Software event: fan replaced"},
      {[&] { buffer.event.EventType = 9; }, "Unknown event"},
  };
  for (const auto& c : cases) {
    c.set();
    std::string text;
    const BACNET_EVENT_NOTIFICATION_DATA data = Build(buffer, &text);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(data.eventObjectIdentifier.type, OBJECT_DEVICE);
    EXPECT_EQ(data.eventObjectIdentifier.instance, kDevice);
    EXPECT_EQ(data.eventType, EVENT_CHANGE_OF_STATE);
    EXPECT_EQ(data.notifyType, NOTIFY_EVENT);
    EXPECT_EQ(data.fromState, EVENT_STATE_NORMAL);
    EXPECT_EQ(data.toState, EVENT_STATE_NORMAL);
    EXPECT_EQ(data.changeOfState.newState.tag, PROP_STATE_EVENT_STATE);
    // 0 is EVENT_STATE_NORMAL, matching the from and to states.
    EXPECT_EQ(data.changeOfState.newState.state, 0u);
    EXPECT_EQ(data.changeOfState.statusFlags.bits_used, 4);
    EXPECT_FALSE(bitstring_bit(data.changeOfState.statusFlags, 0));
    EXPECT_EQ(datetime_compare(data.timeStamp.value.dateTime, DateTime(2020, 6, 1, 12, 0, 0, 57)), 0);
  }
}

TEST_F(Events, HpiTimesBecomeLocalDateTimes) {
  // An arbitrary date that none of the conversions yields, so that any write by a failing call
  // would be noticed.
  BACNET_DATE_TIME value = DateTime(2001, 2, 3, 4, 5, 6, 7);
  const BACNET_DATE_TIME before = value;
  // Not calendar times: a relative time, the largest relative time, which is itself still refused,
  // and a negative one. Each must return false and leave `value` alone.
  for (const SaHpiTimeT time : {SaHpiTimeT{1000000000}, SAHPI_TIME_MAX_RELATIVE, SaHpiTimeT{-1}}) {
    EXPECT_FALSE(HpiTimeToBacnetDateTime(&value, time)) << time;
    EXPECT_TRUE(Same(value, before));
  }
  ASSERT_TRUE(HpiTimeToBacnetDateTime(&value, kMonday));
  EXPECT_EQ(datetime_compare(value, DateTime(2020, 6, 1, 12, 0, 0, 57)), 0);
  EXPECT_EQ(value.date.wday, 1);
  // One day earlier is Sunday, 31 May. BACnet counts weekdays from Monday as 1 to Sunday as 7,
  // unlike tm_wday, where Sunday is 0.
  ASSERT_TRUE(HpiTimeToBacnetDateTime(&value, kMonday - 86400LL * 1000000000));
  EXPECT_EQ(value.date.day, 31);
  EXPECT_EQ(value.date.wday, 7);
  // In POSIX notation the offset is what must be added to get UTC, so "CET-1" lies one hour ahead
  // of it and 12:00 UTC becomes 13:00.
  setenv("TZ", "CET-1", 1);
  tzset();
  ASSERT_TRUE(HpiTimeToBacnetDateTime(&value, kMonday));
  EXPECT_EQ(value.time.hour, 13);
  // Beyond what a BACnet date holds (2262).
  EXPECT_FALSE(HpiTimeToBacnetDateTime(&value, INT64_MAX));
}

TEST_F(Events, AlarmListMergesEachSensorsAlarms) {
  // Sensor 1000/1 gathers alarms 2, 3 and 8. It ends with major and 900, both from alarm 3, and
  // stays unacknowledged because 2 and 8 are. The user alarm 4 is passed over. Sensor 3000/9
  // begins only with alarm 6, so it comes after 4010 and counts as acknowledged although alarm 1
  // is not; the milder and older alarm 7 changes nothing.
  g_alarms.table = {Alarm(1, 3000, 9, SAHPI_INFORMATIONAL, false, 100),  // starts no entry
                    Alarm(2, 1000, 1, SAHPI_MINOR, false, 500),
                    Alarm(3, 1000, 1, SAHPI_MAJOR, true, 900),
                    Alarm(4, 0, 0, SAHPI_CRITICAL, false, 50, SAHPI_STATUS_COND_TYPE_USER),
                    Alarm(5, 4010, 1, SAHPI_MAJOR, false, 70),            // no object
                    Alarm(6, 3000, 9, SAHPI_CRITICAL, true, 300),
                    Alarm(7, 3000, 9, SAHPI_MINOR, true, 200),
                    Alarm(8, 1000, 1, SAHPI_MINOR, false, 400)};
  std::vector<BnAlarmListEntry> list;
  GetAlarmList(registry_, &list);
  ASSERT_EQ(list.size(), 3u);
  const auto entry = [](const BnAlarmListEntry& e) {
    return std::make_tuple(e.resource_id, e.sensor_number, e.severity, e.acknowledged, e.time_stamp);
  };
  EXPECT_EQ(entry(list[0]), std::make_tuple(1000u, 1u, SAHPI_MAJOR, false, SaHpiTimeT{900}));
  EXPECT_EQ(entry(list[1]), std::make_tuple(4010u, 1u, SAHPI_MAJOR, false, SaHpiTimeT{70}));
  EXPECT_EQ(entry(list[2]), std::make_tuple(3000u, 9u, SAHPI_CRITICAL, true, SaHpiTimeT{300}));

  // The summary: the sensors that are objects, one entry each.
  std::vector<std::tuple<int, unsigned, uint32_t, bool, bool, bool>> summary;
  // A negative result ends the walk, 0 means that this index has no object and must be skipped,
  // and a positive one fills `data`. Stopping at the first 0 would lose the entries behind it.
  for (unsigned index = 0;; ++index) {
    BACNET_GET_ALARM_SUMMARY_DATA data;
    const int found = GetAlarmSummaryEntry(&registry_, index, &data);
    if (found < 0) break;
    // Keeps the loop from running forever should the callback never report the end.
    ASSERT_LT(index, 10u);
    if (found == 0) continue;
    EXPECT_EQ(data.alarmState, EVENT_STATE_OFFNORMAL);
    EXPECT_EQ(data.acknowledgedTransitions.bits_used, 3);
    summary.emplace_back(index, data.objectIdentifier.type, data.objectIdentifier.instance,
                         bitstring_bit(data.acknowledgedTransitions, 0), bitstring_bit(data.acknowledgedTransitions, 1),
                         bitstring_bit(data.acknowledgedTransitions, 2));
  }
  // Index 1 is missing because resource 4010 has no object. Only the first bit, the transition to
  // offnormal, reflects the acknowledgement: clear for 1000/1, set for 3000/9.
  EXPECT_EQ(summary, (std::vector<std::tuple<int, unsigned, uint32_t, bool, bool, bool>>{
                         {0, OBJECT_ANALOG_INPUT, 0, false, true, true},
                         {2, OBJECT_BINARY_INPUT, 0, true, true, true}}));
  // Read anew at index 0.
  g_alarms.table.clear();
  BACNET_GET_ALARM_SUMMARY_DATA data;
  EXPECT_EQ(GetAlarmSummaryEntry(&registry_, 0, &data), -1);
}

TEST_F(Events, AcknowledgementChecksObjectStateAndTime) {
  const auto temperature = Sensor(1000, 1);
  // The time that an acknowledgement of analog input 0 is measured against.
  temperature->event_time_stamps[cBnHPI_Sensor::kToOffnormal] = DateTime(2020, 6, 1, 12, 0, 0, 57);
  struct Case {
    const char* what;
    uint16_t type;
    uint32_t instance;
    uint32_t state;
    uint8_t stamp_tag;
    BACNET_DATE_TIME stamp;
    bool unacknowledged, acknowledges;
    int result;
    BACNET_ERROR_CODE code;
  };
  const BACNET_DATE_TIME raised = DateTime(2020, 6, 1, 12, 0, 0, 57);
  // Put into the code before each call. No error expected in the table equals it, so rows that
  // expect it show that no other code was reported.
  const BACNET_ERROR_CODE kUnset = ERROR_CODE_VALUE_OUT_OF_RANGE;
  // Each row spoils one thing in an otherwise valid request. Results are 1 for acknowledged, -1
  // for a refusal with an error code and -2 for a state out of range. A time stamp is accepted if
  // it is equal to or later than the stored one: 11:59:59.57 is refused against 12:00:00.57, while
  // a date in 2021 passes.
  const Case cases[] = {
      {"no such service", OBJECT_CALENDAR, 0, 2, TIME_STAMP_DATETIME, raised, true, true, -1,
       ERROR_CODE_UNKNOWN_OBJECT},
      {"no such instance", OBJECT_ANALOG_INPUT, 9, 2, TIME_STAMP_DATETIME, raised, true, true, -1,
       ERROR_CODE_UNKNOWN_OBJECT},
      {"a control", OBJECT_BINARY_OUTPUT, 0, 2, TIME_STAMP_DATETIME, raised, true, true, -1, ERROR_CODE_UNKNOWN_OBJECT},
      {"state out of range", OBJECT_ANALOG_INPUT, 0, 7, TIME_STAMP_DATETIME, raised, true, true, -2, kUnset},
      {"state normal", OBJECT_ANALOG_INPUT, 0, 0, TIME_STAMP_DATETIME, raised, true, true, -1,
       ERROR_CODE_INVALID_EVENT_STATE},
      {"nothing to acknowledge", OBJECT_ANALOG_INPUT, 0, 2, TIME_STAMP_DATETIME, raised, false, true, -1,
       ERROR_CODE_INVALID_EVENT_STATE},
      {"a sequence number", OBJECT_ANALOG_INPUT, 0, 2, TIME_STAMP_SEQUENCE, raised, true, true, -1,
       ERROR_CODE_INVALID_TIME_STAMP},
      {"a second early", OBJECT_ANALOG_INPUT, 0, 2, TIME_STAMP_DATETIME, DateTime(2020, 6, 1, 11, 59, 59, 57), true,
       true, -1, ERROR_CODE_INVALID_TIME_STAMP},
      {"its own time", OBJECT_ANALOG_INPUT, 0, 2, TIME_STAMP_DATETIME, raised, true, true, 1, kUnset},
      {"later", OBJECT_ANALOG_INPUT, 0, 2, TIME_STAMP_DATETIME, DateTime(2021, 1, 1, 0, 0, 0, 0), true, true, 1,
       kUnset},
      {"acknowledged meanwhile", OBJECT_ANALOG_INPUT, 0, 2, TIME_STAMP_DATETIME, raised, true, false, -1,
       ERROR_CODE_OTHER},
      // Never raised: the unspecified time stamp is later than any.
      {"never raised", OBJECT_ANALOG_INPUT, 1, 2, TIME_STAMP_DATETIME, DateTime(2154, 12, 31, 23, 59, 59, 99), true,
       true, -1, ERROR_CODE_INVALID_TIME_STAMP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_alarms.has_unacknowledged = c.unacknowledged;
    g_alarms.acknowledge_result = c.acknowledges;
    // The list of calls is emptied for each case, so that its size counts only the requests of
    // this one.
    g_alarms.acknowledged.clear();
    BACNET_ALARM_ACK_DATA request;
    request.eventObjectIdentifier = {static_cast<BACNET_OBJECT_TYPE>(c.type), c.instance};
    request.eventStateAcked = c.state;
    request.eventTimeStamp.tag = c.stamp_tag;
    // Only the member that belongs to the tag is filled. The number 5 is arbitrary, as a sequence
    // number is refused for its kind.
    if (c.stamp_tag == TIME_STAMP_DATETIME) {
      request.eventTimeStamp.value.dateTime = c.stamp;
    } else {
      request.eventTimeStamp.value.sequenceNum = 5;
    }
    BACNET_ERROR_CODE code = kUnset;
    EXPECT_EQ(AlarmAckCallback(&registry_, &request, &code), c.result);
    EXPECT_EQ(code, c.code);
    // The alarm table may be asked only after all checks have passed, which is on success or when
    // the table itself refuses. Any other refusal must leave it untouched.
    const bool reached = c.result == 1 || c.code == ERROR_CODE_OTHER;
    EXPECT_EQ(g_alarms.acknowledged.size(), reached ? 1u : 0u);
    if (reached) {
      // Analog input 0 must be translated back to the sensor it stands for, number 1 of resource
      // 1000.
      EXPECT_EQ(g_alarms.acknowledged[0], std::make_pair(SaHpiResourceIdT{1000}, SaHpiSensorNumT{1}));
    }
  }
}

}  // namespace
