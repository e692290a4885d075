// The JSON value of the Redfish service: bodies, request bodies and the
// documents the service writes. Objects are either sorted (members kept in
// the byte order of their names, the default) or insertion-ordered (Message
// objects, error bodies, the service root). A number made from a double may
// carry a count of decimals that the writer honours. Accessors of the wrong
// kind throw JsonError with the texts clients see in 400 answers ("Key not
// found", "not a number", "not a string", ...).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// An error of the JSON value or its parser: request handling answers 400
// with its text.
class JsonError : public std::runtime_error {
 public:
  explicit JsonError(const std::string& text) : std::runtime_error(text) {}
};

class Json {
 public:
  enum class Kind : uint8_t { Null, Bool, Int, Uint, Double, String, Array, Object };
  using Member = std::pair<std::string, Json>;

  Json() : int_(0) {}
  Json(std::nullptr_t) : int_(0) {}
  Json(bool value) : kind_(Kind::Bool), bool_(value) {}
  Json(const Json& other) { CopyFrom(other); }
  Json(Json&& other) noexcept { MoveFrom(std::move(other)); }
  Json& operator=(const Json& other);
  Json& operator=(Json&& other) noexcept;
  ~Json() { Destroy(); }
  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  Json(T value) : int_(0) {
    if constexpr (std::is_signed_v<T>) {
      kind_ = Kind::Int;
      int_ = static_cast<int64_t>(value);
    } else {
      kind_ = Kind::Uint;
      uint_ = static_cast<uint64_t>(value);
    }
  }
  // A number without a count of decimals: rounded to 15 significant digits
  // and written in the shortest form that reads back to that double.
  Json(double value) : kind_(Kind::Double), double_(value) {}
  Json(const char* text) : kind_(Kind::String), string_(text) {}
  Json(std::string text) : kind_(Kind::String), string_(std::move(text)) {}
  Json(std::string_view text) : kind_(Kind::String), string_(text) {}

  // A number with a count of decimals: a positive count writes exactly that
  // many digits after the point; 0 and a negative count (a resolution
  // coarser than 1) write as a number without a count.
  static Json Number(double value, int decimals);
  // An empty object that keeps its members sorted by name.
  static Json Object();
  // An empty object that keeps its members in the order they were written.
  static Json OrderedObject();
  static Json Array();
  static Json Array(std::vector<Json> elements);
  // Parses a JSON text (objects sorted); throws JsonError with the parser's
  // text for anything that is not one JSON value.
  static Json Parse(std::string_view text);

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_bool() const { return kind_ == Kind::Bool; }
  bool is_number() const { return kind_ == Kind::Int || kind_ == Kind::Uint || kind_ == Kind::Double; }
  bool is_integer() const { return kind_ == Kind::Int || kind_ == Kind::Uint; }
  bool is_double() const { return kind_ == Kind::Double; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_array() const { return kind_ == Kind::Array; }
  bool is_object() const { return kind_ == Kind::Object; }
  bool is_ordered() const { return ordered_; }
  // Count of decimals of a double (0: none).
  int decimals() const { return decimals_; }

  bool as_bool() const;
  int as_integer() const;
  int64_t as_int64() const;
  uint64_t as_uint64() const;
  double as_double() const;
  const std::string& as_string() const;

  // Arrays.
  size_t size() const;  // elements of an array, members of an object, else 0
  const std::vector<Json>& elements() const;  // throws "not an array"
  std::vector<Json>& elements();
  const Json& at(size_t index) const;  // throws "index out of bounds"
  Json& operator[](size_t index);
  void push_back(Json value);  // a null becomes an array first

  // Objects.
  const std::vector<Member>& members() const;  // throws "not an object"
  // The member named `key`, inserted as null when absent (a null becomes a
  // sorted object first).
  Json& operator[](std::string_view key);
  const Json& at(std::string_view key) const;  // throws "Key not found"
  const Json* find(std::string_view key) const;  // nullptr when absent or not an object
  Json* find(std::string_view key);
  bool has_field(std::string_view key) const { return find(key) != nullptr; }
  bool erase(std::string_view key);

  // The compact JSON text (no blanks), members in the object's order.
  std::string Serialize() const;
  // The same, appended to `out`.
  void SerializeTo(std::string& out) const;

  bool operator==(const Json& other) const;
  bool operator!=(const Json& other) const { return !(*this == other); }

 private:
  // One value in place: the text and the containers share the storage of
  // the numbers, so that a value is small and moves cheaply as the
  // containers of a document grow.
  Kind kind_ = Kind::Null;
  bool ordered_ = false;
  int32_t decimals_ = 0;
  union {
    bool bool_;
    int64_t int_;
    uint64_t uint_;
    double double_;
    std::string string_;
    std::vector<Json> array_;
    std::vector<Member> object_;
  };

  // Makes a null an empty container of `kind`.
  void BecomeContainer(Kind kind);
  void Destroy() noexcept;
  void CopyFrom(const Json& other);
  void MoveFrom(Json&& other) noexcept;
  void Write(std::string& out) const;
  std::vector<Member>::iterator Lower(std::string_view key);
};

// A JSON string literal for `text` (quotes and escapes as the writer puts them).
std::string JsonQuote(std::string_view text);
