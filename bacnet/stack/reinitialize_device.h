// ReinitializeDevice: the request record, its codec and the handler. The
// program's Device_Reinitialize decides on the state and the password.
#pragma once

#include <cstdint>

#include "bacnet/stack/apdu.h"
#include "bacnet/stack/request_reader.h"

enum BACNET_REINITIALIZED_STATE : uint8_t {
  BACNET_REINIT_COLDSTART = 0,
  BACNET_REINIT_WARMSTART = 1,
  BACNET_REINIT_STARTBACKUP = 2,
  BACNET_REINIT_ENDBACKUP = 3,
  BACNET_REINIT_STARTRESTORE = 4,
  BACNET_REINIT_ENDRESTORE = 5,
  BACNET_REINIT_ABORTRESTORE = 6,
};

struct BACNET_REINITIALIZE_DEVICE_DATA {
  // As sent: a state the device does not know is Device_Reinitialize's to
  // refuse.
  uint32_t state = BACNET_REINIT_COLDSTART;
  // Empty when the request carries none. A secret: never logged.
  BACNET_CHARACTER_STRING password;
  // The requester (set by the handler): password checks are counted per
  // requesting host.
  BACNET_ADDRESS source;
  // Set by a refusal.
  BACNET_ERROR_CLASS error_class = ERROR_CLASS_SECURITY;
  BACNET_ERROR_CODE error_code = ERROR_CODE_PASSWORD_FAILURE;
};

// The request after the service choice: reinitializedStateOfDevice [0],
// password [1] (optional).
bool rd_decode_service_request(RequestReader& in, BACNET_REINITIALIZE_DEVICE_DATA* data);

// Simple-ACK when Device_Reinitialize accepts, else the error it set.
void handler_reinitialize_device(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
                                 const BACNET_CONFIRMED_SERVICE_DATA* service_data);
