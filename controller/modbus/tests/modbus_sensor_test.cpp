// Sensor classes: conversions of register contents into readings and event
// states, the value cache, resolutions, and sensors whose registers were
// never stored.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>

#include "common/testsupport/test_env.h"
#include "controller/modbus/modbus_device.h"
#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/tests/modbus_fake_bus.h"

namespace {

using modbustest::FakeBus;
using modbustest::Request;

// Checks how the Modbus sensor classes turn register contents into readings and event states,
// using an in-memory bus in place of a line. A test adds sensors to one device, sets register
// values on the bus and then either asks a sensor directly, which may cause a bus read, or first
// runs an update pass that fetches the registers of the added sensors together. The requests
// recorded by the bus show which reads were made. The bus is declared before the device, which
// holds a pointer to it, so it is built first and destroyed last.
class Sensors : public ::testing::Test {
 protected:
  template <class T, class... A>
  std::shared_ptr<T> Add(A&&... args) {
    // The device is the first constructor argument of each sensor class, so tests pass only the
    // arguments after it. The returned pointer lets a test inspect the same object that the device
    // updates.
    auto s = std::make_shared<T>(device_, std::forward<A>(args)...);
    device_.AddSignal(s);
    return s;
  }
  // The call must return SA_OK even when there is no value; a missing reading shows only in
  // IsSupported, which callers check themselves.
  SaHpiSensorReadingT Reading(cAmbLocalSignal& s, SaHpiEventStateT* state = nullptr) {
    SaHpiSensorReadingT r{};
    EXPECT_EQ(s.GetSensorReading(&r, state), SA_OK);
    return r;
  }
  SaHpiEventStateT State(cAmbLocalSignal& s) {
    // A recognisable non-zero start value, so that an expected state of 0 passes only if the
    // sensor really wrote it.
    SaHpiEventStateT state = 0xDEAD;
    SaHpiSensorReadingT r{};
    EXPECT_EQ(s.GetSensorReading(&r, &state), SA_OK);
    // Sensors read through this helper deliver only an event state and no numeric reading.
    EXPECT_FALSE(r.IsSupported);
    return state;
  }
  // The ASSERT leaves only this helper when it fails; the calling test carries on after it.
  void Update() { ASSERT_TRUE(device_.UpdateSignals(bus_.Lock())); }

