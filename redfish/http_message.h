// HTTP requests and responses as the service's stages see them, without the
// HTTP library: header maps with case-insensitive names, the request line,
// the body read on demand with a size limit, and the response being built.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Header fields: names compared case-insensitively, values as they are; the
// order is the one the fields were added in.
class HttpHeaders {
 public:
  using Field = std::pair<std::string, std::string>;

  const std::string* Find(std::string_view name) const;
  bool Has(std::string_view name) const { return Find(name) != nullptr; }
  // The value, or the empty text when the field is absent.
  std::string Get(std::string_view name) const;
  // Replaces the value of the field (added at the end when absent).
  void Set(std::string_view name, std::string value);
  void Remove(std::string_view name);
  const std::vector<Field>& Fields() const { return fields_; }

 private:
  static constexpr size_t kFirstFields = 12;
  std::vector<Field> fields_;
};

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

class HttpRequest {
 public:
  enum class BodyStatus { Ok, TooLarge, Failed };
  // How a stage placed among the slow ones (a password check, see
  // HttpListener::SlowStages) started: in time, after the deadline it had
  // to start by, or not at all since their pool was full (it then runs on a
  // worker at once, to answer the refusal).
  enum class SlowStart { InTime, Late, NoRoom };
  // Reads the whole body into `body`: TooLarge when it holds more than
  // `limit` bytes, Failed when it could not be read in time.
  using BodyReader = std::function<BodyStatus(size_t limit, std::string& body)>;
  // Reads the next bytes of the body as they arrive, at most `size` of
  // them: their count, 0 at the end of the body, -1 when the body failed or
  // did not go on in time (every later read then fails too).
  using BodyStream = std::function<long(char* buffer, size_t size)>;

  std::string method;
  std::string uri;    // the request target as received: path and query
  std::string path;   // the path, percent-encoded as received
  std::string query;  // the query without '?', percent-encoded as received
  std::string scheme = "http";
  // The address of the client: the connection's peer, or the address the
  // HTTPS front forwarded for a connection from the front.
  std::string client;
  // When the head was read in (for requests built by tests: when built).
  std::chrono::steady_clock::time_point arrival = std::chrono::steady_clock::now();
  SlowStart slowStart = SlowStart::InTime;
  std::string peer;  // the client's address, as the listener sees it ("" unknown)
  int versionMajor = 1;
  int versionMinor = 1;
  HttpHeaders headers;
  // Without a reader the body is `body` (requests built by tests).
  std::string body;
  BodyReader bodyReader;
  // Without it the stream reads `body` (requests built by tests).
  BodyStream bodyStream;

  // A reader of the body in pieces, for bodies too large to hold whole.
  BodyStream OpenBodyStream() const;

  BodyStatus ReadBody(size_t limit, std::string& out) const;
};

class HttpResponse {
 public:
  int status = 0;
  HttpHeaders headers;
  std::string body;  // empty: no body
  // The answer is sent no sooner than this (the listener waits on a timer,
  // no thread waits); the default: at once.
  std::chrono::steady_clock::time_point notBefore{};
};

// Sets the body to `text`; the Content-Type becomes `contentType` only when
// the response has none yet.
void SetTextBody(HttpResponse& response, std::string text, const std::string& contentType);

// Percent-decoding of a URI component ("%24metadata" -> "$metadata"); a
// '%' without two hexadecimal digits stays as it is.
std::string PercentDecode(std::string_view text);
