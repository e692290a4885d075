/*
 * Reads the records of the "global" and "hostname" sections from JSON and writes them back. A Load
 * pulls its keys through the Cfg helpers, which throw on a value of the wrong kind; it catches
 * that, logs it and returns false. cAmbGlobalConfig::Load passes the nested units, Web and Lua
 * objects to their own Load and puts defaults in place of one that is missing or fails, so a bad
 * nested object does not fail the whole section. Its to_json leaves out some settings that are at
 * their default, which works because Load restores the same default for an absent key.
 */
#include "controller/config/config_global.h"

#include "common/eal_log.h"

namespace {

// Reads one unit word of "MeasurementUnits": the first word gives 0, the
// second 1; another word is logged and leaves the member unchanged.
void ReadUnit(const AmbJson& j, const char* key, const char* first, const char* second, const char* what,
              uint32_t& member) {
  std::string word;
  // An absent key yields the first word, so it passes the first comparison below and resets the
  // member to 0 instead of keeping the old value.
  amb::CfgRead(j, key, word, first);
  if (amb::CfgIEquals(word, first)) {
    member = 0;
  } else if (amb::CfgIEquals(word, second)) {
    member = 1;
  } else {
    // Nothing is thrown here, so Load still returns true: "Kelvin" as the temperature unit leaves
    // TemperatureUnits as it was, and the other units are still read.
    eal_log(EAL_ZONE_ERROR, "cAmbMeasurementUnitsConfig::Load: Incorrect %s units: %s\n", what, word.c_str());
  }
}

}  // namespace

bool cAmbMeasurementUnitsConfig::Load(const AmbJson& j) {
  try {
    ReadUnit(j, "TemperatureUnits", "Celsius", "Fahrenheit", "temperature", TemperatureUnits);
    ReadUnit(j, "LengthUnits", "Metric", "English", "length", LengthUnits);
    ReadUnit(j, "PressureUnits", "Pascal", "PSI", "pressure", PressureUnits);
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbMeasurementUnitsConfig::Load: %s\n", e.what());
    return false;
  }
}

void to_json(AmbJson& j, const cAmbMeasurementUnitsConfig& r) {
  j = AmbJson::object();
  // Any number other than 1 comes out as the first word: a 2 would be saved as "Celsius" and read
  // back as 0. The words must stay the ones ReadUnit compares with.
  j["TemperatureUnits"] = r.TemperatureUnits == 1 ? "Fahrenheit" : "Celsius";
  j["LengthUnits"] = r.LengthUnits == 1 ? "English" : "Metric";
  j["PressureUnits"] = r.PressureUnits == 1 ? "PSI" : "Pascal";
}

bool cAmbWebParametersConfig::Load(const AmbJson& j) {
  try {
    amb::CfgRead(j, "IdleDetectionEnabled", IdleDetectionEnabled, true);
    // Takes any JSON number, so 12.9 is stored as 12, but the text "600" throws, which skips the
    // two reads below and makes Load return false.
    amb::CfgRead(j, "IdleTimeout", IdleTimeout, 600);
    amb::CfgRead(j, "DelayBeforeDisconnect", DelayBeforeDisconnect, 15);
    amb::CfgRead(j, "EventLogQueryPollPeriod", EventLogQueryPollPeriod, 5);
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_INFO, "Exception caught in cAmbWebParametersConfig::Load: %s\n", e.what());
    return false;
  }
}

void to_json(AmbJson& j, const cAmbWebParametersConfig& r) {
  j = AmbJson::object();
  j["IdleDetectionEnabled"] = r.IdleDetectionEnabled;
  j["IdleTimeout"] = r.IdleTimeout;
  j["DelayBeforeDisconnect"] = r.DelayBeforeDisconnect;
  j["EventLogQueryPollPeriod"] = r.EventLogQueryPollPeriod;
}

bool cAmbLuaParametersConfig::Load(const AmbJson& j) {
  try {
    amb::CfgRead(j, "LuaEnabled", LuaEnabled, true);
    amb::CfgRead(j, "ExecutionTimeout", ExecutionTimeout, 500);
    amb::CfgRead(j, "MemoryLimit", MemoryLimit, 4096);
    return true;
  } catch (const std::exception& e) {
    // Fields read before the bad one already hold their new values, so after a false the caller
    // should discard the record, as cAmbGlobalConfig::Load does.
    eal_log(EAL_ZONE_INFO, "Exception caught in cAmbLuaParametersConfig::Load: %s\n", e.what());
    return false;
  }
}

void to_json(AmbJson& j, const cAmbLuaParametersConfig& r) {
  j = AmbJson::object();
  j["LuaEnabled"] = r.LuaEnabled;
  j["ExecutionTimeout"] = r.ExecutionTimeout;
  j["MemoryLimit"] = r.MemoryLimit;
}

