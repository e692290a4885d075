#include "redfish/event_sender.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <strings.h>

#include <utility>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cpprest/base_uri.h>

#include <atomic>
#include <optional>
#include <stdexcept>

#include "common/eal_log.h"
#include "redfish/event_destination.h"
#include "redfish/http_context.h"
#include "redfish/http_listener.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// The address text of a resolved entry (IPv6 without brackets).
std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  else if (address->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  return text;
}

// Loopback and unspecified addresses (IPv4-mapped forms included): the
// device's own services listen there.
bool IsLocal(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
    return a == 0 || (a >> 24) == 127;
  }
  if (address->sa_family != AF_INET6) return true;
  const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
  if (IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_UNSPECIFIED(&a)) return true;
  return IN6_IS_ADDR_V4MAPPED(&a) && (a.s6_addr[12] == 127 || (a.s6_addr[12] | a.s6_addr[13] | a.s6_addr[14] |
                                                                a.s6_addr[15]) == 0);
}

// The first address the name resolves to; throws std::runtime_error when
// there is none or it is local.
asio::ip::address ResolveForPost(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || found == nullptr) throw std::runtime_error("Cannot resolve " + host + ": " + gai_strerror(rc));
  const std::string text = AddressText(found->ai_addr);
  const bool local = IsLocal(found->ai_addr);
  freeaddrinfo(found);
  if (local) throw std::runtime_error("Refused to post to the local address " + text + " of " + host);
  return asio::ip::make_address(text);
}

// The TLS side of the https posts: the machine's trusted authorities, the
// peer checked. Throws std::runtime_error when they cannot be read.
std::shared_ptr<asio::ssl::context> MakeTlsContext() {
  auto tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  boost::system::error_code ec;
  tls->set_default_verify_paths(ec);
  if (ec) throw std::runtime_error(ec.message());
  tls->set_verify_mode(asio::ssl::verify_peer);
  return tls;
}

}  // namespace

std::string UriWithoutUserInfo(const std::string& uri) {
  const size_t scheme = uri.find("://");
  if (scheme == std::string::npos) return uri;
  const size_t start = scheme + 3;
  const size_t end = uri.find_first_of("/?#", start);
  const size_t at = uri.rfind('@', end == std::string::npos ? std::string::npos : end);
  if (at == std::string::npos || at < start) return uri;
  return uri.substr(0, start) + uri.substr(at + 1);
}

namespace {

// One post: connect to the checked address, the TLS handshake for https
// (the destination's name for SNI, the certificate checked against that
// name or, for an address, against that address), the request, and the
// status line of the answer. Everything runs on a strand of the worker
// pool; the whole post has one deadline.
class Post : public std::enable_shared_from_this<Post> {
 public:
  using Done = std::function<void(EventSender::SendResult)>;

  // `tls`: the sender's TLS context for https, empty for http.
  Post(const asio::ip::address& address, int port, const std::string& host, std::shared_ptr<asio::ssl::context> tls,
       std::shared_ptr<std::atomic<bool>> cancelled)
      : strand_(asio::make_strand(HttpIoService())),
        endpoint_(address, static_cast<unsigned short>(port)),
        host_(host),
        https_(tls != nullptr),
        tls_(std::move(tls)),
        cancelled_(std::move(cancelled)) {}

  // Prepares the TLS side; false (logged) when it cannot be set up.
  bool Prepare() {
    if (!https_) {
      tcp_.emplace(strand_);
      return true;
    }
    boost::system::error_code ec;
    ssl_.emplace(strand_, *tls_);
    SSL* ssl = ssl_->native_handle();
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    asio::ip::make_address(host_, ec);
    const bool literal = !ec;
    const int set = literal ? X509_VERIFY_PARAM_set1_ip_asc(param, host_.c_str())
                            : X509_VERIFY_PARAM_set1_host(param, host_.c_str(), host_.size());
    // A name goes in the handshake (SNI); an address does not.
    if (set != 1 || (!literal && SSL_set_tlsext_host_name(ssl, host_.c_str()) != 1)) {
      eal_log(EAL_ZONE_ERROR, "caught exception: cannot check the certificate of %s\n", host_.c_str());
      return false;
    }
    return true;
  }

  void Start(http::request<http::string_body> request, Done done) {
    request_ = std::move(request);
    done_ = std::move(done);
    asio::dispatch(strand_, [self = shared_from_this()] {
      self->Layer().expires_after(kPostTimeout);
      self->Layer().async_connect(self->endpoint_, [self](beast::error_code ec) { self->Connected(ec); });
    });
  }

  // Ends the post under way: its result is Cancelled.
  void Cancel() {
    asio::dispatch(strand_, [self = shared_from_this()] {
      self->cancelledHere_ = true;
      boost::system::error_code ignored;
      self->Layer().socket().shutdown(tcp::socket::shutdown_both, ignored);
      self->Layer().socket().close(ignored);
    });
  }

 private:
  static constexpr std::chrono::seconds kPostTimeout{30};

  beast::tcp_stream& Layer() { return https_ ? beast::get_lowest_layer(*ssl_) : *tcp_; }

  void Connected(beast::error_code ec) {
    if (ec) return Finish(ec);
    if (!https_) return Write();
    ssl_->async_handshake(asio::ssl::stream_base::client,
                          [self = shared_from_this()](beast::error_code e) { e ? self->Finish(e) : self->Write(); });
  }

