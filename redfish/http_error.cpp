/*
 * Turns refusals into Redfish JSON error answers. PropertyNotWritable and PropertyValueTypeError
 * build exceptions that carry a message record, and SetErrorResponse later unpacks such an
 * exception into an existing response. MakeErrorResponse builds a fresh response instead, with its
 * own standard headers. Both routes get their body from ErrorBody, so the JSON shape is decided in
 * one place.
 */
#include "redfish/http_error.h"

#include <arpa/inet.h>

#include "redfish/log_redact.h"

namespace Http {

const char* SeverityName(int severity) {
  static const char* const kNames[] = {"Unknown", "OK", "Warning", "Critical"};
  // The range check keeps the index inside the four names: 2 gives "Warning", while -1 and 4 both
  // give "Unknown".
  return severity >= 0 && severity <= 3 ? kNames[severity] : kNames[0];
}

Json Message::ToJson() const {
  Json m = Json::OrderedObject();
  m["@odata.type"] = "#Message.v1_1_2.Message";
  m["MessageId"] = MessageId;
  m["Message"] = Text;
  Json args = Json::Array();
  for (const std::string& a : MessageArgs) args.push_back(a);
  m["MessageArgs"] = std::move(args);
  m["MessageSeverity"] = SeverityName(MessageSeverity);
  return m;
}

PropertyError PropertyNotWritable(const std::string& property) {
  return PropertyError(Message(std::string(kBaseRegistry) + "PropertyNotWritable",
                               "The property " + property + " is a read only property and cannot be assigned a value.",
                               Message::Warning, property));
}

PropertyError PropertyValueTypeError(const std::string& property, const Json& value) {
  // A secret is not echoed, not even to the client that sent it.
  const size_t slash = property.rfind('/');
  // Only the last path segment is tested, so "Oem/Password" is judged as "Password". The chosen
  // text goes into both the message and its arguments below, so a redacted value appears in
  // neither.
  const std::string text =
      IsSecretProperty(slash == std::string::npos ? property : property.substr(slash + 1)) ? kRedacted : value.Serialize();
  return PropertyError(Message(std::string(kBaseRegistry) + "PropertyValueTypeError",
                               "The value " + text + " for the property " + property +
                                   " is of a different type than the property can accept.",
                               Message::Warning, text, property));
}

}  // namespace Http

Json MessagesToJson(const std::vector<Http::Message>& messages) {
  Json a = Json::Array();
  for (const Http::Message& m : messages) a.push_back(m.ToJson());
  return a;
}

namespace {

Json ErrorBody(const std::string& code, const std::string& message, Json extendedInfo) {
  Json error = Json::OrderedObject();
  error["code"] = code;
  error["message"] = message;
  error["@Message.ExtendedInfo"] = std::move(extendedInfo);
  Json body = Json::OrderedObject();
  body["error"] = std::move(error);
  return body;
}

}  // namespace

// Writes a body for whatever status it is given; the special case for 304 exists only in SetError.
std::shared_ptr<HttpResponse> MakeErrorResponse(int status, const std::string& code, const std::string& message,
                                                Json extendedInfo) {
  auto response = std::make_shared<HttpResponse>();
  response->status = status;
  response->headers.Set("Cache-Control", "no-cache");
  response->headers.Set("OData-Version", "4.0");
  response->headers.Set("Content-Type", "application/json");
  response->body = ErrorBody(code, message, std::move(extendedInfo)).Serialize();
  return response;
}

std::shared_ptr<HttpResponse> MakeErrorResponseWithMessage(int status, const std::string& code,
                                                           const std::string& message, const Http::Message& record) {
  return MakeErrorResponse(status, code, message, Json::Array({record.ToJson()}));
}

namespace {

void SetError(HttpResponse& response, int status, const std::string& message, Json extendedInfo) {
  response.status = status;
  // A 304 answer has no body, so the Content-Type that described one goes too. Returning here also
  // drops `message` and `extendedInfo`.
  if (status == 304) {
    response.body.clear();
    response.headers.Remove("Content-Type");
    return;
  }
  response.body = ErrorBody(kGeneralErrorCode, message, std::move(extendedInfo)).Serialize();
  response.headers.Set("Content-Type", "application/json");
}

}  // namespace

void SetErrorResponse(HttpResponse& response, int status, const std::string& message) {
  SetError(response, status, message, Json::Array());
}

void SetErrorResponse(HttpResponse& response, const Http::MessageError& error) {
  // The cast finds a PropertyError behind the base reference, and its record becomes the single
  // entry of the extended info; other errors get an empty array. Just the status, message and
  // record are read here, so the values of GetAllow and GetRetryAfter must be put into headers by
  // the caller.
  const auto* property = dynamic_cast<const Http::PropertyError*>(&error);
  SetError(response, error.GetStatus(), error.GetMessage(),
           property ? Json::Array({property->GetRecord().ToJson()}) : Json::Array());
}

std::string IPv4ToString(uint32_t address) {
  if (address == 0) return "";
  char text[INET_ADDRSTRLEN];
  in_addr a{};
  a.s_addr = address;
  return inet_ntop(AF_INET, &a, text, sizeof text) ? text : "";
}
