// The HTTP listener: Boost.Beast's HTTP/1.1 parser and serializer over
// Boost.Asio sockets on one I/O thread, the request stages on the worker
// pool. This file and the other two users of the HTTP library (the JSON
// parser and the event sender) take seconds to compile.
#include "redfish/http_listener.h"

#include <utility>

#include <sys/ioctl.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cpprest/base_uri.h>
#include <pplx/threadpool.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "redfish/http_error.h"
#include "redfish/http_validate.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

std::atomic<long long> g_bodyTimeoutMs{5000};
std::atomic<long long> g_headTimeoutMs{15000};
// As nginx's keepalive_timeout.
std::atomic<long long> g_keepAliveMs{75000};
// A client that does not take its answer in this time loses the connection.
constexpr std::chrono::seconds kWriteTimeout{30};
// After an answer to a request whose body was not read, the connection
// takes what the client still sends for this long before it closes, so
// that the client reads the answer rather than a reset.
constexpr std::chrono::seconds kLingerTime{2};
constexpr size_t kPieceSize = 64 * 1024;
// The wait before the next accept after one that failed.
constexpr std::chrono::milliseconds kAcceptPause{100};
// The Retry-After of a request refused for its client's share.
constexpr int kShareRetryAfter = 1;

std::chrono::milliseconds Timeout(const std::atomic<long long>& ms) { return std::chrono::milliseconds(ms.load()); }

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

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A client that asks for "Connection: close" gets its connection closed
// after the answer; the answer says so.
bool WantsClose(const HttpRequest& request) {
  const std::string* connection = request.headers.Find("Connection");
  if (connection == nullptr) return false;
  for (std::string_view option : SplitHeaderList(*connection, ','))
    if (EqualsIgnoreCase(TrimBlanks(option), "close")) return true;
  return false;
}

using HeadParser = http::request_parser<http::empty_body>;

// What the parser leaves to the server of a head's framing (RFC 9112): 0
// for a sound head, else the status of its refusal. A Transfer-Encoding
// whose final coding is not chunked (or that repeats chunked) leaves the
// body's length unknown: what follows could be taken for a next request.
int FramingRefusal(const HeadParser& parser) {
  const auto& head = parser.get();
  if (head.version() / 10 != 1) return 505;
  size_t hosts = 0;
  size_t codings = 0;
  for (const auto& field : head) {
    if (field.name() == http::field::host) ++hosts;
    if (field.name() == http::field::transfer_encoding)
      for (std::string_view coding : SplitHeaderList(std::string_view(field.value().data(), field.value().size()), ','))
        if (!TrimBlanks(coding).empty()) ++codings;
  }
  if (hosts > 1 || (hosts == 0 && head.version() >= 11)) return 400;
  if (codings == 0) return 0;
  if (!parser.chunked() || head.version() < 11) return 400;
  // Codings before chunked (gzip) are not served.
  return codings > 1 ? 501 : 0;
}

// A body that is not HTTP (a bad chunk size), as against one that stopped
// or was too long.
bool Malformed(const beast::error_code& ec) {
  return ec == http::error::bad_chunk || ec == http::error::bad_chunk_extension || ec == http::error::bad_line_ending ||
         ec == http::error::bad_content_length || ec == http::error::bad_transfer_encoding;
}

