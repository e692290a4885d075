// Device subsystems with sensors and controls registered with an API
// services object, users with their units and privileges, and a recorder of
// the events that the services post.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/testsupport/readings.h"
#include "controller/api/tests/api_fixture.h"
#include "controller/core/device/local_device.h"
#include "controller/core/device/local_signal.h"
#include "controller/core/device/local_subsystem.h"
#include "controller/system/user_role_list.h"

namespace apitest {

using amb::testsupport::FloatReading;
using amb::testsupport::IntReading;

// A threshold sensor that reads a fixed integer in its unit, range 0..100.
class FixedSensor : public cAmbLocalSignal {
 public:
  // The sensor type is temperature whatever unit is passed, and value is not checked against the
  // range, so a test can also report a reading outside 0..100.
  FixedSensor(cAmbLocalDevice* owner, SaHpiSensorUnitsT unit, int64_t value) : cAmbLocalSignal(owner), Value(value) {
    Rdr.RdrType = SAHPI_SENSOR_RDR;
    SaHpiSensorRecT& rec = SensorRec();
    rec.Type = SAHPI_TEMPERATURE;
    rec.Category = SAHPI_EC_THRESHOLD;
    rec.EnableCtrl = SAHPI_TRUE;
    rec.EventCtrl = SAHPI_SEC_PER_EVENT;
    // Six event bits, one for each of the minor, major and critical states on the lower and upper
    // side.
    rec.Events = 0x3F;
    rec.DataFormat.IsSupported = SAHPI_TRUE;
    rec.DataFormat.ReadingType = SAHPI_SENSOR_READING_TYPE_INT64;
    rec.DataFormat.BaseUnits = unit;
    rec.DataFormat.Range.Flags = SAHPI_SRF_MIN | SAHPI_SRF_MAX;
    rec.DataFormat.Range.Min = IntReading(0);
    rec.DataFormat.Range.Max = IntReading(100);
    rec.ThresholdDefn.IsAccessible = SAHPI_TRUE;
    // All eight threshold bits: the six limits plus the two hysteresis values, readable here and
    // writable below.
    rec.ThresholdDefn.ReadThold = 0xFF;
    rec.ThresholdDefn.WriteThold = 0xFF;
    SetName("Fixed");
  }
  // The event state argument is ignored and never written, so a caller must not expect a state
  // from it.
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT*) override {
    *reading = IntReading(Value);
    return SA_OK;
  }
  // Public so that a test can change what the next reading returns.
  int64_t Value;
};

// A control that keeps the last state set; `Oem` as given.
class StoredControl : public cAmbLocalSignal {
 public:
  StoredControl(cAmbLocalDevice* owner, SaHpiCtrlTypeT type, uint32_t oem, const std::string& name)
      : cAmbLocalSignal(owner) {
    Rdr.RdrType = SAHPI_CTRL_RDR;
    SaHpiCtrlRecT& rec = CtrlRec();
    rec.Type = type;
    rec.Oem = oem;
    rec.DefaultMode.Mode = SAHPI_CTRL_MODE_MANUAL;
    // The stored state gets the control's type at once, so that a read before the first set
    // returns a state matching the record.
    State.Type = type;
    SetName(name);
  }
  SaErrorT GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) override {
    *mode = Mode;
    *state = State;
    return SA_OK;
  }
  // Every call counts in Sets, but the state is stored only in manual mode. After a manual 215, a
  // call in another mode with 300 leaves 215 stored and Sets at 2. Neither type nor range is
  // checked, so a test sees exactly what the services passed down.
  SaErrorT SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) override {
    ++Sets;
    Mode = mode;
    if (mode == SAHPI_CTRL_MODE_MANUAL) State = state;
    return SA_OK;
  }
  SaHpiCtrlModeT Mode = SAHPI_CTRL_MODE_MANUAL;
  SaHpiCtrlStateT State{};
  int Sets = 0;
};

// An analog control in °C (unit in bits 8-15 of OutputType) with `digits`
// decimal digits and the range 0..1000.
inline std::shared_ptr<StoredControl> MakeAnalogCelsius(cAmbLocalDevice* owner, uint32_t digits, int32_t state) {
  // The digits go into Oem and scale all values below: with digits 1, the maximum of 1000 means
  // 100.0 C and the default of 200 means 20.0 C.
  auto c = std::make_shared<StoredControl>(owner, SAHPI_CTRL_TYPE_ANALOG, digits, "Setpoint");
  SaHpiCtrlRecT& rec = c->CtrlRec();
  rec.OutputType = 0x10005 | (SAHPI_SU_DEGREES_C << 8);
  rec.TypeUnion.Analog.Min = 0;
  rec.TypeUnion.Analog.Max = 1000;
  rec.TypeUnion.Analog.Default = 200;
  // The state is written directly, so Sets stays 0 until the services set the control.
  c->State.StateUnion.Analog = state;
  return c;
}

