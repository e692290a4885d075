/*
 * Computes with readings that are numbers, texts or neither. An operator first asks whether both
 * operands are supported; if not, + and the comparisons may fall back to text, while the others
 * give the empty value. Sum, difference, product, quotient and comparison go through double when
 * either side is FLOAT64, and otherwise through 64-bit patterns, whose unsigned arithmetic wraps
 * where signed overflow would be undefined. Small helpers pick the result type, which differs
 * between sums, products and bitwise operations.
 */
#include "common/reading_value.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace {

using Reading = cAmbHpiSensorReadingT;

constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// The type tests do not look at IsSupported: the empty value has Type INT64, so IsInt holds for
// it. Test for support before relying on them.
bool IsFloat(const SaHpiSensorReadingT& r) { return r.Type == SAHPI_SENSOR_READING_TYPE_FLOAT64; }
bool IsUint(const SaHpiSensorReadingT& r) { return r.Type == SAHPI_SENSOR_READING_TYPE_UINT64; }
bool IsInt(const SaHpiSensorReadingT& r) { return r.Type == SAHPI_SENSOR_READING_TYPE_INT64; }

// The stored 64-bit pattern: the first eight bytes of the value.
uint64_t Bits(const SaHpiSensorReadingT& r) {
  uint64_t v;
  // Copies bytes instead of reading one union member, so a FLOAT64 gives its bit pattern, not its
  // converted number.
  std::memcpy(&v, &r.Value, sizeof v);
  return v;
}

// Two's complement reinterpretation without implementation-defined casts.
int64_t Signed(uint64_t bits) {
  int64_t v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

uint64_t Unsigned(int64_t value) {
  uint64_t v;
  std::memcpy(&v, &value, sizeof v);
  return v;
}

// Whole numbers beyond 2^53 may be rounded: INT64 9007199254740993 becomes 9007199254740992.0, so
// mixing it with a FLOAT64 loses the last digit.
double ToDouble(const SaHpiSensorReadingT& r) {
  if (IsFloat(r)) return r.Value.SensorFloat64;
  if (IsUint(r)) return static_cast<double>(r.Value.SensorUint64);
  return static_cast<double>(Signed(Bits(r)));
}

// Writes the first eight bytes over a zeroed union, so the rest stays zero. The type decides how
// the pattern reads: all ones is -1 as INT64, 18446744073709551615 as UINT64.
Reading Number(SaHpiSensorReadingTypeT type, uint64_t bits) {
  Reading r;
  // Goes through Reading() because the method IsSupported hides the inherited field of that name.
  r.Reading().IsSupported = SAHPI_TRUE;
  r.Type = type;
  std::memcpy(&r.Value, &bits, sizeof bits);
  return r;
}

Reading Float(double value) {
  Reading r;
  r.Reading().IsSupported = SAHPI_TRUE;
  r.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
  r.Value.SensorFloat64 = value;
  return r;
}

Reading Truth(bool holds) { return Number(SAHPI_SENSOR_READING_TYPE_INT64, holds ? 1 : 0); }

bool BothSupported(const Reading& a, const Reading& b) { return a.IsSupported() && b.IsSupported(); }

// Each operand supported or a text (at least one a text once the
// both-supported case has been handled).
bool SupportedOrText(const Reading& a, const Reading& b) {
  return (a.IsSupported() || a.IsText) && (b.IsSupported() || b.IsText);
}

// Result type of sum and difference: UINT64 wins.
SaHpiSensorReadingTypeT SumType(const Reading& a, const Reading& b) {
  // UINT64 3 minus INT64 5 is therefore UINT64 18446744073709551614, while two INT64 operands give
  // -2.
  return (IsUint(a) || IsUint(b)) ? SAHPI_SENSOR_READING_TYPE_UINT64 : SAHPI_SENSOR_READING_TYPE_INT64;
}

// Product, quotient and remainder: INT64 wins.
bool SignedProduct(const Reading& a, const Reading& b) { return IsInt(a) || IsInt(b); }

// Shift count of the right operand. Counts below zero (and NaN) are treated
// as 0; counts of 64 or more are returned as 64.
unsigned ShiftCount(const Reading& b) {
  if (IsFloat(b)) {
    double d = b.Value.SensorFloat64;
    if (!(d >= 1.0)) return 0;  // negative, fraction below 1, or NaN
    // Tested before the cast, since converting a double outside the range of unsigned is
    // undefined.
    if (d >= 64.0) return 64;
    return static_cast<unsigned>(d);
  }
  uint64_t bits = Bits(b);
  // Without this test a count of -1 would be taken as 18446744073709551615 and come back as 64.
  if (!IsUint(b) && Signed(bits) < 0) return 0;
  return bits >= 64 ? 64u : static_cast<unsigned>(bits);
}

// Three-way comparison of two texts as unsigned bytes.
int CompareText(const std::string& x, const std::string& y) {
  size_t n = x.size() < y.size() ? x.size() : y.size();
  int c = n ? std::memcmp(x.data(), y.data(), n) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  if (x.size() == y.size()) return 0;
  return x.size() < y.size() ? -1 : 1;
}

enum class Rel { Eq, Ne, Lt, Le, Gt, Ge };

template <typename T>
bool Holds(Rel rel, T x, T y) {
  switch (rel) {
    case Rel::Eq: return x == y;
    case Rel::Ne: return x != y;
    case Rel::Lt: return x < y;
    case Rel::Le: return x <= y;
    case Rel::Gt: return x > y;
    case Rel::Ge: return x >= y;
  }
  return false;
}

// Operands that are both supported are compared as numbers even if they carry a text. Otherwise a
// number is turned into its text form, so INT64 10 is less than the text "9" ('1' sorts before
// '9'), and FLOAT64 1.5 differs from the text "1.5" because it prints as 1.500000.
Reading Compare(Rel rel, const Reading& a, const Reading& b) {
  if (BothSupported(a, b)) {
    if (IsFloat(a) || IsFloat(b)) return Truth(Holds(rel, ToDouble(a), ToDouble(b)));
    uint64_t x = Bits(a), y = Bits(b);
    if (rel == Rel::Eq || rel == Rel::Ne) return Truth(Holds(rel, x, y));
    // One INT64 operand makes the ordering signed: UINT64 18446744073709551615 counts as -1 here
    // and is less than INT64 0.
    if (IsInt(a) || IsInt(b)) return Truth(Holds(rel, Signed(x), Signed(y)));
    return Truth(Holds(rel, x, y));
  }
  if (SupportedOrText(a, b)) return Truth(Holds(rel, CompareText(a.ToString(), b.ToString()), 0));
  return Reading();
}

}  // namespace

