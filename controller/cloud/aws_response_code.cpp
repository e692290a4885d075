/*
 * Turns result codes into readable text by searching a constant table, with a formatted fallback
 * for values the table does not hold. The table is never modified, so lookups share no changing
 * state and need no call beforehand.
 */
#include "controller/cloud/aws_response_code.h"

#include "common/eal_string.h"

namespace awsiotsdk {

namespace {
// Pairs a code with its text. The text points to a string literal, which lives as long as the
// program, so nothing has to be freed.
struct CodeText {
  ResponseCode code;
  const char* text;
};

// Holds one entry for each enumerator of ResponseCode, in the order of the enum. The lookup
// compares codes and does not depend on that order, but if a code stood here twice the first entry
// would win. The compiler does not tie the table to the enum: a new enumerator without an entry
// still builds and is then reported as unknown.
constexpr CodeText kTexts[] = {
    {ResponseCode::SUCCESS, "Success"},
    {ResponseCode::MQTT_CONNACK_CONNECTION_ACCEPTED, "MQTT connection accepted by the server"},
    {ResponseCode::FILE_OPEN_ERROR, "Unable to open the requested file"},
    {ResponseCode::NETWORK_SSL_WRITE_ERROR, "Error occurred during the SSL write operation"},
    {ResponseCode::NETWORK_SSL_READ_ERROR, "Error occurred during the SSL read operation"},
    {ResponseCode::NETWORK_SSL_NOTHING_TO_READ, "No SSL packets received"},
    {ResponseCode::NETWORK_DISCONNECTED_ERROR, "Network is disconnected"},
    {ResponseCode::NETWORK_NOTHING_TO_WRITE_ERROR, "No packets to write to the network"},
    {ResponseCode::ACTION_QUEUE_FULL, "Client action queue is full"},
    {ResponseCode::MQTT_INVALID_DATA_ERROR, "Invalid or insufficient data in the MQTT request"},
    {ResponseCode::JSON_PARSE_KEY_NOT_FOUND_ERROR, "Unable to find the requested key in the JSON"},
    {ResponseCode::JSON_PARSE_KEY_UNEXPECTED_TYPE_ERROR, "The value for the JSON key was of an unexpected type"},
    {ResponseCode::JSON_PARSING_ERROR, "Error occurred while parsing the JSON"},
    {ResponseCode::WEBSOCKET_GEN_CLIENT_KEY_ERROR, "Error occurred while generating WebSocket handshake client key"},
    {ResponseCode::WEBSOCKET_VERIFY_ERROR, "Unable to verify handshake response from the server"},
    {ResponseCode::WEBSOCKET_WSLAY_CONTEXT_INIT_ERROR, "Erro occurred while initializing the WebSocket WSLay context"},
    {ResponseCode::WEBSOCKET_FRAME_RECEIVE_ERROR, "Error occurred while receiving WebSocket frame"},
    {ResponseCode::WEBSOCKET_FRAME_TRANSMIT_ERROR, "Error occurred while transmitting WebSocket frame"},
    {ResponseCode::WEBSOCKET_PROTOCOL_VIOLATION, "Protocol violation was detected in the received WebSocket frames"},
    {ResponseCode::WEBSOCKET_MAX_LIFETIME_REACHED, "Max lifetime of the WebSocket connection was reached"},
    {ResponseCode::WEBSOCKET_GET_UTC_TIME_FAILED, "WebSocket wrapper is unable to get the UTC "},
    {ResponseCode::MQTT_CONNACK_UNACCEPTABLE_PROTOCOL_VERSION_ERROR,
     "MQTT connection refused by the server: unacceptable protocol version"},
    {ResponseCode::MQTT_CONNACK_IDENTIFIER_REJECTED_ERROR,
     "MQTT connection refused by the server: client identifier rejected"},
    {ResponseCode::MQTT_CONNACK_SERVER_UNAVAILABLE_ERROR, "MQTT connection refused by the server: server unavailable"},
    {ResponseCode::MQTT_CONNACK_BAD_USERDATA_ERROR, "MQTT connection refused by the server: bad user name or password"},
    {ResponseCode::MQTT_CONNACK_NOT_AUTHORIZED_ERROR, "MQTT connection refused by the server: not authorized"},
    {ResponseCode::MQTT_CONNACK_UNKNOWN_ERROR, "MQTT connection refused by the server: reserved return code"},
    {ResponseCode::NETWORK_CONNECT_ERROR, "Unable to reach the server (TCP, TLS or WebSocket handshake failed)"},
    {ResponseCode::MQTT_REQUEST_TIMEOUT_ERROR, "No answer from the server within the time-out"},
    {ResponseCode::MQTT_REQUEST_FAILED_ERROR, "The MQTT request failed or was refused by the server"},
    {ResponseCode::MQTT_CALL_ON_CALLBACK_THREAD_ERROR,
     "A call that waits for the server cannot run on the client's callback thread"},
    {ResponseCode::NETWORK_INVALID_ENDPOINT_ERROR, "The endpoint is not a host name or address, or the port is 0"},
};
}  // namespace

// Scans the table from the front and returns a copy of the text, which the caller owns. A miss is
// not an error: an int cast to ResponseCode, say -999, matches no entry and gives "Unknown
// response code -999", so a log line still shows the number.
std::string ResponseHelper::ToString(ResponseCode code) {
  for (const CodeText& entry : kTexts)
    if (entry.code == code) return entry.text;
  return eal_string_format("Unknown response code %d", ToInt(code));
}

}  // namespace awsiotsdk
