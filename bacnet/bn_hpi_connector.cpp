// The controller connection of the BACnet server.
#include "bacnet/bn_hpi_connector.h"

#include <cstring>

#include "client/amb_client.h"
#include "common/eal_log.h"
#include "common/hpi_text.h"

namespace {

// The first 32-bit word of a control state's value, as the control logs
// show it.
int FirstStateWord(const SaHpiCtrlStateT& state) {
  // Stays 0 only until the copy below; the copy takes the first four bytes of the union whatever
  // the control's type, so for a state that is not a plain number the logged figure is just its
  // leading bytes.
  int32_t word = 0;
  // Keeps the copy inside the union: a platform header with a smaller union stops the build
  // instead of reading past its end.
  static_assert(sizeof state.StateUnion >= sizeof word);
  // Copied as bytes because the member that is in use depends on the control's type, which this
  // function does not look at.
  memcpy(&word, &state.StateUnion, sizeof word);
  return word;
}

// The two texts of a state-name list joined (the second holds what did not
// fit into the first), one name a line.
std::vector<std::string> StateNames(const SaHpiTextBufferT& first, const SaHpiTextBufferT& second) {
  // Joined before splitting, since a name may be cut where the first buffer ends: "Off\nOn\nAu"
  // and "to" give Off, On, Auto, while splitting each buffer alone would give four names.
  return SplitTextLines(HpiTextBufferString(first) + HpiTextBufferString(second));
}

// Shared by the sensor and the control lookup; `kind` tells their lines apart in the log.
void LogStateTexts(const char* kind, const std::vector<std::string>& texts) {
  eal_log(EAL_ZONE_INFO, "cBnHPIConnector::UpdateResource (%s): got %d state texts\n", kind,
          static_cast<int>(texts.size()));
  for (const std::string& text : texts) {
    eal_log(EAL_ZONE_INFO, "cBnHPIConnector::UpdateResource (%s): \"%s\"\n", kind, text.c_str());
  }
}

}  // namespace

// The table is filled by position, so the order here must match the order of the members in
// cBnHPIConnectorApi.
cBnHPIConnector::cBnHPIConnector()
    : m_api{saHpiSessionOpen, saHpiSessionClose, saHpiRptEntryGet, saHpiRdrGet, ambHpiSensorStatesGet,
            ambHpiControlDiscreteStatesGet, saHpiControlGet, saHpiControlSet} {}

// Takes a caller's table in place of the platform calls. Only the two control calls may be left
// null; the other entries are called without a check and must be set. Calls that are not in the
// table, such as saHpiSubscribe, still go straight to the library.
cBnHPIConnector::cBnHPIConnector(const cBnHPIConnectorApi& api) : m_api(api) {
  if (!m_api.control_get) m_api.control_get = saHpiControlGet;
  if (!m_api.control_set) m_api.control_set = saHpiControlSet;
}

// Stores the result of a call, success included, and turns it into a bool. m_last_error therefore
// describes the latest call that went through here, and must be read before another one is made.
bool cBnHPIConnector::Took(SaErrorT result) {
  m_last_error = result;
  return result == SA_OK;
}

// Opens the session that the other calls use. A second call while connected answers false but
// leaves the open session and m_last_error as they are, so false does not by itself mean there is
// no connection.
bool cBnHPIConnector::Connect() {
  if (m_connected) {
    eal_log(EAL_ZONE_ERROR, "cBnHPIConnector::Connect: it's already connected\n");
    return false;
  }
  SaHpiSessionIdT sid = 0;
  if (!Took(m_api.session_open(SAHPI_UNSPECIFIED_DOMAIN_ID, &sid, nullptr))) {
    // Tried again and again while the controller is away: the cause once.
    if (m_last_error != m_connect_failure) {
      // With m_connect_failure at SA_OK, three attempts failing with the same code log one line; a
      // fourth with another code logs a second line.
      eal_log(EAL_ZONE_ERROR, "cBnHPIConnector::Connect: Failed to open session to AMBC, err=%d\n", m_last_error);
    }
    m_connect_failure = m_last_error;
    return false;
  }
  // Forgetting the old cause on success makes the same failure show up in the log again after a
  // later disconnect.
  m_connect_failure = SA_OK;
  m_sid = sid;
  eal_log(EAL_ZONE_INFO, "cBnHPIConnector::Connect: Connected, m_sid=%d\n", static_cast<int>(m_sid));
  m_connected = true;
  // A subscription belongs to its session, so a new session starts without one and Subscribe has
  // to be called again.
  m_subscribed = false;
  return true;
}

