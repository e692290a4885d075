#include "redfish/event_sender.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <strings.h>

#include <cpprest/http_client.h>

#include <atomic>
#include <stdexcept>

#include "common/eal_log.h"
#include "redfish/event_destination.h"
#include "redfish/http_context.h"

namespace {

using web::http::client::http_client;
using web::http::client::http_client_config;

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

// The first address the name resolves to, as a URI host (IPv6 in
// brackets); throws std::runtime_error when there is none or it is local.
std::string ResolveForPost(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || found == nullptr) throw std::runtime_error("Cannot resolve " + host + ": " + gai_strerror(rc));
  const std::string text = AddressText(found->ai_addr);
  const bool local = IsLocal(found->ai_addr);
  const bool v6 = found->ai_addr->sa_family == AF_INET6;
  freeaddrinfo(found);
  if (local) throw std::runtime_error("Refused to post to the local address " + text + " of " + host);
  return v6 ? "[" + text + "]" : text;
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

struct RedfishEventSender::Impl {
  std::string destination;
  std::string scheme;
  std::string host;       // as the name resolver takes it (no brackets)
  std::string authority;  // the "Host" header: the name and a given port
  int port = 0;
  std::string resource;  // path, query and fragment
  std::map<std::string, std::string> headers;
  pplx::cancellation_token_source cancellation;
  // Seen by the completions of posts still under way after the sender is
  // gone.
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
  std::mutex mutex;  // guards client
  std::unique_ptr<http_client> client;
};

RedfishEventSender::RedfishEventSender(const EventDestination& subscription) : impl_(std::make_unique<Impl>()) {
  impl_->destination = subscription.GetDestination();
  impl_->headers = subscription.GetHttpHeaders();
  const web::uri uri(utility::conversions::to_string_t(impl_->destination));
  impl_->scheme = uri.scheme();
  if (strcasecmp(impl_->scheme.c_str(), "http") != 0 && strcasecmp(impl_->scheme.c_str(), "https") != 0)
    throw std::invalid_argument("URI scheme must be 'http' or 'https'");
  std::string host = uri.host();
  if (host.empty()) throw std::invalid_argument("URI must contain a hostname.");
  impl_->authority = host;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  else if (host.find(':') != std::string::npos) impl_->authority = "[" + host + "]";
  impl_->host = host;
  const bool https = strcasecmp(impl_->scheme.c_str(), "https") == 0;
  impl_->port = uri.port() > 0 ? uri.port() : (https ? 443 : 80);
  if (uri.port() > 0) impl_->authority += ":" + std::to_string(uri.port());
  impl_->resource = uri.resource().to_string();
}

RedfishEventSender::~RedfishEventSender() {
  impl_->cancelled->store(true);
  impl_->cancellation.cancel();
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->client.reset();
}

void RedfishEventSender::Send(std::shared_ptr<RedfishResource> event, std::function<void(SendResult)> done) {
  pplx::task<web::http::http_response> posting;
  try {
    const std::string body = event->Get(std::make_shared<HttpContext>()).Serialize();
    eal_log(EAL_ZONE_INFO, "Sending event: %s to %s\n", body.c_str(), UriWithoutUserInfo(impl_->destination).c_str());
    // Resolved at every attempt: what was checked is what is connected.
    const std::string address = ResolveForPost(impl_->host);
    web::http::http_request request(web::http::methods::POST);
    for (const auto& [name, value] : impl_->headers) request.headers().add(name, value);
    request.headers().add(web::http::header_names::host, impl_->authority);
    request.set_body(body, "application/json");
    http_client_config config;
    config.set_max_redirects(0);
    config.set_validate_certificates(true);
    auto client = std::make_unique<http_client>(
        utility::conversions::to_string_t(impl_->scheme + "://" + address + ":" + std::to_string(impl_->port) +
                                          impl_->resource),
        config);
    std::lock_guard<std::mutex> lock(impl_->mutex);
    posting = client->request(request, impl_->cancellation.get_token());
    impl_->client = std::move(client);
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "caught exception: %s\n", e.what());
    done(SendResult::Failure);
    return;
  }
  posting.then([done = std::move(done), cancelled = impl_->cancelled](pplx::task<web::http::http_response> task) {
    SendResult result = SendResult::Failure;
    try {
      result = task.get().status_code() == web::http::status_codes::OK ? SendResult::Success : SendResult::Failure;
    } catch (const pplx::task_canceled&) {
      result = SendResult::Cancelled;
    } catch (const std::exception& e) {
      if (!cancelled->load()) eal_log(EAL_ZONE_ERROR, "caught exception: %s\n", e.what());
    }
    done(cancelled->load() ? SendResult::Cancelled : result);
  });
}

std::shared_ptr<EventSender> MakeEventSender(const std::shared_ptr<EventDestination>& subscription) {
  if (subscription->Protocol != 0) throw Http::NotImplemented();
  return std::make_shared<RedfishEventSender>(*subscription);
}
