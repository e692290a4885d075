// The cloud connection's MQTT client: the AWS IoT Device SDK's shapes
// (MqttClient, mqtt::Subscription, Utf8String, ResponseCode) over the
// Eclipse Paho MQTT C library, which only aws_mqtt_client.cpp includes.
//
// Contract:
//  1. Results are ResponseCodes (aws_response_code.h). A connect answers 100
//     when the server accepted it; a refused or failed connect answers a
//     negative code: one per CONNACK refusal (-1101 to -1106), -1110 when
//     the server could not be reached (TCP, TLS, WebSocket), -1111 when no
//     answer came in time, or the code of the connection's preparation. The
//     answer is the last connect result.
//  2. The library's handle is made at the first connect, for that connect's
//     client id (a later connect with another id: -719). Every connect, the
//     runner's reconnects too, asks the network connection anew for its
//     target and passes its URI as the only server.
//  3. Connect(time-out, clean session, MQTT 3.1.1, keep-alive, client id,
//     user name and password each only when given, no will) blocks until the
//     CONNACK or the time-out. Server certificates are verified against the
//     root CA alone, with the host name.
//  4. Subscribe(list): one SUBSCRIBE with every filter, the SUBACK awaited:
//     0, and the entries are in the subscription table (a filter given again
//     replaces its entry); a refused filter gives -1112 and leaves the table
//     as it was. Unsubscribe(list): one UNSUBSCRIBE, the UNSUBACK awaited;
//     the entries leave the table.
//  5. PublishAsync (QoS 0 or 1, never retained): 0 and the packet id (0 for
//     QoS 0) when the library took the message; -602 when its queue holds
//     kMaxQueuedMessages messages; -500 at once while disconnected (nothing
//     is kept for later). Publish: 0 once the server acknowledged (QoS 1)
//     or the message was written (QoS 0) within the time-out.
//     Disconnect: 0; no reconnect follows it until the next Connect.
//  6. An incoming message goes to the first entry of the table, in
//     ascending filter order, whose filter matches its topic
//     (mqtt::IsTopicMatch); without one it is dropped. Handlers run on the
//     library's callback thread and may call PublishAsync; a call that waits
//     for the server (Connect, Subscribe, Unsubscribe, Publish, Disconnect)
//     fails there at once with -1113.
//  7. A lost connection makes a reconnect due (the library's own reconnect
//     is off); the reconnect runner (aws_keepalive_runner.h) reconnects with
//     the stored connect options, a doubling back-off from 1 to 128 s, and
//     resubscribes the whole table in SUBSCRIBEs of at most 8 filters.
//  8. IsConnected: the MQTT session is up. Messages of the library are
//     mirrored to the controller's log by the log system (aws_logging.h),
//     the library's own error trace at zone 1.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controller/cloud/aws_network_connection.h"
#include "controller/cloud/aws_response_code.h"

namespace awsiotsdk {

// A text that MQTT can carry: valid UTF-8, no NUL, at most 65535 bytes.
class Utf8String {
 public:
  // Null for any other text.
  static std::unique_ptr<Utf8String> Create(std::string text);
  const std::string& ToStdString() const { return text_; }
  size_t Length() const { return text_.size(); }

 private:
  explicit Utf8String(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

namespace mqtt {

enum class Version { MQTT_3_1_1 = 4 };
enum class QoS { QOS0 = 0, QOS1 = 1 };

// Handler of the messages of a subscription: topic and payload as received.
// Its result is ignored.
using ApplicationCallbackHandlerPtr = std::function<ResponseCode(std::string topic_name, std::string payload)>;

class Subscription {
 public:
  // Null without a filter or a handler.
  static std::shared_ptr<Subscription> Create(std::unique_ptr<Utf8String> p_topic_name, QoS max_qos,
                                              ApplicationCallbackHandlerPtr p_app_handler);
  const std::string& GetTopic() const { return topic_; }
  QoS GetMaxQos() const { return max_qos_; }
  const ApplicationCallbackHandlerPtr& GetHandler() const { return handler_; }

 private:
  Subscription(std::string topic, QoS max_qos, ApplicationCallbackHandlerPtr handler)
      : topic_(std::move(topic)), max_qos_(max_qos), handler_(std::move(handler)) {}
  std::string topic_;
  QoS max_qos_;
  ApplicationCallbackHandlerPtr handler_;
};

// Whether `topic` belongs to the subscription `filter`: equal texts match; a
// filter without "+" and "#" matches nothing else; otherwise both are walked
// together, "#" taking the rest of the topic and "+" the topic up to its next
// "/". So a/# matches a/b/c and a/ but not a, +/b matches x/b, # everything.
// Wildcard walks log "AWS_LIB: Matching wildcards: %s to %s: " and then
// "AWS_LIB: Matched\n" or "AWS_LIB: Not matched\n" (zone 4).
bool IsTopicMatch(const std::string& filter, const std::string& topic);

}  // namespace mqtt

class MqttClient {
 public:
  // Messages the library may hold unsent before PublishAsync answers -602:
  // room for a whole shadow pass.
  static constexpr int kMaxQueuedMessages = 1024;

  // Null without a network connection. The command time-out bounds the
  // runner's reconnects and resubscriptions.
  static std::unique_ptr<MqttClient> Create(std::shared_ptr<NetworkConnection> p_network_connection,
                                            std::chrono::milliseconds mqtt_command_timeout);
  // Disconnects, stops the runner. Never from a handler.
  ~MqttClient();
  MqttClient(const MqttClient&) = delete;
  MqttClient& operator=(const MqttClient&) = delete;

  ResponseCode Connect(std::chrono::milliseconds action_response_timeout, bool is_clean_session,
                       mqtt::Version mqtt_version, std::chrono::seconds keepalive_interval,
                       std::unique_ptr<Utf8String> p_client_id, std::unique_ptr<Utf8String> p_username,
                       std::unique_ptr<Utf8String> p_password);
  ResponseCode Disconnect(std::chrono::milliseconds action_response_timeout);
  ResponseCode Subscribe(std::vector<std::shared_ptr<mqtt::Subscription>> subscription_list,
                         std::chrono::milliseconds action_response_timeout);
  ResponseCode Unsubscribe(std::vector<std::unique_ptr<Utf8String>> topic_list,
                           std::chrono::milliseconds action_response_timeout);
  ResponseCode Publish(std::unique_ptr<Utf8String> p_topic_name, mqtt::QoS qos, const std::string& payload,
                       std::chrono::milliseconds action_response_timeout);
  ResponseCode PublishAsync(std::unique_ptr<Utf8String> p_topic_name, mqtt::QoS qos, const std::string& payload,
                            uint16_t& packet_id_out);
  bool IsConnected() const;

  struct Impl;

 private:
  explicit MqttClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace awsiotsdk
