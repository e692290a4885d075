/*
 * Holds a JSON value of one kind at a time and writes it as compact text. Strings, arrays and
 * objects are built and destroyed by hand in storage shared with the scalars, so kind_ must name
 * the member that is alive. An object is a vector of members: sorted by name and searched by
 * halves, or, when ordered_ is set, kept in insertion order and scanned. A Null value turns into
 * an array at its first push_back and into an object at its first access by key through
 * operator[]. Writing walks the tree recursively and appends to one string.
 */
#include "redfish/json.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// Room taken at a container's first element: most objects of a document
// hold a few members, and a resource's body some tens.
constexpr size_t kFirstMembers = 8;
constexpr size_t kFirstElements = 4;

}  // namespace

// Constructs the container in place without destroying anything first, so the value must hold no
// string, array or object; the callers here use it on a Null value.
void Json::BecomeContainer(Kind kind) {
  if (kind == Kind::Array)
    new (&array_) std::vector<Json>();
  else
    new (&object_) std::vector<Member>();
  kind_ = kind;
}

// Setting Null afterwards keeps a second call from destroying the same member twice, and leaves a
// value that MoveFrom may fill.
void Json::Destroy() noexcept {
  switch (kind_) {
    case Kind::String: string_.~basic_string(); break;
    case Kind::Array: array_.~vector(); break;
    case Kind::Object: object_.~vector(); break;
    default: break;
  }
  kind_ = Kind::Null;
}

// Expects a value with nothing alive in it. kind_ changes last, once the new member exists, so
// that an allocation that throws does not leave it naming a member that was never built.
void Json::CopyFrom(const Json& other) {
  ordered_ = other.ordered_;
  decimals_ = other.decimals_;
  switch (other.kind_) {
    case Kind::String: new (&string_) std::string(other.string_); break;
    case Kind::Array: new (&array_) std::vector<Json>(other.array_); break;
    case Kind::Object: new (&object_) std::vector<Member>(other.object_); break;
    default: uint_ = other.uint_; break;
  }
  kind_ = other.kind_;
}

// `other` keeps its kind and a moved-from string or container, which still has to be destroyed.
void Json::MoveFrom(Json&& other) noexcept {
  ordered_ = other.ordered_;
  decimals_ = other.decimals_;
  switch (other.kind_) {
    case Kind::String: new (&string_) std::string(std::move(other.string_)); break;
    case Kind::Array: new (&array_) std::vector<Json>(std::move(other.array_)); break;
    case Kind::Object: new (&object_) std::vector<Member>(std::move(other.object_)); break;
    default: uint_ = other.uint_; break;
  }
  kind_ = other.kind_;
}

Json& Json::operator=(const Json& other) {
  if (this != &other) {
    // For `j = j["a"]` Destroy would free the source before it is read. Copying first also leaves
    // this value as it was when the copy throws.
    Json copy(other);  // `other` may live inside this value
    Destroy();
    MoveFrom(std::move(copy));
  }
  return *this;
}

Json& Json::operator=(Json&& other) noexcept {
  if (this == &other) return *this;
  // Only a container can have `other` among its descendants; a string or scalar needs no detour
  // through a temporary.
  if (kind_ == Kind::Array || kind_ == Kind::Object) {
    Json moved(std::move(other));  // `other` may live inside this value
    Destroy();
    MoveFrom(std::move(moved));
  } else {
    Destroy();
    MoveFrom(std::move(other));
  }
  return *this;
}

Json Json::Number(double value, int decimals) {
  Json j(value);
  j.decimals_ = decimals;
  return j;
}

Json Json::Object() {
  Json j;
  j.BecomeContainer(Kind::Object);
  return j;
}

Json Json::OrderedObject() {
  Json j = Object();
  // The flag is set while the object is empty: changing it with members present could let the
  // binary search run over unsorted names.
  j.ordered_ = true;
  return j;
}

Json Json::Array() {
  Json j;
  j.BecomeContainer(Kind::Array);
  return j;
}

Json Json::Array(std::vector<Json> elements) {
  Json j = Array();
  j.array_ = std::move(elements);
  return j;
}

bool Json::as_bool() const {
  if (kind_ != Kind::Bool) throw JsonError("not a boolean");
  return bool_;
}

int64_t Json::as_int64() const {
  switch (kind_) {
    case Kind::Int: return int_;
    case Kind::Uint: return static_cast<int64_t>(uint_);
    // The fraction is dropped: 2.9 gives 2 and -2.9 gives -2.
    case Kind::Double: return static_cast<int64_t>(double_);
    default: throw JsonError("not a number");
  }
}

int Json::as_integer() const { return static_cast<int>(as_int64()); }

