// Control classes: what each state query reads and each change writes.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "common/testsupport/hold_gate.h"
#include "controller/modbus/modbus_control.h"
#include "controller/modbus/modbus_device.h"
#include "controller/modbus/tests/modbus_fake_bus.h"

namespace {

using modbustest::FakeBus;
using modbustest::Request;

// Checks the Modbus control classes against a register table in memory, comparing the state each
// call returns with the register contents and the requests it sent. Analog and Digital build the
// states handed to SetControlValue, and the fixture's Get reads one back. The request list grows
// until bus_.Take() empties it, so a test calls Take before the step whose traffic it wants to
// count. The last test builds its own bus, whose reads block on a gate, and calls it from two
// threads at once.
SaHpiCtrlStateT Analog(SaHpiCtrlStateAnalogT v) {
  SaHpiCtrlStateT s{};
  s.Type = SAHPI_CTRL_TYPE_ANALOG;
  s.StateUnion.Analog = v;
  return s;
}

SaHpiCtrlStateT Digital(SaHpiCtrlStateDigitalT v) {
  SaHpiCtrlStateT s{};
  s.Type = SAHPI_CTRL_TYPE_DIGITAL;
  s.StateUnion.Digital = v;
  return s;
}

class Controls : public ::testing::Test {
 protected:
  SaHpiCtrlStateT Get(cAmbLocalSignal& c) {
    SaHpiCtrlStateT s{};
    SaHpiCtrlModeT mode = 99;
    EXPECT_EQ(c.GetControlValue(&mode, &s), SA_OK);
    return s;
  }
  FakeBus bus_;
  // Declared after bus_ because it keeps a pointer to it: members are built in this order and
  // destroyed in reverse, so the bus outlives the device.
  cAmbModbusDevice device_{&bus_, 1, 5, false};
};

TEST_F(Controls, BitFieldIsReadThenWrittenWithTheOtherBitsKept) {
  // The field's first bit is counted from 1: start 5 and width 3 cover the mask 0x0070.
  cAmbModbusBitmaskControlSignal c(device_, "b", 60, 5, 3, SAHPI_CTRL_TYPE_DISCRETE, 0, 0, 1, SAHPI_CTRL_GENERIC, 0);
  bus_.Registers[60] = 0xFFFF;
  SaHpiCtrlStateT three{};
  three.Type = SAHPI_CTRL_TYPE_DISCRETE;
  three.StateUnion.Discrete = 3;
  ASSERT_EQ(c.SetControlValue(SAHPI_CTRL_MODE_MANUAL, three), SA_OK);
  const auto requests = bus_.Take();
  // Request equality ignores the written values, so they need the separate check that follows.
  ASSERT_EQ(requests, (std::vector<Request>{{3, 60, 1, {}}, {6, 60, 1, {}}}));
  // 0xFFFF with mask 0x0070 cleared is 0xFF8F, and 3 moved up four bits is 0x0030; together they
  // give 0xFFBF.
  EXPECT_EQ(requests[1].values, std::vector<uint16_t>{0xFFBF});
  for (auto [raw, value] : {std::pair<uint16_t, uint32_t>{0x0030, 3}, {0x0070, 7}}) {
    bus_.Registers[60] = raw;
    EXPECT_EQ(Get(c).StateUnion.Discrete, value) << raw;
  }
  // A failed read leaves the register alone.
  bus_.ReadErrors = {ETIMEDOUT};
  // Drops the two reads made by the loop, so the one request counted below is the failed read; a
  // write after it would make two.
  bus_.Take();
  EXPECT_EQ(c.SetControlValue(SAHPI_CTRL_MODE_MANUAL, three), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(bus_.Take().size(), 1u);
}

TEST_F(Controls, ScaledAnalogControlWorksInRegisterUnits) {
  // With the last argument true, limits and default are divided by the scale once, at
  // construction: 100 / 0.1 is 1000 and 20 / 0.1 is 200. The scale then becomes 1, so callers'
  // values go to the register unchanged.
  cAmbModbusControlSignal c(device_, "a", 61, SAHPI_CTRL_TYPE_ANALOG, 0, 100, 0.1, SAHPI_CTRL_GENERIC, 20, true);
  const SaHpiCtrlRecT& rec = c.CtrlRec();
  EXPECT_EQ(rec.Oem, 1u);
  EXPECT_EQ(rec.TypeUnion.Analog.Min, 0);
  EXPECT_EQ(rec.TypeUnion.Analog.Max, 1000);
  EXPECT_EQ(rec.TypeUnion.Analog.Default, 200);
  EXPECT_EQ(c.Scale, 1);
  EXPECT_EQ(rec.DefaultMode.Mode, SAHPI_CTRL_MODE_MANUAL);
  EXPECT_TRUE(rec.DefaultMode.ReadOnly);

  ASSERT_EQ(c.SetControlValue(SAHPI_CTRL_MODE_MANUAL, Analog(250)), SA_OK);
  ASSERT_EQ(c.SetControlValue(SAHPI_CTRL_MODE_MANUAL, Analog(1000)), SA_OK);
  // Both limits are in register units and 1000 itself is accepted, so 1001 is the first value
  // refused.
  EXPECT_EQ(c.SetControlValue(SAHPI_CTRL_MODE_MANUAL, Analog(1001)), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(c.SetControlValue(SAHPI_CTRL_MODE_MANUAL, Analog(-1)), SA_ERR_HPI_INVALID_PARAMS);
  const auto writes = bus_.Take();
  ASSERT_EQ(writes.size(), 2u) << "refused values write nothing";
  EXPECT_EQ(writes[0].values, std::vector<uint16_t>{250});
  EXPECT_EQ(writes[1].values, std::vector<uint16_t>{1000});

  // Oem holds the decimal places of the scale, rounded away from zero: 0.5 gives 1 and 2.0 gives
  // -1. It is an unsigned field, hence the cast before a negative value is compared.
  for (auto [scale, oem] : {std::pair{0.01, 2}, {0.5, 1}, {10.0, -1}, {100.0, -2}, {2.0, -1}, {1.0, 0}}) {
    cAmbModbusControlSignal s(device_, "s", 1, SAHPI_CTRL_TYPE_ANALOG, 0, 100, scale, SAHPI_CTRL_GENERIC, 0, true);
    EXPECT_EQ(static_cast<int32_t>(s.CtrlRec().Oem), oem) << scale;
  }
}

TEST_F(Controls, UnscaledAnalogDigitalAndModes) {
  // Limits in degrees, register in tenths with an offset of 0.1 degree:
  // (23 - 0.1) / 0.1 is 228.99999999999997 in binary, still register 229.
  cAmbModbusControlSignal t(device_, "t", 22, SAHPI_CTRL_TYPE_ANALOG, 15, 30, 0.1, SAHPI_CTRL_OEM, 15);
  t.SetBias(0.1);
  ASSERT_EQ(t.SetControlValue(SAHPI_CTRL_MODE_MANUAL, Analog(23)), SA_OK);
  // The quotient has to be rounded; cutting off its fraction would store 228.
  EXPECT_EQ(bus_.Registers[22], 229);
  // Reading runs the conversion backwards: 229 * 0.1 + 0.1 is 23.
  EXPECT_EQ(Get(t).StateUnion.Analog, 23);

  cAmbModbusControlSignal d(device_, "d", 21, SAHPI_CTRL_TYPE_DIGITAL, 0, 0, 1, SAHPI_CTRL_POWER_STATE, 0);
  bus_.Take();
  EXPECT_EQ(d.SetControlValue(SAHPI_CTRL_MODE_MANUAL, Digital(SAHPI_CTRL_STATE_PULSE_ON)), SA_ERR_HPI_INVALID_DATA);
  EXPECT_EQ(d.SetControlValue(SAHPI_CTRL_MODE_AUTO, Digital(SAHPI_CTRL_STATE_ON)), SA_ERR_HPI_INVALID_DATA);
  EXPECT_TRUE(bus_.Take().empty());
  ASSERT_EQ(d.SetControlValue(SAHPI_CTRL_MODE_MANUAL, Digital(SAHPI_CTRL_STATE_ON)), SA_OK);
  EXPECT_EQ(bus_.Registers[21], 1);

  // A control whose default mode is automatic takes only that mode, and does nothing.
  cAmbModbusControlSignal p(device_, "p", 23, SAHPI_CTRL_TYPE_DISCRETE, 0, 0, 1, SAHPI_CTRL_GENERIC, 5);
  // The mode check works both ways: d above refuses automatic mode, and p now refuses manual mode.
  p.SetDefaultMode(SAHPI_CTRL_MODE_AUTO);
  SaHpiCtrlStateT any{};
  any.Type = SAHPI_CTRL_TYPE_DISCRETE;
  bus_.Take();
  EXPECT_EQ(p.SetControlValue(SAHPI_CTRL_MODE_MANUAL, any), SA_ERR_HPI_INVALID_DATA);
  EXPECT_EQ(p.SetControlValue(SAHPI_CTRL_MODE_AUTO, any), SA_OK);
  EXPECT_TRUE(bus_.Take().empty());

  // This makes every later read fail, so the step has to come last.
  bus_.AlwaysFail = EIO;
  SaHpiCtrlStateT s{};
  EXPECT_EQ(d.GetControlValue(nullptr, &s), SA_ERR_HPI_INTERNAL_ERROR);
}

TEST_F(Controls, LongWordIsOneMultipleWriteInEitherWordOrder) {
  cAmbModbusLongWordControlSignal c(device_, "l", 70, SAHPI_CTRL_TYPE_ANALOG, 0, 0, 1, SAHPI_CTRL_GENERIC, 0);
  // 70000 is 1 * 65536 + 4464, that is the words 0x0001 and 0x1170. Both limits are 0 here, and
  // the value is still accepted.
  ASSERT_EQ(c.SetControlValue(SAHPI_CTRL_MODE_MANUAL, Analog(70000)), SA_OK);
  c.LowWordFirst = true;
  ASSERT_EQ(c.SetControlValue(SAHPI_CTRL_MODE_MANUAL, Analog(70000)), SA_OK);
  const auto writes = bus_.Take();
  ASSERT_EQ(writes, (std::vector<Request>{{16, 70, 2, {}}, {16, 70, 2, {}}}));
  EXPECT_EQ(writes[0].values, (std::vector<uint16_t>{0x0001, 0x1170}));
  EXPECT_EQ(writes[1].values, (std::vector<uint16_t>{0x1170, 0x0001}));
  // LowWordFirst is still set, so the read must join the words in the order of the second write.
  EXPECT_EQ(Get(c).StateUnion.Analog, 70000);
}

// A bus whose reads of one register wait until the test lets them answer.
class HeldBus : public FakeBus {
 public:
  static constexpr uint32_t kHeld = 40;
  bool ReadRegisters(uint32_t ifc, int32_t address, int32_t id, int32_t count, uint16_t* buffer, int32_t* countRead,
                     uint8_t flags, int32_t* errnoOut) override {
    // Holds before the base class records or answers anything, and only for reads that start at
    // kHeld.
    if (static_cast<uint32_t>(id) == kHeld) gate.Hold();
    return FakeBus::ReadRegisters(ifc, address, id, count, buffer, countRead, flags, errnoOut);
  }
  amb::testsupport::HoldGate gate;
};

TEST(ControlReads, ABusReadLeavesTheSubsystemToOtherCallsAndOutlivesItsDevice) {
  HeldBus bus;
  bus.Registers[HeldBus::kHeld] = 0x0070;
  auto device = std::make_shared<cAmbModbusDevice>(&bus, 1, 5, false);
  device->AddSignal(std::make_shared<cAmbModbusBitmaskControlSignal>(*device, "b", HeldBus::kHeld, 5, 3,
                                                                     SAHPI_CTRL_TYPE_DISCRETE, 0, 0, 1,
                                                                     SAHPI_CTRL_GENERIC, 0));
  bus.AddDevice(device, "");
  // Both numbers are copied now because the test gives up its pointer to the device before the
  // read starts.
  const SaHpiResourceIdT id = device->ResourceId;
  const SaHpiCtrlNumT number = device->Signals.back()->Number;
  const std::weak_ptr<cAmbModbusDevice> held = device;
  device.reset();  // the subsystem's alone
  SaHpiCtrlModeT mode = 99;
  SaHpiCtrlStateT state{};
  SaErrorT got = SA_ERR_HPI_ERROR;
  // The thread writes to locals of this test through references, so it has to be joined on each
  // way out, including the early failure below.
  std::thread reader([&] { got = bus.saHpiControlGet(0, id, number, &mode, &state); });
  if (!bus.gate.WaitHeld()) {
    bus.gate.Release();
    reader.join();
    FAIL() << "the read never reached the bus";
  }
  // While the bus has not answered, the subsystem's other calls do, even
  // the removal of the device being read.
  auto others = std::async(std::launch::async, [&] {
    SaHpiRptEntryT rpt{};
    return bus.saHpiRptEntryGetByResourceId(0, id, &rpt) == SA_OK && bus.RemoveDevice(id);
  });
  // The wait is bounded, and the gate opens before anything is judged. If a call did block behind
  // the read, the test then fails instead of hanging.
  const bool answered = others.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  bus.gate.Release();
  reader.join();
  EXPECT_TRUE(answered) << "a call waited for the bus";
  EXPECT_TRUE(others.get());
  // The removal and the read have both ended by now, so no reference may be left; during the read,
  // the reader had to keep the device alive itself.
  EXPECT_TRUE(held.expired());
  EXPECT_EQ(got, SA_OK);
  EXPECT_EQ(mode, SAHPI_CTRL_MODE_MANUAL);
  EXPECT_EQ(state.StateUnion.Discrete, 7u);
}

}  // namespace
