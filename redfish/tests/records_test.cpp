// The records of sensor and control RDRs on a chassis, without a
// controller: what each publishes by the sensor's or control's type, how a
// removal renumbers the members left, and how a changed RDR renames them.
#include <cstring>

#include <gtest/gtest.h>

#include "redfish/backend/ambc_effecter.h"
#include "redfish/backend/hpi_backend.h"
#include "redfish/backend/hpi_effecter_record.h"
#include "redfish/backend/hpi_sensor_record.h"
#include "redfish/chassis.h"
#include "redfish/power.h"
#include "redfish/tests/scripted_sources.h"
#include "redfish/thermal.h"

namespace {

// Drives HpiSensorRecord and HpiEffecterRecord directly with hand-built RDRs on one shared
// chassis. Attach publishes a sensor or effecter, Update hands over a changed RDR, and Detach
// takes the entry out again. The checks mostly read the chassis' collections, its Thermal and its
// Power, so they see what a client of the chassis would see. A collection has to be set on the
// chassis before a record is attached, or there is nowhere to publish. The backend exists only
// because a resource needs one; its hooks do nothing.
class IdleBackend : public HpiRedfishBackend {
 protected:
  std::unique_ptr<HpiResource> CreateResource(const SaHpiRptEntryT&) override { return nullptr; }
  bool OnInit() override { return true; }
  bool OnDiscovered() override { return true; }
  void OnStop() override {}
};

// A resource shown by a chassis the test holds.
class ChassisResource : public HpiResource {
 public:
  // Shares the test's own Chassis, so a later change such as SetThermal(nullptr) is seen by
  // records through GetChassis.
  ChassisResource(HpiRedfishBackend& backend, std::shared_ptr<Chassis> chassis)
      : HpiResource(backend, SaHpiRptEntryT{}), chassis_(std::move(chassis)) {}
  std::shared_ptr<Chassis> GetChassis() const override { return chassis_; }

 private:
  std::shared_ptr<Chassis> chassis_;
};

// The text must fit in IdString.Data and its size in 8 bits. No terminator is written: DataLength
// alone ends the text, so "Lamp" (4) may overwrite a longer name whose tail stays behind.
void SetIdText(SaHpiRdrT& rdr, const std::string& text) {
  rdr.IdString.DataType = SAHPI_TL_TYPE_TEXT;
  rdr.IdString.DataLength = static_cast<SaHpiUint8T>(text.size());
  std::memcpy(rdr.IdString.Data, text.data(), text.size());
}

// Fields not set here stay zero. `supported` false describes a sensor without readings.
SaHpiRdrT SensorRdr(SaHpiSensorNumT number, SaHpiSensorTypeT type, const std::string& name, bool supported = true) {
  SaHpiRdrT rdr{};
  rdr.RdrType = SAHPI_SENSOR_RDR;
  rdr.RdrTypeUnion.SensorRec.Num = number;
  rdr.RdrTypeUnion.SensorRec.Type = type;
  rdr.RdrTypeUnion.SensorRec.DataFormat.IsSupported = supported ? SAHPI_TRUE : SAHPI_FALSE;
  SetIdText(rdr, name);
  return rdr;
}

class Records : public ::testing::Test {
 protected:
  void SetUp() override {
    chassis_->SetId("1000");
    chassis_->SetName("Sensor Module");
    chassis_->SetSensors(std::make_shared<SensorCollection>(chassis_));
  }
  std::unique_ptr<HpiSensorRecord> Sensor(const SaHpiRdrT& rdr) {
    auto record = std::make_unique<HpiSensorRecord>(resource_, rdr, std::make_shared<redfishtest::ScriptedSource>());
    record->Attach();
    return record;
  }
  // Keeps the collection's order, so comparisons check order as well as content.
  std::vector<std::string> SensorIds() {
    std::vector<std::string> ids;
    for (const auto& s : chassis_->GetSensors()->Members()) ids.push_back(s->GetId());
    return ids;
  }

