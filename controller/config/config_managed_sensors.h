// Managed-sensor, sensor-type and data-log sections: the persistent state of
// the managed-sensor list ("managed_sensors"), of the user-defined sensor
// types ("sensor_user_types") and of the sensor data log ("sensor_data_log").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/SaHpi.h"
#include "controller/config/config_json.h"
#include "controller/config/config_sensors.h"

// One managed sensor ("managed_sensors" list element).
struct cAmbManagedSensorConfig {
  uint32_t Number = 0;
  std::string Name;
  std::string Description;
  std::string UserDefinedType;
  std::string UserDefinedSubtype;
  std::string UniqueID;
  uint32_t AttachmentState = 0;  // 0 detached, 1 attach pending, 2 attached
  cAmbSensorConfig MappedSensor;
  int32_t SensorType = 0;
  std::string X;
  std::string Y;
  std::string Z;
  bool IsNumericZ = false;
  bool NameFromSignal = false;
  SaHpiEntityPathT EntityPath{};

  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbManagedSensorConfig& m);

// One user-defined sensor type ("sensor_user_types" list element).
struct cAmbSensorUserTypeConfig {
  std::string Name;
  uint32_t Type = 0;                // 448 and up
  std::vector<std::string> States;  // event-state names, bit 0 first
  std::vector<int32_t> Severities;  // SaHpiSeverityT per state

  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbSensorUserTypeConfig& t);

// Settings of the sensor data log ("sensor_data_log").
struct cAmbSensorDataLogConfig {
  int32_t Size = 16;       // ring size (keeps Size - 1 records)
  int32_t Interval = 30;   // seconds per record
  bool DefaultEnableAllSensors = true;
  std::vector<uint32_t> Sensors;

  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbSensorDataLogConfig& d);
