// JSON forms of BACnet values for the server's object files.
#include "bacnet/bn_json_values.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

using nlohmann::json;

namespace {

// Turns BACnet records into JSON and back, one writer and one reader for each form. Positional
// forms such as dates and addresses are read through BnJsonElements, keyed forms through Member,
// and integer fields pass through BnJsonNumberBits before they are narrowed. Larger forms are
// built from smaller ones: a time-value holds a time and an application value, which may itself
// hold a date or a time. Nothing is kept between calls, and bad input leaves a reader as an
// exception, with the fields read so far already stored.
[[noreturn]] void ThrowNotANumber(const json& value) {
  throw json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(), &value);
}

[[noreturn]] void ThrowNotAnObject(const json& value) {
  throw json::type_error::create(306, std::string("cannot use value() with ") + value.type_name(), &value);
}

[[noreturn]] void ThrowTooLong(const std::string& text) { throw json::out_of_range::create(406, text, nullptr); }

// The low 64 bits of an integral double: a cast of a value outside the
// target's range is undefined, so reduce it modulo 2^64 first.
uint64_t IntegralBits(double value) {
  // NaN and the infinities have no low bits to keep. They become 0 here because fmod of an
  // infinity is NaN, and casting NaN to an integer is undefined.
  if (!std::isfinite(value)) return 0;
  constexpr double kTwoTo64 = 18446744073709551616.0;
  // fmod is exact and keeps the sign of its first operand: 2^64 + 4096 reduces to 4096, and -2.9
  // is truncated to -2 and stays -2.
  const double reduced = std::fmod(std::trunc(value), kTwoTo64);
  if (reduced >= 0) return static_cast<uint64_t>(reduced);
  // Negating in unsigned arithmetic gives the two's complement pattern: -1.0 becomes 2^64 - 1,
  // which a caller narrows to 255 for an octet or to -1 for an int32_t.
  return uint64_t{0} - static_cast<uint64_t>(-reduced);
}

