// The BACnet server's one session with the controller. Every controller
// call of the server goes through it; each wrapper answers a plain success
// flag and keeps the API result as the last error, which the main loop
// reads to notice a lost controller (SA_ERR_HPI_NO_RESPONSE).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bacnet/bn_hpi_resource.h"
#include "common/AmbHpi.h"
#include "common/SaHpi.h"

// One buffer for a polled controller event: the event, the RDR of its
// source instrument and the RPT entry of its resource.
struct cBnHPIEventBuffer {
  SaHpiEventT event{};
  SaHpiRdrT rdr{};
  SaHpiRptEntryT rpt{};
};

// The API calls through which the connector opens its session and reads
// resources and their RDRs: the client library's, or a test's stand-in.
struct cBnHPIConnectorApi {
  SaErrorT (*session_open)(SaHpiDomainIdT, SaHpiSessionIdT*, void*);
  SaErrorT (*session_close)(SaHpiSessionIdT);
  SaErrorT (*rpt_entry_get)(SaHpiSessionIdT, SaHpiEntryIdT, SaHpiEntryIdT*, SaHpiRptEntryT*);
  SaErrorT (*rdr_get)(SaHpiSessionIdT, SaHpiResourceIdT, SaHpiEntryIdT, SaHpiEntryIdT*, SaHpiRdrT*);
  SaErrorT (*sensor_states_get)(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint8T, SaHpiTextBufferT*, SaHpiTextBufferT*,
                                SaHpiTextBufferT*);
  SaErrorT (*control_discrete_states_get)(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T, SaHpiUint32T*,
                                          SaHpiTextBufferT*, SaHpiTextBufferT*);
  // Reading and commanding a control; null: the client library's.
  SaErrorT (*control_get)(SaHpiSessionIdT, SaHpiResourceIdT, SaHpiCtrlNumT, SaHpiCtrlModeT*, SaHpiCtrlStateT*);
  SaErrorT (*control_set)(SaHpiSessionIdT, SaHpiResourceIdT, SaHpiCtrlNumT, SaHpiCtrlModeT, const SaHpiCtrlStateT*);
};

class cBnHPIConnector {
 public:
  // Where a read resource goes (the registry's AddResource, which reads
  // its instruments through UpdateResource).
  using ResourceSink = std::function<void(const std::shared_ptr<cBnHPI_Resource>&)>;

  cBnHPIConnector();
  explicit cBnHPIConnector(const cBnHPIConnectorApi& api);

  // Opens the session; a failure is logged unless the Connect before failed
  // for the same cause.
  bool Connect();
  // True when it was connected; not connected afterwards whatever the
  // close call answered.
  bool Disconnect();
  bool Subscribe();
  bool Unsubscribe();
  // The next queued event without waiting; false for an empty queue (last
  // error SA_ERR_HPI_TIMEOUT) and for a failure.
  bool GetNextEvent(cBnHPIEventBuffer* buffer);

  // Every resource of the controller, in RPT order; false when the walk
  // failed (the resources handed on so far stay).
  bool UpdateResources(const ResourceSink& add_resource);
  std::shared_ptr<cBnHPI_Resource> GetNewResource(SaHpiResourceIdT resource_id);
  // Reads the resource's sensors and controls into it (those read before a
  // failed RDR read stay); false only for none or when not connected.
  bool UpdateResource(const std::shared_ptr<cBnHPI_Resource>& resource);

  bool GetBACnetParameters(bool* enabled, SaHpiUint32T* device_instance);
  bool SetBACnetDeviceId(SaHpiUint32T device_instance);
  // The device's name and description.
  bool DeviceNameSet(const SaHpiTextBufferT& text);
  bool DeviceDescriptionSet(const SaHpiTextBufferT& text);
  bool Reboot();
  bool Restart();

