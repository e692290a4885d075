// The links between the controller's process-wide objects that each side
// only knows through a small interface of its own: the API services object,
// the managed-sensor registry (resource 0), the local event service and the
// expression language's managed-sensor lookup. The start-up attaches them in
// its fixed order; the links live as long as the process.
#pragma once

#include <mutex>
#include <string>

#include "controller/api/hpi_global.h"
#include "controller/core/resource0/managed_sensors.h"

class cAmbEventServiceLocal;
class cAmbMQTTDispatcher;
class cAmbMQTTSensorTable;
class cAmbAwsShadow;

// Posts events of the API services and of the managed-sensor registry to the
// local event service.
class cAmbLocalEventLink : public cAmbHpiEventPoster, public cAmbSensorListEventSink {
 public:
  explicit cAmbLocalEventLink(cAmbEventServiceLocal& service) : m_service(service) {}

  void PostEvent(const AmbHpiEventRecord& record) override;
  void PostLoggedEvent(const AmbHpiEventRecord& record) override;
  SaErrorT ReserveCallerEvent(uint32_t uid) override;
  void PostReservedCallerEvent(const AmbHpiEventRecord& record, uint32_t uid) override;
  void CancelCallerEvent(uint32_t uid) override;
  // A missing RDR or RPT entry travels zeroed.
  void PostEvent(const SaHpiEventT& event, const SaHpiRdrT* rdr, const SaHpiRptEntryT* rptEntry) override;

 private:
  cAmbEventServiceLocal& m_service;
};

// Joins the managed-sensor registry and the API services object both ways:
// the API services reach resource 0's RPT entry and tell the registry of
// added and removed resources; the registry finds the registered low
// interfaces (with the session under which the API services call them)
// through the API services.
class cAmbSensorListLink : public cAmbHpiSensorListLink, public cAmbSensorListHost {
 public:
  cAmbSensorListLink(cAmbSensorList& list, cAmbHpiGlobal& services, cAmbSensorListEventSink* events)
      : m_list(list), m_services(services), m_events(events) {}

  // ---- cAmbHpiSensorListLink ----
  void GetRptEntry(SaHpiRptEntryT* rpt) override;
  void SetRptTag(const SaHpiTextBufferT& tag) override;
  void SetRptSeverity(SaHpiSeverityT severity) override;
  void OnResourceAdded(SaHpiSessionIdT lowSession, cAmbLowInterface* lowInterface, SaHpiResourceIdT localId,
                       const SaHpiEntityPathT& path, const SaHpiRptEntryT& rpt) override;
  void OnResourceDeleted(SaHpiSessionIdT lowSession, cAmbLowInterface* lowInterface,
                         SaHpiResourceIdT localId) override;

  // ---- cAmbSensorListHost ----
  int FindLowInterfaceByName(const std::string& name, cAmbLowInterface** lowInterface,
                             SaHpiSessionIdT* session) override;
  // Resource 0's readings to the cloud's sensor table, while one is
  // registered.
  void HandleManagedSensorReading(uint32_t number, const SaHpiSensorReadingT& reading,
                                  SaHpiEventStateT state) override;

 private:
  cAmbSensorList& m_list;
  cAmbHpiGlobal& m_services;
  cAmbSensorListEventSink* const m_events;

  // Resource 0's tag and severity as set through the API; unset: the
  // registry's own.
  std::mutex m_mutex;
  bool m_tagSet = false;
  SaHpiTextBufferT m_tag{};
  bool m_severitySet = false;
  SaHpiSeverityT m_severity = SAHPI_INFORMATIONAL;
};

// The process-wide links (created on first use, never destroyed: detached
// API connection threads may still use them while the process ends).
cAmbLocalEventLink& AmbLocalEventLink();
cAmbSensorListLink& AmbSensorListLink();

// Gives the API services the local event service, the event log and the
// alarm table, the dispatcher and the alarm table the API services, and
// makes the API services the owner that the polling threads report to.
void AmbAttachEventServices(cAmbHpiGlobal& services, cAmbLocalEventLink& events);
// After the cloud dispatcher's successful Init: gives it and the device
// shadow to the API services (request handlers and publishers) and the
// dispatcher to the event dispatcher's MQTT action, and registers the sensor
// table (with its publisher thread), which the polled and managed readings
// then reach. AmbDetachCloudServices takes them back (and stops the table's
// thread) before the dispatcher's Terminate.
void AmbAttachCloudServices(cAmbHpiGlobal& services, cAmbMQTTDispatcher& dispatcher, cAmbMQTTSensorTable& table,
                            cAmbAwsShadow& shadow);
void AmbDetachCloudServices(cAmbHpiGlobal& services);
// Joins the managed-sensor registry with the API services (after the device
// subsystems are registered, before the registry loads its sensors) through
// `link`, and installs the expression language's managed-sensor lookup,
// which asks `services`.
void AmbAttachSensorList(cAmbHpiGlobal& services, cAmbSensorList& list, cAmbSensorListLink& link);
// Gives the API services the group list, the user and role list, the
// sensor user-type list and the wireless LAN.
void AmbAttachLists(cAmbHpiGlobal& services);
