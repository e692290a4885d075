#include "controller/cloud/aws_tls_diagnosis.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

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

// A socket closed with the object.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) close(fd);
  }
};

// A TCP connection to the endpoint before `deadline`; false with `error`.
bool ConnectTcp(const Endpoint& endpoint, Clock::time_point deadline, Socket* out, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(endpoint.host.c_str(), endpoint.port.c_str(), &hints, &found);
  if (rc != 0) {
    *error = gai_strerror(rc);
    return false;
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
  *error = "no address";
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    Socket s;
    s.fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (s.fd < 0) {
      *error = strerror(errno);
      continue;
    }
    int result = connect(s.fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
    if (result == EINPROGRESS) {
      pollfd p{s.fd, POLLOUT, 0};
      const int ready = poll(&p, 1, RemainingMs(deadline));
      socklen_t length = sizeof result;
      if (ready <= 0) {
        result = ETIMEDOUT;
      } else if (getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &result, &length) != 0) {
        result = errno;
      }
    }
    if (result != 0) {
      *error = strerror(result);
      continue;
    }
    // The handshake below blocks, each read and write bounded by what is
    // left of the limit.
    const int flags = fcntl(s.fd, F_GETFL);
    const int left = RemainingMs(deadline);
    const timeval bound{left / 1000, (left % 1000) * 1000};
    if (flags < 0 || fcntl(s.fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || left == 0 ||
        setsockopt(s.fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound) != 0 ||
        setsockopt(s.fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound) != 0) {
      *error = "no time left";
      continue;
    }
    out->fd = s.fd;
    s.fd = -1;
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

  Socket connection;
  std::string error;
  if (!ConnectTcp(endpoint, deadline, &connection, &error)) return "Cannot connect: " + error + where;

  std::unique_ptr<SSL, SslDeleter> ssl(SSL_new(ctx.get()));
  if (!ssl || SSL_set_fd(ssl.get(), connection.fd) != 1) return "TLS check not possible: " + LastSslError("no session");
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
  if (left > 0 && setsockopt(connection.fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound) == 0) {
    const int read = SSL_read(ssl.get(), &byte, 1);
    if (read <= 0 && SSL_get_error(ssl.get(), read) == SSL_ERROR_SSL) {
      return "TLS refused by the server: " + LastSslError("connection closed") + where;
    }
  }
  ERR_clear_error();
  return std::string();
}

}  // namespace awsiotsdk::network
