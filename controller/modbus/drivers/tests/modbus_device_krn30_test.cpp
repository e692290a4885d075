// The QHV30 heat exchanger: probe, identification, signals, inventory and
// controls, over the in-memory bus (exact requests, short answers) and
// through the harness that probes, adds and updates the unit on a libmodbus
// RTU peer on a pty.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/hpi_text.h"
#include "controller/modbus/drivers/modbus_device_krn30.h"
#include "controller/modbus/modbus_control.h"
#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/tests/modbus_fake_bus.h"
#include "controller/modbus/tests/modbus_fixture.h"
#include "sim/sim_qhv30.h"

namespace {

using modbustest::Count;
using modbustest::FakeBus;
using modbustest::Find;
using modbustest::Request;

// Gives the in-memory bus the register image of the simulated unit. Tests then change single
// registers and probe again, because identity and fan count are taken at probe time.
class Qhv30 : public ::testing::Test {
 protected:
  // The array index is the register number, so the image is copied without an offset.
  void SetUp() override {
    uint16_t holding[amb::sim::kQhv30Registers] = {};
    amb::sim::ApplyQhv30Registers(holding, amb::sim::kQhv30Registers);
    for (int r = 0; r < amb::sim::kQhv30Registers; ++r) bus_.Registers[static_cast<uint32_t>(r)] = holding[r];
  }
  // A generic probe of interface 1, address 5. The flag starts as true, so a false handed back to
  // the caller was set by the driver.
  std::shared_ptr<cAmbModbusDevice> Probe(bool* timedOut = nullptr) {
    bool t = true;
    auto device = cAmbModbusDeviceKRN30::Probe(&bus_, 1, 5, false, t);
    if (timedOut != nullptr) *timedOut = t;
    return device;
  }

  FakeBus bus_;
};

TEST_F(Qhv30, ProbeAsksOnlyFastRtuInterfacesAndChecksTheModelCode) {
  struct Interface {
    uint32_t index;
    int32_t baud;
    bool ascii;
  };
  // Each entry breaks one condition: too slow a baud rate, ASCII framing, or interface 8. The
  // probe below names the device explicitly and is still refused without a timeout.
  for (const Interface& i : {Interface{1, 9600, false}, Interface{1, 19200, true}, Interface{8, 19200, false}}) {
    bus_.Attributes.Baud = i.baud;
    bus_.Attributes.Ascii = i.ascii;
    bool timedOut = true;
    EXPECT_EQ(cAmbModbusDeviceKRN30::Probe(&bus_, i.index, 5, true, timedOut), nullptr) << i.index << " " << i.baud;
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(bus_.Take().empty()) << "no bus exchange";
  }
  // A rate above 19200 is accepted as well.
  bus_.Attributes.Baud = 38400;
  bus_.Attributes.Ascii = false;
  struct Code {
    const char* text;
    bool accepted;
  };
  // The first character may differ, so ZHV30 passes, while a change in the last one is refused.
  // QHV30 comes last and thereby puts the unit's own code back for the steps after the loop.
  for (const Code& c : {Code{"ZHV30", true}, Code{"QHV31", false}, Code{"QHV30", true}}) {
    // One character per register, starting at register 1.
    for (int i = 0; i < 5; ++i) bus_.Registers[static_cast<uint32_t>(i + 1)] = static_cast<uint16_t>(c.text[i]);
    EXPECT_EQ(Probe() != nullptr, c.accepted) << c.text;
    EXPECT_EQ(bus_.Take().front(), (Request{3, 1, 6, {}})) << c.text;
  }
  // Register 1 is free, but no unprintable byte reaches the tag or the inventory.
  bus_.Registers[1] = 0;
  auto device = Probe();
  ASSERT_NE(device, nullptr);
  // Built from the raw bytes and the stored length, so a zero byte in the tag would show up as a
  // difference instead of ending the string early.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(device->RptEntry.ResourceTag.Data),
                        device->RptEntry.ResourceTag.DataLength),
            "?HV30/1:5");
  // The lambda passes the timeout flag through, so the shared checks can see it along with the
  // returned device.
  modbustest::ExpectProbeFailures(bus_, [&](bool& timedOut) { return Probe(&timedOut); });
}

