// ReadPropertyMultiple: reads every property of every object the request
// names into one Complex-ACK. ALL, REQUIRED and OPTIONAL stand for the
// object type's property lists in list order; a property that cannot be
// read gets its error inside the ACK and the others are still answered.
// The device instance 4194303 stands for the device's own. An answer
// longer than the requester's max-APDU goes out in segments when the
// request accepts them (tsm_reply_limit); one longer than it takes is an
// Abort: segmentation-not-supported, or apdu-too-long when even its
// segments cannot hold it, or out-of-resources when the device cannot hold
// so long an answer for the requester's host now (tsm_reply_room).
#pragma once

#include <cstdint>

#include "bacnet/stack/apdu.h"

void handler_read_property_multiple(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
                                    const BACNET_CONFIRMED_SERVICE_DATA* service_data);
