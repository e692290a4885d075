/*
 * Gives the controller's resource entries their product classes and carries out the product's
 * steps at start-up, after discovery and on software events. OnInit reports a completed upgrade
 * and makes the manager, the log service and the account provider. OnDiscovered compares the
 * controller's persistent resources with the discovered ones. Audit events reload accounts or
 * roles through the provider, so they have no effect until OnInit has made it. Both SendEvent
 * overloads end in SendEventRecord.
 */
#include "redfish/backend/ambc_backend.h"

#include "client/amb_client.h"
#include "common/AmbHpi.h"
#include "common/hpi_text.h"
#include "common/eal_log.h"
#include "redfish/backend/ambc_account_service_provider.h"
#include "redfish/backend/ambc_events.h"
#include "redfish/backend/fumi_event.h"
#include "redfish/backend/ambc_pid_effecter.h"
#include "redfish/backend/ambc_rack_pdu.h"
#include "redfish/backend/ambc_top_resource.h"
#include "redfish/redfish_service.h"
#include "redfish/update_service.h"

namespace {

// The controller board's reboot-reason sensor and its state "Upgrade".
constexpr SaHpiResourceIdT kBoardResource = 3000;
constexpr SaHpiSensorNumT kRebootReasonSensor = 3;
constexpr SaHpiEventStateT kRebootAfterUpgrade = 0x0010;

}  // namespace

std::shared_ptr<AmbcRackPDU> RackPDUOf(const HpiRedfishBackend& backend) {
  const auto* product = dynamic_cast<const AmbcRedfishBackend*>(&backend);
  return product != nullptr ? product->GetRackPDU() : nullptr;
}

AmbcRedfishBackend& AmbcBackend() {
  static AmbcRedfishBackend& backend = *new AmbcRedfishBackend;
  return backend;
}

// Stopping has to begin here: once this destructor has ended, virtual calls no longer reach this
// class's overrides and its members are gone.
AmbcRedfishBackend::~AmbcRedfishBackend() { Stop(); }

std::unique_ptr<HpiResource> AmbcRedfishBackend::CreateResource(const SaHpiRptEntryT& entry) {
  // Tested before the entity type, so resource 0 becomes the top resource whatever entity it
  // carries.
  if (entry.ResourceId == 0) return std::make_unique<AmbcTopResource>(*this, entry);
  switch (EntityTypeOf(entry.ResourceEntity)) {
    case amb::power::kEntOutletModule:
    case amb::power::kEntInletModule:
    case amb::power::kEntRcm: return std::make_unique<AmbcModule>(*this, entry);
    default: return std::make_unique<AmbcResource>(*this, entry);
  }
}

bool AmbcRedfishBackend::OnInit() {
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  // A failed read only skips the upgrade report; initialisation goes on.
  if (Checked(saHpiSensorReadingGet(SessionId(), kBoardResource, kRebootReasonSensor, &reading, &state)) == SA_OK) {
    eal_log(EAL_ZONE_INFO, "REBOOT_REASON: %d\n", static_cast<int>(state));
    // The whole state is compared, not one bit: 0x0010 sends the event, 0x0011 would not.
    if (state == kRebootAfterUpgrade)
      SendEvent(MakeUpdateSuccessfulEvent(UpdateService::Instance(), "", "AMBC"));
  }
  // A start tried again after a failed one keeps what the first made.
  if (!GetManager()) {
    CreateManager();
    eal_log(EAL_ZONE_INFO, "Created Top Manager\n");
  }
  // An empty pointer also means that an earlier start could not make the log service, so a later
  // start tries again.
  if (!logService_) CreateLogService();
  CreateAccountProvider();
  return true;
}

void AmbcRedfishBackend::CreateAccountProvider() {
  accountProvider_ = std::make_shared<AmbcAccountServiceProvider>(*this);
  std::shared_ptr<AccountService> service = Service() ? Service()->GetService<AccountService>() : nullptr;
  if (!service) return;
  service->SetProvider(accountProvider_);
  accountProvider_->Load(service);
}

void AmbcRedfishBackend::OnSoftwareEvent(const SaHpiEventT& event) {
  // The reload comes first, so the added handlers run after the accounts or roles have been read
  // again.
  ReloadOnAudit(event);
  RunEventHandlers(event);
}

void AmbcRedfishBackend::ReloadOnAudit(const SaHpiEventT& event) {
  const SaHpiHpiSwEventT& sw = event.EventDataUnion.HpiSwEvent;
  if (sw.MId != AMB_MANUFACTURER_ID || sw.Type != SAHPI_HPIE_AUDIT || !accountProvider_) return;
  const std::string text = HpiTextBufferString(sw.EventData);
  char* end = nullptr;
  const long code = strtol(text.c_str(), &end, 10);
  // Only the leading number of the text counts: "125 abc" gives 125 and reloads the accounts. Text
  // without a leading number leaves end at the start and is ignored.
  if (end == text.c_str()) return;
  std::shared_ptr<AccountService> service = Service() ? Service()->GetService<AccountService>() : nullptr;
  if (code >= 123 && code <= 127) accountProvider_->LoadAccounts(service);
  if (code >= 128 && code <= 130) accountProvider_->LoadRoles(service);
}

bool AmbcRedfishBackend::OnDiscovered() {
  if (const std::shared_ptr<Chassis>& top = GetTopChassis()) RestorePidEffecters(*this, *top);
  SaHpiUint32T entry = 0;
  do {
    // Preset to the end marker, so the loop ends after this entry unless the call names a further
    // one.
    SaHpiUint32T next = SAHPI_LAST_ENTRY;
    SaHpiUint32T resource = 0;
    SaHpiTextBufferT name{};
    const SaErrorT rv = Checked(ambHpiPersistentResourcesGet(SessionId(), entry, &next, &resource, &name));
    // The end of the list, or an empty list, is a normal result; any other error makes the
    // discovery step fail.
    if (rv == SA_ERR_HPI_NOT_PRESENT) break;
    if (rv != SA_OK) return false;
    eal_log(EAL_ZONE_INFO, "check persistent resource presence: %d\n", static_cast<int>(resource));
    if (FindResource(resource) == nullptr)
      SendEvent(MakeResourceRemovedMessage(Http::Message::Critical), ChassisUriOf(resource));
    entry = next;
  } while (entry != SAHPI_LAST_ENTRY);
  return true;
}

void AmbcRedfishBackend::SendEvent(const Http::Message& message, const std::string& origin) {
  SendEvent(MakeEventRecord(Http::Message(message), std::string(origin)));
}

void AmbcRedfishBackend::SendEvent(const std::shared_ptr<EventRecord>& record) {
  eal_log(EAL_ZONE_INFO, "Redfish event %s (%s), origin %s\n", record->MessageId.c_str(),
          Http::SeverityName(record->MessageSeverity), record->OriginOfCondition.c_str());
  SendEventRecord(record);
}
