// The HTTP listener: Boost.Beast's HTTP/1.1 parser and serializer over
// Boost.Asio sockets on one I/O thread, the request stages on the worker
// pool. This file and the other two users of the HTTP library (the JSON
// parser and the event sender) take seconds to compile.
#include "redfish/http_listener.h"

#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cpprest/base_uri.h>
#include <pplx/threadpool.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "common/eal_log.h"
#include "redfish/http_error.h"
#include "redfish/http_validate.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

std::atomic<long long> g_bodyTimeoutMs{5000};
std::atomic<long long> g_idleTimeoutMs{15000};
// A client that does not take its answer in this time loses the connection.
constexpr std::chrono::seconds kWriteTimeout{30};
// After an answer to a request whose body was not read, the connection
// takes what the client still sends for this long before it closes, so
// that the client reads the answer rather than a reset.
constexpr std::chrono::seconds kLingerTime{2};
constexpr size_t kPieceSize = 64 * 1024;
// The wait before the next accept after one that failed.
constexpr std::chrono::milliseconds kAcceptPause{100};

std::chrono::milliseconds BodyTimeout() { return std::chrono::milliseconds(g_bodyTimeoutMs.load()); }

// The request target split as the service reads it. Only the origin form
// ("/path?query") and the absolute form ("http://host/path?query") are
// served; the connection's own scheme is the request's, whatever an
// absolute target names.
bool SplitTarget(std::string_view target, HttpRequest& request) {
  if (target.empty()) return false;
  if (target.front() != '/') {
    const size_t scheme = target.find("://");
    if (scheme == std::string_view::npos || scheme == 0) return false;
    const size_t path = target.find('/', scheme + 3);
    target = path == std::string_view::npos ? std::string_view("/") : target.substr(path);
  }
  for (char c : target)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  request.uri = std::string(target);
  const size_t end = target.find_first_of("?#");
  request.path = std::string(target.substr(0, end));
  if (end != std::string_view::npos && target[end] == '?') {
    const size_t hash = target.find('#', end);
    request.query = std::string(target.substr(end + 1, hash == std::string_view::npos ? hash : hash - end - 1));
  }
  return true;
}

bool WantsContinue(const HttpRequest& request) {
  const std::string* expect = request.headers.Find("Expect");
  return expect != nullptr && EqualsIgnoreCase(*expect, "100-continue") && request.versionMinor >= 1;
}

// A client that asks for "Connection: close" gets its connection closed
// after the answer; the answer says so.
bool WantsClose(const HttpRequest& request) {
  const std::string* connection = request.headers.Find("Connection");
  if (connection == nullptr) return false;
  for (std::string_view option : SplitHeaderList(*connection, ','))
    if (EqualsIgnoreCase(option.substr(0, option.find_last_not_of(' ') + 1), "close")) return true;
  return false;
}

// The pieces of a streamed body, handed from the I/O thread to the worker
// that reads them. The worker waits for each piece; a read it gave up on
// may still complete later and then fills only this shared state.
struct BodyPipe {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<char> piece = std::vector<char>(kPieceSize);
  bool ready = false;
  long count = 0;
  bool failed = false;
  bool failNext = false;
};

class Connection;

}  // namespace

struct HttpListener::Impl {
  explicit Impl(HttpListener::Handler h) : handler(std::move(h)) {}

  HttpListener::Handler handler;
  asio::io_context io{1};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  tcp::acceptor acceptor{io};
  asio::steady_timer acceptPause{io};
  std::thread thread;

  // The stages that run on workers; Close waits for them.
  std::mutex stagesMutex;
  std::condition_variable stagesDone;
  size_t stages = 0;
  bool closing = false;

  // The I/O thread's own: every connection, and the idle ones (waiting for
  // a request head) oldest first, all of them and per peer address.
  std::map<Connection*, std::weak_ptr<Connection>> connections;
  std::list<Connection*> idle;
  std::map<std::string, std::list<Connection*>> idleByPeer;

