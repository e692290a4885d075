// The backend's sensor sources without a controller: units and their
// prefixes, precision from the reading step, reading and threshold
// conversions, what the RDR alone tells, and the aggregate of several
// sources.
#include <atomic>
#include <cmath>
#include <future>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "common/testsupport/test_env.h"
#include "redfish/backend/aggregated_sensor.h"
#include "redfish/backend/ambc_sensor.h"
#include "redfish/tests/scripted_sources.h"

namespace {

// Checks the backend's conversions and sensor classes on HPI records built in memory. Format,
// Float and SensorRdr fill zeroed records with the few fields a case needs, and the tests pass
// these to the conversion functions or wrap them in HpiSensor and AmbcSensor. Many checks look at
// the return value and also at the output variable, which is preset so that a failed call can be
// seen to leave it alone. The last tests sum FixedSource objects in an AggregatedSensor;
// HeldSource stops its first reading at a Gate so that two sums overlap.
SaHpiSensorDataFormatT Format(SaHpiSensorUnitsT base, SaHpiSensorUnitsT modifier = 0,
                              SaHpiSensorModUnitUseT use = SAHPI_SMUU_NONE) {
  // Zeroed, so Percentage is false and no range flag is set until a test changes them. IsSupported
  // has to be set, since an unsupported format yields no units.
  SaHpiSensorDataFormatT f{};
  f.IsSupported = SAHPI_TRUE;
  f.BaseUnits = base;
  f.ModifierUnits = modifier;
  f.ModifierUse = use;
  return f;
}

TEST(SensorUnits, NamesPrefixesAndCodesOutsideTheTable) {
  // The first exponent is the power of ten for the base unit and adds to a prefix the unit already
  // has: KPA counts as 3, so -6 gives -3 and "MilliPascals", while 0 leaves "KiloPascals". A power
  // without a prefix, such as 2 for degrees, adds none. Codes such as 91 or 200 have no name and
  // fail, but an unknown modifier matters only when ModifierUse asks for it: the last row still
  // gives "watts".
  struct Case {
    SaHpiSensorDataFormatT format;
    int exponents[2];
    bool prefixed;
    std::optional<std::string> units;
  } cases[] = {
      {Format(SAHPI_SU_WATTS), {3, 0}, true, "Kilowatts"},
      {Format(SAHPI_SU_AMPS, SAHPI_SU_HOUR, SAHPI_SMUU_BASIC_OVER_MODIFIER), {-3, 0}, true, "Milliamps/hour"},
      {Format(SAHPI_SU_WATTS, SAHPI_SU_HOUR, SAHPI_SMUU_BASIC_TIMES_MODIFIER), {3, 0}, true, "Kilowatts*hour"},
      {Format(SAHPI_SU_VOLTS, SAHPI_SU_HOUR, 7), {6, -6}, true, "Megavolts"},  // unknown use: base alone
      {Format(SAHPI_SU_KPA), {0, 0}, true, "KiloPascals"},
      {Format(SAHPI_SU_KPA), {-6, 0}, true, "MilliPascals"},
      {Format(SAHPI_SU_KPA), {3, 0}, false, "kpa"},
      {Format(SAHPI_SU_DEGREES_C), {2, 0}, true, "Degrees C"},
      {Format(SAHPI_SU_UNCORRECTABLE_ERRORS), {0, 0}, false, "uncorrectable errors"},
      {Format(91), {0, 0}, true, std::nullopt},
      {Format(0xFFFFFFFF), {0, 0}, false, std::nullopt},
      {Format(SAHPI_SU_WATTS, 200, SAHPI_SMUU_BASIC_OVER_MODIFIER), {0, 0}, true, std::nullopt},
      {Format(SAHPI_SU_WATTS, 200, SAHPI_SMUU_NONE), {0, 0}, true, "watts"},
  };
  for (const Case& c : cases) {
    // Preset, so that the rows without units also prove that a failed call leaves the string as it
    // was.
    std::string units = "unchanged";
    // A null pointer means no prefixing at all: KPA with `prefixed` false gives the plain "kpa"
    // and its exponent 3 is not used.
    const bool ok = ReadingUnitsText(c.format, c.prefixed ? c.exponents : nullptr, units);
    EXPECT_EQ(ok, c.units.has_value()) << c.format.BaseUnits;
    EXPECT_EQ(units, c.units.value_or("unchanged")) << c.format.BaseUnits;
  }
  // The percentage flag wins over the base unit, so watts read as "%"; without IsSupported even
  // that fails.
  SaHpiSensorDataFormatT percent = Format(SAHPI_SU_WATTS);
  percent.Percentage = SAHPI_TRUE;
  std::string units;
  EXPECT_TRUE(ReadingUnitsText(percent, nullptr, units));
  EXPECT_EQ(units, "%");
  percent.IsSupported = SAHPI_FALSE;
  EXPECT_FALSE(ReadingUnitsText(percent, nullptr, units));
}

TEST(SensorPrecision, DecimalPlacesOfTheReadingStep) {
  // The places follow minus the base-ten logarithm of the step, rounded away from zero: 0.5 gives
  // 0.30 and so 1, 11 gives -1.04 and so -2. Exact powers stay exact, 0.001 giving 3, so rounding
  // error in the logarithm must not push them one further. The sign of the step is dropped, and 0,
  // which has no logarithm, gives 0.
  const std::pair<double, int32_t> cases[] = {{0, 0},    {0.01, 2},  {0.5, 1},  {1, 0},   {5, -1},  {10, -1},
                                              {11, -2},  {100, -2}, {-0.1, 1}, {1e-6, 6}, {0.001, 3}};
  for (const auto& [step, places] : cases) EXPECT_EQ(PrecisionOfStep(step), places) << step;
}

SaHpiSensorReadingT Float(double v) {
  SaHpiSensorReadingT r{};
  r.IsSupported = SAHPI_TRUE;
  // Type tells which member of the Value union is valid, so the two must be set together.
  r.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
  r.Value.SensorFloat64 = v;
  return r;
}

TEST(SensorConversions, IntegerReadingsSaturateAndBuffersFail) {
  const double inf = std::numeric_limits<double>::infinity();
  // Fractions are cut toward zero, -2.9 giving -2, and values beyond the range stop at its nearer
  // end. A plain cast of such a double would be undefined behaviour.
  const std::pair<double, int64_t> cases[] = {{inf, INT64_MAX}, {-inf, INT64_MIN}, {1e300, INT64_MAX},
                                              {-2.9, -2},       {2.9, 2}};
  for (const auto& [value, expected] : cases) {
    int64_t out = 0;
    EXPECT_TRUE(ReadingToInt64(Float(value), out));
    EXPECT_EQ(out, expected) << value;
  }
  // Both failing calls below must leave this 7 in place. NaN has no nearer end of the range to
  // stop at, so it fails instead of saturating.
  int64_t out = 7;
  EXPECT_FALSE(ReadingToInt64(Float(std::nan("")), out));
  SaHpiSensorReadingT buffer{};
  buffer.IsSupported = SAHPI_TRUE;
  buffer.Type = SAHPI_SENSOR_READING_TYPE_BUFFER;
  double d = 0;
  EXPECT_FALSE(ReadingToDouble(buffer, d));
  EXPECT_FALSE(ReadingToInt64(buffer, out));
  EXPECT_EQ(out, 7);
}

TEST(SensorConversions, ThresholdsWithoutAValueLeaveTheMask) {
  SaHpiSensorThresholdsT read{};
  read.UpMinor = Float(1);
  read.UpMajor = Float(2);
  read.LowMinor = Float(4);
  read.LowMajor = Float(5);
  read.LowCritical = Float(6);
  read.PosThdHysteresis = Float(9);
  SensorThresholds t;
  ASSERT_TRUE(ThresholdsFromHpi(read, 0xFF, t));
  EXPECT_EQ(t.mask, 0x1F);  // upper critical has no value; hystereses are not thresholds
  // The level names shift by one between the two structs: HPI major is Critical here and HPI
  // critical is Fatal. UpperCritical therefore holds the 2 of UpMajor, and LowerFatal the 6 of
  // LowCritical.
  EXPECT_EQ(t.value[SensorThresholds::UpperCritical], 2);
  EXPECT_EQ(t.value[SensorThresholds::LowerFatal], 6);
  // The second argument limits what is taken: 0x09 asks for the two minor thresholds, and the bits
  // of the earlier call do not linger in `t`.
  ASSERT_TRUE(ThresholdsFromHpi(read, 0x09, t));
  EXPECT_EQ(t.mask, 0x09);
  // A threshold that is present but cannot be a number fails the whole conversion, whereas a
  // missing one only loses its bit.
  read.LowMajor.Type = SAHPI_SENSOR_READING_TYPE_BUFFER;
  EXPECT_FALSE(ThresholdsFromHpi(read, 0x3F, t));
  SensorIntegerThresholds i;
  read.UpMinor = Float(-1.5);
  // 0x08 asks for UpMinor alone, so the buffer still in LowMajor does no harm here. The -1.5 is
  // cut toward zero to -1.
  ASSERT_TRUE(ThresholdsFromHpi(read, 0x08, i));
  EXPECT_EQ(i.value[SensorIntegerThresholds::UpperCaution], -1);
}

SaHpiRdrT SensorRdr(SaHpiSensorTypeT type, SaHpiSensorDataFormatT format) {
  SaHpiRdrT rdr{};
  rdr.RdrType = SAHPI_SENSOR_RDR;
  rdr.RdrTypeUnion.SensorRec.Num = 81;
  rdr.RdrTypeUnion.SensorRec.Type = type;
  rdr.RdrTypeUnion.SensorRec.DataFormat = format;
  return rdr;
}

TEST(HpiSensorSource, WhatTheRdrTells) {
  // No controller answers under this root: nothing here may need one.
  amb::testsupport::TempRoot root("amb_redfish_sources");
  const std::pair<SaHpiSensorTypeT, std::optional<std::string>> types[] = {
      {SAHPI_TEMPERATURE, "Temperature"}, {SAHPI_VOLTAGE, "Voltage"},   {SAHPI_CURRENT, "Current"},
      {SAHPI_FAN, "AirFlow"},             {SAHPI_POWER_SUPPLY, "Power"}, {SAHPI_POWER_UNIT, "Power"},
      {SAHPI_COOLING_DEVICE, "LiquidFlow"}, {11, std::nullopt},          {256, std::nullopt}};
  for (const auto& [type, name] : types) {
    // The format is amps for each type, so the name can come only from the sensor type, not from
    // the units.
    HpiSensor sensor(0, 4000, SensorRdr(type, Format(SAHPI_SU_AMPS)));
    std::string text;
    EXPECT_EQ(sensor.GetReadingType(text), name.has_value()) << type;
    if (name) {
      EXPECT_EQ(text, *name);
    }
  }

  SaHpiSensorDataFormatT format = Format(SAHPI_SU_AMPS);
  format.AccuracyFactor = 0.5;
  // The flags say which ends of the range are valid, so they go together with Max and Min.
  format.Range.Flags = SAHPI_SRF_MIN | SAHPI_SRF_MAX;
  format.Range.Max = Float(96);
  format.Range.Min = Float(-1);
  HpiSensor sensor(0, 4000, SensorRdr(SAHPI_CURRENT, format));
  double value = 0;
  int64_t integer = 0;
  std::string units;
  bool numeric = false;
  EXPECT_TRUE(sensor.GetReadingRangeMax(value));
  EXPECT_EQ(value, 96);
  EXPECT_TRUE(sensor.GetIntegerRangeMin(integer));
  EXPECT_EQ(integer, -1);
  EXPECT_TRUE(sensor.GetAccuracy(value));
  EXPECT_EQ(value, 0.5);
  EXPECT_TRUE(sensor.GetReadingUnits(units));
  EXPECT_EQ(units, "amps");
  EXPECT_TRUE(sensor.IsNumeric(numeric) && numeric);

  // An unsupported reading format: a discrete sensor without units,
  // ranges or thresholds.
  format.IsSupported = SAHPI_FALSE;
  // Accuracy and range are still filled in from above, so it is the cleared IsSupported that takes
  // these answers away.
  HpiSensor discrete(0, 4000, SensorRdr(SAHPI_CURRENT, format));
  SensorThresholds thresholds;
  // IsNumeric does answer here, with the value false; that differs from returning false, which
  // means not known.
  EXPECT_TRUE(discrete.IsNumeric(numeric));
  EXPECT_FALSE(numeric);
  EXPECT_FALSE(discrete.GetReadingUnits(units));
  EXPECT_FALSE(discrete.GetReadingRangeMax(value));
  EXPECT_FALSE(discrete.GetAccuracy(value));
  EXPECT_FALSE(discrete.GetThresholds(thresholds));
  EXPECT_FALSE(discrete.GetReading(value));

  // The product sensor prefixes its units from the extended record.
  AmbHpiExtendedSensorRdrT extended{};
  extended.Field3 = 3;
  extended.Value1 = 0.001;
  AmbcSensor product(0, 4000, SensorRdr(SAHPI_POWER_UNIT, Format(SAHPI_SU_WATTS)), &extended);
  int32_t precision = 0;
  EXPECT_TRUE(product.GetReadingUnits(units));
  EXPECT_EQ(units, "Kilowatts");
  EXPECT_TRUE(product.GetPrecision(precision));
  EXPECT_EQ(precision, 3);
  // The extended record may be null. Precision then has no answer, but the units still go through
  // prefixing, giving "KiloPascals" and not the plain "kpa".
  AmbcSensor unrecorded(0, 4000, SensorRdr(SAHPI_POWER_UNIT, Format(SAHPI_SU_KPA)), nullptr);
  EXPECT_FALSE(unrecorded.GetPrecision(precision));
  EXPECT_TRUE(unrecorded.GetReadingUnits(units));
  EXPECT_EQ(units, "KiloPascals");
}

// A source of fixed power readings; empty: no reading.
class FixedSource : public SensorSource {
 public:
  FixedSource(std::optional<double> reading, std::string units = "watts")
      : reading_(reading), units_(std::move(units)) {}
  bool GetReading(double& v) override {
    if (reading_) v = *reading_;
    return reading_.has_value();
  }
  // The call is virtual, so in HeldSource this goes through the gate as well. GetReactiveVAR is
  // not overridden, which leaves the aggregate without an answer for it.
  bool GetApparentVA(double& v) override { return GetReading(v); }
  bool GetReadingUnits(std::string& u) override {
    u = units_;
    return true;
  }

