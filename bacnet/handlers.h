// The server's own handlers of six BACnet services, installed into the
// stack's dispatch by the start-up: GetAlarmSummary and AcknowledgeAlarm
// hand the work to one callback each, DeviceCommunicationControl asks a
// password callback, TimeSynchronization and UTCTimeSynchronization set
// the clock when a guard allows it, and SubscribeCOV keeps the
// subscriptions whose notifications the COV task sends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bacnet/stack/alarm_ack.h"
#include "bacnet/stack/apdu.h"
#include "bacnet/stack/get_alarm_summary.h"

// GetAlarmSummary: 1 when the callback filled the summary of alarm
// `index`, 0 to skip the index, below 0 past the last alarm.
using get_alarm_summary_function = int (*)(void* context, unsigned index, BACNET_GET_ALARM_SUMMARY_DATA* summary);
void handler_get_alarm_summary_set_callback(void* context, get_alarm_summary_function callback);
void handler_get_alarm_summary(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
                               const BACNET_CONFIRMED_SERVICE_DATA* service_data);

// AcknowledgeAlarm: 1 acknowledged, -1 refused with the code the callback
// wrote, anything else failed.
using alarm_ack_function = int (*)(void* context, BACNET_ALARM_ACK_DATA* data, BACNET_ERROR_CODE* error_code);
void handler_alarm_ack_set_callback(void* context, alarm_ack_function callback);
void handler_alarm_ack(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
                       const BACNET_CONFIRMED_SERVICE_DATA* service_data);

// DeviceCommunicationControl: true when the password from the requester
// `source` is accepted.
using dcc_password_function = bool (*)(const char* password, const BACNET_ADDRESS& source, void* context);
void handler_dcc_set_password_callback(dcc_password_function callback, void* context);
void handler_device_communication_control(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
                                          const BACNET_CONFIRMED_SERVICE_DATA* service_data);

// Time synchronisation. The guard answers whether a client may set the
// clock now (the program's: not while the controller's NTP client keeps
// it); without a guard nothing is set. Under the real root the system
// clock is set; under another platform root the seconds are written to
// "/var/run/ostrel_clock" there and the machine's clock is never touched.
using timesync_guard_function = bool (*)(const char* handler, void* context);
void handler_timesync_set_guard(timesync_guard_function guard, void* context);
void handler_timesync(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src);
void handler_timesync_utc(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src);

// SubscribeCOV with its tables (16 subscriber addresses, 128
// subscriptions, in memory only), the once-a-second timer that ages them
// and the notification task, one slot per step.
void handler_cov_init();
void handler_cov_subscribe(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
                           const BACNET_CONFIRMED_SERVICE_DATA* service_data);
void handler_cov_timer_seconds(uint32_t elapsed_seconds);
// One step; true when a full cycle (513 steps) has just ended.
bool handler_cov_fsm();
void handler_cov_task();
// Active_COV_Subscriptions: the encoded length, or -2 (BACNET_STATUS_ABORT)
// when it passes `max_len`.
int handler_cov_encode_subscriptions(uint8_t* buffer, size_t max_len);
