#include "controller/cloud/aws_tls_diagnosis.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/api_sock.h"
// Last: the libraries' functions are called through the loaded table.
#include "controller/cloud/cloud_libraries.h"

namespace awsiotsdk::network {

namespace {

using Clock = std::chrono::steady_clock;

// After a handshake that looked sound, how long the check waits for a
// late refusal of the server (TLS 1.3 refuses a client certificate after
// the client finished).
constexpr std::chrono::milliseconds kLateAlert{1000};

struct Endpoint {
  std::string host;
  std::string port;
};

// Host and port of "ssl://host:port" or "wss://host:port/path" ("[v6]" for
// IPv6); false for other schemes.
bool TlsEndpoint(const std::string& uri, Endpoint* endpoint) {
  if (!uri.starts_with("ssl://") && !uri.starts_with("wss://")) return false;
  const size_t at = 6;
  const size_t end = uri.find('/', at);
  const std::string authority = uri.substr(at, end == std::string::npos ? std::string::npos : end - at);
  const size_t colon = authority.rfind(':');
  if (colon == std::string::npos || colon + 1 == authority.size()) return false;
  std::string host = authority.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) return false;
  *endpoint = {host, authority.substr(colon + 1)};
  return true;
}

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The addresses of the endpoint, looked up before `deadline`; false with
// `error`. The resolver has time-outs of its own (resolv.conf) that add up
// to far more than the check may take: the lookup runs in a thread of its
// own, which the check leaves to finish alone once the deadline has passed.
bool LookUp(const Endpoint& endpoint, Clock::time_point deadline, AmbStreamAddressList* out, std::string* error) {
  struct Lookup {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    int rc = 0;
    AmbStreamAddressList addresses;
  };
  auto lookup = std::make_shared<Lookup>();
  try {
    std::thread([lookup, host = endpoint.host, port = endpoint.port] {
      AmbStreamAddressList addresses;
      const int rc = ResolveStreamAddresses(3, 0, host.c_str(), port.c_str(), addresses);
      std::lock_guard<std::mutex> lock(lookup->mutex);
      lookup->rc = rc;
      lookup->addresses = std::move(addresses);
      lookup->done = true;
      lookup->done_cv.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    *error = e.what();
    return false;
  }
  std::unique_lock<std::mutex> lock(lookup->mutex);
  if (!lookup->done_cv.wait_until(lock, deadline, [&] { return lookup->done; })) {
    *error = "name lookup timed out";
    return false;
  }
  if (lookup->rc != 0) {
    *error = gai_strerror(lookup->rc);
    return false;
  }
  *out = std::move(lookup->addresses);
  return true;
}

// A TCP connection to the endpoint before `deadline`; false with `error`.
bool ConnectTcp(const Endpoint& endpoint, Clock::time_point deadline, cAmbStreamSock* out, std::string* error) {
  AmbStreamAddressList addresses;
  if (!LookUp(endpoint, deadline, &addresses, error)) return false;
  *error = "no address";
  for (const AmbStreamAddress& address : addresses) {
    out->SetConnectTimeout(RemainingMs(deadline));
    if (!out->Connect(address, false)) {
      *error = strerror(errno);
      continue;
    }
    // The handshake below blocks, each read and write bounded by what is
    // left of the limit.
    const int left = RemainingMs(deadline);
    const timeval bound{left / 1000, (left % 1000) * 1000};
    if (left == 0 || setsockopt(out->GetFd(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound) != 0 ||
        setsockopt(out->GetFd(), SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound) != 0) {
      out->Close();
      *error = "no time left";
      continue;
    }
    return true;
  }
  return false;
}

// The reason of the last error in this thread's OpenSSL queue (which is
// emptied), or `fallback`.
std::string LastSslError(const char* fallback) {
  const unsigned long code = ERR_peek_last_error();
  const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
  ERR_clear_error();
  return reason != nullptr ? reason : fallback;
}

struct CtxDeleter {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslDeleter {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct X509Deleter {
  void operator()(X509* x) const { X509_free(x); }
};

}  // namespace

std::string OpenSslErrorReason(const std::string& line) {
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // "<thread>:error:<code>:<library>:<function>:<reason>:<file>:<line>:..."
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    const size_t colon = text.find(':', start);
    fields.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  if (fields.size() >= 6 && fields[1] == "error" && !fields[5].empty()) return fields[5];
  return text;
}

std::string DiagnoseTlsConnection(const ConnectTarget& target, std::chrono::milliseconds limit) {
  Endpoint endpoint;
  if (!TlsEndpoint(target.uri, &endpoint)) return std::string();
  const std::string where = " (" + endpoint.host + ":" + endpoint.port + ")";
  const auto deadline = Clock::now() + limit;
  std::string unavailable;
  if (!::amb::LoadCloudLibraries(&unavailable)) return "TLS check not possible: " + unavailable;

  std::unique_ptr<SSL_CTX, CtxDeleter> ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) return "TLS check not possible: " + LastSslError("no context");
  // The chain is verified (and the result kept) without ending the
  // handshake, so that the result can be read afterwards.
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
  if (SSL_CTX_load_verify_locations(ctx.get(), target.root_ca_path.c_str(), nullptr) != 1) {
    ERR_clear_error();
    return "Cannot use the root CA file " + target.root_ca_path;
  }
  if (!target.device_cert_path.empty()) {
    if (SSL_CTX_use_certificate_chain_file(ctx.get(), target.device_cert_path.c_str()) != 1) {
      ERR_clear_error();
      return "Cannot use the device certificate file " + target.device_cert_path;
    }
    if (SSL_CTX_use_PrivateKey_file(ctx.get(), target.device_key_path.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(ctx.get()) != 1) {
      ERR_clear_error();
      return "Cannot use the device key file " + target.device_key_path;
    }
  }

  cAmbStreamSock connection;
  std::string error;
  if (!ConnectTcp(endpoint, deadline, &connection, &error)) return "Cannot connect: " + error + where;

  std::unique_ptr<SSL, SslDeleter> ssl(SSL_new(ctx.get()));
  if (!ssl || SSL_set_fd(ssl.get(), connection.GetFd()) != 1) return "TLS check not possible: " + LastSslError("no session");
  in6_addr address{};
  const bool literal = inet_pton(AF_INET, endpoint.host.c_str(), &address) == 1 ||
                       inet_pton(AF_INET6, endpoint.host.c_str(), &address) == 1;
  // As the connection does: the name, or else the address, of the endpoint
  // must be in the certificate.
  if (literal) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), endpoint.host.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl.get(), endpoint.host.c_str());
    SSL_set1_host(ssl.get(), endpoint.host.c_str());
  }
  const int handshake = SSL_connect(ssl.get());
  const std::unique_ptr<X509, X509Deleter> peer(SSL_get1_peer_certificate(ssl.get()));
  const long verified = SSL_get_verify_result(ssl.get());
  if (peer && target.verify_server && verified != X509_V_OK) {
    ERR_clear_error();
    return std::string("Server certificate refused: ") + X509_verify_cert_error_string(verified) + where;
  }
  if (handshake != 1) return "TLS handshake failed: " + LastSslError("connection closed") + where;
  // A server that refuses the client's certificate may say so only now.
  const int left = std::min(RemainingMs(deadline), static_cast<int>(kLateAlert.count()));
  const timeval bound{left / 1000, (left % 1000) * 1000};
  char byte;
  if (left > 0 && setsockopt(connection.GetFd(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound) == 0) {
    const int read = SSL_read(ssl.get(), &byte, 1);
    if (read <= 0 && SSL_get_error(ssl.get(), read) == SSL_ERROR_SSL) {
      return "TLS refused by the server: " + LastSslError("connection closed") + where;
    }
  }
  ERR_clear_error();
  return std::string();
}

}  // namespace awsiotsdk::network
