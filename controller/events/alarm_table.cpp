/*
 * Keeps the list of active alarms, which resource and sensor events fill and clear, users
 * acknowledge or delete, and a background thread prunes. Apart from the restore at Init, changes
 * to the list end in MarkChanged, which counts them and writes the alarms below the transient
 * severity T to the configuration. The recursive m_Mutex guards the list and its counters, so
 * methods can call one another while holding it; where the configuration mutex is needed too, it
 * is taken second. The removal methods differ only in the condition they hand to RemoveIf. Init
 * starts the cleaning thread and Stop ends it.
 */
#include "controller/events/alarm_table.h"

#include <libintl.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstring>

#include "common/eal_log.h"
#include "controller/api/hpi_service_links.h"
#include "controller/config/config_store.h"
#include "controller/events/event_log.h"

namespace {

// Ten seconds in nanoseconds: the pause between the end of one cleaning cycle and the start of the
// next.
constexpr int64_t kCleaningPeriodNs = 10000000000LL;

// T, read at every use.
int TransientSeverity() {
  // The value is copied out under the configuration lock, so a caller works with one T for its
  // whole pass even if the setting changes meanwhile.
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  return g_AmbConfig.Global.TransientAlarmSeverity;
}

// Signed comparison of an alarm's severity with T.
bool AtLeast(SaHpiSeverityT severity, int t) { return static_cast<int64_t>(severity) >= t; }

// Serves log lines. Severities run from 0 for Critical to 4 for OK; a larger number gives an empty
// string instead of reading past the array.
const char* SeverityText(SaHpiSeverityT severity) {
  static const char* const kNames[] = {"Critical", "Major", "Minor", "Informational", "OK"};
  return severity < 5 ? kNames[severity] : "";
}

// A type not listed gives an empty string, because the buffer starts out empty. Floats keep four
// significant digits: 23.456 becomes "23.46" and 123456 becomes "1.235e+05".
std::string ReadingText(const SaHpiSensorReadingT& reading) {
  char text[64] = "";
  switch (reading.Type) {
    case SAHPI_SENSOR_READING_TYPE_INT64:
      snprintf(text, sizeof text, "%lld", static_cast<long long>(reading.Value.SensorInt64));
      break;
    case SAHPI_SENSOR_READING_TYPE_UINT64:
      snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(reading.Value.SensorUint64));
      break;
    case SAHPI_SENSOR_READING_TYPE_FLOAT64:
      snprintf(text, sizeof text, "%.4g", reading.Value.SensorFloat64);
      break;
    default:
      break;
  }
  return text;
}

void SetName(SaHpiNameT& name, const std::string& text) {
  // One byte is held back for the NUL, so longer text is cut. "Discrete" has 8 characters and gets
  // Length 9.
  const size_t n = std::min<size_t>(text.size(), SA_HPI_MAX_NAME_LENGTH - 1);
  std::memset(name.Value, 0, sizeof name.Value);
  std::memcpy(name.Value, text.data(), n);
  name.Length = static_cast<SaHpiUint16T>(n + 1);  // with the terminating NUL
}

void SetData(SaHpiTextBufferT& data, const std::string& text) {
  data.DataType = SAHPI_TL_TYPE_TEXT;
  data.Language = SAHPI_LANG_ENGLISH;
  // Unlike the name, this text does not count a NUL in its length, and a text that fills the
  // buffer has none at all, so readers must go by DataLength.
  const size_t n = std::min<size_t>(text.size(), SAHPI_MAX_TEXT_BUFFER_LENGTH);
  std::memset(data.Data, 0, sizeof data.Data);
  std::memcpy(data.Data, text.data(), n);
  data.DataLength = static_cast<SaHpiUint8T>(n);
}

}  // namespace

// Destroying a std::thread that is still joinable terminates the program, so the thread has to be
// joined first.
cAmbAlarmTable::~cAmbAlarmTable() { Stop(); }

// The mutex is held throughout, so a newly started thread waits at its first lock until alarms and
// names are in place. Clearing m_Stop lets the table start again after Stop. A second Init while
// the thread runs reloads the data but keeps the thread, since assigning to a joinable std::thread
// terminates the program.
void cAmbAlarmTable::Init(const cAmbAlarmTableConfig& stored) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  m_Stop = false;
  RestoreFromConfig(stored);
  const bool read = ReadAlarmNamesFromJson(AmbAlarmNamesPath());
  eal_log(EAL_ZONE_INFO, "cAmbAlarmTable::ReadNamesFromJson returned %d, %d entries in the name table\n",
          read ? 1 : 0, static_cast<int>(m_Names.size()));
  if (!m_Thread.joinable()) m_Thread = std::thread(&cAmbAlarmTable::CleaningThread, this);
}

