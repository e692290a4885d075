// Global settings sections: "global" (cAmbGlobalConfig) and "hostname"
// (cAmbHostNameConfig).
#pragma once

#include <cstdint>
#include <string>

#include "controller/config/config_json.h"

// Controller-wide (and per-user) display units: 0 is the first word of each
// pair (Celsius, Metric, Pascal), 1 the second (Fahrenheit, English, PSI).
struct cAmbMeasurementUnitsConfig {
  uint32_t TemperatureUnits = 0;
  uint32_t LengthUnits = 0;
  uint32_t PressureUnits = 0;

  bool Load(const AmbJson& j);
};
void to_json(AmbJson& j, const cAmbMeasurementUnitsConfig& r);

// Web-session parameters (controller-wide, or per user).
struct cAmbWebParametersConfig {
  bool IdleDetectionEnabled = true;
  int32_t IdleTimeout = 600;
  int32_t DelayBeforeDisconnect = 15;
  int32_t EventLogQueryPollPeriod = 5;

  bool Load(const AmbJson& j);
};
void to_json(AmbJson& j, const cAmbWebParametersConfig& r);

struct cAmbLuaParametersConfig {
  int32_t ExecutionTimeout = 500;  // ms
  bool LuaEnabled = true;
  int32_t MemoryLimit = 4096;  // KB a script's interpreter may take

  bool Load(const AmbJson& j);
};
void to_json(AmbJson& j, const cAmbLuaParametersConfig& r);

struct cAmbGlobalConfig {
  uint32_t Language = 25;  // SaHpiLanguageT, 25 English
  cAmbMeasurementUnitsConfig MeasurementUnits;
  uint32_t ExternalSensorZCoordinate = 0;
  int32_t DebugLevel = 7;
  cAmbWebParametersConfig Web;
  cAmbLuaParametersConfig Lua;
  uint32_t FENNICKFlags = 0;
  int32_t TransientAlarmSeverity = 0;  // SaHpiSeverityT
  std::string TimeZone;
  std::string AssetTag;
  std::string Location;
  std::string AzureUpgradeTag;
  std::string Description;
  bool IotUseWebSockets = false;
  int32_t W1PollDelay = 1000;  // ms
  // The maker's certificate services and the root CA repository of the
  // cloud provisioning (HTTPS base addresses).
  std::string CloudCertificateServiceAws = "https://certificates.ambrel.com";
  std::string CloudCertificateServiceAzure = "https://ambrel-certificates.azurewebsites.net";
  std::string CloudRootCaRepository = "https://www.amazontrust.com";

  bool Load(const AmbJson& j);
};
void to_json(AmbJson& j, const cAmbGlobalConfig& r);

struct cAmbHostNameConfig {
  std::string HostName;

  bool Load(const AmbJson& j);
};
void to_json(AmbJson& j, const cAmbHostNameConfig& r);