cAmbHpiSensorReadingT::cAmbHpiSensorReadingT() : SaHpiSensorReadingT{} {
  SaHpiSensorReadingT::IsSupported = SAHPI_FALSE;
  Type = SAHPI_SENSOR_READING_TYPE_INT64;
  // Clears the whole union, not just one member; Number relies on that for the bytes it does not
  // write.
  std::memset(&Value, 0, sizeof Value);
}

cAmbHpiSensorReadingT::cAmbHpiSensorReadingT(const SaHpiSensorReadingT& reading)
    : SaHpiSensorReadingT(reading) {}

cAmbHpiSensorReadingT cAmbHpiSensorReadingT::FromInt64(int64_t value) {
  return Number(SAHPI_SENSOR_READING_TYPE_INT64, Unsigned(value));
}

cAmbHpiSensorReadingT cAmbHpiSensorReadingT::FromUint64(uint64_t value) {
  return Number(SAHPI_SENSOR_READING_TYPE_UINT64, value);
}

cAmbHpiSensorReadingT cAmbHpiSensorReadingT::FromFloat64(double value) { return Float(value); }

SaHpiSensorReadingT FloatReading(double value) { return Float(value).Reading(); }

cAmbHpiSensorReadingT cAmbHpiSensorReadingT::FromText(std::string text) {
  cAmbHpiSensorReadingT r;
  r.IsText = true;
  r.Text = std::move(text);
  return r;
}

