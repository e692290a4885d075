// The alarm table (the HPI domain alarm table): alarms raised and cleared by
// the events the dispatcher hands it, their names from the alarm-name file,
// and the cleaning thread that drops transient sensor alarms whose state has
// gone.
//
// T, the transient severity, is the global "TransientAlarmSeverity" (read at
// every use): alarms with Severity >= T are transient and cleared by the
// table; those below T are latched, removed only by a user, and stored in
// the "alarm_table" section.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/SaHpi.h"
#include "common/eal_condvar.h"
#include "controller/config/config_alarm_names.h"
#include "controller/config/config_alarm_table.h"

class cAmbHpiInstrumentCalls;
struct AmbHpiEventRecord;

class cAmbAlarmTable {
 public:
  using Alarm = cAmbAlarmTableConfig::AlarmEntryExtended;

  cAmbAlarmTable() = default;
  virtual ~cAmbAlarmTable();
  cAmbAlarmTable(const cAmbAlarmTable&) = delete;
  cAmbAlarmTable& operator=(const cAmbAlarmTable&) = delete;

  // Restores the stored alarms, reads the alarm names, starts cleaning.
  void Init(const cAmbAlarmTableConfig& stored);
  // Stops and joins the cleaning thread.
  void Stop();
  // The API services object whose sensors the cleaning thread reads.
  void SetServices(cAmbHpiInstrumentCalls* services) { m_Services.store(services); }

  // Adds, clears or prunes alarms for one dispatched event; `services` is
  // asked whether sensors are still enabled (may be null).
  void HandleEvent(const AmbHpiEventRecord& record, cAmbHpiInstrumentCalls* services, SaHpiSessionIdT session);

  // A resource alarm, or a sensor alarm with its sensor type and category.
  void AddAlarm(SaHpiSeverityT severity, const SaHpiConditionT& condition, SaHpiSensorTypeT sensorType = 0,
                SaHpiEventCategoryT category = 0);

  struct Info {
    uint32_t Count = 0, Critical = 0, Major = 0, Minor = 0;
    uint32_t UpdateCount = 0;
    SaHpiTimeT UpdateTimestamp = 0;
  };
  Info GetInfo();
  SaErrorT GetAlarm(SaHpiAlarmIdT id, SaHpiAlarmT* alarm);
  // The next alarm after (id, timestamp) of that severity (255: any);
  // -1010 for a stale start point, -1011 at the end.
  SaErrorT GetNextAlarmFiltered(SaHpiAlarmIdT id, SaHpiTimeT timestamp, SaHpiSeverityT severity,
                                bool unacknowledgedOnly, SaHpiAlarmT* alarm);
  // The same walk without filters, over extended entries.
  SaErrorT GetNextAlarm(Alarm* alarm);
  // The configured name of an alarm, if any (reads the names table, which
  // changes only in Init, without locking).
  std::optional<std::string> GetAlarmName(SaHpiResourceIdT resource, SaHpiSensorNumT sensor,
                                          SaHpiEventStateT eventState);

  SaErrorT DeleteAlarm(SaHpiAlarmIdT id);
  SaErrorT DeleteAlarmsBySeverity(SaHpiSeverityT severity);
  SaErrorT AcknowledgeAlarm(SaHpiAlarmIdT id);
  SaErrorT AcknowledgeAlarmsBySeverity(SaHpiSeverityT severity);

  void RemoveSensorStateAlarms(SaHpiResourceIdT resource, SaHpiSensorNumT sensor, SaHpiEventStateT state);
  void RemoveSensorAlarms(SaHpiResourceIdT resource, SaHpiSensorNumT sensor, SaHpiSeverityT severity);
  void RemoveResourceSensorAlarms(SaHpiResourceIdT resource);
  void RemoveResourceSensorAlarmsFromSeverity(SaHpiResourceIdT resource, int severity);
  void RemoveSensorSetAlarms(SaHpiResourceIdT resource, const std::set<SaHpiSensorNumT>& sensors);
  void RemoveSensorSetAlarmsFromSeverity(SaHpiResourceIdT resource, const std::set<SaHpiSensorNumT>& sensors,
                                         int severity);
  void RemoveResourceConditionAlarms(SaHpiResourceIdT resource);
  void RemoveResourceConditionAlarmsFromSeverity(SaHpiResourceIdT resource, int severity);
  void RemoveResourceAlarms(SaHpiResourceIdT resource);
  void RemoveResourceAlarmsFromSeverity(SaHpiResourceIdT resource, int severity);
  std::set<SaHpiSensorNumT> CollectAlarmedSensors(SaHpiResourceIdT resource);

  // Raises the update count and time and saves the section (with T = 0 it
  // holds no alarms, but must lose those of an earlier T). False when that
  // save failed (the change stays in memory; user changes then answer
  // -1004, since it would not survive a restart).
  bool MarkChanged();
  void RestoreFromConfig(const cAmbAlarmTableConfig& stored);
  bool SaveToConfig();

  // Reads the names file into the names table; true when all of it read.
  bool ReadAlarmNamesFromJson(const std::string& path);
  // One cleaning cycle (the thread runs one every 10 s).
  void CleanOnce();

 private:
  template <class Match>
  bool RemoveIf(Match match);
  void CleaningThread();

  std::recursive_mutex m_Mutex;
  std::vector<Alarm> m_Alarms;  // oldest first
  SaHpiTimeT m_UpdateTimestamp = 0;
  uint32_t m_UpdateCount = 0;
  uint32_t m_AlarmIdCounter = 0;  // the id of the last alarm raised
  std::vector<cAmbAlarmNameEntry> m_Names;
  std::atomic<cAmbHpiInstrumentCalls*> m_Services{nullptr};
  condition_variable_with_handler m_WakeUp;
  bool m_Stop = false;
  std::thread m_Thread;
};

// The controller's one alarm table.
cAmbAlarmTable& AmbAlarmTable();