 private:
  std::optional<double> reading_;
  std::string units_;
};

TEST(AggregatedSensorSource, SumsWhatAnswersAndNothingWhenNoneDoes) {
  AggregatedSensor total;
  double value = -1;
  std::string units;
  EXPECT_FALSE(total.GetReading(value));
  EXPECT_FALSE(total.GetReadingUnits(units));
  auto failing = std::make_shared<FixedSource>(std::nullopt, "first");
  total.AddSource(failing);
  EXPECT_FALSE(total.GetReading(value));  // a lost controller is no reading of 0
  EXPECT_EQ(value, -1);
  total.AddSource(std::make_shared<FixedSource>(100));
  auto second = std::make_shared<FixedSource>(250);
  total.AddSource(second);
  // The source without a reading is passed over and does not spoil the sum: 100 + 250 = 350.
  EXPECT_TRUE(total.GetReading(value));
  EXPECT_EQ(value, 350);
  EXPECT_TRUE(total.GetApparentVA(value));
  EXPECT_EQ(value, 350);
  EXPECT_FALSE(total.GetReactiveVAR(value));
  EXPECT_TRUE(total.GetReadingUnits(units));
  // Units are not merged: they come from the source added first, even though that one has no
  // reading.
  EXPECT_EQ(units, "first");
  total.RemoveSource(second);
  // Removing a source that is already gone changes nothing, so the sum is 100 after both calls.
  total.RemoveSource(second);
  EXPECT_TRUE(total.GetReading(value));
  EXPECT_EQ(value, 100);
  uint64_t number = 0;
  EXPECT_FALSE(total.GetSensorNumber(number));
}

// Its first reading waits at `controller`; the others answer at once, as a
// sensor answers with the reading it holds while another reader is at the
// controller.
class HeldSource : public FixedSource {
 public:
  using FixedSource::FixedSource;
  bool GetReading(double& v) override {
    // The exchange returns the old value in one atomic step, so exactly one caller finds false and
    // waits, even if two threads arrive together.
    if (!passed_.exchange(true)) controller.Pass();
    return FixedSource::GetReading(v);
  }
  redfishtest::Gate controller;

