// cAmbHpiSensorReadingT: the value type in which the controller computes with
// readings (sensor readings, control values, expression results, values
// converted to a session's units, group assignments). It is the standard HPI
// reading widened by a text alternative, with arithmetic, bitwise, shift and
// comparison operators whose result type follows fixed promotion rules.
//
// Shapes:
//   empty   - every field zero; the result of any operation whose operands do
//             not qualify (callers test IsSupported() or IsText);
//   number  - supported, Type INT64, UINT64 or FLOAT64;
//   text    - not supported, IsText true, Text holds the characters;
//   number with a text - supported and IsText: computed with as a number,
//             shown (ToString) as its text.
//
// A plain value: no shared state, no locking.
#pragma once

#include <cstdint>
#include <string>

#include "common/SaHpi.h"

class cAmbHpiSensorReadingT : public SaHpiSensorReadingT {
 public:
  bool IsText = false;
  std::string Text;

  // The empty value.
  cAmbHpiSensorReadingT();
  // A standard reading as it is (no text).
  explicit cAmbHpiSensorReadingT(const SaHpiSensorReadingT& reading);

  static cAmbHpiSensorReadingT FromInt64(int64_t value);
  static cAmbHpiSensorReadingT FromUint64(uint64_t value);
  static cAmbHpiSensorReadingT FromFloat64(double value);
  static cAmbHpiSensorReadingT FromText(std::string text);

  // True when the value holds a number (the standard reading's IsSupported).
  bool IsSupported() const { return SaHpiSensorReadingT::IsSupported != SAHPI_FALSE; }

  // The standard reading part.
  const SaHpiSensorReadingT& Reading() const { return *this; }
  SaHpiSensorReadingT& Reading() { return *this; }

  // Unary minus.
  cAmbHpiSensorReadingT Negate() const;

  // Text form: the text of a text value; "%lld", "%llu" or "%f" of a number;
  // empty for an unsupported value or a BUFFER reading.
  std::string ToString() const;
};

// A supported FLOAT64 standard reading of `value`.
SaHpiSensorReadingT FloatReading(double value);

// The number of a standard reading or threshold by its type (INT64 signed,
// UINT64 unsigned, FLOAT64 as is); false for a buffer or an unknown type.
// IsSupported is not looked at.
bool ReadingToDouble(const SaHpiSensorReadingT& reading, double& value);

cAmbHpiSensorReadingT operator+(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b);
cAmbHpiSensorReadingT operator-(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b);
cAmbHpiSensorReadingT operator*(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b);
cAmbHpiSensorReadingT operator/(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b);
cAmbHpiSensorReadingT operator%(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b);
cAmbHpiSensorReadingT operator&(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b);
cAmbHpiSensorReadingT operator|(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b);
cAmbHpiSensorReadingT operator^(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b);
cAmbHpiSensorReadingT operator<<(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b);
cAmbHpiSensorReadingT operator>>(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b);

// Comparisons yield the INT64 number 1 or 0, or the empty value when the
// operands do not qualify (never a bool).
cAmbHpiSensorReadingT operator==(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b);
cAmbHpiSensorReadingT operator!=(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b);
cAmbHpiSensorReadingT operator<(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b);
cAmbHpiSensorReadingT operator<=(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b);
cAmbHpiSensorReadingT operator>(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b);
cAmbHpiSensorReadingT operator>=(const cAmbHpiSensorReadingT& a, const cAmbHpiSensorReadingT& b);
