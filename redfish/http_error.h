// Refusals of request processing: one exception class per HTTP status, all
// derived from Http::GenericError (not from std::exception), the Redfish
// Message record, and the JSON error response that every refusal is
// answered with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "redfish/http_message.h"
#include "redfish/json.h"

namespace Http {

class GenericError {
 public:
  virtual ~GenericError() = default;
};

class MessageError : public GenericError {
 public:
  MessageError(int status, std::string message) : status_(status), message_(std::move(message)) {}
  int GetStatus() const { return status_; }
  virtual std::string GetContentType() const { return "text/plain"; }
  virtual const std::string& GetMessage() const { return message_; }

 private:
  int status_;
  std::string message_;
};

// One class per status, with the text it is thrown with by default.
#define AMB_HTTP_ERROR(Class, status, text)                                       \
  class Class : public MessageError {                                             \
   public:                                                                        \
    explicit Class(std::string message = text) : MessageError(status, std::move(message)) {} \
  };
AMB_HTTP_ERROR(MovedPermanently, 301, "Moved permanently")
AMB_HTTP_ERROR(NotModified, 304, "Resource is not modified")
AMB_HTTP_ERROR(BadRequest, 400, "Bad request")
AMB_HTTP_ERROR(Unauthorized, 401, "Authorization failed")
AMB_HTTP_ERROR(Forbidden, 403, "Forbidden")
AMB_HTTP_ERROR(NotFound, 404, "Not found")
AMB_HTTP_ERROR(RequestTimeout, 408, "Request timeout")
AMB_HTTP_ERROR(PreconditionFailed, 412, "Precondition failed")
AMB_HTTP_ERROR(PayloadTooLarge, 413, "Payload too large")
AMB_HTTP_ERROR(InternalGenericError, 500, "Internal error")
AMB_HTTP_ERROR(NotImplemented, 501, "Not implemented")
AMB_HTTP_ERROR(ServiceUnavailable, 503, "Service unavailable")
#undef AMB_HTTP_ERROR

// 405. `allow` is what the refusing check allows, blank-separated ("GET",
// "GET HEAD DELETE"); empty when the object operation refused, so that the
// answer's "Allow" lists what the addressed object serves.
class MethodNotAllowed : public MessageError {
 public:
  explicit MethodNotAllowed(std::string allow = "") : MessageError(405, "Method not allowed"), allow_(std::move(allow)) {}
  const std::string& GetAllow() const { return allow_; }

 private:
  std::string allow_;
};

// 503 for a request the device cannot take yet: the answer's
// "Retry-After" gives the seconds after which it likely can.
class TryLater : public MessageError {
 public:
  TryLater(std::string message, int seconds) : MessageError(503, std::move(message)), seconds_(seconds) {}
  int GetRetryAfter() const { return seconds_; }

 private:
  int seconds_;
};

// 406 and 415 name the media type the resource supports.
class NotAcceptable : public MessageError {
 public:
  explicit NotAcceptable(const std::string& mediaType)
      : MessageError(406, "Expected media type is not supported for this resource. Use media type: " + mediaType) {}
};

class UnsupportedMediaType : public MessageError {
 public:
  explicit UnsupportedMediaType(const std::string& mediaType)
      : MessageError(415, "Unsupported content-type for this resource. Use media type: " + mediaType) {}
};

// A Redfish message record.
class Message {
 public:
  enum Severity : int16_t { Unknown = 0, OK = 1, Warning = 2, Critical = 3 };
  Message() = default;
  Message(std::string messageId, std::string message, int16_t severity, std::string arg1, std::string arg2)
      : MessageId(std::move(messageId)),
        Text(std::move(message)),
        MessageSeverity(severity),
        MessageArgs{std::move(arg1), std::move(arg2)} {}
  Message(std::string messageId, std::string message, int16_t severity, std::string arg1)
      : MessageId(std::move(messageId)), Text(std::move(message)), MessageSeverity(severity), MessageArgs{std::move(arg1)} {}

  // {"@odata.type", "MessageId", "Message", "MessageArgs", "MessageSeverity"}
  // in this order.
  Json ToJson() const;

  std::string MessageId;
  std::string Text;
  int16_t MessageSeverity = Unknown;
  std::vector<std::string> MessageArgs;
};

// The name of a message severity ("Unknown" outside the table).
const char* SeverityName(int severity);

// 400 for a property of a request body that the resource cannot take: the
// answer's "@Message.ExtendedInfo" holds the Redfish message that says why.
class PropertyError : public MessageError {
 public:
  explicit PropertyError(Message record) : MessageError(400, record.Text), record_(std::move(record)) {}
  const Message& GetRecord() const { return record_; }

 private:
  Message record_;
};
// "PropertyNotWritable": `property` is read-only, or not one the resource
// lets a client change.
PropertyError PropertyNotWritable(const std::string& property);
// "PropertyValueTypeError": `value` of `property` has a type the property
// cannot take.
PropertyError PropertyValueTypeError(const std::string& property, const Json& value);

}  // namespace Http

Json MessagesToJson(const std::vector<Http::Message>& messages);

// The prefix of the Base registry's message ids, and the code of every
// error answer.
inline constexpr const char* kBaseRegistry = "Base.1.13.0.";
inline constexpr const char* kGeneralErrorCode = "Base.1.13.0.GeneralError";

// A response with `status` and the body {"error": {"code", "message",
// "@Message.ExtendedInfo"}} (members in this order), "application/json",
// "Cache-Control: no-cache" and "OData-Version: 4.0".
std::shared_ptr<HttpResponse> MakeErrorResponse(int status, const std::string& code, const std::string& message,
                                                Json extendedInfo);
std::shared_ptr<HttpResponse> MakeErrorResponseWithMessage(int status, const std::string& code,
                                                           const std::string& message, const Http::Message& record);
// Makes `response` the error answer: status, the error body (none for a
// 304) and its Content-Type; other headers already set stay.
void SetErrorResponse(HttpResponse& response, int status, const std::string& message);
// The same for a refusal: a property error's message goes into the body's
// "@Message.ExtendedInfo".
void SetErrorResponse(HttpResponse& response, const Http::MessageError& error);

// The dotted-decimal text of an IPv4 address in network byte order; the
// address 0 gives the empty text.
std::string IPv4ToString(uint32_t address);