// m_Stop changes under the mutex, so the thread cannot miss the wake-up between testing the flag
// and going to sleep. The join comes after the lock is released, because the thread needs the
// mutex to see the flag and to finish a cycle. With no thread to join it returns early, so it can
// be called repeatedly.
void cAmbAlarmTable::Stop() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_Stop = true;
    if (!m_Thread.joinable()) return;
    m_WakeUp.notify_all();
  }
  m_Thread.join();
}

bool cAmbAlarmTable::ReadAlarmNamesFromJson(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  // The old names go before the file is read, so a failed read does not bring the previous table
  // back. Alarms without an entry take the default texts in HandleEvent.
  m_Names.clear();
  return AmbReadAlarmNamesFromJson(path, m_Names);
}

std::optional<std::string> cAmbAlarmTable::GetAlarmName(SaHpiResourceIdT resource, SaHpiSensorNumT sensor,
                                                        SaHpiEventStateT eventState) {
  const cAmbAlarmNameEntry* entry = AmbFindAlarmName(m_Names, resource, sensor, eventState);
  // The entry points into m_Names, so the name is copied out on return; a pointer would dangle
  // once the table is read again.
  if (entry == nullptr) return std::nullopt;
  return entry->Name;
}

// ---------------------------------------------------------------------------
// Events

