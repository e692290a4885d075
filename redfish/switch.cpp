/*
 * Builds the JSON of a switch, derives its "@odata.id" from the parent and resolves its log
 * services. The parent, the chassis and the managers are held by weak references, so the switch
 * does not keep them alive and has to lock a reference before using it.
 */
#include "redfish/switch.h"

namespace {

// In the order of SwitchTypeValue; a new type needs its name at the same position.
const char* const kSwitchTypeNames[] = {"UpstreamSwitch",   "DownstreamSwitch",    "InterswitchSwitch",
                                        "ManagementSwitch", "BidirectionalSwitch", "UnconfiguredSwitch"};
const char* const kPowerStateNames[] = {"Unknown", "On", "Off", "PoweringOn", "PoweringOff"};

}  // namespace

Json Switch::Links::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  body["ManagedBy"] = GetOdataReferencesWeak(ManagedBy);
  // The locked pointer keeps the chassis alive from the test to the end of the statement.
  if (std::shared_ptr<RedfishEntity> chassis = Chassis.lock()) body["Chassis"] = GetOdataReference(chassis);
  return body;
}

Switch::Switch(std::weak_ptr<RedfishEntity> parent) : parent_(std::move(parent)) { Name = "Switch"; }

std::string Switch::GetOdataId() const {
  const std::shared_ptr<RedfishEntity> parent = parent_.lock();
  // A parent at "/a" and the Id "2" give "/a/Switches/2".
  return parent ? parent->GetOdataId() + "/Switches/" + Id : std::string();
}

std::shared_ptr<RedfishObject> Switch::Navigate(const std::string& segment) {
  return segment == "LogServices" ? LogServices : nullptr;
}

Json Switch::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  body["SwitchType"] = EnumToJson(kSwitchTypeNames, SwitchType);
  body["Manufacturer"] = Manufacturer;
  body["Model"] = Model;
  body["SKU"] = SKU;
  body["SerialNumber"] = SerialNumber;
  body["PartNumber"] = PartNumber;
  body["AssetTag"] = AssetTag;
  body["DomainID"] = DomainID;
  body["IsManaged"] = IsManaged;
  body["TotalSwitchWidth"] = TotalSwitchWidth;
  body["PowerState"] = EnumToJson(kPowerStateNames, PowerState);
  body["LogServices"] = GetOdataReference(LogServices);
  body["Links"] = links_.Get(context);
  body["Status"] = status.Get(context);
  return body;
}
