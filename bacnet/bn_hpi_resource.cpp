// Resources and instruments of the BACnet server.
#include "bacnet/bn_hpi_resource.h"

#include <algorithm>
#include <cstring>

#include "bacnet/bn_hpi_connector.h"
#include "bacnet/bn_value_poller.h"
#include "common/eal_log.h"
#include "common/hpi_text.h"

namespace {

// Holds the BACnet side's state per controller instrument and works in one of two modes, chosen by
// BnValuesPolled(). While values are polled, value reads answer from what ApplyPolled stored;
// otherwise they ask the controller through the connector. Both ways end in DecideCOV, which
// compares with the last recorded value and raises m_cov_flag; the flag stays up until
// ClearCOVFlag. Writes stamp m_written_at, so that a poll begun earlier cannot bring back the old
// description or control state. Unit queries read the RDR and pass its fields to
// BnHpiUnitsToBacnet.
const char* KindOf(const SaHpiRdrT& rdr) { return rdr.RdrType == SAHPI_SENSOR_RDR ? "sensor" : "control"; }

}  // namespace

// Both units of each pair are listed because the RDR at hand may hold either one, depending on the
// unit system in force when it was read.
bool BnUnitsFollowUser(SaHpiSensorUnitsT base) {
  switch (base) {
    case SAHPI_SU_DEGREES_C:
    case SAHPI_SU_DEGREES_F:
    case SAHPI_SU_KPA:
    case SAHPI_SU_PSI:
    case SAHPI_SU_FEET:
    case SAHPI_SU_M:
      return true;
    default:
      return false;
  }
}

namespace {

// Whether `now` lies at least `increment` away from `last`.
bool MovedBy(double now, double last, double increment) { return now >= last + increment || now <= last - increment; }

// The default branch takes the float member, so a buffer reading must be kept out by the caller,
// as DecideCOV does. Integers beyond 2^53 lose their lowest digits here.
double ReadingAsDouble(const SaHpiSensorReadingT& reading) {
  switch (reading.Type) {
    case SAHPI_SENSOR_READING_TYPE_INT64: return static_cast<double>(reading.Value.SensorInt64);
    case SAHPI_SENSOR_READING_TYPE_UINT64: return static_cast<double>(reading.Value.SensorUint64);
    default: return reading.Value.SensorFloat64;
  }
}

// The controller's sensor type of humidity sensors.
constexpr SaHpiSensorTypeT kHumiditySensorType = 256;

// BACnet engineering units.
enum : uint32_t {
  // The values are the numbers of the BACnet standard's engineering units enumeration, which
  // clients interpret, so they must not be renumbered.
  UNITS_MILLIAMPERES = 2,
  UNITS_AMPERES = 3,
  UNITS_OHMS = 4,
  UNITS_VOLTS = 5,
  UNITS_VOLT_AMPERES = 8,
  UNITS_KILOVOLT_AMPERES = 9,
  UNITS_WATT_HOURS = 18,
  UNITS_KILOWATT_HOURS = 19,
  UNITS_HERTZ = 27,
  UNITS_PERCENT_RELATIVE_HUMIDITY = 29,
  UNITS_METERS = 31,
  UNITS_FEET = 33,
  UNITS_WATTS = 47,
  UNITS_KILOWATTS = 48,
  UNITS_KILOPASCALS = 54,
  UNITS_POUNDS_FORCE_PER_SQUARE_INCH = 56,
  UNITS_DEGREES_CELSIUS = 62,
  UNITS_DEGREES_FAHRENHEIT = 64,
  UNITS_HOURS = 71,
  UNITS_LITERS_PER_MINUTE = 88,
  UNITS_PERCENT = 98,
  UNITS_REVOLUTIONS_PER_MINUTE = 104,
  UNITS_MILLIVOLTS = 124,
  UNITS_MILLIWATTS = 132,
};

}  // namespace

// Hands out a reference to one flag shared by the whole process, so callers set and clear it by
// assignment.
bool& BnInstrumentAttributesDirty() {
  static bool dirty = false;
  return dirty;
}

