/*
 * Turns a chassis into its JSON body and the path segments below it, and keeps the links between
 * it and its neighbours consistent. Setters hang the sub-resources on the chassis, Serialize
 * refers to those that are set, and Navigate hands them out by segment. Links are weak references,
 * so being listed here keeps no neighbour alive; Unlink visits the neighbours to take out the
 * entries that name this chassis. The identity texts, power state and status are read under
 * propertiesMutex_, while the links and child pointers are read outside it.
 */
#include "redfish/chassis.h"

#include <algorithm>

#include "redfish/computer_system.h"
#include "redfish/http_listener.h"
#include "redfish/manager.h"
#include "redfish/power.h"
#include "redfish/thermal.h"

namespace {

// A name's position is its enum value, so an entry can be neither moved nor dropped alone:
// RackMount is 4, Module 15 and Other 17 in ChassisTypeValue, which are the positions of the same
// names here.
const char* const kChassisTypeNames[] = {"Rack",    "Blade", "Enclosure", "StandAlone", "RackMount", "Card",
                                         "Cartridge", "Row", "Pod",       "Expansion",  "Sidecar",   "Zone",
                                         "Sled",    "Shelf", "Drawer",    "Module",     "Component", "Other"};
const char* const kPowerStateNames[] = {"On", "Off", "PoweringOn", "PoweringOff"};
const char* const kIndicatorLEDNames[] = {"Unknown", "Lit", "Blinking", "Off"};

// Removes the first entry that refers to `object` (the order of the rest
// stays); nothing when it is not listed.
template <class T>
void EraseFirst(std::vector<std::weak_ptr<T>>& list, const T* object) {
  // An expired entry locks to null and so never matches a live object; it stays in the list. The
  // object must still be owned by a shared_ptr for its own entry to be found.
  auto it = std::find_if(list.begin(), list.end(), [&](const std::weak_ptr<T>& e) { return e.lock().get() == object; });
  if (it != list.end()) list.erase(it);
}

}  // namespace

Json Chassis::Links::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  if (!Contains.empty()) body["Contains"] = GetOdataReferencesWeak(Contains);
  // Locked once and used through that pointer, so the container cannot go away between the test
  // and the reference.
  if (std::shared_ptr<Chassis> container = ContainedBy.lock()) body["ContainedBy"] = GetOdataReference(container);
  if (!PoweredBy.empty()) body["PoweredBy"] = GetOdataReferencesWeak(PoweredBy);
  if (!ManagedBy.empty()) body["ManagedBy"] = GetOdataReferencesWeak(ManagedBy);
  if (!ManagersInChassis.empty()) body["ManagersInChassis"] = GetOdataReferencesWeak(ManagersInChassis);
  if (!ComputerSystems.empty()) body["ComputerSystems"] = GetOdataReferencesWeak(ComputerSystems);
  return body;
}

// A collection that is not set gives the same empty pointer as an unknown segment.
std::shared_ptr<RedfishObject> ChassisOem::Navigate(const std::string& segment) {
  if (segment == "Effecters") return Effecters;
  if (segment == "VirtualEffecters") return VirtualEffecters;
  return nullptr;
}

Json ChassisOem::Serialize(const HttpContextPtr& context) {
  Json body = SerializeTyped(context);
  if (Effecters) body["Effecters"] = GetOdataReference(Effecters);
  if (VirtualEffecters) body["VirtualEffecters"] = GetOdataReference(VirtualEffecters);
  return body;
}

Chassis::Chassis() { Name = "Chassis"; }

std::shared_ptr<RedfishObject> Chassis::Navigate(const std::string& segment) {
  if (segment == "Thermal") return thermal_;
  if (segment == "Power") return power_;
  if (segment == "Sensors") return sensors_;
  if (segment == "Oem") return EmbeddedObject(*this, oem_);
  return nullptr;
}

Json Chassis::Serialize(const HttpContextPtr& context) {
  Json body;
  {
    // Held for this block only. It keeps a refresh from changing one property while the others are
    // being copied into the body.
    const std::unique_lock<std::mutex> lock = LockOrDefer(propertiesMutex_);
    body = RedfishResource::Serialize(context);
    body["ChassisType"] = EnumToJson(kChassisTypeNames, ChassisType);
    body["Manufacturer"] = Manufacturer;
    body["Model"] = Model;
    body["SKU"] = SKU;
    body["SerialNumber"] = SerialNumber;
    body["PartNumber"] = PartNumber;
    body["AssetTag"] = AssetTag;
    body["IndicatorLED"] = EnumToJson(kIndicatorLEDNames, IndicatorLED);
    body["PowerState"] = EnumToJson(kPowerStateNames, PowerState);
    body["Status"] = status_.Get(context);
  }
  // A child that is not set leaves its key out instead of writing null, in line with Navigate,
  // which returns an empty pointer for it.
  if (thermal_) body["Thermal"] = GetOdataReference(thermal_);
  if (power_) body["Power"] = GetOdataReference(power_);
  if (sensors_) body["Sensors"] = GetOdataReference(sensors_);
  body["Oem"] = oem_.Get(context);
  body["Links"] = links_.Get(context);
  return body;
}