void cAmbAlarmTable::HandleEvent(const AmbHpiEventRecord& record, cAmbHpiInstrumentCalls* services,
                                 SaHpiSessionIdT session) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  const SaHpiEventT& event = record.Event;
  const SaHpiSeverityT s = event.Severity;
  const SaHpiResourceIdT r = event.Source;
  // T is read once, so the checks and removals made for this event agree on which alarms are
  // transient.
  const int t = TransientSeverity();

  if (event.EventType == SAHPI_ET_RESOURCE) {
    auto addResourceAlarm = [&](const char* defaultName) {
      SaHpiConditionT condition{};
      condition.Type = SAHPI_STATUS_COND_TYPE_RESOURCE;
      condition.DomainId = SAHPI_UNSPECIFIED_DOMAIN_ID;
      condition.ResourceId = r;
      condition.Entity = record.RptEntry.ResourceEntity;
      // A configured name wins over the translated default. There is no sensor to look up by, so
      // the call passes 0xFFFFFFFF and state 0.
      const std::optional<std::string> name = GetAlarmName(r, 0xFFFFFFFFu, 0);
      SetName(condition.Name, name ? *name : gettext(defaultName));
      AddAlarm(s, condition);
    };
    switch (event.EventDataUnion.ResourceEvent.ResourceEventType) {
      case SAHPI_RESE_RESOURCE_FAILURE:
        // The transient sensor alarms give way to one alarm for the resource itself. With T = 1
        // its Major and Minor sensor alarms go and a Critical one stays. Earlier resource alarms
        // are kept, so a repeated failure event meets the duplicate check in AddAlarm.
        RemoveResourceSensorAlarmsFromSeverity(r, t);
        if (s <= SAHPI_MINOR) addResourceAlarm("Resource Failed");
        break;
      case SAHPI_RESE_RESOURCE_RESTORED:
      case SAHPI_RESE_RESOURCE_ADDED:
        // Coming back ends only transient alarms about the resource itself; those of its sensors
        // are left to sensor events and the cleaning thread.
        RemoveResourceConditionAlarmsFromSeverity(r, t);
        break;
      case SAHPI_RESE_RESOURCE_REMOVED:
        // The removal must run before the add, because it matches resource alarms too. With T = 1
        // and a Major event, the opposite order would delete the alarm just raised.
        RemoveResourceAlarmsFromSeverity(r, t);
        if (s <= SAHPI_MINOR) addResourceAlarm("Important Resource Removed");
        break;
      case SAHPI_RESE_RESOURCE_UPDATED: {
        if (services == nullptr) break;
        // Starts from the sensors that have alarms and strikes out those to keep: enabled ones,
        // and those for which the query is unsupported. Disabled sensors, and those whose query
        // fails in another way, stay in the set and lose their transient alarms.
        std::set<SaHpiSensorNumT> sensors = CollectAlarmedSensors(r);
        for (auto it = sensors.begin(); it != sensors.end();) {
          SaHpiBoolT enabled = SAHPI_FALSE;
          const SaErrorT rv = services->saHpiSensorEnableGet(session, r, *it, &enabled);
          if (rv == SA_ERR_HPI_UNSUPPORTED_API || (rv == SA_OK && enabled)) {
            // erase returns the following element, which keeps the iterator valid while the set
            // shrinks.
            it = sensors.erase(it);
          } else {
            ++it;
          }
        }
        RemoveSensorSetAlarmsFromSeverity(r, sensors, t);
        break;
      }
      default:
        break;
    }
    return;
  }
  if (event.EventType != SAHPI_ET_SENSOR) return;

  const SaHpiSensorEventT& se = event.EventDataUnion.SensorEvent;
  const SaHpiSensorNumT n = se.SensorNum;
  // Sensor events split three ways: an asserted Critical, Major or Minor event raises an alarm,
  // the deassertion of such an event clears alarms of that same severity, and an asserted
  // Informational or OK event clears a range of severities. Other sensor events change nothing.
  if (s <= SAHPI_MINOR && se.Assertion) {
    eal_log(EAL_ZONE_INFO, "cAmbAlarmTable::HandleEvent: transition to error (%d) for resource %d, sensor %d\n",
            static_cast<int>(s), static_cast<int>(r), static_cast<int>(n));
    SaHpiConditionT condition{};
    condition.Type = SAHPI_STATUS_COND_TYPE_SENSOR;
    condition.DomainId = SAHPI_UNSPECIFIED_DOMAIN_ID;
    condition.ResourceId = r;
    condition.SensorNum = n;
    // CleanOnce later tests this state against the sensor's current one to decide whether the
    // alarm still holds.
    condition.EventState = se.EventState;
    condition.Entity = record.Rdr.Entity;
    const std::optional<std::string> name = GetAlarmName(r, n, se.EventState);
    const std::string nameText =
        name ? *name : std::string(gettext(se.EventCategory == SAHPI_EC_THRESHOLD ? "Threshold" : "Discrete"));
    SetName(condition.Name, nameText);
    std::string data;
    // The values count only when the event marks them as present. A float reading of 75.5 with a
    // threshold of 70 gives, untranslated, "Trigger reading: 75.5, threshold: 70".
    const bool reading = (se.OptionalDataPresent & SAHPI_SOD_TRIGGER_READING) != 0;
    const bool threshold = (se.OptionalDataPresent & SAHPI_SOD_TRIGGER_THRESHOLD) != 0;
    if (reading) {
      data = gettext("Trigger reading: ") + ReadingText(se.TriggerReading);
      if (threshold) data += gettext(", threshold: ") + ReadingText(se.TriggerThreshold);
    } else if (threshold) {
      data = gettext("Trigger threshold: ") + ReadingText(se.TriggerThreshold);
    }
    SetData(condition.Data, data);
    eal_log(EAL_ZONE_INFO,
            "cAmbAlarmTable::HandleEvent: adding alarm for resource %d, sensor %d, event state %04X, severity %d, "
            "name %s\n",
            static_cast<int>(r), static_cast<int>(n), static_cast<unsigned>(se.EventState), static_cast<int>(s),
            nameText.c_str());
    AddAlarm(s, condition, se.SensorType, se.EventCategory);
  } else if (s <= SAHPI_MINOR) {
    // A deassertion does not clear a latched severity. The event state is not compared, so alarms
    // of this sensor and severity go whichever state raised them.
    if (AtLeast(s, t)) RemoveSensorAlarms(r, n, s);
  } else if ((s == SAHPI_INFORMATIONAL || s == SAHPI_OK) && se.Assertion) {
    eal_log(EAL_ZONE_INFO, "cAmbAlarmTable::HandleEvent: transition to OK/INFO (%d) for resource %d, sensor %d\n",
            static_cast<int>(s), static_cast<int>(r), static_cast<int>(n));
    // Minor, 2, is the last severity that raises alarms here. With T = 1 the loop clears Major and
    // Minor and leaves Critical latched; with T above 2 these severities are all latched and
    // nothing is cleared.
    if (t >= 0 && t <= 2) {
      for (int severity = t; severity <= 2; ++severity) RemoveSensorAlarms(r, n, static_cast<SaHpiSeverityT>(severity));
    }
  }
}

