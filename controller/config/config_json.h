// JSON helpers shared by every configuration section record.
//
// Section files are written with nlohmann::json (members kept in ascending
// byte order of their keys, 4-space indentation). Records read their keys with
// the Cfg* helpers below, which accept only the JSON kind of the field and
// throw otherwise, so a record's Load can catch one std::exception and log it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

using AmbJson = nlohmann::json;

namespace amb {

// Thrown by the readers for a value of the wrong JSON kind (or a number that
// does not fit the field). Derived from std::exception like the library's own
// errors; its text never carries the value itself.
class CfgTypeError : public std::exception {
 public:
  explicit CfgTypeError(std::string text) : m_text(std::move(text)) {}
  const char* what() const noexcept override { return m_text.c_str(); }

 private:
  std::string m_text;
};

// Converts one JSON value into a field; throws CfgTypeError on a wrong kind.
//  bool: a JSON boolean only.   text: a JSON string only.
//  integers: any JSON number; a fraction is truncated toward zero, an integer
//            keeps its bit pattern in the field's width (-1 into u32 gives
//            0xffffffff); a floating-point value outside the field's range
//            throws.
//  double: any JSON number.     list of texts: a JSON array of strings.
void CfgConvert(const AmbJson& value, bool& out, const char* key);
void CfgConvert(const AmbJson& value, std::string& out, const char* key);
void CfgConvert(const AmbJson& value, double& out, const char* key);
void CfgConvert(const AmbJson& value, std::vector<std::string>& out, const char* key);
void CfgConvertInteger(const AmbJson& value, uint64_t& out, bool isSigned, int bits, const char* key);

template <class T>
  requires std::is_integral_v<T> && (!std::is_same_v<T, bool>)
void CfgConvert(const AmbJson& value, T& out, const char* key) {
  uint64_t raw = 0;
  CfgConvertInteger(value, raw, std::is_signed_v<T>, int(sizeof(T) * 8), key);
  out = static_cast<T>(raw);
}

// Reads `key` of the object `j` into `field`: an absent key stores `absent`,
// a present one must have the field's JSON kind (CfgConvert). Throws
// CfgTypeError when `j` is not an object.
template <class T>
void CfgRead(const AmbJson& j, const char* key, T& field, const std::type_identity_t<T>& absent) {
  if (!j.is_object()) throw CfgTypeError(std::string("type must be object to read \"") + key + "\"");
  auto it = j.find(key);
  if (it == j.end()) {
    field = absent;
    return;
  }
  CfgConvert(*it, field, key);
}

// Same as CfgRead with the field's value-initialised default (0, false, "",
// empty list) for an absent key.
template <class T>
void CfgRead(const AmbJson& j, const char* key, T& field) {
  CfgRead(j, key, field, T{});
}

// True when `j` is an object holding `key`.
bool CfgHas(const AmbJson& j, const char* key);

// Throws CfgTypeError ("type must be object, but is <kind>") unless `j` is
// an object: the first check of a record's Load.
void CfgRequireObject(const AmbJson& j);

// Case-insensitive comparison of ASCII words ("drop" == "Drop").
bool CfgIEquals(std::string_view a, std::string_view b);

// Writing: assign C++ values directly, j["Key"] = field; unsigned fields give
// JSON unsigned integers, signed fields JSON signed integers, double fields the
// shortest text that reads back the same value (230.1 -> 230.1, 1.0 -> 1.0).
// Never store a float: widen to double first.

}  // namespace amb

// Hook called by cAmbConfig::Load after each list section was read, with the
// loader's result. The default does nothing; a section that installs default
// entries when its list is empty declares a non-template overload for its
// record type (see config_users.h).
template <class T>
void AmbConfigListLoaded(std::vector<T>&, bool) {}