// The fan count decides the numbering: fans start at sensor 11, so six of them end at 16 and
// "Errors 1" is 17. A seventh fan takes 17 and moves "Errors 1" to 18.
TEST_F(Qhv30, UnitWithSixOrSevenFansAndOneCycleOfFourReads) {
  auto device = Probe();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(HpiTextBufferString(device->RptEntry.ResourceTag), "QHV30/1:5");
  EXPECT_EQ(device->RptEntry.ResourceCapabilities, 0x4000020Bu);
  EXPECT_EQ(device->RptEntry.ResourceInfo.FirmwareMajorRev, 2);
  EXPECT_EQ(device->RptEntry.ResourceInfo.FirmwareMinorRev, 5);
  EXPECT_EQ(device->RptEntry.ResourceEntity.Entry[0].EntityType, SAHPI_ENT_COOLING_UNIT);
  // Interface 1 and address 5 give 1 * 256 + 5 = 261; the root entry then ends the entity path.
  EXPECT_EQ(device->RptEntry.ResourceEntity.Entry[0].EntityLocation, 261u);
  EXPECT_EQ(device->RptEntry.ResourceEntity.Entry[1].EntityType, SAHPI_ENT_ROOT);
  EXPECT_EQ(Count(*device, SAHPI_SENSOR_RDR), 18u);
  EXPECT_EQ(Count(*device, SAHPI_CTRL_RDR), 5u);
  EXPECT_EQ(Find(*device, SAHPI_SENSOR_RDR, 17)->Name(), "Errors 1");
  EXPECT_EQ(Find(*device, SAHPI_SENSOR_RDR, 11)->Rdr.Entity.Entry[0].EntityType, SAHPI_ENT_FAN);

  bus_.Take();
  // Sets the lowest bit of the first error register before the update, so sensor 17 must report
  // event state 0x0001 below.
  bus_.Registers[81] = 1;
  ASSERT_TRUE(device->UpdateSignals(bus_.Lock()));
  // The order of the reads is checked too. They cover 33 to 41, 43 to 48 with one register per
  // fan, 81 to 106, and 31.
  EXPECT_EQ(bus_.Take(), (std::vector<Request>{{3, 33, 9, {}}, {3, 43, 6, {}}, {3, 81, 26, {}}, {3, 31, 1, {}}}));
  SaHpiEventStateT state = 0;
  SaHpiSensorReadingT reading{};
  ASSERT_EQ(Find(*device, SAHPI_SENSOR_RDR, 17)->GetSensorReading(&reading, &state), SA_OK);
  EXPECT_EQ(state, 0x0001);
  // The event state is optional: a null pointer still gives the reading.
  ASSERT_EQ(Find(*device, SAHPI_SENSOR_RDR, 2)->GetSensorReading(&reading, nullptr), SA_OK);
  EXPECT_DOUBLE_EQ(reading.Value.SensorFloat64, 21.5);
  ASSERT_EQ(Find(*device, SAHPI_SENSOR_RDR, 11)->GetSensorReading(&reading, nullptr), SA_OK);
  EXPECT_EQ(reading.Value.SensorUint64, 1200u);
  EXPECT_TRUE(bus_.Take().empty()) << "cyclic sensors use the update's values";

  // Register 12 holds the number of fans. The signals are built during the probe, so the change
  // needs a new device.
  bus_.Registers[12] = 7;
  device = Probe();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(Find(*device, SAHPI_SENSOR_RDR, 17)->Name(), "Fan 7");
  EXPECT_EQ(Find(*device, SAHPI_SENSOR_RDR, 18)->Name(), "Errors 1");
  bus_.Take();
  ASSERT_TRUE(device->UpdateSignals(bus_.Lock()));
  // The second read is the fan group, now 43 to 49.
  EXPECT_EQ(bus_.Take()[1], (Request{3, 43, 7, {}}));
}

// The model code was read, so the unit is still recognized and tagged, but without its
// configuration it gets neither signals nor inventory.
TEST_F(Qhv30, ShortConfigurationAnswerLeavesAResourceWithoutSignals) {
  bus_.ShortReply = 9;
  auto device = Probe();
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(device->Signals.empty());
  EXPECT_EQ(device->Inventory, nullptr);
  EXPECT_EQ(HpiTextBufferString(device->RptEntry.ResourceTag), "QHV30/1:5");
  // No signals: its presence is judged by holding register 1.
  bus_.Take();
  EXPECT_TRUE(device->UpdateSignals(bus_.Lock()));
  EXPECT_EQ(bus_.Take(), (std::vector<Request>{{3, 1, 1, {}}}));
}

