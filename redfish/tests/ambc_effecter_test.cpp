// The product's effecter source over a recording stand-in for the
// controller: state names, the analog float calls and their fall-backs
// (the float set that the controller does not offer, -1002, sets the
// truncated integer), the states set, and the unit and quantity texts that
// a control's output type carries.
#include <mutex>
#include <optional>

#include <gtest/gtest.h>

#include "client/tests/fake_controller.h"
#include "common/api_sock.h"
#include "common/marshal.h"
#include "common/testsupport/test_env.h"
#include "redfish/backend/ambc_effecter.h"

namespace {

SaHpiRdrT ControlRdr(SaHpiCtrlTypeT type, SaHpiCtrlOutputTypeT outputType = SAHPI_CTRL_GENERIC) {
  SaHpiRdrT rdr{};
  rdr.RdrType = SAHPI_CTRL_RDR;
  SaHpiCtrlRecT& rec = rdr.RdrTypeUnion.CtrlRec;
  rec.Num = 7;
  rec.Type = type;
  rec.OutputType = outputType;
  rec.DefaultMode.Mode = SAHPI_CTRL_MODE_MANUAL;
  if (type == SAHPI_CTRL_TYPE_ANALOG) rec.TypeUnion.Analog = {-10, 50, 5};
  if (type == SAHPI_CTRL_TYPE_DIGITAL) rec.TypeUnion.Digital.Default = 0xFFFFFFFF;
  if (type == SAHPI_CTRL_TYPE_DISCRETE) rec.TypeUnion.Discrete.Default = 0xFFFFFFFF;
  return rdr;
}

SaHpiTextBufferT Text(const std::string& text) {
  SaHpiTextBufferT buffer{};
  buffer.DataType = SAHPI_TL_TYPE_TEXT;
  buffer.Language = SAHPI_LANG_ENGLISH;
  buffer.DataLength = static_cast<SaHpiUint8T>(text.size());
  std::copy(text.begin(), text.end(), buffer.Data);
  return buffer;
}

// An output type with a unit: base, modifier, use, percentage, exponent.
SaHpiCtrlOutputTypeT UnitCode(uint32_t base, uint32_t modifier, uint32_t use, bool percent, int exponent) {
  return (base << 8) | (modifier << 16) | (use << 24) | (percent ? 1u << 26 : 0) |
         (static_cast<uint32_t>(exponent & 0x1F) << 27);
}

TEST(AmbcEffecterUnits, TextsOfTheOutputTypesUnit) {
  struct Case {
    SaHpiCtrlOutputTypeT code;
    std::optional<std::string> units, type;
  } cases[] = {
      {UnitCode(SAHPI_SU_WATTS, SAHPI_SU_HOUR, 2, false, 3), "KiloWatts*Hour", "EnergykWh"},
      {UnitCode(SAHPI_SU_WATTS, 0, 0, false, 0), "Watts", "Power"},
      {UnitCode(SAHPI_SU_KPA, 0, 0, false, -3), "Pascals", "Pressure"},
      {UnitCode(SAHPI_SU_KPA, 0, 0, false, 1), "KiloPascals", "Pressure"},
      {UnitCode(SAHPI_SU_AMPS, 0, 0, false, -6), "MicroAmperes", "Current"},
      {UnitCode(SAHPI_SU_DEGREES_C, 0, 0, false, 0), "Degrees C", "Temperature"},
      {UnitCode(SAHPI_SU_UNSPECIFIED, 0, 0, true, 0), "Percent", std::nullopt},
      {UnitCode(SAHPI_SU_UNSPECIFIED, SAHPI_SU_HOUR, 1, true, 0), "Unspecified/Hour", std::nullopt},
      {UnitCode(SAHPI_SU_CU_FEET, SAHPI_SU_MINUTE, 1, false, 0), "Cubic feet/Minute", "AirFlow"},
      {UnitCode(SAHPI_SU_CU_FEET, 0, 0, false, 0), "Cubic feet", std::nullopt},
      {UnitCode(SAHPI_SU_LITERS, 0, 0, false, 0), "Liters", "LiquidLevel"},
      {UnitCode(SAHPI_SU_REVOLUTIONS, SAHPI_SU_MINUTE, 1, false, 0), "Revolutions/Minute", "Rotational"},
      // Unit codes outside the table have no name: no units, the quantity
      // goes by the base unit alone.
      {UnitCode(255, 0, 0, false, 0), std::nullopt, std::nullopt},
      {UnitCode(91, 0, 0, false, 3), std::nullopt, std::nullopt},
      {UnitCode(SAHPI_SU_VOLTS, 200, 1, false, 0), std::nullopt, "Voltage"},
      {UnitCode(SAHPI_SU_VOLTS, 200, 0, false, 0), "Volts", "Voltage"},
      {SAHPI_CTRL_FAN_SPEED, std::nullopt, std::nullopt},
      {255, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    AmbcEffecter effecter(0, 1, ControlRdr(SAHPI_CTRL_TYPE_ANALOG, c.code));
    std::string units = "none", type = "none";
    EXPECT_EQ(effecter.GetValueUnits(units), c.units.has_value()) << c.code;
    EXPECT_EQ(units, c.units.value_or("none")) << c.code;
    EXPECT_EQ(effecter.GetValueType(type), c.type.has_value()) << c.code;
    EXPECT_EQ(type, c.type.value_or("none")) << c.code;
  }
}

// A controller stand-in on the test's root: it answers the control calls
// from the fields below and records the sets.
class AmbcEffecterPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    peer_ = amb_test::FakeControllerOnRoot([this](const amb_test::Bytes& m) { return Answer(m); });
    ASSERT_TRUE(peer_->ok());
  }

