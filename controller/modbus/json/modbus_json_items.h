// Shared pieces of the description builders: member look-up, errors as
// exceptions, the register notation, entity paths, and the key checks and
// builders of sensors and controls.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "controller/modbus/json/modbus_json_parser.h"
#include "controller/modbus/json/modbus_json_tables.h"

namespace ambjson {

using json = nlohmann::json;

// The member, or null when the value is no object or has no such member.
const json* Member(const json& object, const char* key);
// "Name" for messages: empty when absent; a non-string throws the library's error.
std::string NameOf(const json& item);
// Text of an enumerated value as written in the file.
std::string Written(const json& value);

[[noreturn]] void Fail(const std::string& message);

// Looks the member up by the table; absent gives `defaultValue`, a failing
// value throws `error`.
int32_t Enumerated(const json& object, const char* key, const cAmbModbusJsonNameTable& table, int32_t defaultValue,
                   const char* error);
// The same without a default: an absent member throws `error` as well.
int32_t RequiredEnumerated(const json& object, const char* key, const cAmbModbusJsonNameTable& table,
                           const char* error);

// Register id of a register value: a non-negative integer is the id, an
// object {"Type", "Value"} is read by the register notation. `typeError`
// for a "Type" that fails the table, `kindError` for any other value.
int32_t RegisterId(const json& value, const char* typeError, const char* kindError);

// A number of the description read as an integer from `low` to `high` (a
// fraction is cut off); a number beyond them throws `error`, a value that is
// no number the library's type error. "A 32-bit integer" takes both
// readings of 32 bits: kLow32 to kHigh32.
constexpr int64_t kLow32 = INT32_MIN;
constexpr int64_t kHigh32 = UINT32_MAX;
int64_t IntegerIn(const json& value, int64_t low, int64_t high, const char* error);
// The same for the member `key`; `defaultValue` when it is absent.
int64_t IntegerMember(const json& object, const char* key, int64_t defaultValue, int64_t low, int64_t high,
                      const char* error);

// The root path extended by the "EntityPath" member (elements outermost first).
SaHpiEntityPathT EntityPathOf(const json& item);

// Truncates a floating value towards zero into an unsigned 64-bit integer
// (negative and NaN give 0, values beyond the range the largest one).
uint64_t FloatToUnsigned(double value);

bool CheckSensorKeys(const json& item, AmbJsonMessages& errors, AmbJsonMessages& warnings);
cAmbModbusJsonSensor BuildSensor(const json& item, cAmbModbusJsonParser& parser);
bool CheckControlKeys(const json& item, AmbJsonMessages& errors, AmbJsonMessages& warnings);
cAmbModbusJsonControl BuildControl(const json& item, cAmbModbusJsonParser& parser);
// Position of the state named exactly `text`; throws when there is none.
size_t FindStateIndex(const cAmbModbusJsonControl& control, const std::string& text);

}  // namespace ambjson
