/*
 * Turns a manager's fields into its Redfish body and keeps its links to systems and chassis paired
 * on both sides. Serialize writes the plain properties under propertiesMutex_, then adds the
 * enabled consoles, references to the attached children, the links and the actions. The link
 * methods write both ends of a relation, and Remove uses this manager's own lists to find the far
 * ends again. The reset action reaches the virtual Reset through a raw pointer to its manager, so
 * a subclass's override does the work.
 */
#include "redfish/manager.h"

#include "redfish/chassis.h"
#include "redfish/computer_system.h"
#include "redfish/http_listener.h"
#include "redfish/manager_collection.h"

namespace {

// Indexed by the enum's value, so the order must match ManagerTypeValue: a ManagerType of 2 is
// written as "BMC".
const char* const kManagerTypeNames[] = {"ManagementController", "EnclosureManager", "BMC", "RackManager",
                                         "AuxiliaryController"};
const char* const kSerialCommandConnectTypeNames[] = {"SSH", "Telnet", "IPMI", "Oem"};
const char* const kGraphicalConnectTypeNames[] = {"KVMIP", "RDP", "Oem"};

// The two overloads let the template below choose the name table by the enum's type; another
// connect-type enum needs its own overload.
Json ConnectTypeName(Manager::SerialCommandConnectType type) {
  return EnumToJson(kSerialCommandConnectTypeNames, static_cast<int>(type));
}
Json ConnectTypeName(Manager::GraphicalConnectType type) {
  return EnumToJson(kGraphicalConnectTypeNames, static_cast<int>(type));
}

}  // namespace

void Manager_Reset::Invoke(const Json&) { CheckActionResult(manager_->Reset()); }

template <class E>
Json Manager::ManagerServiceWithConnectTypes<E>::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  body["ServiceEnabled"] = ServiceEnabled;
  body["MaxConcurrentSessions"] = MaxConcurrentSessions;
  Json types = Json::Array();
  // A std::set iterates in value order, so IPMI inserted before SSH still gives ["SSH", "IPMI"].
  for (E type : ConnectTypesSupported) types.push_back(ConnectTypeName(type));
  body["ConnectTypesSupported"] = std::move(types);
  return body;
}
// The template's body exists only in this source file, so each enum in use must be instantiated
// here for the console classes to link.
template class Manager::ManagerServiceWithConnectTypes<Manager::SerialCommandConnectType>;
template class Manager::ManagerServiceWithConnectTypes<Manager::GraphicalConnectType>;

Json Manager::Links::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  if (!ManagerForServers.empty()) body["ManagerForServers"] = GetOdataReferencesWeak(ManagerForServers);
  if (!ManagerForChassis.empty()) body["ManagerForChassis"] = GetOdataReferencesWeak(ManagerForChassis);
  if (std::shared_ptr<Chassis> housing = ManagerInChassis.lock()) body["ManagerInChassis"] = GetOdataReference(housing);
  return body;
}

// Works from this manager's own lists: a chassis that names the manager but is not listed here
// would keep its entry. Resources already destroyed fail to lock and are skipped.
void Manager::Links::Detach(const std::shared_ptr<Manager>& manager) {
  for (const std::weak_ptr<ComputerSystem>& entry : ManagerForServers)
    if (std::shared_ptr<ComputerSystem> system = entry.lock()) EraseSame(system->GetLinks().ManagedBy, manager);
  for (const std::weak_ptr<Chassis>& entry : ManagerForChassis)
    if (std::shared_ptr<Chassis> chassis = entry.lock()) EraseSame(chassis->GetLinks().ManagedBy, manager);
  if (std::shared_ptr<Chassis> housing = ManagerInChassis.lock())
    EraseSame(housing->GetLinks().ManagersInChassis, manager);
}

// The raw `this` is needed because no shared_ptr owns the object yet while the constructor runs.
Manager::Manager() : Actions(std::make_shared<ManagerActions>(this)) {
  Actions->AddAction(std::make_shared<Manager_Reset>(this));
}

