// Device object property references on the wire.
#include "bacnet/stack/devobjpropref.h"

// Writes and reads an object property reference as context-tagged fields, either bare or enclosed
// in a tag pair. The enclosed versions handle only the enclosure and leave the fields to the bare
// ones. Optional parts are marked by sentinel values in the record: the encoder omits a field
// holding its sentinel, and the decoder keeps the sentinel when the field is absent.
void bacapp_encode_device_obj_property_ref(BacnetWriter& w, const BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE& value) {
  encode_context_object_id(w, 0, value.objectIdentifier.type, value.objectIdentifier.instance);
  encode_context_enumerated(w, 1, value.propertyIdentifier);
  if (value.arrayIndex != BACNET_ARRAY_ALL) encode_context_unsigned(w, 2, value.arrayIndex);
  if (value.deviceIdentifier.type != BACNET_NO_OBJECT_TYPE) {
    encode_context_object_id(w, 3, value.deviceIdentifier.type, value.deviceIdentifier.instance);
  }
}

bool bacapp_decode_device_obj_property_ref(BacnetReader& r, BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE* value) {
  // Starts with the sentinels as defaults and is copied out only after every field has decoded.
  BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE ref;
  if (!decode_context_object_id(r, 0, &ref.objectIdentifier.type, &ref.objectIdentifier.instance) ||
      !decode_context_enumerated(r, 1, &ref.propertyIdentifier)) {
    return false;
  }
  if (bacnet_is_context_tag_number(r, 2) && !decode_context_unsigned(r, 2, &ref.arrayIndex)) return false;
  if (bacnet_is_context_tag_number(r, 3) &&
      !decode_context_object_id(r, 3, &ref.deviceIdentifier.type, &ref.deviceIdentifier.instance)) {
    return false;
  }
  *value = ref;
  return true;
}

void bacapp_encode_context_device_obj_property_ref(BacnetWriter& w, uint8_t tag,
                                                   const BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE& value) {
  encode_opening_tag(w, tag);
  bacapp_encode_device_obj_property_ref(w, value);
  encode_closing_tag(w, tag);
}

bool bacapp_decode_context_device_obj_property_ref(BacnetReader& r, uint8_t tag,
                                                   BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE* value) {
  BacnetReader inner(nullptr, 0);
  if (!bacnet_decode_enclosed(r, tag, &inner)) return false;
  // Octets left over inside the enclosure are a failure too. In that case the value has already
  // been written, so callers must go by the result. The outer reader is failed explicitly, as the
  // fields were read through a separate one.
  if (!bacapp_decode_device_obj_property_ref(inner, value) || !inner.AtEnd()) {
    r.Fail();
    return false;
  }
  return true;
}