uint64_t Json::as_uint64() const {
  if (kind_ == Kind::Uint) return uint_;
  return static_cast<uint64_t>(as_int64());
}

double Json::as_double() const {
  switch (kind_) {
    case Kind::Int: return static_cast<double>(int_);
    case Kind::Uint: return static_cast<double>(uint_);
    case Kind::Double: return double_;
    default: throw JsonError("not a number");
  }
}

const std::string& Json::as_string() const {
  if (kind_ != Kind::String) throw JsonError("not a string");
  return string_;
}

size_t Json::size() const {
  if (kind_ == Kind::Array) return array_.size();
  if (kind_ == Kind::Object) return object_.size();
  return 0;
}

const std::vector<Json>& Json::elements() const {
  if (kind_ != Kind::Array) throw JsonError("not an array");
  return array_;
}

std::vector<Json>& Json::elements() {
  if (kind_ != Kind::Array) throw JsonError("not an array");
  return array_;
}

const Json& Json::at(size_t index) const {
  const std::vector<Json>& a = elements();
  if (index >= a.size()) throw JsonError("index out of bounds");
  return a[index];
}

Json& Json::operator[](size_t index) {
  std::vector<Json>& a = elements();
  if (index >= a.size()) throw JsonError("index out of bounds");
  return a[index];
}

// `value` is an object of its own, so a copy of one of this array's elements can be added even
// when the vector moves its storage. On a kind other than Null or Array, elements() throws.
void Json::push_back(Json value) {
  if (kind_ == Kind::Null) BecomeContainer(Kind::Array);
  std::vector<Json>& a = elements();
  if (a.capacity() == 0) a.reserve(kFirstElements);
  a.push_back(std::move(value));
}

const std::vector<Json::Member>& Json::members() const {
  if (kind_ != Kind::Object) throw JsonError("not an object");
  return object_;
}

// Finds the first member whose name is not less than `key`: the match if there is one, otherwise
// the place where it belongs. The members must be sorted, so it does not serve ordered objects.
std::vector<Json::Member>::iterator Json::Lower(std::string_view key) {
  return std::lower_bound(object_.begin(), object_.end(), key,
                          [](const Member& m, std::string_view k) { return std::string_view(m.first) < k; });
}

// A missing member is added as Null, so even a mere look through this operator changes the object,
// unlike find. Adding may move the members, which makes references from earlier calls invalid.
Json& Json::operator[](std::string_view key) {
  if (kind_ == Kind::Null) BecomeContainer(Kind::Object);
  if (kind_ != Kind::Object) throw JsonError("not an object");
  if (object_.capacity() == 0) object_.reserve(kFirstMembers);
  if (ordered_) {
    // Ordered objects are the small ones (messages, excerpts, errors).
    for (Member& m : object_)
      if (m.first == key) return m.second;
    object_.emplace_back(std::string(key), Json());
    return object_.back().second;
  }
  // Members written in the order of their names go to the end at once.
  if (object_.empty() || std::string_view(object_.back().first) < key) {
    object_.emplace_back(std::string(key), Json());
    return object_.back().second;
  }
  // With "a" and "c" present, "b" is inserted before "c", which keeps the names sorted for later
  // searches.
  auto it = Lower(key);
  if (it != object_.end() && it->first == key) return it->second;
  return object_.emplace(it, std::string(key), Json())->second;
}

// A value that is not an object gives nullptr too, so a caller can probe without checking the kind
// first.
Json* Json::find(std::string_view key) {
  if (kind_ != Kind::Object) return nullptr;
  if (ordered_) {
    for (Member& m : object_)
      if (m.first == key) return &m.second;
    return nullptr;
  }
  auto it = Lower(key);
  return it != object_.end() && it->first == key ? &it->second : nullptr;
}

const Json* Json::find(std::string_view key) const { return const_cast<Json*>(this)->find(key); }

const Json& Json::at(std::string_view key) const {
  if (kind_ != Kind::Object) throw JsonError("not an object");
  const Json* j = find(key);
  if (j == nullptr) throw JsonError("Key not found");
  return *j;
}

bool Json::erase(std::string_view key) {
  if (kind_ != Kind::Object) return false;
  // The scan serves sorted and ordered objects alike. Taking one member out leaves the others in
  // their order, so a sorted object stays sorted.
  auto it = std::find_if(object_.begin(), object_.end(), [&](const Member& m) { return m.first == key; });
  if (it == object_.end()) return false;
  object_.erase(it);
  return true;
}