  void Accept();
  // Runs `stage` on a worker; false once the listener closes.
  bool RunStage(std::function<void()> stage);
  // `kept`: the connection is kept open after an answer (the per-peer
  // bound counts only those; a new connection is bounded by its head's
  // deadline and the bound of all connections).
  void EnterIdle(Connection* c, bool kept);
  void LeaveIdle(Connection* c);
  void Forget(Connection* c);
};

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(HttpListener::Impl& server, tcp::socket socket)
      : server_(server), stream_(std::move(socket)), delay_(server.io), body_(server.io) {
    boost::system::error_code ec;
    const tcp::endpoint peer = stream_.socket().remote_endpoint(ec);
    peer_ = ec ? std::string() : peer.address().to_string();
    stream_.socket().set_option(tcp::no_delay(true), ec);
  }

  const std::string& Peer() const { return peer_; }
  std::list<Connection*>::iterator idleAt, idlePeerAt;
  bool isIdle = false;
  bool isKept = false;

  // Waits for the next request head.
  void Start() {
    head_.emplace();
    head_->header_limit(HttpListener::kMaxHeadSize);
    // No limit yet (the plan sets it). Not boost::none: this Beast compares
    // a length with an empty limit as larger.
    head_->body_limit(std::numeric_limits<std::uint64_t>::max());
    whole_.reset();
    pieces_.reset();
    pipe_.reset();
    request_ = HttpRequest();
    next_ = nullptr;
    bodyAnnounced_ = bodyTaken_ = false;
    bodyStatus_ = HttpRequest::BodyStatus::Ok;
    server_.EnterIdle(this, served_);
    served_ = true;
    stream_.expires_after(std::chrono::milliseconds(g_idleTimeoutMs.load()));
    http::async_read_header(stream_, buffer_, *head_,
                            [self = shared_from_this()](beast::error_code ec, size_t) { self->OnHead(ec); });
  }

  // Fails the reads of a streamed body (the listener's close): the stage
  // that waits for a piece returns.
  void FailBody() {
    if (!pipe_) return;
    std::lock_guard<std::mutex> lock(pipe_->mutex);
    pipe_->failed = pipe_->ready = true;
    pipe_->changed.notify_all();
  }

  // Ends the connection at once (bounds, the listener's close).
  void Abort() {
    server_.LeaveIdle(this);
    boost::system::error_code ignored;
    delay_.cancel();
    body_.cancel();
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

 private:
  void End() {
    Abort();
    server_.Forget(this);
  }

  void OnHead(beast::error_code ec) {
    server_.LeaveIdle(this);
    if (ec) {
      // A closed, aborted or timed-out wait for a head ends the connection
      // without an answer; a head that cannot be read is answered.
      if (ec == http::error::header_limit) return Fail(431, "Request header fields too large");
      if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted ||
          ec == asio::error::eof || ec == asio::error::connection_reset || !stream_.socket().is_open() ||
          ec == http::error::partial_message)
        return End();
      return Fail(400, "Bad request");
    }
    stream_.expires_never();
    const auto& head = head_->get();
    request_.method = std::string(head.method_string());
    request_.versionMajor = static_cast<int>(head.version() / 10);
    request_.versionMinor = static_cast<int>(head.version() % 10);
    request_.scheme = "http";
    request_.peer = peer_;
    for (const auto& field : head) {
      const std::string name(field.name_string());
      if (const std::string* before = request_.headers.Find(name))
        request_.headers.Set(name, *before + ", " + std::string(field.value()));
      else
        request_.headers.Set(name, std::string(field.value()));
    }
    keepAlive_ = head.keep_alive() && !WantsClose(request_);
    bodyAnnounced_ = head_->chunked() || (head_->content_length() && *head_->content_length() > 0);
    if (!SplitTarget(std::string_view(head.target().data(), head.target().size()), request_)) return Fail(400, "Bad request");
    const bool bodyless = !bodyAnnounced_;
    const bool started = server_.RunStage([self = shared_from_this(), head = request_, bodyless]() mutable {
      HttpResponse response;
      HttpBodyPlan plan;
      HttpListener::Continuation next;
      try {
        next = self->server_.handler(head, response, plan);
      } catch (...) {
        next = nullptr;
        response = HttpResponse();
      }
      if (next && bodyless) {
        // Nothing to wait for: the second stage runs on this worker at
        // once, with the empty body.
        head.bodyReader = [](size_t, std::string& out) {
          out.clear();
          return HttpRequest::BodyStatus::Ok;
        };
        try {
          next(head, response);
        } catch (...) {
          response = HttpResponse();
        }
        if (response.status == 0) response.status = 500;
        asio::post(self->server_.io, [self, response = std::move(response)]() mutable {
          self->bodyTaken_ = true;
          self->Respond(std::move(response));
        });
        return;
      }
      if (response.status == 0 && !next) response.status = 500;
      asio::post(self->server_.io, [self, response = std::move(response), plan, next = std::move(next)]() mutable {
        self->Admitted(std::move(response), plan, std::move(next));
      });
    });
    if (!started) End();
  }

  void Admitted(HttpResponse response, HttpBodyPlan plan, HttpListener::Continuation next) {
    if (!next) return Respond(std::move(response));
    next_ = std::move(next);
    if (!bodyAnnounced_) {
      bodyTaken_ = true;
      return Serve();
    }
    switch (plan.kind) {
      case HttpBodyPlan::Kind::None: return Serve();
      case HttpBodyPlan::Kind::Read: {
        // A declared length over the limit is refused before a byte of
        // the body is read.
        if (head_->content_length() && *head_->content_length() > plan.limit) {
          bodyStatus_ = HttpRequest::BodyStatus::TooLarge;
          return Serve();
        }
        return Continue([self = shared_from_this(), limit = plan.limit] { self->ReadWhole(limit); });
      }
      case HttpBodyPlan::Kind::Stream:
        return Continue([self = shared_from_this()] { self->StreamBody(); });
    }
  }

  // A client that waits for "100 Continue" gets it before the body is read.
  void Continue(std::function<void()> then) {
    if (!WantsContinue(request_)) return then();
    static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
    stream_.expires_after(kWriteTimeout);
    asio::async_write(stream_, asio::buffer(kContinue, sizeof kContinue - 1),
                      [self = shared_from_this(), then = std::move(then)](beast::error_code ec, size_t) {
                        self->stream_.expires_never();
                        if (ec) return self->End();
                        then();
                      });
  }

  // The body deadline cancels the read rather than closing the socket (as
  // the stream's own time-out would), so that the client is still told.
  void ArmBodyDeadline() {
    body_.expires_after(BodyTimeout());
    body_.async_wait([weak = weak_from_this()](beast::error_code ec) {
      const std::shared_ptr<Connection> self = weak.lock();
      if (ec || !self) return;
      boost::system::error_code ignored;
      self->stream_.socket().cancel(ignored);
    });
  }

  void ReadWhole(size_t limit) {
    whole_.emplace(std::move(*head_));
    whole_->body_limit(limit);
    ArmBodyDeadline();
    http::async_read(stream_, buffer_, *whole_, [self = shared_from_this()](beast::error_code ec, size_t) {
      self->body_.cancel();
      if (!ec) {
        self->request_.body = std::move(self->whole_->get().body());
        self->bodyTaken_ = true;
      } else {
        self->bodyStatus_ =
            ec == http::error::body_limit ? HttpRequest::BodyStatus::TooLarge : HttpRequest::BodyStatus::Failed;
        // What the client still sends cannot be told from a next request.
        if (self->bodyStatus_ == HttpRequest::BodyStatus::Failed) self->keepAlive_ = false;
      }
      self->Serve();
    });
  }

  void StreamBody() {
    pieces_.emplace(std::move(*head_));
    pieces_->body_limit(std::numeric_limits<std::uint64_t>::max());
    pipe_ = std::make_shared<BodyPipe>();
    std::weak_ptr<Connection> weak = weak_from_this();
    request_.bodyStream = [weak, pipe = pipe_, io = &server_.io](char* out, size_t size) -> long {
      std::unique_lock<std::mutex> lock(pipe->mutex);
      if (pipe->failed || pipe->failNext) {
        pipe->failed = true;
        return -1;
      }
      if (size == 0) return 0;
      pipe->ready = false;
      const size_t want = std::min(size, pipe->piece.size());
      lock.unlock();
      asio::post(*io, [weak, want] {
        if (const std::shared_ptr<Connection> self = weak.lock()) self->ReadPiece(want);
      });
      lock.lock();
      // The I/O thread's read ends by the body time-out; the extra second
      // covers a busy I/O thread.
      if (!pipe->changed.wait_for(lock, BodyTimeout() + std::chrono::seconds(1), [&] { return pipe->ready; }))
        pipe->failed = true;
      if (pipe->failed) return -1;
      std::memcpy(out, pipe->piece.data(), static_cast<size_t>(pipe->count));
      return pipe->count;
    };
    Serve();
  }

  void ReadPiece(size_t want) {
    const std::shared_ptr<BodyPipe> pipe = pipe_;
    // `failedAfter`: the read failed; a count above 0 is still handed
    // over, and the next read fails.
    auto finish = [pipe](long count, bool failedAfter) {
      std::lock_guard<std::mutex> lock(pipe->mutex);
      pipe->count = count;
      if (count < 0) pipe->failed = true;
      pipe->failNext = pipe->failNext || failedAfter;
      pipe->ready = true;
      pipe->changed.notify_all();
    };
    if (!pieces_ || pieces_->is_done()) {
      bodyTaken_ = pieces_.has_value();
      return finish(0, false);
    }
    auto& body = pieces_->get().body();
    body.data = pipe->piece.data();
    body.size = want;
    ArmBodyDeadline();
    http::async_read(stream_, buffer_, *pieces_,
                     [self = shared_from_this(), pipe, want, finish](beast::error_code ec, size_t) {
                       self->body_.cancel();
                       if (ec == http::error::need_buffer) ec = {};
                       const size_t got = want - self->pieces_->get().body().size;
                       if (ec) {
                         // What came before the failure is handed over
                         // first; the next read fails.
                         self->keepAlive_ = false;
                         return got > 0 ? finish(static_cast<long>(got), true) : finish(-1, true);
                       }
                       if (self->pieces_->is_done()) self->bodyTaken_ = true;
                       finish(static_cast<long>(got), false);
                     });
  }

  void Serve() {
    const HttpRequest::BodyStatus status = bodyStatus_;
    if (pipe_ == nullptr) {
      request_.bodyReader = [status, body = request_.body](size_t limit, std::string& out) {
        if (status != HttpRequest::BodyStatus::Ok) return status;
        if (body.size() > limit) return HttpRequest::BodyStatus::TooLarge;
        out = body;
        return HttpRequest::BodyStatus::Ok;
      };
    }
    const bool started = server_.RunStage([self = shared_from_this(), request = request_, next = next_] {
      HttpResponse response;
      try {
        next(request, response);
      } catch (...) {
        response = HttpResponse();
      }
      if (response.status == 0) response.status = 500;
      asio::post(self->server_.io,
                 [self, response = std::move(response)]() mutable { self->Respond(std::move(response)); });
    });
    if (!started) End();
  }

  // The listener's own refusals (a head it cannot read).
  void Fail(int status, const std::string& message) {
    keepAlive_ = false;
    HttpResponse response;
    SetErrorResponse(response, status, message);
    response.headers.Set("OData-Version", "4.0");
    response.headers.Set("Cache-Control", "no-cache");
    request_.versionMajor = request_.versionMinor = 1;
    Respond(std::move(response));
  }

  void Respond(HttpResponse response) {
    // A refused credential is answered by a timer: no thread waits for it.
    if (response.notBefore > std::chrono::steady_clock::now()) {
      delay_.expires_at(response.notBefore);
      delay_.async_wait([self = shared_from_this(), response = std::move(response)](beast::error_code ec) mutable {
        if (ec) return self->End();
        response.notBefore = {};
        self->Respond(std::move(response));
      });
      return;
    }
    // Whatever of a body was not read stays on the connection: it closes.
    if (bodyAnnounced_ && !bodyTaken_) keepAlive_ = false;
    auto reply = std::make_shared<http::response<http::string_body>>();
    reply->version(request_.versionMajor * 10 + request_.versionMinor);
    reply->result(static_cast<unsigned>(response.status));
    for (const auto& [name, value] : response.headers.Fields())
      if (!EqualsIgnoreCase(name, "Content-Length") && !EqualsIgnoreCase(name, "Connection")) reply->insert(name, value);
    const bool head = request_.method == "HEAD";
    // A 204 and a 304 carry no length.
    if (response.status != 204 && response.status != 304) reply->content_length(response.body.size());
    if (!head) reply->body() = std::move(response.body);
    reply->keep_alive(keepAlive_);
    stream_.expires_after(kWriteTimeout);
    http::async_write(stream_, *reply, [self = shared_from_this(), reply](beast::error_code ec, size_t) {
      self->stream_.expires_never();
      if (ec) return self->End();
      if (self->keepAlive_) return self->Start();
      self->Linger();
    });
  }

  // Closes the sending side and takes what the client still sends for a
  // short while, then ends.
  void Linger() {
    boost::system::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    if (!bodyAnnounced_ || bodyTaken_) return End();
    lingerUntil_ = std::chrono::steady_clock::now() + kLingerTime;
    Drain();
  }

  void Drain() {
    const auto now = std::chrono::steady_clock::now();
    if (now >= lingerUntil_) return End();
    stream_.expires_after(lingerUntil_ - now);
    stream_.async_read_some(asio::buffer(drain_), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->End();
      self->Drain();
    });
  }

  HttpListener::Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  asio::steady_timer delay_;
  asio::steady_timer body_;  // the body deadline
  std::string peer_;
  std::optional<http::request_parser<http::empty_body>> head_;
  std::optional<http::request_parser<http::string_body>> whole_;
  std::optional<http::request_parser<http::buffer_body>> pieces_;
  std::shared_ptr<BodyPipe> pipe_;
  HttpRequest request_;
  HttpListener::Continuation next_;
  HttpRequest::BodyStatus bodyStatus_ = HttpRequest::BodyStatus::Ok;
  bool keepAlive_ = true;
  bool served_ = false;  // a request of this connection has been answered
  bool bodyAnnounced_ = false;
  bool bodyTaken_ = false;
  std::chrono::steady_clock::time_point lingerUntil_;
  std::array<char, 4096> drain_;
};

}  // namespace