// The "Date" of an answer (RFC 9110's IMF-fixdate), made once a second per
// thread; without the locale's names.
const std::string& HttpDate() {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  thread_local time_t made = -1;
  thread_local std::string text;
  const time_t now = time(nullptr);
  if (now != made) {
    tm t{};
    gmtime_r(&now, &t);
    char line[40];
    std::snprintf(line, sizeof line, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[t.tm_wday % 7], t.tm_mday,
                  kMonths[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    text = line;
    made = now;
  }
  return text;
}

// The client a request of the front names: the last address of its
// "X-Forwarded-For" (the one the front appended), when it is one.
std::optional<std::string> ForwardedClient(const HttpRequest& request) {
  const std::string* forwarded = request.headers.Find("X-Forwarded-For");
  if (forwarded == nullptr) return std::nullopt;
  const size_t comma = forwarded->rfind(',');
  const std::string last(TrimBlanks(std::string_view(*forwarded).substr(comma == std::string::npos ? 0 : comma + 1)));
  boost::system::error_code ec;
  const asio::ip::address address = asio::ip::make_address(last, ec);
  if (ec) return std::nullopt;
  return address.to_string();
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
  uint64_t progress = 0;  // counts the reads that brought bytes
};

class Connection;

// Set on an I/O thread while it runs a stage (HttpListener::OnIoThread).
thread_local bool t_ioStage = false;

class IoStage {
 public:
  explicit IoStage(bool here) : saved_(t_ioStage) { t_ioStage = here; }
  ~IoStage() { t_ioStage = saved_; }
  IoStage(const IoStage&) = delete;
  IoStage& operator=(const IoStage&) = delete;

 private:
  bool saved_;
};

// The answer of a second stage; one that failed is 500.
HttpResponse SecondStage(const HttpListener::Continuation& next, const HttpRequest& request) {
  HttpResponse response;
  try {
    next(request, response);
  } catch (const HttpListener::WouldWait&) {
    throw;
  } catch (...) {
    response = HttpResponse();
  }
  if (response.status == 0) response.status = 500;
  return response;
}

// A stage, told how it started when it was placed among the slow ones.
using Stage = std::function<void(HttpRequest::SlowStart)>;

}  // namespace

void HttpBoundLog::Note(const std::string& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++count_;
  const auto now = std::chrono::steady_clock::now();
  if (loggedOnce_ && now - logged_ < std::chrono::minutes(1)) return;
  eal_log(EAL_ZONE_WARNING, "HTTP: %s: %zu since the last such line, the last from %s\n", what_.c_str(), count_,
          eal_printable(client).c_str());
  count_ = 0;
  logged_ = now;
  loggedOnce_ = true;
}

struct HttpListener::Impl {
  Impl(HttpListener::Handler h, HttpListener::SlowStages s, std::string f)
      : handler(std::move(h)), slowStages(std::move(s)), front(std::move(f)) {}

  HttpListener::Handler handler;
  HttpListener::SlowStages slowStages;
  std::string front;
  // The I/O threads, one context each: the first also accepts; every
  // connection lives on one of them, taken in turn.
  std::vector<std::unique_ptr<asio::io_context>> ios;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::vector<std::thread> threads;
  size_t nextIo = 0;  // the acceptor's own
  asio::io_context& io() { return *ios.front(); }
  std::optional<tcp::acceptor> acceptor;
  std::optional<asio::steady_timer> acceptPause;

  // The stages that run on workers or slow threads; Close waits for them.
  std::mutex stagesMutex;
  std::condition_variable stagesDone;
  size_t stages = 0;
  bool closing = false;
  std::atomic<bool> closingNow{false};

  // The slow stages: queued with the time they must start by.
  struct SlowTask {
    Stage stage;
    std::chrono::steady_clock::time_point startBy;
  };
  std::unordered_map<std::string, size_t> slowByClient;  // queued or running
  std::mutex slowMutex;
  std::condition_variable slowChanged;
  std::deque<SlowTask> slowQueue;
  bool slowStop = false;
  std::vector<std::thread> slowThreads;

  // Every connection, and the connections of each client address in the
  // order they were counted for it; with where each is counted and whether
  // it is quiet, under `shared`.
  std::mutex shared;
  std::map<Connection*, std::weak_ptr<Connection>> connections;
  std::unordered_map<std::string, std::list<Connection*>> byClient;

  HttpBoundLog shareLog{"connections closed at the share of one client (" +
                        std::to_string(HttpListener::kMaxPerClient) + ")"};
  HttpBoundLog totalLog{"connections closed at the bound of all connections (" +
                        std::to_string(HttpListener::kMaxConnections) + ")"};
  HttpBoundLog forwardedLog{"requests answered 503 at the share of one client (" +
                            std::to_string(HttpListener::kMaxPerClient) + ")"};

  void Accept();
  // The bounds of a new connection, then its start.
  void Take(asio::io_context& on, tcp::socket socket);
  // Runs `stage` on a worker, or among the slow stages; false once the
  // listener closes.
  bool RunStage(Stage stage, bool slow, const HttpRequest& request);
  void SlowLoop();
  size_t ShareOf(const std::string& client) const {
    return client == front ? HttpListener::kMaxPerFront : HttpListener::kMaxPerClient;
  }
  // Counts `c` for `client` (no longer for the one it was counted for);
  // the connections it then holds.
  size_t CountFor(Connection* c, const std::string& client);
  // The rest: under `shared`.
  void Count(Connection* c, const std::string& client);
  size_t Held(const std::string& client) const {
    const auto found = byClient.find(client);
    return found == byClient.end() ? 0 : found->second.size();
  }
  // The oldest connection of `list` that has sent nothing since it opened
  // or since its last answer; null when every one has.
  static Connection* OldestQuiet(const std::list<Connection*>& list);
  // Takes quiet `c` out of the counts at once; it ends on its own thread.
  // False when it has just stopped being quiet.
  bool Evict(Connection* c);
  // Out of the counts and the connections; out of the counts (Drop and
  // Uncount: under `shared`).
  void Forget(Connection* c);
  void Drop(Connection* c);
  void Uncount(Connection* c);
  // Runs `f` on the thread of every connection (the listener's close).
  void ForEachConnection(const std::function<void(Connection&)>& f);
};

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(HttpListener::Impl& server, asio::io_context& io, tcp::socket socket, std::string peer)
      : server_(server), io_(io), stream_(std::move(socket)), wait_(io), delay_(io), body_(io),
        peer_(std::move(peer)) {
    boost::system::error_code ec;
    stream_.socket().set_option(tcp::no_delay(true), ec);
    // Reads and writes are first tried at once (ReadHead, Respond).
    stream_.socket().non_blocking(true, ec);
    headBy_ = std::chrono::steady_clock::now() + Timeout(g_headTimeoutMs);
  }

  // Where the connection is counted (HttpListener::Impl::Count): under the
  // listener's `shared`.
  std::string client;
  std::list<Connection*>::iterator clientAt;
  bool counted = false;
  // Busy, waiting for a first byte with none read ahead, or ended for the
  // bounds by another thread while it waited (its abort is on the way).
  enum : int { kBusy, kWaiting, kEvicted };
  std::atomic<int> state{kBusy};

  asio::io_context& Io() { return io_; }

  // Nothing sent since it opened or since its last answer: waiting for a
  // first byte, none in the socket or read ahead. Under `shared`, from any
  // thread: a waiting connection closes its socket only once it is
  // forgotten (and Claim checks the state again).
  bool Quiet() {
    if (state.load() != kWaiting) return false;
    int pending = 0;
    return ::ioctl(stream_.socket().native_handle(), FIONREAD, &pending) == 0 && pending == 0;
  }
  // Marks a quiet connection ended for the bounds; false when it has just
  // stopped waiting.
  bool Claim() {
    int expected = kWaiting;
    return state.compare_exchange_strong(expected, kEvicted);
  }

  // Waits for the next request.
  void Start() {
    NewHead();
    whole_.reset();
    pieces_.reset();
    pipe_.reset();
    request_ = HttpRequest();
    next_ = nullptr;
    nextSlow_ = false;
    bodyAnnounced_ = bodyTaken_ = bodyMalformed_ = false;
    bodyStatus_ = HttpRequest::BodyStatus::Ok;
    // A request already read ahead (sent right behind the last one).
    if (buffer_.size() != 0) {
      headBy_ = std::chrono::steady_clock::now() + Timeout(g_headTimeoutMs);
      return ReadHead();
    }
    int was = state.load();
    while (was != kEvicted && !state.compare_exchange_weak(was, kWaiting)) {
    }
    if (was == kEvicted) return;  // its abort is on the way
    // A new connection's head counts from the connect; a kept one waits for
    // the first byte of its next request.
    wait_.expires_at(served_ ? std::chrono::steady_clock::now() + Timeout(g_keepAliveMs) : headBy_);
    wait_.async_wait([weak = weak_from_this()](beast::error_code ec) {
      const std::shared_ptr<Connection> self = weak.lock();
      if (ec || !self) return;
      boost::system::error_code ignored;
      self->stream_.socket().cancel(ignored);
    });
    stream_.socket().async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
      self->wait_.cancel();
      // Ended for the bounds while it was quiet: what came since is not
      // read.
      if (self->state.exchange(kBusy) == kEvicted) ec = asio::error::operation_aborted;
      if (ec) return self->End();
      if (self->served_) self->headBy_ = std::chrono::steady_clock::now() + Timeout(g_headTimeoutMs);
      self->ReadHead(true);
    });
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
    boost::system::error_code ignored;
    wait_.cancel();
    delay_.cancel();
    body_.cancel();
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

 private:
  // Forgotten first: the socket closes only once no other thread can look
  // at it.
  void End() {
    server_.Forget(this);
    Abort();
  }

  void NewHead() {
    head_.emplace();
    head_->header_limit(HttpListener::kMaxHeadSize);
    // No limit yet (the plan sets it). Not boost::none: this Beast compares
    // a length with an empty limit as larger.
    head_->body_limit(std::numeric_limits<std::uint64_t>::max());
  }

  // `arrived`: bytes have just come in. The head has then most often come
  // whole and is read at once; only one that has not waits, on its
  // deadline.
  void ReadHead(bool arrived = false) {
    if (arrived) {
      beast::error_code ec;
      http::read_header(stream_.socket(), buffer_, *head_, ec);
      if (ec != asio::error::would_block && ec != asio::error::try_again) return OnHead(ec);
    }
    stream_.expires_at(headBy_);
    http::async_read_header(stream_, buffer_, *head_,
                            [self = shared_from_this()](beast::error_code ec, size_t) { self->OnHead(ec); });
  }

  void OnHead(beast::error_code ec) {
    if (ec) {
      // A closed, aborted or timed-out wait for a head ends the connection
      // without an answer; a head that cannot be read is answered.
      if (ec == http::error::header_limit) return Fail(431, "Request header fields too large");
      if (ec == http::error::bad_version) return OtherVersion();
      if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted ||
          ec == asio::error::eof || ec == asio::error::connection_reset || !stream_.socket().is_open() ||
          ec == http::error::partial_message)
        return End();
      return Fail(400, "Bad request");
    }
    stream_.expires_never();
    const auto& head = head_->get();
    request_.arrival = std::chrono::steady_clock::now();
    request_.method = std::string(head.method_string());
    request_.versionMajor = static_cast<int>(head.version() / 10);
    // A later HTTP/1 minor version is served as 1.1.
    request_.versionMinor = std::min(static_cast<int>(head.version() % 10), 1);
    request_.scheme = "http";
    request_.peer = peer_;
    for (const auto& field : head) {
      const std::string name(field.name_string());
      if (const std::string* before = request_.headers.Find(name))
        request_.headers.Set(name, *before + ", " + std::string(field.value()));
      else
        request_.headers.Set(name, std::string(field.value()));
    }
    // Repeated lengths are the same one (the parser refuses others).
    if (head_->content_length()) request_.headers.Set("Content-Length", std::to_string(*head_->content_length()));
    request_.client = peer_;
    if (peer_ == server_.front)
      if (std::optional<std::string> forwarded = ForwardedClient(request_)) request_.client = std::move(*forwarded);
    const size_t held = server_.CountFor(this, request_.client);
    bodyAnnounced_ = head_->chunked() || (head_->content_length() && *head_->content_length() > 0) ||
                     head.find(http::field::transfer_encoding) != head.end();
    if (const int refusal = FramingRefusal(*head_)) {
      request_.versionMajor = 1;
      if (refusal == 505) return Fail(505, "HTTP version not supported");
      return Fail(refusal, refusal == 501 ? "Not implemented" : "Bad request");
    }
    keepAlive_ = head.keep_alive() && !WantsClose(request_);
    if (!SplitTarget(std::string_view(head.target().data(), head.target().size()), request_)) return Fail(400, "Bad request");
    if (held > server_.ShareOf(request_.client)) {
      server_.forwardedLog.Note(request_.client);
      return Fail(503, "Service unavailable", kShareRetryAfter);
    }
    const bool bodyless = !bodyAnnounced_;
    const bool slow = server_.slowStages.first && server_.slowStages.first(request_);
    // A read (GET, HEAD: it changes nothing, so it can be tried here and
    // again) that the stages can answer at once is answered here; the
    // others run on a worker.
    if (bodyless && !slow && (request_.method == "GET" || request_.method == "HEAD") && !server_.closingNow.load() &&
        Stages(HttpRequest::SlowStart::InTime, true, true))
      return;
    const bool started = server_.RunStage(
        [self = shared_from_this(), bodyless](HttpRequest::SlowStart start) { self->Stages(start, bodyless, false); },
        slow, request_);
    if (!started) End();
  }

  // Runs the first stage, and the second at once when there is nothing to
  // wait for, and hands their outcome to the connection's thread. `here`:
  // this is that thread, and the stages may not wait (false when they
  // would; the request is then as it was). The stages use the connection's
  // request, not a copy: while one runs, the I/O thread leaves it alone (it
  // reads nothing further of the connection before the stage hands its
  // outcome back).
  bool Stages(HttpRequest::SlowStart start, bool bodyless, bool here) {
    HttpRequest& head = request_;
    head.slowStart = start;
    HttpResponse response;
    HttpBodyPlan plan;
    HttpListener::Continuation next;
    bool answered = false;
    try {
      const IoStage onIo(here);
      try {
        next = server_.handler(head, response, plan);
      } catch (const HttpListener::WouldWait&) {
        throw;
      } catch (...) {
        next = nullptr;
        response = HttpResponse();
      }
      if (next && bodyless && !plan.slow) {
        // Nothing to wait for: the second stage runs on this thread at
        // once, with the empty body.
        head.bodyReader = [](size_t, std::string& out) {
          out.clear();
          return HttpRequest::BodyStatus::Ok;
        };
        head.slowStart = HttpRequest::SlowStart::InTime;
        response = SecondStage(next, head);
        answered = true;
      }
    } catch (const HttpListener::WouldWait&) {
      head.bodyReader = nullptr;
      return false;
    }
    const std::shared_ptr<Connection> self = shared_from_this();
    auto deliver = [&](auto outcome) {
      if (here)
        outcome();
      else
        asio::post(io_, std::move(outcome));
    };
    if (answered) {
      deliver([self, response = std::move(response)]() mutable {
        self->bodyTaken_ = true;
        self->Respond(std::move(response));
      });
      return true;
    }
    if (response.status == 0 && !next) response.status = 500;
    deliver([self, response = std::move(response), plan, next = std::move(next)]() mutable {
      self->Admitted(std::move(response), plan, std::move(next));
    });
    return true;
  }

  // The parser reads HTTP/1.0 and 1.1 only (and leaves the head unread): a
  // later 1.x is read as 1.1 (RFC 9110 section 2.5), another major version
  // is refused.
  void OtherVersion() {
    char* data = static_cast<char*>(buffer_.data().data());
    const std::string_view text(data, buffer_.size());
    const size_t end = text.find("\r\n");
    const std::string_view version = end == std::string_view::npos || end < 8 ? "" : text.substr(end - 8, 8);
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (version.size() != 8 || !version.starts_with("HTTP/") || !digit(version[5]) || version[6] != '.' ||
        !digit(version[7]) || version == "HTTP/1.0" || version == "HTTP/1.1")
      return Fail(400, "Bad request");
    if (version[5] != '1') return Fail(505, "HTTP version not supported");
    data[end - 1] = '1';
    NewHead();
    ReadHead();
  }

  void Admitted(HttpResponse response, HttpBodyPlan plan, HttpListener::Continuation next) {
    if (!next) return Respond(std::move(response));
    next_ = std::move(next);
    nextSlow_ = plan.slow;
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
    body_.expires_after(Timeout(g_bodyTimeoutMs));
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
      } else if (Malformed(ec)) {
        // Not HTTP: refused as the head of one would be.
        self->next_ = nullptr;
        return self->Fail(400, "Bad request");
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
    request_.bodyStream = [weak, pipe = pipe_, io = &io_](char* out, size_t size) -> long {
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
      // The I/O thread hands over whatever arrives; its read ends by the
      // body time-out only after a pause that long. The worker waits for as
      // long as bytes keep coming (the I/O thread is then still reading).
      for (;;) {
        const uint64_t seen = pipe->progress;
        if (pipe->changed.wait_for(lock, Timeout(g_bodyTimeoutMs) + std::chrono::seconds(1), [&] { return pipe->ready; }))
          break;
        if (pipe->progress == seen) {
          pipe->failed = true;
          break;
        }
      }
      if (pipe->failed) return -1;
      std::memcpy(out, pipe->piece.data(), static_cast<size_t>(pipe->count));
      return pipe->count;
    };
    Serve();
  }

  // Reads the next bytes of a streamed body into the pipe's piece: what
  // has come is handed over at once; the body deadline counts from the
  // last bytes received.
  void ReadPiece(size_t want) {
    const std::shared_ptr<BodyPipe> pipe = pipe_;
    if (!pieces_ || pieces_->is_done()) {
      bodyTaken_ = pieces_.has_value();
      return FinishPiece(0, false);
    }
    auto& body = pieces_->get().body();
    body.data = pipe->piece.data();
    body.size = want;
    ReadSome(want);
  }

  void ReadSome(size_t want) {
    ArmBodyDeadline();
    http::async_read_some(stream_, buffer_, *pieces_, [self = shared_from_this(), want](beast::error_code ec, size_t) {
      self->body_.cancel();
      if (ec == http::error::need_buffer) ec = {};
      const size_t got = want - self->pieces_->get().body().size;
      if (ec) {
        // What came before the failure is handed over first; the next read
        // fails.
        self->keepAlive_ = false;
        if (Malformed(ec)) self->bodyMalformed_ = true;
        return got > 0 ? self->FinishPiece(static_cast<long>(got), true) : self->FinishPiece(-1, true);
      }
      if (self->pieces_->is_done()) self->bodyTaken_ = true;
      if (got == 0 && !self->pieces_->is_done()) {
        // Framing only (a chunk's size line): the worker still waits.
        {
          std::lock_guard<std::mutex> lock(self->pipe_->mutex);
          ++self->pipe_->progress;
        }
        return self->ReadSome(want);
      }
      self->FinishPiece(static_cast<long>(got), false);
    });
  }

  // `failedAfter`: the read failed; a count above 0 is still handed over,
  // and the next read fails.
  void FinishPiece(long count, bool failedAfter) {
    const std::shared_ptr<BodyPipe> pipe = pipe_;
    std::lock_guard<std::mutex> lock(pipe->mutex);
    pipe->count = count;
    if (count < 0) pipe->failed = true;
    pipe->failNext = pipe->failNext || failedAfter;
    pipe->ready = true;
    ++pipe->progress;
    pipe->changed.notify_all();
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
    const bool started = server_.RunStage(
        [self = shared_from_this()](HttpRequest::SlowStart start) {
          self->request_.slowStart = start;
          asio::post(self->io_, [self, response = SecondStage(self->next_, self->request_)]() mutable {
            // A body that turned out not to be HTTP is the client's fault,
            // whatever the stage made of its failed read.
            if (self->bodyMalformed_) return self->Fail(400, "Bad request");
            self->Respond(std::move(response));
          });
        },
        nextSlow_, request_);
    if (!started) End();
  }

  // The listener's own refusals (a head it cannot read, a bound); the
  // connection closes after them.
  void Fail(int status, const std::string& message, int retryAfter = 0) {
    keepAlive_ = false;
    bodyMalformed_ = false;
    HttpResponse response;
    SetErrorResponse(response, status, message);
    response.headers.Set("OData-Version", "4.0");
    response.headers.Set("Cache-Control", "no-cache");
    if (retryAfter > 0) response.headers.Set("Retry-After", std::to_string(retryAfter));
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
    WriteHead(response);
    answerBody_ = request_.method == "HEAD" ? std::string() : std::move(response.body);
    // Head and body in one write: no copy of the body, one system call for
    // an answer the socket takes whole.
    const std::array<asio::const_buffer, 2> pieces{asio::buffer(answerHead_), asio::buffer(answerBody_)};
    // What the socket takes at once goes without a timer; the rest waits
    // for the client, within the write time-out.
    beast::error_code ec;
    const size_t sent = stream_.socket().write_some(pieces, ec);
    if (!ec && sent == answerHead_.size() + answerBody_.size()) return Written(ec);
    if (ec && ec != asio::error::would_block && ec != asio::error::try_again) return Written(ec);
    beast::buffers_suffix<std::array<asio::const_buffer, 2>> rest(pieces);
    rest.consume(ec ? 0 : sent);
    stream_.expires_after(kWriteTimeout);
    asio::async_write(stream_, rest, [self = shared_from_this()](beast::error_code e, size_t) {
      self->stream_.expires_never();
      self->Written(e);
    });
  }

  void Written(beast::error_code ec) {
    // The body's buffer goes; the head's is kept for the next answer.
    answerBody_ = std::string();
    if (ec) return End();
    served_ = true;
    if (keepAlive_) return Start();
    Linger();
  }

  // The status line and the fields of `response` into answerHead_, whose
  // buffer the connection keeps from one answer to the next. The listener
  // writes the framing fields itself (Date, Content-Length, Connection).
  void WriteHead(const HttpResponse& response) {
    const int version = request_.versionMajor * 10 + request_.versionMinor;
    std::string& out = answerHead_;
    out.clear();
    out += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
    out += std::to_string(response.status);
    out += ' ';
    const beast::string_view reason = http::obsolete_reason(static_cast<http::status>(response.status));
    out.append(reason.data(), reason.size());
    out += "\r\n";
    for (const auto& [name, value] : response.headers.Fields())
      if (!EqualsIgnoreCase(name, "Content-Length") && !EqualsIgnoreCase(name, "Connection") &&
          !EqualsIgnoreCase(name, "Date")) {
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
      }
    out += "Date: ";
    out += HttpDate();
    out += "\r\n";
    // A 204 and a 304 carry no length; a HEAD answer the length of the GET's
    // body, without it.
    if (response.status != 204 && response.status != 304) {
      out += "Content-Length: ";
      out += std::to_string(response.body.size());
      out += "\r\n";
    }
    // HTTP/1.1 keeps a connection unless told; 1.0 closes one unless told.
    if (!keepAlive_)
      out += "Connection: close\r\n";
    else if (version == 10)
      out += "Connection: keep-alive\r\n";
    out += "\r\n";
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
  asio::io_context& io_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  asio::steady_timer wait_;   // the wait for a first byte
  asio::steady_timer delay_;  // a refused credential's answer
  asio::steady_timer body_;   // the body deadline
  std::string peer_;
  std::chrono::steady_clock::time_point headBy_;
  std::optional<HeadParser> head_;
  std::optional<http::request_parser<http::string_body>> whole_;
  std::optional<http::request_parser<http::buffer_body>> pieces_;
  std::shared_ptr<BodyPipe> pipe_;
  HttpRequest request_;
  HttpListener::Continuation next_;
  bool nextSlow_ = false;
  HttpRequest::BodyStatus bodyStatus_ = HttpRequest::BodyStatus::Ok;
  bool keepAlive_ = true;
  bool served_ = false;  // a request of this connection has been answered
  bool bodyAnnounced_ = false;
  bool bodyTaken_ = false;
  bool bodyMalformed_ = false;
  std::chrono::steady_clock::time_point lingerUntil_;
  std::array<char, 4096> drain_;
  std::string answerHead_;
  std::string answerBody_;
};

}  // namespace

