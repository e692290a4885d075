// The service's JSON value: member order, the number writer with its count
// of decimals, the error texts of accessors and the parser, and the
// redaction of secrets for the log.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "redfish/json.h"
#include "redfish/log_redact.h"

namespace {

TEST(Json, SortedObjectsListMembersByNameOrderedObjectsAsWritten) {
  Json sorted = Json::Object();
  Json ordered = Json::OrderedObject();
  for (const char* key : {"Name", "@odata.type", "Id", "@odata.id", "Description", "@odata.etag"}) {
    sorted[key] = 1;
    ordered[key] = 1;
  }
  EXPECT_EQ(sorted.Serialize(),
            R"({"@odata.etag":1,"@odata.id":1,"@odata.type":1,"Description":1,"Id":1,"Name":1})");
  EXPECT_EQ(ordered.Serialize(),
            R"({"Name":1,"@odata.type":1,"Id":1,"@odata.id":1,"Description":1,"@odata.etag":1})");
  // Writing a member again replaces it in place.
  ordered["Name"] = "x";
  EXPECT_EQ(ordered.Serialize().substr(0, 11), R"({"Name":"x")");
  // An ordered object nests inside a sorted one and keeps its order.
  sorted["Id"] = ordered;
  EXPECT_NE(sorted.Serialize().find(R"("Id":{"Name":"x","@odata.type":1)"), std::string::npos);
}

// A value holds its text or container in place: assigning a value its own
// member, copying and moving keep every part whole (AddressSanitizer
// checks the storage).
TEST(Json, ValuesTakeTheirOwnMembersAndMoveWhole) {
  Json doc = Json::Parse(R"({"a":{"b":[1,"two",{"c":null}]},"s":"a text longer than the small buffer"})");
  Json copy = doc;
  doc = std::move(doc["a"]);
  EXPECT_EQ(doc.Serialize(), R"({"b":[1,"two",{"c":null}]})");
  doc = doc["b"];
  EXPECT_EQ(doc.Serialize(), R"([1,"two",{"c":null}])");
  doc = doc.at(size_t{1});
  EXPECT_EQ(doc.as_string(), "two");
  Json moved = std::move(copy);
  EXPECT_EQ(moved.at("s").as_string(), "a text longer than the small buffer");
  moved["s"] = 7;  // a text replaced by a number
  moved["a"] = "x";  // a container replaced by a text
  EXPECT_EQ(moved.Serialize(), R"({"a":"x","s":7})");
  // Members written in any order, many of them, stay sorted and unique.
  Json many = Json::Object();
  for (int i = 99; i >= 0; i -= 3) many["k" + std::to_string(i % 10) + std::to_string(i)] = i;
  for (int i = 1; i < 100; i += 3) many["k" + std::to_string(i % 10) + std::to_string(i)] = i;
  for (int i = 0; i < 100; i += 9) many["k" + std::to_string(i % 10) + std::to_string(i)] = -i;  // again
  std::string last;
  for (const auto& [name, value] : many.members()) {
    EXPECT_LT(last, name);
    last = name;
  }
  EXPECT_EQ(many.size(), 67u);
}

TEST(Json, NumbersAreWrittenWithTheirCountOfDecimals) {
  struct Case {
    Json value;
    const char* text;
  } cases[] = {
      // Without a positive count: 15 significant digits in the shortest
      // text that reads back the same, so without a conversion's noise.
      {Json(230.1), "230.1"},
      {Json(1.1 * 230), "253"},
      {Json(253.0), "253"},
      {Json(0.1 + 0.2), "0.3"},
      {Json(123456.789012345678), "123456.789012346"},
      {Json(1e21), "1e+21"},
      {Json(-0.000123), "-0.000123"},
      {Json::Number(230.1, 1), "230.1"},
      {Json::Number(230.1, 3), "230.100"},
      {Json::Number(230.15, -1), "230.15"},
      {Json::Number(0.5, 0), "0.5"},
      {Json(1.0), "1"},
      {Json(std::numeric_limits<double>::quiet_NaN()), "null"},  // JSON has no NaN
      {Json::Number(INFINITY, 2), "null"},
      {Json(int64_t{-9223372036854775807LL - 1}), "-9223372036854775808"},
      {Json(uint64_t{18446744073709551615ULL}), "18446744073709551615"},
      {Json(true), "true"},
      {Json(), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.Serialize(), c.text);
}

TEST(Json, StringsAreEscaped) {
  EXPECT_EQ(Json(std::string("a\"b\\c\n\t\x01/é", 11)).Serialize(), "\"a\\\"b\\\\c\\n\\t\\u0001/é\"");
}

TEST(Json, AccessorsOfTheWrongKindThrowTheLibraryTexts) {
  const Json body = Json::Parse(R"({"s":"x","n":1,"a":[1],"b":true})");
  struct Case {
    std::function<void()> call;
    const char* text;
  } cases[] = {
      {[&] { body.at("missing"); }, "Key not found"},
      {[&] { body.at("n").as_string(); }, "not a string"},
      {[&] { body.at("s").as_integer(); }, "not a number"},
      {[&] { body.at("s").as_double(); }, "not a number"},
      {[&] { body.at("s").as_bool(); }, "not a boolean"},
      {[&] { body.at("b").elements(); }, "not an array"},
      {[&] { body.at("a").members(); }, "not an object"},
      {[&] { body.at("a").at(1); }, "index out of bounds"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const JsonError& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

TEST(Json, ParseSortsObjectsAndKeepsNumberKinds) {
  const Json j = Json::Parse(R"({"b":[1,-2,18446744073709551615,1.5],"a":{"z":null,"y":"t"}})");
  EXPECT_EQ(j.Serialize(), R"({"a":{"y":"t","z":null},"b":[1,-2,18446744073709551615,1.5]})");
  EXPECT_EQ(j.at("b").at(2).as_uint64(), 18446744073709551615ULL);
  EXPECT_TRUE(j.at("b").at(3).is_double());
}

TEST(Json, ParseErrorsCarryTheParsersText) {
  for (const char* text : {"{bad", "", "[1,]", "{\"a\":1} x", "\"\\ud800\""}) {
    try {
      Json::Parse(text);
      ADD_FAILURE() << "parsed " << text;
    } catch (const JsonError& e) {
      EXPECT_NE(std::string(e.what()).find("Syntax error"), std::string::npos) << e.what();
    }
  }
  // Deep nesting is refused rather than exhausting the stack.
  EXPECT_THROW(Json::Parse(std::string(60000, '[')), JsonError);
}

TEST(LogRedact, SecretPropertiesAreRedactedAtAnyDepth) {
  const Json body = Json::Parse(R"({"UserName":"u","Password":"p1","Oem":{"x":[{"password":"p2"}]},
      "SNMP":{"AuthenticationKey":"k1","EncryptionKey":"k2","TrapCommunity":"c"},"HttpHeaders":[{"A":"b"}]})");
  const std::string text = RedactSecrets(body).Serialize();
  for (const char* secret : {"p1", "p2", "k1", "k2", "\"c\"", "\"b\""}) EXPECT_EQ(text.find(secret), std::string::npos);
  EXPECT_NE(text.find(R"("UserName":"u")"), std::string::npos);
  EXPECT_NE(text.find(R"("Password":"<redacted>")"), std::string::npos);
  EXPECT_TRUE(IsSecretHeader("authorization") && IsSecretHeader("X-Auth-Token") && IsSecretHeader("Cookie"));
  EXPECT_FALSE(IsSecretHeader("Host"));
}

}  // namespace
