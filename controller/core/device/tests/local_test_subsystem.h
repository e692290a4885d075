// A simulated local subsystem for the device-framework tests: devices whose
// sensors read scripted values, a private configuration directory and the
// log records of the test.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/testsupport/readings.h"
#include "common/testsupport/test_env.h"
#include "controller/config/config_store.h"
#include "controller/core/device/local_subsystem.h"

namespace devfw {

inline bool LogContains(const std::string& text) { return amb::testsupport::LogCapture::Contains(text); }

class cTestSubsystem : public cAmbLocalSubsystem {
 public:
  explicit cTestSubsystem(const char* name = "Test") : cAmbLocalSubsystem(name) { m_storeSettings = true; }
  size_t TableSize() {
    std::lock_guard<amb::cAmbRecursiveLock> g(Lock());
    return m_devices.size();
  }
};

// A sensor that reads the next scripted value on each read (the last one
// again when the script is used up) or fails with a scripted error.
class cScriptedSensor : public cAmbLocalSignal {
 public:
  explicit cScriptedSensor(cAmbLocalDevice* owner, SaHpiEventCategoryT category = SAHPI_EC_THRESHOLD)
      : cAmbLocalSignal(owner) {
    Rdr.RdrType = SAHPI_SENSOR_RDR;
    SaHpiSensorRecT& rec = SensorRec();
    rec.Type = SAHPI_TEMPERATURE;
    rec.Category = category;
    rec.EnableCtrl = SAHPI_TRUE;
    rec.EventCtrl = SAHPI_SEC_PER_EVENT;
    rec.Events = 0x3F;
    rec.DataFormat.IsSupported = SAHPI_TRUE;
    rec.DataFormat.ReadingType = SAHPI_SENSOR_READING_TYPE_FLOAT64;
    rec.ThresholdDefn.IsAccessible = SAHPI_TRUE;
    rec.ThresholdDefn.ReadThold = 0x3F;
    rec.ThresholdDefn.WriteThold = 0x3F;
    SetName("Scripted");
    UpdateThresholds();
  }

  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override {
    ++Reads;
    if (FailWith != SA_OK) {
      // A failing driver may leave anything behind.
      *reading = Float(99.0);
      return FailWith;
    }
    double v = Script.empty() ? Last : Script.front();
    if (!Script.empty()) Script.pop_front();
    Last = v;
    *reading = Float(v);
    if (state != nullptr && SensorRec().Category != SAHPI_EC_THRESHOLD) *state = DiscreteState;
    return SA_OK;
  }

  static SaHpiSensorReadingT Float(double v) { return amb::testsupport::FloatReading(v); }

  std::deque<double> Script;
  double Last = 0;
  SaErrorT FailWith = SA_OK;
  SaHpiEventStateT DiscreteState = 0;
  int Reads = 0;
};

class cTestDevice : public cAmbLocalDevice {
 public:
  explicit cTestDevice(cAmbLocalSubsystem* owner, int sensors = 1) : cAmbLocalDevice(owner) {
    RptEntry.ResourceCapabilities = SAHPI_CAPABILITY_RESOURCE | SAHPI_CAPABILITY_SENSOR | SAHPI_CAPABILITY_RDR;
    RptEntry.ResourceSeverity = SAHPI_MAJOR;
    RptEntry.ResourceEntity.Entry[0] = {SAHPI_ENT_EXTERNAL_ENVIRONMENT, 1};
    RptEntry.ResourceEntity.Entry[1] = {SAHPI_ENT_ROOT, 0};
    for (int i = 0; i < sensors; ++i) {
      auto s = std::make_shared<cScriptedSensor>(this);
      Sensors.push_back(s);
      AddSignal(s);
    }
  }
  cScriptedSensor& Sensor(size_t i = 0) { return *Sensors.at(i); }
  std::vector<std::shared_ptr<cScriptedSensor>> Sensors;
};

// Private platform root and configuration directory; the process-wide
// configuration is loaded from it so that stored settings stay inside.
// Private platform root and configuration directory; the process-wide
// configuration is loaded from it so that stored settings stay inside.
class DevfwTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = amb::DefaultConfigDir();
    std::filesystem::create_directories(dir_);
    g_AmbConfig.Load(dir_);
    log_.Start(EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO);
  }

  amb::testsupport::TempRoot tempRoot_{"devfw"};
  const std::string root_ = tempRoot_.path();
  amb::testsupport::LogCapture log_;
  std::string dir_;
};

}  // namespace devfw