void HttpListener::Impl::Accept() {
  asio::io_context& next = *ios[nextIo];
  nextIo = (nextIo + 1) % ios.size();
  acceptor->async_accept(next, [this, &next](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
    if (!ec) {
      Take(next, std::move(socket));
      return Accept();
    }
    // An error that lasts (out of descriptors) would come back at once:
    // the next accept waits a little.
    acceptPause->expires_after(kAcceptPause);
    acceptPause->async_wait([this](beast::error_code e) {
      if (!e && acceptor->is_open()) Accept();
    });
  });
}

void HttpListener::Impl::Take(asio::io_context& on, tcp::socket socket) {
  boost::system::error_code ec;
  const tcp::endpoint peer = socket.remote_endpoint(ec);
  if (ec) return;  // gone already
  const std::string address = peer.address().to_string();
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard<std::mutex> lock(shared);
    // A connection under way (its request being read, served or answered)
    // never makes room: only one that has sent nothing does.
    if (Held(address) >= ShareOf(address)) {
      shareLog.Note(address);
      Connection* quiet = OldestQuiet(byClient[address]);
      if (quiet == nullptr || !Evict(quiet)) return;  // the socket closes
    }
    if (connections.size() >= HttpListener::kMaxConnections) {
      totalLog.Note(address);
      Connection* quiet = nullptr;
      size_t most = Held(address) + 1;
      for (const auto& [client, list] : byClient)
        if (list.size() > most)
          if (Connection* q = OldestQuiet(list)) {
            quiet = q;
            most = list.size();
          }
      if (quiet == nullptr || !Evict(quiet)) return;
    }
    connection = std::make_shared<Connection>(*this, on, std::move(socket), address);
    // Quiet from the start, before its thread has started it.
    connection->state = Connection::kWaiting;
    connections.emplace(connection.get(), connection);
    Count(connection.get(), address);
  }
  asio::post(on, [connection] { connection->Start(); });
}

