/*
 * Turns a host system into JSON and resolves the path segments below it. Serialize starts from the
 * base resource's body, adds the system's own properties and takes status, log services, links and
 * actions through their Get. The system holds its managers and chassis weakly while they list it
 * in return, so Unlink has to clear both sides.
 */
#include "redfish/computer_system.h"

#include "redfish/chassis.h"
#include "redfish/manager.h"

namespace {

// Names are found by position, so the order must follow SystemTypeValue: 2 (OS) gives "OS". The
// two tables below follow their enumerations in the same way.
const char* const kSystemTypeNames[] = {"Physical", "Virtual", "OS", "PhysicallyPartitioned", "VirtuallyPartitioned"};
const char* const kIndicatorLEDNames[] = {"Unknown", "Lit", "Blinking", "Off"};
const char* const kPowerStateNames[] = {"Unknown", "On", "Off", "PoweringOn", "PoweringOff"};

}  // namespace

Json ComputerSystem::Boot::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  body["BootSourceOverrideEnabled"] = BootSourceOverrideEnabled;
  body["BootSourceOverrideTarget"] = BootSourceOverrideTarget;
  body["UEFITargetBootSourceOverride"] = UEFITargetBootSourceOverride;
  return body;
}

Json ComputerSystem::Links::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  if (!ManagedBy.empty()) body["ManagedBy"] = GetOdataReferencesWeak(ManagedBy);
  if (!InChassis.empty()) body["InChassis"] = GetOdataReferencesWeak(InChassis);
  return body;
}

ComputerSystem::ComputerSystem() : actions_(std::make_shared<ComputerSystemActions>(this)) {
  // The action gets a plain pointer because no shared_ptr owns the system yet while its
  // constructor runs.
  actions_->AddAction(std::make_shared<ComputerSystem_Reset>(this));
}

std::shared_ptr<RedfishObject> ComputerSystem::Navigate(const std::string& segment) {
  if (segment == "Actions") return EmbeddedObject(*this, *actions_);
  // Null while nothing is attached, which is the same answer as for an unknown segment.
  if (segment == "LogServices") return LogServices;
  return nullptr;
}

Json ComputerSystem::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  body["Manufacturer"] = Manufacturer;
  body["SystemType"] = EnumToJson(kSystemTypeNames, SystemType);
  // The pairs hold references, so no text is copied; an empty text is still written, as "".
  const std::pair<const char*, const std::string&> texts[] = {
      {"Model", Model},     {"SKU", SKU},   {"SerialNumber", SerialNumber}, {"PartNumber", PartNumber},
      {"AssetTag", AssetTag}, {"UUID", UUID}, {"BiosVersion", BiosVersion},   {"HostName", HostName}};
  for (const auto& [key, text] : texts) body[key] = text;
  body["IndicatorLED"] = EnumToJson(kIndicatorLEDNames, IndicatorLED);
  body["Status"] = status.Get(context);
  body["PowerState"] = EnumToJson(kPowerStateNames, PowerState);
  if (LogServices) body["LogServices"] = LogServices->Get(context);
  body["Links"] = links_.Get(context);
  body["Actions"] = actions_->Get(context);
  return body;
}

void ComputerSystem::Unlink(const std::shared_ptr<ComputerSystem>& system) {
  // Managers or chassis that are already gone fail to lock and are skipped. The loops change only
  // the lists at the far end, so the lists being walked stay intact.
  for (const std::weak_ptr<Manager>& entry : system->links_.ManagedBy)
    if (std::shared_ptr<Manager> manager = entry.lock()) EraseSame(manager->GetLinks().ManagerForServers, system);
  for (const std::weak_ptr<Chassis>& entry : system->links_.InChassis)
    if (std::shared_ptr<Chassis> chassis = entry.lock()) EraseSame(chassis->GetLinks().ComputerSystems, system);
  ComputerSystemCollection::Instance()->EraseMember(system);
}

ComputerSystemCollection::ComputerSystemCollection() {
  Id = "Systems";
  Name = "Computer System Collection";
}

std::shared_ptr<ComputerSystemCollection> ComputerSystemCollection::Instance() {
  static const std::shared_ptr<ComputerSystemCollection> instance = std::make_shared<ComputerSystemCollection>();
  return instance;
}
