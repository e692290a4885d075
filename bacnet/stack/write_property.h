// WriteProperty: the request record an object's write takes, the request's
// codec, the handler, and the validators objects check a written value
// with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bacnet/stack/apdu.h"
#include "bacnet/stack/bacapp.h"
#include "bacnet/stack/request_reader.h"

struct BACNET_WRITE_PROPERTY_DATA {
  uint16_t object_type = 0;
  uint32_t object_instance = 0;
  uint32_t object_property = 0;
  // BACNET_ARRAY_ALL: no index in the request.
  uint32_t array_index = BACNET_ARRAY_ALL;
  // The value's octets as sent (application-tagged elements), for the
  // object to decode.
  uint8_t application_data[MAX_APDU] = {};
  size_t application_data_len = 0;
  // As sent, unchecked (objects answer priorities outside 1-16
  // themselves); BACNET_MAX_PRIORITY when the request has none.
  uint8_t priority = BACNET_MAX_PRIORITY;
  // Set by a write that fails.
  BACNET_ERROR_CLASS error_class = ERROR_CLASS_OBJECT;
  BACNET_ERROR_CODE error_code = ERROR_CODE_UNKNOWN_OBJECT;
  // Set by a write whose outcome comes later (write_order.h).
  bool deferred = false;
};

// The request after the service choice: objectIdentifier [0],
// propertyIdentifier [1], propertyArrayIndex [2] (optional),
// propertyValue [3] (enclosed), priority [4] (optional; one beyond an
// octet is out of range).
bool wp_decode_service_request(RequestReader& in, BACNET_WRITE_PROPERTY_DATA* data);

// The parts WriteProperty and WritePropertyMultiple share: the value
// enclosed in tag `tag` into data's application data (one longer than the
// record holds is refused, buffer-overflow), and the optional priority
// under tag `tag` (one beyond an octet is out of range).
bool wp_decode_value(RequestReader& in, uint8_t tag, BACNET_WRITE_PROPERTY_DATA* data);
bool wp_decode_priority(RequestReader& in, uint8_t tag, BACNET_WRITE_PROPERTY_DATA* data);

// For an object's write: sets the write's error and answers false.
bool wp_error(BACNET_WRITE_PROPERTY_DATA* data, BACNET_ERROR_CLASS error_class, BACNET_ERROR_CODE error_code);

// Writes through the object table (Device_Write_Property): Simple-ACK, or
// the error the object set; a write whose outcome comes later is answered
// then, and the requests that come meanwhile wait their turn
// (write_order.h).
void handler_write_property(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
                            const BACNET_CONFIRMED_SERVICE_DATA* service_data);

// Validators of a decoded value. Each answers whether the value passes,
// and when it does not sets the write's error: a value of another
// application type property / invalid-data-type; a character string longer
// than `max_len` characters (0: as long as the record holds) resources /
// no-space-to-write-property, an empty one where `empty_allowed` is false
// or one with control characters property / value-out-of-range, one in a
// character set other than ANSI X3.4 property / character-set-not-supported.
bool write_property_type_valid(BACNET_WRITE_PROPERTY_DATA* data, const BACNET_APPLICATION_DATA_VALUE& value,
                               uint8_t expected_tag);
bool write_property_string_valid(BACNET_WRITE_PROPERTY_DATA* data, const BACNET_APPLICATION_DATA_VALUE& value,
                                 size_t max_len, bool empty_allowed);
