// ReadProperty: the request record an object's read fills, the request's
// codec, the Complex-ACK and the handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bacnet/stack/apdu.h"
#include "bacnet/stack/request_reader.h"

// The room an object's read gets for one value; answers longer than the
// requester takes go out in segments.
constexpr size_t BACNET_REPLY_BUFFER_SIZE = 377881;

struct BACNET_READ_PROPERTY_DATA {
  uint16_t object_type = 0;
  uint32_t object_instance = 0;
  uint32_t object_property = 0;
  // BACNET_ARRAY_ALL: no index in the request.
  uint32_t array_index = BACNET_ARRAY_ALL;
  // Where the object encodes the value (application-tagged), and its room.
  uint8_t* application_data = nullptr;
  size_t application_data_len = 0;
  // Set by a read that fails.
  BACNET_ERROR_CLASS error_class = ERROR_CLASS_OBJECT;
  BACNET_ERROR_CODE error_code = ERROR_CODE_UNKNOWN_OBJECT;
};

// For an object's read: sets the read's error and answers
// BACNET_STATUS_ERROR.
int rp_error(BACNET_READ_PROPERTY_DATA* data, BACNET_ERROR_CLASS error_class, BACNET_ERROR_CODE error_code);
// The value `encode` writes into the read's room: its length, or
// BACNET_STATUS_ABORT (segmentation-not-supported) when it does not fit.
template <typename Encode>
int rp_encode(BACNET_READ_PROPERTY_DATA* data, Encode encode) {
  BacnetWriter w(data->application_data, data->application_data_len);
  encode(w);
  if (!w.ok()) {
    data->error_code = ERROR_CODE_ABORT_SEGMENTATION_NOT_SUPPORTED;
    return BACNET_STATUS_ABORT;
  }
  return static_cast<int>(w.length());
}
// An ANSI character string (a text too long for one fails the writer).
void rp_encode_text(BacnetWriter& w, std::string_view text);

// The buffer of BACNET_REPLY_BUFFER_SIZE octets the read services hand to
// the objects (one thread: one request at a time).
uint8_t* rp_reply_buffer();

// The request after the service choice: objectIdentifier [0],
// propertyIdentifier [1], propertyArrayIndex [2] (optional).
bool rp_decode_service_request(RequestReader& in, BACNET_READ_PROPERTY_DATA* data);
// The whole Complex-ACK, with the `value_len` octets of the value that the
// read left in data.application_data.
void rp_ack_encode_apdu(BacnetWriter& w, uint8_t invoke_id, const BACNET_READ_PROPERTY_DATA& data, size_t value_len);

// Answers from the object table (Device_Read_Property); the device
// instance 4194303 stands for the device's own.
void handler_read_property(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
                           const BACNET_CONFIRMED_SERVICE_DATA* service_data);
