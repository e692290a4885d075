// The HTTP listener of the service: an HTTP/1.1 server on one I/O thread of
// its own. Connections, request heads, bodies and answers are read and
// written there without blocking; the handler's stages run on the worker
// pool (HttpIoService), so a client that is slow to send or to read never
// holds a worker. Every request runs in two stages: the first sees the head
// (method, target, headers) before a byte of the body is read and decides
// whether the body is wanted; the second runs once the body is in (or, for
// a streamed body, reads it as it arrives).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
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

  // Longest wait for a body: the whole body of a Read plan, each piece of a
  // streamed one. A body that does not come in time is answered 408 (the
  // second stage sees Failed) and its connection is closed.
  static void SetBodyTimeout(std::chrono::milliseconds timeout);
  // Longest wait for a request head, on a new connection and between the
  // requests of one; the connection is then closed.
  static void SetIdleTimeout(std::chrono::milliseconds timeout);
  // The most connections one peer address may hold open idle after an
  // answer (waiting for a next request): a further one closes the peer's
  // longest-idle connection.
  static constexpr size_t kMaxIdlePerPeer = 8;
  // The most connections at all: a further one closes the longest-idle
  // connection, or is itself closed when none is idle.
  static constexpr size_t kMaxConnections = 512;
  // The largest request head.
  static constexpr size_t kMaxHeadSize = 16 * 1024;

  // The server behind the listener (its source file's own).
  struct Impl;

 private:
  std::string address_;
  Handler handler_;
  std::unique_ptr<Impl> impl_;
};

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