  std::optional<amb_test::Bytes> Answer(const amb_test::Bytes& m) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint32_t id = amb_test::HeaderId(m);
    const ApiDescriptor* d = FindApiDescriptor(id);
    if (d == nullptr) return std::nullopt;
    const std::string name = d->name;
    const SaErrorT ok = SA_OK;
    const uint8_t* payload = m.data() + kAmbApiHeaderSize;
    const size_t length = m.size() - kAmbApiHeaderSize;
    SaHpiSessionIdT session = 0;
    SaHpiUint32T resource = 0, control = 0, mode = 0;
    if (name == "saHpiControlGet") return amb_test::Reply(id, {&ok, &controlMode, &controlState});
    if (name == "saHpiControlSet") {
      SaHpiCtrlStateT state{};
      if (DemarshalRequestArgs(kAmbByteOrderLittle, d, payload, length, &session, &resource, &control, &mode,
                               &state) < 0)
        return std::nullopt;
      sets.emplace_back(mode, state);
      return amb_test::Reply(id, {&ok});
    }
    if (name == "ambHpiControlAnalogFloatSet") {
      double value = 0;
      if (DemarshalRequestArgs(kAmbByteOrderLittle, d, payload, length, &session, &resource, &control, &mode,
                               &value) < 0)
        return std::nullopt;
      floatSets.push_back(value);
      return amb_test::Reply(id, {&floatSetResult});
    }
    if (name == "ambHpiControlAnalogFloatGet") {
      if (floatValue) return amb_test::Reply(id, {&ok, &controlMode, &*floatValue});
      return amb_test::Reply(id, {&unsupported_});
    }
    if (name == "ambHpiControlAnalogRangeFloatGet") {
      if (range) return amb_test::Reply(id, {&ok, &(*range)[0], &(*range)[1], &(*range)[2]});
      return amb_test::Reply(id, {&unsupported_});
    }
    if (name == "ambHpiControlDiscreteStatesGet") {
      if (!names) return amb_test::Reply(id, {&notPresent_});
      return amb_test::Reply(id, {&ok, &stateCount, &(*names)[0], &(*names)[1]});
    }
    return amb_test::Reply(id, {&unsupported_});
  }

  // Changes and reads of the fields below, which the stand-in's thread reads.
  template <class F>
  void With(F change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change();
  }
  std::vector<std::pair<SaHpiCtrlModeT, SaHpiCtrlStateT>> Sets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sets;
  }
  std::vector<double> FloatSets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return floatSets;
  }

  amb::testsupport::TempRoot root_{"amb_redfish_effecter"};
  std::unique_ptr<amb_test::FakeController> peer_;
  std::mutex mutex_;
  // What the stand-in answers (changed with With).
  SaHpiCtrlModeT controlMode = SAHPI_CTRL_MODE_MANUAL;
  SaHpiCtrlStateT controlState{};
  SaErrorT floatSetResult = SA_ERR_HPI_UNSUPPORTED_API;
  std::optional<double> floatValue;
  std::optional<std::array<double, 3>> range;
  SaHpiUint32T stateCount = 0;
  std::optional<std::array<SaHpiTextBufferT, 2>> names;
  // What it was asked to set (read with Sets and FloatSets).
  std::vector<std::pair<SaHpiCtrlModeT, SaHpiCtrlStateT>> sets;
  std::vector<double> floatSets;

 private:
  const SaErrorT unsupported_ = SA_ERR_HPI_UNSUPPORTED_API;
  const SaErrorT notPresent_ = SA_ERR_HPI_NOT_PRESENT;
};