// Ends the connection in any case: a failed close is logged, yet the flags are cleared and the
// answer is true. False means only that there was no connection to end.
bool cBnHPIConnector::Disconnect() {
  if (!m_connected) {
    eal_log(EAL_ZONE_ERROR, "cBnHPIConnector::Disconnect: it's already disconnected\n");
    return false;
  }
  if (!Took(m_api.session_close(m_sid))) {
    eal_log(EAL_ZONE_ERROR, "cBnHPIConnector::Disconnect: Failed to close session, err=%d\n", m_last_error);
  } else {
    eal_log(EAL_ZONE_INFO, "cBnHPIConnector::Disconnect: Disconnected, m_sid=%d\n", static_cast<int>(m_sid));
  }
  // Cleared after a failed close too, so that Connect can open a new session. m_sid keeps its old
  // value, which is why the wrappers test m_connected and not the id.
  m_connected = false;
  m_subscribed = false;
  return true;
}

// Needs an open session without a subscription. Both refusals share one log line and leave
// m_last_error untouched.
bool cBnHPIConnector::Subscribe() {
  if (!m_connected || m_subscribed) {
    eal_log(EAL_ZONE_ERROR, "cBnHPIConnector::Subscribe: not connected or already subscribed\n");
    return false;
  }
  if (!Took(saHpiSubscribe(m_sid))) {
    eal_log(EAL_ZONE_ERROR, "cBnHPIConnector::Subscribe: Failed to subscribe, sid=%d, err=%d\n",
            static_cast<int>(m_sid), m_last_error);
    return false;
  }
  eal_log(EAL_ZONE_INFO, "cBnHPIConnector::Subscribe: succeeded, sid=%d\n", static_cast<int>(m_sid));
  m_subscribed = true;
  return true;
}

bool cBnHPIConnector::Unsubscribe() {
  // Testing this flag is enough: it is set only while connected, and both Connect and Disconnect
  // clear it.
  if (!m_subscribed) {
    eal_log(EAL_ZONE_ERROR, "cBnHPIConnector::Unsubscribe: not subscribed\n");
    return false;
  }
  if (!Took(saHpiUnsubscribe(m_sid))) {
    eal_log(EAL_ZONE_ERROR, "cBnHPIConnector::Unsubscribe: Failed to unsubscribe, sid=%d, err=%d\n",
            static_cast<int>(m_sid), m_last_error);
    // The flag stays set after a failure, so Unsubscribe can be tried again and GetNextEvent still
    // works.
    return false;
  }
  eal_log(EAL_ZONE_INFO, "cBnHPIConnector::Unsubscribe: succeeded, sid=%d\n", static_cast<int>(m_sid));
  m_subscribed = false;
  return true;
}

