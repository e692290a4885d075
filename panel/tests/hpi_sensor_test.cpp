// Cached sensors and controls against the recording fake controller: the
// 2000 ms state cache, severities, readings of every type, names, and
// control states a real controller cannot be made to show on demand.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "client/client_checks.h"
#include "common/testsupport/readings.h"
#include "panel/data/hpi_control.h"
#include "panel/data/hpi_sensor.h"
#include "panel/data/hpi_session.h"
#include "panel/tests/panel_fake.h"
#include "panel/tests/panel_fixture.h"

namespace panel_test {
namespace {

using amb::testsupport::FloatReading;

// The text goes in without its terminator, and DataLength alone marks its end: "Rack inlet" gives
// 10. The length is an 8-bit number, so a text may have at most 255 characters.
SaHpiTextBufferT Text(const char* s) {
  SaHpiTextBufferT t{};
  t.DataType = SAHPI_TL_TYPE_TEXT;
  t.DataLength = static_cast<SaHpiUint8T>(std::strlen(s));
  std::memcpy(t.Data, s, t.DataLength);
  return t;
}

// What the fake controller knows of one sensor.
struct FakeSensor {
  // The tests fill this struct by position, so the order of the members matters. Members left out
  // of the braces take these defaults.
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  SaErrorT readResult = SA_OK;
  bool severities = true;  // false: the severity call fails
};

// Connects the test thread's session to a fake controller whose answers come from the members
// below. Both the handlers and the tests touch those members, so access to them goes through
// mutex_.
class HpiSensorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The session gets its name and a fresh state before connecting. A failed assertion here keeps
    // the test body from running.
    ResetThreadSession("t");
    ASSERT_TRUE(fake_.ok());
    ASSERT_EQ(hpiConnect(), 0);
  }
  void TearDown() override {
    // The members outlive TearDown, so the fake can still answer this close.
    hpiDisconnect();
    ResetThreadSession("t");
  }

