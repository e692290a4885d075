// The JSON forms of BACnet values the server's object files share: what
// each reader makes of a document, what the writers put out, and the texts
// of the failures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "bacnet/bn_json_values.h"

using nlohmann::json;

namespace {

// A value read from `text` and written back.
std::string ValueRoundTrip(const std::string& text, BACNET_APPLICATION_DATA_VALUE* value = nullptr) {
  BACNET_APPLICATION_DATA_VALUE read;
  // json::parse itself throws on malformed text, so a mistyped row shows up as an exception and
  // not as a comparison failure.
  BnApplicationValueFromJson(json::parse(text), &read);
  if (value) *value = read;
  json out;
  BnApplicationValueToJson(out, read);
  return out.dump();
}

// The text of the exception a reader throws, or "no exception".
template <typename Read>
std::string Failure(Read read) {
  // Only the JSON library's exceptions become text. An exception of another type leaves this
  // function and fails the test that called it.
  try {
    read();
  } catch (const json::exception& e) {
    return e.what();
  }
  return "no exception";
}

// The record is thrown away: the callers ask only whether the reader took the document, and with
// which words it refused.
std::string ValueFailure(const json& in) {
  return Failure([&] {
    BACNET_APPLICATION_DATA_VALUE value;
    BnApplicationValueFromJson(in, &value);
  });
}

// The parentheses around count and 1 matter: they make count elements of value 1, where braces
// would make a list of two numbers.
json Bytes(size_t count) { return json(std::vector<int>(count, 1)); }

}  // namespace