// Takes one waiting event without blocking, along with its record and resource entry. False covers
// both an empty queue and a real failure; m_last_error is SA_ERR_HPI_TIMEOUT in the first case.
// Without a subscription it is false as well, with m_last_error unchanged.
bool cBnHPIConnector::GetNextEvent(cBnHPIEventBuffer* buffer) {
  if (!m_subscribed) {
    eal_log(EAL_ZONE_ERROR, "cBnHPIConnector::GetNextEvent: not subscribed\n");
    return false;
  }
  if (Took(saHpiEventGet(m_sid, SAHPI_TIMEOUT_IMMEDIATE, &buffer->event, &buffer->rdr, &buffer->rpt, nullptr))) {
    eal_log(EAL_ZONE_INFO, "cBnHPIConnector::GetNextEvent: succeeded, sid=%d\n", static_cast<int>(m_sid));
    return true;
  }
  // An empty queue is the normal end of polling and would otherwise fill the log with errors.
  if (m_last_error != SA_ERR_HPI_TIMEOUT) {
    eal_log(EAL_ZONE_ERROR, "cBnHPIConnector::GetNextEvent: Failed, sid=%d, err=%d\n", static_cast<int>(m_sid),
            m_last_error);
  }
  return false;
}

// Reads the resource table entry by entry and hands each one to `visit`, which answers true to go
// on and false to stop. Stopping early still counts as success; false is answered only when a read
// fails. `caller` is the method name put in the log line.
template <typename Visit>
bool cBnHPIConnector::WalkRpt(const char* caller, Visit visit) {
  for (SaHpiEntryIdT entry = SAHPI_FIRST_ENTRY; entry != SAHPI_LAST_ENTRY;) {
    // Preset to the end marker, so the loop stops if a call succeeds without giving a next entry.
    SaHpiEntryIdT next = SAHPI_LAST_ENTRY;
    SaHpiRptEntryT rpt{};
    if (!Took(m_api.rpt_entry_get(m_sid, entry, &next, &rpt))) {
      eal_log(EAL_ZONE_ERROR, "cBnHPIConnector::%s: saHpiRptEntryGet(%d), sid=%d, err=%d\n", caller,
              static_cast<int>(entry), static_cast<int>(m_sid), m_last_error);
      return false;
    }
    if (!visit(rpt)) return true;
    // The next id comes from the controller and need not be the current one plus one: the entries
    // may run 0, 5, 9 and then the end marker.
    entry = next;
  }
  return true;
}

// Hands the resources to the sink as they are read. If a later read fails the answer is false, but
// the sink has already received the earlier ones. Their sensors and controls are not read here;
// UpdateResource does that for one resource at a time.
bool cBnHPIConnector::UpdateResources(const ResourceSink& add_resource) {
  if (!m_connected) {
    eal_log(EAL_ZONE_ERROR, "cBnHPIConnector::UpdateResources: isn't connected\n");
    return false;
  }
  return WalkRpt("UpdateResources", [&](const SaHpiRptEntryT& rpt) {
    eal_log(EAL_ZONE_INFO, "cBnHPIConnector::UpdateResources: resource %d, capab.=0x%8.8X\n",
            static_cast<int>(rpt.ResourceId), static_cast<unsigned>(rpt.ResourceCapabilities));
    add_resource(std::make_shared<cBnHPI_Resource>(rpt.ResourceId, rpt));
    return true;
  });
}

// Finds one resource by walking the table from the start until the id matches. Null stands for not
// connected, a failed read or an unknown id.
std::shared_ptr<cBnHPI_Resource> cBnHPIConnector::GetNewResource(SaHpiResourceIdT resource_id) {
  if (!m_connected) {
    eal_log(EAL_ZONE_ERROR, "cBnHPIConnector::GetNewResource: isn't connected\n");
    return nullptr;
  }
  std::shared_ptr<cBnHPI_Resource> found;
  const bool walked = WalkRpt("GetNewResource", [&](const SaHpiRptEntryT& rpt) {
    // True here means "not this one, go on"; the false after a match ends the walk without further
    // calls to the controller.
    if (rpt.ResourceId != resource_id) return true;
    eal_log(EAL_ZONE_INFO, "cBnHPIConnector::GetNewResource: resource %d, capab.=0x%8.8X\n",
            static_cast<int>(rpt.ResourceId), static_cast<unsigned>(rpt.ResourceCapabilities));
    found = std::make_shared<cBnHPI_Resource>(rpt.ResourceId, rpt);
    return false;
  });
  // Logged only after a complete walk, because a failed read has already been logged by WalkRpt
  // and does not prove that the resource is absent.
  if (walked && !found) {
    eal_log(EAL_ZONE_ERROR, "cBnHPIConnector::GetNewResource: resource %d not found\n", static_cast<int>(resource_id));
  }
  return found;
}

