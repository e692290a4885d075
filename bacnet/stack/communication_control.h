// DeviceCommunicationControl: the device's communication state (enable,
// disable, disable-initiation) with its duration, and the request's codec.
// While communication is disabled the application layer processes only
// DeviceCommunicationControl and ReinitializeDevice; while initiation is
// disabled the device initiates nothing but the I-Am that answers a
// Who-Is. The server's handler of the request (its password check) is the
// program's.
#pragma once

#include <cstdint>

#include "bacnet/stack/bacstr.h"
#include "bacnet/stack/request_reader.h"

enum BACNET_COMMUNICATION_ENABLE_DISABLE : uint8_t {
  COMMUNICATION_ENABLE = 0,
  COMMUNICATION_DISABLE = 1,
  COMMUNICATION_DISABLE_INITIATION = 2,
  MAX_BACNET_COMMUNICATION_ENABLE_DISABLE = 3,
};

// Sets the state for `minutes` (0: until changed), after which
// communication is enabled again. A state beyond disable-initiation is
// refused (false).
bool dcc_set_status_duration(BACNET_COMMUNICATION_ENABLE_DISABLE status, uint16_t minutes);
BACNET_COMMUNICATION_ENABLE_DISABLE dcc_enable_status();
bool dcc_communication_enabled();
bool dcc_communication_disabled();
bool dcc_communication_initiation_disabled();
// Counts the duration down by `seconds`; when it runs out communication is
// enabled.
void dcc_timer_seconds(uint32_t seconds);

struct BACNET_DCC_DATA {
  // Minutes; 0 when the request names no duration.
  uint16_t time_duration = 0;
  // Taken as sent: a state beyond disable-initiation is the handler's to
  // refuse (reject undefined-enumeration).
  uint32_t enable_disable = COMMUNICATION_ENABLE;
  BACNET_CHARACTER_STRING password;
  bool has_password = false;
};

// The request after the service choice: timeDuration [0] (optional,
// 0-65535), enable-disable [1], password [2] (optional).
bool dcc_decode_service_request(RequestReader& in, BACNET_DCC_DATA* data);
