// Who-Has: a search for an object by identifier or by name, optionally
// limited to a range of device instances, answered with an I-Have when the
// device holds the object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bacnet/stack/bacdcode.h"

struct BACNET_WHO_HAS_DATA {
  // WHO_IS_NO_LIMIT (-1) for both: every device.
  int32_t low_limit = -1;
  int32_t high_limit = -1;
  bool by_name = false;
  BACNET_OBJECT_ID object_id;
  BACNET_CHARACTER_STRING object_name;
};

// The service request after the service choice: deviceInstanceRange low
// [0] and high [1] (both or neither, 0-4194303), then objectIdentifier [2]
// or objectName [3], nothing after.
bool whohas_decode_service_request(const uint8_t* request, size_t len, BACNET_WHO_HAS_DATA* data);

void handler_who_has(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src);
