/*
 * Pins down the arithmetic, comparison, shift and text rules of cAmbHpiSensorReadingT. Short
 * builders make operands, each table row holds an operation and its expected result, and RunCases
 * compares the two through their printed form, so type, value and text must all agree. Faults do
 * not throw: they give the empty reading, which then carries through later operations. The tables
 * put signed, unsigned, floating, buffer, text and empty operands side by side because the result
 * type depends on the pair and on the operator.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/reading_value.h"

namespace {

using R = cAmbHpiSensorReadingT;

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr uint64_t kUMax = std::numeric_limits<uint64_t>::max();
// Has the same bit pattern as kMin, which lets rows show whether an operation treats the bits as
// signed or unsigned.
constexpr uint64_t k2p63 = uint64_t{1} << 63;

R I(int64_t v) { return R::FromInt64(v); }
R U(uint64_t v) { return R::FromUint64(v); }
R F(double v) { return R::FromFloat64(v); }
R T(const char* s) { return R::FromText(s); }
R E() { return R(); }
// Puts the number into the first 8 bytes of a buffer reading, in the machine's own byte order, and
// leaves the rest zero.
R Buf(uint64_t first8) {
  SaHpiSensorReadingT raw{};
  raw.IsSupported = SAHPI_TRUE;
  raw.Type = SAHPI_SENSOR_READING_TYPE_BUFFER;
  std::memcpy(raw.Value.SensorBuffer, &first8, sizeof first8);
  return R(raw);
}

// Stricter than being unsupported: type INT64, every value byte zero and no text. A reading made
// from "" is not empty in this sense, because its IsText is set.
bool IsEmpty(const R& r) {
  static const unsigned char zero[sizeof(r.Value)] = {};
  return !r.IsSupported() && r.Type == SAHPI_SENSOR_READING_TYPE_INT64 &&
         std::memcmp(&r.Value, zero, sizeof zero) == 0 && !r.IsText && r.Text.empty();
}

// Describes a value for failure messages and for comparison with the expected one.
std::string Show(const R& r) {
  // Must come first, since an empty reading would otherwise print as "unsupported".
  if (IsEmpty(r)) return "empty";
  std::string s;
  if (r.IsSupported()) {
    switch (r.Type) {
      case SAHPI_SENSOR_READING_TYPE_INT64: s = "INT64 " + std::to_string(r.Value.SensorInt64); break;
      case SAHPI_SENSOR_READING_TYPE_UINT64: s = "UINT64 " + std::to_string(r.Value.SensorUint64); break;
      case SAHPI_SENSOR_READING_TYPE_FLOAT64: {
        char buf[64];
        // Seventeen significant digits tell any two different doubles apart.
        std::snprintf(buf, sizeof buf, "FLOAT64 %.17g", r.Value.SensorFloat64);
        s = buf;
        break;
      }
      // The bytes are not printed, so two buffers with different contents compare as equal here.
      default: s = "BUFFER"; break;
    }
  } else {
    s = "unsupported";
  }
  if (r.IsText) s += " text \"" + r.Text + "\"";
  return s;
}

struct Case {
  const char* what;
  // Kept as a function so that the operation runs inside RunCases, not while the table is built.
  std::function<R()> op;
  R expected;
};

void RunCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    R got = c.op();
    // The type is part of the printed form, so INT64 5 does not pass for UINT64 5.
    EXPECT_EQ(Show(got), Show(c.expected)) << c.what;
    if (c.expected.IsSupported() && c.expected.Type == SAHPI_SENSOR_READING_TYPE_FLOAT64) {
      EXPECT_EQ(std::signbit(got.Value.SensorFloat64), std::signbit(c.expected.Value.SensorFloat64)) << c.what;
    }
  }
}

TEST(ReadingValue, DefaultIsEmptyAndTextIsNeverSupported) {
  EXPECT_TRUE(IsEmpty(R()));
  R t = T("abc");
  EXPECT_FALSE(t.IsSupported());
  EXPECT_TRUE(t.IsText);
  EXPECT_EQ(t.Type, SAHPI_SENSOR_READING_TYPE_INT64);
}

TEST(ReadingValue, ArithmeticPromotion) {
  // For sums and bitwise operators one UINT64 operand makes the result UINT64; for products and
  // quotients one INT64 operand makes it INT64. Two buffers have neither, so their sum falls to
  // INT64 and their product to UINT64. The largest unsigned value divided by a signed 2 is
  // therefore -1 / 2 = 0, while divided by an unsigned 2 it is kMax. Overflow wraps: 5 - 7u gives
  // 2^64 - 2.
  RunCases({
      {"3+2u is UINT64 (sum: UINT64 wins)", [] { return I(3) + U(2); }, U(5)},
      {"3*2u is INT64 (product: INT64 wins)", [] { return I(3) * U(2); }, I(6)},
      {"3&2u is UINT64", [] { return I(3) & U(2); }, U(2)},
      {"-1 & -1 stays INT64", [] { return I(-1) & I(-1); }, I(-1)},
      {"5u-7u wraps", [] { return U(5) - U(7); }, U(kUMax - 1)},
      {"5-7u wraps as UINT64", [] { return I(5) - U(7); }, U(kUMax - 1)},
      {"5-7", [] { return I(5) - I(7); }, I(-2)},
      {"max+1 wraps", [] { return I(kMax) + I(1); }, I(kMin)},
      {"max*2 low bits", [] { return I(kMax) * I(2); }, I(-2)},
      {"7/2", [] { return I(7) / I(2); }, I(3)},
      {"-7/2 toward zero", [] { return I(-7) / I(2); }, I(-3)},
      {"-7%2 sign of dividend", [] { return I(-7) % I(2); }, I(-1)},
      {"umax/2 signed", [] { return U(kUMax) / I(2); }, I(0)},
      {"umax/2u unsigned", [] { return U(kUMax) / U(2); }, U(kMax)},
      {"umax%10u", [] { return U(kUMax) % U(10); }, U(5)},
      {"1.5+1", [] { return F(1.5) + I(1); }, F(2.5)},
      {"umax converted unsigned", [] { return U(kUMax) + F(0.0); }, F(18446744073709551615.0)},
      {"6.0/4", [] { return F(6.0) / I(4); }, F(1.5)},
      {"0x0F | 0xF0u", [] { return I(0x0F) | U(0xF0); }, U(0xFF)},
      {"5 ^ 3", [] { return I(5) ^ I(3); }, I(6)},
      {"float bits in bitwise", [] { return F(1.0) & U(kUMax); }, U(0x3FF0000000000000ull)},
      {"buffer counts as integer", [] { return Buf(40) + I(2); }, I(42)},
      {"buffer+buffer is INT64", [] { return Buf(1) + Buf(2); }, I(3)},
      {"buffer*buffer is UINT64", [] { return Buf(3) * Buf(2); }, U(6)},
  });
}

TEST(ReadingValue, DivisionFaultsGiveEmpty) {
  // A zero divisor of any type, -0.0 included, gives empty, as does a remainder with a FLOAT64
  // operand. kMin / -1 would be 2^63, which INT64 cannot hold, and 2^63u / -1 meets the same limit
  // because a signed operand makes the division signed. The remainder by -1 is 0 and has to be
  // handled apart, since C++ leaves kMin % -1 undefined.
  RunCases({
      {"1.0/0", [] { return F(1.0) / I(0); }, E()},
      {"1.0/0.0", [] { return F(1.0) / F(0.0); }, E()},
      {"1.0/-0.0", [] { return F(1.0) / F(-0.0); }, E()},
      {"1/0.0", [] { return I(1) / F(0.0); }, E()},
      {"5/0u", [] { return I(5) / U(0); }, E()},
      {"5%0", [] { return I(5) % I(0); }, E()},
      {"5.0%2", [] { return F(5.0) % I(2); }, E()},
      {"5%2.0", [] { return I(5) % F(2.0); }, E()},
      {"min/-1 overflows", [] { return I(kMin) / I(-1); }, E()},
      {"2^63u/-1 is the same signed overflow", [] { return U(k2p63) / I(-1); }, E()},
      {"min%-1 is 0", [] { return I(kMin) % I(-1); }, I(0)},
      {"2^63u%-1 is 0", [] { return U(k2p63) % I(-1); }, I(0)},
      {"min/1", [] { return I(kMin) / I(1); }, I(kMin)},
      {"min/-1u unsigned", [] { return U(k2p63) / U(kUMax); }, U(0)},
  });
}

TEST(ReadingValue, TextsAndEmptyOperands) {
  // Only + accepts a text; it writes the other operand as text and joins the two. An empty operand
  // outweighs a text, so "abc" + empty is empty, not "abc".
  RunCases({
      {"5+abc", [] { return I(5) + T("abc"); }, T("5abc")},
      {"abc+1.5", [] { return T("abc") + F(1.5); }, T("abc1.500000")},
      {"a+b", [] { return T("a") + T("b"); }, T("ab")},
      {"abc+empty", [] { return T("abc") + E(); }, E()},
      {"5+empty", [] { return I(5) + E(); }, E()},
      {"abc-1", [] { return T("abc") - I(1); }, E()},
      {"abc*1", [] { return T("abc") * I(1); }, E()},
      {"abc&1", [] { return T("abc") & I(1); }, E()},
      {"abc<<1", [] { return T("abc") << I(1); }, E()},
      {"1<<abc", [] { return I(1) << T("abc"); }, E()},
  });
}

TEST(ReadingValue, NumberWithTextComputesAsNumberShowsText) {
  R n = I(20);
  n.IsText = true;
  n.Text = "twenty";
  EXPECT_EQ(n.ToString(), "twenty");
  // The number counts in a sum with another number, giving 20 + 1 = 21, but joining with a pure
  // text uses "twenty".
  EXPECT_EQ(Show(n + I(1)), Show(I(21)));
  EXPECT_EQ(Show(n + T("!")), Show(T("twenty!")));
  // A shift keeps the text, a negation drops it.
  R shifted = n << I(1);
  EXPECT_TRUE(shifted.IsText);
  EXPECT_EQ(shifted.Text, "twenty");
  // The value is shifted, 20 << 1 = 40, although the text still reads "twenty".
  EXPECT_EQ(shifted.Value.SensorInt64, 40);
  R neg = n.Negate();
  EXPECT_FALSE(neg.IsText);
  EXPECT_TRUE(neg.Text.empty());
  EXPECT_EQ(Show(neg), Show(I(-20)));
}

TEST(ReadingValue, Comparisons) {
  // Results are INT64 1 or 0, or empty if either side is empty, even for empty == empty. Mixed
  // integers compare as signed, so -1 < 0u holds. Against a text the number is first written out:
  // 5 becomes "5" and matches, but 1.5 becomes "1.500000" and differs from "1.5". The row with
  // 1e19 lies above kMax and fails if the unsigned side is converted as signed.
  RunCases({
      {"-1 < 0u signed", [] { return I(-1) < U(0); }, I(1)},
      {"umax < 0u unsigned", [] { return U(kUMax) < U(0); }, I(0)},
      {"-1 == umax bit pattern", [] { return I(-1) == U(kUMax); }, I(1)},
      {"1 == 1.0", [] { return I(1) == F(1.0); }, I(1)},
      {"umax > -1.0 (unsigned conversion)", [] { return U(kUMax) > F(-1.0); }, I(1)},
      {"umax > 1e19", [] { return U(kUMax) > F(1e19); }, I(1)},
      {"NaN == NaN", [] { return F(NAN) == F(NAN); }, I(0)},
      {"NaN != 1", [] { return F(NAN) != I(1); }, I(1)},
      {"NaN < 1", [] { return F(NAN) < I(1); }, I(0)},
      {"NaN >= 1", [] { return F(NAN) >= I(1); }, I(0)},
      {"2 <= 2", [] { return I(2) <= I(2); }, I(1)},
      {"3 > 2u", [] { return I(3) > U(2); }, I(1)},
      {"text 5 == 5", [] { return T("5") == I(5); }, I(1)},
      {"text 1.5 == 1.5", [] { return T("1.5") == F(1.5); }, I(0)},
      {"text 1.5 != 1.5", [] { return T("1.5") != F(1.5); }, I(1)},
      {"ab < abc", [] { return T("ab") < T("abc"); }, I(1)},
      {"b > abc", [] { return T("b") > T("abc"); }, I(1)},
      {"bytes unsigned", [] { return T("\xff") > T("a"); }, I(1)},
      {"a >= a", [] { return T("a") >= T("a"); }, I(1)},
      {"empty == empty", [] { return E() == E(); }, E()},
      {"5 == empty", [] { return I(5) == E(); }, E()},
      {"text != empty", [] { return T("x") != E(); }, E()},
      {"empty < 1", [] { return E() < I(1); }, E()},
  });
}

TEST(ReadingValue, Negate) {
  // Integers wrap: -(1u) is 2^64 - 1, and -(kMin) is kMin again because +2^63 does not fit. Texts
  // and empty readings come back unchanged.
  RunCases({
      {"-(-5)", [] { return I(-5).Negate(); }, I(5)},
      {"-(1u) wraps", [] { return U(1).Negate(); }, U(kUMax)},
      {"-(min) stays min", [] { return I(kMin).Negate(); }, I(kMin)},
      {"-(1.5)", [] { return F(1.5).Negate(); }, F(-1.5)},
      {"-(0.0) is -0.0", [] { return F(0.0).Negate(); }, F(-0.0)},
      {"-text unchanged", [] { return T("x").Negate(); }, T("x")},
      {"-empty unchanged", [] { return E().Negate(); }, E()},
      {"-buffer becomes INT64", [] { return Buf(7).Negate(); }, I(-7)},
  });
  EXPECT_EQ(F(0.0).Negate().ToString(), "-0.000000");
}

TEST(ReadingValue, Shifts) {
  // The left operand decides between arithmetic and logical right shift. Counts of 64 or more are
  // undefined in C++ and need their own path: a left shift gives 0, a right shift gives 0 or, for
  // a negative INT64, -1. Negative and NaN counts leave the value alone. A FLOAT64 count is cut
  // toward zero, 2.7 to 2, and one too large for an integer, such as 1e300, acts as a huge count.
  RunCases({
      {"1<<3", [] { return I(1) << I(3); }, I(8)},
      {"2^63u>>63 logical", [] { return U(k2p63) >> I(63); }, U(1)},
      {"-8>>1 arithmetic", [] { return I(-8) >> I(1); }, I(-4)},
      {"1<<2.7 shifts by 2", [] { return I(1) << F(2.7); }, I(4)},
      {"1<<0", [] { return I(1) << I(0); }, I(1)},
      {"1<<63", [] { return I(1) << I(63); }, I(kMin)},
      {"1<<64 is 0", [] { return I(1) << I(64); }, I(0)},
      {"1<<1000u is 0", [] { return I(1) << U(1000); }, I(0)},
      {"umax>>64 logical is 0", [] { return U(kUMax) >> I(64); }, U(0)},
      {"-1>>200 arithmetic keeps sign", [] { return I(-1) >> I(200); }, I(-1)},
      {"5>>64 arithmetic is 0", [] { return I(5) >> U(64); }, I(0)},
      {"negative count is no shift", [] { return I(5) << I(-1); }, I(5)},
      {"negative count right", [] { return I(-8) >> I(kMin); }, I(-8)},
      {"float count negative", [] { return I(5) << F(-3.0); }, I(5)},
      {"float count NaN", [] { return I(5) << F(NAN); }, I(5)},
      {"float count inf", [] { return I(5) << F(INFINITY); }, I(0)},
      {"float count -inf", [] { return I(5) >> F(-INFINITY); }, I(5)},
      {"float count 1e300", [] { return I(-5) >> F(1e300); }, I(-1)},
      {"umax count", [] { return U(1) << U(kUMax); }, U(0)},
      {"buffer count", [] { return I(1) << Buf(4); }, I(16)},
  });
  // The left operand's pattern is shifted without conversion, also for FLOAT64.
  R f = F(1.0) >> I(1);
  EXPECT_EQ(f.Type, SAHPI_SENSOR_READING_TYPE_FLOAT64);
  // Reads the shifted bits through the unsigned member, because as a double they would be a
  // meaningless number.
  EXPECT_EQ(f.Value.SensorUint64, 0x3FF0000000000000ull >> 1);
}

TEST(ReadingValue, ToStringForms) {
  EXPECT_EQ(I(-5).ToString(), "-5");
  EXPECT_EQ(U(kUMax).ToString(), "18446744073709551615");
  EXPECT_EQ(F(2.5).ToString(), "2.500000");
  EXPECT_EQ(F(1e300).ToString().size(), 301u + 7u);  // fixed notation, no exponent
  // A sign, 309 digits, the point and six decimals make 317 characters, which any fixed buffer in
  // the conversion has to hold.
  EXPECT_EQ(F(-std::numeric_limits<double>::max()).ToString().size(), 1u + 309u + 7u);
  EXPECT_EQ(Buf(1).ToString(), "");
  EXPECT_EQ(E().ToString(), "");
  EXPECT_EQ(T("").ToString(), "");
}

TEST(ReadingValue, OperandsAreNotModified) {
  R a = I(7), b = U(2);
  // Copies taken before the operators run; the results are discarded because only side effects on
  // a and b matter.
  R keepA = a, keepB = b;
  (void)(a + b), (void)(a / b), (void)(a << b), (void)(a < b), (void)a.Negate();
  EXPECT_EQ(Show(a), Show(keepA));
  EXPECT_EQ(Show(b), Show(keepB));
}

}  // namespace