// Two alarms count as the same when severity, type, resource, sensor and event state agree; name,
// data and entity are not compared. The same state at another severity therefore gets an entry of
// its own. A repeat keeps the old id and timestamp. If the alarm was acknowledged, the repeat
// withdraws that and counts as a change; otherwise nothing is saved.
void cAmbAlarmTable::AddAlarm(SaHpiSeverityT severity, const SaHpiConditionT& condition, SaHpiSensorTypeT sensorType,
                              SaHpiEventCategoryT category) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  for (Alarm& a : m_Alarms) {
    const SaHpiConditionT& c = a.AlarmCond;
    if (a.Severity == severity && c.Type == condition.Type && c.ResourceId == condition.ResourceId &&
        c.SensorNum == condition.SensorNum && c.EventState == condition.EventState) {
      if (a.Acknowledged) {
        a.Acknowledged = SAHPI_FALSE;
        eal_log(EAL_ZONE_ERROR, "cAmbAlarmTable::AddAlarm: adding a duplicate alarm, clearing the Acknowledged flag\n");
        MarkChanged();
      } else {
        eal_log(EAL_ZONE_ERROR, "cAmbAlarmTable::AddAlarm: adding a duplicate alarm, ignored\n");
      }
      return;
    }
  }
  Alarm alarm;
  // Ids go on after the restored alarms' ids, so no two alarms share one.
  if (++m_AlarmIdCounter == 0) m_AlarmIdCounter = 1;
  // Zero is never handed out, because GetNextAlarmFiltered takes id 0 as a request to start with
  // the first alarm.
  alarm.AlarmId = m_AlarmIdCounter;
  alarm.Timestamp = GetTimeNs();
  alarm.Severity = severity;
  alarm.Acknowledged = SAHPI_FALSE;
  alarm.AlarmCond = condition;
  alarm.SensorType = sensorType;
  alarm.EventCategory = category;
  // Appending keeps the list oldest first, the order in which GetNextAlarmFiltered walks and
  // resumes.
  m_Alarms.push_back(alarm);
  MarkChanged();
}

// ---------------------------------------------------------------------------
// Reading

cAmbAlarmTable::Info cAmbAlarmTable::GetInfo() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  Info info;
  // Count covers the whole list, so it can exceed the sum of the three severity counts when
  // AddAlarm was given some other severity.
  info.Count = static_cast<uint32_t>(m_Alarms.size());
  for (const Alarm& a : m_Alarms) {
    if (a.Severity == SAHPI_CRITICAL) ++info.Critical;
    if (a.Severity == SAHPI_MAJOR) ++info.Major;
    if (a.Severity == SAHPI_MINOR) ++info.Minor;
  }
  info.UpdateCount = m_UpdateCount;
  info.UpdateTimestamp = m_UpdateTimestamp;
  return info;
}

SaErrorT cAmbAlarmTable::GetAlarm(SaHpiAlarmIdT id, SaHpiAlarmT* alarm) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  for (const Alarm& a : m_Alarms) {
    if (a.AlarmId == id) {
      // A null pointer turns the call into a test for existence. Otherwise only the SaHpiAlarmT
      // part is copied, without sensor type and category.
      if (alarm != nullptr) *alarm = a;
      return SA_OK;
    }
  }
  return SA_ERR_HPI_NOT_PRESENT;
}

SaErrorT cAmbAlarmTable::GetNextAlarmFiltered(SaHpiAlarmIdT id, SaHpiTimeT timestamp, SaHpiSeverityT severity,
                                              bool unacknowledgedOnly, SaHpiAlarmT* alarm) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  // With an id, the walk first looks for that alarm, steps over it and only then applies the
  // filters. If the alarm has been deleted, it resumes at the first one whose id and timestamp are
  // both no smaller. With alarms 3, 5 and 7, starting after 5 gives 7, and still does once 5 is
  // gone, provided 7 does not carry an earlier time.
  bool seeking = id != 0;
  for (const Alarm& a : m_Alarms) {
    eal_log(EAL_ZONE_TRACE, "At alarm %d, ign-init=%s, sever=%d, res=%d, sensor=%d\n", static_cast<int>(a.AlarmId),
            seeking ? "T" : "F", static_cast<int>(a.Severity), static_cast<int>(a.AlarmCond.ResourceId),
            static_cast<int>(a.AlarmCond.SensorNum));
    if (seeking) {
      if (a.AlarmId == id) {
        if (a.Timestamp != timestamp) return SA_ERR_HPI_INVALID_DATA;
        seeking = false;
        continue;
      }
      if (a.AlarmId < id || a.Timestamp < timestamp) continue;
      seeking = false;
    }
    if ((severity == SAHPI_ALL_SEVERITIES || a.Severity == severity) && !(unacknowledgedOnly && a.Acknowledged)) {
      if (alarm != nullptr) *alarm = a;
      return SA_OK;
    }
  }
  return SA_ERR_HPI_NOT_PRESENT;
}