// A device subsystem whose devices sit at chosen local ids.
class InstrumentSubsystem : public cAmbLocalSubsystem {
 public:
  // The path ends with a SAHPI_ENT_ROOT entry, the terminator of an HPI entity path; a distinct
  // location keeps several subsystems apart.
  InstrumentSubsystem(const char* name, SaHpiEntityLocationT location) : cAmbLocalSubsystem(name) {
    m_rootEntityPath.Entry[0] = {SAHPI_ENT_SYSTEM_CHASSIS, location};
    m_rootEntityPath.Entry[1] = {SAHPI_ENT_ROOT, 0};
  }
  // The id serves both as the location in the device's entity path and as its local id in the
  // subsystem.
  std::shared_ptr<cAmbLocalDevice> Add(uint32_t id, std::vector<std::shared_ptr<cAmbLocalSignal>> signals) {
    auto device = std::make_shared<cAmbLocalDevice>(this);
    device->RptEntry.ResourceCapabilities = SAHPI_CAPABILITY_RESOURCE | SAHPI_CAPABILITY_RDR |
                                            SAHPI_CAPABILITY_SENSOR | SAHPI_CAPABILITY_CONTROL;
    device->RptEntry.ResourceEntity.Entry[0] = {SAHPI_ENT_EXTERNAL_ENVIRONMENT, id};
    device->RptEntry.ResourceEntity.Entry[1] = {SAHPI_ENT_ROOT, 0};
    for (auto& s : signals) {
      // Add replaces the owner given to the constructor, because the device is created only here.
      // Owner is a raw pointer, so it is valid only as long as the device lives.
      s->Owner = device.get();
      s->Rdr.Entity = device->RptEntry.ResourceEntity;
      device->AddSignal(s);
    }
    // The device is registered once its signals are attached. EXPECT is used since gtest's ASSERT
    // macros work only in functions returning void; after a failure the device is still returned.
    EXPECT_TRUE(AddDevice(device, id));
    return device;
  }
};

// Records the events that the services post.
class EventRecorder : public cAmbHpiEventPoster {
 public:
  // The lock lets events be posted from one thread while the test takes them from another.
  void PostEvent(const AmbHpiEventRecord& record) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(record);
  }
  // Hands over the recorded events and leaves the list empty, so each event is returned once and a
  // second call shows only what was posted in between.
  std::vector<AmbHpiEventRecord> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(events_, {});
  }
  // The text of a software event.
  static std::string Text(const SaHpiEventT& e) {
    // Reads the software event member of the union, so the caller must have checked the event
    // type. The length comes from DataLength, not from a terminating zero.
    const SaHpiTextBufferT& t = e.EventDataUnion.HpiSwEvent.EventData;
    return std::string(reinterpret_cast<const char*>(t.Data), t.DataLength);
  }

 private:
  std::mutex mutex_;
  std::vector<AmbHpiEventRecord> events_;
};

// Users: "fahr" (Fahrenheit) and "cel" (Celsius) may change sensors and
// power-unit controls; "out3" holds only the outlet bit of outlet 3;
// "viewer" holds only `user`.
class InstrumentTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    {
      std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
      // The bits beyond 0x1 are what set this role apart from Viewer; its outlet mask is empty.
      g_AmbConfig.Roles.push_back(Role("SensorOps", 0x1 | 0x40 | 0x4000 | 0x1000000, 0));
      // Outlet n has bit n - 1 in the outlet mask, so outlet 3 is 1 << 2 = 0x4.
      g_AmbConfig.Roles.push_back(Role("Outlet3", 0x1, 0x4));
      g_AmbConfig.Roles.push_back(Role("Viewer", 0x1, 0));
      auto user = [](const char* name, const char* roleName, bool fahrenheit) {
        cAmbUserConfig u;
        u.Name = name;
        u.Enabled = true;
        u.Roles = {roleName};
        // Makes the user's own units count instead of the controller-wide ones.
        u.HasMeasurementUnits = true;
        u.MeasurementUnits.TemperatureUnits = fahrenheit ? 1 : 0;
        return u;
      };
      g_AmbConfig.Users.push_back(user("fahr", "SensorOps", true));
      g_AmbConfig.Users.push_back(user("cel", "SensorOps", false));
      g_AmbConfig.Users.push_back(user("out3", "Outlet3", false));
      g_AmbConfig.Users.push_back(user("viewer", "Viewer", false));
    }
    // The order matters: the roles and users are configured before the list is loaded, and the
    // list is attached before sessions are opened by name.
    users_.LoadFromFiles();
    services_.SetUserRoleList(&users_);
    // Attached before the opens, so any event posted while they run is recorded too; a test that
    // counts events can call Take first to start from an empty list.
    services_.SetLocalEventService(&events_);
    // Each user gets its own peer identity. If an open fails, the ASSERT ends SetUp and gtest does
    // not run the test body.
    ASSERT_EQ(Open(services_, Peer(1001, 1001), "fahr", &fahr_), SA_OK);
    ASSERT_EQ(Open(services_, Peer(1002, 1002), "cel", &cel_), SA_OK);
    ASSERT_EQ(Open(services_, Peer(1003, 1003), "out3", &out3_), SA_OK);
    ASSERT_EQ(Open(services_, Peer(1004, 1004), "viewer", &viewer_), SA_OK);
  }

  cAmbHpiGlobal services_;
  cAmbUserRoleListFile users_;
  EventRecorder events_;
  SaHpiSessionIdT fahr_ = 0, cel_ = 0, out3_ = 0, viewer_ = 0;
};

}  // namespace apitest
