// Readings, RDRs and analog control states in the session user's units.
#include "controller/api/tests/api_fixture.h"
#include "common/testsupport/readings.h"
#include "controller/system/user_role_list.h"

namespace apitest {
namespace {

// Checks unit conversion in the API services object by calling it directly, without a socket. The
// fixture puts three users with different unit preferences into the configuration, loads the user
// list, and opens a session for two of them. The tests build sensor and analog control records in
// memory and pass them through ConvertReading, ConvertRdr and ConvertAnalogState. The session
// selects the preferred units, the record tells the device's unit, and a toDevice flag reverses
// the direction. A converted reading comes back as a float, while one that needs no conversion
// keeps its type and value.
constexpr auto Int = amb::testsupport::IntReading;
constexpr auto Float = amb::testsupport::FloatReading;

// IsSupported must be set here: the conversion takes the unit from DataFormat and leaves readings
// alone when the format is marked unsupported.
SaHpiRdrT SensorRdr(SaHpiSensorUnitsT unit) {
  SaHpiRdrT rdr{};
  rdr.RdrType = SAHPI_SENSOR_RDR;
  rdr.RdrTypeUnion.SensorRec.DataFormat.IsSupported = SAHPI_TRUE;
  rdr.RdrTypeUnion.SensorRec.DataFormat.BaseUnits = unit;
  return rdr;
}

// The state of an analog control is an integer with an implied decimal point, and Oem holds the
// number of decimal digits: with digits 1, a state of 215 means 21.5.
SaHpiRdrT AnalogRdr(SaHpiSensorUnitsT unit, uint32_t digits) {
  SaHpiRdrT rdr{};
  rdr.RdrType = SAHPI_CTRL_RDR;
  rdr.RdrTypeUnion.CtrlRec.Type = SAHPI_CTRL_TYPE_ANALOG;
  // The unit sits in bits 8-15, so Celsius (1) gives 0x10105 and Fahrenheit (2) gives 0x10205.
  rdr.RdrTypeUnion.CtrlRec.OutputType = 0x10005 | (unit << 8);
  rdr.RdrTypeUnion.CtrlRec.Oem = digits;
  return rdr;
}

class Units : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    {
      // The configuration is global, so its mutex is held while users are added; the block ends
      // the lock before the list is loaded.
      std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
      auto user = [](const char* name, bool own, uint32_t t, uint32_t l, uint32_t p) {
        cAmbUserConfig u;
        u.Name = name;
        u.Enabled = true;
        u.Roles = {"UserRole"};
        u.HasMeasurementUnits = own;
        u.MeasurementUnits.TemperatureUnits = t;
        u.MeasurementUnits.LengthUnits = l;
        u.MeasurementUnits.PressureUnits = p;
        return u;
      };
      g_AmbConfig.Users.push_back(user("fahr", true, 1, 1, 1));   // F, English, PSI
      g_AmbConfig.Users.push_back(user("metric", true, 0, 0, 0));  // C, metric, kPa
      g_AmbConfig.Users.push_back(user("plain", false, 1, 1, 1));  // no units of its own
      g_AmbConfig.Global.MeasurementUnits.LengthUnits = 1;         // controller-wide: English
    }
    // The users must be in place before the list is loaded, and the list must be attached before
    // sessions are opened by user name.
    list_.LoadFromFiles();
    services_.SetUserRoleList(&list_);
    ASSERT_EQ(Open(services_, Peer(1001, 1001), "fahr", &fahr_), SA_OK);
    ASSERT_EQ(Open(services_, Peer(1002, 1002), "metric", &metric_), SA_OK);
  }
  cAmbHpiGlobal services_;
  cAmbUserRoleListFile list_;
  SaHpiSessionIdT fahr_ = 0;
  SaHpiSessionIdT metric_ = 0;
};