bool ReadingToDouble(const SaHpiSensorReadingT& reading, double& value) {
  switch (reading.Type) {
    case SAHPI_SENSOR_READING_TYPE_INT64: value = static_cast<double>(reading.Value.SensorInt64); return true;
    case SAHPI_SENSOR_READING_TYPE_UINT64: value = static_cast<double>(reading.Value.SensorUint64); return true;
    case SAHPI_SENSOR_READING_TYPE_FLOAT64: value = reading.Value.SensorFloat64; return true;
    // The output is left as it was, so the caller must test the result before using it.
    default: return false;
  }
}

cAmbHpiSensorReadingT cAmbHpiSensorReadingT::Negate() const {
  cAmbHpiSensorReadingT r(*this);
  if (!IsSupported()) return r;
  if (IsFloat(*this)) {
    r.Value.SensorFloat64 = -Value.SensorFloat64;
  } else if (IsUint(*this)) {
    // Wraps modulo 2^64: the negative of UINT64 5 is UINT64 18446744073709551611.
    r.Value.SensorUint64 = 0 - Value.SensorUint64;
  } else {
    // Two's complement in unsigned arithmetic: the smallest INT64 stays itself.
    uint64_t bits = 0 - Bits(*this);
    r.Type = SAHPI_SENSOR_READING_TYPE_INT64;
    std::memset(&r.Value, 0, sizeof r.Value);
    std::memcpy(&r.Value, &bits, sizeof bits);
  }
  // The text belongs to the old number and ToString would prefer it, so it is dropped.
  r.IsText = false;
  r.Text.clear();
  return r;
}

std::string cAmbHpiSensorReadingT::ToString() const {
  if (IsText) return Text;
  if (!IsSupported()) return std::string();
  // Holds the longest finite %f: sign, 309 digits, point, six decimals and the terminator make 318
  // bytes.
  char buf[328];
  switch (Type) {
    case SAHPI_SENSOR_READING_TYPE_INT64:
      std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(Value.SensorInt64));
      return buf;
    case SAHPI_SENSOR_READING_TYPE_UINT64:
      std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(Value.SensorUint64));
      return buf;
    case SAHPI_SENSOR_READING_TYPE_FLOAT64:
      std::snprintf(buf, sizeof buf, "%f", Value.SensorFloat64);
      return buf;
    default:
      return std::string();
  }
}

// The text "Fan " plus INT64 3 is the text "Fan 3". An empty value on either side makes the result
// empty, not the other operand's text.
cAmbHpiSensorReadingT operator+(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b) {
  if (BothSupported(a, b)) {
    if (IsFloat(a) || IsFloat(b)) return Float(ToDouble(a) + ToDouble(b));
    return Number(SumType(a, b), Bits(a) + Bits(b));
  }
  if (SupportedOrText(a, b)) return cAmbHpiSensorReadingT::FromText(a.ToString() + b.ToString());
  return Reading();
}

cAmbHpiSensorReadingT operator-(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b) {
  if (!BothSupported(a, b)) return Reading();
  if (IsFloat(a) || IsFloat(b)) return Float(ToDouble(a) - ToDouble(b));
  return Number(SumType(a, b), Bits(a) - Bits(b));
}

// One INT64 operand makes the product signed, unlike a sum: UINT64 4 times INT64 -2 is INT64 -8.
cAmbHpiSensorReadingT operator*(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b) {
  if (!BothSupported(a, b)) return Reading();
  if (IsFloat(a) || IsFloat(b)) return Float(ToDouble(a) * ToDouble(b));
  // The low 64 bits of the product are the same for signed and unsigned.
  return Number(SignedProduct(a, b) ? SAHPI_SENSOR_READING_TYPE_INT64 : SAHPI_SENSOR_READING_TYPE_UINT64,
                Bits(a) * Bits(b));
}

cAmbHpiSensorReadingT operator/(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b) {
  if (!BothSupported(a, b)) return Reading();
  // The divisor is tested by its own type: -0.0 has a non-zero bit pattern, so a test of the bits
  // alone would let it through. This must stay ahead of the integer divisions, where a zero
  // divisor is undefined.
  if (IsFloat(b) ? b.Value.SensorFloat64 == 0.0 : Bits(b) == 0) return Reading();
  if (IsFloat(a) || IsFloat(b)) return Float(ToDouble(a) / ToDouble(b));
  if (SignedProduct(a, b)) {
    int64_t x = Signed(Bits(a)), y = Signed(Bits(b));
    // The one quotient that does not fit in 64 bits: no result.
    if (x == kInt64Min && y == -1) return Reading();
    // Truncates towards zero: -7 / 2 is -3, and operator% gives the matching remainder -1.
    return Number(SAHPI_SENSOR_READING_TYPE_INT64, Unsigned(x / y));
  }
  return Number(SAHPI_SENSOR_READING_TYPE_UINT64, Bits(a) / Bits(b));
}

