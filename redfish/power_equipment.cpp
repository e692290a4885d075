/*
 * Builds the JSON and the child lookup of the power equipment resource from collection pointers
 * that the backend sets. Navigate and Serialize read the same four pointers, so a collection left
 * unset is neither reachable nor listed.
 */
#include "redfish/power_equipment.h"

Json PowerEquipment::Links::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  body["ManagedBy"] = GetOdataReferencesWeak(managedBy_);
  return body;
}

void PowerEquipment::Links::SetManagedBy(const std::vector<std::shared_ptr<RedfishEntity>>& managers) {
  // The shared pointers become weak ones here, so listing a manager does not keep it alive.
  managedBy_.assign(managers.begin(), managers.end());
}

PowerEquipment::PowerEquipment() {
  Id = "PowerEquipment";
  Name = "PowerEquipment";
  Description = "Power Equipment";
}

std::shared_ptr<PowerEquipment> PowerEquipment::Instance() {
  // A function-local static is initialised once even when several threads make the first call;
  // later calls return the same object.
  static const std::shared_ptr<PowerEquipment> instance = std::make_shared<PowerEquipment>();
  return instance;
}

std::shared_ptr<RedfishObject> PowerEquipment::Navigate(const std::string& segment) {
  if (segment == "FloorPDUs") return FloorPDUs;
  if (segment == "RackPDUs") return RackPDUs;
  if (segment == "Switchgear") return Switchgear;
  if (segment == "TransferSwitches") return TransferSwitches;
  if (segment == "Actions") return EmbeddedObject(*this, actions_);
  return nullptr;
}

Json PowerEquipment::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  const std::pair<const char*, std::shared_ptr<RedfishEntity>> collections[] = {
      {"FloorPDUs", FloorPDUs}, {"RackPDUs", RackPDUs}, {"Switchgear", Switchgear}, {"TransferSwitches", TransferSwitches}};
  for (const auto& [key, collection] : collections)
    if (collection) body[key] = GetOdataReference(collection);
  body["Links"] = links_.Get(context);
  body["Actions"] = actions_.Get(context);
  return body;
}
