// The HTTP library's listener. This is one of the two files that include the
// library's headers (compiling them takes seconds).
#include "redfish/http_listener.h"

#include <cpprest/containerstream.h>
#include <cpprest/http_listener.h>
#include <pplx/threadpool.h>

#include <atomic>
#include <cstring>
#include <future>
#include <stdexcept>

#include "redfish/http_validate.h"

namespace {

std::atomic<long long> g_bodyTimeoutMs{30000};

using web::http::http_request;

// The listener serves the whole port, so that a path outside "/redfish" gets
// the service's own 404 answer rather than the library's.
std::string ListenRoot(const std::string& address) {
  const size_t scheme = address.find("://");
  const size_t path = address.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return (path == std::string::npos ? address : address.substr(0, path)) + "/";
}

HttpRequest::BodyStatus ReadBody(http_request request, size_t limit, std::string& out) {
  const web::http::http_headers& headers = request.headers();
  if (headers.has(web::http::header_names::content_length) && headers.content_length() > limit)
    return HttpRequest::BodyStatus::TooLarge;
  concurrency::streams::istream stream = request.body();
  if (!stream.is_valid()) {
    out.clear();
    return HttpRequest::BodyStatus::Ok;
  }
  // The read may end after the wait gave up: it then fills state that only
  // the continuation still holds.
  struct State {
    concurrency::streams::container_buffer<std::string> buffer;
    std::promise<size_t> done;
  };
  auto state = std::make_shared<State>();
  std::future<size_t> done = state->done.get_future();
  stream.read(state->buffer, limit + 1).then([state](pplx::task<size_t> t) {
    try {
      state->done.set_value(t.get());
    } catch (...) {
      state->done.set_exception(std::current_exception());
    }
  });
  if (done.wait_for(std::chrono::milliseconds(g_bodyTimeoutMs.load())) != std::future_status::ready)
    return HttpRequest::BodyStatus::Failed;
  size_t n = 0;
  try {
    n = done.get();
  } catch (...) {
    return HttpRequest::BodyStatus::Failed;
  }
  if (n > limit) return HttpRequest::BodyStatus::TooLarge;
  // The buffer grows ahead of the data: only the first n bytes were read.
  out = state->buffer.collection().substr(0, n);
  return HttpRequest::BodyStatus::Ok;
}

// The body in pieces as the connection delivers it; each piece must come
// within the body time-out. A read that gave up may still complete later:
// it then fills the shared state, never the caller's buffer.
HttpRequest::BodyStream StreamBody(const http_request& request) {
  struct State {
    concurrency::streams::streambuf<uint8_t> buffer;
    std::vector<uint8_t> piece;
    bool failed = false;
  };
  auto state = std::make_shared<State>();
  concurrency::streams::istream stream = request.body();
  if (stream.is_valid()) state->buffer = stream.streambuf();
  return [state](char* out, size_t size) -> long {
    if (state->failed) return -1;
    if (!state->buffer || size == 0) return 0;
    auto piece = std::make_shared<std::vector<uint8_t>>(std::min<size_t>(size, 64 * 1024));
    auto done = std::make_shared<std::promise<size_t>>();
    std::future<size_t> result = done->get_future();
    state->buffer.getn(piece->data(), piece->size()).then([piece, done](pplx::task<size_t> t) {
      try {
        done->set_value(t.get());
      } catch (...) {
        done->set_exception(std::current_exception());
      }
    });
    size_t n = 0;
    try {
      if (result.wait_for(std::chrono::milliseconds(g_bodyTimeoutMs.load())) != std::future_status::ready)
        throw std::runtime_error("body time-out");
      n = result.get();
    } catch (...) {
      state->failed = true;
      return -1;
    }
    std::memcpy(out, piece->data(), n);
    return static_cast<long>(n);
  };
}

HttpRequest MakeRequest(const http_request& r) {
  HttpRequest request;
  request.method = r.method();
  const web::uri& uri = r.request_uri();
  request.uri = uri.resource().to_string();
  request.path = uri.path();
  request.query = uri.query();
  request.scheme = uri.scheme().empty() ? "http" : uri.scheme();
  request.versionMajor = r.http_version().major;
  request.versionMinor = r.http_version().minor;
  for (const auto& [name, value] : r.headers()) request.headers.Set(name, value);
  request.bodyReader = [r](size_t limit, std::string& body) { return ReadBody(r, limit, body); };
  request.bodyStream = StreamBody(r);
  return request;
}

// A client that asks for "Connection: close" gets its connection closed
// after the answer; the answer says so, or a client that pools connections
// sends its next request into the closing one.
bool WantsClose(const HttpRequest& request) {
  const std::string* connection = request.headers.Find("Connection");
  if (connection == nullptr) return false;
  for (std::string_view option : SplitHeaderList(*connection, ','))
    if (EqualsIgnoreCase(option.substr(0, option.find_last_not_of(' ') + 1), "close")) return true;
  return false;
}

web::http::http_response MakeReply(HttpResponse& response, bool head) {
  web::http::http_response reply(static_cast<web::http::status_code>(response.status));
  for (const auto& [name, value] : response.headers.Fields()) reply.headers()[name] = value;
  if (!response.body.empty() && !head) {
    const std::string type = response.headers.Get("Content-Type");
    reply.set_body(std::move(response.body), type.empty() ? "application/octet-stream" : type);
  }
  return reply;
}

}  // namespace

