/*
 * Builds the target (URI, certificate paths, verification flag) that the MQTT library uses for its
 * next connect. PrepareConnect checks the endpoint and port first, then assembles the URI; in AWS
 * mode it also takes the current UTC time and has PresignedPath sign a query for it. The signing
 * helpers feed one another: a canonical request is hashed, the hash goes into a string to sign,
 * and a chain of HMACs yields the key that signs it. The connection objects keep only their
 * constructor arguments, so nothing carries over from one connect to the next.
 */
#include "controller/cloud/aws_network_connection.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cctype>
#include <cstdio>
#include <ctime>

#include "common/eal_string.h"
#include "controller/cloud/aws_logging.h"
// Last: the libraries' functions are called through the loaded table.
#include "controller/cloud/cloud_libraries.h"

namespace awsiotsdk {

namespace {

using util::Logging::Log;
using util::Logging::LogLevel;

constexpr const char* kTag = "[WebSocket Wrapper]";
// Used both in the credential scope and in the signing key's derivation; the two must agree or the
// signature does not verify.
constexpr const char* kService = "iotdata";
constexpr const char* kAlgorithm = "AWS4-HMAC-SHA256";

bool IsHostName(const std::string& name) {
  if (name.empty() || name.size() > 253) return false;
  size_t label = 0;
  // The extra step at i == size() acts as a closing dot, so the last label gets the same checks.
  // In "a-.b" the dot at i = 2 finds label = 2 and name[1] == '-', and the name is refused; "a."
  // fails at the end with label 0.
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '.') {
      // Labels of 1 to 63 characters that neither begin nor end with "-".
      if (label == 0 || label > 63 || name[i - 1] == '-' || name[i - label] == '-') return false;
      label = 0;
    } else if (std::isalnum(static_cast<unsigned char>(name[i])) || name[i] == '-') {
      ++label;
    } else {
      // Refusing every other character keeps "/", "?", "@" and ":" from changing the structure of
      // the URI the name is put into.
      return false;
    }
  }
  return true;
}

// The shortest accepted text is "[::]", hence the minimum of 4. The brackets keep the address's
// colons apart from the one HostPort puts before the port.
bool IsBracketedIpv6(const std::string& name) {
  if (name.size() < 4 || name.front() != '[' || name.back() != ']') return false;
  for (size_t i = 1; i + 1 < name.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i])) && name[i] != ':' && name[i] != '.') return false;
  return true;
}

ResponseCode CheckEndpoint(const std::string& endpoint, uint16_t port) {
  if (port != 0 && IsValidEndpoint(endpoint)) return ResponseCode::SUCCESS;
  Log(LogLevel::Error, kTag, "Endpoint is not a host name or address, or the port is 0");
  return ResponseCode::NETWORK_INVALID_ENDPOINT_ERROR;
}

// Gives the text both for the URI and for the signed host. The server recomputes the signature
// from the Host header it receives, so the two must stay identical.
std::string HostPort(const std::string& endpoint, uint16_t port) { return endpoint + ":" + std::to_string(port); }

// Percent-encoding of RFC 3986: unreserved characters stay, every other byte
// becomes %XX.
std::string UriEncode(const std::string& text) {
  std::string out;
  // The unsigned type matters: a byte such as 0xE9 must be formatted as %E9, not as a
  // sign-extended negative number.
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
      out += static_cast<char>(c);
    else
      out += eal_string_format("%%%02X", c);
  }
  return out;
}

// Lower-case digits, as Signature Version 4 expects for digests and signatures, unlike the
// upper-case ones of UriEncode.
std::string Hex(const unsigned char* bytes, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += eal_string_format("%02x", bytes[i]);
  return out;
}

// Calls OpenSSL through the loaded table, so LoadCloudLibraries must have succeeded before. The
// result is 64 hex digits for the 32-byte digest.
std::string Sha256Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  return Hex(digest, length);
}

// Returns the 32 raw bytes, not hex, because each result serves as the key of the next HMAC. They
// may contain NULs, so the string is built with its length. Needs the loaded libraries, as
// Sha256Hex does.
std::string HmacSha256(const std::string& key, const std::string& text) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), mac, &length);
  return std::string(reinterpret_cast<const char*>(mac), length);
}

// Position 8 holds the "T" and position 15 the "Z"; the other fourteen must be digits.
// PresignedPath relies on this when it cuts the date from the front.
bool IsAmzDate(const std::string& date) {
  if (date.size() != 16 || date[8] != 'T' || date[15] != 'Z') return false;
  for (size_t i = 0; i < 15; ++i)
    if (i != 8 && !std::isdigit(static_cast<unsigned char>(date[i]))) return false;
  return true;
}

}  // namespace

