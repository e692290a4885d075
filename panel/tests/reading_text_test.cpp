// readingToStr: the number fitted into a digit budget with SI prefixes,
// decimals from the resolution, then the unit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/testsupport/readings.h"
#include "panel/data/hpi_sensor.h"
#include "panel/data/reading_text.h"
#include "panel/tests/panel_fixture.h"

namespace panel_test {
namespace {

using amb::testsupport::FloatReading;
using amb::testsupport::IntReading;
using amb::testsupport::UintReading;

// Rows fill these fields by position, so a new field belongs at the end, or the later values of
// existing rows shift. The defaults let a row stop early; one that needs only a late field, such
// as "two decimals", must write out the values before it.
struct Case {
  const char* name;
  SaHpiSensorReadingT value;
  // Sets the decimals: 0.1 gives one and 0.01 two, while 0.5, 1 and 10 give none, so 12.6 becomes
  // "13V". Zero and negative values are expected to give one decimal, as 0.1 does.
  double resolution;
  // Counts digits without the decimal point: 12345.6 fits into 6, but with 4 it moves up a prefix
  // to "12.3kW".
  int maxDigits;
  QString expected;
  SaHpiSensorUnitsT base = SAHPI_SU_VOLTS;
  // Power of ten the value is given in: 2500 with -3 is 2500 mA, which a budget of 3 turns into
  // "2.5A". An exponent without a prefix, such as 5, adds nothing to the unit.
  int exponent = 0;
  SaHpiSensorUnitsT modifier = SAHPI_SU_UNSPECIFIED;
  // Joins the modifier to the base unit: watts times hours gives "Wh", metres over seconds "m/s".
  // Without a base unit the modifier is dropped too.
  SaHpiSensorModUnitUseT use = SAHPI_SMUU_NONE;
  bool percentage = false;
  bool numeric = true;  // the sensor's data format is supported
};

// The symbol goes in as a UTF-16 code unit because Latin-1 has no Greek letters; `rest` holds only
// the plain letters after it.
QString Unit(char16_t c, const char* rest = "") { return QString(QChar(c)) + QString::fromLatin1(rest); }

TEST(ReadingToStr, Cases) {
  ResetThreadSession("t");  // closed: the sensors below read nothing
  SaHpiSensorReadingT buffer = FloatReading(0);
  buffer.Type = SAHPI_SENSOR_READING_TYPE_BUFFER;
  SaHpiSensorReadingT unsupported = FloatReading(230);
  // The value stays at 230, so only the flag can lead to "N/A".
  unsupported.IsSupported = SAHPI_FALSE;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"volts", FloatReading(230.456), 0.1, 10, "230.5V"},
      {"to kilo", FloatReading(230.456), 0.1, 2, "0.2kV"},
      {"watts to kilo", FloatReading(12345.6), 0.1, 4, "12.3kW", SAHPI_SU_WATTS},
      {"watts fit", FloatReading(12345.6), 0.1, 6, "12345.6W", SAHPI_SU_WATTS},
      {"below resolution", FloatReading(0.04), 0.1, 10, "0.0A", SAHPI_SU_AMPS},
      {"no resolution", FloatReading(0.04), 0, 10, "0.0A", SAHPI_SU_AMPS},
      {"two decimals", FloatReading(45.666), 0.01, 10, "45.67%", SAHPI_SU_UNSPECIFIED, 0, 0, 0, true},
      {"half steps", FloatReading(12.6), 0.5, 10, "13V"},
      {"whole steps", FloatReading(12.6), 1, 10, "13V"},
      {"tens", FloatReading(12.6), 10, 10, "13V"},
      {"single-precision tenth", FloatReading(49.96), static_cast<float>(0.1), 10, "50.0Hz", SAHPI_SU_HZ},
      {"single-precision hundredth", FloatReading(49.966), static_cast<float>(0.01), 10, "49.97Hz", SAHPI_SU_HZ},
      {"single-precision thousandth", FloatReading(1.2346), static_cast<float>(0.001), 10, "1.235V"},
      {"budget cuts decimals", FloatReading(3.14159), 0.001, 3, "3.14V"},
      {"energy", FloatReading(1234.5), 0.1, 6, "1234.5kWh", SAHPI_SU_WATTS, 3, SAHPI_SU_HOUR, SAHPI_SMUU_BASIC_TIMES_MODIFIER},
      {"over", FloatReading(2.5), 0.1, 10, "2.5m/s", SAHPI_SU_M, 0, SAHPI_SU_SECOND, SAHPI_SMUU_BASIC_OVER_MODIFIER},
      {"no base unit", FloatReading(2.5), 0.1, 10, "2.5k", SAHPI_SU_UNSPECIFIED, 3, SAHPI_SU_SECOND,
       SAHPI_SMUU_BASIC_OVER_MODIFIER},
      {"milli to none", FloatReading(2500), 0.1, 3, "2.5A", SAHPI_SU_AMPS, -3},
      {"micro", FloatReading(12), 1, 10, "12uA", SAHPI_SU_AMPS, -6},
      {"no such prefix", FloatReading(7), 0.1, 10, "7.0V", SAHPI_SU_VOLTS, 5},
      {"percentage has no prefix", FloatReading(45.666), 0.01, 10, "45.67%", SAHPI_SU_VOLTS, 3, 0, 0, true},
      {"negative", FloatReading(-5.25), 0.01, 10, "-5.25", SAHPI_SU_UNSPECIFIED},
      {"negative not scaled", FloatReading(-12345), 1, 4, "-12345", SAHPI_SU_UNSPECIFIED},
      {"int64", IntReading(-3), 1, 10, "-3V"},
      {"uint64 to kilo", UintReading(5000), 1, 3, "5kW", SAHPI_SU_WATTS},
      {"uint64 above int64", UintReading(18000000000000000000u), 1, 20, "18000000000000000000W", SAHPI_SU_WATTS},
      {"degrees", FloatReading(21.54), 0.1, 10, "21.5" + Unit(0x00B0, "C"), SAHPI_SU_DEGREES_C},
      {"micro seconds", FloatReading(3), 1, 10, "3" + Unit(0x03BC, "s"), SAHPI_SU_MICROSECOND},
      {"ohms", FloatReading(3), 1, 10, "3" + Unit(0x03A9), SAHPI_SU_OHMS},
      {"foot-pounds", FloatReading(3), 1, 10, "3ft" + Unit(0x0387, "lbf"), SAHPI_SU_FT_LB},
      {"cubic feet", FloatReading(3), 1, 10, "3ft" + Unit(0x00B3), SAHPI_SU_CU_FEET},
      {"unit 59", FloatReading(3), 1, 10, "3", 59},
      {"unit beyond the table", FloatReading(3), 1, 10, "3", 91},
      {"buffer", buffer, 0.1, 10, "N/A"},
      {"value not supported", unsupported, 0.1, 10, "N/A"},
      {"no data format", FloatReading(230), 0.1, 10, "N/A", SAHPI_SU_VOLTS, 0, 0, 0, false, false},
      {"not a number", FloatReading(nan), 0.1, 10, "N/A"},
      {"negative resolution", FloatReading(0.04), -1, 10, "0.0V"},
  };
  // Each row gets its own zeroed record and sensor, so nothing carries over from the row before.
  for (const Case& c : cases) {
    SaHpiRdrT rdr{};
    rdr.RdrType = SAHPI_SENSOR_RDR;
    SaHpiSensorDataFormatT& f = rdr.RdrTypeUnion.SensorRec.DataFormat;
    f.IsSupported = c.numeric ? SAHPI_TRUE : SAHPI_FALSE;
    f.BaseUnits = c.base;
    f.ModifierUnits = c.modifier;
    f.ModifierUse = c.use;
    f.Percentage = c.percentage ? SAHPI_TRUE : SAHPI_FALSE;
    HpiSensor sensor(4000, rdr);
    // The exponent and resolution are set by hand on the finished sensor, since with the session
    // closed no controller supplies them.
    sensor.extRdr.Field3 = static_cast<SaHpiInt8T>(c.exponent);
    sensor.extRdr.Value1 = c.resolution;
    // EXPECT lets the remaining rows run after a mismatch, and the row's name tells which one
    // failed.
    EXPECT_EQ(readingToStr(sensor, c.value, c.maxDigits), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace panel_test
