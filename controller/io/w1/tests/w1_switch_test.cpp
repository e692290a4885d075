// The switch chips of a sensor module on a simulated 1-Wire tree: how a
// module lays out their channels by its identification record, the DS2406's
// output latch and change queue, and the DS2413's status byte. The
// framework's polls are driven by the test, except in the last test, where
// the polling threads run beside API calls.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/amb_platform.h"
#include "common/testsupport/test_env.h"
#include "controller/config/config_store.h"
#include "controller/io/w1/w1_composite_device.h"
#include "controller/io/w1/w1_subsystem.h"
#include "controller/io/w1/tests/w1_test_board.h"
#include "sim/sim_board.h"

namespace {

constexpr const char* kModule = "2d-0003a2b3c4d5";
constexpr const char* kDS2406 = "12-000000a1b2c3";
constexpr const char* kDS2413 = "3a-000000112233";
constexpr const char* kDS2406Rom = "12 C3 B2 A1 00 00 00 AD";
constexpr const char* kDS2413Rom = "3A 33 22 11 00 00 00 E7";
constexpr SaHpiSessionIdT kSession = 1;
constexpr SaHpiResourceIdT kModuleId = 0;

std::string Byte(uint8_t b) { return std::string(1, static_cast<char>(b)); }

SaHpiCtrlStateT Digital(SaHpiCtrlStateDigitalT value) {
  SaHpiCtrlStateT s{};
  s.Type = SAHPI_CTRL_TYPE_DIGITAL;
  s.StateUnion.Digital = value;
  return s;
}

// Every state the framework's polls report for one sensor.
struct PollRecorder : cAmbSensorCallbackInterface {
  void OnReading(const SaHpiSensorReadingT&, SaHpiEventStateT state) override { states.push_back(state); }
  std::vector<SaHpiEventStateT> states;
};

class W1SwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    amb::w1test::LoadConfig();
    log_.Start(EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO);
  }

  // A module listing a DS2406 and a DS2413 with the record `version` and
  // `data` (hexadecimal), scanned once.
  void Build(int version, const std::string& data) {
    const nlohmann::json board = amb::w1test::Board(nlohmann::json::array(
        {amb::w1test::Module(kModule, "IO Module", "654321CD", version, data),
         {{"id", kDS2406}, {"bytes", {{"input", "00 00"}, {"state", "01"}, {"output", "00"}}}},
         {{"id", kDS2413}, {"bytes", {{"state", "B4"}, {"output", "00"}}}}}));
    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoard(root_.path(), board, &error)) << error;
    w1_ = std::make_unique<cAmbW1Subsystem>();
    ASSERT_TRUE(w1_->UpdateW1BusStructure());
    module_ = amb::w1test::FindModule(*w1_, kModuleId);
    ASSERT_TRUE(module_);
  }
  void BuildVersion1() { Build(1, std::string(kDS2406Rom) + " " + kDS2413Rom); }

  void Write(const std::string& chip, const std::string& file, const std::string& bytes) {
    ASSERT_TRUE(amb::sim::WriteW1File(root_.path(), chip + "/" + file, bytes));
  }
  std::string Read(const std::string& chip, const std::string& file) {
    return amb::sim::ReadW1File(root_.path(), chip + "/" + file);
  }

  std::shared_ptr<cAmbW1Signal> Sensor(uint32_t number) { return amb::w1test::FindSensor(*w1_, kModuleId, number); }
  SaHpiEventStateT StateOf(uint32_t sensor) {
    SaHpiSensorReadingT reading{};
    SaHpiEventStateT state = 0xFFFF;
    EXPECT_EQ(w1_->saHpiSensorReadingGet(kSession, kModuleId, sensor, &reading, &state), SA_OK);
    EXPECT_FALSE(reading.IsSupported);
    return state;
  }
  SaErrorT Set(uint32_t control, SaHpiCtrlStateDigitalT value) {
    const SaHpiCtrlStateT s = Digital(value);
    return w1_->saHpiControlSet(kSession, kModuleId, control, SAHPI_CTRL_MODE_MANUAL, &s);
  }
  SaErrorT Get(uint32_t control, SaHpiCtrlStateDigitalT* value) {
    SaHpiCtrlModeT mode = SAHPI_CTRL_MODE_AUTO;
    SaHpiCtrlStateT s{};
    const SaErrorT err = w1_->saHpiControlGet(kSession, kModuleId, control, &mode, &s);
    if (err == SA_OK) {
      EXPECT_EQ(mode, SAHPI_CTRL_MODE_MANUAL);
      EXPECT_EQ(s.Type, SAHPI_CTRL_TYPE_DIGITAL);
      *value = s.StateUnion.Digital;
    }
    return err;
  }
  // One framework poll of every sensor of the module, now.
  void Poll() {
    {
      std::lock_guard<amb::cAmbRecursiveLock> lock(w1_->Lock());
      for (const auto& s : module_->Signals) s->NextPollTime = 0;
    }
    w1_->PollSensors(0);
  }

  amb::testsupport::TempRoot root_{"w1switch"};
  amb::testsupport::LogCapture log_;
  std::unique_ptr<cAmbW1Subsystem> w1_;
  std::shared_ptr<cAmbW1CompositeDevice> module_;
};

