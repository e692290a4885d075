// WritePropertyMultiple: the writes of the request in request order, each
// through the object table. A malformed request is rejected before any
// write; the first write that fails ends it and is answered with its error
// and its object and property (the writes before it stay).
#pragma once

#include <cstdint>

#include "bacnet/stack/apdu.h"
#include "bacnet/stack/write_property.h"

// The WritePropertyMultiple-Error: the error of `failed` and, as the first
// failed write attempt, its object, property and array index.
void wpm_error_encode_apdu(BacnetWriter& w, uint8_t invoke_id, const BACNET_WRITE_PROPERTY_DATA& failed);

void handler_write_property_multiple(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
                                     const BACNET_CONFIRMED_SERVICE_DATA* service_data);
