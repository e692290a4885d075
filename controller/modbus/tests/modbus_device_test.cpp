// The device base: which blocks one update reads, what a partial answer
// changes, groups one request cannot carry, the lost-device judgement, the
// power state and the write retries.
#include <gtest/gtest.h>

#include <memory>

#include "common/testsupport/test_env.h"
#include "controller/modbus/modbus_control.h"
#include "controller/modbus/modbus_device.h"
#include "controller/modbus/tests/modbus_fake_bus.h"

namespace {

using amb::testsupport::LogCapture;
using modbustest::FakeBus;
using modbustest::Request;

// Exercises the shared device code through one fixture. Sensor adds a signal for a register and a
// group, Update runs one pass and returns whether the device still counts as present, and the
// tests then compare the requests and log lines it left. Signals with the same nonzero group share
// one block read, those in group 0 are read singly, and those that are not cyclic are left out of
// the pass. Failures are queued as errno values for the next calls or set for all reads at once.
class Device : public ::testing::Test {
 protected:
  std::shared_ptr<cAmbModbusSensorSignal> Sensor(uint32_t reg, uint32_t group, bool cyclic = true) {
    auto s = std::make_shared<cAmbModbusSensorSignal>(device_, "s" + std::to_string(reg), reg, group, SAHPI_OEM_SENSOR,
                                                      0, 0, 0, 1, SAHPI_EC_GENERIC, SAHPI_SENSOR_READING_TYPE_UINT64,
                                                      SAHPI_SU_UNSPECIFIED, 0, 0, false, 0, cyclic);
    device_.AddSignal(s);
    return s;
  }
  bool Update() { return device_.UpdateSignals(bus_.Lock()); }

  LogCapture log_{EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO};
  FakeBus bus_;
  cAmbModbusDevice device_{&bus_, 1, 5, false};
};

TEST_F(Device, OneReadPerGroupAndAShortAnswerUpdatesOnlyWhatCame) {
  std::vector<std::shared_ptr<cAmbModbusSensorSignal>> group1, group2;
  for (uint32_t r = 41; r >= 33; --r) group1.push_back(Sensor(r, 1));  // any order
  for (uint32_t r = 43; r <= 49; ++r) group2.push_back(Sensor(r, 2));
  for (uint32_t r = 33; r <= 49; ++r) bus_.Registers[r] = static_cast<uint16_t>(r * 10);
  ASSERT_TRUE(Update());
  // Each block runs from the lowest to the highest register of its group: 33 to 41 is 9 registers
  // and 43 to 49 is 7. Register 42 belongs to no group and is not fetched.
  EXPECT_EQ(bus_.Take(), (std::vector<Request>{{3, 33, 9, {}}, {3, 43, 7, {}}}));
  for (auto& s : group1) EXPECT_EQ(s->RawValue, s->RegisterId * 10);

  for (uint32_t r = 33; r <= 41; ++r) bus_.Registers[r] = 1;
  bus_.ShortReply = 5;
  ASSERT_TRUE(Update());
  // Five values starting at 33 reach up to 37; register 38 keeps its 380 from the first pass. A
  // short answer still counts as an answer, so Update returns true.
  for (auto& s : group1) EXPECT_EQ(s->RawValue, s->RegisterId <= 37 ? 1 : s->RegisterId * 10) << s->RegisterId;
  EXPECT_EQ(LogCapture::Count("cAmbModbusDevice::ReadSignalGroup 1: ReadRegisters returned too few registers, "
                              "returned 5 requested 9"),
            1);
}

TEST_F(Device, GroupsOneRequestCannotCarryAreNeverRead) {
  struct Case {
    uint32_t first, last;  // register ids of the group's two members
  };
  // What counts is the span between the lowest and highest register, not the number of members:
  // two sensors at 1 and 126 already need 126 registers, one more than a request may carry.
  const Case cases[] = {
      {1, 126},                               // 126 holding registers
      {5, AMB_MODBUS_INPUT_REGISTER | 6},     // holding and input registers
      {AMB_MODBUS_BIT | 0, AMB_MODBUS_BIT | 2000},  // 2001 coils
  };
  uint32_t group = 10;
  for (const Case& c : cases) {
    Sensor(c.first, group);
    Sensor(c.last, group);
    ++group;
  }
  Sensor(AMB_MODBUS_BIT | 0, 20);
  Sensor(AMB_MODBUS_BIT | 1999, 20);  // 2000 coils: one request
  Sensor(200, 21);
  Sensor(324, 21);  // 125 registers
  bus_.Registers[AMB_MODBUS_BIT | 1999] = 1;
  ASSERT_TRUE(Update());
  EXPECT_EQ(bus_.Take(), (std::vector<Request>{{1, 0, 2000, {}}, {3, 200, 125, {}}}));
  EXPECT_EQ(LogCapture::Count("the group is not read"), 3);
  ASSERT_TRUE(Update());
  EXPECT_EQ(LogCapture::Count("the group is not read"), 3) << "logged once";
  // The highest group number in use, not the number of groups.
  EXPECT_EQ(device_.GetMaxGroup(), 21u);
}

TEST_F(Device, LostAfterOnePassWhenNothingAnswersAndAfterTwoWhenTheLastReadFails) {
  Sensor(10, 1);
  Sensor(20, 2);
  Sensor(30, 0);
  // The three sensors make three reads per pass: two groups and one single signal.
  bus_.AlwaysFail = ETIMEDOUT;
  EXPECT_FALSE(Update());
  EXPECT_EQ(bus_.Take().size(), 1u) << "silence ends the pass: the other reads are judged with it";
  EXPECT_EQ(LogCapture::Count("cAmbModbusDevice::UpdateSignals: resource 0 (1:5) does not respond, deleting it"), 1);
  bus_.AlwaysFail = EMBXILADD;
  EXPECT_FALSE(Update());
  EXPECT_EQ(bus_.Take().size(), 3u) << "an answer that is an exception ends nothing";

  // Has to be cleared first: while AlwaysFail is set, the bus neither uses nor removes the queued
  // errors.
  bus_.AlwaysFail = 0;
  struct Case {
    std::deque<int> errors;
    bool present;
    // Reads over both passes together. It equals the length of the error list, so no queued error
    // is left for the next case.
    size_t reads;
  };
  const Case cases[] = {
      {{EMBXILADD, 0, 0}, true, 3},                // a failure, then successes: one pass
      {{0, 0, ETIMEDOUT, ETIMEDOUT}, false, 4},    // last read fails, second pass meets silence at once
      {{0, 0, ETIMEDOUT, 0, 0, 0}, true, 6},       // second pass has a success
      {{0, ETIMEDOUT, 0, 0, 0}, true, 5},          // silence ends the first pass before the cyclic read
  };
  for (const Case& c : cases) {
    bus_.ReadErrors = c.errors;
    EXPECT_EQ(Update(), c.present);
    EXPECT_EQ(bus_.Take().size(), c.reads);
  }
}

TEST_F(Device, OnlyOnDemandSignalsAreJudgedByHoldingRegisterOne) {
  // With no cyclic signal the pass has nothing to read, so one read of holding register 1 decides
  // whether the device is there.
  Sensor(30, 0, false);
  EXPECT_TRUE(Update());
  EXPECT_EQ(bus_.Take(), (std::vector<Request>{{3, 1, 1, {}}}));
  bus_.AlwaysFail = ETIMEDOUT;
  EXPECT_FALSE(Update());
}

TEST_F(Device, PowerStateFollowsItsControl) {
  // Starts as off so that the on found below must come from the call: a device without a power
  // control reports on and refuses to be switched.
  SaHpiPowerStateT state = SAHPI_POWER_OFF;
  EXPECT_EQ(device_.PowerStateGet(&state), SA_OK);
  EXPECT_EQ(state, SAHPI_POWER_ON);
  EXPECT_EQ(device_.PowerStateSet(SAHPI_POWER_OFF), SA_ERR_HPI_UNSUPPORTED_API);

  device_.PowerControl = std::make_shared<cAmbModbusControlSignal>(device_, "on", 21, SAHPI_CTRL_TYPE_DIGITAL, 0, 0, 1,
                                                                   SAHPI_CTRL_POWER_STATE, 0);
  // A power cycle is two writes to the control's register, 0 and then 1, which leaves it at 1 for
  // the read that follows.
  ASSERT_EQ(device_.PowerStateSet(SAHPI_POWER_CYCLE), SA_OK);
  auto writes = bus_.Take();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].values, std::vector<uint16_t>{0});
  EXPECT_EQ(writes[1].values, std::vector<uint16_t>{1});
  EXPECT_EQ(device_.PowerStateGet(&state), SA_OK);
  EXPECT_EQ(state, SAHPI_POWER_ON);

  bus_.Take();
  // Only the first write is set to fail, so a second one would succeed and be counted.
  bus_.WriteErrors = {EIO};
  EXPECT_EQ(device_.PowerStateSet(SAHPI_POWER_CYCLE), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(bus_.Take().size(), 1u) << "no on after a failed off";
  EXPECT_EQ(device_.PowerStateSet(static_cast<SaHpiPowerStateT>(7)), SA_ERR_HPI_INVALID_PARAMS);
}