// Setpoints are written in tenths, and a value outside the range never reaches the bus.
TEST_F(Qhv30, ControlsAndThePowerState) {
  auto device = Probe();
  ASSERT_NE(device, nullptr);
  auto temperature = Find(*device, SAHPI_CTRL_RDR, 2);
  ASSERT_EQ(temperature->Name(), "Set Temperature");
  EXPECT_EQ(temperature->CtrlRec().TypeUnion.Analog.Min, 15);
  EXPECT_EQ(temperature->CtrlRec().TypeUnion.Analog.Max, 30);
  EXPECT_EQ(temperature->CtrlRec().OutputType, 266u);
  SaHpiCtrlStateT s{};
  s.Type = SAHPI_CTRL_TYPE_ANALOG;
  s.StateUnion.Analog = 20;
  bus_.Take();
  // 20 degrees becomes 200 in register 22.
  ASSERT_EQ(temperature->SetControlValue(SAHPI_CTRL_MODE_MANUAL, s), SA_OK);
  // One above the maximum of 30. Register 22 keeps its 200, and the list of writes below shows no
  // second write to it.
  s.StateUnion.Analog = 31;
  EXPECT_EQ(temperature->SetControlValue(SAHPI_CTRL_MODE_MANUAL, s), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(bus_.Registers[22], 200);
  // Switching off writes 0 to register 21 with function 6, a single holding register rather than a
  // coil.
  ASSERT_EQ(device->PowerStateSet(SAHPI_POWER_OFF), SA_OK);
  EXPECT_EQ(bus_.Registers[21], 0);
  const auto writes = bus_.Take();
  ASSERT_EQ(writes, (std::vector<Request>{{6, 22, 1, {}}, {6, 21, 1, {}}}));

  auto probeSelection = Find(*device, SAHPI_CTRL_RDR, 5);
  EXPECT_EQ(probeSelection->StateNames.size(), 8u);
  SaHpiCtrlStateT d{};
  d.Type = SAHPI_CTRL_TYPE_DISCRETE;
  EXPECT_EQ(probeSelection->SetControlValue(SAHPI_CTRL_MODE_MANUAL, d), SA_ERR_HPI_INVALID_DATA);
  // Starts as manual, so the automatic mode expected below must have been filled in by the call.
  SaHpiCtrlModeT mode = SAHPI_CTRL_MODE_MANUAL;
  ASSERT_EQ(probeSelection->GetControlValue(&mode, &d), SA_OK);
  EXPECT_EQ(mode, SAHPI_CTRL_MODE_AUTO);
  EXPECT_EQ(d.StateUnion.Discrete, 2u);
}

// ---- the harness on a libmodbus RTU peer ----

class Qhv30OnRtuPeer : public ::testing::Test {
 protected:
  // The order matters: the peer must be listening before the first request, and the device link
  // must exist before Init is given its path.
  void SetUp() override {
    ASSERT_TRUE(server_.WaitFor("listening")) << server_.Output();
    root_.Link("/dev/ttymxc1", pair_.A());
    ASSERT_TRUE(modbus_.Init("/dev/ttymxc1:3", "19200:E:8:1", nullptr, nullptr, map_, true));
  }
  // Searches the peer's whole output so far. It shows that a request arrived at least once, not
  // how often or in which order.
  bool Seen(const std::string& request) { return server_.Output().find(request) != std::string::npos; }
  std::string Field(SaHpiIdrFieldTypeT type) {
    SaHpiIdrFieldT field{};
    SaHpiEntryIdT next = 0;
    if (modbus_.saHpiIdrFieldGet(0, 0, 0, 0, type, SAHPI_FIRST_ENTRY, &next, &field) != SA_OK) return "<none>";
    return HpiTextBufferString(field.Field);
  }

  // The declaration order is needed: the pty pair uses the root's path, and the peer uses the
  // pair's far end. Destruction runs in reverse, so the subsystem goes first and the root
  // directory last.
  modbustest::ModbusRoot root_;
  modbustest::SocatPair pair_{root_.path()};
  modbustest::Child server_{{modbustest::PeerProgram(), "rtu", pair_.B(), "5", "QHV30"}, root_.path() + "/rtu.log"};
  cAmbModbusDeviceMapConfig map_;
  cAmbModbusSubsystem modbus_;
};

TEST_F(Qhv30OnRtuPeer, ProbedAddedUpdatedReadAndSet) {
  // Sets the error bit over the wire, so the update below picks it up for sensor 17.
  ASSERT_TRUE(modbus_.WriteSingleRegister(1, 5, 81, 1));
  bool timedOut = true;
  auto device = cAmbModbusDeviceKRN30::Probe(&modbus_, 1, 5, false, timedOut);
  ASSERT_NE(device, nullptr) << server_.Output();
  EXPECT_FALSE(timedOut);
  ASSERT_TRUE(modbus_.AddDevice(device, cAmbLocalSubsystem::kAnyIndex));
  // Fills the values that the sensor readings further down return.
  ASSERT_TRUE(device->UpdateSignals(modbus_.Lock()));
  // The trailing blank ends the number, so quantity=9 cannot match a longer value such as 90.
  for (const char* read : {"function=3 address=33 quantity=9 ", "function=3 address=43 quantity=6 ",
                           "function=3 address=81 quantity=26 ", "function=3 address=31 quantity=1 "}) {
    EXPECT_TRUE(Seen(read)) << read << server_.Output();
  }

  SaHpiRptEntryT rpt{};
  // The first device added becomes resource 0, which the calls from here on use.
  ASSERT_EQ(modbus_.saHpiRptEntryGetByResourceId(0, 0, &rpt), SA_OK);
  EXPECT_EQ(HpiTextBufferString(rpt.ResourceTag), "QHV30/1:5");
  EXPECT_EQ(rpt.ResourceCapabilities, 0x4000020Bu);
  EXPECT_EQ(rpt.ResourceInfo.FirmwareMajorRev, 2);
  EXPECT_EQ(rpt.ResourceInfo.FirmwareMinorRev, 5);
  EXPECT_EQ(Field(SAHPI_IDR_FIELDTYPE_MANUFACTURER), "Quenda/Valtrop");
  EXPECT_EQ(Field(SAHPI_IDR_FIELDTYPE_PRODUCT_NAME), "QHV30");
  EXPECT_EQ(Field(SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION), "V2.05");
  EXPECT_EQ(Field(SAHPI_IDR_FIELDTYPE_ASSET_TAG), "1:5");

  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  ASSERT_EQ(modbus_.saHpiSensorReadingGet(0, 0, 17, &reading, &state), SA_OK);
  EXPECT_EQ(state, 0x0001);
  ASSERT_EQ(modbus_.saHpiSensorReadingGet(0, 0, 2, &reading, &state), SA_OK);
  EXPECT_DOUBLE_EQ(reading.Value.SensorFloat64, 21.5);

  SaHpiCtrlStateT s{};
  s.Type = SAHPI_CTRL_TYPE_ANALOG;
  s.StateUnion.Analog = 20;
  // The same rules as on the in-memory bus, now through the HPI calls: 20 arrives as 200, and 31
  // is refused.
  ASSERT_EQ(modbus_.saHpiControlSet(0, 0, 2, SAHPI_CTRL_MODE_MANUAL, &s), SA_OK);
  EXPECT_TRUE(Seen("function=6 address=22 value=200 ")) << server_.Output();
  s.StateUnion.Analog = 31;
  EXPECT_EQ(modbus_.saHpiControlSet(0, 0, 2, SAHPI_CTRL_MODE_MANUAL, &s), SA_ERR_HPI_INVALID_PARAMS);
  ASSERT_EQ(modbus_.saHpiResourcePowerStateSet(0, 0, SAHPI_POWER_OFF), SA_OK);
  EXPECT_TRUE(Seen("function=6 address=21 value=0 ")) << server_.Output();

  // Seven fans: the fan group grows to 43..49 on the wire too.
  ASSERT_TRUE(modbus_.WriteSingleRegister(1, 5, 12, 7));
  // This second device is never added to the subsystem; its update is called directly.
  auto seven = cAmbModbusDeviceKRN30::Probe(&modbus_, 1, 5, true, timedOut);
  ASSERT_NE(seven, nullptr);
  ASSERT_TRUE(seven->UpdateSignals(modbus_.Lock()));
  EXPECT_TRUE(Seen("function=3 address=43 quantity=7 ")) << server_.Output();
}

}  // namespace