bool HttpListener::Impl::RunStage(Stage stage, bool slow, const HttpRequest& request) {
  {
    std::lock_guard<std::mutex> lock(stagesMutex);
    if (closing) return false;
    ++stages;
  }
  auto finished = [this] {
    std::lock_guard<std::mutex> lock(stagesMutex);
    if (--stages == 0) stagesDone.notify_all();
  };
  HttpRequest::SlowStart start = HttpRequest::SlowStart::InTime;
  if (slow && !slowThreads.empty()) {
    std::unique_lock<std::mutex> lock(slowMutex);
    size_t& mine = slowByClient[request.client];
    if (slowQueue.size() < slowStages.waiting && mine < slowStages.perClient) {
      ++mine;
      slowQueue.push_back({[this, stage = std::move(stage), finished, client = request.client](
                               HttpRequest::SlowStart s) mutable {
                             stage(s);
                             // What the stage holds (its connection) goes
                             // before Close may go on.
                             stage = nullptr;
                             {
                               std::lock_guard<std::mutex> lock(slowMutex);
                               auto found = slowByClient.find(client);
                               if (--found->second == 0) slowByClient.erase(found);
                             }
                             finished();
                           },
                           request.arrival + slowStages.startWithin});
      slowChanged.notify_one();
      return true;
    }
    if (mine == 0) slowByClient.erase(request.client);
    start = HttpRequest::SlowStart::NoRoom;
  }
  asio::post(HttpIoService(), [stage = std::move(stage), finished, start]() mutable {
    stage(start);
    stage = nullptr;
    finished();
  });
  return true;
}

