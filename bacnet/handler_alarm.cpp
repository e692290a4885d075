// GetAlarmSummary and AcknowledgeAlarm, each answered through the one
// callback the program installs.
#include <cstdio>
#include <vector>

#include "bacnet/handlers.h"
#include "bacnet/stack/object_table.h"

namespace {

// The two members are set together by the setter below. While callback is null the summary loop
// does not run, and the requester gets an acknowledgement with no entries.
struct {
  void* context = nullptr;
  get_alarm_summary_function callback = nullptr;
} g_summary;

struct {
  void* context = nullptr;
  alarm_ack_function callback = nullptr;
} g_ack;

}  // namespace

void handler_get_alarm_summary_set_callback(void* context, get_alarm_summary_function callback) {
  g_summary.context = context;
  g_summary.callback = callback;
}

void handler_alarm_ack_set_callback(void* context, alarm_ack_function callback) {
  g_ack.context = context;
  g_ack.callback = callback;
}

// Asks the callback for index 0, 1, 2 and so on, encoding as it goes. A result of 0 only moves on
// to the next index, so the callback must return a negative value past its last alarm to end the
// loop.
void handler_get_alarm_summary(const uint8_t*, uint16_t, BACNET_ADDRESS* src,
                               const BACNET_CONFIRMED_SERVICE_DATA* service_data) {
  // The answer has the room the requester takes.
  std::vector<uint8_t> apdu(service_data->max_resp ? service_data->max_resp : MAX_APDU);
  BacnetWriter w(apdu.data(), apdu.size());
  get_alarm_summary_ack_encode_apdu_init(w, service_data->invoke_id);
  for (unsigned index = 0; g_summary.callback && w.ok(); ++index) {
    BACNET_GET_ALARM_SUMMARY_DATA summary;
    const int found = g_summary.callback(g_summary.context, index, &summary);
    if (found < 0) break;
    if (found == 1) get_alarm_summary_ack_encode_apdu_data(w, summary);
  }
  // An answer that outgrew the buffer is dropped whole and aborted, so the requester does not take
  // a cut list for a complete one.
  if (!w.ok()) {
    apdu_send_abort(src, service_data, ABORT_REASON_SEGMENTATION_NOT_SUPPORTED);
    return;
  }
  apdu_send_reply(src, service_data, apdu.data(), w.length());
}

void handler_alarm_ack(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
                       const BACNET_CONFIRMED_SERVICE_DATA* service_data) {
  RequestReader in(service_request, service_len);
  BACNET_ALARM_ACK_DATA data;
  if (!alarm_ack_decode_service_request(in, &data)) {
    apdu_send_abort(src, service_data, ABORT_REASON_OTHER);
    return;
  }
  // The object is checked before the callback runs, so the callback sees only identifiers the
  // device accepts.
  if (!Device_Valid_Object_Id(data.eventObjectIdentifier.type, data.eventObjectIdentifier.instance)) {
    apdu_send_error(src, service_data, SERVICE_CONFIRMED_ACKNOWLEDGE_ALARM, ERROR_CLASS_OBJECT,
                    ERROR_CODE_UNKNOWN_OBJECT);
    return;
  }
  if (!g_ack.callback) {
    fprintf(stderr, "NO ack callback\n");
    apdu_send_error(src, service_data, SERVICE_CONFIRMED_ACKNOWLEDGE_ALARM, ERROR_CLASS_OBJECT,
                    ERROR_CODE_NO_ALARM_CONFIGURED);
    return;
  }
  // Preset so that a callback that returns -1 without writing a code still yields a defined error.
  BACNET_ERROR_CODE code = ERROR_CODE_OTHER;
  const int result = g_ack.callback(g_ack.context, &data, &code);
  fprintf(stderr, "Alarm ack callback returns %d\n", result);
  // 1 becomes a simple ack and -1 an error carrying the callback's code. Other results, 0
  // included, become an abort.
  if (result == 1) {
    apdu_send_simple_ack(src, service_data, SERVICE_CONFIRMED_ACKNOWLEDGE_ALARM);
  } else if (result == -1) {
    apdu_send_error(src, service_data, SERVICE_CONFIRMED_ACKNOWLEDGE_ALARM, ERROR_CLASS_OBJECT, code);
  } else {
    apdu_send_abort(src, service_data, ABORT_REASON_OTHER);
  }
}