SaErrorT cAmbAlarmTable::GetNextAlarm(Alarm* alarm) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (alarm == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  SaHpiAlarmT found{};
  // The filtered walk yields the plain form, so the extended entry is looked up again by id and
  // time. The mutex is held across both steps, so the entry cannot vanish in between.
  const SaErrorT rv = GetNextAlarmFiltered(alarm->AlarmId, alarm->Timestamp, SAHPI_ALL_SEVERITIES, false, &found);
  if (rv != SA_OK) return rv;
  for (const Alarm& a : m_Alarms) {
    if (a.AlarmId == found.AlarmId && a.Timestamp == found.Timestamp) {
      *alarm = a;
      break;
    }
  }
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Changes by users

SaErrorT cAmbAlarmTable::DeleteAlarm(SaHpiAlarmIdT id) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  auto it = std::find_if(m_Alarms.begin(), m_Alarms.end(), [id](const Alarm& a) { return a.AlarmId == id; });
  if (it == m_Alarms.end()) return SA_ERR_HPI_NOT_PRESENT;
  m_Alarms.erase(it);
  return MarkChanged() ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}

SaErrorT cAmbAlarmTable::DeleteAlarmsBySeverity(SaHpiSeverityT severity) {
  if (severity > SAHPI_DEBUG) return SA_ERR_HPI_INVALID_PARAMS;
  // RemoveIf is also true when nothing matched, so a severity without alarms answers SA_OK, unlike
  // DeleteAlarm with an unknown id.
  return RemoveIf([severity](const Alarm& a) { return a.Severity == severity; }) ? SA_OK
                                                                                 : SA_ERR_HPI_INTERNAL_ERROR;
}

SaErrorT cAmbAlarmTable::AcknowledgeAlarm(SaHpiAlarmIdT id) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  for (Alarm& a : m_Alarms) {
    if (a.AlarmId == id) {
      a.Acknowledged = SAHPI_TRUE;
      return MarkChanged() ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
    }
  }
  return SA_ERR_HPI_NOT_PRESENT;
}

