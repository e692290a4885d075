// One ReadProperty or WriteProperty through an object's own function, as
// the stack's dispatch makes it, for the tests of the server's objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bacnet/stack/bacdcode.h"
#include "bacnet/stack/read_property.h"
#include "bacnet/stack/tests/bacnet_test.h"
#include "bacnet/stack/write_property.h"

namespace bacnet_test {

inline std::string ErrorText(int error_class, int error_code) {
  return "error " + std::to_string(error_class) + "/" + std::to_string(error_code);
}

// The value `read` encodes, written by `hex`, or "error C/N"; `room` (0: a
// whole reply) bounds the octets it may write.
template <typename Read>
std::string CallRead(Read read, uint16_t type, uint32_t instance, uint32_t property,
                     uint32_t index = BACNET_ARRAY_ALL, size_t room = 0,
                     std::string (*hex)(const uint8_t*, size_t) = Hex) {
  static uint8_t buffer[BACNET_REPLY_BUFFER_SIZE];
  BACNET_READ_PROPERTY_DATA rp;
  rp.object_type = type;
  rp.object_instance = instance;
  rp.object_property = property;
  rp.array_index = index;
  rp.application_data = buffer;
  rp.application_data_len = room ? room : sizeof buffer;
  const int len = read(&rp);
  if (len < 0) return ErrorText(rp.error_class, rp.error_code);
  return hex(buffer, static_cast<size_t>(len));
}

// "ok" when `write` takes the value `encode` writes, else "error C/N".
template <typename Write, typename Encode>
std::string CallWrite(Write write, uint16_t type, uint32_t instance, uint32_t property, Encode encode,
                      uint32_t index = BACNET_ARRAY_ALL) {
  BACNET_WRITE_PROPERTY_DATA wp;
  wp.object_type = type;
  wp.object_instance = instance;
  wp.object_property = property;
  wp.array_index = index;
  BacnetWriter w(wp.application_data, sizeof wp.application_data);
  encode(w);
  wp.application_data_len = w.length();
  if (write(&wp)) return "ok";
  return ErrorText(wp.error_class, wp.error_code);
}

}  // namespace bacnet_test
