/*
 * Connects the API services object to the event service, the managed-sensor registry, the cloud
 * objects and the expression language by handing each side a pointer to the other. Events pass
 * through cAmbLocalEventLink, which unpacks a record into the event service's arguments.
 * cAmbSensorListLink carries resource changes to the registry, and the registry's readings and
 * interface lookups back to the API services. The attach functions pass addresses, so the objects
 * given to them have to stay alive while attached; only the cloud objects have a detach here.
 */
#include "controller/ambc/ambc_wiring.h"

#include <atomic>

#include "common/expr_fields.h"
#include "controller/ambc/ambc_globals.h"
#include "controller/cloud/mqtt_dispatcher.h"
#include "controller/core/resource0/groups.h"
#include "controller/core/device/local_subsystem.h"
#include "controller/core/resource0/sensor_user_types.h"
#include "controller/events/alarm_table.h"
#include "controller/events/event_actions.h"
#include "controller/events/event_dispatcher.h"
#include "controller/events/event_log.h"
#include "controller/events/event_services.h"
#include "controller/events/hpdl_expression.h"
#include "controller/events/rule_list.h"
#include "controller/events/server_reachability.h"
#include "controller/system/user_role_list.h"
#include "controller/system/wlan_config.h"

// ---------------------------------------------------------------------------
// cAmbLocalEventLink

void cAmbLocalEventLink::PostEvent(const AmbHpiEventRecord& record) {
  m_service.PostEvent(record.Event, record.Rdr, record.RptEntry);
}

void cAmbLocalEventLink::PostLoggedEvent(const AmbHpiEventRecord& record) {
  m_service.PostEvent(record.Event, record.Rdr, record.RptEntry, /*logged=*/true);
}

// The uid identifies the reservation, so PostReservedCallerEvent and CancelCallerEvent have to be
// given the same one.
SaErrorT cAmbLocalEventLink::ReserveCallerEvent(uint32_t uid) { return m_service.ReserveUserEvent(uid); }

void cAmbLocalEventLink::PostReservedCallerEvent(const AmbHpiEventRecord& record, uint32_t uid) {
  m_service.PostReservedUserEvent(uid, record.Event, record.Rdr, record.RptEntry);
}

void cAmbLocalEventLink::CancelCallerEvent(uint32_t uid) { m_service.CancelUserEvent(uid); }

void cAmbLocalEventLink::PostEvent(const SaHpiEventT& event, const SaHpiRdrT* rdr, const SaHpiRptEntryT* rptEntry) {
  // The service is handed objects, not pointers, so a null pointer needs an object in its place.
  // These are constant after their one initialization, so concurrent callers can share them.
  static const SaHpiRdrT kNoRdr{};
  static const SaHpiRptEntryT kNoRpt{};
  m_service.PostEvent(event, rdr != nullptr ? *rdr : kNoRdr, rptEntry != nullptr ? *rptEntry : kNoRpt);
}

// ---------------------------------------------------------------------------
// cAmbSensorListLink

void cAmbSensorListLink::GetRptEntry(SaHpiRptEntryT* rpt) {
  if (rpt == nullptr) return;
  *rpt = m_list.ResourceEntry();
  // The registry's entry is fetched before the lock, so m_mutex is not held during that call; it
  // guards only the overrides laid over the copy.
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_tagSet) rpt->ResourceTag = m_tag;
  if (m_severitySet) rpt->ResourceSeverity = m_severity;
}

void cAmbSensorListLink::SetRptTag(const SaHpiTextBufferT& tag) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (cAmbHpiGlobal::TextOf(tag).empty()) {
    m_tagSet = false;  // back to "Managed Sensors"
    return;
  }
  m_tag = tag;
  m_tagSet = true;
}

// Unlike the tag, no value clears the override: once set, it replaces the registry's severity for
// the life of the link.
void cAmbSensorListLink::SetRptSeverity(SaHpiSeverityT severity) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_severity = severity;
  m_severitySet = true;
}

void cAmbSensorListLink::OnResourceAdded(SaHpiSessionIdT lowSession, cAmbLowInterface* lowInterface,
                                         SaHpiResourceIdT localId, const SaHpiEntityPathT& path,
                                         const SaHpiRptEntryT&) {
  m_list.OnResourceAdded(lowSession, lowInterface, localId, path, m_events);
}

// The registry identifies the resource by low interface and local id, so the session is dropped.
void cAmbSensorListLink::OnResourceDeleted(SaHpiSessionIdT, cAmbLowInterface* lowInterface,
                                           SaHpiResourceIdT localId) {
  m_list.OnResourceDeleted(lowInterface, localId, m_events);
}