  // Declaration order matters: resource_ is built from backend_ and chassis_, and is destroyed
  // before them.
  IdleBackend backend_;
  std::shared_ptr<Chassis> chassis_ = std::make_shared<Chassis>();
  ChassisResource resource_{backend_, chassis_};
};

TEST_F(Records, SensorsGetTheMemberOfTheirType) {
  auto temperature = Sensor(SensorRdr(1, SAHPI_TEMPERATURE, "Inlet"));
  // The Thermal and Power are made by the first sensor that needs them.
  ASSERT_NE(chassis_->GetThermal(), nullptr);
  EXPECT_EQ(chassis_->GetPower(), nullptr);
  auto fan = Sensor(SensorRdr(2, SAHPI_FAN, "Fan 1"));
  auto voltage = Sensor(SensorRdr(3, SAHPI_VOLTAGE, "Supply"));
  // Same type as "Supply"; only IsSupported differs, so that alone keeps it out of Power.
  auto detector = Sensor(SensorRdr(4, SAHPI_VOLTAGE, "Detector", false));
  auto current = Sensor(SensorRdr(5, SAHPI_CURRENT, "Current"));
  auto second = Sensor(SensorRdr(6, SAHPI_TEMPERATURE, "Outlet"));
  // Ids here are the sensor numbers, and sensors without a Thermal or Power member are listed too.
  EXPECT_EQ(SensorIds(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));

  // A plain reference, usable only while something holds the Thermal; it is not read after
  // SetThermal(nullptr) below.
  const Thermal& thermal = *chassis_->GetThermal();
  ASSERT_EQ(thermal.Temperatures().size(), 2u);
  EXPECT_EQ(thermal.Temperatures()[0], temperature->GetMember());
  // Temperatures and fans get the chassis' name and a dot in front; the voltage below keeps its
  // bare "Supply".
  EXPECT_EQ(thermal.Temperatures()[0]->GetName(), "Sensor Module.Inlet");
  // A member's id is its position: "Outlet" is sensor 6 but the second temperature, hence "1".
  EXPECT_EQ(thermal.Temperatures()[1]->GetId(), "1");
  ASSERT_EQ(thermal.Fans().size(), 1u);
  EXPECT_EQ(thermal.Fans()[0]->GetName(), "Sensor Module.Fan 1");
  ASSERT_NE(chassis_->GetPower(), nullptr);
  ASSERT_EQ(chassis_->GetPower()->Voltages().size(), 1u);
  EXPECT_EQ(chassis_->GetPower()->Voltages()[0]->GetName(), "Supply");
  EXPECT_EQ(detector->GetMember(), nullptr);  // no readings: no Voltage
  EXPECT_EQ(current->GetMember(), nullptr);
  EXPECT_EQ(temperature->GetMember()->GetSource(), temperature->GetSource());

  // A rename drops the chassis' name from the member.
  SaHpiRdrT renamed = SensorRdr(6, SAHPI_TEMPERATURE, "Exhaust");
  second->Update(renamed);
  EXPECT_EQ(second->GetSensor()->GetName(), "Exhaust");
  EXPECT_EQ(second->GetMember()->GetName(), "Exhaust");

  temperature->Detach();
  EXPECT_EQ(thermal.Temperatures().size(), 1u);
  // With "Inlet" gone from position 0, the remaining temperature moves from "1" to "0".
  EXPECT_EQ(second->GetMember()->GetId(), "0");
  fan->Detach();
  voltage->Detach();
  EXPECT_TRUE(thermal.Fans().empty());
  EXPECT_TRUE(chassis_->GetPower()->Voltages().empty());
  // Unlike the Thermal members, the sensors left keep their ids.
  EXPECT_EQ(SensorIds(), (std::vector<std::string>{"4", "5", "6"}));
  // A member whose Thermal the chassis no longer holds is left alone.
  chassis_->SetThermal(nullptr);
  // Sensor 6 must still leave the sensor collection, although its Thermal is gone.
  second->Detach();
  EXPECT_EQ(SensorIds(), (std::vector<std::string>{"4", "5"}));
}

TEST_F(Records, ControlsArePublishedInTheChassisEffecters) {
  SaHpiRdrT rdr{};
  rdr.RdrType = SAHPI_CTRL_RDR;
  rdr.RdrTypeUnion.CtrlRec.Num = 400;
  rdr.RdrTypeUnion.CtrlRec.Type = SAHPI_CTRL_TYPE_ANALOG;
  SetIdText(rdr, "Outlet 3: Power Control");
  auto source = std::make_shared<AmbcEffecter>(0, 1000, rdr);
  // A chassis without an effecter collection publishes nothing.
  HpiEffecterRecord unpublished(resource_, rdr, source);
  unpublished.Attach();
  EXPECT_EQ(unpublished.GetEffecter(), nullptr);
  // Detach must also cope with a record that never published an effecter.
  unpublished.Detach();

  chassis_->SetEffecters(std::make_shared<EffecterCollection>(chassis_));
  HpiEffecterRecord record(resource_, rdr, source);
  record.Attach();
  const auto effecter = chassis_->GetEffecters()->FindMember("400");
  ASSERT_NE(effecter, nullptr);
  EXPECT_EQ(effecter, record.GetEffecter());
  EXPECT_EQ(effecter->GetName(), "Outlet 3: Power Control");
  EXPECT_EQ(effecter->GetSource(), source);

  // A changed RDR reaches the source (here its unit) and the name.
  rdr.RdrTypeUnion.CtrlRec.OutputType = SAHPI_SU_VOLTS << 8;
  SetIdText(rdr, "Lamp");
  std::string units;
  // The source still has no unit: editing the local rdr changes nothing until Update passes it on.
  EXPECT_FALSE(source->GetValueUnits(units));
  record.Update(rdr);
  EXPECT_TRUE(source->GetValueUnits(units));
  EXPECT_EQ(units, "Volts");
  // Read through the pointer fetched before Update, so the rename has to happen on the published
  // effecter itself, not on a replacement.
  EXPECT_EQ(effecter->GetName(), "Lamp");

  record.Detach();
  EXPECT_EQ(chassis_->GetEffecters()->FindMember("400"), nullptr);
}

}  // namespace
