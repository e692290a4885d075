// The HTTP listener of the service: an HTTP/1.1 server on I/O threads of
// its own (one per processor, at most kMaxIoThreads), each connection on one
// of them. Connections, request heads, bodies and answers are read and
// written there without blocking; the handler's stages run on the worker
// pool (HttpIoService), so a client that is slow to send or to read never
// holds a worker (a request the stages can answer at once is answered on
// its I/O thread: HttpListener::OnIoThread). Every request runs in two
// stages: the first sees the head (method, target, headers) before a byte
// of the body is read and decides whether the body is wanted; the second
// runs once the body is in (or, for a streamed body, reads it as it
// arrives).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "redfish/http_message.h"

namespace boost::asio {
class io_context;
}

// What the first stage of a request wants of its body.
struct HttpBodyPlan {
  enum class Kind {
    None,    // no body: one that was sent anyway is not read, and the connection closes after the answer
    Read,    // the whole body, at most `limit` bytes, read before the second stage runs
    Stream,  // the body in pieces, read by the second stage as it arrives
  };
  Kind kind = Kind::None;
  size_t limit = 0;
  // The second stage runs among the slow stages (HttpListener::SlowStages).
  bool slow = false;
};

// One log line per bound and per minute: the first time the bound is met
// at once, then the count of the minute with the last client's address.
// Thread-safe.
class HttpBoundLog {
 public:
  // `what`: the bound and what it did ("connections refused at the share
  // of one client (32)").
  explicit HttpBoundLog(std::string what) : what_(std::move(what)) {}
  void Note(const std::string& client);

 private:
  std::string what_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point logged_{};
  bool loggedOnce_ = false;
  size_t count_ = 0;
};

class HttpListener {
 public:
  // The second stage: runs on a worker once the body of a Read plan is in
  // (request.ReadBody hands it over: TooLarge or Failed when it was not
  // read whole in time) or at once for a Stream plan (request.OpenBodyStream).
  using Continuation = std::function<void(const HttpRequest& request, HttpResponse& response)>;
  // The first stage: runs on a worker with the head of the request. It
  // either fills `response` and returns an empty continuation (the answer),
  // or sets `plan` and returns the second stage.
  using Handler = std::function<Continuation(const HttpRequest& head, HttpResponse& response, HttpBodyPlan& plan)>;

  // `address` is the listener's URI ("http://127.0.0.1:4789/redfish");
  // nothing is opened yet.
  HttpListener(std::string address, Handler handler);
  ~HttpListener();
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  // Opens the listener and waits until it listens; throws std::exception
  // when it cannot.
  void Open();
  // Stops taking connections, waits for the stages that run, and closes
  // every connection.
  void Close();
  const std::string& Uri() const { return address_; }
  // The path of the listener's URI ("/redfish").
  std::string Path() const;

  // Stages that may wait long (a password check) run on a pool of threads
  // of their own, so that they never hold the workers that every other
  // request needs. `first` tells from a head whether its first stage is one
  // (the first stage's plan tells it of the second). A slow stage that
  // finds `waiting` stages already queued, or `perClient` of its client's
  // queued or running, runs at once on a worker instead,
  // with HttpRequest::slowStart NoRoom; one that cannot start within
  // `startWithin` of its request's arrival runs with Late. Set before Open.
  struct SlowStages {
    std::function<bool(const HttpRequest& head)> first;
    size_t threads = 4;
    size_t waiting = 32;    // queued, in all
    size_t perClient = 4;   // queued or running, of one client address
    std::chrono::milliseconds startWithin{10000};
  };
  void SetSlowStages(SlowStages stages) { slow_ = std::move(stages); }
  // The address of the HTTPS front: its connections' requests are counted
  // for the last address of their "X-Forwarded-For" (the front appends the
  // address its client connected from); from any other address the header
  // counts for nothing. Empty: no front. Set before Open.
  void SetFrontAddress(std::string address) { front_ = std::move(address); }

  // Longest wait for a body: the whole body of a Read plan; for a streamed
  // one, the longest pause between its bytes. A body that does not come in
  // time is answered 408 (the second stage sees Failed) and its connection
  // is closed.
  static void SetBodyTimeout(std::chrono::milliseconds timeout);
  // Longest time to send a whole request head: from the connect for the
  // first request of a connection, from its first byte for a later one.
  // The connection is then closed.
  static void SetHeadTimeout(std::chrono::milliseconds timeout);
  // Longest wait of a kept connection for the first byte of its next
  // request; it is then closed.
  static void SetKeepAliveTimeout(std::chrono::milliseconds timeout);
  // The most connections at all.
  static constexpr size_t kMaxConnections = 512;
  // The most connections of one client address, in every state (waiting
  // for a head, a body, a refusal's delay, or kept idle after an answer: a
  // client may keep its whole share open, as a monitoring system behind
  // one NAT address polling on many connections does): a further connection
  // makes room by closing the client's own oldest connection that has sent
  // nothing, or is closed itself; a request of a client that holds more
  // (counted for its forwarded address) is answered 503 at once. With the
  // total reached, the client that holds the most connections, if it holds
  // more than the new one's, gives up its oldest that has sent nothing.
  static constexpr size_t kMaxPerClient = 32;
  // The front's own connections before their heads name their clients.
  static constexpr size_t kMaxPerFront = kMaxConnections / 2;
  // The largest request head.
  static constexpr size_t kMaxHeadSize = 16 * 1024;
  // The I/O threads: one per processor, at most this many.
  static constexpr size_t kMaxIoThreads = 4;

  // A GET or HEAD without a body whose first stage is not slow is first
  // tried on the I/O thread that read it, both stages at once, so that an
  // answer made from what the service holds costs no hand-over between
  // threads. There the stages must not wait: one that would (a lock another
  // thread holds, a call to the controller) throws WouldWait, and both
  // stages then run again on a worker as if they had never been tried, so
  // they must change nothing before they would wait. Not a std::exception,
  // so that the stages' own catches let it by.
  struct WouldWait {};
  // True on an I/O thread while it runs a stage.
  static bool OnIoThread();

  // The server behind the listener (its source file's own).
  struct Impl;

 private:
  std::string address_;
  Handler handler_;
  SlowStages slow_;
  std::string front_;
  std::unique_ptr<Impl> impl_;
};

// Locks `mutex`; on an I/O thread only when it is free at once
// (HttpListener::WouldWait otherwise): for a mutex that its holder may keep
// while it waits for the controller.
template <class Mutex>
std::unique_lock<Mutex> LockOrDefer(Mutex& mutex) {
  std::unique_lock<Mutex> lock(mutex, std::defer_lock);
  if (!HttpListener::OnIoThread())
    lock.lock();
  else if (!lock.try_lock())
    throw HttpListener::WouldWait();
  return lock;
}

// For a stage about to do what it may not do on an I/O thread (a refresh
// that changes what it holds between its calls to the controller): throws
// HttpListener::WouldWait there, before anything has changed.
inline void LeaveIoThread() {
  if (HttpListener::OnIoThread()) throw HttpListener::WouldWait();
}

// The worker pool (the HTTP library's): the request stages run on its
// threads, and timers of the service run their handlers there.
boost::asio::io_context& HttpIoService();

// The scheme and host of a URI as the HTTP library's URI class reads them
// (an IPv6 host without its brackets); false for a text that is no URI.
struct UriParts {
  std::string scheme;
  std::string host;
};
bool SplitUri(const std::string& text, UriParts& parts);
