#include "redfish/http_error.h"

#include <arpa/inet.h>

namespace Http {

const char* SeverityName(int severity) {
  static const char* const kNames[] = {"Unknown", "OK", "Warning", "Critical"};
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

void SetErrorResponse(HttpResponse& response, int status, const std::string& message) {
  response.status = status;
  if (status == 304) {
    response.body.clear();
    response.headers.Remove("Content-Type");
    return;
  }
  const std::shared_ptr<HttpResponse> error = MakeErrorResponse(status, kGeneralErrorCode, message, Json::Array());
  response.body = error->body;
  response.headers.Set("Content-Type", error->headers.Get("Content-Type"));
}

std::string IPv4ToString(uint32_t address) {
  if (address == 0) return "";
  char text[INET_ADDRSTRLEN];
  in_addr a{};
  a.s_addr = address;
  return inet_ntop(AF_INET, &a, text, sizeof text) ? text : "";
}
