/*
 * Checks the field tables that let expressions read named values from an event, an alarm entry or
 * a verification context. A test looks a field up by name, hands its accessor an untyped pointer
 * to the matching context and compares the 32-bit result. The pointer carries no type, so table
 * and context must be paired correctly by the caller. Managed sensor numbers come through a
 * replaceable hook that is global state, so the test that installs one also removes it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/expr_fields.h"

namespace {

// Keeps table order, so comparing the result with a list checks the order as well as the names.
std::vector<std::string> Names(const cHpdlFieldTable& t) {
  std::vector<std::string> out;
  for (const auto& e : t) out.push_back(e.Name);
  return out;
}

// A missing name records a failure and returns an empty entry, so the test can go on. That entry
// is static because the function returns a reference.
const cHpdlFieldEntry& Field(const cHpdlFieldTable& t, const std::string& name) {
  for (const auto& e : t)
    if (name == e.Name) return e;
  ADD_FAILURE() << "no field " << name;
  static const cHpdlFieldEntry none{"", nullptr, nullptr, 0};
  return none;
}

// Some fields have no accessor in some tables. The null check turns such a read into a test
// failure with -999 instead of a call through a null pointer.
int32_t Read(const cHpdlFieldTable& t, const std::string& name, const void* context) {
  const auto& f = Field(t, name);
  if (!f.Accessor) {
    ADD_FAILURE() << name << " has no accessor";
    return -999;
  }
  return f.Accessor(context);
}

// Shared by the event and verification tables, which list the same fields even though many of them
// have no accessor for verification.
const std::vector<std::string> kEventNames = {
    "assertion",      "event_category", "resource",      "is_fumi",     "is_sensor",      "lower_critical",
    "lower_major",    "lower_minor",    "managed_sensor", "sensor_number", "sensor_state", "sensor_type",
    "severity",       "upper_critical", "upper_major",   "upper_minor"};

const std::vector<std::string> kThresholdNames = {"lower_minor", "lower_major", "lower_critical",
                                                  "upper_minor", "upper_major", "upper_critical"};

TEST(ExprFields, TableShapes) {
  EXPECT_EQ(Names(HpdlEventFieldTable()), kEventNames);
  EXPECT_EQ(Names(HpdlVerifyFieldTable()), kEventNames);
  EXPECT_EQ(Names(HpdlAlarmFieldTable()),
            (std::vector<std::string>{"acknowledged", "event_category", "resource", "is_sensor", "lower_critical",
                                      "lower_major", "lower_minor", "sensor_number", "sensor_type", "sensor_state",
                                      "severity", "upper_critical", "upper_major", "upper_minor"}));
  for (const auto* t : {&HpdlEventFieldTable(), &HpdlAlarmFieldTable(), &HpdlVerifyFieldTable()}) {
    for (const auto& e : *t) {
      EXPECT_EQ(e.Reserved, 0) << e.Name;
      // Just these two fields may carry a text converter; for all others the pointer has to be
      // null.
      bool named = std::string(e.Name) == "sensor_type" || std::string(e.Name) == "severity";
      if (!named) {
        EXPECT_EQ(e.ToText, nullptr) << e.Name;
      }
    }
  }
}

// Source 7 and sensor 12 are the pair that FakeRegistry knows as managed sensor 3, so changing
// either breaks the managed sensor test.
SaHpiEventT SensorEvent(SaHpiEventStateT state) {
  SaHpiEventT e{};
  e.Source = 7;
  e.EventType = SAHPI_ET_SENSOR;
  e.Severity = SAHPI_MAJOR;
  auto& s = e.EventDataUnion.SensorEvent;
  s.SensorNum = 12;
  s.SensorType = SAHPI_TEMPERATURE;
  s.EventCategory = SAHPI_EC_THRESHOLD;
  s.Assertion = SAHPI_TRUE;
  s.EventState = state;
  return e;
}

// A threshold field is 1 when the state equals its bit exactly, not when the bit is merely set.
// State 0x0006 combines lower_major (0x0002) and lower_critical (0x0004), yet both read 0, and the
// combination is visible through sensor_state alone.
TEST(ExprFields, EventThresholdStatesMatchWholeValue) {
  const auto& t = HpdlEventFieldTable();
  const std::vector<std::pair<SaHpiEventStateT, const char*>> single = {
      {0x0001, "lower_minor"}, {0x0002, "lower_major"}, {0x0004, "lower_critical"},
      {0x0008, "upper_minor"}, {0x0010, "upper_major"}, {0x0020, "upper_critical"}};
  for (auto [state, match] : single) {
    SaHpiEventT e = SensorEvent(state);
    for (const auto& name : kThresholdNames) EXPECT_EQ(Read(t, name, &e), name == match ? 1 : 0) << state << name;
  }
  SaHpiEventT two = SensorEvent(0x0006);
  for (const auto& name : kThresholdNames) EXPECT_EQ(Read(t, name, &two), 0) << name;
  EXPECT_EQ(Read(t, "sensor_state", &two), 6);
}

TEST(ExprFields, EventValuesAndTexts) {
  const auto& t = HpdlEventFieldTable();
  SaHpiEventT e = SensorEvent(0x0010);
  EXPECT_EQ(Read(t, "assertion", &e), 1);
  EXPECT_EQ(Read(t, "event_category", &e), SAHPI_EC_THRESHOLD);
  EXPECT_EQ(Read(t, "resource", &e), 7);
  EXPECT_EQ(Read(t, "is_sensor", &e), 1);
  EXPECT_EQ(Read(t, "is_fumi", &e), 0);
  EXPECT_EQ(Read(t, "sensor_number", &e), 12);
  EXPECT_EQ(Read(t, "sensor_type", &e), SAHPI_TEMPERATURE);
  EXPECT_EQ(Read(t, "severity", &e), SAHPI_MAJOR);
  EXPECT_EQ(Field(t, "severity").ToText(SAHPI_DEBUG), "DEBUG");
  // A code without a name gives an empty text rather than an error; the same holds for sensor type
  // 0x103 below.
  EXPECT_EQ(Field(t, "severity").ToText(5), "");
  EXPECT_EQ(Field(t, "sensor_type").ToText(SAHPI_TEMPERATURE), "Temperature");
  EXPECT_EQ(Field(t, "sensor_type").ToText(0x103), "");

  // A hot swap event is neither kind, which shows that the two flags are tested separately and are
  // not opposites of each other.
  SaHpiEventT hs{};
  hs.EventType = SAHPI_ET_HOTSWAP;
  EXPECT_EQ(Read(t, "is_sensor", &hs), 0);
  EXPECT_EQ(Read(t, "is_fumi", &hs), 0);
  SaHpiEventT fumi{};
  fumi.EventType = SAHPI_ET_FUMI;
  EXPECT_EQ(Read(t, "is_fumi", &fumi), 1);
  EXPECT_EQ(Read(t, "is_sensor", &fumi), 0);

  // A resource id above 2^31 reads as a negative 32-bit value, not UB.
  SaHpiEventT user{};
  // The unspecified id has all 32 bits set, so as a signed value it reads as -1.
  user.Source = SAHPI_UNSPECIFIED_RESOURCE_ID;
  EXPECT_EQ(Read(t, "resource", &user), -1);
}

// Stand-in for the managed-sensor registry: resource 7 sensor 12 is managed
// sensor 3; everything else is unmanaged.
SaHpiSessionIdT g_seenSession = 99;
SaErrorT FakeRegistry(SaHpiSessionIdT session, SaHpiResourceIdT rid, SaHpiSensorNumT num, SaHpiSensorNumT* out) {
  // Recorded before any check, so the test sees the session even if the lookup fails. The starting
  // value 99 differs from the 0 that the accessor passes.
  g_seenSession = session;
  if (!out) return SA_ERR_HPI_INVALID_PARAMS;
  if (rid == 7 && num == 12) {
    *out = 3;
    return SA_OK;
  }
  return SA_ERR_HPI_NOT_PRESENT;
}

// Runs through the hook's whole life: unset, set, then cleared again. -1 stands for "not managed"
// both when no hook is present and when the registry reports that the sensor is not present.
TEST(ExprFields, ManagedSensorThroughRegistryHook) {
  const auto& ev = HpdlEventFieldTable();
  const auto& vf = HpdlVerifyFieldTable();
  SaHpiEventT e = SensorEvent(0);
  cHpdlVerifyContext v{};
  v.Rpt.ResourceId = 7;
  v.Rdr.RdrType = SAHPI_SENSOR_RDR;
  v.Rdr.RdrTypeUnion.SensorRec.Num = 12;

  // No registry yet: nothing is managed.
  EXPECT_EQ(Read(ev, "managed_sensor", &e), -1);
  EXPECT_EQ(Read(vf, "managed_sensor", &v), -1);

  HpdlSetManagedSensorNumFn(&FakeRegistry);
  EXPECT_EQ(Read(ev, "managed_sensor", &e), 3);
  EXPECT_EQ(g_seenSession, 0u);
  EXPECT_EQ(Read(vf, "managed_sensor", &v), 3);
  // Sensor 13 is unknown to the registry, so its error turns into -1 instead of leaving an old
  // number behind.
  e.EventDataUnion.SensorEvent.SensorNum = 13;
  EXPECT_EQ(Read(ev, "managed_sensor", &e), -1);

  // Clearing the hook also restores the global for later tests. The sensor goes back to 12, a
  // number the registry would have resolved, so the -1 can come only from the missing hook.
  HpdlSetManagedSensorNumFn(nullptr);
  e.EventDataUnion.SensorEvent.SensorNum = 12;
  EXPECT_EQ(Read(ev, "managed_sensor", &e), -1);
}

// Sensor type and event category are read from the table entry itself, while resource, sensor
// number and state come from the condition nested in the alarm.
TEST(ExprFields, AlarmContext) {
  const auto& t = HpdlAlarmFieldTable();
  cAmbAlarmTableEntry a{};
  a.Alarm.Acknowledged = SAHPI_TRUE;
  a.Alarm.Severity = SAHPI_CRITICAL;
  a.Alarm.AlarmCond.Type = SAHPI_STATUS_COND_TYPE_SENSOR;
  a.Alarm.AlarmCond.ResourceId = 4;
  a.Alarm.AlarmCond.SensorNum = 9;
  a.Alarm.AlarmCond.EventState = 0x0020;
  a.SensorType = 0x100;
  a.EventCategory = SAHPI_EC_THRESHOLD;
  EXPECT_EQ(Read(t, "acknowledged", &a), 1);
  EXPECT_EQ(Read(t, "event_category", &a), SAHPI_EC_THRESHOLD);
  EXPECT_EQ(Read(t, "resource", &a), 4);
  EXPECT_EQ(Read(t, "is_sensor", &a), 1);
  EXPECT_EQ(Read(t, "sensor_number", &a), 9);
  EXPECT_EQ(Read(t, "sensor_type", &a), 0x100);
  EXPECT_EQ(Read(t, "sensor_state", &a), 0x20);
  EXPECT_EQ(Read(t, "severity", &a), SAHPI_CRITICAL);
  for (const auto& name : kThresholdNames) EXPECT_EQ(Read(t, name, &a), name == "upper_critical" ? 1 : 0) << name;
  EXPECT_EQ(Field(t, "sensor_type").ToText(0x100), "Humidity");
  EXPECT_EQ(Field(t, "severity").ToText(SAHPI_CRITICAL), "CRITICAL");

  // The sensor number is still filled in, so is_sensor has to follow the condition type and not
  // the presence of other data.
  a.Alarm.AlarmCond.Type = SAHPI_STATUS_COND_TYPE_USER;
  EXPECT_EQ(Read(t, "is_sensor", &a), 0);
}

// Values come from two records here: the resource id from the RPT entry, the sensor details from
// the RDR.
TEST(ExprFields, VerificationContext) {
  const auto& t = HpdlVerifyFieldTable();
  cHpdlVerifyContext v{};
  v.Rpt.ResourceId = 5;
  v.Rdr.RdrType = SAHPI_SENSOR_RDR;
  auto& s = v.Rdr.RdrTypeUnion.SensorRec;
  s.Num = 2;
  s.Type = SAHPI_CURRENT;
  s.Category = SAHPI_EC_THRESHOLD;
  EXPECT_EQ(Read(t, "is_sensor", &v), 1);
  EXPECT_EQ(Read(t, "is_fumi", &v), 0);
  EXPECT_EQ(Read(t, "resource", &v), 5);
  EXPECT_EQ(Read(t, "sensor_number", &v), 2);
  EXPECT_EQ(Read(t, "sensor_type", &v), SAHPI_CURRENT);
  EXPECT_EQ(Read(t, "event_category", &v), SAHPI_EC_THRESHOLD);
  // A sensor record describes a sensor but holds no current state, so these nine fields stay
  // listed with a null accessor. Read would report that as a failure, hence the direct look at the
  // entry.
  for (const char* absent : {"assertion", "lower_critical", "lower_major", "lower_minor", "sensor_state", "severity",
                             "upper_critical", "upper_major", "upper_minor"})
    EXPECT_EQ(Field(t, absent).Accessor, nullptr) << absent;
}

}  // namespace
