// The communication state and the DeviceCommunicationControl request.
#include "bacnet/stack/communication_control.h"

namespace {

// Holds one process-wide communication state and its countdown. The setter and the timer change
// the two together, so a non-zero countdown exists only while the state is something other than
// enable. The request decoder touches neither and only fills the caller's record.
BACNET_COMMUNICATION_ENABLE_DISABLE g_status = COMMUNICATION_ENABLE;
// Seconds left of the state; 0: no limit.
uint32_t g_seconds_left = 0;

}  // namespace

bool dcc_set_status_duration(BACNET_COMMUNICATION_ENABLE_DISABLE status, uint16_t minutes) {
  if (status >= MAX_BACNET_COMMUNICATION_ENABLE_DISABLE) return false;
  g_status = status;
  // Enabling discards the minutes, since there is nothing to fall back to; disabling for 5 minutes
  // stores 300.
  g_seconds_left = status == COMMUNICATION_ENABLE ? 0 : static_cast<uint32_t>(minutes) * 60;
  return true;
}

BACNET_COMMUNICATION_ENABLE_DISABLE dcc_enable_status() { return g_status; }
bool dcc_communication_enabled() { return g_status == COMMUNICATION_ENABLE; }
bool dcc_communication_disabled() { return g_status == COMMUNICATION_DISABLE; }
bool dcc_communication_initiation_disabled() { return g_status == COMMUNICATION_DISABLE_INITIATION; }

void dcc_timer_seconds(uint32_t seconds) {
  // Without this return, a state with no limit would pass the test below and end at the first
  // tick.
  if (g_seconds_left == 0) return;
  if (seconds >= g_seconds_left) {
    g_seconds_left = 0;
    g_status = COMMUNICATION_ENABLE;
  } else {
    g_seconds_left -= seconds;
  }
}

bool dcc_decode_service_request(RequestReader& in, BACNET_DCC_DATA* data) {
  // Decoding into a local leaves the caller's record unchanged when the request is refused.
  BACNET_DCC_DATA d;
  if (in.NextIsContext(0)) {
    uint32_t minutes;
    if (!in.ContextUnsigned(0, &minutes) || !in.InRange(minutes <= 0xFFFF)) return false;
    d.time_duration = static_cast<uint16_t>(minutes);
  }
  if (!in.ContextEnumerated(1, &d.enable_disable)) return false;
  if (!in.AtEnd()) {
    if (!in.ContextCharacterString(2, &d.password)) return false;
    d.has_password = true;
  }
  if (!in.Finish()) return false;
  *data = d;
  return true;
}