  // A sensor RDR: threshold events on bits 0, 2 and 5, numbers in volts.
  static SaHpiRdrT SensorRdr(SaHpiSensorNumT num, bool numeric = true) {
    SaHpiRdrT rdr{};
    rdr.RdrType = SAHPI_SENSOR_RDR;
    rdr.IdString = Text("Voltage");
    SaHpiSensorRecT& s = rdr.RdrTypeUnion.SensorRec;
    s.Num = num;
    s.Type = SAHPI_VOLTAGE;
    s.Category = SAHPI_EC_THRESHOLD;
    // 0x25 is 1 + 4 + 32, that is bits 0, 2 and 5.
    s.Events = 0x25;
    s.DataFormat.IsSupported = numeric ? SAHPI_TRUE : SAHPI_FALSE;
    s.DataFormat.BaseUnits = SAHPI_SU_VOLTS;
    return rdr;
  }
  // What the fake answers for sensor `num` from now on.
  void SetSensor(SaHpiSensorNumT num, const FakeSensor& sensor) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The whole entry is replaced, so a later call that gives only a reading also resets an
    // earlier failure to SA_OK.
    sensors_[num] = sensor;
  }

  // Builds the reply to one request under the lock. Arguments are decoded in the order they were
  // sent, so sid and rid are read just to reach the number behind them. Sensors are found by
  // number alone: number 1 gives the same answer on resource 0 and on resource 4000.
  std::optional<Bytes> Answer(uint32_t id, const Bytes& m) {
    SaHpiSessionIdT sid = 0;
    SaHpiResourceIdT rid = 0;
    SaHpiSensorNumT num = 0;
    const SaErrorT ok = SA_OK;
    const SaErrorT notPresent = SA_ERR_HPI_NOT_PRESENT;
    std::lock_guard<std::mutex> lock(mutex_);
    switch (id) {
      case kExtendedRdrGet: {
        AmbHpiExtendedSensorRdrT ext{};
        ext.Length = sizeof ext;
        ext.Value1 = 0.1;
        const SaHpiUint32T size = sizeof ext;
        return Reply(id, {&ok, &ext, &size});
      }
      case kSeverityGet: {
        SaHpiEventStateT mask = 0;
        DecodeRequest(m, &sid, &rid, &num, &mask);
        if (!sensors_[num].severities) return Reply(id, {&notPresent});
        const SaHpiSeverityT severities[16] = {SAHPI_MINOR, SAHPI_CRITICAL, SAHPI_MAJOR};
        const AmbHpiSensorStateSeveritiesT sent = amb::MakeSeverities(mask, severities);
        return Reply(id, {&ok, &sent});
      }
      case kReadingGet: {
        DecodeRequest(m, &sid, &rid, &num);
        const FakeSensor& s = sensors_[num];
        // A failed read sends the error alone, without a reading or state.
        if (s.readResult != SA_OK) return Reply(id, {&s.readResult});
        return Reply(id, {&ok, &s.reading, &s.state});
      }
      case kStatesGet: {
        const SaHpiTextBufferT type = Text("Voltage");
        // The names are split over two texts, so the name of bit 5 is found only if the reader
        // carries on from the first text into the second.
        const SaHpiTextBufferT first = Text("S0\nS1\nS2\nS3\nS4\n");
        const SaHpiTextBufferT second = Text("S5\n");
        return Reply(id, {&ok, &type, &first, &second});
      }
      case kSensorNameGet: {
        const SaHpiTextBufferT name = Text("Rack inlet");
        return Reply(id, {&ok, &name});
      }
      case kControlGet: {
        const SaHpiCtrlModeT mode = SAHPI_CTRL_MODE_MANUAL;
        SaHpiCtrlStateT state{};
        state.Type = SAHPI_CTRL_TYPE_DIGITAL;
        state.StateUnion.Digital = controlState_;
        return Reply(id, {&ok, &mode, &state});
      }
      case kControlSet: {
        SaHpiCtrlNumT ctrl = 0;
        // What was sent is recorded even when setResult_ then refuses it.
        DecodeRequest(m, &sid, &rid, &ctrl, &setMode_, &setState_);
        return Reply(id, {&setResult_});
      }
      default:
        return std::nullopt;
    }
  }
  std::optional<Bytes> Handle(const Bytes& m) { return Answer(amb_test::HeaderId(m), m); }

  amb::sim::TempRoot root_{"amb_panel_sensor"};
  // A member instead of a line in SetUp, because members are initialized in declaration order and
  // fake_ is built before SetUp runs. The value itself is not used.
  const bool socketDir_ = std::filesystem::create_directories(root_("/tmp"));  // before the fake binds
  DebugLog log_;
  std::mutex mutex_;
  std::map<SaHpiSensorNumT, FakeSensor> sensors_;
  SaHpiCtrlStateDigitalT controlState_ = SAHPI_CTRL_STATE_OFF;
  SaErrorT setResult_ = SA_OK;
  SaHpiCtrlModeT setMode_ = SAHPI_CTRL_MODE_AUTO;
  SaHpiCtrlStateT setState_{};
  // Declared last, so it is built after the state its handlers use and destroyed before it.
  FakePanelController fake_{{
      {kExtendedRdrGet, [this](const Bytes& m) { return Handle(m); }},
      {kSeverityGet, [this](const Bytes& m) { return Handle(m); }},
      {kReadingGet, [this](const Bytes& m) { return Handle(m); }},
      {kStatesGet, [this](const Bytes& m) { return Handle(m); }},
      {kSensorNameGet, [this](const Bytes& m) { return Handle(m); }},
      {kControlGet, [this](const Bytes& m) { return Handle(m); }},
      {kControlSet, [this](const Bytes& m) { return Handle(m); }},
  }};
};

