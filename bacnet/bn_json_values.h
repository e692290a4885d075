// JSON forms of the BACnet values the server keeps in its own object files
// (notification classes, schedules, calendars): time, date, object
// identifier, address, device object property reference, application data
// value and time-value. Each form has a writer (record to JSON) and a reader
// (JSON to record); the files' layouts, which keys hold which forms, belong
// to the object modules.
//
// Readers are strict about types and lenient about shapes, and never read
// past a JSON array or a record:
//  - a numeric field takes any JSON number and keeps its low-order bits (a
//    fractional number is truncated toward zero first: 300 in an octet is
//    44, 2.9 is 2); any other type throws "type must be number, but is ...";
//  - a boolean field takes only a JSON boolean;
//  - an array form reads its elements in order; an object in its place
//    gives its member values in key order, a single scalar counts as a
//    one-element list and null as an empty one; reading an element that is
//    not there throws "cannot get value";
//  - members a form does not know are ignored.
// Every failure is an exception of the JSON library (nlohmann::json::
// exception) whose text names the fault; a failed read may leave the
// record partly filled, so callers discard it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "bacnet/stack/bacapp.h"
#include "bacnet/stack/bacdef.h"
#include "bacnet/stack/bactimevalue.h"
#include "bacnet/stack/datetime.h"
#include "bacnet/stack/devobjpropref.h"

// The elements of an array form, as the readers see them (see above).
class BnJsonElements {
 public:
  explicit BnJsonElements(const nlohmann::json& value);
  size_t size() const { return elements_.size(); }
  // Element `index`; throws invalid_iterator "cannot get value" when there
  // is none.
  const nlohmann::json& at(size_t index) const;

 private:
  std::vector<const nlohmann::json*> elements_;
};

// The low 64 bits of a JSON number (a fractional one truncated toward zero
// first); throws type_error "type must be number, but is ..." for any other
// type.
uint64_t BnJsonNumberBits(const nlohmann::json& value);
// The same, brought to the width of T by keeping its low-order bits.
template <typename T>
T BnJsonNumber(const nlohmann::json& value) {
  return static_cast<T>(BnJsonNumberBits(value));
}
// A JSON boolean; throws type_error "type must be boolean, but is ..." for
// any other type.
bool BnJsonBoolean(const nlohmann::json& value);

// [hour, minute, second, hundredths].
void BnTimeToJson(nlohmann::json& out, const BACNET_TIME& time);
void BnTimeFromJson(const nlohmann::json& in, BACNET_TIME* time);

// [year, month, day, weekday]; read from three elements (weekday 255) or
// four, later ones ignored.
void BnDateToJson(nlohmann::json& out, const BACNET_DATE& date);
void BnDateFromJson(const nlohmann::json& in, BACNET_DATE* date);

// [object type, instance].
void BnObjectIdToJson(nlohmann::json& out, const BACNET_OBJECT_ID& id);
void BnObjectIdFromJson(const nlohmann::json& in, BACNET_OBJECT_ID* id);

// One flat array: MAC length, that many MAC octets, network number, address
// length, that many address octets. The reader reads every octet the
// lengths announce but keeps at most seven of each, and the lengths it
// stores are at most seven.
void BnAddressToJson(nlohmann::json& out, const BACNET_ADDRESS& address);
void BnAddressFromJson(const nlohmann::json& in, BACNET_ADDRESS* address);

// {"Object", "Property", "ArrayIndex", "Device"}: "ArrayIndex" written only
// when it is not BACNET_ARRAY_ALL, "Device" only when it names a device.
// Read: "Object" and "Device" default to type 65535 instance 0, "Property"
// to 4194303, "ArrayIndex" to BACNET_ARRAY_ALL; a non-object throws
// type_error "cannot use value() with ...".
void BnDevObjPropRefToJson(nlohmann::json& out, const BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE& ref);
void BnDevObjPropRefFromJson(const nlohmann::json& in, BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE* ref);

// An object with at most one type member ("Boolean", "UnsignedInt",
// "SignedInt", "Real", "Double", "Enumerated", "Date", "Time", "BitString",
// "OctetString", "CharacterString"; "Null" written for Null and for every
// other tag), and "ContextSpecific"/"ContextTag" for a context-tagged value.
// The reader takes the first type member present in that order; null, {}
// and {"Null": null} read as Null; a non-object throws type_error "cannot
// use value() with ...". Strings are {"Length", "Value"} (and "Encoding"
// for character strings), "Value" null when empty. A string whose "Length"
// or "Value" passes the record's capacity (1470 octets; 15 octets, 120 bits
// for a bit string) throws out_of_range. A Real or Double that is not
// finite is written as null and fails to read back.
void BnApplicationValueToJson(nlohmann::json& out, const BACNET_APPLICATION_DATA_VALUE& value);
void BnApplicationValueFromJson(const nlohmann::json& in, BACNET_APPLICATION_DATA_VALUE* value);

// {"Time", "Value"}, both required.
void BnTimeValueToJson(nlohmann::json& out, const BACNET_TIME_VALUE& value);
void BnTimeValueFromJson(const nlohmann::json& in, BACNET_TIME_VALUE* value);