  void Write() {
    auto written = [self = shared_from_this()](beast::error_code ec, size_t) { ec ? self->Finish(ec) : self->Read(); };
    if (https_) http::async_write(*ssl_, request_, written);
    else http::async_write(*tcp_, request_, written);
  }

  void Read() {
    parser_.body_limit(64 * 1024);
    auto read = [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->Finish(ec);
      self->status_ = self->parser_.get().result_int();
      self->Finish({});
    };
    if (https_) http::async_read_header(*ssl_, buffer_, parser_, read);
    else http::async_read_header(*tcp_, buffer_, parser_, read);
  }

  void Finish(beast::error_code ec) {
    boost::system::error_code ignored;
    Layer().socket().close(ignored);
    EventSender::SendResult result = EventSender::SendResult::Failure;
    if (cancelledHere_ || cancelled_->load()) {
      result = EventSender::SendResult::Cancelled;
    } else if (ec) {
      eal_log(EAL_ZONE_ERROR, "caught exception: %s\n", ec.message().c_str());
    } else if (status_ == 200) {
      result = EventSender::SendResult::Success;
    }
    Done done = std::move(done_);
    if (done) done(result);
  }

  asio::strand<asio::io_context::executor_type> strand_;
  tcp::endpoint endpoint_;
  std::string host_;
  bool https_;
  std::shared_ptr<asio::ssl::context> tls_;
  std::optional<beast::tcp_stream> tcp_;
  std::optional<beast::ssl_stream<beast::tcp_stream>> ssl_;
  http::request<http::string_body> request_;
  beast::flat_buffer buffer_;
  http::response_parser<http::string_body> parser_;
  unsigned status_ = 0;
  bool cancelledHere_ = false;
  Done done_;
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

}  // namespace

struct RedfishEventSender::Impl {
  std::string destination;
  bool https = false;
  std::string host;       // as the name resolver takes it (no brackets)
  std::string authority;  // the "Host" header: the name and a given port
  int port = 0;
  std::string target;  // path and query
  std::map<std::string, std::string> headers;
  // For https, made at the first post (again after one that could not be
  // made); every post holds it.
  std::shared_ptr<asio::ssl::context> tls;
  // Seen by the completions of posts still under way after the sender is
  // gone.
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
  std::mutex mutex;  // guards post and tls
  std::weak_ptr<Post> post;
};

RedfishEventSender::RedfishEventSender(const EventDestination& subscription) : impl_(std::make_unique<Impl>()) {
  impl_->destination = subscription.GetDestination();
  impl_->headers = subscription.GetHttpHeaders();
  const web::uri uri(utility::conversions::to_string_t(impl_->destination));
  const std::string scheme = uri.scheme();
  if (strcasecmp(scheme.c_str(), "http") != 0 && strcasecmp(scheme.c_str(), "https") != 0)
    throw std::invalid_argument("URI scheme must be 'http' or 'https'");
  std::string host = uri.host();
  if (host.empty()) throw std::invalid_argument("URI must contain a hostname.");
  impl_->authority = host;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  else if (host.find(':') != std::string::npos) impl_->authority = "[" + host + "]";
  impl_->host = host;
  impl_->https = strcasecmp(scheme.c_str(), "https") == 0;
  impl_->port = uri.port() > 0 ? uri.port() : (impl_->https ? 443 : 80);
  if (uri.port() > 0) impl_->authority += ":" + std::to_string(uri.port());
  const std::string path = uri.path();
  const std::string query = uri.query();
  impl_->target = (path.empty() ? "/" : path) + (query.empty() ? "" : "?" + query);
}

RedfishEventSender::~RedfishEventSender() {
  impl_->cancelled->store(true);
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (const std::shared_ptr<Post> post = impl_->post.lock()) post->Cancel();
}

void RedfishEventSender::Send(std::shared_ptr<RedfishResource> event, std::function<void(SendResult)> done) {
  std::shared_ptr<Post> post;
  http::request<http::string_body> request;
  try {
    const std::string body = event->Get(std::make_shared<HttpContext>()).Serialize();
    eal_log(EAL_ZONE_INFO, "Sending event: %s to %s\n", body.c_str(), UriWithoutUserInfo(impl_->destination).c_str());
    // Resolved at every attempt: what was checked is what is connected.
    const asio::ip::address address = ResolveForPost(impl_->host);
    request = http::request<http::string_body>(http::verb::post, impl_->target, 11);
    request.set(http::field::host, impl_->authority);
    for (const auto& [name, value] : impl_->headers) request.set(name, value);
    request.set(http::field::content_type, "application/json");
    request.keep_alive(false);
    request.body() = body;
    request.prepare_payload();
    std::shared_ptr<asio::ssl::context> tls;
    if (impl_->https) {
      std::lock_guard<std::mutex> lock(impl_->mutex);
      if (!impl_->tls) impl_->tls = MakeTlsContext();
      tls = impl_->tls;
    }
    post = std::make_shared<Post>(address, impl_->port, impl_->host, std::move(tls), impl_->cancelled);
    if (!post->Prepare()) throw std::runtime_error("the TLS connection cannot be prepared");
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "caught exception: %s\n", e.what());
    done(SendResult::Failure);
    return;
  }
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->post = post;
  post->Start(std::move(request), std::move(done));
}

std::shared_ptr<EventSender> MakeEventSender(const std::shared_ptr<EventDestination>& subscription) {
  if (subscription->Protocol != 0) throw Http::NotImplemented();
  return std::make_shared<RedfishEventSender>(*subscription);
}