SaErrorT cAmbAlarmTable::AcknowledgeAlarmsBySeverity(SaHpiSeverityT severity) {
  if (severity > SAHPI_DEBUG) return SA_ERR_HPI_INVALID_PARAMS;
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  // Matches are all marked first and then saved once, instead of one save per alarm. Without a
  // match nothing is saved.
  bool changed = false;
  for (Alarm& a : m_Alarms) {
    if (a.Severity == severity) {
      a.Acknowledged = SAHPI_TRUE;
      changed = true;
    }
  }
  if (changed && !MarkChanged()) return SA_ERR_HPI_INTERNAL_ERROR;
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Removal family

template <class Match>
bool cAmbAlarmTable::RemoveIf(Match match) {
  // remove_if keeps the remaining alarms in order, which the walk by id depends on. Without a
  // match the result is true, and neither the update count nor the stored section changes; false
  // means alarms were removed but the save failed. The void Remove methods below drop this result.
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  const size_t before = m_Alarms.size();
  m_Alarms.erase(std::remove_if(m_Alarms.begin(), m_Alarms.end(), match), m_Alarms.end());
  return m_Alarms.size() == before || MarkChanged();
}

namespace {
// The type has to be checked because a resource alarm raised here leaves its sensor number at 0,
// which a sensor may also have.
bool IsSensorAlarm(const cAmbAlarmTable::Alarm& a, SaHpiResourceIdT resource) {
  return a.AlarmCond.Type == SAHPI_STATUS_COND_TYPE_SENSOR && a.AlarmCond.ResourceId == resource;
}
bool IsResourceAlarm(const cAmbAlarmTable::Alarm& a, SaHpiResourceIdT resource) {
  return a.AlarmCond.Type == SAHPI_STATUS_COND_TYPE_RESOURCE && a.AlarmCond.ResourceId == resource;
}
}  // namespace

void cAmbAlarmTable::RemoveSensorStateAlarms(SaHpiResourceIdT resource, SaHpiSensorNumT sensor,
                                             SaHpiEventStateT state) {
  // Severity is not compared: whatever alarms the sensor has for exactly this state are removed.
  RemoveIf([&](const Alarm& a) {
    return IsSensorAlarm(a, resource) && a.AlarmCond.SensorNum == sensor && a.AlarmCond.EventState == state;
  });
}

void cAmbAlarmTable::RemoveSensorAlarms(SaHpiResourceIdT resource, SaHpiSensorNumT sensor, SaHpiSeverityT severity) {
  RemoveIf([&](const Alarm& a) {
    // The all-severities value acts as a wildcard; otherwise the match is exact, which is why
    // HandleEvent calls this once per severity.
    return IsSensorAlarm(a, resource) && a.AlarmCond.SensorNum == sensor &&
           (severity == SAHPI_ALL_SEVERITIES || a.Severity == severity);
  });
}

void cAmbAlarmTable::RemoveResourceSensorAlarms(SaHpiResourceIdT resource) {
  RemoveIf([&](const Alarm& a) { return IsSensorAlarm(a, resource); });
}

void cAmbAlarmTable::RemoveResourceSensorAlarmsFromSeverity(SaHpiResourceIdT resource, int severity) {
  // Larger numbers are less severe, so a limit of 1 takes Major and Minor and spares Critical.
  RemoveIf([&](const Alarm& a) { return IsSensorAlarm(a, resource) && AtLeast(a.Severity, severity); });
}

void cAmbAlarmTable::RemoveSensorSetAlarms(SaHpiResourceIdT resource, const std::set<SaHpiSensorNumT>& sensors) {
  RemoveIf([&](const Alarm& a) { return IsSensorAlarm(a, resource) && sensors.count(a.AlarmCond.SensorNum) != 0; });
}

void cAmbAlarmTable::RemoveSensorSetAlarmsFromSeverity(SaHpiResourceIdT resource,
                                                       const std::set<SaHpiSensorNumT>& sensors, int severity) {
  RemoveIf([&](const Alarm& a) {
    return IsSensorAlarm(a, resource) && sensors.count(a.AlarmCond.SensorNum) != 0 && AtLeast(a.Severity, severity);
  });
}

void cAmbAlarmTable::RemoveResourceConditionAlarms(SaHpiResourceIdT resource) {
  RemoveIf([&](const Alarm& a) { return IsResourceAlarm(a, resource); });
}

void cAmbAlarmTable::RemoveResourceConditionAlarmsFromSeverity(SaHpiResourceIdT resource, int severity) {
  RemoveIf([&](const Alarm& a) { return IsResourceAlarm(a, resource) && AtLeast(a.Severity, severity); });
}

void cAmbAlarmTable::RemoveResourceAlarms(SaHpiResourceIdT resource) {
  // There is no type check, so the resource's own alarms and those of its sensors both match.
  RemoveIf([&](const Alarm& a) { return a.AlarmCond.ResourceId == resource; });
}

void cAmbAlarmTable::RemoveResourceAlarmsFromSeverity(SaHpiResourceIdT resource, int severity) {
  RemoveIf([&](const Alarm& a) { return a.AlarmCond.ResourceId == resource && AtLeast(a.Severity, severity); });
}

std::set<SaHpiSensorNumT> cAmbAlarmTable::CollectAlarmedSensors(SaHpiResourceIdT resource) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  // A set, so that a sensor with several alarms is queried only once in HandleEvent.
  std::set<SaHpiSensorNumT> sensors;
  for (const Alarm& a : m_Alarms)
    if (IsSensorAlarm(a, resource)) sensors.insert(a.AlarmCond.SensorNum);
  return sensors;
}

// ---------------------------------------------------------------------------
// Persistence

bool cAmbAlarmTable::MarkChanged() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  // Count and time change before the save, so the stored section carries the new values.
  ++m_UpdateCount;
  m_UpdateTimestamp = GetTimeNs();
  // Saved with latching off as well: alarms stored while it was on must
  // leave the section once they are gone, or every start brings them back.
  return SaveToConfig();
}

