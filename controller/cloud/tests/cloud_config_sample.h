// A whole cloud connection configuration (MQTT.cfg) for the tests: every
// key the connection reads, with the values of a device of AWS IoT Core.
#pragma once

#include <nlohmann/json.hpp>

namespace amb::cloudtest {

inline nlohmann::json CloudConfigSample() {
  return nlohmann::json::parse(R"({
    "endpoint": "a1b2c3-ats.iot.us-east-1.amazonaws.com", "mqtt_port": 8883, "https_port": 443,
    "greengrass_discovery_port": 8443, "root_ca_relative_path": "certs/root-CA.crt",
    "device_certificate_relative_path": "certs/device.crt", "device_private_key_relative_path": "certs/device.key",
    "client_id": "c1", "thing_name": "t1", "aws_region": "us-east-1", "aws_access_key_id": "AKIDEXAMPLE",
    "aws_secret_access_key": "secret-of-the-test", "aws_session_token": "",
    "mqtt_command_timeout_msecs": 20000, "tls_handshake_timeout_msecs": 5000, "tls_read_timeout_msecs": 4000,
    "tls_write_timeout_msecs": 3000, "keepalive_interval_secs": 600, "minimum_reconnect_interval_secs": 1,
    "maximum_reconnect_interval_secs": 128, "maximum_outgoing_action_queue_length": 32,
    "maximum_acks_to_wait_for": 10, "is_clean_session": true, "action_processing_rate_hz": 5,
    "discover_action_timeout_msecs": 300000 })");
}

// What the certificate service answers for the certificate `id`: the
// configuration, with the certificate's and the key's PEM texts in the
// members that name their files.
inline nlohmann::json CertificateServiceReply(const std::string& id, const std::string& certificate,
                                              const std::string& key) {
  nlohmann::json reply = CloudConfigSample();
  reply["certificateId"] = id;
  reply["device_certificate_relative_path"] = certificate;
  reply["device_private_key_relative_path"] = key;
  return reply;
}

}  // namespace amb::cloudtest
