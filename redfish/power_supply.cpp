/*
 * Writes a power supply as one array member and keeps its list of related entities. The relation
 * to a chassis has two sides: the weak pointers in relatedItems_ and the chassis's own PoweredBy
 * list. AddRelatedItem and RemoveRelatedItem work on the first, Unlink on the second.
 */
#include "redfish/power_supply.h"

#include <algorithm>

#include "redfish/chassis.h"

namespace {

// Both tables are indexed by the header's enums, so their order must match: DCNeg48V is 4 and
// picks the fifth text.
const char* const kPowerSupplyTypeNames[] = {"Unknown", "AC", "DC", "ACorDC"};
const char* const kLineInputVoltageTypeNames[] = {
    "Unknown", "ACLowLine", "ACMidLine", "ACHighLine", "DCNeg48V",   "DC380V",
    "AC120V",  "AC240V",    "AC277V",    "ACandDCWideRange", "ACWideRange", "DC240V"};

}  // namespace

PowerSupply::PowerSupply(std::weak_ptr<RedfishEntity> power) : RedfishReferenceableObject(std::move(power)) {
  Name = "Power Supply";
}

Json PowerSupply::Serialize(const HttpContextPtr& context) {
  Json body = RedfishReferenceableObject::Serialize(context);
  body["PowerSupplyType"] = EnumToJson(kPowerSupplyTypeNames, PowerSupplyType);
  body["LineInputVoltageType"] = EnumToJson(kLineInputVoltageTypeNames, LineInputVoltageType);
  body["LineInputVoltage"] = LineInputVoltage;
  body["PowerCapacityWatts"] = PowerCapacityWatts;
  body["LastPowerOutputWatts"] = LastPowerOutputWatts;
  body["Manufacturer"] = Manufacturer;
  body["Model"] = Model;
  body["FirmwareVersion"] = FirmwareVersion;
  body["SerialNumber"] = SerialNumber;
  body["PartNumber"] = PartNumber;
  body["SparePartNumber"] = SparePartNumber;
  body["Status"] = status_.Get(context);
  Json related = Json::Array();
  for (const std::weak_ptr<RedfishEntity>& entity : relatedItems_) related.push_back(GetOdataReferenceWeak(entity));
  body["RelatedItem"] = std::move(related);
  return body;
}

void PowerSupply::AddRelatedItem(const std::shared_ptr<RedfishEntity>& entity) { relatedItems_.push_back(entity); }

void PowerSupply::RemoveRelatedItem(const RedfishEntity* entity) {
  // A null pointer would otherwise equal the lock() of an expired entry and erase that entry.
  if (entity == nullptr) return;
  auto it = std::find_if(relatedItems_.begin(), relatedItems_.end(),
                         [&](const std::weak_ptr<RedfishEntity>& e) { return e.lock().get() == entity; });
  // Erases one entry, so an entity added twice stays related once.
  if (it != relatedItems_.end()) relatedItems_.erase(it);
}

void PowerSupply::Unlink() {
  // The cast gives null both for an entity that is gone and for one that is not a Chassis; both
  // are passed over.
  for (const std::weak_ptr<RedfishEntity>& entity : relatedItems_)
    if (const auto chassis = std::dynamic_pointer_cast<Chassis>(entity.lock())) chassis->RemovePoweredBy(this);
}
