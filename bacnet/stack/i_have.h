// I-Have: the device's answer to a Who-Has (the device, the object and the
// object's name), broadcast to every network.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bacnet/stack/bacdcode.h"

struct BACNET_I_HAVE_DATA {
  BACNET_OBJECT_ID device_id;
  BACNET_OBJECT_ID object_id;
  BACNET_CHARACTER_STRING object_name;
};

// The whole APDU of an unconfirmed I-Have.
void ihave_encode_apdu(BacnetWriter& w, const BACNET_I_HAVE_DATA& data);
// The service request after the service choice: two object identifiers
// and a character string, nothing after.
bool ihave_decode_service_request(const uint8_t* request, size_t len, BACNET_I_HAVE_DATA* data);

// Broadcasts the I-Have of the device's object, unless communication or
// its initiation is disabled. Returns the octets sent, or -1.
int Send_I_Have(uint16_t object_type, uint32_t object_instance, const BACNET_CHARACTER_STRING& object_name);
