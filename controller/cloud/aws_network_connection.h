// The cloud client's network connections (the AWS IoT Device SDK's shapes).
// The MQTT client's library opens the connection itself; a connection here
// says, anew for every connect and reconnect, where to and with which
// certificates:
//
// - OpenSSLConnection: MQTT over TLS, "ssl://endpoint:port", with the root
//   CA, the device certificate and key; the server's certificate and host
//   name are verified.
// - WebSocketConnection: MQTT over a secure WebSocket,
//   "wss://endpoint:port" + path. AWS mode (access keys): the path is "/mqtt?"
//   and an AWS Signature Version 4 presigned query made at each connect
//   (valid 86400 s), no client certificate. Azure mode: the path
//   "/$iothub/websocket" with the device certificate and key (certificate
//   constructor). The library sends "Host: endpoint:port"; that text is the
//   signed host.
//
// An endpoint must be a host name, an IPv4 address or a bracketed IPv6
// address, and the port not 0: nothing else reaches the connection's URI.
// The signature and the session token are credentials: no log line shows
// their values (util::HideCredentials).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "controller/cloud/aws_response_code.h"

namespace awsiotsdk {

// Where and how the next connect goes.
struct ConnectTarget {
  std::string uri;  // "ssl://host:port" or "wss://host:port/path?query"
  std::string root_ca_path;
  std::string device_cert_path;  // empty: no client certificate
  std::string device_key_path;
  bool verify_server = true;  // the server's certificate chain and host name
};

class NetworkConnection {
 public:
  virtual ~NetworkConnection() = default;
  // Fills `target` for the next connect: 0, or the code that stops it.
  virtual ResponseCode PrepareConnect(ConnectTarget& target) = 0;
};

// True for a host name, an IPv4 address or a bracketed IPv6 address.
bool IsValidEndpoint(const std::string& endpoint);

namespace network {

class OpenSSLConnection : public NetworkConnection {
 public:
  OpenSSLConnection(std::string endpoint, uint16_t port, std::string root_ca_location, std::string device_cert_location,
                    std::string device_private_key_location, std::chrono::milliseconds tls_handshake_timeout,
                    std::chrono::milliseconds tls_read_timeout, std::chrono::milliseconds tls_write_timeout,
                    bool server_verification_flag);
  // Checks the endpoint and port: 0 or -1114.
  ResponseCode Initialize();
  ResponseCode PrepareConnect(ConnectTarget& target) override;

 private:
  std::string endpoint_;
  uint16_t port_;
  std::string root_ca_location_;
  std::string device_cert_location_;
  std::string device_private_key_location_;
  bool server_verification_flag_;
};

class WebSocketConnection : public NetworkConnection {
 public:
  // AWS keys (no client certificate); the session token may be empty.
  WebSocketConnection(std::string endpoint, uint16_t port, std::string root_ca_location, std::string aws_region,
                      std::string aws_access_key_id, std::string aws_secret_access_key, std::string aws_session_token,
                      std::chrono::milliseconds tls_handshake_timeout, std::chrono::milliseconds tls_read_timeout,
                      std::chrono::milliseconds tls_write_timeout, bool server_verification_flag, bool is_azure);
  // Certificates (Azure IoT Hub with `is_azure`).
  WebSocketConnection(std::string endpoint, uint16_t port, std::string root_ca_location,
                      std::string device_cert_location, std::string device_private_key_location,
                      std::chrono::milliseconds tls_handshake_timeout, std::chrono::milliseconds tls_read_timeout,
                      std::chrono::milliseconds tls_write_timeout, bool server_verification_flag, bool is_azure);
  ResponseCode PrepareConnect(ConnectTarget& target) override;

  // "/mqtt?" and the presigned query for `host` at `amz_date`
  // ("20261212T183359Z"): X-Amz-Algorithm, X-Amz-Credential, X-Amz-Date,
  // X-Amz-Expires (86400), X-Amz-SignedHeaders (host), X-Amz-Signature, and,
  // when `session_token` is not empty, X-Amz-Security-Token, added after the
  // signing and percent-encoded (RFC 3986 unreserved characters kept).
  // 0, or -1012 for a malformed date.
  static ResponseCode PresignedPath(const std::string& region, const std::string& access_key_id,
                                    const std::string& secret_access_key, const std::string& session_token,
                                    const std::string& host, const std::string& amz_date, std::string& path);

 private:
  std::string endpoint_;
  uint16_t port_;
  std::string root_ca_location_;
  std::string device_cert_location_;
  std::string device_private_key_location_;
  std::string aws_region_;
  std::string aws_access_key_id_;
  std::string aws_secret_access_key_;
  std::string aws_session_token_;
  bool server_verification_flag_;
  bool is_azure_;
};

}  // namespace network
}  // namespace awsiotsdk