void HttpListener::Impl::Accept() {
  acceptor.async_accept(io, [this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) {
      if (connections.size() >= HttpListener::kMaxConnections) {
        if (!idle.empty()) {
          Connection* oldest = idle.front();
          oldest->Abort();
          Forget(oldest);
        } else {
          boost::system::error_code ignored;
          socket.close(ignored);
        }
      }
      if (socket.is_open()) {
        auto connection = std::make_shared<Connection>(*this, std::move(socket));
        connections.emplace(connection.get(), connection);
        connection->Start();
      }
      return Accept();
    }
    // An error that lasts (out of descriptors) would come back at once:
    // the next accept waits a little.
    acceptPause.expires_after(kAcceptPause);
    acceptPause.async_wait([this](beast::error_code e) {
      if (!e && acceptor.is_open()) Accept();
    });
  });
}

bool HttpListener::Impl::RunStage(std::function<void()> stage) {
  {
    std::lock_guard<std::mutex> lock(stagesMutex);
    if (closing) return false;
    ++stages;
  }
  asio::post(HttpIoService(), [this, stage = std::move(stage)]() mutable {
    stage();
    // What the stage holds (its connection) goes before Close may go on.
    stage = nullptr;
    std::lock_guard<std::mutex> lock(stagesMutex);
    if (--stages == 0) stagesDone.notify_all();
  });
  return true;
}