// Reads the names of a sensor's states for UpdateResource. An empty list means that the sensor has
// no names to ask for or that the call failed; the sensor is added either way.
std::vector<std::string> cBnHPIConnector::SensorStateTexts(SaHpiResourceIdT resource, const SaHpiRdrT& rdr) {
  const SaHpiSensorRecT& sensor = rdr.RdrTypeUnion.SensorRec;
  // Threshold sensors report limits being crossed rather than named states, and a sensor without
  // events has none to name, so the controller is not asked.
  if (sensor.Events == 0 || sensor.Category == SAHPI_EC_THRESHOLD) return {};
  SaHpiTextBufferT type{}, names{}, more{};
  // The result is kept in a local and not passed through Took, so missing state names do not
  // overwrite m_last_error.
  const SaErrorT rv = m_api.sensor_states_get(m_sid, sensor.Type, sensor.Category, &type, &names, &more);
  eal_log(EAL_ZONE_INFO, "cBnHPIConnector::UpdateResource: state sensor %d:%d: StateGet: rv=%d, type=%s\n",
          static_cast<int>(resource), static_cast<int>(sensor.Num), rv,
          rv == SA_OK ? HpiTextBufferString(type).c_str() : "");
  if (rv != SA_OK) return {};
  std::vector<std::string> texts = StateNames(names, more);
  LogStateTexts("sensor", texts);
  return texts;
}

// The counterpart of SensorStateTexts for controls. It asks by resource and control number, where
// the sensor call asks by sensor type and category.
std::vector<std::string> cBnHPIConnector::ControlStateTexts(SaHpiResourceIdT resource, const SaHpiRdrT& rdr) {
  const SaHpiCtrlRecT& control = rdr.RdrTypeUnion.CtrlRec;
  // Only discrete controls have numbered states that can carry names.
  if (control.Type != SAHPI_CTRL_TYPE_DISCRETE) return {};
  SaHpiUint32T count = 0;
  SaHpiTextBufferT names{}, more{};
  const SaErrorT rv = m_api.control_discrete_states_get(m_sid, resource, control.Num, &count, &names, &more);
  eal_log(EAL_ZONE_INFO, "cBnHPIConnector::UpdateResource: discrete control %d:%d: StateGet: rv=%d, num_states=%d\n",
          static_cast<int>(resource), static_cast<int>(control.Num), rv, static_cast<int>(count));
  if (rv != SA_OK) return {};
  std::vector<std::string> texts = StateNames(names, more);
  LogStateTexts("control", texts);
  // One text per state, named or not; the count is the controller's and
  // bounded only by what a state number can be.
  if (texts.size() < count && count <= 0xFFFF) texts.resize(count);
  // With a count of 4 and the names Off and On, the list is Off, On and two empty texts. A count
  // of 70000 leaves the two names alone, and names beyond the count are kept.
  return texts;
}

