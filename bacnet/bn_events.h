// Controller events and alarms in BACnet terms: a polled controller event
// becomes an event-notification record (which the notification classes
// deliver), the controller's alarm table answers GetAlarmSummary, and
// AcknowledgeAlarm acknowledges the alarms of the sensor behind the object.
// HPI time stamps become BACnet date-times here too.
#pragma once

#include <string>
#include <vector>

#include "bacnet/bn_hpi_ambc.h"
#include "bacnet/bn_hpi_connector.h"
#include "bacnet/stack/alarm_ack.h"
#include "bacnet/stack/event.h"
#include "bacnet/stack/get_alarm_summary.h"

// One sensor's alarms in the controller's alarm table, merged.
struct BnAlarmListEntry {
  SaHpiResourceIdT resource_id = 0;
  SaHpiSensorNumT sensor_number = 0;
  // The most severe (lowest) of the sensor's alarms.
  SaHpiSeverityT severity = SAHPI_OK;
  // All of the sensor's alarms are acknowledged.
  bool acknowledged = false;
  // The latest alarm's time stamp.
  SaHpiTimeT time_stamp = 0;
};

// The controller's alarm table as the functions below reach it: the
// registry's connector, unless a test puts stand-ins here.
struct BnAlarmTableAccess {
  // The alarm after `alarm->AlarmId` (0: the first), acknowledged or not.
  bool (*get_next)(cBnHPIConnector& connector, SaHpiAlarmT* alarm);
  // True when at least one alarm of the sensor was acknowledged.
  bool (*acknowledge)(cBnHPIConnector& connector, SaHpiResourceIdT resource, SaHpiSensorNumT sensor);
  bool (*has_unacknowledged)(cBnHPIConnector& connector, SaHpiResourceIdT resource, SaHpiSensorNumT sensor);
};
BnAlarmTableAccess& BnAlarmTable();
// The connector's own calls.
const BnAlarmTableAccess& BnControllerAlarmTable();

// An absolute HPI time (nanoseconds since 1970) as local date and time.
// A relative or unspecified time (at or below SAHPI_TIME_MAX_RELATIVE), or
// one beyond what a BACnet date holds, is not converted: false, and
// `datetime` stays as it was.
bool HpiTimeToBacnetDateTime(BACNET_DATE_TIME* datetime, SaHpiTimeT time);

// Fills `data` (all but the initiating device, the priority and the
// message text) and `text` from a polled event. Sensor events of
// threshold sensors, and of sensors mapped to binary or multi-state
// inputs, and every event of another type produce a notification; other
// sensor events do not (false). A known sensor keeps the notification's
// time as its TO_OFFNORMAL or TO_NORMAL event time stamp, unless the event
// is history (`live` false: an entry of the event log). An event time that
// cannot be converted gives the unspecified date-time.
bool BuildEventNotification(cBnHPI_AMBC& registry, BACNET_EVENT_NOTIFICATION_DATA* data, std::string* text,
                            const cBnHPIEventBuffer& buffer, bool live = true);

// The sensors with alarms in the controller, one entry each, in the order
// of their first alarm; only sensors with an alarm of severity minor or
// worse start an entry.
void GetAlarmList(cBnHPI_AMBC& registry, std::vector<BnAlarmListEntry>* list);
bool AcknowledgeAlarms(cBnHPI_AMBC& registry, SaHpiResourceIdT resource, SaHpiSensorNumT sensor);
bool HasUnacknowledgedAlarm(cBnHPI_AMBC& registry, SaHpiResourceIdT resource, SaHpiSensorNumT sensor);

// The GetAlarmSummary callback (context: the registry). Index 0 reads the
// alarm list anew; 1 filled, 0 skip this index (a sensor without object),
// -1 past the last.
int GetAlarmSummaryEntry(void* context, unsigned index, BACNET_GET_ALARM_SUMMARY_DATA* entry);
// The AcknowledgeAlarm callback (context: the registry): 1 acknowledged,
// -1 refused with `*error_code` (class object), -2 an event state out of
// range.
int AlarmAckCallback(void* context, BACNET_ALARM_ACK_DATA* request, BACNET_ERROR_CODE* error_code);