TEST(JsonValues, ApplicationValuesReadAndWriteBack) {
  // The comparison is on the dumped text, so each expected form has its keys in alphabetical order
  // and no spaces, as the library's default object type writes them. Numbers lose their fraction
  // and then their high bits: 4294967297 is 2^32 + 1 and comes back as 1, -1 as 2^32 - 1, and the
  // hour 300 as 300 - 256 = 44.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"null", R"({"Null":null})"},
      {"{}", R"({"Null":null})"},
      {R"({"Null":null})", R"({"Null":null})"},
      {R"({"Real":1})", R"({"Real":1.0})"},
      {R"({"UnsignedInt":2.9})", R"({"UnsignedInt":2})"},
      {R"({"UnsignedInt":-1})", R"({"UnsignedInt":4294967295})"},
      {R"({"Enumerated":4294967297})", R"({"Enumerated":1})"},
      {R"({"SignedInt":-5.7})", R"({"SignedInt":-5})"},
      {R"({"Double":0.25})", R"({"Double":0.25})"},
      // The first type member in the reader's order wins.
      {R"({"UnsignedInt":5,"Boolean":true})", R"({"Boolean":true})"},
      // A context tag alone does not make the value context-specific.
      {R"({"ContextTag":3,"UnsignedInt":7})", R"({"UnsignedInt":7})"},
      {R"({"ContextSpecific":true,"ContextTag":1,"UnsignedInt":7})",
       R"({"ContextSpecific":true,"ContextTag":1,"UnsignedInt":7})"},
      {R"({"Date":[2024,5,1]})", R"({"Date":[2024,5,1,255]})"},
      {R"({"Date":[2024,5,1,3,99]})", R"({"Date":[2024,5,1,3]})"},
      // An object in an array's place gives its values in key order.
      {R"({"Date":{"b":5,"a":2024,"c":1}})", R"({"Date":[2024,5,1,255]})"},
      {R"({"Time":[300,0,1.5,99]})", R"({"Time":[44,0,1,99]})"},
      {R"({"CharacterString":{"Encoding":0,"Length":2,"Value":[65,66]}})",
       R"({"CharacterString":{"Encoding":0,"Length":2,"Value":[65,66]}})"},
      {R"({"BitString":{"Length":9,"Value":[255,1]}})", R"({"BitString":{"Length":9,"Value":[255,1]}})"},
      {R"({"BitString":{"Length":0,"Value":null}})", R"({"BitString":{"Length":0,"Value":null}})"},
      {R"({"OctetString":{"Value":null}})", R"({"OctetString":{"Length":0,"Value":null}})"},
      {R"({"OctetString":{"Length":2,"Value":[257,2,3]}})", R"({"OctetString":{"Length":2,"Value":[1,2]}})"},
      {R"({"CharacterString":{"Length":0,"Value":null}})",
       R"({"CharacterString":{"Encoding":0,"Length":0,"Value":null}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(ValueRoundTrip(c.in), c.out) << c.in;

  BACNET_APPLICATION_DATA_VALUE value;
  // The written form drops the tag of a value that is not context-specific, so the record itself
  // has to be looked at to see that the reader kept the 3.
  ValueRoundTrip(R"({"ContextTag":3,"UnsignedInt":7})", &value);
  EXPECT_FALSE(value.context_specific);
  EXPECT_EQ(value.context_tag, 3);
  // A character string keeps its terminating zero after the length.
  ValueRoundTrip(R"({"CharacterString":{"Length":1,"Value":[65,66]}})", &value);
  // Length 1 cuts the two octets given to one. The comparison runs up to the first zero, so it
  // would see more than "A" if the B stayed or the zero were missing.
  EXPECT_STREQ(value.type.Character_String.value, "A");
}

TEST(JsonValues, WritersPutOutTheDocumentedForms) {
  BACNET_APPLICATION_DATA_VALUE value;
  value.tag = BACNET_APPLICATION_TAG_DATE;
  // The weekday comes from the calendar here and is written as 3, whereas a JSON date without its
  // fourth element reads as weekday 255.
  datetime_set_date(&value.type.Date, 2024, 5, 1);  // a Wednesday
  json out;
  BnApplicationValueToJson(out, value);
  EXPECT_EQ(out.dump(), R"({"Date":[2024,5,1,3]})");

  value.tag = BACNET_APPLICATION_TAG_REAL;
  value.type.Real = std::numeric_limits<float>::quiet_NaN();
  // The same document is used for one write after another. The dump shows the new form alone, so a
  // writer replaces what the document held and does not merge into it.
  BnApplicationValueToJson(out, value);
  EXPECT_EQ(out.dump(), R"({"Real":null})");
  // A NaN can be written but not read back: its null is refused where a number is required.
  EXPECT_NE(ValueFailure(out).find("type must be number, but is null"), std::string::npos);

  // Object identifiers have no form of their own and read back as Null.
  value.tag = BACNET_APPLICATION_TAG_OBJECT_ID;
  value.type.Object_Id = BACNET_OBJECT_ID{OBJECT_DEVICE, 7};
  BnApplicationValueToJson(out, value);
  EXPECT_EQ(out.dump(), R"({"Null":null})");

  BACNET_TIME_VALUE tv;
  datetime_set_time(&tv.Time, 8, 30, 0, 0);
  tv.Value.tag = BACNET_APPLICATION_TAG_UNSIGNED_INT;
  tv.Value.type.Unsigned_Int = 4;
  BnTimeValueToJson(out, tv);
  EXPECT_EQ(out.dump(), R"({"Time":[8,30,0,0],"Value":{"UnsignedInt":4}})");
  BACNET_TIME_VALUE back;
  BnTimeValueFromJson(out, &back);
  EXPECT_EQ(datetime_compare_time(back.Time, tv.Time), 0);
  EXPECT_TRUE(bacapp_same_value(back.Value, tv.Value));
}

TEST(JsonValues, BadValuesFailWithTheLibrarysTexts) {
  // The braces follow the library's rule for lists: when each element is a pair that starts with a
  // string the result is an object, otherwise an array. So {{"Boolean", 1}} is an object and
  // {2024, 5} an array.
  const struct {
    json in;
    const char* text;
  } cases[] = {
      {5, "cannot use value() with number"},
      {"x", "cannot use value() with string"},
      {{{"Boolean", 1}}, "type must be boolean, but is number"},
      {{{"ContextSpecific", "yes"}, {"UnsignedInt", 1}}, "type must be boolean, but is string"},
      {{{"UnsignedInt", "7"}}, "type must be number, but is string"},
      {{{"SignedInt", json::array()}}, "type must be number, but is array"},
      {{{"Date", {2024, 5}}}, "cannot get value"},
      {{{"Date", 2024}}, "cannot get value"},
      {{{"Time", nullptr}}, "cannot get value"},
      {{{"OctetString", 3}}, "cannot use value() with number"},
      {{{"CharacterString", {{"Length", 2}}}}, "Value"},
      // Beyond a record's capacity: refused, never stored past its end.
      {{{"OctetString", {{"Length", 1471}, {"Value", nullptr}}}}, "Length 1471 is more than 1470"},
      {{{"OctetString", {{"Value", Bytes(1471)}}}}, "Value holds 1471 octets, more than 1470"},
      {{{"CharacterString", {{"Value", Bytes(1471)}}}}, "Value holds 1471 octets"},
      {{{"CharacterString", {{"Length", -1}, {"Value", nullptr}}}}, "is more than 1470"},
      {{{"BitString", {{"Length", 121}, {"Value", nullptr}}}}, "Length 121 is more than 120"},
      {{{"BitString", {{"Value", Bytes(16)}}}}, "Value holds 16 octets, more than 15"},
  };
  // Part of the message is enough, because the library puts its own prefix with an error number in
  // front. A document that is wrongly accepted gives "no exception", which contains none of the
  // expected texts, so it fails here too.
  for (const auto& c : cases) EXPECT_NE(ValueFailure(c.in).find(c.text), std::string::npos) << c.in.dump();

  // At the capacity itself the value is taken.
  EXPECT_EQ(ValueFailure({{"OctetString", {{"Length", 1470}, {"Value", Bytes(1470)}}}}), "no exception");
  // 120 bits fill exactly 15 octets, so both limits of the bit string are met at once.
  EXPECT_EQ(ValueFailure({{"BitString", {{"Length", 120}, {"Value", Bytes(15)}}}}), "no exception");

  BACNET_TIME_VALUE tv;
  // The Time is complete, so it is the absent Value that makes the read fail.
  EXPECT_NE(Failure([&] { BnTimeValueFromJson({{"Time", {1, 2, 3, 4}}}, &tv); }), "no exception");
}

TEST(JsonValues, AddressesKeepAtMostSevenOctets) {
  BACNET_ADDRESS address;
  // The flat list is the MAC length, that many MAC octets, the network number, the address length
  // and that many address octets. Here that is 6, six octets, network 0 and length 0.
  BnAddressFromJson(json::parse("[6, 192, 0, 2, 2, 186, 192, 0, 0]"), &address);
  EXPECT_EQ(address.mac_len, 6);
  // The last two MAC octets are the port, high octet first: 186 * 256 + 192 = 47808.
  EXPECT_EQ(address.mac[5], 192);
  EXPECT_EQ(address.net, 0);
  EXPECT_EQ(address.len, 0);
  json out;
  BnAddressToJson(out, address);
  EXPECT_EQ(out.dump(), "[6,192,0,2,2,186,192,0,0]");

  // Nine MAC octets announced: all nine are read, seven kept, and the
  // stored length says seven, so no later use reads past the record.
  BnAddressFromJson(json::parse("[9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 5, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19]"), &address);
  EXPECT_EQ(address.mac_len, 7);
  EXPECT_EQ(address.mac[6], 7);
  // The network number is right only if the reader steps over all nine announced octets. Stopping
  // after the seven it keeps would take the 8 for the network.
  EXPECT_EQ(address.net, 5);
  EXPECT_EQ(address.len, 7);
  EXPECT_EQ(address.adr[6], 17);
  BnAddressToJson(out, address);
  // The writer goes by the stored lengths, so the shortened address comes out as a consistent list
  // of its own: 8 and 9 are gone from the MAC, 18 and 19 from the address.
  EXPECT_EQ(out.dump(), "[7,1,2,3,4,5,6,7,5,7,11,12,13,14,15,16,17]");

  // Three octets are announced and two follow, so the reader meets the end of the list.
  EXPECT_EQ(Failure([&] { BnAddressFromJson(json::parse("[3, 1, 2]"), &address); }),
            "[json.exception.invalid_iterator.214] cannot get value");
  EXPECT_NE(Failure([&] { BnAddressFromJson(nullptr, &address); }).find("cannot get value"), std::string::npos);
}

TEST(JsonValues, ObjectIdentifiersAndReferences) {
  BACNET_OBJECT_ID id;
  // 65537 is 2^16 + 1 and leaves type 1 in 16 bits. The instance first loses its half and then,
  // being 2^32, leaves 0 in 32 bits.
  BnObjectIdFromJson(json::parse("[65537, 4294967296.5]"), &id);
  EXPECT_EQ(id.type, 1);
  EXPECT_EQ(id.instance, 0u);

  BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE ref;
  BnDevObjPropRefFromJson(json::parse(R"({"Object": [1, 3], "Property": 85})"), &ref);
  EXPECT_EQ(ref.objectIdentifier.type, 1);
  EXPECT_EQ(ref.objectIdentifier.instance, 3u);
  EXPECT_EQ(ref.propertyIdentifier, 85u);
  EXPECT_EQ(ref.arrayIndex, BACNET_ARRAY_ALL);
  EXPECT_EQ(ref.deviceIdentifier.type, BACNET_NO_OBJECT_TYPE);
  json out;
  BnDevObjPropRefToJson(out, ref);
  // The defaults set for the absent array index and device are recognised by the writer and left
  // out, so the document comes back as it was.
  EXPECT_EQ(out.dump(), R"({"Object":[1,3],"Property":85})");

  BnDevObjPropRefFromJson(json::parse(R"({"ArrayIndex": 2, "Device": [8, 77], "Unknown": true})"), &ref);
  // The record still held object 1, 3 and property 85 from the first document. A member that is
  // absent is set to its default and does not keep the earlier value.
  EXPECT_EQ(ref.objectIdentifier.type, BACNET_NO_OBJECT_TYPE);
  EXPECT_EQ(ref.propertyIdentifier, BACNET_MAX_INSTANCE);
  BnDevObjPropRefToJson(out, ref);
  // Object and Property are written even when they hold their defaults, unlike ArrayIndex and
  // Device.
  EXPECT_EQ(out.dump(), R"({"ArrayIndex":2,"Device":[8,77],"Object":[65535,0],"Property":4194303})");

  // A device identifier of another type is not written.
  ref.deviceIdentifier = BACNET_OBJECT_ID{3, 1};
  BnDevObjPropRefToJson(out, ref);
  EXPECT_FALSE(out.contains("Device"));

  EXPECT_NE(Failure([&] { BnDevObjPropRefFromJson(json::array(), &ref); }).find("cannot use value() with array"),
            std::string::npos);
}