TEST_F(HpiSensorTest, StateIsKeptFor2000msAndReadAgainUntilAReadSucceeds) {
  SetSensor(1, {FloatReading(10.5)});
  // The two times bracket the first read. Less than 2000 ms since `before` means the cache cannot
  // have expired, while 2100 ms after `read` it must have. On a machine too slow for the first,
  // the check that nothing was read again is skipped.
  const Clock::time_point before = Clock::now();
  HpiSensor sensor(4000, SensorRdr(1));
  const Clock::time_point read = Clock::now();
  ASSERT_TRUE(sensor.isValid());
  EXPECT_EQ(fake_.Count(kReadingGet), 1);
  EXPECT_EQ(fake_.Count(kStatesGet), 1);

  EXPECT_EQ(sensor.getValue(), 10.5f);
  EXPECT_EQ(sensor.getReadingText(10), "10.5V");
  if (Clock::now() - before < std::chrono::milliseconds(2000)) {
    EXPECT_EQ(fake_.Count(kReadingGet), 1);
    EXPECT_EQ(fake_.Count(kStatesGet), 1);
  }

  // Stale, and the controller cannot read it: the old state stays, and the
  // next reader tries again at once.
  std::this_thread::sleep_until(read + std::chrono::milliseconds(2100));
  SetSensor(1, {FloatReading(10.5), 0, SA_ERR_HPI_NOT_PRESENT});
  EXPECT_EQ(sensor.getValue(), 10.5f);
  EXPECT_EQ(sensor.getValue(), 10.5f);
  // One read from construction and two failed ones. The state names are not asked for after a
  // failed read, so their count stays at 1 until the read of 20 succeeds.
  EXPECT_EQ(fake_.Count(kReadingGet), 3);
  EXPECT_EQ(fake_.Count(kStatesGet), 1);
  EXPECT_EQ(log_.CountEnding("SensorReadingGet FAILED (rv = -1011)"), 2) << log_.Text();

  SetSensor(1, {FloatReading(20)});
  EXPECT_EQ(sensor.getValue(), 20.0f);
  EXPECT_EQ(fake_.Count(kReadingGet), 4);
  EXPECT_EQ(fake_.Count(kStatesGet), 2);
}

// Events mask bits 0, 2 and 5 with severities MINOR, CRITICAL and MAJOR.
TEST_F(HpiSensorTest, SeverityIsTheWorstOfTheAssertedStatesTheRdrLists) {
  // Severity uses only states that are also in the mask: 0x24 & 0x25 leaves bits 2 and 5, critical
  // and major, and critical wins. 0x02 & 0x25 leaves nothing, hence SAHPI_OK. The names ignore the
  // mask, so S1 is still shown.
  struct Case {
    SaHpiEventStateT state;
    bool severities;
    SaHpiSeverityT expected;
    const char* names;
  } cases[] = {
      {0x24, true, SAHPI_CRITICAL, "S2,S5"},
      {0x02, true, SAHPI_OK, "S1"},  // bit 1 is not in the mask
      {0x01, true, SAHPI_MINOR, "S0"},
      {0x00, true, SAHPI_OK, ""},
      {0x24, false, SAHPI_OK, "S2,S5"},  // severities unknown
  };
  SaHpiSensorNumT num = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    SetSensor(num, {FloatReading(1), c.state, SA_OK, c.severities});
    HpiSensor sensor(4000, SensorRdr(num));
    EXPECT_EQ(sensor.getSeverity(), c.expected);
    // A sensor without numbers shows the names of its asserted states.
    HpiSensor discrete(4000, SensorRdr(num, false));
    // With no state asserted there is no name to show, and the text is "N/A" rather than empty.
    EXPECT_EQ(discrete.getReadingText(10), c.state == 0 ? "N/A" : c.names);
    ++num;
  }
}