TEST_F(W1SwitchTest, ModuleLaysOutChannelsByItsIdentificationRecord) {
  struct Signal {
    uint32_t number;
    bool sensor;
    const char* name;
  };
  struct Case {
    int version;
    std::string data;
    std::vector<Signal> signals;
  };
  const Case cases[] = {
      // No direction entries: both inputs, then both outputs of each chip,
      // named after the channels.
      {1,
       std::string(kDS2406Rom) + " " + kDS2413Rom,
       {{1, true, "Digital Input 1"},
        {2, true, "Digital Input 2"},
        {3, false, "Pin 0 Control"},
        {4, false, "Pin 1 Control"},
        {5, true, "Digital Input 1"},
        {6, true, "Digital Input 2"},
        {7, false, "Pin 0 Control"},
        {8, false, "Pin 1 Control"}}},
      // The DS2406 with direction 0x1: channel 0 an output on pin 0,
      // channel 1 an input on pin 1; the DS2413 without an entry.
      {2,
       std::string("01 00 01 ") + kDS2406Rom + " " + kDS2413Rom,
       {{1, false, "Pin 0 Control"},
        {2, true, "Digital Input 2"},
        {3, true, "Digital Input 1"},
        {4, true, "Digital Input 2"},
        {5, false, "Pin 0 Control"},
        {6, false, "Pin 1 Control"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    Build(c.version, c.data);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(module_->RptEntry.ResourceFailed);
    ASSERT_EQ(module_->Signals.size(), c.signals.size());
    for (size_t i = 0; i < c.signals.size(); ++i) {
      const cAmbLocalSignal& s = *module_->Signals[i];
      EXPECT_EQ(s.Number, c.signals[i].number) << i;
      EXPECT_EQ(s.IsSensor(), c.signals[i].sensor) << i;
      EXPECT_EQ(s.Name(), c.signals[i].name) << i;
    }
    // A channel without a pin carries its channel in the entity path.
    const auto& inner = std::dynamic_pointer_cast<cAmbW1CompositeDeviceSignal>(module_->Signals.back())->Inner();
    EXPECT_EQ(inner->Rdr.Entity.Entry[0].EntityType, 38u);
    EXPECT_EQ(inner->Rdr.Entity.Entry[0].EntityLocation, 2u);
    // Start over on a fresh tree.
    module_.reset();
    w1_.reset();
    std::filesystem::remove_all(root_("/sys"));
  }
}

TEST_F(W1SwitchTest, DS2406OutputsWriteTheLatchByte) {
  BuildVersion1();
  struct Case {
    uint8_t state;
    uint32_t control;
    SaHpiCtrlStateDigitalT value;
    uint8_t written;
  };
  const Case cases[] = {
      {0x01, 4, SAHPI_CTRL_STATE_ON, 0x03},   // channel 1 on, channel 0 kept
      {0x03, 3, SAHPI_CTRL_STATE_OFF, 0x02},  // channel 0 off, channel 1 kept
      {0x02, 4, SAHPI_CTRL_STATE_OFF, 0x00},
  };
  for (const Case& c : cases) {
    Write(kDS2406, "state", Byte(c.state));
    SaHpiCtrlStateDigitalT before = SAHPI_CTRL_STATE_PULSE_ON;
    ASSERT_EQ(Get(c.control, &before), SA_OK);
    EXPECT_EQ(before, (c.state >> (c.control - 3) & 1) != 0 ? SAHPI_CTRL_STATE_ON : SAHPI_CTRL_STATE_OFF);
    ASSERT_EQ(Set(c.control, c.value), SA_OK);
    EXPECT_EQ(Read(kDS2406, "output"), Byte(c.written));
  }
  Write(kDS2406, "output", Byte(0x5A));
  EXPECT_EQ(Set(3, SAHPI_CTRL_STATE_PULSE_ON), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(Set(3, SAHPI_CTRL_STATE_PULSE_OFF), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(Read(kDS2406, "output"), Byte(0x5A));

  std::filesystem::remove(root_("/sys/bus/w1/devices/") + kDS2406 + "/state");
  SaHpiCtrlStateDigitalT value;
  EXPECT_EQ(Get(3, &value), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(Set(3, SAHPI_CTRL_STATE_ON), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(Read(kDS2406, "output"), Byte(0x5A));
  EXPECT_TRUE(log_.Contains("cAmbW1DS2406Device::GetOutputData: failed to open"));

  // A write that cannot be made is an error, not a success.
  Write(kDS2406, "state", Byte(0x00));
  std::filesystem::remove(root_("/sys/bus/w1/devices/") + kDS2406 + "/output");
  EXPECT_EQ(Set(3, SAHPI_CTRL_STATE_ON), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_TRUE(log_.Contains("cAmbW1DS2406Device::SetData: failed to open"));
}

TEST_F(W1SwitchTest, DS2406InputReportsEveryChangeOncePerFrameworkPoll) {
  BuildVersion1();
  auto input = Sensor(1);
  ASSERT_TRUE(input);
  PollRecorder polls;
  {
    std::lock_guard<amb::cAmbRecursiveLock> lock(w1_->Lock());
    w1_->FindSensorSignal(kModuleId, 1)->ReadingCallbacks.insert(&polls);
  }
  EXPECT_EQ(StateOf(1), 0u);  // not read yet

  // Levels (bit 0 of "input") and latches (bit 0 of the second byte) the
  // 1-Wire pass sees, then the states the next framework polls report.
  auto pass = [&](uint8_t level, uint8_t latch) {
    Write(kDS2406, "input", Byte(level) + Byte(latch));
    EXPECT_TRUE(input->UpdateReading());
  };
  auto report = [&](int count) {
    polls.states.clear();
    for (int i = 0; i < count; ++i) Poll();
    return polls.states;
  };
  using States = std::vector<SaHpiEventStateT>;
  for (uint8_t level : {0, 1, 1, 0}) pass(level, 0);
  EXPECT_EQ(StateOf(1), SAHPI_ES_STATE_01);  // an API read leaves the change for the poll
  EXPECT_EQ(report(3), (States{SAHPI_ES_STATE_01, SAHPI_ES_STATE_00, SAHPI_ES_STATE_00}));

  // The level is back where it was, but the latch saw it move: a pulse.
  pass(0, 1);
  EXPECT_TRUE(log_.Contains("cAmbW1DS2406Device::UpdateReading: double change detected"));
  EXPECT_EQ(report(3), (States{SAHPI_ES_STATE_01, SAHPI_ES_STATE_00, SAHPI_ES_STATE_00}));

  // 40 changes between two polls: the newest 32 are reported.
  for (int i = 1; i <= 40; ++i) pass(static_cast<uint8_t>(i % 2), 0);
  const States reported = report(34);
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ(reported[i], i % 2 == 0 ? SAHPI_ES_STATE_01 : SAHPI_ES_STATE_00) << i;
  EXPECT_EQ(reported[32], SAHPI_ES_STATE_00);
  EXPECT_EQ(reported[33], SAHPI_ES_STATE_00);

  // Without polling, a read takes the change off the queue itself.
  pass(1, 0);
  pass(0, 0);
  {
    std::lock_guard<amb::cAmbRecursiveLock> lock(w1_->Lock());
    input->SetPollingInterval(0);
  }
  EXPECT_EQ(StateOf(1), SAHPI_ES_STATE_01);
  EXPECT_EQ(StateOf(1), SAHPI_ES_STATE_00);

  // A failed read changes nothing.
  std::filesystem::remove(root_("/sys/bus/w1/devices/") + kDS2406 + "/input");
  EXPECT_FALSE(input->UpdateReading());
  EXPECT_EQ(StateOf(1), SAHPI_ES_STATE_00);
  EXPECT_TRUE(log_.Contains("cAmbW1DS2406Device::GetInputData: failed to open"));
  std::lock_guard<amb::cAmbRecursiveLock> lock(w1_->Lock());
  w1_->FindSensorSignal(kModuleId, 1)->ReadingCallbacks.erase(&polls);
}

TEST_F(W1SwitchTest, DS2413InputsAndOutputsFollowTheStatusByte) {
  BuildVersion1();
  auto input0 = Sensor(5);
  auto input1 = Sensor(6);
  ASSERT_TRUE(input0 && input1);
  EXPECT_EQ(StateOf(5), 0u);  // not read yet
  auto pass = [&] {
    input0->UpdateReading();
    input1->UpdateReading();
  };

  pass();  // "state" B4: channel 1 high, both latches clear
  EXPECT_EQ(StateOf(5), SAHPI_ES_STATE_00);
  EXPECT_EQ(StateOf(6), SAHPI_ES_STATE_01);
  for (uint32_t control : {7u, 8u}) {
    SaHpiCtrlStateDigitalT value = SAHPI_CTRL_STATE_ON;
    ASSERT_EQ(Get(control, &value), SA_OK);
    EXPECT_EQ(value, SAHPI_CTRL_STATE_OFF);
  }

  Write(kDS2413, "state", Byte(0xE1));
  pass();
  EXPECT_EQ(StateOf(5), SAHPI_ES_STATE_01);
  EXPECT_EQ(StateOf(6), SAHPI_ES_STATE_00);

  Write(kDS2413, "state", Byte(0xC3));  // channel 0's latch set
  ASSERT_EQ(Set(8, SAHPI_CTRL_STATE_ON), SA_OK);
  EXPECT_EQ(Read(kDS2413, "output"), Byte(0x03));
  ASSERT_EQ(Set(7, SAHPI_CTRL_STATE_OFF), SA_OK);
  EXPECT_EQ(Read(kDS2413, "output"), Byte(0x00));

  // A status whose high nibble is not the complement of its low one.
  Write(kDS2413, "state", Byte(0x55));
  Write(kDS2413, "output", Byte(0x5A));
  EXPECT_FALSE(input0->UpdateReading());
  EXPECT_EQ(StateOf(5), SAHPI_ES_STATE_01);
  EXPECT_EQ(StateOf(6), SAHPI_ES_STATE_00);
  SaHpiCtrlStateDigitalT value;
  EXPECT_EQ(Get(7, &value), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(Set(8, SAHPI_CTRL_STATE_ON), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(Read(kDS2413, "output"), Byte(0x5A));
  EXPECT_EQ(Set(8, SAHPI_CTRL_STATE_PULSE_ON), SA_ERR_HPI_INVALID_PARAMS);
}

TEST_F(W1SwitchTest, PollingThreadsAndApiCallsShareTheChips) {
  BuildVersion1();
  ASSERT_TRUE(w1_->Init(g_AmbConfig.W1ResourceMap));
  w1_->SetPollDelay(2);
  {
    std::lock_guard<amb::cAmbRecursiveLock> lock(w1_->Lock());
    for (uint32_t n : {1u, 5u}) w1_->FindSensorSignal(kModuleId, n)->SetPollingInterval(5);
  }
  ASSERT_EQ(w1_->Discover(), SA_OK);
  // The polling threads' next reads, with a deadline a sanitizer's build on
  // a loaded machine meets.
  auto waitFor = [](auto done) {
    for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  };
  EXPECT_TRUE(waitFor([&] { return StateOf(5) == SAHPI_ES_STATE_00; }));
  // Inputs move and controls are set while both threads read the chips.
  for (int i = 0; i < 20; ++i) {
    Write(kDS2406, "input", Byte(static_cast<uint8_t>(i % 2)) + Byte(0));
    Write(kDS2413, "state", Byte(i % 2 == 0 ? 0xE1 : 0xB4));
    EXPECT_EQ(Set(i % 2 == 0 ? 3 : 4, SAHPI_CTRL_STATE_ON), SA_OK);
    StateOf(1);
    StateOf(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  Write(kDS2406, "input", Byte(1) + Byte(0));
  Write(kDS2413, "state", Byte(0xE1));
  EXPECT_TRUE(waitFor([&] { return StateOf(1) == SAHPI_ES_STATE_01 && StateOf(5) == SAHPI_ES_STATE_01; }));
  w1_->Terminate();
}

}  // namespace