void cAmbSensorListLink::HandleManagedSensorReading(uint32_t number, const SaHpiSensorReadingT& reading,
                                                    SaHpiEventStateT state) {
  // Looked up anew for each reading, because the table is registered and withdrawn while the link
  // lives. Without one the reading is dropped here.
  if (cAmbMQTTSensorTable* table = m_services.GetMQTTSensorTable()) {
    table->HandleSensorReading(0, number, reading, state, SA_OK);
  }
}

int cAmbSensorListLink::FindLowInterfaceByName(const std::string& name, cAmbLowInterface** lowInterface,
                                               SaHpiSessionIdT* session) {
  return m_services.FindLowInterfaceByName(name, lowInterface, session) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Process-wide links and their attachment

cAmbLocalEventLink& AmbLocalEventLink() {
  static cAmbLocalEventLink* link = new cAmbLocalEventLink(AmbEventServiceLocal());
  return *link;
}

cAmbSensorListLink& AmbSensorListLink() {
  // First use also creates the event link, which becomes the sink that the registry gets with each
  // added or removed resource.
  static cAmbSensorListLink* link = new cAmbSensorListLink(AmbSensorList(), AmbHpiGlobal(), &AmbLocalEventLink());
  return *link;
}

namespace {

// The API services that the expression language's managed-sensor lookup asks.
std::atomic<cAmbHpiGlobal*> g_managedNumberServices{nullptr};

// Expressions name sensors by global resource id; the API services map it
// to the device subsystem's own id and ask the registry.
SaErrorT ManagedSensorNumber(SaHpiSessionIdT session, SaHpiResourceIdT resource, SaHpiSensorNumT sensor,
                             SaHpiSensorNumT* num) {
  // Pairs with the release store in AmbAttachSensorList: a thread that sees the pointer also sees
  // what was written before it was published. Until then the lookup answers "not present".
  cAmbHpiGlobal* services = g_managedNumberServices.load(std::memory_order_acquire);
  if (services == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  return services->ambHpiSensorManagedNumGet(session, resource, sensor, num);
}

}  // namespace

void AmbAttachEventServices(cAmbHpiGlobal& services, cAmbLocalEventLink& events) {
  services.SetLocalEventService(&events);
  services.SetEventLog(&AmbEventLog());
  services.SetAlarmTable(&AmbAlarmTable());
  AmbEventDispatcher().SetServices(&services, &services);
  AmbAlarmTable().SetServices(&services);
  AmbSetEventActionServices(&services);
  services.SetRuleList(&AmbRuleList());
  services.SetReachabilityTable(&AmbServerReachabilityTable());
  cAmbLocalSubsystem::SetLowInterfaceOwner(&services);
}

void AmbAttachCloudServices(cAmbHpiGlobal& services, cAmbMQTTDispatcher& dispatcher, cAmbMQTTSensorTable& table,
                            cAmbAwsShadow& shadow) {
  services.SetMQTTDispatcher(&dispatcher);
  services.SetAwsShadow(&shadow);
  // Started before it is registered, so HandleManagedSensorReading cannot obtain this table from
  // the API services before Start has returned.
  table.Start(services);
  services.SetMQTTSensorTable(&table);
  AmbSetEventMqttPublisher(&dispatcher);
}

void AmbDetachCloudServices(cAmbHpiGlobal& services) {
  AmbSetEventMqttPublisher(nullptr);
  // The pointer has to be read before it is cleared, and it is cleared before Stop so that later
  // readings find no table. With none registered, Stop is skipped and the rest still runs.
  cAmbMQTTSensorTable* table = services.GetMQTTSensorTable();
  services.SetMQTTSensorTable(nullptr);
  if (table != nullptr) table->Stop();
  services.SetAwsShadow(nullptr);
  services.SetMQTTDispatcher(nullptr);
}

void AmbAttachSensorList(cAmbHpiGlobal& services, cAmbSensorList& list, cAmbSensorListLink& link) {
  list.SetHost(&link);
  services.SetSensorList(&link);
  services.SetManagedSensorList(&list);
  // Stored before the lookup function is installed, so an expression evaluated right after the
  // installation already finds the services.
  g_managedNumberServices.store(&services, std::memory_order_release);
  HpdlSetManagedSensorNumFn(&ManagedSensorNumber);
}

void AmbAttachLists(cAmbHpiGlobal& services) {
  services.SetGroupList(&AmbGroupList());
  services.SetUserRoleList(&AmbUserRoleList());
  services.SetWlanConfig(&AmbWlanConfig());
  services.SetSensorUserTypeList(&AmbSensorUserTypeList());
  // Separate from the pointer behind ManagedSensorNumber: this gives the expression language the
  // services object itself.
  HpdlSetServices(&services);
}