bool Json::operator==(const Json& other) const {
  if (is_number() && other.is_number()) {
    // The count of decimals is part of the value: Number(1.5, 1) and Number(1.5, 2) differ, as
    // they are written 1.5 and 1.50.
    if (is_double() || other.is_double()) return as_double() == other.as_double() && decimals_ == other.decimals_;
    if (kind_ == other.kind_) return kind_ == Kind::Int ? int_ == other.int_ : uint_ == other.uint_;
    const Json& i = kind_ == Kind::Int ? *this : other;
    const Json& u = kind_ == Kind::Int ? other : *this;
    // An Int 5 equals a Uint 5. The sign is tested first because the cast would turn -1 into
    // 18446744073709551615 and make it equal to that Uint.
    return i.int_ >= 0 && static_cast<uint64_t>(i.int_) == u.uint_;
  }
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case Kind::Null: return true;
    case Kind::Bool: return bool_ == other.bool_;
    case Kind::String: return string_ == other.string_;
    case Kind::Array: return array_ == other.array_;
    // Members are compared pair by pair in stored order, so two ordered objects with the same
    // members in a different order are unequal.
    case Kind::Object: return object_ == other.object_;
    default: return false;
  }
}

namespace {

// Whether `c` is written as it is inside a string literal.
bool IsPlain(char c) { return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\'; }

// Bytes from 0x80 up go out unchanged, so UTF-8 text stays as it is.
void WriteString(std::string& out, std::string_view text) {
  out.push_back('"');
  for (size_t at = 0; at < text.size();) {
    // A run of characters that need no escape is taken at once.
    size_t end = at;
    while (end < text.size() && IsPlain(text[end])) ++end;
    out.append(text.data() + at, end - at);
    if (end == text.size()) break;
    at = end + 1;
    const char c = text[end];
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escape;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

// A double as "%.*f" with its positive count of decimals, otherwise
// rounded to 15 significant digits (what a double holds of a decimal
// number, so that the noise of a conversion such as 1.1 * 230 goes) and in
// the shortest form that reads back to that double: 253, not
// 253.00000000000003. JSON has no text for infinities and NaN: they are
// written as null.
void WriteDouble(std::string& out, double value, int decimals) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // std::to_chars with a precision writes what printf's "%.*f" and "%.15g"
  // write, without the locale and the format parsing.
  char text[400];
  if (decimals > 0) {
    // The longest text is a sign, 309 digits, the point and 17 decimals, 328 characters in all, so
    // the cap on the decimals keeps it within the buffer.
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, std::min(decimals, 17));
    out.append(text, written.ptr);
    return;
  }
  // The sum 0.1 + 0.2 is held as 0.30000000000000004. Its 15 digits give "0.3", which is read back
  // as the double nearest to 0.3, and the shortest form of that is 0.3.
  const std::to_chars_result general =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
  double rounded = value;
  std::from_chars(text, general.ptr, rounded);
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, rounded);
  out.append(text, written.ptr);
}

}  // namespace

std::string JsonQuote(std::string_view text) {
  std::string out;
  WriteString(out, text);
  return out;
}

void Json::Write(std::string& out) const {
  switch (kind_) {
    case Kind::Null: out += "null"; break;
    case Kind::Bool: out += bool_ ? "true" : "false"; break;
    case Kind::Int:
    case Kind::Uint: {
      // Both extremes, -9223372036854775808 and 18446744073709551615, take 20 characters; to_chars
      // adds no terminator, so the length comes from written.ptr.
      char text[24];
      const std::to_chars_result written =
          kind_ == Kind::Int ? std::to_chars(text, text + sizeof text, int_) : std::to_chars(text, text + sizeof text, uint_);
      out.append(text, written.ptr);
      break;
    }
    case Kind::Double: WriteDouble(out, double_, decimals_); break;
    case Kind::String: WriteString(out, string_); break;
    case Kind::Array:
      out.push_back('[');
      for (size_t i = 0; i < array_.size(); ++i) {
        if (i > 0) out.push_back(',');
        array_[i].Write(out);
      }
      out.push_back(']');
      break;
    case Kind::Object:
      out.push_back('{');
      for (size_t i = 0; i < object_.size(); ++i) {
        if (i > 0) out.push_back(',');
        WriteString(out, object_[i].first);
        out.push_back(':');
        object_[i].second.Write(out);
      }
      out.push_back('}');
      break;
  }
}

std::string Json::Serialize() const {
  std::string out;
  // Room for a typical resource, so that the text is seldom moved as it grows.
  if (kind_ == Kind::Array || kind_ == Kind::Object) out.reserve(4096);
  Write(out);
  return out;
}

// Appends to what `out` already holds, so several values can go into one buffer.
void Json::SerializeTo(std::string& out) const { Write(out); }
