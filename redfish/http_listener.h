// The HTTP listener of the service: the HTTP library's listener behind a
// small interface, so that only its source file includes the library. Every
// request is handed to one handler on one of the library's worker threads;
// the handler fills the response, which is then sent.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "redfish/http_message.h"

namespace boost::asio {
class io_context;
}

class HttpListener {
 public:
  using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

  // `address` is the listener's URI ("http://127.0.0.1:4789/redfish");
  // nothing is opened yet.
  HttpListener(std::string address, Handler handler);
  ~HttpListener();
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  // Opens the listener and waits until it listens; throws std::exception
  // (with the library's text) when it cannot.
  void Open();
  // Closes it and waits for the close; requests in progress are answered.
  void Close();
  const std::string& Uri() const { return address_; }
  // The path of the listener's URI ("/redfish").
  std::string Path() const;

  // Longest wait for a request body (all of it); a slower body fails.
  static void SetBodyTimeout(std::chrono::milliseconds timeout);

 private:
  struct Impl;
  std::string address_;
  Handler handler_;
  std::unique_ptr<Impl> impl_;
};

// The I/O service of the HTTP library's worker pool: timers of the service
// run their handlers on its threads.
boost::asio::io_context& HttpIoService();

// The scheme and host of a URI as the HTTP library's URI class reads them
// (an IPv6 host without its brackets); false for a text that is no URI.
struct UriParts {
  std::string scheme;
  std::string host;
};
bool SplitUri(const std::string& text, UriParts& parts);