// Tries the compound units first, then the plain base units. The exponent picks a scaled unit
// where BACnet has one listed here: amperes with exponent -3 give UNITS_MILLIAMPERES, with 0
// UNITS_AMPERES. `*units` is written on success only.
bool BnHpiUnitsToBacnet(SaHpiSensorUnitsT base, SaHpiSensorUnitsT modifier, SaHpiSensorModUnitUseT use,
                        bool percentage, SaHpiSensorTypeT sensor_type, int exponent, uint32_t* units) {
  uint32_t found = 0;
  if (use == SAHPI_SMUU_BASIC_OVER_MODIFIER && modifier == SAHPI_SU_MINUTE && base == SAHPI_SU_REVOLUTIONS) {
    found = UNITS_REVOLUTIONS_PER_MINUTE;
  } else if (use == SAHPI_SMUU_BASIC_OVER_MODIFIER && modifier == SAHPI_SU_MINUTE && base == SAHPI_SU_LITERS) {
    found = UNITS_LITERS_PER_MINUTE;
  } else if (use == SAHPI_SMUU_BASIC_TIMES_MODIFIER && base == SAHPI_SU_WATTS && modifier == SAHPI_SU_HOUR) {
    found = exponent == 3 ? UNITS_KILOWATT_HOURS : UNITS_WATT_HOURS;
  } else if (use != SAHPI_SMUU_NONE) {
    // Any other combination with a modifier is refused; falling through to the switch would report
    // watts per second, say, as plain watts.
    return false;
  } else {
    switch (base) {
      case SAHPI_SU_DEGREES_C: found = UNITS_DEGREES_CELSIUS; break;
      case SAHPI_SU_DEGREES_F: found = UNITS_DEGREES_FAHRENHEIT; break;
      case SAHPI_SU_VOLTS: found = exponent == -3 ? UNITS_MILLIVOLTS : UNITS_VOLTS; break;
      case SAHPI_SU_AMPS: found = exponent == -3 ? UNITS_MILLIAMPERES : UNITS_AMPERES; break;
      case SAHPI_SU_WATTS:
        found = exponent == -3 ? UNITS_MILLIWATTS : exponent == 3 ? UNITS_KILOWATTS : UNITS_WATTS;
        break;
      case SAHPI_SU_VA: found = exponent == 3 ? UNITS_KILOVOLT_AMPERES : UNITS_VOLT_AMPERES; break;
      case SAHPI_SU_KPA: found = UNITS_KILOPASCALS; break;
      case SAHPI_SU_PSI: found = UNITS_POUNDS_FORCE_PER_SQUARE_INCH; break;
      case SAHPI_SU_HZ: found = UNITS_HERTZ; break;
      case SAHPI_SU_HOUR: found = UNITS_HOURS; break;
      case SAHPI_SU_FEET: found = UNITS_FEET; break;
      case SAHPI_SU_M: found = UNITS_METERS; break;
      case SAHPI_SU_OHMS: found = UNITS_OHMS; break;
      default:
        // The percentage flag counts only when the base unit has no match of its own, so a base
        // unit listed above wins over it.
        if (!percentage) return false;
        found = sensor_type == kHumiditySensorType ? UNITS_PERCENT_RELATIVE_HUMIDITY : UNITS_PERCENT;
    }
  }
  *units = found;
  return true;
}

// ---------------------------------------------------------------------------

cBnHPI_Instrument::cBnHPI_Instrument(cBnHPIConnector& connector, cBnHPI_Resource& resource, SaHpiUint32T number,
                                     const SaHpiRdrT& rdr)
    : m_connector(connector), m_resource(resource), m_resource_id(resource.Id()), m_number(number), m_rdr(rdr) {}

// Logs the instrument's own copy of the resource id: a shared_ptr held elsewhere can keep an
// instrument alive after its resource, when m_resource no longer refers to a live object.
cBnHPI_Instrument::~cBnHPI_Instrument() {
  eal_log(EAL_ZONE_INFO, "cBnHPI_Instrument::~cBnHPI_Instrument: called for %d:%d\n", static_cast<int>(m_resource_id),
          static_cast<int>(m_number));
}

// Resource 2 and number 5 give 2 x 4294967296 + 5 = 8589934597. The kind is not part of the key: a
// sensor and a control with the same number in one resource share it.
uint64_t cBnHPI_Instrument::Key() const {
  return static_cast<uint64_t>(m_resource_id) << 32 |
         static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(m_number)));
}