// Walks the resource's records and adds a sensor or control object for each record of those two
// types. False is answered only for a null resource or a missing connection.
bool cBnHPIConnector::UpdateResource(const std::shared_ptr<cBnHPI_Resource>& resource) {
  if (!resource) return false;
  if (!m_connected) {
    eal_log(EAL_ZONE_ERROR, "cBnHPIConnector::UpdateResource: isn't connected\n");
    return false;
  }
  const SaHpiResourceIdT id = resource->Id();
  for (SaHpiEntryIdT entry = SAHPI_FIRST_ENTRY; entry != SAHPI_LAST_ENTRY;) {
    SaHpiEntryIdT next = SAHPI_LAST_ENTRY;
    SaHpiRdrT rdr{};
    if (!Took(m_api.rdr_get(m_sid, id, entry, &next, &rdr))) {
      eal_log(EAL_ZONE_ERROR, "cBnHPIConnector::UpdateResource: saHpiRdrGet(%d:%d), sid=%d, err=%d\n",
              static_cast<int>(id), static_cast<int>(entry), static_cast<int>(m_sid), m_last_error);
      // A failed read ends the walk but still answers true: the instruments added so far stay, and
      // the cause is left in m_last_error and the log.
      return true;
    }
    if (rdr.RdrType == SAHPI_SENSOR_RDR) {
      const SaHpiSensorNumT number = rdr.RdrTypeUnion.SensorRec.Num;
      eal_log(EAL_ZONE_VERBOSE, "cBnHPIConnector::UpdateResource: sensor %d:%d\n", static_cast<int>(id),
              static_cast<int>(number));
      auto sensor = std::make_shared<cBnHPI_Sensor>(*this, *resource, number, rdr);
      // The texts are set before the sensor is added, so the resource receives it with its state
      // names in place.
      sensor->SetStateTexts(SensorStateTexts(id, rdr));
      resource->AddSensor(std::move(sensor));
    } else if (rdr.RdrType == SAHPI_CTRL_RDR) {
      const SaHpiCtrlNumT number = rdr.RdrTypeUnion.CtrlRec.Num;
      eal_log(EAL_ZONE_VERBOSE, "cBnHPIConnector::UpdateResource: control %d:%d\n", static_cast<int>(id),
              static_cast<int>(number));
      auto control = std::make_shared<cBnHPI_Control>(*this, *resource, number, rdr);
      control->SetStateTexts(ControlStateTexts(id, rdr));
      resource->AddControl(std::move(control));
    }
    // Reached for other record types too, which are passed over without being added.
    entry = next;
  }
  return true;
}

// The wrapped calls: nothing is called while not connected; a failure is
// logged where the wrapper's line says so.
#define BN_CALL(call) (m_connected && Took(call))
// Joined by the compiler, so `name` must be a string literal. The line expects two ints after it,
// the session id and the error.
#define BN_FAILED_LINE(name) "Failed to perform " name ", sid=%d, err=%d\n"

// Reads both settings in one call. *enabled is written only on success, whereas device_instance is
// handed straight to the call, so its value should be used only when the answer is true.
bool cBnHPIConnector::GetBACnetParameters(bool* enabled, SaHpiUint32T* device_instance) {
  if (!m_connected) return false;
  SaHpiUint8T on = 0;
  if (!Took(ambHpiBACnetEnableAndDeviceIdGet(m_sid, &on, device_instance))) {
    eal_log(EAL_ZONE_ERROR, BN_FAILED_LINE("ambHpiBACnetEnableAndDeviceIdGet"), static_cast<int>(m_sid),
            m_last_error);
    return false;
  }
  *enabled = on != 0;
  return true;
}

bool cBnHPIConnector::SetBACnetDeviceId(SaHpiUint32T device_instance) {
  if (!m_connected) return false;
  if (Took(ambHpiBACnetDeviceIdSet(m_sid, device_instance))) return true;
  eal_log(EAL_ZONE_ERROR, BN_FAILED_LINE("ambHpiBACnetDeviceIdSet"), static_cast<int>(m_sid), m_last_error);
  return false;
}

// Like the other one-line wrappers built on BN_CALL, it logs nothing on failure. When not
// connected it answers false and m_last_error still holds an earlier call's result.
bool cBnHPIConnector::DeviceNameSet(const SaHpiTextBufferT& text) { return BN_CALL(ambHpiSetDeviceName(m_sid, &text)); }

bool cBnHPIConnector::DeviceDescriptionSet(const SaHpiTextBufferT& text) {
  return BN_CALL(ambHpiDeviceDescriptionSet(m_sid, &text));
}