TEST_F(Units, SensorReadingsFollowTheUsersPreferences) {
  const SaHpiRdrT celsius = SensorRdr(SAHPI_SU_DEGREES_C);
  SaHpiSensorReadingT r = Int(25);
  // 25 * 1.8 + 32 = 77, and the integer reading turns into a float64 one.
  ASSERT_TRUE(services_.ConvertReading(fahr_, &r, celsius, false, false));
  EXPECT_EQ(r.Type, SAHPI_SENSOR_READING_TYPE_FLOAT64);
  EXPECT_DOUBLE_EQ(r.Value.SensorFloat64, 77.0);

  struct Case {
    SaHpiSessionIdT* session;
    SaHpiSensorUnitsT unit;
    SaHpiSensorReadingT in;
    bool toDevice;
    // A difference is only scaled, without the 32 degree offset: 2 C becomes 3.6 F, where an
    // absolute 2 C would be 35.6 F.
    bool difference;
    double out;  // NaN: unchanged
  };
  const double same = std::nan("");
  // The pressure rows fix the factor at 0.145 PSI per kPa: 20 kPa gives 2.9 and 2.9 PSI gives 20.
  // A more exact factor would miss the 1e-9 tolerance.
  const Case cases[] = {
      {&fahr_, SAHPI_SU_DEGREES_C, Int(2), false, true, 3.6},        // hysteresis: no offset
      {&fahr_, SAHPI_SU_DEGREES_C, Float(86), true, false, 30.0},    // threshold set
      {&fahr_, SAHPI_SU_DEGREES_C, Float(9), true, true, 5.0},
      {&fahr_, SAHPI_SU_KPA, Int(20), false, false, 2.9},
      {&fahr_, SAHPI_SU_KPA, Int(1000), false, false, 145.0},
      {&fahr_, SAHPI_SU_DEGREES_K, Int(300), false, false, same},    // never converted
      {&metric_, SAHPI_SU_DEGREES_C, Int(25), false, false, same},   // already the user's unit
      {&metric_, SAHPI_SU_DEGREES_F, Float(212), false, false, 100.0},
      {&metric_, SAHPI_SU_FEET, Int(10), false, false, 3.048},
      {&metric_, SAHPI_SU_PSI, Float(2.9), false, false, 20.0},
  };
  for (const Case& c : cases) {
    SaHpiSensorReadingT v = c.in;
    const bool changed = services_.ConvertReading(*c.session, &v, SensorRdr(c.unit), c.toDevice, c.difference);
    if (std::isnan(c.out)) {
      EXPECT_FALSE(changed) << c.unit;
      // A refused conversion must leave the whole reading untouched, including its type, not just
      // return false.
      EXPECT_EQ(std::memcmp(&v, &c.in, sizeof v), 0) << c.unit;
    } else {
      ASSERT_TRUE(changed) << c.unit;
      EXPECT_EQ(v.Type, SAHPI_SENSOR_READING_TYPE_FLOAT64);
      EXPECT_NEAR(v.Value.SensorFloat64, c.out, 1e-9) << c.unit;
    }
  }
  // Only the 10 feet row converts feet to meters, so the line is expected exactly once.
  EXPECT_EQ(LogCount("cAmbHpiGlobal::ConvertReading: Converting feet to meters: from 10.000000 to 3.048000\n",
                     EAL_ZONE_INFO), 1);

  // Session 0 and a user without units of its own get the controller-wide
  // units (English lengths, Celsius).
  SaHpiSessionIdT plain = 0;
  ASSERT_EQ(Open(services_, Peer(1003, 1003), "plain", &plain), SA_OK);
  for (SaHpiSessionIdT s : {SaHpiSessionIdT{0}, plain}) {
    AmbHpiMeasurementUnitsT u{};
    ASSERT_EQ(services_.ambHpiCurrentMeasurementUnitsGet(s, &u), SA_OK);
    // The user "plain" carries Fahrenheit in its own settings, but HasMeasurementUnits is false,
    // so those values must be ignored.
    EXPECT_EQ(u.TemperatureUnits, 0);
    EXPECT_EQ(u.LengthUnits, 1);
    SaHpiSensorReadingT c = Int(25);
    EXPECT_FALSE(services_.ConvertReading(s, &c, celsius, false, false));
    EXPECT_EQ(c.Type, SAHPI_SENSOR_READING_TYPE_INT64);
  }
  // A sensor whose data format is not supported keeps its readings.
  SaHpiRdrT unsupported = celsius;
  unsupported.RdrTypeUnion.SensorRec.DataFormat.IsSupported = SAHPI_FALSE;
  // The same reading gave 77 F for this session above; only the IsSupported flag differs.
  SaHpiSensorReadingT u = Int(25);
  EXPECT_FALSE(services_.ConvertReading(fahr_, &u, unsupported, false, false));
}