void HttpListener::Impl::SlowLoop() {
  for (;;) {
    std::unique_lock<std::mutex> lock(slowMutex);
    slowChanged.wait(lock, [&] { return slowStop || !slowQueue.empty(); });
    if (slowQueue.empty()) return;
    SlowTask task = std::move(slowQueue.front());
    slowQueue.pop_front();
    lock.unlock();
    // At the listener's close the waiting ones are not started either.
    const bool late = closingNow.load() || std::chrono::steady_clock::now() > task.startBy;
    task.stage(late ? HttpRequest::SlowStart::Late : HttpRequest::SlowStart::InTime);
  }
}

size_t HttpListener::Impl::CountFor(Connection* c, const std::string& client) {
  std::lock_guard<std::mutex> lock(shared);
  Count(c, client);
  return Held(client);
}

void HttpListener::Impl::Count(Connection* c, const std::string& client) {
  if (c->counted && c->client == client) return;
  Uncount(c);
  std::list<Connection*>& list = byClient[client];
  c->clientAt = list.insert(list.end(), c);
  c->client = client;
  c->counted = true;
}

Connection* HttpListener::Impl::OldestQuiet(const std::list<Connection*>& list) {
  for (Connection* c : list)
    if (c->Quiet()) return c;
  return nullptr;
}