bool cBnHPIConnector::Reboot() {
  if (!m_connected) return false;
  if (Took(ambHpiReboot(m_sid))) return true;
  eal_log(EAL_ZONE_ERROR, BN_FAILED_LINE("ambHpiReboot"), static_cast<int>(m_sid), m_last_error);
  return false;
}

bool cBnHPIConnector::Restart() {
  if (!m_connected) return false;
  if (Took(ambHpiRestart(m_sid))) return true;
  eal_log(EAL_ZONE_ERROR, BN_FAILED_LINE("ambHpiRestart"), static_cast<int>(m_sid), m_last_error);
  return false;
}

// Steps through the alarms: the record passed in names the previous alarm and is overwritten with
// the next one, so a caller keeps passing the same record. An id of 0 asks for the first. False
// also marks the end of the list.
bool cBnHPIConnector::AlarmGetNext(SaHpiAlarmT* alarm, bool unacknowledged_only) {
  if (!m_connected) return false;
  // Saved before the call, which replaces the id; the log line shows both.
  const int asked = static_cast<int>(alarm->AlarmId);
  const bool ok = Took(saHpiAlarmGetNext(m_sid, SAHPI_ALL_SEVERITIES, unacknowledged_only, alarm));
  eal_log(EAL_ZONE_INFO, "saHpiAlarmGetNext [id=%d]: sid=%d, err=%d, actual Id=%d\n", asked, static_cast<int>(m_sid),
          m_last_error, static_cast<int>(alarm->AlarmId));
  return ok;
}

// The severity matters only if alarm_id is SAHPI_ENTRY_UNSPECIFIED, which acknowledges all alarms
// at once; a specific id acknowledges that alarm alone.
bool cBnHPIConnector::AlarmAcknowledge(SaHpiAlarmIdT alarm_id) {
  if (!m_connected) return false;
  const bool ok = Took(saHpiAlarmAcknowledge(m_sid, alarm_id, SAHPI_ALL_SEVERITIES));
  eal_log(EAL_ZONE_INFO, "saHpiAlarmAcknowledge [id=%d]: sid=%d, err=%d\n", static_cast<int>(alarm_id),
          static_cast<int>(m_sid), m_last_error);
  return ok;
}

bool cBnHPIConnector::SensorReadingGet(SaHpiResourceIdT resource, SaHpiSensorNumT sensor,
                                       SaHpiSensorReadingT* reading, SaHpiEventStateT* event_state) {
  return BN_CALL(saHpiSensorReadingGet(m_sid, resource, sensor, reading, event_state));
}

bool cBnHPIConnector::SensorStateSeverityGet(SaHpiResourceIdT resource, SaHpiSensorNumT sensor,
                                             SaHpiEventStateT event_states, SaHpiSeverityT* severities) {
  return BN_CALL(ambHpiSensorStateSeverityGet(m_sid, resource, sensor, event_states, severities));
}

// `state` must not be null, since the log line reads it even when the call fails; it then shows
// whatever the call left there, which may be the caller's own value.
bool cBnHPIConnector::ControlGet(SaHpiResourceIdT resource, SaHpiCtrlNumT control, SaHpiCtrlModeT* mode,
                                 SaHpiCtrlStateT* state) {
  if (!m_connected) return false;
  const bool ok = Took(m_api.control_get(m_sid, resource, control, mode, state));
  eal_log(EAL_ZONE_VERBOSE, "Control Get [%d/%d]: sid=%d, err=%d, state=%d\n", static_cast<int>(resource),
          static_cast<int>(control), static_cast<int>(m_sid), m_last_error, FirstStateWord(*state));
  return ok;
}