TEST_F(AmbcEffecterPeer, AnalogValuesAsFloatsWithTheirFallBacks) {
  AmbcEffecter effecter(1, 4010, ControlRdr(SAHPI_CTRL_TYPE_ANALOG));
  int numeric = 0;
  EXPECT_TRUE(effecter.IsNumeric(numeric));
  EXPECT_EQ(numeric, 1);

  // The controller has no float set (-1002): the value truncated toward
  // zero goes through the integer set, in manual mode.
  for (const auto& [value, set] : std::vector<std::pair<double, int32_t>>{{20.9, 20}, {-20.9, -20}}) {
    With([&] { sets.clear(); });
    EXPECT_TRUE(effecter.SetValueAs(value)) << value;
    ASSERT_EQ(Sets().size(), 1u) << value;
    EXPECT_EQ(Sets()[0].first, SAHPI_CTRL_MODE_MANUAL);
    EXPECT_EQ(Sets()[0].second.Type, SAHPI_CTRL_TYPE_ANALOG);
    EXPECT_EQ(Sets()[0].second.StateUnion.Analog, set) << value;
  }
  EXPECT_EQ(FloatSets(), (std::vector<double>{20.9, -20.9}));
  // A number without a truncated integer is refused.
  With([&] { sets.clear(); });
  EXPECT_FALSE(effecter.SetValueAs(1e300));
  EXPECT_TRUE(Sets().empty());
  // Any other refusal of the float set is the answer; a float set that
  // works is the only call.
  With([&] { floatSetResult = SA_ERR_HPI_INVALID_DATA; });
  EXPECT_FALSE(effecter.SetValueAs(20.9));
  With([&] { floatSetResult = SA_OK; });
  EXPECT_TRUE(effecter.SetValueAs(20.9));
  EXPECT_TRUE(Sets().empty());

  // Reads: the float value, else the integer state; the float range, else
  // the RDR's.
  With([&] {
    controlState.Type = SAHPI_CTRL_TYPE_ANALOG;
    controlState.StateUnion.Analog = -7;
  });
  double value = 0;
  EXPECT_TRUE(effecter.GetValueAs(value));
  EXPECT_EQ(value, -7);
  With([&] { floatValue = 12.5; });
  EXPECT_TRUE(effecter.GetValueAs(value));
  EXPECT_EQ(value, 12.5);
  double minimum = 0, maximum = 0, defaultValue = 0;
  EXPECT_TRUE(effecter.GetValueRangeMin(minimum) && effecter.GetValueRangeMax(maximum) &&
              effecter.GetDefaultValueAs(defaultValue));
  EXPECT_EQ(std::vector<double>({minimum, maximum, defaultValue}), std::vector<double>({-10, 50, 5}));
  With([&] { range = std::array<double, 3>{0.5, 99.5, 21.25}; });
  EXPECT_TRUE(effecter.GetValueRangeMin(minimum) && effecter.GetValueRangeMax(maximum) &&
              effecter.GetDefaultValueAs(defaultValue));
  EXPECT_EQ(std::vector<double>({minimum, maximum, defaultValue}), std::vector<double>({0.5, 99.5, 21.25}));
  int mode = 0;
  EXPECT_TRUE(effecter.GetMode(mode));
  EXPECT_EQ(mode, 1);
  With([&] { controlMode = SAHPI_CTRL_MODE_AUTO; });
  EXPECT_TRUE(effecter.GetMode(mode));
  EXPECT_EQ(mode, 0);
}