bool cAmbAlarmTable::SaveToConfig() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  const int t = TransientSeverity();
  std::lock_guard<std::recursive_mutex> configLock(cAmbConfig::Mutex());
  cAmbAlarmTableConfig& stored = g_AmbConfig.AlarmTable;
  stored.UpdateCount = m_UpdateCount;
  stored.UpdateTimestamp = m_UpdateTimestamp;
  // The section is rebuilt from the list, so alarms that are gone or no longer below T drop out.
  // With T = 1 only Critical alarms are stored; with T = 3 Major and Minor are stored too. The
  // configuration lock is held until the save is done, so no other holder sees a half-filled
  // section.
  stored.Alarms.clear();
  for (const Alarm& a : m_Alarms)
    if (!AtLeast(a.Severity, t)) stored.Alarms.push_back(a);
  return g_AmbConfig.SaveAlarmTable();
}

void cAmbAlarmTable::RestoreFromConfig(const cAmbAlarmTableConfig& stored) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  m_UpdateCount = stored.UpdateCount;
  m_UpdateTimestamp = stored.UpdateTimestamp;
  m_Alarms = stored.Alarms;
  m_AlarmIdCounter = 0;
  // The counter restarts at the highest restored id: with alarms 4 and 9, the next one raised gets
  // 10.
  for (const Alarm& a : m_Alarms) m_AlarmIdCounter = std::max<uint32_t>(m_AlarmIdCounter, a.AlarmId);
}

// ---------------------------------------------------------------------------
// Cleaning

void cAmbAlarmTable::CleanOnce() {
  struct Item {
    SaHpiResourceIdT Resource;
    SaHpiSensorNumT Sensor;
    SaHpiEventStateT State;
    SaHpiSeverityT Severity;
  };
  // The sensors are read from copies, without the mutex held, so events and user calls can go on
  // meanwhile and the list may change under way.
  std::vector<Item> items;
  {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    eal_log(EAL_ZONE_VERBOSE, "cAmbAlarmTable::CleaningThread: started a cleaning cycle\n");
    const int t = TransientSeverity();
    for (const Alarm& a : m_Alarms) {
      if (a.AlarmCond.Type == SAHPI_STATUS_COND_TYPE_SENSOR && AtLeast(a.Severity, t))
        items.push_back({a.AlarmCond.ResourceId, a.AlarmCond.SensorNum, a.AlarmCond.EventState, a.Severity});
    }
  }
  eal_log(EAL_ZONE_VERBOSE, "cAmbAlarmTable::CleaningThread: %d alarms in the list\n", static_cast<int>(items.size()));
  cAmbHpiInstrumentCalls* services = m_Services.load();
  if (services == nullptr) return;
  for (const Item& item : items) {
    SaHpiSensorReadingT reading{};
    SaHpiEventStateT state = 0;
    // A sensor that cannot be read keeps its alarm, since its state is unknown; a later cycle asks
    // again.
    if (services->saHpiSensorReadingGet(0, item.Resource, item.Sensor, &reading, &state) != SA_OK) continue;
    // States are bit masks. An alarm for 0x0002 stays while the sensor reports 0x0003 and is
    // removed once it reports 0x0001.
    if ((state & item.State) != 0) continue;
    eal_log(EAL_ZONE_INFO,
            "cAmbAlarmTable::CleaningThread: cleaning alarm for resource %d, sensor %d, severity %d (%s), "
            "event_state=%x, item_event_state=%x\n",
            static_cast<int>(item.Resource), static_cast<int>(item.Sensor), static_cast<int>(item.Severity),
            SeverityText(item.Severity), static_cast<unsigned>(state), static_cast<unsigned>(item.State));
    RemoveSensorStateAlarms(item.Resource, item.Sensor, item.State);
  }
}

void cAmbAlarmTable::CleaningThread() {
  std::unique_lock<std::recursive_mutex> lock(m_Mutex);
  while (!m_Stop) {
    // CleanOnce locks for itself; with this level still held, the recursive mutex would stay
    // locked during the sensor reads. The first cycle runs at once, and the pause follows it.
    lock.unlock();
    CleanOnce();
    lock.lock();
    const auto deadline = std::chrono::system_clock::now() + std::chrono::nanoseconds(kCleaningPeriodNs);
    m_WakeUp.wait_until(lock, deadline, [this] { return m_Stop; });
  }
}

cAmbAlarmTable& AmbAlarmTable() {
  // Built at first use, by one thread only, as C++ guarantees for local statics. At normal exit
  // its destructor stops the cleaning thread.
  static cAmbAlarmTable table;
  return table;
}
