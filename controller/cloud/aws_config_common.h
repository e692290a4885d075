// The cloud connection's configuration file ("MQTT.cfg", or "MQTT.json"):
// one JSON object read into process-wide settings. Read once by the cloud
// connection's start-up, before any thread that uses the settings starts.
//
// Keys in reading order (required unless marked optional): "endpoint",
// "mqtt_port", "https_port", "greengrass_discovery_port",
// "root_ca_relative_path", "device_certificate_relative_path",
// "device_private_key_relative_path", "client_id", "thing_name",
// "aws_region", "aws_access_key_id", "aws_secret_access_key",
// "aws_session_token", "username" (optional), "password" (optional),
// "mqtt_command_timeout_msecs", "tls_handshake_timeout_msecs",
// "tls_read_timeout_msecs", "tls_write_timeout_msecs",
// "keepalive_interval_secs", "minimum_reconnect_interval_secs",
// "maximum_reconnect_interval_secs", "maximum_outgoing_action_queue_length",
// "maximum_acks_to_wait_for", "is_clean_session",
// "action_processing_rate_hz", "discover_action_timeout_msecs",
// "mqtt_prefix" (optional, empty), "extended_debug_enabled",
// "use_websockets", "greengrass" (optional booleans, false).
//
// Numbers are JSON integers without sign that fit in 32 bits (8883.0, -1
// and 4294967296 have the wrong type); the ports keep the low 16 bits. The
// path keys are stored as the base directory, "/" and the value; the base
// directory is the file's directory for an absolute path (the working
// directory for a file directly under "/"), else the working directory, in
// which a relative path is looked up.
//
// A required key that is missing (-800) or of the wrong type (-801) is
// reported and ends the reading: the keys after it keep their values. An
// optional key never fails. A file that cannot be opened gives -100, one that
// is not JSON -802; the report names the parser's error id and byte offset,
// never the file's text. Secrets (the secret access key, the session token,
// the password) are never logged.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "controller/cloud/aws_response_code.h"

namespace awsiotsdk {

class ConfigCommon {
 public:
  static nlohmann::json sdk_config_json_;
  static std::string endpoint_;
  static uint16_t endpoint_mqtt_port_;
  static uint16_t endpoint_https_port_;
  static uint16_t endpoint_greengrass_discovery_port_;
  static std::string root_ca_path_;
  static std::string client_cert_path_;
  static std::string client_key_path_;
  static std::string base_client_id_;
  static std::string thing_name_;
  static std::string aws_region_;
  static std::string aws_access_key_id_;
  static std::string aws_secret_access_key_;
  static std::string aws_session_token_;
  static std::string username_;
  static bool is_username_specified_;
  static std::string password_;
  static bool is_password_specified_;
  static std::chrono::milliseconds mqtt_command_timeout_;
  static std::chrono::milliseconds tls_handshake_timeout_;
  static std::chrono::milliseconds tls_read_timeout_;
  static std::chrono::milliseconds tls_write_timeout_;
  static std::chrono::seconds keep_alive_timeout_secs_;
  static std::chrono::seconds minimum_reconnect_interval_;
  static std::chrono::seconds maximum_reconnect_interval_;
  static size_t maximum_outgoing_action_queue_length_;
  static size_t max_pending_acks_;
  static bool is_clean_session_;
  static uint32_t action_processing_rate_hz_;
  static std::chrono::milliseconds discover_action_timeout_;
  static std::string mqtt_prefix_;
  // Read by the client's reconnect runner while it runs.
  static std::atomic<bool> extended_debug_enabled_;
  static bool use_websockets_;
  static bool greengrass_;

  // Reads the file at `config_file_path` (absolute, or relative to the
  // working directory) as far as it is valid; 0 on success.
  static ResponseCode InitializeCommon(const std::string& config_file_path);
  // The first required key that `document` lacks or holds with another
  // type than the reading takes ("" when it has them all): a document
  // that names one would not connect. Nothing is stored.
  static std::string UnusableRequiredKey(const nlohmann::json& document);
  // Reports a failed key through the log system (tag "[Sample Config]") and
  // on standard output, without a line break after it.
  static void LogParseError(ResponseCode code, const std::string& key);
};

}  // namespace awsiotsdk