  FakeBus bus_;
  cAmbModbusDevice device_{&bus_, 1, 5, false};
};

TEST_F(Sensors, SingleRegisterReadingsByType) {
  auto f = Add<cAmbModbusSensorSignal>("f", 10, 0, SAHPI_TEMPERATURE, 0, 0, 0, 0.1, SAHPI_EC_GENERIC,
                                       SAHPI_SENSOR_READING_TYPE_FLOAT64, SAHPI_SU_DEGREES_C);
  auto i = Add<cAmbModbusSensorSignal>("i", 10, 0, SAHPI_TEMPERATURE, 0, 0, 0, 0.1, SAHPI_EC_GENERIC,
                                       SAHPI_SENSOR_READING_TYPE_INT64, SAHPI_SU_DEGREES_C);
  auto u = Add<cAmbModbusSensorSignal>("u", 10, 0, SAHPI_TEMPERATURE, 0, 0, 0, 0.1, SAHPI_EC_GENERIC,
                                       SAHPI_SENSOR_READING_TYPE_UINT64, SAHPI_SU_DEGREES_C);
  auto biased = Add<cAmbModbusSensorSignal>("b", 11, 0, SAHPI_TEMPERATURE, 0, 0, 0, 0.7, SAHPI_EC_GENERIC,
                                            SAHPI_SENSOR_READING_TYPE_INT64, SAHPI_SU_DEGREES_C);
  biased->SetBias(-3);
  // Read as signed this is -1, giving -0.1 for the float and integer sensors; the unsigned sensor
  // takes the same bits as 65535, giving 6553.5.
  bus_.Registers[10] = 0xFFFF;
  bus_.Registers[11] = 90;
  EXPECT_DOUBLE_EQ(Reading(*f).Value.SensorFloat64, -0.1);
  EXPECT_EQ(Reading(*i).Value.SensorInt64, 0);  // -0.1 toward zero
  EXPECT_EQ(Reading(*u).Value.SensorUint64, 6553u);  // 6553.5 toward zero
  // 90 x 0.7 is 62.99999999999999 in binary: still 63 - 3.
  EXPECT_EQ(Reading(*biased).Value.SensorInt64, 60);
  EXPECT_TRUE(Reading(*f).IsSupported);

  bus_.AlwaysFail = ETIMEDOUT;
  SaHpiSensorReadingT fresh{};
  // A new sensor on another register is needed here: the earlier ones were read moments ago and
  // could answer from their cached values without touching the failing bus.
  auto g = Add<cAmbModbusSensorSignal>("g", 12, 0, SAHPI_TEMPERATURE, 0, 0, 0, 1, SAHPI_EC_GENERIC,
                                       SAHPI_SENSOR_READING_TYPE_FLOAT64, SAHPI_SU_DEGREES_C);
  fresh = Reading(*g);
  EXPECT_FALSE(fresh.IsSupported) << "a failed read is no reading, and no error";
}

TEST_F(Sensors, TwoReadingsWithin100MsMakeOneBusReadAndAsyncModeReadsNothing) {
  auto s = Add<cAmbModbusSensorSignal>("s", 20, 0, SAHPI_TEMPERATURE, 0, 0, 0, 1, SAHPI_EC_GENERIC,
                                       SAHPI_SENSOR_READING_TYPE_UINT64, SAHPI_SU_DEGREES_C);
  bus_.Registers[20] = 7;
  EXPECT_EQ(Reading(*s).Value.SensorUint64, 7u);
  // The bus value changes while the cached one is still fresh, so the 7 expected next can only
  // come from the cache.
  bus_.Registers[20] = 8;
  EXPECT_EQ(Reading(*s).Value.SensorUint64, 7u);
  // One request with function code 3, start register 20 and a count of 1. Take also empties the
  // record, so the next check counts only later requests.
  EXPECT_EQ(bus_.Take(), (std::vector<Request>{{3, 20, 1, {}}}));
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(Reading(*s).Value.SensorUint64, 8u);
  EXPECT_EQ(bus_.Take().size(), 1u);

  // While the update thread serves the cyclic sensors, readings use its values.
  bus_.Async = true;
  // Lets the cached value expire first; otherwise the cache, not the async mode, could explain why
  // no request is made.
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  Reading(*s);
  EXPECT_TRUE(bus_.Take().empty());
}

TEST_F(Sensors, LongWordAndSingleFloatInBothWordOrders) {
  auto i = Add<cAmbModbusLongWordSensorSignal>("i", 30, 1, SAHPI_OEM_SENSOR, 0, 0, 0, 1, SAHPI_EC_GENERIC,
                                               SAHPI_SENSOR_READING_TYPE_INT64, SAHPI_SU_UNSPECIFIED);
  auto f = Add<cAmbModbusLongWordSensorSignal>("f", 30, 1, SAHPI_OEM_SENSOR, 0, 0, 0, 1, SAHPI_EC_GENERIC,
                                               SAHPI_SENSOR_READING_TYPE_FLOAT64, SAHPI_SU_UNSPECIFIED);
  auto single = Add<cAmbModbusSingleFloatSensorSignal>("s", 32, 1, SAHPI_OEM_SENSOR, 0, 0, 0, 0.1, SAHPI_EC_GENERIC,
                                                       SAHPI_SU_UNSPECIFIED);
  auto swapped = Add<cAmbModbusSingleFloatSensorSignal>("w", 34, 1, SAHPI_OEM_SENSOR, 0, 0, 0, 0.1, SAHPI_EC_GENERIC,
                                                        SAHPI_SU_UNSPECIFIED);
  swapped->LowWordFirst = true;
  // Registers 30 and 31 form 0xFFFFFFFE, which is -2 as a signed integer and 4294967294 for the
  // float reading. 0x41480000 is 12.5 in IEEE 754 single precision; registers 34 and 35 hold the
  // same words swapped.
  bus_.Registers = {{30, 0xFFFF}, {31, 0xFFFE}, {32, 0x4148}, {33, 0x0000}, {34, 0x0000}, {35, 0x4148}};
  Update();
  // The adjacent registers 30 to 35 of all four sensors are fetched in one request of six, with
  // the shared pair 30 and 31 read once.
  EXPECT_EQ(bus_.Take(), (std::vector<Request>{{3, 30, 6, {}}}));
  EXPECT_EQ(Reading(*i).Value.SensorInt64, -2);
  EXPECT_DOUBLE_EQ(Reading(*f).Value.SensorFloat64, 4294967294.0);
  // The scale of 0.1 does not change a value that already arrives as a float: the result is 12.5,
  // not 1.25.
  EXPECT_DOUBLE_EQ(Reading(*single).Value.SensorFloat64, 12.5);
  EXPECT_DOUBLE_EQ(Reading(*swapped).Value.SensorFloat64, 12.5);
  EXPECT_TRUE(bus_.Take().empty()) << "these sensors never read on their own";
}

// A test expression: the sum of its registers.
class SumExpression : public cAmbModbusSensorExpression {
 public:
  explicit SumExpression(std::vector<uint32_t> registers) : registers_(std::move(registers)) {}
  // The copy owns its own register list, so it stays valid after the temporary expression passed
  // to the sensor constructor is gone.
  std::unique_ptr<cAmbModbusSensorExpression> Clone() const override { return std::make_unique<SumExpression>(*this); }
  std::vector<uint32_t> ReferencedRegisters() const override { return registers_; }
  bool Evaluate(cAmbModbusRegisterProvider& registers, SaHpiSensorReadingT& result) override {
    double sum = 0;
    for (uint32_t r : registers_) {
      int32_t v = 0;
      // One unavailable register fails the whole sum, and result is left untouched. Passing true
      // asks for a signed value, so 0xFFFF counts as -1.
      if (!registers.ReadModbusRegister(v, static_cast<int32_t>(r), true)) return false;
      sum += v;
    }
    result = SaHpiSensorReadingT{};
    result.IsSupported = SAHPI_TRUE;
    result.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
    result.Value.SensorFloat64 = sum;
    return true;
  }

