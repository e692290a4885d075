/*
 * Builds the body of one piece of power equipment and resolves the path segments below it. The
 * identity texts and the status can change while requests run, so they are copied under
 * propertiesMutex_; the child resources are fixed before publishing and are read without it.
 * Serialize writes references to the same children that Navigate returns, under the same names, so
 * a new child has to be added to both.
 */
#include "redfish/power_distribution.h"

#include <algorithm>

#include "redfish/circuit_collection.h"
#include "redfish/http_listener.h"
#include "redfish/power_distribution_metrics.h"
#include "redfish/sensor_collection.h"

namespace {

// Indexed by EquipmentTypeValue, so both must keep the same order: ManualTransferSwitch is 2 and
// picks the third name.
const char* const kEquipmentTypeNames[] = {"RackPDU", "FloorPDU", "ManualTransferSwitch", "AutomaticTransferSwitch",
                                           "SwitchGear"};

// body[key] = a reference to `object`, when it is assigned.
void PutReference(Json& body, const char* key, const std::shared_ptr<RedfishEntity>& object) {
  // An unassigned child leaves its key out of the body instead of writing null.
  if (object) body[key] = GetOdataReference(object);
}

}  // namespace

Json PowerDistribution::Links::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  body["Chassis"] = GetOdataReferencesWeak(Chassis);
  body["ManagedBy"] = GetOdataReferencesWeak(ManagedBy);
  return body;
}

PowerDistribution::PowerDistribution(std::weak_ptr<RedfishEntity> parent) : parent_(std::move(parent)) {}

std::string PowerDistribution::GetOdataId() const {
  const std::shared_ptr<RedfishEntity> parent = parent_.lock();
  return (parent ? parent->GetOdataId() : std::string()) + "/" + Id;
}

std::shared_ptr<RedfishObject> PowerDistribution::Navigate(const std::string& segment) {
  // A child that was not assigned matches its name and returns null, the same result as an unknown
  // segment.
  const std::pair<const char*, std::shared_ptr<RedfishObject>> children[] = {
      {"Sensors", Sensors}, {"Mains", Mains},     {"Branches", Branches},         {"Feeders", Feeders},
      {"Subfeeds", Subfeeds}, {"Outlets", Outlets}, {"OutletGroups", OutletGroups}, {"Metrics", Metrics}};
  for (const auto& [name, child] : children)
    if (segment == name) return child;
  return segment == "Actions" ? EmbeddedObject(*this, actions_) : nullptr;
}

// UUID and ProductionDate are left out while empty: their schema types
// (UUID pattern, date-time) refuse an empty text.
Json PowerDistribution::Serialize(const HttpContextPtr& context) {
  // Declared outside the block so that the mutex is released before the references and links,
  // which call into other resources, are written.
  Json body;
  {
    const std::unique_lock<std::mutex> lock = LockOrDefer(propertiesMutex_);
    body = RedfishResource::Serialize(context);
    // The table holds pointers, so the texts are read only in the loop below, which must therefore
    // stay inside the locked block.
    const std::pair<const char*, const std::string*> texts[] = {
        {"Model", &Model},     {"Manufacturer", &Manufacturer},       {"SerialNumber", &SerialNumber},
        {"PartNumber", &PartNumber}, {"Version", &Version},           {"FirmwareVersion", &FirmwareVersion},
        {"ProductionDate", &ProductionDate}, {"AssetTag", &AssetTag}, {"UUID", &UUID}};
    for (const auto& [key, text] : texts) body[key] = *text;
    // Every text is written first and these two are taken out again when empty; other empty texts,
    // such as Model, stay in the body as "".
    if (ProductionDate.empty()) body.erase("ProductionDate");
    if (UUID.empty()) body.erase("UUID");
    body["Status"] = status_.Get(context);
  }
  body["EquipmentType"] = EnumToJson(kEquipmentTypeNames, EquipmentType);
  PutReference(body, "Sensors", Sensors);
  PutReference(body, "Mains", Mains);
  PutReference(body, "Branches", Branches);
  PutReference(body, "Feeders", Feeders);
  PutReference(body, "Subfeeds", Subfeeds);
  PutReference(body, "Outlets", Outlets);
  PutReference(body, "OutletGroups", OutletGroups);
  PutReference(body, "Metrics", Metrics);
  body["Links"] = links_.Get(context);
  body["Actions"] = actions_.Get(context);
  return body;
}

Json PowerDistribution::Patch(const HttpContextPtr& context, const Json& body) {
  return PatchWithoutProperties(*this, context, body);
}

void PowerDistribution::AddChassis(const std::shared_ptr<RedfishEntity>& chassis) {
  links_.Chassis.push_back(chassis);
  SetModifyFlag(false, false);
}

void PowerDistribution::RemoveChassis(const RedfishEntity* chassis) {
  // An entry whose chassis is gone locks to null, so it does not match a live `chassis` and stays
  // in the list, where the body shows it as null. If a chassis was added twice, both entries go.
  std::erase_if(links_.Chassis, [&](const std::weak_ptr<RedfishEntity>& e) { return e.lock().get() == chassis; });
  SetModifyFlag(false, false);
}

void PowerDistribution::SetManagedBy(const std::vector<std::shared_ptr<RedfishEntity>>& managers) {
  // The shared pointers are stored as weak ones, so this resource does not keep its managers
  // alive.
  links_.ManagedBy.assign(managers.begin(), managers.end());
}
