// ReinitializeDevice.
#include "bacnet/stack/reinitialize_device.h"

#include "bacnet/stack/device_iface.h"

// The password is optional: it is read only when octets remain after the state, and those octets
// must then be exactly context tag 1.
bool rd_decode_service_request(RequestReader& in, BACNET_REINITIALIZE_DEVICE_DATA* data) {
  BACNET_REINITIALIZE_DEVICE_DATA& d = *data;
  // Clears what an earlier use left, so a request without a password yields an empty one.
  d = BACNET_REINITIALIZE_DEVICE_DATA{};
  if (!in.ContextEnumerated(0, &d.state)) return false;
  if (!in.AtEnd() && !in.ContextCharacterString(1, &d.password)) return false;
  return in.Finish();
}

void handler_reinitialize_device(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
                                 const BACNET_CONFIRMED_SERVICE_DATA* service_data) {
  RequestReader in(service_request, service_len);
  BACNET_REINITIALIZE_DEVICE_DATA rd;
  if (!rd_decode_service_request(in, &rd)) {
    apdu_send_reject(src, service_data, in.reject_reason());
    return;
  }
  // Set only after decoding, which resets the whole record and would wipe it.
  rd.source = *src;
  if (Device_Reinitialize(&rd)) {
    apdu_send_simple_ack(src, service_data, SERVICE_CONFIRMED_REINITIALIZE_DEVICE);
  } else {
    apdu_send_error(src, service_data, SERVICE_CONFIRMED_REINITIALIZE_DEVICE, rd.error_class, rd.error_code);
  }
}
