// DeviceCommunicationControl, decided by the program's password callback.
#include <string>

#include "bacnet/handlers.h"
#include "bacnet/stack/communication_control.h"

namespace {

// Until a callback is installed, well-formed requests with a known state are answered with a
// password failure, so communication cannot be switched without one.
struct {
  dcc_password_function callback = nullptr;
  void* context = nullptr;
} g_dcc;

}  // namespace

void handler_dcc_set_password_callback(dcc_password_function callback, void* context) {
  g_dcc.callback = callback;
  g_dcc.context = context;
}

void handler_device_communication_control(const uint8_t* service_request, uint16_t service_len, BACNET_ADDRESS* src,
                                          const BACNET_CONFIRMED_SERVICE_DATA* service_data) {
  RequestReader in(service_request, service_len);
  BACNET_DCC_DATA data;
  if (!dcc_decode_service_request(in, &data)) {
    apdu_send_abort(src, service_data, ABORT_REASON_OTHER);
    return;
  }
  // An unknown state is refused before the password is looked at.
  if (data.enable_disable > COMMUNICATION_DISABLE_INITIATION) {
    apdu_send_reject(src, service_data, REJECT_REASON_UNDEFINED_ENUMERATION);
    return;
  }
  // A request without a password is handed on as an empty string, so the callback gets a valid
  // pointer and decides itself whether no password will do. The copy also supplies the terminator
  // that c_str() needs.
  const std::string password(data.has_password ? characterstring_view(data.password) : std::string_view());
  if (!g_dcc.callback || !g_dcc.callback(password.c_str(), *src, g_dcc.context)) {
    apdu_send_error(src, service_data, SERVICE_CONFIRMED_DEVICE_COMMUNICATION_CONTROL, ERROR_CLASS_SECURITY,
                    ERROR_CODE_PASSWORD_FAILURE);
    return;
  }
  // The answer goes out before communication is disabled.
  apdu_send_simple_ack(src, service_data, SERVICE_CONFIRMED_DEVICE_COMMUNICATION_CONTROL);
  // Reached only with an accepted password. The cast stays within the enumeration's upper end
  // because larger values were rejected above.
  dcc_set_status_duration(static_cast<BACNET_COMMUNICATION_ENABLE_DISABLE>(data.enable_disable),
                          data.time_duration);
}