bool HttpListener::Impl::Evict(Connection* c) {
  if (!c->Claim()) return false;
  const auto found = connections.find(c);
  const std::shared_ptr<Connection> kept = found == connections.end() ? nullptr : found->second.lock();
  Drop(c);
  // Its pending wait ends, and with it the connection.
  if (kept) asio::post(kept->Io(), [kept] { kept->Abort(); });
  return true;
}

void HttpListener::Impl::Forget(Connection* c) {
  std::lock_guard<std::mutex> lock(shared);
  Drop(c);
}

void HttpListener::Impl::Drop(Connection* c) {
  Uncount(c);
  connections.erase(c);
}

void HttpListener::Impl::Uncount(Connection* c) {
  if (!c->counted) return;
  auto mine = byClient.find(c->client);
  mine->second.erase(c->clientAt);
  if (mine->second.empty()) byClient.erase(mine);
  c->counted = false;
}

void HttpListener::Impl::ForEachConnection(const std::function<void(Connection&)>& f) {
  std::vector<std::shared_ptr<Connection>> all;
  {
    std::lock_guard<std::mutex> lock(shared);
    for (const auto& [raw, weak] : connections)
      if (std::shared_ptr<Connection> c = weak.lock()) all.push_back(std::move(c));
  }
  for (const std::shared_ptr<Connection>& c : all) asio::post(c->Io(), [c, f] { f(*c); });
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
  auto impl = std::make_unique<Impl>(handler_, slow_, front_);
  const size_t ioThreads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMaxIoThreads);
  for (size_t i = 0; i < ioThreads; ++i) impl->ios.push_back(std::make_unique<asio::io_context>(1));
  impl->acceptor.emplace(impl->io());
  impl->acceptPause.emplace(impl->io());
  boost::system::error_code ec;
  asio::ip::address address = asio::ip::make_address(host, ec);
  if (ec) {
    tcp::resolver resolver(impl->io());
    address = resolver.resolve(host, port)->endpoint().address();
  }
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(std::stoi(port)));
  impl->acceptor->open(endpoint.protocol());
  impl->acceptor->set_option(tcp::acceptor::reuse_address(true));
  impl->acceptor->bind(endpoint);
  impl->acceptor->listen(asio::socket_base::max_listen_connections);
  if (slow_.first)
    for (size_t i = 0; i < std::max<size_t>(slow_.threads, 1); ++i)
      impl->slowThreads.emplace_back([i = impl.get()] { i->SlowLoop(); });
  impl->Accept();
  for (const std::unique_ptr<asio::io_context>& io : impl->ios) {
    impl->work.push_back(asio::make_work_guard(*io));
    impl->threads.emplace_back([io = io.get()] {
      for (;;) {
        try {
          io->run();
          return;
        } catch (const std::exception& e) {
          eal_log(EAL_ZONE_ERROR, "HTTP listener: %s\n", e.what());
        }
      }
    });
  }
  impl_ = std::move(impl);
}