// Logged at info level, success or not, so that changes to the equipment can be followed in the
// log; reads are logged as verbose.
bool cBnHPIConnector::ControlSet(SaHpiResourceIdT resource, SaHpiCtrlNumT control, SaHpiCtrlModeT mode,
                                 const SaHpiCtrlStateT& state) {
  if (!m_connected) return false;
  const bool ok = Took(m_api.control_set(m_sid, resource, control, mode, &state));
  eal_log(EAL_ZONE_INFO, "Control Set [%d/%d]: sid=%d, err=%d, state=%d\n", static_cast<int>(resource),
          static_cast<int>(control), static_cast<int>(m_sid), m_last_error, FirstStateWord(state));
  return ok;
}

bool cBnHPIConnector::RdrGetByInstrumentId(SaHpiResourceIdT resource, SaHpiRdrTypeT type, SaHpiInstrumentIdT number,
                                           SaHpiRdrT* rdr) {
  if (!m_connected) return false;
  const bool ok = Took(saHpiRdrGetByInstrumentId(m_sid, resource, type, number, rdr));
  eal_log(EAL_ZONE_INFO, "RDR Get [%d/%d/%d]: sid=%d, err=%d\n", static_cast<int>(resource), static_cast<int>(type),
          static_cast<int>(number), static_cast<int>(m_sid), m_last_error);
  return ok;
}

// `size` is the room in bytes at `record`, and `length` receives the length of the record.
bool cBnHPIConnector::ExtendedSensorRdrGet(SaHpiResourceIdT resource, SaHpiSensorNumT sensor, SaHpiUint32T size,
                                           AmbHpiExtendedSensorRdrT* record, SaHpiUint32T* length) {
  if (!m_connected) return false;
  const bool ok = Took(ambHpiExtendedSensorRdrGet(m_sid, resource, sensor, size, record, length));
  eal_log(EAL_ZONE_INFO, "Extended RDR Get [%d/%d]: sid=%d, err=%d\n", static_cast<int>(resource),
          static_cast<int>(sensor), static_cast<int>(m_sid), m_last_error);
  return ok;
}

bool cBnHPIConnector::InstrumentDescriptionGet(SaHpiResourceIdT resource, SaHpiRdrTypeT type,
                                               SaHpiInstrumentIdT number, SaHpiTextBufferT* text) {
  return BN_CALL(ambHpiInstrumentDescriptionGet(m_sid, resource, type, number, text));
}

bool cBnHPIConnector::InstrumentDescriptionSet(SaHpiResourceIdT resource, SaHpiRdrTypeT type,
                                               SaHpiInstrumentIdT number, const std::string& text) {
  // The call takes a pointer to a text buffer, so the string is converted into a local one that
  // lasts until the call returns.
  const SaHpiTextBufferT buffer = HpiTextBufferOf(text);
  return BN_CALL(ambHpiInstrumentDescriptionSet(m_sid, resource, type, number, &buffer));
}

bool cBnHPIConnector::ResourceDescriptionGet(SaHpiResourceIdT resource, SaHpiTextBufferT* text) {
  return BN_CALL(ambHpiResourceDescriptionGet(m_sid, resource, text));
}

bool cBnHPIConnector::ResourceDescriptionSet(SaHpiResourceIdT resource, const std::string& text) {
  const SaHpiTextBufferT buffer = HpiTextBufferOf(text);
  return BN_CALL(ambHpiResourceDescriptionSet(m_sid, resource, &buffer));
}

// The unspecified resource id in this and the other event log wrappers selects the log of the
// whole domain, not that of a single resource.
bool cBnHPIConnector::EventLogInfoGet(SaHpiEventLogInfoT* info, SaHpiUint32T* extra) {
  if (!m_connected) return false;
  if (Took(ambHpiEventLogInfoGetExtended(m_sid, SAHPI_UNSPECIFIED_RESOURCE_ID, info, extra))) return true;
  eal_log(EAL_ZONE_ERROR, "Failed to perform ambHpiEventLogInfoGetExtended, err=%d\n", m_last_error);
  return false;
}