std::string cBnHPI_Instrument::GetName() const { return HpiTextBufferString(m_rdr.IdString); }

std::string cBnHPI_Instrument::GetDescription() {
  // While values are polled the server's loop never waits for the
  // controller: a description the poller has not read yet reads empty.
  if (BnValuesPolled()) return m_polled_description ? m_description : std::string();
  SaHpiTextBufferT text{};
  if (!m_connector.InstrumentDescriptionGet(m_resource_id, m_rdr.RdrType, m_number, &text)) {
    eal_log(EAL_ZONE_ERROR, "cBnHPI_Instrument::GetDescription: failed for %s (%d,%d), err=%d\n", KindOf(m_rdr),
            static_cast<int>(m_resource_id), static_cast<int>(m_number), m_connector.LastError());
    // An empty text therefore stands for a failed read as well as for an empty description; only
    // the log tells them apart.
    return std::string();
  }
  return HpiTextBufferString(text);
}

// Keeps the text cut to the length the controller stores, so that a polled read answers the same
// before and after the poller's next pass. A failed write leaves the description known so far in
// place.
bool cBnHPI_Instrument::DescriptionWritten(bool stored, const std::string& text, SaErrorT error) {
  if (stored) {
    m_description = text.substr(0, SAHPI_MAX_TEXT_BUFFER_LENGTH);
    m_polled_description = true;
    NoteWritten();
    return true;
  }
  eal_log(EAL_ZONE_ERROR, "cBnHPI_Instrument::SetDescription: failed for %s (%d,%d), err=%d\n", KindOf(m_rdr),
          static_cast<int>(m_resource_id), static_cast<int>(m_number), error);
  return false;
}

// Applies from the next decision on; a flag already raised and the recorded value stay as they
// are.
bool cBnHPI_Instrument::SetCOVIncrement(double increment) {
  m_cov_increment = increment;
  BnInstrumentAttributesDirty() = true;
  return true;
}

void cBnHPI_Instrument::NoteWritten() { m_written_at = std::chrono::steady_clock::now(); }

// An instrument never written has the clock's epoch as m_written_at, so no poll counts as too old.
// The stamp is shared by description and value: writing a control's description also discards a
// control state polled before it.
bool cBnHPI_Instrument::PolledBeforeWrite(const BnPolledValue& value) const { return value.read_at < m_written_at; }

// Takes over only the parts this poll brought. The kind must not change, since the derived classes
// read the RDR union by it. Only the description is checked against writes here, as the RDR and
// the extended record are not written through this class.
void cBnHPI_Instrument::ApplyPolled(const BnPolledValue& value) {
  // A changed RDR keeps the instrument's kind.
  if (value.has_rdr && value.rdr.RdrType == m_rdr.RdrType) m_rdr = value.rdr;
  if (value.has_extended) {
    m_extended = value.extended;
    m_polled_extended = true;
  }
  if (value.has_description && !PolledBeforeWrite(value)) {
    m_description = value.description;
    m_polled_description = true;
  }
}

void cBnHPI_Instrument::RefreshRdrForUnits(SaHpiSensorUnitsT base) {
  // The poller reads the RDR again.
  if (BnValuesPolled()) return;
  if (!BnUnitsFollowUser(base)) return;
  SaHpiRdrT rdr{};
  // Reads into a local record first, so a failed read keeps the RDR known before.
  if (m_connector.RdrGetByInstrumentId(m_resource_id, m_rdr.RdrType, m_number, &rdr)) m_rdr = rdr;
}

// ---------------------------------------------------------------------------

cBnHPI_Sensor::cBnHPI_Sensor(cBnHPIConnector& connector, cBnHPI_Resource& resource, SaHpiUint32T number,
                             const SaHpiRdrT& rdr)
    : cBnHPI_Instrument(connector, resource, number, rdr) {
  // Wildcard fields mark a time stamp as unspecified until an event sets it.
  for (auto& stamp : event_time_stamps) datetime_wildcard_set(&stamp);
}

cBnHPI_Sensor::~cBnHPI_Sensor() {
  eal_log(EAL_ZONE_INFO, "cBnHPI_Sensor::~cBnHPI_Sensor: called for %d:%d\n", static_cast<int>(m_resource_id),
          static_cast<int>(m_number));
}

