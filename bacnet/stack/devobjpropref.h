// BACnetDeviceObjectPropertyReference: an object [0], a property [1], an
// optional array index [2] and an optional device [3].
#pragma once

#include <cstdint>

#include "bacnet/stack/bacdcode.h"

struct BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE {
  BACNET_OBJECT_ID objectIdentifier;
  uint32_t propertyIdentifier = 0;
  // BACNET_ARRAY_ALL: the whole property (no index on the wire).
  uint32_t arrayIndex = BACNET_ARRAY_ALL;
  // Object type BACNET_NO_OBJECT_TYPE: no device (none on the wire).
  BACNET_OBJECT_ID deviceIdentifier{BACNET_NO_OBJECT_TYPE, 0};
};

void bacapp_encode_device_obj_property_ref(BacnetWriter& w, const BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE& value);
bool bacapp_decode_device_obj_property_ref(BacnetReader& r, BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE* value);
// The reference between opening and closing tag `tag`.
void bacapp_encode_context_device_obj_property_ref(BacnetWriter& w, uint8_t tag,
                                                   const BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE& value);
bool bacapp_decode_context_device_obj_property_ref(BacnetReader& r, uint8_t tag,
                                                   BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE* value);