// float of a double; one beyond float's range becomes an infinity rather
// than an undefined conversion.
float ToFloat(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // 1e39 becomes infinity here. NaN fails both comparisons and reaches the cast, which keeps it
  // NaN.
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// Gives a pointer into `object`, good only while that object lives unchanged. On a JSON value that
// is not an object, find() returns end(), so the answer is nullptr and no exception is thrown.
const json* Member(const json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// Octets as a JSON array; null when there are none.
json Octets(const uint8_t* data, size_t count) {
  if (count == 0) return json();
  json array = json::array();
  for (size_t i = 0; i < count; ++i) array.push_back(data[i]);
  return array;
}

// The object of a string member: its "Length" (0 when absent, at most
// `max_length`) and the low octets of its "Value" elements (required; at
// most `capacity` of them) into `out`.
uint64_t ReadStringMember(const json& member, const char* name, uint8_t* out, size_t capacity, uint64_t max_length) {
  if (!member.is_object()) ThrowNotAnObject(member);
  const json* length_member = Member(member, "Length");
  // Kept at 64 bits until it has been compared with the limit. A Length of -1 becomes
  // 18446744073709551615 and is refused; narrowed first, it could pass as a small number.
  const uint64_t length = length_member ? BnJsonNumberBits(*length_member) : 0;
  if (length > max_length) {
    ThrowTooLong(std::string(name) + " Length " + std::to_string(length) + " is more than " +
                 std::to_string(max_length));
  }
  // at() throws when "Value" is absent, while a null "Value" is an empty list. That is the form
  // Octets writes for an empty string.
  const BnJsonElements values(member.at("Value"));
  // Checked before the copy, so nothing is written past the end of `out`.
  if (values.size() > capacity) {
    ThrowTooLong(std::string(name) + " Value holds " + std::to_string(values.size()) + " octets, more than " +
                 std::to_string(capacity));
  }
  // Length and the number of elements are not compared with each other. With Length 5 and two
  // elements, the last three octets keep what `out` held before, and 5 is still returned.
  for (size_t i = 0; i < values.size(); ++i) out[i] = BnJsonNumber<uint8_t>(values.at(i));
  return length;
}

// A missing key means no object. A key that is present must hold a full identifier: null counts as
// an empty list and throws when its first element is read.
void ReadObjectIdOrNone(const json& object, const char* key, BACNET_OBJECT_ID* id) {
  if (const json* member = Member(object, key)) {
    BnObjectIdFromJson(*member, id);
  } else {
    *id = BACNET_OBJECT_ID{BACNET_NO_OBJECT_TYPE, 0};
  }
}

}  // namespace

// Stores pointers to the elements, not copies, so `value` must outlive this object and stay
// unchanged. A temporary passed here would leave them dangling.
BnJsonElements::BnJsonElements(const json& value) {
  if (value.is_array() || value.is_object()) {
    // An object's values come in the order of its keys.
    for (const json& element : value) elements_.push_back(&element);
  } else if (!value.is_null()) {
    // A lone 5 is read like [5]: at(0) gives it and at(1) throws.
    elements_.push_back(&value);
  }
}

const json& BnJsonElements::at(size_t index) const {
  if (index >= elements_.size()) throw json::invalid_iterator::create(214, "cannot get value", nullptr);
  return *elements_[index];
}

uint64_t BnJsonNumberBits(const json& value) {
  switch (value.type()) {
    case json::value_t::number_unsigned: return value.get<uint64_t>();
    // The sign is carried in the bits: -1 becomes 64 ones, and BnJsonNumber<int32_t> turns them
    // back into -1.
    case json::value_t::number_integer: return static_cast<uint64_t>(value.get<int64_t>());
    case json::value_t::number_float: return IntegralBits(value.get<double>());
    default: ThrowNotANumber(value);
  }
}

bool BnJsonBoolean(const json& value) { return value.get<bool>(); }

void BnTimeToJson(json& out, const BACNET_TIME& time) {
  out = json::array({time.hour, time.min, time.sec, time.hundredths});
}

// Values are narrowed but not checked for range, so 255 passes through unchanged. Elements after
// the fourth are ignored, and a short list throws after the earlier fields have been set.
void BnTimeFromJson(const json& in, BACNET_TIME* time) {
  const BnJsonElements e(in);
  time->hour = BnJsonNumber<uint8_t>(e.at(0));
  time->min = BnJsonNumber<uint8_t>(e.at(1));
  time->sec = BnJsonNumber<uint8_t>(e.at(2));
  time->hundredths = BnJsonNumber<uint8_t>(e.at(3));
}

void BnDateToJson(json& out, const BACNET_DATE& date) {
  out = json::array({date.year, date.month, date.day, date.wday});
}

void BnDateFromJson(const json& in, BACNET_DATE* date) {
  const BnJsonElements e(in);
  date->year = BnJsonNumber<uint16_t>(e.at(0));
  date->month = BnJsonNumber<uint8_t>(e.at(1));
  date->day = BnJsonNumber<uint8_t>(e.at(2));
  date->wday = e.size() > 3 ? BnJsonNumber<uint8_t>(e.at(3)) : BACNET_DATE_ANY;
}

void BnObjectIdToJson(json& out, const BACNET_OBJECT_ID& id) { out = json::array({id.type, id.instance}); }

// The type keeps all 16 bits and the instance all 32, so the pair [65535, 0] that stands for no
// object survives a round trip.
void BnObjectIdFromJson(const json& in, BACNET_OBJECT_ID* id) {
  const BnJsonElements e(in);
  id->type = BnJsonNumber<uint16_t>(e.at(0));
  id->instance = BnJsonNumber<uint32_t>(e.at(1));
}

void BnAddressToJson(json& out, const BACNET_ADDRESS& address) {
  // The lengths are limited before they are written as well as before they bound the loops. A
  // reader finds the next field by counting octets, so a length that disagreed with them would
  // shift all that follows. With six MAC octets, network 0 and no address, the array is 6, the six
  // octets, 0, 0.
  const uint8_t mac_len = std::min<uint8_t>(address.mac_len, MAX_MAC_LEN);
  const uint8_t len = std::min<uint8_t>(address.len, MAX_MAC_LEN);
  out = json::array();
  out.push_back(mac_len);
  for (uint8_t i = 0; i < mac_len; ++i) out.push_back(address.mac[i]);
  out.push_back(address.net);
  out.push_back(len);
  for (uint8_t i = 0; i < len; ++i) out.push_back(address.adr[i]);
}

void BnAddressFromJson(const json& in, BACNET_ADDRESS* address) {
  *address = BACNET_ADDRESS{};
  const BnJsonElements e(in);
  // Shared by both calls of the lambda below and by the network number between them, so the three
  // reads have to stay in this order.
  size_t next = 0;
  // Reads a length and that many octets; the record keeps seven at most,
  // and its length never claims more than it keeps.
  const auto octets = [&](uint8_t* length, uint8_t* out) {
    const uint8_t announced = BnJsonNumber<uint8_t>(e.at(next++));
    for (uint8_t i = 0; i < announced; ++i) {
      // Octets beyond the seventh are still read, though not kept, so that `next` ends on the
      // field after them. An announced 9 moves it past nine octets and stores a length of 7.
      const uint8_t octet = BnJsonNumber<uint8_t>(e.at(next++));
      if (i < MAX_MAC_LEN) out[i] = octet;
    }
    *length = std::min<uint8_t>(announced, MAX_MAC_LEN);
  };
  octets(&address->mac_len, address->mac);
  address->net = BnJsonNumber<uint16_t>(e.at(next++));
  octets(&address->len, address->adr);
}

void BnDevObjPropRefToJson(json& out, const BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE& ref) {
  out = json::object();
  BnObjectIdToJson(out["Object"], ref.objectIdentifier);
  // Written as signed: property 4294967295 appears in the file as -1, and the reader's low 32 bits
  // give 4294967295 again.
  out["Property"] = static_cast<int32_t>(ref.propertyIdentifier);
  // Index 0 is a real index and is written. The reader takes a missing key as BACNET_ARRAY_ALL, so
  // the two agree.
  if (ref.arrayIndex != BACNET_ARRAY_ALL) out["ArrayIndex"] = ref.arrayIndex;
  if (ref.deviceIdentifier.type == OBJECT_DEVICE) BnObjectIdToJson(out["Device"], ref.deviceIdentifier);
}

void BnDevObjPropRefFromJson(const json& in, BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE* ref) {
  if (!in.is_object()) ThrowNotAnObject(in);
  ReadObjectIdOrNone(in, "Object", &ref->objectIdentifier);
  const json* property = Member(in, "Property");
  ref->propertyIdentifier = property ? BnJsonNumber<uint32_t>(*property) : BACNET_MAX_INSTANCE;
  const json* index = Member(in, "ArrayIndex");
  ref->arrayIndex = index ? BnJsonNumber<uint32_t>(*index) : BACNET_ARRAY_ALL;
  ReadObjectIdOrNone(in, "Device", &ref->deviceIdentifier);
}

void BnApplicationValueToJson(json& out, const BACNET_APPLICATION_DATA_VALUE& value) {
  out = json::object();
  if (value.context_specific) {
    out["ContextSpecific"] = true;
    out["ContextTag"] = value.context_tag;
  }
  // JSON has no NaN or infinity. Finite floats widen to double exactly, so a Real comes back as
  // the same float.
  const auto finite = [](double number) { return std::isfinite(number) ? json(number) : json(); };
  const auto& v = value.type;
  // The tag tells which member of `v` holds the value, and that member alone is read.
  switch (value.tag) {
    case BACNET_APPLICATION_TAG_BOOLEAN: out["Boolean"] = v.Boolean; break;
    case BACNET_APPLICATION_TAG_UNSIGNED_INT: out["UnsignedInt"] = v.Unsigned_Int; break;
    case BACNET_APPLICATION_TAG_SIGNED_INT: out["SignedInt"] = v.Signed_Int; break;
    case BACNET_APPLICATION_TAG_REAL: out["Real"] = finite(v.Real); break;
    case BACNET_APPLICATION_TAG_DOUBLE: out["Double"] = finite(v.Double); break;
    case BACNET_APPLICATION_TAG_ENUMERATED: out["Enumerated"] = v.Enumerated; break;
    case BACNET_APPLICATION_TAG_DATE: BnDateToJson(out["Date"], v.Date); break;
    case BACNET_APPLICATION_TAG_TIME: BnTimeToJson(out["Time"], v.Time); break;
    case BACNET_APPLICATION_TAG_OCTET_STRING: {
      const size_t length = std::min(v.Octet_String.length, MAX_OCTET_STRING_BYTES);
      out["OctetString"] = {{"Length", length}, {"Value", Octets(v.Octet_String.value, length)}};
      break;
    }
    case BACNET_APPLICATION_TAG_CHARACTER_STRING: {
      const BACNET_CHARACTER_STRING& cs = v.Character_String;
      const size_t length = std::min(cs.length, MAX_CHARACTER_STRING_BYTES);
      out["CharacterString"] = {{"Length", length},
                                {"Encoding", cs.encoding},
                                {"Value", Octets(reinterpret_cast<const uint8_t*>(cs.value), length)}};
      break;
    }
    case BACNET_APPLICATION_TAG_BIT_STRING: {
      const BACNET_BIT_STRING& bs = v.Bit_String;
      // For bit strings Length counts bits while Value holds whole octets, so the two numbers
      // differ, unlike in the other two string forms.
      const size_t bytes = std::min(bitstring_bytes_used(bs), MAX_BITSTRING_BYTES);
      out["BitString"] = {{"Length", bs.bits_used}, {"Value", Octets(bs.value, bytes)}};
      break;
    }
    default: out["Null"] = nullptr; break;
  }
}

void BnApplicationValueFromJson(const json& in, BACNET_APPLICATION_DATA_VALUE* value) {
  *value = BACNET_APPLICATION_DATA_VALUE{};
  if (in.is_null()) return;
  if (!in.is_object()) ThrowNotAnObject(in);
  // The tag number and the flag are read independently: "ContextTag" alone fills context_tag and
  // leaves the value without the context-specific mark.
  if (const json* tag = Member(in, "ContextTag")) value->context_tag = BnJsonNumber<uint8_t>(*tag);
  if (const json* flag = Member(in, "ContextSpecific")) value->context_specific = BnJsonBoolean(*flag);
  auto& v = value->type;
  // The first type member present decides; later ones are not looked at.
  if (const json* m = Member(in, "Boolean")) {
    // In this and the other branches the tag is set after the member has been read, so a read that
    // throws leaves the tag of the freshly reset record.
    v.Boolean = BnJsonBoolean(*m);
    value->tag = BACNET_APPLICATION_TAG_BOOLEAN;
  } else if ((m = Member(in, "UnsignedInt"))) {
    v.Unsigned_Int = BnJsonNumber<uint32_t>(*m);
    value->tag = BACNET_APPLICATION_TAG_UNSIGNED_INT;
  } else if ((m = Member(in, "SignedInt"))) {
    v.Signed_Int = BnJsonNumber<int32_t>(*m);
    value->tag = BACNET_APPLICATION_TAG_SIGNED_INT;
  } else if ((m = Member(in, "Real"))) {
    // get<double>() takes integers too, but throws on null, the form in which the writer stores a
    // value that is not finite.
    v.Real = ToFloat(m->get<double>());
    value->tag = BACNET_APPLICATION_TAG_REAL;
  } else if ((m = Member(in, "Double"))) {
    v.Double = m->get<double>();
    value->tag = BACNET_APPLICATION_TAG_DOUBLE;
  } else if ((m = Member(in, "Enumerated"))) {
    v.Enumerated = BnJsonNumber<uint32_t>(*m);
    value->tag = BACNET_APPLICATION_TAG_ENUMERATED;
  } else if ((m = Member(in, "Date"))) {
    // The member is constructed before it is filled because another member of `v` may be the
    // active one. The other structured members below are handled the same way.
    BnDateFromJson(*m, std::construct_at(&v.Date));
    value->tag = BACNET_APPLICATION_TAG_DATE;
  } else if ((m = Member(in, "Time"))) {
    BnTimeFromJson(*m, std::construct_at(&v.Time));
    value->tag = BACNET_APPLICATION_TAG_TIME;
  } else if ((m = Member(in, "BitString"))) {
    BACNET_BIT_STRING* bs = std::construct_at(&v.Bit_String);
    bs->bits_used =
        static_cast<uint8_t>(ReadStringMember(*m, "BitString", bs->value, MAX_BITSTRING_BYTES, MAX_BITSTRING_BITS));
    value->tag = BACNET_APPLICATION_TAG_BIT_STRING;
  } else if ((m = Member(in, "OctetString"))) {
    BACNET_OCTET_STRING* os = std::construct_at(&v.Octet_String);
    os->length = ReadStringMember(*m, "OctetString", os->value, MAX_OCTET_STRING_BYTES, MAX_OCTET_STRING_BYTES);
    value->tag = BACNET_APPLICATION_TAG_OCTET_STRING;
  } else if ((m = Member(in, "CharacterString"))) {
    BACNET_CHARACTER_STRING* cs = std::construct_at(&v.Character_String);
    // Runs before ReadStringMember has checked that `*m` is an object. Member gives nullptr for
    // other types, and the check inside ReadStringMember then throws.
    const json* encoding = Member(*m, "Encoding");
    cs->encoding = encoding ? BnJsonNumber<uint8_t>(*encoding) : 0;
    // Limits the length before it is used as the index of the terminating zero.
    cs->length = ReadStringMember(*m, "CharacterString", reinterpret_cast<uint8_t*>(cs->value),
                                  MAX_CHARACTER_STRING_BYTES, MAX_CHARACTER_STRING_BYTES);
    // The record keeps a terminating zero after its length.
    cs->value[cs->length] = '\0';
    value->tag = BACNET_APPLICATION_TAG_CHARACTER_STRING;
  }
}

void BnTimeValueToJson(json& out, const BACNET_TIME_VALUE& value) {
  out = json::object();
  BnTimeToJson(out["Time"], value.Time);
  BnApplicationValueToJson(out["Value"], value.Value);
}

// Both keys are looked up with at(), which throws when one is missing or `in` is not an object.
// The time is already stored if the value then fails.
void BnTimeValueFromJson(const json& in, BACNET_TIME_VALUE* value) {
  BnTimeFromJson(in.at("Time"), &value->Time);
  BnApplicationValueFromJson(in.at("Value"), &value->Value);
}
