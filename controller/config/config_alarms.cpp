/*
 * Reads and writes two small configuration sections as JSON. Each load catches its own exceptions,
 * logs them and returns false, so a caller sees bad data only through the result.
 */
#include "controller/config/config_alarms.h"

#include "common/eal_log.h"

using json = AmbJson;

bool cAmbEventLogConfig::Load(const json& j) {
  try {
    // A missing size falls back to the same 10000 that a new object has.
    amb::CfgRead(j, "Size", Size, 10000);
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_INFO, "Exception caught in cAmbEventLogConfig::Load: %s\n", e.what());
    return false;
  }
}

void to_json(json& j, const cAmbEventLogConfig& c) {
  j = json::object();
  j["Size"] = c.Size;
}

bool cAmbReachabilityConfig::Load(const json& j) {
  *this = cAmbReachabilityConfig();
  try {
    // These reads name no fallback; missing keys rely on the reset above. If a later value throws,
    // the fields already read stay set and the rest keep their defaults.
    amb::CfgRead(j, "Destination", Destination);
    amb::CfgRead(j, "SuccessfulPingsCount", SuccessfulPingsCount);
    amb::CfgRead(j, "UnsuccessfulPingsCount", UnsuccessfulPingsCount);
    amb::CfgRead(j, "SecondsWaitAfterSuccessful", SecondsWaitAfterSuccessful);
    amb::CfgRead(j, "SecondsWaitAfterUnsuccessful", SecondsWaitAfterUnsuccessful);
    amb::CfgRead(j, "SecondsBeforeResuming", SecondsBeforeResuming);
    amb::CfgRead(j, "Enabled", Enabled);
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbReachabilityConfig::Load: %s\n", e.what());
    return false;
  }
}

void to_json(json& j, const cAmbReachabilityConfig& c) {
  // The counters and periods are written as signed numbers.
  j = json::object();
  j["Destination"] = c.Destination;
  // Values up to 2147483647 are written unchanged; larger ones turn negative, so 4294967295 is
  // written as -1.
  j["SuccessfulPingsCount"] = static_cast<std::int32_t>(c.SuccessfulPingsCount);
  j["UnsuccessfulPingsCount"] = static_cast<std::int32_t>(c.UnsuccessfulPingsCount);
  j["SecondsWaitAfterSuccessful"] = static_cast<std::int32_t>(c.SecondsWaitAfterSuccessful);
  j["SecondsWaitAfterUnsuccessful"] = static_cast<std::int32_t>(c.SecondsWaitAfterUnsuccessful);
  j["SecondsBeforeResuming"] = static_cast<std::int32_t>(c.SecondsBeforeResuming);
  j["Enabled"] = c.Enabled;
}