bool cAmbGlobalConfig::Load(const AmbJson& j) {
  try {
    // Throws when j is not an object, so the lookups of nested objects below run only on an
    // object.
    amb::CfgRead(j, "Language", Language, 25u);
    {
      auto it = j.find("MeasurementUnits");
      if (it == j.end() || !MeasurementUnits.Load(*it)) MeasurementUnits = cAmbMeasurementUnitsConfig{};
    }
    amb::CfgRead(j, "ExternalSensorZCoordinate", ExternalSensorZCoordinate, 0u);
    amb::CfgRead(j, "DebugLevel", DebugLevel, 7);
    {
      auto it = j.find("Web");
      // A failed Load may have changed part of the record, so a fresh one replaces it whole. With
      // IdleDetectionEnabled false and a text as IdleTimeout, the valid false is lost too and the
      // record returns to true, 600, 15 and 5.
      if (it == j.end() || !Web.Load(*it)) Web = cAmbWebParametersConfig{};
    }
    {
      auto it = j.find("Lua");
      if (it == j.end() || !Lua.Load(*it)) Lua = cAmbLuaParametersConfig{};
    }
    amb::CfgRead(j, "FENNICKFlags", FENNICKFlags, 0u);
    amb::CfgRead(j, "TransientAlarmSeverity", TransientAlarmSeverity, 0);
    // An absent text becomes empty, which is why to_json may omit the empty ones.
    amb::CfgRead(j, "TimeZone", TimeZone);
    amb::CfgRead(j, "AssetTag", AssetTag);
    amb::CfgRead(j, "Location", Location);
    amb::CfgRead(j, "AzureUpgradeTag", AzureUpgradeTag);
    amb::CfgRead(j, "Description", Description);
    amb::CfgRead(j, "IotUseWebSockets", IotUseWebSockets, false);
    amb::CfgRead(j, "W1PollDelay", W1PollDelay, 1000);
    // A default-constructed record supplies the addresses declared in the struct, so they are
    // stated in one place and an absent key gives them back rather than an empty text.
    const cAmbGlobalConfig defaults;
    amb::CfgRead(j, "CloudCertificateServiceAws", CloudCertificateServiceAws, defaults.CloudCertificateServiceAws);
    amb::CfgRead(j, "CloudCertificateServiceAzure", CloudCertificateServiceAzure,
                 defaults.CloudCertificateServiceAzure);
    amb::CfgRead(j, "CloudRootCaRepository", CloudRootCaRepository, defaults.CloudRootCaRepository);
    return true;
  } catch (const std::exception& e) {
    // Settings read before the failure stay changed, while the later ones keep their previous
    // values.
    eal_log(EAL_ZONE_INFO, "Exception caught in cAmbGlobalConfig::Load: %s\n", e.what());
    return false;
  }
}

void to_json(AmbJson& j, const cAmbGlobalConfig& r) {
  j = AmbJson::object();
  j["Language"] = r.Language;
  j["MeasurementUnits"] = r.MeasurementUnits;
  j["ExternalSensorZCoordinate"] = r.ExternalSensorZCoordinate;
  j["DebugLevel"] = r.DebugLevel;
  j["Web"] = r.Web;
  j["Lua"] = r.Lua;
  j["FENNICKFlags"] = r.FENNICKFlags;
  j["W1PollDelay"] = r.W1PollDelay;
  // From here on a setting is written only when it differs from what Load assumes for an absent
  // key; changing a default in one place requires changing it in the other.
  if (r.TransientAlarmSeverity != 0) j["TransientAlarmSeverity"] = r.TransientAlarmSeverity;
  if (!r.TimeZone.empty()) j["TimeZone"] = r.TimeZone;
  if (!r.AssetTag.empty()) j["AssetTag"] = r.AssetTag;
  if (!r.Location.empty()) j["Location"] = r.Location;
  if (!r.AzureUpgradeTag.empty()) j["AzureUpgradeTag"] = r.AzureUpgradeTag;
  if (!r.Description.empty()) j["Description"] = r.Description;
  if (r.IotUseWebSockets) j["IotUseWebSockets"] = true;
  const cAmbGlobalConfig defaults;
  // An address cleared to an empty text differs from the default, so it is written and survives a
  // reload.
  if (r.CloudCertificateServiceAws != defaults.CloudCertificateServiceAws) {
    j["CloudCertificateServiceAws"] = r.CloudCertificateServiceAws;
  }
  if (r.CloudCertificateServiceAzure != defaults.CloudCertificateServiceAzure) {
    j["CloudCertificateServiceAzure"] = r.CloudCertificateServiceAzure;
  }
  if (r.CloudRootCaRepository != defaults.CloudRootCaRepository) j["CloudRootCaRepository"] = r.CloudRootCaRepository;
}

bool cAmbHostNameConfig::Load(const AmbJson& j) {
  try {
    amb::CfgRead(j, "HostName", HostName);
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_INFO, "Exception caught in cAmbHostNameConfig::Load: %s\n", e.what());
    return false;
  }
}

void to_json(AmbJson& j, const cAmbHostNameConfig& r) {
  j = AmbJson::object();
  j["HostName"] = r.HostName;
}