cAmbHpiSensorReadingT operator%(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b) {
  if (!BothSupported(a, b) || IsFloat(a) || IsFloat(b) || Bits(b) == 0) return Reading();
  if (SignedProduct(a, b)) {
    int64_t x = Signed(Bits(a)), y = Signed(Bits(b));
    // Any number divided by -1 leaves no remainder (and x % -1 may trap).
    return Number(SAHPI_SENSOR_READING_TYPE_INT64, y == -1 ? 0 : Unsigned(x % y));
  }
  return Number(SAHPI_SENSOR_READING_TYPE_UINT64, Bits(a) % Bits(b));
}

namespace {
// UINT64 unless both are INT64: INT64 -1 & UINT64 255 is UINT64 255. A FLOAT64 operand takes part
// with its bit pattern.
SaHpiSensorReadingTypeT BitwiseType(const Reading& a, const Reading& b) {
  return (IsInt(a) && IsInt(b)) ? SAHPI_SENSOR_READING_TYPE_INT64 : SAHPI_SENSOR_READING_TYPE_UINT64;
}

Reading ShiftedCopy(const Reading& a, uint64_t bits) {
  Reading r(a);
  std::memcpy(&r.Value, &bits, sizeof bits);
  return r;
}
}  // namespace

cAmbHpiSensorReadingT operator&(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b) {
  if (!BothSupported(a, b)) return Reading();
  return Number(BitwiseType(a, b), Bits(a) & Bits(b));
}

cAmbHpiSensorReadingT operator|(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b) {
  if (!BothSupported(a, b)) return Reading();
  return Number(BitwiseType(a, b), Bits(a) | Bits(b));
}

cAmbHpiSensorReadingT operator^(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b) {
  if (!BothSupported(a, b)) return Reading();
  return Number(BitwiseType(a, b), Bits(a) ^ Bits(b));
}

cAmbHpiSensorReadingT operator<<(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b) {
  if (!BothSupported(a, b)) return Reading();
  unsigned n = ShiftCount(b);
  // C++ leaves a shift by the full width or more undefined, so such a count gives 0 explicitly.
  // The result keeps the left operand's type.
  return ShiftedCopy(a, n >= 64 ? 0 : Bits(a) << n);
}

cAmbHpiSensorReadingT operator>>(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b) {
  if (!BothSupported(a, b)) return Reading();
  unsigned n = ShiftCount(b);
  uint64_t bits = Bits(a);
  if (IsUint(a)) return ShiftedCopy(a, n >= 64 ? 0 : bits >> n);
  // Arithmetic: the top bit is repeated (all sign bits for 64 or more).
  int64_t s = Signed(bits);
  // A shift by 63 leaves nothing but copies of the sign: INT64 -8 >> 70 is -1 and INT64 8 >> 70 is
  // 0, while -8 >> 1 is -4.
  return ShiftedCopy(a, Unsigned(s >> (n >= 64 ? 63 : n)));
}

cAmbHpiSensorReadingT operator==(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b) {
  return Compare(Rel::Eq, a, b);
}
// Not the opposite of == for operands that do not qualify: two empty values give the empty value
// from both, so test IsSupported() before reading the number.
cAmbHpiSensorReadingT operator!=(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b) {
  return Compare(Rel::Ne, a, b);
}
cAmbHpiSensorReadingT operator<(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b) {
  return Compare(Rel::Lt, a, b);
}
cAmbHpiSensorReadingT operator<=(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b) {
  return Compare(Rel::Le, a, b);
}
cAmbHpiSensorReadingT operator>(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b) {
  return Compare(Rel::Gt, a, b);
}
cAmbHpiSensorReadingT operator>=(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b) {
  return Compare(Rel::Ge, a, b);
}
