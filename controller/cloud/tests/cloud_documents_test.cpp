// Topic levels, level numbers, the Azure form of a topic and the text of a
// cloud document.
#include <gtest/gtest.h>

#include <cmath>

#include "controller/cloud/cloud_documents.h"
#include "controller/cloud/mqtt_dispatcher.h"

namespace {

// One slash at the start and one at the end add no level, while an empty level between slashes
// stays. So "a//" gives "a" and "", as only its last slash is dropped, and "/" gives nothing.
TEST(CloudDocuments, SplitTopicLevelsKeepsInnerEmptyLevels) {
  const struct {
    const char* topic;
    std::vector<std::string> levels;
  } cases[] = {
      {"a//b/", {"a", "", "b"}},
      {"/x/y", {"x", "y"}},
      {"", {}},
      {"/", {}},
      {"ambc/1234/request/control/7/get", {"ambc", "1234", "request", "control", "7", "get"}},
      {"a//", {"a", ""}},
  };
  // One vector serves all rows and starts filled, so a split that appends instead of replacing
  // fails at the first row.
  std::vector<std::string> levels{"stale"};
  for (const auto& c : cases) {
    SplitTopicLevels(levels, c.topic);
    EXPECT_EQ(levels, c.levels) << c.topic;
  }
}

// Leading blanks and a sign are taken and reading stops at the first character that is no digit,
// but one digit is needed. The range is that of int32 although the result is unsigned: "-1"
// arrives as 0xFFFFFFFF, while 2147483648 is refused even though it would fit a uint32_t.
TEST(CloudDocuments, TopicLevelNumberReadsLikeStrtolWithinInt32) {
  const struct {
    const char* level;
    bool valid;
    uint32_t number;
  } cases[] = {
      {"7", true, 7},          {"7x", true, 7},
      {" +12", true, 12},      {"-1", true, 0xFFFFFFFFu},
      {"2147483647", true, 2147483647u},
      {"-2147483648", true, 0x80000000u},
      {"2147483648", false, 0}, {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"x7", false, 0},        {"", false, 0},
      {"-", false, 0},         {" ", false, 0},
  };
  for (const auto& c : cases) {
    // No row expects 12345, so a call that reports success without storing a number is caught.
    uint32_t n = 12345;
    EXPECT_EQ(TopicLevelNumber(c.level, &n), c.valid) << c.level;
    // For a refused level nothing is asked of n, so callers have to go by the return value.
    if (c.valid) {
      EXPECT_EQ(n, c.number) << c.level;
    }
  }
}

TEST(CloudDocuments, DocumentTextIndentsSortsAndLimitsDigits) {
  // Keys are given out of order to show the sorting. 1.0 / 3 shows the limit of 15 digits, 25.0
  // keeps its ".0", NaN has no JSON form and becomes null, and the stray byte becomes U+FFFD
  // instead of failing the whole document.
  AmbJson doc = {{"b", 25.0}, {"a", 1.0 / 3}, {"c", {{"y", 230.1}, {"x", 12}}}, {"d", AmbJson::array()},
                 {"e", std::nan("")}, {"f", "bad\xff"}};
  EXPECT_EQ(CloudDocumentText(doc),
            "{\n    \"a\": 0.333333333333333,\n    \"b\": 25.0,\n    \"c\": {\n        \"x\": 12,\n"
            "        \"y\": 230.1\n    },\n    \"d\": [],\n    \"e\": null,\n    \"f\": \"bad\uFFFD\"\n}");
  EXPECT_EQ(CloudDocumentText(AmbJson()), "null");
}

// Behind the events prefix the remaining levels are joined with dots into one "subtopic="
// property; with nothing behind it the topic stays as it is. An empty result means the topic has
// no Azure form.
TEST(CloudDocuments, AzureTopicFormsKeepTheHubsOwnAndMapTheRest) {
  const struct {
    const char* topic;
    const char* azure;
  } cases[] = {
      {"$iothub/methods/res/200/?$rid=7", "$iothub/methods/res/200/?$rid=7"},
      {"devices/1234/messages/events/response/sensor/3/1/reading",
       "devices/1234/messages/events/subtopic=response.sensor.3.1.reading"},
      {"devices/1234/messages/events/", "devices/1234/messages/events/"},
      {"ambc/1234/event/json", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cAmbMQTTDispatcher::MakeAzureTopic(c.topic), c.azure) << c.topic;
}

}  // namespace

namespace {

// A use of 1 divides by the modifier unit and 2 multiplies by it. Base 14 behaves as a unit
// already in thousands: -3 brings it down to "Pa" and 3 up to "MPa". An exponent without a prefix,
// such as 2, leaves the plain unit, and an unknown base keeps its number in the long text only.
TEST(CloudDocuments, UnitTextsOfSensorsAndControls) {
  const struct {
    uint32_t base, modifier, use;
    bool percentage;
    int exponent;
    const char* unit;
    const char* longUnit;
  } cases[] = {
      {6, 0, 0, false, 3, "kW", "KiloWatts"},
      {14, 0, 0, false, -3, "Pa", "Pascals"},
      {14, 0, 0, false, 3, "MPa", "Mega-Pascals"},
      {14, 0, 0, false, 6, "MkPa", "MegaKilo-Pascals"},
      {0, 0, 0, true, 0, "%", "Percent"},
      {0, 0, 0, false, 0, "?", "Unspecified"},
      {4, 24, 1, false, 0, "V/h", "Volts/Hour"},
      {6, 24, 2, false, -6, "uW*h", "MicroWatts*Hour"},
      {4, 0, 0, false, 2, "V", "Volts"},
      {200, 0, 0, false, 0, "?", "Unit 200"},
  };
  for (const auto& c : cases) {
    const CloudUnitTexts units = CloudUnits(c.base, c.modifier, c.use, c.percentage, c.exponent);
    EXPECT_EQ(units.Short, c.unit) << c.base << " " << c.exponent;
    EXPECT_EQ(units.Long, c.longUnit) << c.base << " " << c.exponent;
  }
}

}  // namespace