 private:
  std::vector<uint32_t> registers_;
};

TEST_F(Sensors, NothingStoredYetReadsNotSupportedWithoutThresholdEvents) {
  // Lower thresholds at the range minimum 0: a zero taken for a reading
  // would assert them.
  auto lw = Add<cAmbModbusLongWordSensorSignal>("lw", 40, 1, SAHPI_OEM_SENSOR, SAHPI_SRF_MIN | SAHPI_SRF_MAX, 0, 100, 1,
                                                SAHPI_EC_THRESHOLD, SAHPI_SENSOR_READING_TYPE_FLOAT64,
                                                SAHPI_SU_UNSPECIFIED);
  auto sf = Add<cAmbModbusSingleFloatSensorSignal>("sf", 42, 1, SAHPI_OEM_SENSOR, SAHPI_SRF_MIN | SAHPI_SRF_MAX, 0, 100,
                                                   0.1, SAHPI_EC_THRESHOLD, SAHPI_SU_UNSPECIFIED);
  auto ex = Add<cAmbModbusExpressionSensorSignal>("ex", SumExpression({44, 45}), 1, SAHPI_OEM_SENSOR,
                                                  SAHPI_SRF_MIN | SAHPI_SRF_MAX, 0, 100, 1, SAHPI_EC_THRESHOLD,
                                                  SAHPI_SENSOR_READING_TYPE_FLOAT64, SAHPI_SU_UNSPECIFIED);
  // The list type is spelled out because the three pointers have different types and share only
  // the base class.
  for (cAmbLocalSignal* s : std::initializer_list<cAmbLocalSignal*>{lw.get(), sf.get(), ex.get()}) {
    SaHpiEventStateT state = 0xDEAD;
    EXPECT_FALSE(Reading(*s, &state).IsSupported) << s->Name();
    EXPECT_EQ(state, 0) << s->Name();
    SaHpiSensorReadingT r{};
    // ReadValue succeeds as well without a stored value, and must leave CurrentEventState at 0.
    EXPECT_EQ(s->ReadValue(&r, &state), SA_OK);
    EXPECT_EQ(s->CurrentEventState, 0) << s->Name() << ": no threshold judged";
  }
  bus_.Registers = {{40, 0}, {41, 50}, {42, 0x4148}, {43, 0}, {44, 0xFFFF}, {45, 8}};
  Update();
  EXPECT_DOUBLE_EQ(Reading(*lw).Value.SensorFloat64, 50);
  EXPECT_DOUBLE_EQ(Reading(*sf).Value.SensorFloat64, 12.5);
  EXPECT_DOUBLE_EQ(Reading(*ex).Value.SensorFloat64, 7) << "-1 + 8, read signed";
}

TEST_F(Sensors, BitFieldDiscreteAndRangeStates) {
  // Bit positions 3 to 5 are counted from 1, so they cover the mask 0x1C. With true the sensor has
  // two states, 0x1 for no bit set and 0x2 otherwise; with false the field itself is the state,
  // e.g. 0x0010 shifted right by 2 gives 0x4.
  auto bits = Add<cAmbModbusBitmaskSensorSignal>("bits", 50, 0, true, 3, 5, SAHPI_OEM_SENSOR, SAHPI_EC_GENERIC, SAHPI_MAJOR);
  auto field = Add<cAmbModbusBitmaskSensorSignal>("field", 50, 0, false, 3, 5, SAHPI_OEM_SENSOR, SAHPI_EC_GENERIC,
                                                  SAHPI_MAJOR);
  // The state bit is the position of the raw value in the list: 5 is at index 2 and gives 0x4,
  // while 7 is not listed and gives 0.
  auto discrete = Add<cAmbModbusDiscreteSensorSignal>("d", 51, 0, 0, 0, std::vector<uint16_t>{0, 1, 5}, SAHPI_OEM_SENSOR,
                                                      SAHPI_EC_GENERIC, SAHPI_MINOR);
  auto range = Add<cAmbModbusRangeSensorSignal>("r", 100, 103, 7, SAHPI_OEM_SENSOR, SAHPI_EC_GENERIC);
  auto narrow = Add<cAmbModbusRangeSensorSignal>("n", 100, 101, 8, SAHPI_OEM_SENSOR, SAHPI_EC_GENERIC);
  EXPECT_EQ(bits->SensorRec().Events, 0x3);
  EXPECT_EQ(field->AssertEventMask, 0x7);
  EXPECT_EQ(discrete->AssertEventMask, 0x7);
  EXPECT_EQ(range->DeassertEventMask, 0xF);
  EXPECT_EQ(narrow->DeassertEventMask, 0);

  struct Case {
    uint16_t raw;
    SaHpiEventStateT binary, bitField;
  };
  for (const Case& c : {Case{0x0010, 0x2, 0x4}, Case{0x0040, 0x1, 0x0}, Case{0x001C, 0x2, 0x7}}) {
    bus_.Registers[50] = c.raw;
    // Both sensors cache register 50 separately, so both must be aged or the next case would see
    // the previous raw value.
    bits->ReadTime = field->ReadTime = 0;  // as if the cached value had aged
    EXPECT_EQ(State(*bits), c.binary) << c.raw;
    EXPECT_EQ(State(*field), c.bitField) << c.raw;
  }
  for (auto [raw, state] : {std::pair<uint16_t, SaHpiEventStateT>{5, 0x4}, {7, 0}, {0, 0x1}}) {
    bus_.Registers[51] = raw;
    discrete->ReadTime = 0;
    EXPECT_EQ(State(*discrete), state) << raw;
  }
  bus_.Registers = {{100, 3}, {101, 0}, {102, 9}, {103, 0}};
  Update();
  // Each non-zero register sets the bit of its offset from 100: registers 100 and 102 give 0x1 +
  // 0x4.
  EXPECT_EQ(State(*range), 0x5);
}

TEST_F(Sensors, RegisterSetKeepsDistinctRegistersAndAnswersOnlyThose) {
  const uint32_t ids[] = {12, 10, 12};
  auto set = Add<cAmbModbusRegisterSetSensorSignal>("set", 3, ids, 0, SAHPI_OEM_SENSOR, 0, 0, 0, 1, SAHPI_EC_GENERIC,
                                                    SAHPI_SENSOR_READING_TYPE_FLOAT64, SAHPI_SU_UNSPECIFIED);
  // The duplicate 12 is dropped and the rest sorted, so index 2, checked below, is already past
  // the end.
  EXPECT_EQ(set->Registers, (std::vector<uint32_t>{10, 12}));
  EXPECT_EQ(set->GetFirstRegister(), 10u);
  EXPECT_EQ(set->GetLastRegister(), 12u);
  EXPECT_EQ(set->GetRegister(2), kAmbModbusNoRegister);
  bus_.Registers = {{10, 0x8000}, {11, 1}, {12, 4}};
  Update();
  EXPECT_EQ(bus_.Take(), (std::vector<Request>{{3, 10, 1, {}}, {3, 12, 1, {}}})) << "each register alone";
  int32_t v = 0;
  // The same stored word 0x8000 is -32768 when read as signed and 32768 when not.
  EXPECT_TRUE(set->ReadModbusRegister(v, 10, true));
  EXPECT_EQ(v, -32768);
  EXPECT_TRUE(set->ReadModbusRegister(v, 10, false));
  EXPECT_EQ(v, 0x8000);
  // Register 11 lies between the two members and has a value on the bus, but it is not in the set
  // and so is refused.
  EXPECT_FALSE(set->ReadModbusRegister(v, 11, false));
}

// For example, 0.05 lies between 0.01 and 0.1 and gives 0.01, and 250 gives 100. A negative scale
// counts by its magnitude, so -0.5 gives 0.1.
TEST(ModbusResolution, LargestPowerOfTenNotAboveTheScale) {
  for (auto [scale, resolution] : {std::pair{0.1, 0.1}, {0.05, 0.01}, {2.0, 1.0}, {250.0, 100.0}, {1.0, 1.0},
                                   {-0.5, 0.1}}) {
    EXPECT_DOUBLE_EQ(AmbModbusResolution(scale), resolution) << scale;
  }
}

// In a debug build the death test runs the constructor in a child process, which must die with
// "scale" in its error output. In a release build the same block runs in place, so the checks
// inside it apply: both Scale and Extended.Value1 must have fallen back to 1.
TEST(ModbusScale, ZeroNanOrInfinityNeverHangsConstruction) {
  FakeBus bus;
  cAmbModbusDevice device(&bus, 1, 5, false);
  for (double scale : {0.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    // A debug build stops at the driver's fault; a release build takes 1.
    EXPECT_DEBUG_DEATH(
        {
          cAmbModbusSensorSignal s(device, "s", 1, 0, SAHPI_OEM_SENSOR, 0, 0, 0, scale, SAHPI_EC_GENERIC,
                                   SAHPI_SENSOR_READING_TYPE_FLOAT64, SAHPI_SU_UNSPECIFIED);
          EXPECT_EQ(s.Scale, 1);
          EXPECT_EQ(s.Extended.Value1, 1);
        },
        "scale");
  }
}

}  // namespace