void Chassis::SetStatus(const Status& status) {
  // The comparison and the copy inside Set both touch status_, so the lock spans the whole call.
  std::lock_guard<std::mutex> lock(propertiesMutex_);
  status_.Set(*this, status);
}

std::string Chassis::GetNameLocked() const {
  // The returned copy is made before the lock is released, so the caller holds a text that no
  // refresh can change.
  const std::unique_lock<std::mutex> lock = LockOrDefer(propertiesMutex_);
  return Name;
}

void Chassis::SetThermal(std::shared_ptr<Thermal> thermal) {
  thermal_ = std::move(thermal);
  SetModifyFlag(false, false);
}

void Chassis::SetPower(std::shared_ptr<Power> power) {
  power_ = std::move(power);
  SetModifyFlag(false, false);
}

void Chassis::SetSensors(std::shared_ptr<SensorCollection> sensors) {
  sensors_ = std::move(sensors);
  SetModifyFlag(false, false);
}

std::shared_ptr<ChassisOem> Chassis::FindOem() const {
  // The cast yields null both when nothing is registered under "Quenda" and when the entry is of
  // another class.
  return std::dynamic_pointer_cast<ChassisOem>(oem_.Find("Quenda"));
}

// An entry of another class under "Quenda" is left alone (empty result).
std::shared_ptr<ChassisOem> Chassis::MakeOem() {
  if (!oem_.Find("Quenda")) oem_.Register("Quenda", std::make_shared<ChassisOem>());
  return FindOem();
}

void Chassis::SetEffecters(std::shared_ptr<EffecterCollection> effecters) {
  // When "Quenda" belongs to another class, MakeOem returns null and the collection is not stored;
  // GetEffecters then returns null as well.
  if (std::shared_ptr<ChassisOem> oem = MakeOem()) oem->Effecters = std::move(effecters);
}

void Chassis::SetVirtualEffecters(std::shared_ptr<RedfishResource> effecters) {
  if (std::shared_ptr<ChassisOem> oem = MakeOem()) oem->VirtualEffecters = std::move(effecters);
}

std::shared_ptr<EffecterCollection> Chassis::GetEffecters() const {
  const std::shared_ptr<ChassisOem> oem = FindOem();
  return oem ? oem->Effecters : nullptr;
}

std::shared_ptr<RedfishResource> Chassis::GetVirtualEffecters() const {
  const std::shared_ptr<ChassisOem> oem = FindOem();
  return oem ? oem->VirtualEffecters : nullptr;
}

void Chassis::AddContained(const std::shared_ptr<Chassis>& contained) {
  // shared_from_this needs this chassis to be owned by a shared_ptr already, so the call cannot be
  // made from a constructor.
  contained->links_.ContainedBy = std::static_pointer_cast<Chassis>(shared_from_this());
  links_.Contains.push_back(contained);
  contained->SetModifyFlag(false, false);
  SetModifyFlag(false, false);
}

void Chassis::AddPoweredBy(const std::shared_ptr<PowerSupply>& supply) {
  // Entries are not compared: a supply added twice is listed twice, and RemovePoweredBy takes out
  // one entry per call.
  links_.PoweredBy.push_back(supply);
  SetModifyFlag(false, false);
}

void Chassis::RemovePoweredBy(const PowerSupply* supply) {
  EraseFirst(links_.PoweredBy, supply);
  SetModifyFlag(false, false);
}

// Has to run while a shared_ptr still holds the chassis. In a destructor the neighbours' weak
// references to it would have expired, and EraseFirst would find nothing to remove.
void Chassis::Unlink() {
  if (thermal_) thermal_->Unlink();
  if (power_) power_->Unlink();
  for (const std::weak_ptr<PowerSupply>& entry : links_.PoweredBy)
    if (std::shared_ptr<PowerSupply> supply = entry.lock()) supply->RemoveRelatedItem(this);
  for (const std::weak_ptr<Chassis>& entry : links_.Contains) {
    if (std::shared_ptr<Chassis> contained = entry.lock()) {
      // Only the contained chassis' side is cleared. This chassis' own Contains is being iterated
      // and is left as it is.
      contained->links_.ContainedBy.reset();
      contained->SetModifyFlag(false, false);
    }
  }
  if (std::shared_ptr<Chassis> container = links_.ContainedBy.lock()) {
    EraseFirst(container->links_.Contains, this);
    container->SetModifyFlag(false, false);
  }
  // A manager would otherwise list a null entry, which the schema refuses.
  for (const std::weak_ptr<Manager>& entry : links_.ManagedBy) {
    if (std::shared_ptr<Manager> manager = entry.lock()) {
      EraseFirst(manager->GetLinks().ManagerForChassis, this);
      manager->SetModifyFlag(false, false);
    }
  }
}
