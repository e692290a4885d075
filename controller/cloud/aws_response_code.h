// Result codes of the cloud client (the AWS IoT Device SDK's shapes): 0 and
// 100 are successes, every other code is negative. The texts are the
// library's own, typos included; peers and scripts may match them.
#pragma once

#include <string>

namespace awsiotsdk {

enum class ResponseCode : int {
  SUCCESS = 0,
  MQTT_CONNACK_CONNECTION_ACCEPTED = 100,
  FILE_OPEN_ERROR = -100,
  NETWORK_SSL_WRITE_ERROR = -408,
  NETWORK_SSL_READ_ERROR = -410,
  NETWORK_SSL_NOTHING_TO_READ = -412,
  NETWORK_DISCONNECTED_ERROR = -500,
  NETWORK_NOTHING_TO_WRITE_ERROR = -504,
  ACTION_QUEUE_FULL = -602,
  MQTT_INVALID_DATA_ERROR = -719,
  JSON_PARSE_KEY_NOT_FOUND_ERROR = -800,
  JSON_PARSE_KEY_UNEXPECTED_TYPE_ERROR = -801,
  JSON_PARSING_ERROR = -802,
  WEBSOCKET_GEN_CLIENT_KEY_ERROR = -1001,
  WEBSOCKET_VERIFY_ERROR = -1005,
  WEBSOCKET_WSLAY_CONTEXT_INIT_ERROR = -1006,
  WEBSOCKET_FRAME_RECEIVE_ERROR = -1007,
  WEBSOCKET_FRAME_TRANSMIT_ERROR = -1008,
  WEBSOCKET_PROTOCOL_VIOLATION = -1009,
  WEBSOCKET_MAX_LIFETIME_REACHED = -1010,
  WEBSOCKET_GET_UTC_TIME_FAILED = -1012,
  // Codes of this client (over Eclipse Paho): one per refusal in a CONNACK
  // (return codes 1 to 5, and the reserved rest) and per failure of the
  // transport and of a request.
  MQTT_CONNACK_UNACCEPTABLE_PROTOCOL_VERSION_ERROR = -1101,
  MQTT_CONNACK_IDENTIFIER_REJECTED_ERROR = -1102,
  MQTT_CONNACK_SERVER_UNAVAILABLE_ERROR = -1103,
  MQTT_CONNACK_BAD_USERDATA_ERROR = -1104,
  MQTT_CONNACK_NOT_AUTHORIZED_ERROR = -1105,
  MQTT_CONNACK_UNKNOWN_ERROR = -1106,
  NETWORK_CONNECT_ERROR = -1110,
  MQTT_REQUEST_TIMEOUT_ERROR = -1111,
  MQTT_REQUEST_FAILED_ERROR = -1112,
  MQTT_CALL_ON_CALLBACK_THREAD_ERROR = -1113,
  NETWORK_INVALID_ENDPOINT_ERROR = -1114,
};

class ResponseHelper {
 public:
  // The description of `code`; "Unknown response code %d" for a code not above.
  static std::string ToString(ResponseCode code);
};

inline int ToInt(ResponseCode code) { return static_cast<int>(code); }

}  // namespace awsiotsdk