struct HttpListener::Impl {
  web::http::experimental::listener::http_listener listener;
  explicit Impl(const std::string& root) : listener(web::uri(root)) {}
};

HttpListener::HttpListener(std::string address, Handler handler)
    : address_(std::move(address)), handler_(std::move(handler)) {}

HttpListener::~HttpListener() { Close(); }

std::string HttpListener::Path() const {
  const std::string root = ListenRoot(address_);
  const std::string path = address_.size() >= root.size() ? address_.substr(root.size() - 1) : "/";
  return path.empty() ? "/" : path;
}

void HttpListener::Open() {
  if (impl_) return;
  const std::string root = ListenRoot(address_);
  const size_t colon = root.rfind(':');
  const std::string port = colon == std::string::npos ? "" : root.substr(colon + 1, root.size() - colon - 2);
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(port) == 0 || std::stoi(port) > 65535)
    throw std::invalid_argument("invalid listener address " + address_);
  auto impl = std::make_unique<Impl>(root);
  auto serve = [this](http_request r) {
    HttpResponse response;
    const HttpRequest request = MakeRequest(r);
    try {
      handler_(request, response);
    } catch (...) {
      response = HttpResponse();
      response.status = 500;
    }
    if (response.status == 0) response.status = 500;
    if (WantsClose(request)) response.headers.Set("Connection", "close");
    r.reply(MakeReply(response, request.method == "HEAD")).then([](pplx::task<void> t) {
      try {
        t.get();
      } catch (...) {
        // The client went away: nothing to answer.
      }
    });
  };
  // The library would answer OPTIONS and TRACE itself.
  impl->listener.support(web::http::methods::OPTIONS, serve);
  impl->listener.support(web::http::methods::TRCE, serve);
  impl->listener.support(serve);
  impl->listener.open().wait();
  impl_ = std::move(impl);
}

void HttpListener::Close() {
  if (!impl_) return;
  std::unique_ptr<Impl> impl = std::move(impl_);
  impl->listener.close().wait();
}

void HttpListener::SetBodyTimeout(std::chrono::milliseconds timeout) { g_bodyTimeoutMs = timeout.count(); }

boost::asio::io_context& HttpIoService() { return crossplat::threadpool::shared_instance().service(); }

bool SplitUri(const std::string& text, UriParts& parts) {
  if (!web::uri::validate(text)) return false;
  const web::uri uri(text);
  parts.scheme = uri.scheme();
  parts.host = uri.host();
  if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']')
    parts.host = parts.host.substr(1, parts.host.size() - 2);
  return true;
}