  bool AlarmGetNext(SaHpiAlarmT* alarm, bool unacknowledged_only);
  bool AlarmAcknowledge(SaHpiAlarmIdT alarm_id);
  bool SensorReadingGet(SaHpiResourceIdT resource, SaHpiSensorNumT sensor, SaHpiSensorReadingT* reading,
                        SaHpiEventStateT* event_state);
  bool SensorStateSeverityGet(SaHpiResourceIdT resource, SaHpiSensorNumT sensor, SaHpiEventStateT event_states,
                              SaHpiSeverityT* severities);
  bool ControlGet(SaHpiResourceIdT resource, SaHpiCtrlNumT control, SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state);
  bool ControlSet(SaHpiResourceIdT resource, SaHpiCtrlNumT control, SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state);
  bool RdrGetByInstrumentId(SaHpiResourceIdT resource, SaHpiRdrTypeT type, SaHpiInstrumentIdT number, SaHpiRdrT* rdr);
  bool ExtendedSensorRdrGet(SaHpiResourceIdT resource, SaHpiSensorNumT sensor, SaHpiUint32T size,
                            AmbHpiExtendedSensorRdrT* record, SaHpiUint32T* length);
  // Descriptions of an instrument and of a resource; a text set is cut to
  // 255 characters.
  bool InstrumentDescriptionGet(SaHpiResourceIdT resource, SaHpiRdrTypeT type, SaHpiInstrumentIdT number,
                                SaHpiTextBufferT* text);
  bool InstrumentDescriptionSet(SaHpiResourceIdT resource, SaHpiRdrTypeT type, SaHpiInstrumentIdT number,
                                const std::string& text);
  bool ResourceDescriptionGet(SaHpiResourceIdT resource, SaHpiTextBufferT* text);
  bool ResourceDescriptionSet(SaHpiResourceIdT resource, const std::string& text);
  bool EventLogInfoGet(SaHpiEventLogInfoT* info, SaHpiUint32T* extra);
  bool EventLogEntryGet(SaHpiEntryIdT entry, SaHpiEntryIdT* previous, SaHpiEntryIdT* next,
                        SaHpiEventLogEntryT* log_entry, SaHpiRdrT* rdr, SaHpiRptEntryT* rpt);
  bool EventLogClear();
  bool EventLogStateSet(bool enable);

  // True when at least one unacknowledged alarm of the sensor was
  // acknowledged.
  bool AcknowledgeSensorAlarms(SaHpiResourceIdT resource, SaHpiSensorNumT sensor);
  bool HasUnacknowledgedSensorAlarm(SaHpiResourceIdT resource, SaHpiSensorNumT sensor);

  SaHpiSessionIdT SessionId() const { return m_sid; }
  bool IsConnected() const { return m_connected; }
  bool IsSubscribed() const { return m_subscribed; }
  SaErrorT LastError() const { return m_last_error; }

 private:
  // Stores `result` as the last error; true when it is success.
  bool Took(SaErrorT result);
  // Walks the unacknowledged-or-all alarms of one sensor; `visit` answers
  // whether the walk goes on.
  template <typename Visit>
  void ForEachSensorAlarm(SaHpiResourceIdT resource, SaHpiSensorNumT sensor, bool unacknowledged_only, Visit visit);

  // Walks the RPT from its first entry while `visit` (the entry) answers
  // true; false when a read failed (logged under `caller`).
  template <typename Visit>
  bool WalkRpt(const char* caller, Visit visit);
  // The names of a state sensor's or a discrete control's states (empty
  // when it has none to ask for or the call failed).
  std::vector<std::string> SensorStateTexts(SaHpiResourceIdT resource, const SaHpiRdrT& rdr);
  std::vector<std::string> ControlStateTexts(SaHpiResourceIdT resource, const SaHpiRdrT& rdr);

  cBnHPIConnectorApi m_api;
  SaHpiSessionIdT m_sid = 0;
  bool m_connected = false;
  bool m_subscribed = false;
  SaErrorT m_last_error = SA_OK;
  // The cause of the failed Connect before (SA_OK: none since the last
  // session), logged once however often it is tried again.
  SaErrorT m_connect_failure = SA_OK;
};
