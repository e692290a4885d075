/*
 * Publishes a sensor RDR in the Redfish tree and takes it out again. Attach builds the Sensor and,
 * for temperatures, fans and voltages with readings, a second member under Thermal or Power; both
 * share source_, so they show the same data. Update and Detach then work on the pointers that
 * Attach left in sensor_ and member_, either of which may be empty.
 */
#include "redfish/backend/hpi_sensor_record.h"

#include "common/hpi_text.h"
#include "redfish/chassis.h"
#include "redfish/power.h"
#include "redfish/thermal.h"

namespace {

// The first temperature or fan of a chassis creates its Thermal, and later ones share it.
std::shared_ptr<Thermal> ThermalOf(const std::shared_ptr<Chassis>& chassis) {
  if (!chassis->GetThermal()) chassis->SetThermal(std::make_shared<Thermal>(chassis));
  return chassis->GetThermal();
}

std::shared_ptr<Power> PowerOf(const std::shared_ptr<Chassis>& chassis) {
  if (!chassis->GetPower()) chassis->SetPower(std::make_shared<Power>(chassis));
  return chassis->GetPower();
}

// A member made for `owner` with the record's source and `name`.
template <class M, class O>
std::shared_ptr<M> MakeMember(const std::shared_ptr<O>& owner, const std::shared_ptr<SensorSource>& source,
                              const std::string& name) {
  auto member = std::make_shared<M>(owner);
  member->SetSource(source);
  member->SetName(name);
  return member;
}

}  // namespace

void HpiSensorRecord::Attach() {
  const std::shared_ptr<Chassis> chassis = resource_.GetChassis();
  if (!chassis) return;
  const std::string name = HpiTextBufferString(rdr_.IdString);
  sensor_ = std::make_shared<Sensor>(chassis);
  sensor_->SetId(std::to_string(rdr_.RdrTypeUnion.SensorRec.Num));
  sensor_->SetName(name);
  sensor_->SetSource(source_);
  // Without a collection the Sensor is still made and kept, and the typed member is still
  // attached.
  if (const std::shared_ptr<SensorCollection> sensors = chassis->GetSensors()) sensors->AddMember(sensor_);
  AttachMember(chassis, name);
  sensor_->SetModifyFlag(false, false);
}

void HpiSensorRecord::AttachMember(const std::shared_ptr<Chassis>& chassis, const std::string& name) {
  const SaHpiSensorRecT& record = rdr_.RdrTypeUnion.SensorRec;
  switch (record.Type) {
    case SAHPI_TEMPERATURE: {
      const std::shared_ptr<Thermal> thermal = ThermalOf(chassis);
      // The chassis name is put in front, so "Inlet" in a chassis "Rack1" becomes "Rack1.Inlet".
      // Fans are named the same way, but voltages keep the bare name.
      auto temperature = MakeMember<Temperature>(thermal, source_, chassis->GetNameLocked() + "." + name);
      thermal->AddTemperature(temperature);
      member_ = temperature;
      break;
    }
    case SAHPI_FAN: {
      const std::shared_ptr<Thermal> thermal = ThermalOf(chassis);
      auto fan = MakeMember<Fan>(thermal, source_, chassis->GetNameLocked() + "." + name);
      thermal->AddFan(fan);
      member_ = fan;
      break;
    }
    case SAHPI_VOLTAGE: {
      // Tested before PowerOf, so a voltage sensor without readings does not cause an empty Power
      // to be made.
      if (!record.DataFormat.IsSupported) break;
      const std::shared_ptr<Power> power = PowerOf(chassis);
      auto voltage = MakeMember<Voltage>(power, source_, name);
      power->AddVoltage(voltage);
      member_ = voltage;
      break;
    }
    default: break;
  }
}

// A member whose owner is gone, or is not the kind it was added to, is left
// alone.
void HpiSensorRecord::Detach() {
  // Both pointers stay set after removal; only the links from the collection and from Thermal or
  // Power are cut.
  const std::shared_ptr<Chassis> chassis = resource_.GetChassis();
  if (!chassis) return;
  if (const std::shared_ptr<SensorCollection> sensors = chassis->GetSensors(); sensors && sensor_)
    sensors->RemoveMember(sensor_);
  if (!member_) return;
  // The owner comes from the member itself rather than from the chassis, so removal goes to the
  // object it was made for. member_ has only the base type, so the casts find which list it
  // belongs to.
  const std::shared_ptr<RedfishEntity> owner = member_->GetOwner();
  if (auto fan = std::dynamic_pointer_cast<Fan>(member_)) {
    if (auto thermal = std::dynamic_pointer_cast<Thermal>(owner)) thermal->RemoveFan(fan);
  } else if (auto temperature = std::dynamic_pointer_cast<Temperature>(member_)) {
    if (auto thermal = std::dynamic_pointer_cast<Thermal>(owner)) thermal->RemoveTemperature(temperature);
  } else if (auto voltage = std::dynamic_pointer_cast<Voltage>(member_)) {
    if (auto power = std::dynamic_pointer_cast<Power>(owner)) power->RemoveVoltage(voltage);
  }
}

void HpiSensorRecord::Update(const SaHpiRdrT& rdr) {
  // The comparison needs the old RDR, so rdr_ is replaced only afterwards. An unchanged id text
  // skips SetName, which lets a temperature or fan keep its chassis prefix.
  if (!SameIdText(rdr_.IdString, rdr.IdString)) SetName(HpiTextBufferString(rdr.IdString));
  rdr_ = rdr;
}

void HpiSensorRecord::SetName(const std::string& name) {
  // Empty when Attach has not run or found no chassis. Update still stores the RDR, so a later
  // Attach takes the new name from there.
  if (!sensor_) return;
  sensor_->SetName(name);
  if (member_) member_->SetName(name);
  sensor_->SetModifyFlag(false, false);
}
