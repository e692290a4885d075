/*
 * Holds the voltages and power supplies of one chassis and writes them as numbered arrays into a
 * single body. Every change of membership goes through the shared numbering helpers first and
 * SetModifyFlag second, so the flag is set once the list is already in its new state.
 */
#include "redfish/power.h"

Power::Power(std::weak_ptr<RedfishEntity> chassis) : chassis_(std::move(chassis)) {
  Id = "Power";
  Name = "Power";
}

std::string Power::GetOdataId() const {
  const std::shared_ptr<RedfishEntity> chassis = chassis_.lock();
  return chassis ? chassis->GetOdataId() + "/" + Id : std::string();
}

Json Power::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  body["PowerControl"] = Json::Array();
  body["Voltages"] = NumberedJson(voltages_, context);
  body["PowerSupplies"] = NumberedJson(supplies_, context);
  return body;
}

void Power::AddVoltage(std::shared_ptr<Voltage> voltage) {
  AppendNumbered(voltages_, std::move(voltage));
  SetModifyFlag(false, false);
}

void Power::AddPowerSupply(std::shared_ptr<PowerSupply> supply) {
  AppendNumbered(supplies_, std::move(supply));
  SetModifyFlag(false, false);
}

void Power::RemoveVoltage(const std::shared_ptr<Voltage>& voltage) {
  RemoveNumbered(voltages_, voltage);
  SetModifyFlag(false, false);
}

void Power::Unlink() {
  // Only the supplies' links elsewhere are dropped; supplies_ keeps its entries.
  for (const std::shared_ptr<PowerSupply>& supply : supplies_) supply->Unlink();
}
