/*
 * Maps the field names of three expression contexts to small reader functions. Once an entry is
 * found by name, its accessor casts the untyped context pointer back to the record type of that
 * table, so table and record must belong together; nothing here checks it. Values come out as
 * int32_t, tests as 0 or 1. The one piece of changeable shared state is the managed-sensor lookup,
 * which the event and verification tables reach through ManagedSensor.
 */
#include "common/expr_fields.h"

#include <atomic>

#include "common/hpi_text.h"

namespace {

// Leaves *num alone; the error code by itself makes ManagedSensor answer -1.
SaErrorT NoManagedSensors(SaHpiSessionIdT, SaHpiResourceIdT, SaHpiSensorNumT, SaHpiSensorNumT*) {
  return SA_ERR_HPI_NOT_PRESENT;
}

// Initialised before any load-time code runs, so objects built at load time already find a
// callable function here.
std::atomic<HpdlManagedSensorNumFn> g_managedSensorNum{&NoManagedSensors};

int32_t ManagedSensor(SaHpiResourceIdT resource, SaHpiSensorNumT sensor) {
  SaHpiSensorNumT num = 0;
  // Acquire pairs with the release in HpdlSetManagedSensorNumFn: whatever the installing thread
  // prepared before the call is visible to the lookup it installed.
  HpdlManagedSensorNumFn fn = g_managedSensorNum.load(std::memory_order_acquire);
  if (fn(0, resource, sensor, &num) != SA_OK) return -1;
  return static_cast<int32_t>(num);
}

// A std::string must not be built from a null pointer, so a value without a name becomes an empty
// text.
std::string Text(const char* name) { return name ? std::string(name) : std::string(); }
std::string SensorTypeText(int32_t v) { return Text(HpiSensorTypeName(static_cast<SaHpiSensorTypeT>(v))); }
std::string SeverityText(int32_t v) { return Text(HpiSeverityName(static_cast<SaHpiSeverityT>(v))); }

// ---- event context: an SaHpiEventT; sensor fields from the sensor-event
// part whatever the event type.
const SaHpiEventT& Ev(const void* c) { return *static_cast<const SaHpiEventT*>(c); }
// For other event types these bytes belong to different data, so an expression that means sensor
// events has to test is_sensor as well.
const SaHpiSensorEventT& EvSensor(const void* c) { return Ev(c).EventDataUnion.SensorEvent; }
// The threshold fields compare this whole value with one state: with two state bits set, none of
// them is 1.
int32_t EvState(const void* c) { return EvSensor(c).EventState; }

// Built once, even if several threads arrive together, and kept until the program ends. The
// lambdas capture nothing, which lets them convert to the plain function pointers of an entry.
const cHpdlFieldTable& BuildHpdlEventFieldTable() {
  static const cHpdlFieldTable table = {
      {"assertion", [](const void* c) -> int32_t { return EvSensor(c).Assertion; }, nullptr, 0},
      {"event_category", [](const void* c) -> int32_t { return EvSensor(c).EventCategory; }, nullptr, 0},
      {"resource", [](const void* c) -> int32_t { return static_cast<int32_t>(Ev(c).Source); }, nullptr, 0},
      {"is_fumi", [](const void* c) -> int32_t { return Ev(c).EventType == SAHPI_ET_FUMI; }, nullptr, 0},
      {"is_sensor", [](const void* c) -> int32_t { return Ev(c).EventType == SAHPI_ET_SENSOR; }, nullptr, 0},
      {"lower_critical", [](const void* c) -> int32_t { return EvState(c) == SAHPI_ES_LOWER_CRIT; }, nullptr, 0},
      {"lower_major", [](const void* c) -> int32_t { return EvState(c) == SAHPI_ES_LOWER_MAJOR; }, nullptr, 0},
      {"lower_minor", [](const void* c) -> int32_t { return EvState(c) == SAHPI_ES_LOWER_MINOR; }, nullptr, 0},
      {"managed_sensor",
       [](const void* c) -> int32_t { return ManagedSensor(Ev(c).Source, EvSensor(c).SensorNum); }, nullptr, 0},
      {"sensor_number", [](const void* c) -> int32_t { return static_cast<int32_t>(EvSensor(c).SensorNum); },
       nullptr, 0},
      {"sensor_state", [](const void* c) -> int32_t { return EvState(c); }, nullptr, 0},
      {"sensor_type", [](const void* c) -> int32_t { return static_cast<int32_t>(EvSensor(c).SensorType); },
       &SensorTypeText, 0},
      {"severity", [](const void* c) -> int32_t { return static_cast<int32_t>(Ev(c).Severity); }, &SeverityText,
       0},
      {"upper_critical", [](const void* c) -> int32_t { return EvState(c) == SAHPI_ES_UPPER_CRIT; }, nullptr, 0},
      {"upper_major", [](const void* c) -> int32_t { return EvState(c) == SAHPI_ES_UPPER_MAJOR; }, nullptr, 0},
      {"upper_minor", [](const void* c) -> int32_t { return EvState(c) == SAHPI_ES_UPPER_MINOR; }, nullptr, 0},
  };
  return table;
}

// ---- alarm context: an alarm-table entry; condition fields from the
// alarm's condition.
const cAmbAlarmTableEntry& Al(const void* c) { return *static_cast<const cAmbAlarmTableEntry*>(c); }
// Supplies resource, sensor number and state; sensor type and category come from the table entry
// itself, severity and acknowledgement from the alarm.
const SaHpiConditionT& AlCond(const void* c) { return Al(c).Alarm.AlarmCond; }
int32_t AlState(const void* c) { return AlCond(c).EventState; }

// Only this table has acknowledged. It has no entry at all for assertion, is_fumi and
// managed_sensor, so a search for those names finds nothing.
const cHpdlFieldTable& BuildHpdlAlarmFieldTable() {
  static const cHpdlFieldTable table = {
      {"acknowledged", [](const void* c) -> int32_t { return Al(c).Alarm.Acknowledged; }, nullptr, 0},
      {"event_category", [](const void* c) -> int32_t { return Al(c).EventCategory; }, nullptr, 0},
      {"resource", [](const void* c) -> int32_t { return static_cast<int32_t>(AlCond(c).ResourceId); }, nullptr,
       0},
      {"is_sensor", [](const void* c) -> int32_t { return AlCond(c).Type == SAHPI_STATUS_COND_TYPE_SENSOR; },
       nullptr, 0},
      {"lower_critical", [](const void* c) -> int32_t { return AlState(c) == SAHPI_ES_LOWER_CRIT; }, nullptr, 0},
      {"lower_major", [](const void* c) -> int32_t { return AlState(c) == SAHPI_ES_LOWER_MAJOR; }, nullptr, 0},
      {"lower_minor", [](const void* c) -> int32_t { return AlState(c) == SAHPI_ES_LOWER_MINOR; }, nullptr, 0},
      {"sensor_number", [](const void* c) -> int32_t { return static_cast<int32_t>(AlCond(c).SensorNum); },
       nullptr, 0},
      {"sensor_type", [](const void* c) -> int32_t { return static_cast<int32_t>(Al(c).SensorType); },
       &SensorTypeText, 0},
      {"sensor_state", [](const void* c) -> int32_t { return AlState(c); }, nullptr, 0},
      {"severity", [](const void* c) -> int32_t { return static_cast<int32_t>(Al(c).Alarm.Severity); },
       &SeverityText, 0},
      {"upper_critical", [](const void* c) -> int32_t { return AlState(c) == SAHPI_ES_UPPER_CRIT; }, nullptr, 0},
      {"upper_major", [](const void* c) -> int32_t { return AlState(c) == SAHPI_ES_UPPER_MAJOR; }, nullptr, 0},
      {"upper_minor", [](const void* c) -> int32_t { return AlState(c) == SAHPI_ES_UPPER_MINOR; }, nullptr, 0},
  };
  return table;
}

// ---- verification context: a resource and one of its sensor RDRs.
const cHpdlVerifyContext& Vf(const void* c) { return *static_cast<const cHpdlVerifyContext*>(c); }
// Meaningful only when Rdr holds a sensor record; is_sensor is fixed at 1 on the same condition.
const SaHpiSensorRecT& VfSensor(const void* c) { return Vf(c).Rdr.RdrTypeUnion.SensorRec; }

// Holds the same 16 names as the event table, so a field name can be recognised before any event
// exists. Fields that depend on an occurrence, such as severity or sensor_state, have a null
// accessor: the name is known, the value is not, and a caller must test for null before calling. A
// field added to the event table needs an entry here too.
const cHpdlFieldTable& BuildHpdlVerifyFieldTable() {
  static const cHpdlFieldTable table = {
      {"assertion", nullptr, nullptr, 0},
      {"event_category", [](const void* c) -> int32_t { return VfSensor(c).Category; }, nullptr, 0},
      {"resource", [](const void* c) -> int32_t { return static_cast<int32_t>(Vf(c).Rpt.ResourceId); }, nullptr,
       0},
      {"is_fumi", [](const void*) -> int32_t { return 0; }, nullptr, 0},
      {"is_sensor", [](const void*) -> int32_t { return 1; }, nullptr, 0},
      {"lower_critical", nullptr, nullptr, 0},
      {"lower_major", nullptr, nullptr, 0},
      {"lower_minor", nullptr, nullptr, 0},
      {"managed_sensor",
       [](const void* c) -> int32_t { return ManagedSensor(Vf(c).Rpt.ResourceId, VfSensor(c).Num); }, nullptr, 0},
      {"sensor_number", [](const void* c) -> int32_t { return static_cast<int32_t>(VfSensor(c).Num); }, nullptr,
       0},
      {"sensor_state", nullptr, nullptr, 0},
      {"sensor_type", [](const void* c) -> int32_t { return static_cast<int32_t>(VfSensor(c).Type); },
       &SensorTypeText, 0},
      {"severity", nullptr, nullptr, 0},
      {"upper_critical", nullptr, nullptr, 0},
      {"upper_major", nullptr, nullptr, 0},
      {"upper_minor", nullptr, nullptr, 0},
  };
  return table;
}

}  // namespace

// The tables are built on first use, so that load-time objects of other files
// may use them.
const cHpdlFieldTable& HpdlEventFieldTable() { return BuildHpdlEventFieldTable(); }
const cHpdlFieldTable& HpdlAlarmFieldTable() { return BuildHpdlAlarmFieldTable(); }
const cHpdlFieldTable& HpdlVerifyFieldTable() { return BuildHpdlVerifyFieldTable(); }

// Null is turned into the default, so the stored pointer can be called without a test. Another
// thread may have loaded the previous function just before the swap, so that function must stay
// callable afterwards.
void HpdlSetManagedSensorNumFn(HpdlManagedSensorNumFn fn) {
  g_managedSensorNum.store(fn ? fn : &NoManagedSensors, std::memory_order_release);
}