void HttpListener::Close() {
  if (!impl_) return;
  std::unique_ptr<Impl> impl = std::move(impl_);
  {
    std::lock_guard<std::mutex> lock(impl->stagesMutex);
    impl->closing = true;
  }
  impl->closingNow = true;
  // A stage that reads a streamed body waits for pieces the client sends
  // at its own pace: its reads fail, so that it ends.
  impl->ForEachConnection([](Connection& c) { c.FailBody(); });
  {
    std::unique_lock<std::mutex> lock(impl->stagesMutex);
    impl->stagesDone.wait(lock, [&] { return impl->stages == 0; });
  }
  {
    std::lock_guard<std::mutex> lock(impl->slowMutex);
    impl->slowStop = true;
  }
  impl->slowChanged.notify_all();
  for (std::thread& t : impl->slowThreads) t.join();
  // Once the acceptor is closed (on its thread, so that no connection is
  // taken after), every connection is aborted on its own thread, and then
  // each thread stops.
  asio::post(impl->io(), [i = impl.get()] {
    boost::system::error_code ignored;
    i->acceptor->close(ignored);
    i->acceptPause->cancel();
    i->ForEachConnection([](Connection& c) { c.Abort(); });
    {
      std::lock_guard<std::mutex> lock(i->shared);
      i->connections.clear();
    }
    for (size_t n = 0; n < i->ios.size(); ++n)
      asio::post(*i->ios[n], [i, n] {
        i->work[n].reset();
        i->ios[n]->stop();
      });
  });
  for (std::thread& t : impl->threads) t.join();
}

bool HttpListener::OnIoThread() { return t_ioStage; }

void HttpListener::SetBodyTimeout(std::chrono::milliseconds timeout) { g_bodyTimeoutMs = timeout.count(); }

void HttpListener::SetHeadTimeout(std::chrono::milliseconds timeout) { g_headTimeoutMs = timeout.count(); }

void HttpListener::SetKeepAliveTimeout(std::chrono::milliseconds timeout) { g_keepAliveMs = timeout.count(); }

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