// Without polling, the read is made for its side effect: ReadValue runs DecideCOV, which may raise
// the flag. If it fails, the flag is answered as it stood.
bool cBnHPI_Sensor::GetCOVFlag() {
  // Polled values run the decision as they come.
  if (BnValuesPolled()) {
    m_wanted_at = std::chrono::steady_clock::now();
    return m_cov_flag;
  }
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  const bool res = ReadValue(&reading, &state);
  eal_log(EAL_ZONE_VERBOSE, "cBnHPI_Sensor::GetCOVFlag: res=%d\n", res ? 1 : 0);
  return m_cov_flag;
}

// Either pointer may be null. The direct read goes into locals so that DecideCOV sees both values
// whatever the caller asked for, and the outputs stay untouched on failure.
bool cBnHPI_Sensor::ReadValue(SaHpiSensorReadingT* reading, SaHpiEventStateT* event_state) {
  if (BnValuesPolled()) {
    // A value the poller has not read yet is not known: the poller reads
    // it next, as a value a client wants.
    m_wanted_at = std::chrono::steady_clock::now();
    if (!m_polled_value) return false;
    if (reading) *reading = m_reading;
    if (event_state) *event_state = m_event_state;
    return true;
  }
  SaHpiSensorReadingT read{};
  SaHpiEventStateT state = 0;
  if (!m_connector.SensorReadingGet(m_resource_id, m_number, &read, &state)) return false;
  DecideCOV(&read, &state);
  if (reading) *reading = read;
  if (event_state) *event_state = state;
  return true;
}

// The severity is stored along with the event state it was read for; GetStateSeverity relies on
// the two belonging together.
void cBnHPI_Sensor::ApplyPolled(const BnPolledValue& value) {
  cBnHPI_Instrument::ApplyPolled(value);
  if (!value.has_value) return;
  m_reading = value.reading;
  m_event_state = value.event_state;
  m_polled_value = true;
  m_polled_severity = value.has_severity;
  m_severity = value.severity;
  DecideCOV(&m_reading, &m_event_state);
}

// An unsupported reading is not stored, so the last supported one stays the base for later
// comparisons.
void cBnHPI_Sensor::Record(const SaHpiSensorReadingT* reading, const SaHpiEventStateT* event_state) {
  m_cov_flag = true;
  if (event_state) m_last_event_state = *event_state;
  if (reading && reading->IsSupported) m_last_reading = *reading;
}

// The first value always counts as a change, then any change of event state, and last a reading
// that moved far enough.
void cBnHPI_Sensor::DecideCOV(const SaHpiSensorReadingT* reading, const SaHpiEventStateT* event_state) {
  if (!m_value_seen) {
    m_value_seen = true;
    Record(reading, event_state);
    return;
  }
  if (event_state && *event_state != m_last_event_state) {
    Record(reading, event_state);
    return;
  }
  // A reading that is missing or no longer supported is no change by itself; only the event state
  // can report it.
  if (!reading || !reading->IsSupported) return;
  // A differing type would make ReadingAsDouble compare unlike values. The last reading is
  // unsupported when no supported one has been recorded yet.
  if (m_last_reading.IsSupported != reading->IsSupported || m_last_reading.Type != reading->Type) {
    Record(reading, event_state);
    return;
  }
  // A buffer has no number to compare, so new contents alone raise no flag.
  if (reading->Type == SAHPI_SENSOR_READING_TYPE_BUFFER) return;
  // The base moves only when a change is recorded, so slow drift adds up. With increment 1.0 and
  // 20.0 recorded, 20.6 is no change, while 21.0 is and becomes the new base.
  if (MovedBy(ReadingAsDouble(*reading), ReadingAsDouble(m_last_reading), m_cov_increment)) Record(reading, event_state);
}

// While polled, `*record` is left alone when no extended record has come yet; the direct way
// clears it before the call.
bool cBnHPI_Sensor::GetExtendedRdr(AmbHpiExtendedSensorRdrT* record) {
  if (BnValuesPolled()) {
    if (m_polled_extended) *record = m_extended;
    return m_polled_extended;
  }
  *record = AmbHpiExtendedSensorRdrT{};
  SaHpiUint32T length = 0;
  return m_connector.ExtendedSensorRdrGet(m_resource_id, m_number, sizeof(AmbHpiExtendedSensorRdrT), record, &length);
}