 private:
  std::atomic<bool> passed_{false};
};

TEST(AggregatedSensorSource, ASumIsAnsweredWhileAnotherWaitsForTheController) {
  AggregatedSensor total;
  auto held = std::make_shared<HeldSource>(100);
  total.AddSource(held);
  total.AddSource(std::make_shared<FixedSource>(250));
  // Shut before the first sum starts, because a gate is open at first and would let that reading
  // straight through.
  held->controller.Set(false);
  // The async policy matters: a deferred task would not run until get(), so no caller would reach
  // the gate.
  auto slow = std::async(std::launch::async, [&] {
    double value = 0;
    return total.GetReading(value) ? value : -1;
  });
  // The second sum may start only once the first is at the gate; otherwise it could take the held
  // first reading itself.
  ASSERT_TRUE(held->controller.WaitForCallers(1));
  auto quick = std::async(std::launch::async, [&] {
    double value = 0;
    return total.GetReading(value) ? value : -1;
  });
  const bool answered = quick.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Opened before the assertion: a failed ASSERT returns from the test, and the destructor of a
  // std::async future waits for its thread, which would hang at a shut gate.
  held->controller.Set(true);
  ASSERT_TRUE(answered) << "a sum waited behind the controller call of another";
  EXPECT_EQ(quick.get(), 350);
  EXPECT_EQ(slow.get(), 350);
}

}  // namespace