// Reads one entry and gives the ids of its neighbours, with which a caller can walk the log in
// either direction.
bool cBnHPIConnector::EventLogEntryGet(SaHpiEntryIdT entry, SaHpiEntryIdT* previous, SaHpiEntryIdT* next,
                                       SaHpiEventLogEntryT* log_entry, SaHpiRdrT* rdr, SaHpiRptEntryT* rpt) {
  if (!m_connected) return false;
  if (Took(saHpiEventLogEntryGet(m_sid, SAHPI_UNSPECIFIED_RESOURCE_ID, entry, previous, next, log_entry, rdr, rpt))) {
    return true;
  }
  eal_log(EAL_ZONE_ERROR, "Failed to perform saHpiEventLogEntryGet, err=%d\n", m_last_error);
  return false;
}

bool cBnHPIConnector::EventLogClear() {
  if (!m_connected) return false;
  if (Took(saHpiEventLogClear(m_sid, SAHPI_UNSPECIFIED_RESOURCE_ID))) return true;
  eal_log(EAL_ZONE_ERROR, "Failed to perform saHpiEventLogClear, err=%d\n", m_last_error);
  return false;
}

// Switches the recording of events on or off; entries already in the log are removed by
// EventLogClear, not by this.
bool cBnHPIConnector::EventLogStateSet(bool enable) {
  if (!m_connected) return false;
  if (Took(saHpiEventLogStateSet(m_sid, SAHPI_UNSPECIFIED_RESOURCE_ID, enable ? SAHPI_TRUE : SAHPI_FALSE))) return true;
  eal_log(EAL_ZONE_ERROR, "Failed to perform saHpiEventLogStateSet(%s), err=%d\n", enable ? "true" : "false",
          m_last_error);
  return false;
}

// Walks the controller's alarm list and shows `visit` those raised by this one sensor; `visit`
// answers false to stop. The walk ends when AlarmGetNext fails, be it at the end of the list or by
// an error, so m_last_error is usually not SA_OK afterwards.
template <typename Visit>
void cBnHPIConnector::ForEachSensorAlarm(SaHpiResourceIdT resource, SaHpiSensorNumT sensor, bool unacknowledged_only,
                                         Visit visit) {
  // One record serves the whole walk, because each call finds its place from the alarm the
  // previous call left in it. Clearing it inside the loop would start again at the first alarm.
  SaHpiAlarmT alarm{};
  alarm.AlarmId = 0;
  while (m_connected && AlarmGetNext(&alarm, unacknowledged_only)) {
    const SaHpiConditionT& cond = alarm.AlarmCond;
    // The type is tested as well, since a sensor number means something only in a sensor's
    // condition.
    if (cond.Type == SAHPI_STATUS_COND_TYPE_SENSOR && cond.ResourceId == resource && cond.SensorNum == sensor &&
        !visit(alarm)) {
      return;
    }
  }
}

// Answers whether at least one alarm was acknowledged, not whether all were; a sensor without open
// alarms gives false.
bool cBnHPIConnector::AcknowledgeSensorAlarms(SaHpiResourceIdT resource, SaHpiSensorNumT sensor) {
  bool any = false;
  ForEachSensorAlarm(resource, sensor, true, [&](const SaHpiAlarmT& alarm) {
    // The call stands before `|| any` so that it is made for each alarm; the other way round, the
    // first success would skip the rest. One success and one failure give true.
    any = AlarmAcknowledge(alarm.AlarmId) || any;
    return true;
  });
  return any;
}

// Stops at the first match. False can also mean that the connection is gone or the walk failed.
bool cBnHPIConnector::HasUnacknowledgedSensorAlarm(SaHpiResourceIdT resource, SaHpiSensorNumT sensor) {
  bool found = false;
  ForEachSensorAlarm(resource, sensor, true, [&](const SaHpiAlarmT& alarm) {
    found = !alarm.Acknowledged;
    // Going on while nothing is found and stopping once something is, which spares further calls
    // to the controller.
    return !found;
  });
  return found;
}