// A child that was never attached is an empty pointer, so it gives the caller the same result as
// an unknown segment.
std::shared_ptr<RedfishObject> Manager::Navigate(const std::string& segment) {
  if (segment == "EthernetInterfaces") return EthernetInterfaces;
  if (segment == "NetworkProtocol") return NetworkProtocol;
  if (segment == "LogServices") return LogServices;
  if (segment == "Actions") return EmbeddedObject(*this, *Actions);
  return nullptr;
}

Json Manager::Serialize(const HttpContextPtr& context) {
  Json body;
  {
    // The block ends the lock's scope before the consoles, children and links, which this mutex
    // does not guard. The two clock getters run inside it, so an override that takes
    // propertiesMutex_ itself could block its own thread.
    const std::unique_lock<std::mutex> lock = LockOrDefer(propertiesMutex_);
    body = RedfishResource::Serialize(context);
    body["ManagerType"] = EnumToJson(kManagerTypeNames, ManagerType);
    body["Model"] = Model;
    body["ServiceEntryPointUUID"] = ServiceEntryPointUUID;
    body["UUID"] = UUID;
    std::string text;
    // `text` serves both getters, so the return value decides: on false, whatever the string holds
    // is not written.
    if (GetDateTime(text)) body["DateTime"] = text;
    if (GetDateTimeOffset(text)) body["DateTimeLocalOffset"] = text;
    body["FirmwareVersion"] = FirmwareVersion;
    body["Status"] = status.Get(context);
  }
  const std::pair<const char*, ManagerService*> consoles[] = {
      {"SerialConsole", &serialConsole}, {"CommandShell", &commandShell}, {"GraphicalConsole", &graphicalConsole}};
  // A disabled console is left out entirely rather than written with "ServiceEnabled" false.
  for (const auto& [key, console] : consoles)
    if (console->ServiceEnabled) body[key] = console->Get(context);
  const std::pair<const char*, std::shared_ptr<RedfishEntity>> children[] = {
      {"EthernetInterfaces", EthernetInterfaces},
      {"NetworkProtocol", NetworkProtocol},
      {"LogServices", LogServices},
      {"RemoteAccountService", RemoteAccountService}};
  for (const auto& [key, child] : children)
    if (child) body[key] = GetOdataReference(child);
  body["Links"] = links_.Get(context);
  body["Actions"] = Actions->Get(context);
  return body;
}

bool Manager::GetDateTime(std::string& dateTime) {
  dateTime = DateTime;
  return true;
}

bool Manager::GetDateTimeOffset(std::string& offset) {
  offset = DateTimeLocalOffset;
  return true;
}

void Manager::AddEthernetInterface(std::shared_ptr<EthernetInterface> interface) {
  // The collection must be attached before the first call.
  EthernetInterfaces->AppendMember(std::move(interface));
}

int Manager::Reset() { return 0; }

void Manager::Remove(const std::shared_ptr<Manager>& manager) {
  manager->links_.Detach(manager);
  ManagerCollection::Instance()->EraseMember(manager);
}

void Manager::AddManagedChassis(const std::shared_ptr<Chassis>& chassis) {
  links_.ManagerForChassis.push_back(chassis);
  // shared_from_this requires that a shared_ptr already owns the manager, so this cannot be called
  // from a constructor. Duplicates are not filtered: adding the same chassis twice lists it twice
  // on both sides.
  chassis->GetLinks().ManagedBy.push_back(std::static_pointer_cast<Manager>(shared_from_this()));
  chassis->SetModifyFlag(false, false);
  SetModifyFlag(false, false);
}

void Manager::SetManagerInChassis(const std::shared_ptr<Chassis>& chassis) {
  links_.ManagerInChassis = chassis;
  chassis->GetLinks().ManagersInChassis.push_back(std::static_pointer_cast<Manager>(shared_from_this()));
  chassis->SetModifyFlag(false, false);
  SetModifyFlag(false, false);
}