bool cBnHPI_Sensor::GetUnits(uint32_t* units) {
  if (m_rdr.RdrType != SAHPI_SENSOR_RDR) return false;
  RefreshRdrForUnits(m_rdr.RdrTypeUnion.SensorRec.DataFormat.BaseUnits);
  const SaHpiSensorRecT& rec = m_rdr.RdrTypeUnion.SensorRec;
  if (!rec.DataFormat.IsSupported) return false;
  AmbHpiExtendedSensorRdrT extended{};
  // Without an extended record the exponent is 0, which selects the unscaled unit.
  const int exponent = GetExtendedRdr(&extended) ? extended.Field3 : 0;
  return BnHpiUnitsToBacnet(rec.DataFormat.BaseUnits, rec.DataFormat.ModifierUnits, rec.DataFormat.ModifierUse,
                            rec.DataFormat.Percentage, rec.Type, exponent, units);
}

// The polled severity answers only for exactly the state set it was read with.
bool cBnHPI_Sensor::GetStateSeverity(SaHpiEventStateT states, SaHpiSeverityT* severity) {
  if (BnValuesPolled() && m_polled_value && states == m_event_state) {
    if (m_polled_severity) *severity = m_severity;
    return m_polled_severity;
  }
  int count = 0;
  // The controller's answer is read as one severity per set state, packed from index 0. States
  // 0x0005 have two bits set, so only severities[0] and severities[1] are looked at.
  for (unsigned bit = 0; bit < 16; ++bit) count += (states >> bit) & 1;
  eal_log(EAL_ZONE_VERBOSE, "State=%04X, count=%d\n", static_cast<unsigned>(states), count);
  SaHpiSeverityT severities[16] = {};
  if (count == 0 || !m_connector.SensorStateSeverityGet(m_resource_id, m_number, states, severities)) {
    eal_log(EAL_ZONE_VERBOSE, "SensorStateSeverityGet failed\n");
    return false;
  }
  // A lower number is more severe, so the minimum is taken: severities 2 and 1 give 1. The start
  // value is also the upper limit of the result.
  SaHpiSeverityT lowest = 240;
  for (int i = 0; i < count; ++i) {
    eal_log(EAL_ZONE_VERBOSE, "Severity[%d]==%d\n", i, static_cast<int>(severities[i]));
    lowest = std::min(lowest, severities[i]);
  }
  *severity = lowest;
  return true;
}

// ---------------------------------------------------------------------------

cBnHPI_Control::~cBnHPI_Control() {
  eal_log(EAL_ZONE_INFO, "cBnHPI_Control::~cBnHPI_Control: called for %d:%d\n", static_cast<int>(m_resource_id),
          static_cast<int>(m_number));
}

bool cBnHPI_Control::GetCOVFlag() {
  if (BnValuesPolled()) {
    m_wanted_at = std::chrono::steady_clock::now();
    return m_cov_flag;
  }
  SaHpiCtrlModeT mode = 0;
  SaHpiCtrlStateT state{};
  const bool res = ReadState(&mode, &state);
  eal_log(EAL_ZONE_VERBOSE, "cBnHPI_Control::GetCOVFlag: res=%d\n", res ? 1 : 0);
  return m_cov_flag;
}

// Once Commanded has run, polled reads succeed even if the poller has not read the control yet.
bool cBnHPI_Control::ReadState(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) {
  if (BnValuesPolled()) {
    // As a sensor's value: one not read yet is not known.
    m_wanted_at = std::chrono::steady_clock::now();
    if (!m_polled_value) return false;
    if (mode) *mode = m_mode;
    if (state) *state = m_state;
    return true;
  }
  SaHpiCtrlModeT read_mode = 0;
  SaHpiCtrlStateT read_state{};
  if (!m_connector.ControlGet(m_resource_id, m_number, &read_mode, &read_state)) return false;
  DecideCOV(read_state);
  if (mode) *mode = read_mode;
  if (state) *state = read_state;
  return true;
}

void cBnHPI_Control::ApplyPolled(const BnPolledValue& value) {
  cBnHPI_Instrument::ApplyPolled(value);
  // A poll begun before a command ended would put the old state back and could report a change
  // that never happened, so its mode and state are dropped.
  if (!value.has_value || PolledBeforeWrite(value)) return;
  m_mode = value.mode;
  m_state = value.control_state;
  m_polled_value = true;
  DecideCOV(m_state);
}