void HttpListener::Impl::EnterIdle(Connection* c, bool kept) {
  if (c->isIdle) return;
  c->isIdle = true;
  c->isKept = kept;
  c->idleAt = idle.insert(idle.end(), c);
  if (!kept) return;
  std::list<Connection*>& mine = idleByPeer[c->Peer()];
  c->idlePeerAt = mine.insert(mine.end(), c);
  if (mine.size() > HttpListener::kMaxIdlePerPeer) {
    Connection* oldest = mine.front();
    oldest->Abort();  // its pending read ends it
  }
}

void HttpListener::Impl::LeaveIdle(Connection* c) {
  if (!c->isIdle) return;
  c->isIdle = false;
  idle.erase(c->idleAt);
  if (!c->isKept) return;
  auto mine = idleByPeer.find(c->Peer());
  mine->second.erase(c->idlePeerAt);
  if (mine->second.empty()) idleByPeer.erase(mine);
}

void HttpListener::Impl::Forget(Connection* c) {
  LeaveIdle(c);
  connections.erase(c);
}

namespace {

// The listener serves the whole port, so that a path outside "/redfish" gets
// the service's own 404 answer.
std::string ListenRoot(const std::string& address) {
  const size_t scheme = address.find("://");
  const size_t path = address.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return (path == std::string::npos ? address : address.substr(0, path)) + "/";
}

}  // namespace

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
  const size_t scheme = root.find("://");
  const size_t colon = root.rfind(':');
  const std::string port = colon == std::string::npos ? "" : root.substr(colon + 1, root.size() - colon - 2);
  if (scheme == std::string::npos || colon <= scheme || port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) == 0 || std::stoi(port) > 65535)
    throw std::invalid_argument("invalid listener address " + address_);
  std::string host = root.substr(scheme + 3, colon - scheme - 3);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  auto impl = std::make_unique<Impl>(handler_);
  boost::system::error_code ec;
  asio::ip::address address = asio::ip::make_address(host, ec);
  if (ec) {
    tcp::resolver resolver(impl->io);
    address = resolver.resolve(host, port)->endpoint().address();
  }
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(std::stoi(port)));
  impl->acceptor.open(endpoint.protocol());
  impl->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl->acceptor.bind(endpoint);
  impl->acceptor.listen(asio::socket_base::max_listen_connections);
  impl->work.emplace(impl->io.get_executor());
  impl->Accept();
  impl->thread = std::thread([io = &impl->io] {
    for (;;) {
      try {
        io->run();
        return;
      } catch (const std::exception& e) {
        eal_log(EAL_ZONE_ERROR, "HTTP listener: %s\n", e.what());
      }
    }
  });
  impl_ = std::move(impl);
}