TEST_F(Units, RdrsAndAnalogControlStates) {
  SaHpiRdrT rdr = SensorRdr(SAHPI_SU_DEGREES_C);
  // This is a reference into rdr, so the checks below see what ConvertRdr changes in place.
  SaHpiSensorRangeT& range = rdr.RdrTypeUnion.SensorRec.DataFormat.Range;
  range.Flags = SAHPI_SRF_MAX | SAHPI_SRF_MIN;
  range.Max = Int(100);
  range.Min = Int(0);
  range.Nominal = Int(20);  // flag not set: untouched
  ASSERT_TRUE(services_.ConvertRdr(fahr_, &rdr));
  // The base unit has to change along with the range values, or a reader would take 212 for
  // degrees Celsius.
  EXPECT_EQ(rdr.RdrTypeUnion.SensorRec.DataFormat.BaseUnits, SAHPI_SU_DEGREES_F);
  EXPECT_DOUBLE_EQ(range.Max.Value.SensorFloat64, 212.0);
  EXPECT_DOUBLE_EQ(range.Min.Value.SensorFloat64, 32.0);
  EXPECT_EQ(range.Nominal.Type, SAHPI_SENSOR_READING_TYPE_INT64);
  SaHpiRdrT unchanged = SensorRdr(SAHPI_SU_DEGREES_C);
  EXPECT_FALSE(services_.ConvertRdr(metric_, &unchanged));

  const SaHpiRdrT control = AnalogRdr(SAHPI_SU_DEGREES_C, 1);
  struct Case {
    SaHpiCtrlStateAnalogT in;
    bool toDevice;
    SaHpiCtrlStateAnalogT out;
  };
  // With one decimal digit, 215 is 21.5 C, which is 70.7 F or 707. The third row pins truncation:
  // 21.1 C is 69.98 F, scaled 699.8, and the result is 699, not 700. The last row shows a sign
  // change: -10.0 C is 14.0 F.
  const Case cases[] = {{215, false, 707}, {707, true, 215}, {211, false, 699}, {-100, false, 140}};
  for (const Case& c : cases) {
    SaHpiCtrlStateAnalogT s = c.in;
    ASSERT_TRUE(services_.ConvertAnalogState(fahr_, &s, control, c.toDevice));
    EXPECT_EQ(s, c.out) << c.in;
  }
  SaHpiRdrT ctrl = control;
  ctrl.RdrTypeUnion.CtrlRec.TypeUnion.Analog.Max = 1000;
  ASSERT_TRUE(services_.ConvertRdr(fahr_, &ctrl));
  // The limit is scaled like a state: 1000 is 100.0 C, which is 212.0 F or 2120.
  EXPECT_EQ(ctrl.RdrTypeUnion.CtrlRec.TypeUnion.Analog.Max, 2120);
  EXPECT_EQ(ctrl.RdrTypeUnion.CtrlRec.OutputType, 0x10005u | (SAHPI_SU_DEGREES_F << 8));
  EXPECT_GE(LogCount("Units=1, prefs.DegreesFahrennheit=1\n", EAL_ZONE_INFO), 1);
}

}  // namespace
}  // namespace apitest