TEST_F(AmbcEffecterPeer, StatesOfDigitalAndDiscreteControls) {
  AmbcEffecter relay(1, 4002, ControlRdr(SAHPI_CTRL_TYPE_DIGITAL, SAHPI_CTRL_DRY_CONTACT_CLOSURE));
  std::vector<std::string> states;
  EXPECT_TRUE(relay.GetStates(states));
  EXPECT_EQ(states, (std::vector<std::string>{"Off", "On", "PulseOff", "PulseOn"}));
  long long value = 0;
  EXPECT_TRUE(relay.GetDefaultValueAs(value));
  EXPECT_EQ(value, -1);  // digital defaults are sign-extended
  EXPECT_TRUE(relay.SetValueAs(3LL));
  EXPECT_TRUE(relay.SetAutomaticMode());
  ASSERT_EQ(Sets().size(), 2u);
  EXPECT_EQ(Sets()[0].first, SAHPI_CTRL_MODE_MANUAL);
  EXPECT_EQ(Sets()[0].second.StateUnion.Digital, SAHPI_CTRL_STATE_PULSE_ON);
  EXPECT_EQ(Sets()[1].first, SAHPI_CTRL_MODE_AUTO);
  EXPECT_EQ(Sets()[1].second.StateUnion.Digital, 0u);

  AmbcEffecter selector(1, 2009, ControlRdr(SAHPI_CTRL_TYPE_DISCRETE));
  EXPECT_FALSE(selector.GetStates(states));  // the controller has none
  With([&] {
    stateCount = 3;
    names = std::array<SaHpiTextBufferT, 2>{Text("Low\nMid"), Text("dle\nHigh")};
  });
  EXPECT_TRUE(selector.GetStates(states));
  EXPECT_EQ(states, (std::vector<std::string>{"Low", "Middle", "High"}));
  With([&] { stateCount = 1; });
  EXPECT_TRUE(selector.GetStates(states));
  EXPECT_EQ(states, std::vector<std::string>{"Low"});
  // No count names more states than two texts hold lines.
  With([&] { stateCount = 0xFFFFFFFF; });
  EXPECT_TRUE(selector.GetStates(states));
  EXPECT_EQ(states.size(), 2 * SAHPI_MAX_TEXT_BUFFER_LENGTH);
  EXPECT_EQ(states[2], "High");
  EXPECT_TRUE(selector.GetDefaultValueAs(value));
  EXPECT_EQ(value, 0xFFFFFFFFLL);  // discrete values are zero-extended
  With([&] {
    controlState.Type = SAHPI_CTRL_TYPE_DISCRETE;
    controlState.StateUnion.Discrete = 0xFFFFFFFE;
  });
  EXPECT_TRUE(selector.GetValueAs(value));
  EXPECT_EQ(value, 0xFFFFFFFELL);
  With([&] { sets.clear(); });
  EXPECT_TRUE(selector.SetValueAs(0x100000002LL));  // the low 32 bits
  ASSERT_EQ(Sets().size(), 1u);
  EXPECT_EQ(Sets()[0].second.StateUnion.Discrete, 2u);

  AmbcEffecter analog(1, 4010, ControlRdr(SAHPI_CTRL_TYPE_ANALOG));
  EXPECT_FALSE(analog.GetStates(states));
}

}  // namespace
