// The cloud client's texts and pure helpers: response-code texts, the topic
// matcher, the log mirror with its credential hiding, UTF-8 texts.
#include <gtest/gtest.h>
#include <syslog.h>

#include "common/testsupport/test_env.h"
#include "controller/cloud/aws_logging.h"
#include "controller/cloud/aws_mqtt_client.h"
#include "controller/cloud/aws_response_code.h"

namespace {

using namespace awsiotsdk;
using amb::testsupport::LogCapture;
namespace Logging = util::Logging;

// Each row ties an enumerator to its number and its text. The texts are compared byte for byte,
// down to the blank that ends the -1012 one, so tidying a text on one side only fails here.
TEST(CloudResponseCodes, TextsOfTheLibraryVerbatim) {
  const struct {
    ResponseCode code;
    int value;
    const char* text;
  } cases[] = {
      {ResponseCode::NETWORK_SSL_WRITE_ERROR, -408, "Error occurred during the SSL write operation"},
      {ResponseCode::NETWORK_SSL_READ_ERROR, -410, "Error occurred during the SSL read operation"},
      {ResponseCode::NETWORK_SSL_NOTHING_TO_READ, -412, "No SSL packets received"},
      {ResponseCode::NETWORK_NOTHING_TO_WRITE_ERROR, -504, "No packets to write to the network"},
      {ResponseCode::JSON_PARSE_KEY_NOT_FOUND_ERROR, -800, "Unable to find the requested key in the JSON"},
      {ResponseCode::JSON_PARSE_KEY_UNEXPECTED_TYPE_ERROR, -801,
       "The value for the JSON key was of an unexpected type"},
      {ResponseCode::WEBSOCKET_GEN_CLIENT_KEY_ERROR, -1001,
       "Error occurred while generating WebSocket handshake client key"},
      {ResponseCode::WEBSOCKET_VERIFY_ERROR, -1005, "Unable to verify handshake response from the server"},
      {ResponseCode::WEBSOCKET_WSLAY_CONTEXT_INIT_ERROR, -1006,
       "Erro occurred while initializing the WebSocket WSLay context"},
      {ResponseCode::WEBSOCKET_FRAME_RECEIVE_ERROR, -1007, "Error occurred while receiving WebSocket frame"},
      {ResponseCode::WEBSOCKET_FRAME_TRANSMIT_ERROR, -1008, "Error occurred while transmitting WebSocket frame"},
      {ResponseCode::WEBSOCKET_PROTOCOL_VIOLATION, -1009,
       "Protocol violation was detected in the received WebSocket frames"},
      {ResponseCode::WEBSOCKET_MAX_LIFETIME_REACHED, -1010, "Max lifetime of the WebSocket connection was reached"},
      {ResponseCode::WEBSOCKET_GET_UTC_TIME_FAILED, -1012, "WebSocket wrapper is unable to get the UTC "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToInt(c.code), c.value);
    EXPECT_EQ(ResponseHelper::ToString(c.code), c.text) << c.value;
  }
  // These codes need only a text of their own. rfind with position 0 can match nowhere but at the
  // start, so npos means the text does not begin with "Unknown".
  const int fixed[] = {0, 100, -100, -500, -602, -719, -802};
  for (const int value : fixed)
    EXPECT_EQ(ResponseHelper::ToString(ResponseCode(value)).rfind("Unknown", 0), std::string::npos) << value;
  // A number without a text still yields a readable one that carries the number.
  EXPECT_EQ(ResponseHelper::ToString(ResponseCode(-4242)), "Unknown response code -4242");
}

// A "+" takes exactly one level, which may be empty ("a//c"), and never two ("x/y/b"). A "#" takes
// all that follows its slash, even nothing ("a/"), but the slash has to be there: "a" does not
// match "a/#".
TEST(CloudTopicMatch, FiltersWithWildcards) {
  const struct {
    const char* filter;
    const char* topic;
    bool match;
  } cases[] = {
      {"a/b", "a/b", true},
      {"a/b", "a/c", false},
      {"a/+/c/#", "a/17/c/d/e", true},
      {"devicebound/#", "devicebound", false},
      {"a/#", "a/b/c", true},
      {"a/#", "a/", true},
      {"a/#", "a", false},
      {"+/b", "x/b", true},
      {"#", "any/topic/at/all", true},
      {"+/b", "x/y/b", false},
      {"a/+", "a/b/c", false},
      {"a/+/c", "a//c", true},
  };
  for (const auto& c : cases) EXPECT_EQ(mqtt::IsTopicMatch(c.filter, c.topic), c.match) << c.filter << " " << c.topic;

  // The table above has already matched these same pairs, so the capture starts after it;
  // otherwise the counts of 1 below would not hold.
  LogCapture log(EAL_ZONE_INFO);
  mqtt::IsTopicMatch("a/+/c/#", "a/17/c/d/e");
  mqtt::IsTopicMatch("devicebound/#", "devicebound");
  mqtt::IsTopicMatch("plain", "other");  // no wildcard: no walk, no log
  EXPECT_EQ(LogCapture::Count("AWS_LIB: Matching wildcards: a/17/c/d/e to a/+/c/#: "), 1);
  // The search is for a capital M, so the "Not matched" line of the second call does not add to
  // this count.
  EXPECT_EQ(LogCapture::Count("AWS_LIB: Matched"), 1);
  EXPECT_EQ(LogCapture::Count("AWS_LIB: Matching wildcards: devicebound to devicebound/#: "), 1);
  EXPECT_EQ(LogCapture::Count("AWS_LIB: Not matched"), 1);
  // Two walks for three calls: the filter without a wildcard added none.
  EXPECT_EQ(LogCapture::Count("Matching wildcards"), 2);
  // A broker's topic is logged on one line, its control characters shown.
  LogCapture::Clear();
  mqtt::IsTopicMatch("a/#", "a/x\nforged line");
  // The newline is part of the search: the words may appear in the log, but not at the start of a
  // line of their own.
  EXPECT_EQ(LogCapture::Text().find("\nforged line"), std::string::npos) << LogCapture::Text();
}

TEST(CloudLogMirror, LevelsZonesCutAndHiddenCredentials) {
  // The debug zone is open from the start, so a debug line missing further down is held back by
  // the log system's level and not by this mask.
  LogCapture log(EAL_ZONE_ERROR | EAL_ZONE_INFO | EAL_ZONE_VERBOSE);
  // Drops a log system an earlier test may have left. Logging without one must be harmless and
  // write nothing.
  Logging::ShutdownAWSLogging();
  Logging::Log(Logging::LogLevel::Error, "[T]", "no log system");
  EXPECT_FALSE(LogCapture::Contains("no log system"));

  auto console = std::make_shared<Logging::ConsoleLogSystem>(Logging::LogLevel::Info);
  Logging::InitializeAWSLogging(console);
  Logging::Log(Logging::LogLevel::Error, "[T]", "failure %d", 7);
  Logging::Log(Logging::LogLevel::Info, "[T]", "information");
  Logging::Log(Logging::LogLevel::Debug, "[T]", "hidden debug");
  // The caller's tag "[T]" does not show; the mirror puts "[AWS_LIB]" in its place and maps the
  // library's level to the syslog priority.
  EXPECT_EQ(LogCapture::Count("[AWS_LIB] failure 7\n", LOG_ERR), 1);
  EXPECT_EQ(LogCapture::Count("[AWS_LIB] information\n", LOG_INFO), 1);
  EXPECT_FALSE(LogCapture::Contains("hidden debug"));
  // The installed object itself is changed, so the new level counts at once, without another
  // InitializeAWSLogging.
  console->SetLogLevel(Logging::LogLevel::Debug);
  Logging::Log(Logging::LogLevel::Debug, "[T]", "shown debug");
  EXPECT_EQ(LogCapture::Count("[AWS_LIB] shown debug\n", LOG_DEBUG), 1);

  // Cut to 99 characters after the credentials are hidden.
  Logging::Log(Logging::LogLevel::Info, "[T]", "%s", std::string(150, 'x').c_str());
  // The prefix is not part of the 99: of 150 characters, 99 follow it and then the newline.
  EXPECT_TRUE(LogCapture::Contains("[AWS_LIB] " + std::string(99, 'x') + "\n"));
  EXPECT_FALSE(LogCapture::Contains(std::string(100, 'x')));
  // The credentials come in as arguments, so hiding has to work on the formatted text. That text
  // has 100 characters, and 76 once both values are "***". Cutting to 99 first would lose the last
  // "1" of "HTTP/1.1", which the next check expects, so this also pins the order of the two steps.
  Logging::Log(Logging::LogLevel::Error, "[T]",
               "GET /mqtt?X-Amz-Date=1&X-Amz-Signature=%s&X-Amz-Security-Token=%s HTTP/1.1", "1633f4ba0d978d8e853d6e",
               "FQo%2Bab");
  EXPECT_TRUE(LogCapture::Contains("X-Amz-Date=1&X-Amz-Signature=***&X-Amz-Security-Token=*** HTTP/1.1"));
  EXPECT_FALSE(LogCapture::Contains("1633f4ba"));
  EXPECT_FALSE(LogCapture::Contains("FQo"));
  // Leaves no log system behind for the tests that follow.
  Logging::ShutdownAWSLogging();
}

TEST(CloudUtf8String, OnlyTextsMqttCanCarry) {
  EXPECT_TRUE(Utf8String::Create("ambc/1234/event/json"));
  // Sequences of two, three and four bytes are all taken.
  EXPECT_TRUE(Utf8String::Create("gr\xc3\xbc\xc3\x9f/\xe2\x82\xac/\xf0\x9f\x98\x80"));
  // MQTT sends a string's length in two bytes, so 65535 bytes is the longest it can carry.
  EXPECT_TRUE(Utf8String::Create(std::string(65535, 'a')));
  EXPECT_FALSE(Utf8String::Create(std::string(65536, 'a')));
  // The length is given because a plain literal would end at the NUL and pass as "a".
  EXPECT_FALSE(Utf8String::Create(std::string("a\0b", 3)));
  EXPECT_FALSE(Utf8String::Create("\xc3"));          // cut sequence
  EXPECT_FALSE(Utf8String::Create("\xc0\xaf"));      // overlong "/"
  EXPECT_FALSE(Utf8String::Create("\xed\xa0\x80"));  // surrogate
  EXPECT_FALSE(Utf8String::Create("\xff"));
  // A subscription without a topic filter is refused by an empty result, though its handler is
  // usable.
  EXPECT_FALSE(mqtt::Subscription::Create(nullptr, mqtt::QoS::QOS0,
                                          [](std::string, std::string) { return ResponseCode::SUCCESS; }));
}

}  // namespace
