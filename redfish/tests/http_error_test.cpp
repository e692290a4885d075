// Refusals and their answers: media-type, Accept and method checks, the
// Message record, the JSON error body.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "redfish/http_error.h"
#include "redfish/http_validate.h"

namespace {

// The status an Http error of `call` carries (0 when it passes).
template <class F>
int StatusOf(F call, std::string* message = nullptr) {
  // A throw of another type is not caught here and fails the test in the framework. `message` is
  // written just on a throw, so a passing call leaves the caller's old text in place.
  try {
    call();
    return 0;
  } catch (const Http::MessageError& e) {
    if (message) *message = e.GetMessage();
    return e.GetStatus();
  }
}

// A check passes by returning and refuses by throwing, so a plain return counts as 0. Wildcards
// stand for a whole type or subtype, but names compare by exact case, hence 406 for
// "Application/JSON". "GE" pins that a method must equal a whole word of the allowed list, not the
// start of one.
TEST(HttpValidate, AcceptContentTypeAndMethod) {
  struct Case {
    const char* what;
    std::function<void()> call;
    int status;
  } cases[] = {
      {"list with blank and q", [] { ValidateAccept("text/html, application/json;q=0.9", "application/json"); }, 0},
      {"wildcards", [] { ValidateAccept("*/*", "application/json"); }, 0},
      {"type wildcard", [] { ValidateAccept("application/*", "application/json"); }, 0},
      {"other type", [] { ValidateAccept("text/html", "application/json"); }, 406},
      {"empty", [] { ValidateAccept("", "application/json"); }, 406},
      {"no slash", [] { ValidateAccept("json", "application/json"); }, 406},
      {"case differs", [] { ValidateAccept("Application/JSON", "application/json"); }, 406},
      {"charset", [] { ValidateContentType("application/json; charset=utf-8", "application/json"); }, 0},
      {"text/plain", [] { ValidateContentType("text/plain", "application/json"); }, 415},
      {"HEAD allowed", [] { ValidateMethod("HEAD", "GET HEAD DELETE"); }, 0},
      {"PATCH refused", [] { ValidateMethod("PATCH", "GET HEAD DELETE"); }, 405},
      {"prefix", [] { ValidateMethod("GE", "GET"); }, 405},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusOf(c.call), c.status) << c.what;

  std::string message;
  StatusOf([] { ValidateAccept("text/html", "application/json"); }, &message);
  EXPECT_EQ(message, "Expected media type is not supported for this resource. Use media type: application/json");
  StatusOf([] { ValidateContentType("text/plain", "application/json"); }, &message);
  EXPECT_EQ(message, "Unsupported content-type for this resource. Use media type: application/json");
  try {
    ValidateMethod("PATCH", "GET HEAD DELETE");
  } catch (const Http::MethodNotAllowed& e) {
    EXPECT_EQ(e.GetMessage(), "Method not allowed");
    EXPECT_EQ(e.GetAllow(), "GET HEAD DELETE");
  }
}

TEST(HttpValidate, HeaderListsKeepEmptyItemsButNotAnEmptyTail) {
  // Blanks before an item are dropped and those after it stay, so "  b " gives "b ". Two commas in
  // a row give an empty item, the closing comma gives none. The views point into a literal, which
  // outlives them.
  const std::vector<std::string_view> items = SplitHeaderList("a,  b ,,c,", ',');
  EXPECT_EQ(items, (std::vector<std::string_view>{"a", "b ", "", "c"}));
  EXPECT_TRUE(SplitHeaderList("", ',').empty());
  const MediaTypeView m = SplitMediaType("application/json;charset=utf-8");
  EXPECT_EQ(m.type, "application");
  EXPECT_EQ(m.subtype, "json");
}

TEST(HttpError, MessageAndErrorBodiesKeepTheirOrder) {
  // The serialized text is compared, so member order counts: an object sorted by name would put
  // "Message" and "MessageArgs" ahead of "MessageId".
  EXPECT_EQ(Http::Message("Base.1.13.0.Success", "Done.", Http::Message::OK, "a", "b").ToJson().Serialize(),
            R"({"@odata.type":"#Message.v1_1_2.Message","MessageId":"Base.1.13.0.Success","Message":"Done.",)"
            R"("MessageArgs":["a","b"],"MessageSeverity":"OK"})");
  // A message without arguments still writes "MessageArgs" as an empty array instead of leaving
  // the member out.
  Http::Message none;
  none.MessageSeverity = Http::Message::Critical;
  EXPECT_NE(none.ToJson().Serialize().find(R"("MessageArgs":[],"MessageSeverity":"Critical")"), std::string::npos);

  const auto response = MakeErrorResponse(404, kGeneralErrorCode, "Not found", Json::Array());
  EXPECT_EQ(response->status, 404);
  EXPECT_EQ(response->body,
            R"({"error":{"code":"Base.1.13.0.GeneralError","message":"Not found","@Message.ExtendedInfo":[]}})");
  EXPECT_EQ(response->headers.Get("content-type"), "application/json");
  EXPECT_EQ(response->headers.Get("OData-Version"), "4.0");
  EXPECT_EQ(response->headers.Get("Cache-Control"), "no-cache");
  // The single message is wrapped in a one-element array, and the error body is built even for
  // status 200.
  const auto withMessage = MakeErrorResponseWithMessage(200, "Base.1.13.0.Success", "ok", none);
  EXPECT_NE(withMessage->body.find(R"("@Message.ExtendedInfo":[{"@odata.type")"), std::string::npos);
}

TEST(HttpError, IPv4Texts) {
  EXPECT_EQ(IPv4ToString(0), "");
  // The argument is in network byte order, hence htonl: the bytes C0, A8, 0A, 01 read 192, 168,
  // 10, 1.
  EXPECT_EQ(IPv4ToString(htonl(0xC0A80A01)), "192.168.10.1");
}

}  // namespace
