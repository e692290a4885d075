/*
 * Presents the controller as a Redfish manager. The constructor sets the fixed properties and
 * forces a first Update; later Updates copy the name, firmware version and clock into the fields,
 * and the date getters answer from those copies. Reset goes to the controller, while the
 * secure-mode action runs a board command. CreateManager adds the Ethernet interface, enters the
 * manager in the service's collection if there is one, and hands it to the backend.
 */
#include "redfish/backend/ambc_manager.h"

#include <csignal>

#include "client/amb_client.h"
#include "common/eal_log.h"
#include "common/eal_run.h"
#include "common/hpi_text.h"
#include "redfish/backend/ambc_backend.h"
#include "redfish/backend/ambc_ethernet_interface.h"
#include "redfish/backend/hpi_backend.h"
#include "redfish/date_time.h"
#include "redfish/http_listener.h"
#include "redfish/manager_collection.h"
#include "redfish/redfish_service.h"
#include "redfish/service_root.h"

int64_t AmbcManager::s_update_interval = 5;

namespace {

// The request runs under the service's request mutex: a command that
// hangs must not hold every other request.
constexpr unsigned kSecureModeTimeLimitS = 30;

// A runner's result as the raw wait status a shell's caller would see
// (exit status in the high byte, the signal in the low one).
int WaitStatusOf(int result) {
  // 127 is the status a shell gives for a command it cannot find, here 0x7f00. This result and the
  // time-out are tested before the signal range, so neither is taken for a plain signal or exit
  // status.
  if (result == amb::kRunNotStarted) return 127 << 8;
  if (result == amb::kRunTimedOut) return SIGKILL;
  // Results above the base carry the signal number as the difference; the rest are exit statuses,
  // so 2 becomes 0x200.
  if (result > amb::kRunSignalBase) return result - amb::kRunSignalBase;
  return result << 8;
}

// The text of a controller call; empty when it fails.
std::string ControllerText(HpiRedfishBackend& backend, SaErrorT (*call)(SaHpiSessionIdT, SaHpiTextBufferT*),
                           bool* read = nullptr) {
  // A failed call and an empty text both return ""; `read` tells them apart for callers that must
  // keep an older value.
  SaHpiTextBufferT text{};
  const bool ok = backend.Checked(call(backend.SessionId(), &text)) == SA_OK;
  if (read != nullptr) *read = ok;
  return ok ? UpToNul(HpiTextBufferString(text)) : std::string();
}

}  // namespace

void AmbcManager_SecureModeRequest::Invoke(const Json&) {
  amb::RunOptions options;
  options.time_limit_s = kSecureModeTimeLimitS;
  const int result = amb::RunBoardTool({"reboot", "-c", "S"}, options);
  if (result == 0) return;
  // The status is printed in hex: exit status 1 appears as ret=100.
  eal_log(EAL_ZONE_ERROR, "failed to request secure mode (ret=%x)\n", WaitStatusOf(result));
  throw Http::InternalGenericError();
}

AmbcManagerActions::AmbcManagerActions(RedfishEntity* owner) : RedfishActions(owner, "QuendaManager.v1_0_0.Actions") {
  AddAction(std::make_shared<AmbcManager_SecureModeRequest>());
}

AmbcManager::AmbcManager(HpiRedfishBackend& backend) : backend_(&backend) {
  Id = "AMBC";
  ManagerType = RackManager;
  Description = "Ambrel Controller/Intelligent PDU Manager";
  // The service's own UUID: the controller serves no other.
  UUID = ServiceEntryPointUUID = kServiceRootUuid;
  auto enableSsh = [](ManagerServiceWithConnectTypes<SerialCommandConnectType>& console, uint32_t sessions) {
    console.ServiceEnabled = true;
    console.MaxConcurrentSessions = sessions;
    console.ConnectTypesSupported = {SerialCommandConnectType::SSH};
  };
  enableSsh(commandShell, 32);
  enableSsh(serialConsole, 1);
  Actions->Oem = std::make_shared<AmbcManagerActions>(this);
  // Forced, so that the fields are filled before the first reader comes. In a constructor the call
  // reaches this class's own Update.
  Update(true);
}

// The refresh runs under the properties lock, as the rack PDU's does.
void AmbcManager::Update(bool force) {
  const std::unique_lock<std::mutex> lock = LockOrDefer(propertiesMutex_);
  const auto now = std::chrono::steady_clock::now();
  // `now` is taken before the controller calls, so the interval counts from the start of a
  // refresh: one begun at 100 s lets the next through at 105 s, however long its calls took.
  if (!force && now < nextRefresh_) return;
  LeaveIoThread();
  // A failed call empties the name or the firmware version, while the offset and the date below
  // keep their last value.
  Name = ControllerText(*backend_, ambHpiGetDeviceName);
  FirmwareVersion = ControllerText(*backend_, ambHpiGetFirmwareVersion);
  bool read = false;
  const std::string offset = ControllerText(*backend_, ambHpiGetUTCOffset, &read);
  // The offset has to be set before the date, whose conversion uses it.
  if (read) DateTimeLocalOffset = UtcOffsetToIso(offset);
  SaHpiTextBufferT dateTime{}, zone{}, zoneDetail{};
  if (backend_->Checked(ambHpiDateTimeGet(backend_->SessionId(), &dateTime, &zone, &zoneDetail)) == SA_OK)
    DateTime = ControllerDateTimeToIso(UpToNul(HpiTextBufferString(dateTime)), DateTimeLocalOffset);
  SetModifyFlag(true, false);
  nextRefresh_ = now + std::chrono::seconds(s_update_interval);
}

int AmbcManager::Reset() { return backend_->Checked(ambHpiReboot(backend_->SessionId())); }

bool AmbcManager::GetDateTime(std::string& dateTime) {
  // The stored copy from the last Update; an empty one returns false and leaves the property out.
  dateTime = DateTime;
  return !dateTime.empty();
}

bool AmbcManager::GetDateTimeOffset(std::string& offset) {
  offset = DateTimeLocalOffset;
  return !offset.empty();
}

void AmbcRedfishBackend::CreateManager() {
  auto manager = std::make_shared<AmbcManager>(*this);
  // The manager must already be in its shared pointer here, because its children take it as their
  // parent.
  manager->EthernetInterfaces = std::make_shared<EthernetInterfaceCollection>(manager);
  manager->EthernetInterfaces->SetName("Ethernet Interface Collection");
  auto interface = std::make_shared<AmbcEthernetInterface>(manager, *this);
  // Called before the interface is added, so that it enters the collection with its Id.
  interface->Identify();
  manager->AddEthernetInterface(interface);
  if (RedfishService* service = Service())
    if (const std::shared_ptr<ManagerCollection> managers = service->GetService<ManagerCollection>())
      managers->AppendMember(manager);
  // Comes last, as the move empties the local pointer that the steps above use.
  SetManager(std::move(manager));
}