void HttpListener::Close() {
  if (!impl_) return;
  std::unique_ptr<Impl> impl = std::move(impl_);
  {
    std::lock_guard<std::mutex> lock(impl->stagesMutex);
    impl->closing = true;
  }
  // A stage that reads a streamed body waits for pieces the client sends
  // at its own pace: its reads fail, so that it ends.
  asio::post(impl->io, [i = impl.get()] {
    for (const auto& [raw, weak] : i->connections)
      if (const std::shared_ptr<Connection> c = weak.lock()) c->FailBody();
  });
  {
    std::unique_lock<std::mutex> lock(impl->stagesMutex);
    impl->stagesDone.wait(lock, [&] { return impl->stages == 0; });
  }
  asio::post(impl->io, [i = impl.get()] {
    boost::system::error_code ignored;
    i->acceptor.close(ignored);
    i->acceptPause.cancel();
    for (const auto& [raw, weak] : i->connections)
      if (const std::shared_ptr<Connection> c = weak.lock()) c->Abort();
    i->connections.clear();
    i->work.reset();
    i->io.stop();
  });
  impl->thread.join();
}

void HttpListener::SetBodyTimeout(std::chrono::milliseconds timeout) { g_bodyTimeoutMs = timeout.count(); }

void HttpListener::SetIdleTimeout(std::chrono::milliseconds timeout) { g_idleTimeoutMs = timeout.count(); }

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
