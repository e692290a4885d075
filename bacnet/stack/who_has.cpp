// Who-Has and its handler.
#include "bacnet/stack/who_has.h"

#include "bacnet/stack/device_iface.h"
#include "bacnet/stack/i_have.h"
#include "bacnet/stack/object_table.h"

// Decodes a search for an object and answers it with an I-Have when this device holds the object.
// Malformed, out-of-range and unmatched requests end without a reply. The decoder resets the whole
// record first, so fields absent from the request keep the defaults the handler tests.
bool whohas_decode_service_request(const uint8_t* request, size_t len, BACNET_WHO_HAS_DATA* data) {
  BacnetReader r(request, len);
  BACNET_WHO_HAS_DATA& d = *data;
  d = BACNET_WHO_HAS_DATA{};
  if (bacnet_is_context_tag_number(r, 0)) {
    uint32_t low, high;
    // Once tag 0 is seen both limits are required. They are bounded before the signed casts, so no
    // sent limit can turn negative and pass for "no limit".
    if (!decode_context_unsigned(r, 0, &low) || !decode_context_unsigned(r, 1, &high) ||
        low > BACNET_MAX_INSTANCE || high > BACNET_MAX_INSTANCE) {
      return false;
    }
    d.low_limit = static_cast<int32_t>(low);
    d.high_limit = static_cast<int32_t>(high);
  }
  if (bacnet_is_context_tag_number(r, 3)) {
    d.by_name = true;
    if (!decode_context_character_string(r, 3, &d.object_name)) return false;
  } else if (!decode_context_object_id(r, 2, &d.object_id.type, &d.object_id.instance)) {
    return false;
  }
  return r.AtEnd();
}

void handler_who_has(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS*) {
  BACNET_WHO_HAS_DATA request;
  if (!whohas_decode_service_request(service_request, service_len, &request)) return;
  const int64_t own = Device_Object_Instance_Number();
  // With limits 100 and 200, device 250 stays silent; a low limit above the high one matches no
  // device.
  if (request.low_limit >= 0 && (own < request.low_limit || own > request.high_limit)) return;
  uint16_t type = request.object_id.type;
  uint32_t instance = request.object_id.instance;
  BACNET_CHARACTER_STRING name;
  if (request.by_name) {
    // The lookup by name fills in type and instance, while the lookup by identifier fetches the
    // name, so the I-Have carries all three either way.
    if (!Device_Valid_Object_Name(request.object_name, &type, &instance)) return;
    name = request.object_name;
  } else if (!Device_Valid_Object_Id(type, instance) || !Device_Object_Name_Copy(type, instance, &name)) {
    return;
  }
  Send_I_Have(type, instance, name);
}