// Digital and discrete states are compared as numbers too; with the default increment 1.0 any
// change between whole numbers counts. Other types, such as text, are recorded once and then again
// only when the type changes.
void cBnHPI_Control::DecideCOV(const SaHpiCtrlStateT& state) {
  bool changed = !m_value_seen || state.Type != m_last_state.Type;
  if (!changed) {
    switch (state.Type) {
      case SAHPI_CTRL_TYPE_DIGITAL:
        changed = MovedBy(static_cast<int32_t>(state.StateUnion.Digital),
                          static_cast<int32_t>(m_last_state.StateUnion.Digital), m_cov_increment);
        break;
      case SAHPI_CTRL_TYPE_DISCRETE:
        changed = MovedBy(state.StateUnion.Discrete, m_last_state.StateUnion.Discrete, m_cov_increment);
        break;
      case SAHPI_CTRL_TYPE_ANALOG:
        changed = MovedBy(state.StateUnion.Analog, m_last_state.StateUnion.Analog, m_cov_increment);
        break;
      default:
        break;
    }
  }
  if (!changed) return;
  m_value_seen = true;
  m_cov_flag = true;
  // Moves only on a change, so small analog steps add up against the same base until they reach
  // the increment.
  m_last_state = state;
}

// Leaves m_last_state alone, so the next poll still sees the difference from the old state and
// raises the flag.
void cBnHPI_Control::Commanded(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) {
  m_mode = mode;
  m_state = state;
  m_polled_value = true;
  NoteWritten();
}

bool cBnHPI_Control::GetUnits(uint32_t* units) {
  if (m_rdr.RdrType != SAHPI_CTRL_RDR || m_rdr.RdrTypeUnion.CtrlRec.Type != SAHPI_CTRL_TYPE_ANALOG) return false;
  RefreshRdrForUnits((m_rdr.RdrTypeUnion.CtrlRec.OutputType >> 8) & 0xFF);
  // Fetched after the refresh, which may have replaced the RDR. The base unit is in bits 8-15, the
  // modifier in 16-23, its use in 24-25 and the percentage flag in 26: 0x04000000 has no base unit
  // and the flag set, giving UNITS_PERCENT.
  const uint32_t packed = m_rdr.RdrTypeUnion.CtrlRec.OutputType;
  return BnHpiUnitsToBacnet((packed >> 8) & 0xFF, (packed >> 16) & 0xFF, (packed >> 24) & 0x3, (packed >> 26) & 1, 0,
                            0, units);
}

// ---------------------------------------------------------------------------

cBnHPI_Resource::~cBnHPI_Resource() {
  eal_log(EAL_ZONE_INFO, "cBnHPI_Resource::~cBnHPI_Resource: called for resource %d\n", static_cast<int>(m_id));
  // Runs while the resource's other members still exist, so instruments released here can still
  // refer to it. Holders of an instrument must not use Resource() afterwards.
  Clear();
}

std::string cBnHPI_Resource::GetTag() const { return HpiTextBufferString(m_rpt.ResourceTag); }

bool cBnHPI_Resource::AddSensor(std::shared_ptr<cBnHPI_Sensor> sensor) {
  // Taken before the move below, after which `sensor` may be empty even when the number was
  // already present.
  const SaHpiUint32T number = sensor->Number();
  if (!m_sensors.emplace(number, std::move(sensor)).second) {
    eal_log(EAL_ZONE_ERROR, "cBnHPI_Resource::AddSensor: sensor %d is already in the list\n", static_cast<int>(number));
    return false;
  }
  return true;
}

// Sensors and controls are kept in separate maps, so the same number may occur once in each. A
// refused control is destroyed unless someone else still holds it.
bool cBnHPI_Resource::AddControl(std::shared_ptr<cBnHPI_Control> control) {
  const SaHpiUint32T number = control->Number();
  if (!m_controls.emplace(number, std::move(control)).second) {
    eal_log(EAL_ZONE_ERROR, "cBnHPI_Resource::AddControl: control %d is already in the list\n",
            static_cast<int>(number));
    return false;
  }
  return true;
}