bool IsValidEndpoint(const std::string& endpoint) { return IsHostName(endpoint) || IsBracketedIpv6(endpoint); }

namespace network {

OpenSSLConnection::OpenSSLConnection(std::string endpoint, uint16_t port, std::string root_ca_location,
                                     std::string device_cert_location, std::string device_private_key_location,
                                     std::chrono::milliseconds, std::chrono::milliseconds, std::chrono::milliseconds,
                                     bool server_verification_flag)
    : endpoint_(std::move(endpoint)),
      port_(port),
      root_ca_location_(std::move(root_ca_location)),
      device_cert_location_(std::move(device_cert_location)),
      device_private_key_location_(std::move(device_private_key_location)),
      server_verification_flag_(server_verification_flag) {}

ResponseCode OpenSSLConnection::Initialize() { return CheckEndpoint(endpoint_, port_); }

// Checks the endpoint itself, so it does not depend on an earlier Initialize. On failure the
// caller's target is left untouched.
ResponseCode OpenSSLConnection::PrepareConnect(ConnectTarget& target) {
  const ResponseCode rc = CheckEndpoint(endpoint_, port_);
  if (rc != ResponseCode::SUCCESS) return rc;
  target = ConnectTarget{"ssl://" + HostPort(endpoint_, port_), root_ca_location_, device_cert_location_,
                         device_private_key_location_, server_verification_flag_};
  return ResponseCode::SUCCESS;
}

// The certificate and key paths stay empty here, which ConnectTarget defines as no client
// certificate.
WebSocketConnection::WebSocketConnection(std::string endpoint, uint16_t port, std::string root_ca_location,
                                         std::string aws_region, std::string aws_access_key_id,
                                         std::string aws_secret_access_key, std::string aws_session_token,
                                         std::chrono::milliseconds, std::chrono::milliseconds,
                                         std::chrono::milliseconds, bool server_verification_flag, bool is_azure)
    : endpoint_(std::move(endpoint)),
      port_(port),
      root_ca_location_(std::move(root_ca_location)),
      aws_region_(std::move(aws_region)),
      aws_access_key_id_(std::move(aws_access_key_id)),
      aws_secret_access_key_(std::move(aws_secret_access_key)),
      aws_session_token_(std::move(aws_session_token)),
      server_verification_flag_(server_verification_flag),
      is_azure_(is_azure) {}

WebSocketConnection::WebSocketConnection(std::string endpoint, uint16_t port, std::string root_ca_location,
                                         std::string device_cert_location, std::string device_private_key_location,
                                         std::chrono::milliseconds, std::chrono::milliseconds,
                                         std::chrono::milliseconds, bool server_verification_flag, bool is_azure)
    : endpoint_(std::move(endpoint)),
      port_(port),
      root_ca_location_(std::move(root_ca_location)),
      device_cert_location_(std::move(device_cert_location)),
      device_private_key_location_(std::move(device_private_key_location)),
      server_verification_flag_(server_verification_flag),
      is_azure_(is_azure) {}

ResponseCode WebSocketConnection::PrepareConnect(ConnectTarget& target) {
  ResponseCode rc = CheckEndpoint(endpoint_, port_);
  if (rc != ResponseCode::SUCCESS) return rc;
  printf("WSS Handshake, Azure mode=%d\n", is_azure_ ? 1 : 0);
  fflush(stdout);

  // The Azure path, used as it stands; in AWS mode PresignedPath replaces it.
  std::string path = "/$iothub/websocket";
  if (!is_azure_) {
    // Read at each call, because the signature carries its time and expires; a reconnect must not
    // reuse an old one.
    const time_t now = time(nullptr);
    struct tm utc;
    if (gmtime_r(&now, &utc) == nullptr) {
      Log(LogLevel::Error, kTag, "Failed to get UTC Date!!");
      return ResponseCode::WEBSOCKET_GET_UTC_TIME_FAILED;
    }
    char amz_date[32];
    // strftime returns 0 when the text does not fit. The 16 characters and the NUL fit the 32
    // bytes.
    if (strftime(amz_date, sizeof amz_date, "%Y%m%dT%H%M%SZ", &utc) == 0) {
      Log(LogLevel::Error, kTag, "Failed to convert UTC date to required format!!");
      return ResponseCode::WEBSOCKET_GET_UTC_TIME_FAILED;
    }
    rc = PresignedPath(aws_region_, aws_access_key_id_, aws_secret_access_key_, aws_session_token_,
                       HostPort(endpoint_, port_), amz_date, path);
    if (rc != ResponseCode::SUCCESS) return rc;
  }
  target = ConnectTarget{"wss://" + HostPort(endpoint_, port_) + path, root_ca_location_, device_cert_location_,
                         device_private_key_location_, server_verification_flag_};
  return ResponseCode::SUCCESS;
}

// Takes the date as an argument instead of reading the clock, so equal inputs give an equal path.
// The path is assigned only at the end; on an error it keeps its old value.
ResponseCode WebSocketConnection::PresignedPath(const std::string& region, const std::string& access_key_id,
                                                const std::string& secret_access_key, const std::string& session_token,
                                                const std::string& host, const std::string& amz_date,
                                                std::string& path) {
  if (!IsAmzDate(amz_date)) {
    Log(LogLevel::Error, kTag, "Failed to convert UTC date to required format!!");
    return ResponseCode::WEBSOCKET_GET_UTC_TIME_FAILED;
  }
  // The signature's digests.
  std::string unavailable;
  // Must come before the first Sha256Hex or HmacSha256 below.
  if (!::amb::LoadCloudLibraries(&unavailable)) {
    Log(LogLevel::Error, kTag, "Unable to sign the WebSocket address: %s", unavailable.c_str());
    return ResponseCode::WEBSOCKET_GEN_CLIENT_KEY_ERROR;
  }
  const std::string date_stamp = amz_date.substr(0, 8);
  Log(LogLevel::Debug, kTag, "AmzDate: %s  DateStamp: %s", amz_date.c_str(), date_stamp.c_str());
  Log(LogLevel::Debug, kTag, "Region: %s", region.c_str());

  // For 20261212T183359Z and region eu-west-1 this gives
  // "20261212/eu-west-1/iotdata/aws4_request". The query carries it encoded, with %2F for each
  // slash, while the string to sign takes it plain.
  const std::string scope = date_stamp + "/" + region + "/" + kService + "/aws4_request";
  const std::string scope_encoded = UriEncode(scope);
  Log(LogLevel::Debug, kTag, "Credential Scope: %s", scope.c_str());
  Log(LogLevel::Debug, kTag, "Credential Scope Url Encoded: %s", scope_encoded.c_str());

  // The canonical query must list its parameters sorted by name, and the same text is sent. A new
  // signed parameter has to go in at its sorted place.
  std::string query = std::string("X-Amz-Algorithm=") + kAlgorithm;
  query += "&X-Amz-Credential=" + UriEncode(access_key_id) + "%2F" + scope_encoded;
  query += "&X-Amz-Date=" + amz_date;
  query += "&X-Amz-Expires=86400";
  query += "&X-Amz-SignedHeaders=host";
  Log(LogLevel::Debug, kTag, "CanonicalQuery: %s", query.c_str());

  const std::string headers = "host:" + host;
  Log(LogLevel::Debug, kTag, "CanonicalHeaders: %s", headers.c_str());
  // Line order is fixed: method, path, query, headers, an empty line that closes the headers, the
  // signed header names, the payload's digest. One differing byte changes the signature.
  const std::string request = "GET\n/mqtt\n" + query + "\n" + headers + "\n\nhost\n" + Sha256Hex("");
  Log(LogLevel::Debug, kTag, "CanonicalRequest: %s", request.c_str());
  const std::string to_sign = std::string(kAlgorithm) + "\n" + amz_date + "\n" + scope + "\n" + Sha256Hex(request);
  Log(LogLevel::Debug, kTag, "StringToSign: %s", to_sign.c_str());

  // Each step narrows the key: to the day, the region, the service, then the request type. The
  // order must match the scope's, since the server derives the same key from it.
  std::string key = HmacSha256("AWS4" + secret_access_key, date_stamp);
  key = HmacSha256(key, region);
  key = HmacSha256(key, kService);
  key = HmacSha256(key, "aws4_request");
  const std::string signature = HmacSha256(key, to_sign);

  // Appended only now, since the signature covers the query as it stood before this line.
  query += "&X-Amz-Signature=" + Hex(reinterpret_cast<const unsigned char*>(signature.data()), signature.size());
  // The token is not signed; a Base64 "+" or "/" would not survive a query
  // unencoded ("+" reads as a blank).
  if (!session_token.empty()) query += "&X-Amz-Security-Token=" + UriEncode(session_token);
  Log(LogLevel::Debug, kTag, "CompletedCanonicalQuery: %s", query.c_str());
  path = "/mqtt?" + query;
  return ResponseCode::SUCCESS;
}

}  // namespace network
}  // namespace awsiotsdk