TEST_F(Device, WritesRepeatOnlyTheirOwnTimeOuts) {
  struct Case {
    std::deque<int> errors;
    bool ok;
    size_t attempts;
  };
  const Case cases[] = {
      {{ETIMEDOUT, ETIMEDOUT, ETIMEDOUT}, false, 3},  // retries 2: three attempts
      {{ETIMEDOUT, 0}, true, 2},
      {{EMBXILADD}, false, 1},  // an exception answer is not repeated
  };
  for (const Case& c : cases) {
    bus_.WriteErrors = c.errors;
    // The last argument is the number of repeats after the first attempt, so 2 allows three
    // writes.
    EXPECT_EQ(device_.WriteSingleRegister(7, 1, 2), c.ok);
    EXPECT_EQ(bus_.Take().size(), c.attempts);
    // The register write has used up the queue; it is filled again so that the coil write meets
    // the same errors.
    bus_.WriteErrors = c.errors;
    EXPECT_EQ(device_.WriteSingleBit(3, 1, 2), c.ok);
    EXPECT_EQ(bus_.Take().size(), c.attempts);
  }
}

TEST_F(Device, CoilsReadOnDemandAreZeroOrOne) {
  // The table bits in the register id select the coil table; they are not part of the address
  // sent, so the request is function 1 at address 4.
  auto coil = Sensor(AMB_MODBUS_BIT | 4, 0, false);
  bus_.Registers[AMB_MODBUS_BIT | 4] = 1;
  SaHpiSensorReadingT r{};
  ASSERT_EQ(coil->GetSensorReading(&r, nullptr), SA_OK);
  // The bus delivers coils as one byte each inside a buffer of 16-bit words, so the value has to
  // be taken from a single byte; a whole word would mix in the byte beside it.
  EXPECT_EQ(r.Value.SensorUint64, 1u);
  EXPECT_EQ(bus_.Take(), (std::vector<Request>{{1, 4, 1, {}}}));
}

}  // namespace
