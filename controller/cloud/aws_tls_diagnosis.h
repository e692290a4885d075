// Why a TLS connection of the cloud client fails. The MQTT library reports
// every failed TLS connect alike ("TCP/TLS connect failure"), and checks the
// server's host name itself after the handshake, so its error trace never
// names it. After the first such failure of a streak of failed attempts
// the client asks OpenSSL once more, without holding its own locks, with
// the same root CA, device certificate and host name: the verification
// result of the server's certificate (expired, another host, an unknown
// CA), the handshake's error, or why no connection was made at all.
#pragma once

#include <chrono>
#include <string>

#include "controller/cloud/aws_network_connection.h"

namespace awsiotsdk::network {

// One line for the log: "Server certificate refused: certificate has
// expired (localhost:8883)", "TLS handshake failed: ...", "Cannot connect:
// Connection refused (...)", "Cannot use the ... file"; empty for a target
// that is not TLS ("ssl://", "wss://") or one whose handshake and
// certificate are sound. The whole check ends within `limit` (a name lookup
// still running then is left to finish in the background).
std::string DiagnoseTlsConnection(const ConnectTarget& target, std::chrono::milliseconds limit);

// The reason of one line of OpenSSL's error queue as the library's SSL error
// callback hands it ("...:error:0A000086:SSL routines:...:certificate verify
// failed:file:line:" gives "certificate verify failed"); the line itself,
// without its line break, when it has another form.
std::string OpenSslErrorReason(const std::string& line);

}  // namespace awsiotsdk::network