// The value and the top of the range are converted by their type.
TEST_F(HpiSensorTest, ValueAndRangeMaxFollowTheReadingType) {
  SaHpiSensorReadingT buffer = FloatReading(0);
  buffer.Type = SAHPI_SENSOR_READING_TYPE_BUFFER;
  // Filled with nonzero bytes, so taking the buffer for a number would not give the expected 0.
  std::memset(buffer.Value.SensorBuffer, 0x41, sizeof buffer.Value.SensorBuffer);
  // The 7 must not show through: the flag decides before the value does.
  SaHpiSensorReadingT unsupported = FloatReading(7);
  unsupported.IsSupported = SAHPI_FALSE;
  struct Case {
    SaHpiSensorReadingT value;
    // 3000000000 is above the signed 32-bit maximum of 2147483647, so a conversion through a
    // signed type would turn it negative. The expected values are exact as floats, which allows
    // comparing with EXPECT_EQ.
    float expected;
  } cases[] = {{amb::testsupport::IntReading(-5), -5.0f}, {amb::testsupport::UintReading(3000000000u), 3e9f}, {FloatReading(1.5), 1.5f}, {buffer, 0.0f}, {unsupported, 0.0f}};
  SaHpiSensorNumT num = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(num);
    SetSensor(num, {c.value});
    SaHpiRdrT rdr = SensorRdr(num);
    rdr.RdrTypeUnion.SensorRec.DataFormat.Range.Max = c.value;
    HpiSensor sensor(4000, rdr);
    EXPECT_EQ(sensor.getValue(), c.expected);
    EXPECT_EQ(sensor.getRangeMax(), c.expected);
    ++num;
  }
}

TEST_F(HpiSensorTest, OnlyTheControllersOwnSensorsShowTheUsersName) {
  SetSensor(1, {FloatReading(1)});
  HpiSensor own(0, SensorRdr(1));
  EXPECT_EQ(own.getName(), "Rack inlet");
  EXPECT_EQ(fake_.Count(kSensorNameGet), 1);
  // Same sensor number, other resource: only the resource id can make the difference. The
  // unchanged count shows that the name came from the RDR without a call.
  HpiSensor device(4000, SensorRdr(1));
  EXPECT_EQ(device.getName(), "Voltage");
  EXPECT_EQ(fake_.Count(kSensorNameGet), 1);
}

TEST_F(HpiSensorTest, ControlIsOnOnlyWhenTheControllerSaysOn) {
  SaHpiRdrT rdr{};
  rdr.RdrType = SAHPI_CTRL_RDR;
  rdr.RdrTypeUnion.CtrlRec.Num = 600;
  HpiControl control(4002, rdr);
  EXPECT_EQ(control.getNum(), 600u);
  // A pulse counts as not on. Going from ON straight to PULSE_ON also shows that the state is
  // asked for each time, since a kept answer would still be true.
  for (const auto& [state, on] : {std::pair{SAHPI_CTRL_STATE_ON, true}, std::pair{SAHPI_CTRL_STATE_PULSE_ON, false},
                                  std::pair{SAHPI_CTRL_STATE_OFF, false}}) {
    {
      // The lock ends with this block, before the control is read. The handler needs the same
      // mutex to answer, so holding it during the call would leave both waiting.
      std::lock_guard<std::mutex> lock(mutex_);
      controlState_ = state;
    }
    EXPECT_EQ(control.getDigitalState(), on) << state;
  }

  EXPECT_EQ(control.setDigitalState(SAHPI_CTRL_STATE_ON), 0);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(setMode_, SAHPI_CTRL_MODE_MANUAL);
    EXPECT_EQ(setState_.Type, SAHPI_CTRL_TYPE_DIGITAL);
    EXPECT_EQ(setState_.StateUnion.Digital, SAHPI_CTRL_STATE_ON);
    // Set after the first request was accepted, so that the next one is refused and gives -1 and a
    // log line.
    setResult_ = SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  }
  EXPECT_EQ(control.setDigitalState(SAHPI_CTRL_STATE_OFF), -1);
  EXPECT_EQ(log_.CountEnding("failed to set control state for ctrl 600"), 1) << log_.Text();
}

}  // namespace
}  // namespace panel_test
