/*
 * Converts outlet names, states, startup steps, initial states, accumulated energies, IPDU
 * parameters and upgrade status between JSON and in-memory records. Each Load catches standard
 * exceptions, logs them and returns false, and members may then be partly filled. The writers
 * build their JSON value anew, and some leave out values that the matching Load restores for a
 * missing key. JSON object keys are text, so maps keyed by outlet number share one pair of helpers
 * that parse and print the number.
 */
#include "controller/config/config_outlets.h"

#include "common/eal_log.h"
#include "controller/config/config_json.h"

using json = AmbJson;

// Outlet number of a map key: base-10 parsing that accepts leading blanks and
// a sign and stops at the first non-digit; a key without digits throws
// "stoi".
static std::int32_t OutletNumberFromKey(const std::string& key) {
  // "7", "07" and "7x" all give 7. A number too large for int throws out_of_range, which the
  // calling Load catches.
  return static_cast<std::int32_t>(std::stoi(key));
}

// The cast prints the number as unsigned, so 12 becomes "12" and -1 becomes "4294967295".
static std::string OutletNumberToKey(std::int32_t number) {
  return std::to_string(static_cast<std::uint32_t>(number));
}

// Reads an outlet map. Members are taken with the object iterator, so a
// non-empty array or a scalar fails with "cannot use key() for non-object
// iterators" while null and an empty array give an empty map.
static void LoadOutletMap(const json& j, std::map<std::int32_t, std::string>& map) {
  // The old entries go first, so a failure part way leaves only those read before the bad one.
  map.clear();
  // Values must be JSON strings; a number throws. Keys that parse to the same outlet share one
  // entry, and the one visited last wins.
  for (auto it = j.begin(); it != j.end(); ++it)
    map[OutletNumberFromKey(it.key())] = it.value().get<std::string>();
}

void OutletMapToJson(json& j, const std::map<std::int32_t, std::string>& map) {
  // Makes an empty map come out as an empty object rather than null.
  j = json::object();
  for (const auto& [number, text] : map) j[OutletNumberToKey(number)] = text;
}

bool cAmbOutletNameConfig::Load(const json& j) {
  try {
    LoadOutletMap(j, Map);
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbOutletNameConfig::Load: %s\n", e.what());
    return false;
  }
}

void to_json(json& j, const cAmbOutletNameConfig& c) { OutletMapToJson(j, c.Map); }

bool cAmbOutletStateConfig::Load(const json& j) {
  try {
    LoadOutletMap(j, Map);
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbOutletStateConfig::Load: %s\n", e.what());
    return false;
  }
}

void to_json(json& j, const cAmbOutletStateConfig& c) { OutletMapToJson(j, c.Map); }

bool cAmbAccumulatedEnergiesConfig::Load(const json& j) {
  try {
    // Keys stay text here and are not parsed as outlet numbers. The values are kept as strings
    // too, so a bare JSON number makes the load fail.
    Map.clear();
    for (auto it = j.begin(); it != j.end(); ++it) Map[it.key()] = it.value().get<std::string>();
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbAccumulatedEnergiesConfig::Load: %s\n",
            e.what());
    return false;
  }
}

void to_json(json& j, const cAmbAccumulatedEnergiesConfig& c) {
  j = json::object();
  for (const auto& [key, value] : c.Map) j[key] = value;
}

bool cAmbHpiOutletStartupSequenceConfig::Load(const json& j) {
  try {
    // at() checks the item's kind and length: a short array or a scalar
    // throws instead of reading past the item.
    amb::CfgConvert(j.at(0), OutletNumber, "OutletNumber");
    // The item is a pair told apart by position: [3, 500] gives outlet 3 and a delay of 500.
    // Further elements are ignored.
    amb::CfgConvert(j.at(1), DelayMs, "DelayMs");
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbHpiOutletStartupSequenceConfig::Load: %s\n",
            e.what());
    return false;
  }
}

void to_json(json& j, const cAmbHpiOutletStartupSequenceConfig& c) {
  // The order must match the positions read in Load.
  j = json::array({c.OutletNumber, c.DelayMs});
}

bool cAmbOutletInitialDispositionConfig::Load(const json& j) {
  try {
    // Needed because "Outlets" is optional: without it, a reload lacking the key would keep the
    // old entries.
    Outlets.clear();
    amb::CfgRead(j, "IPDU Default", IpduDefault, AMB_OUTLET_INITIAL_LAST_KNOWN);
    auto outlets = j.find("Outlets");
    if (outlets != j.end()) {
      for (auto it = outlets->begin(); it != outlets->end(); ++it) {
        // Converted into a local first, so a state that cannot be read adds no entry for its
        // outlet.
        std::uint32_t state = 0;
        amb::CfgConvert(it.value(), state, "Outlets");
        Outlets[OutletNumberFromKey(it.key())] = state;
      }
    }
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbOutletInitialDispositionConfig::Load: %s\n",
            e.what());
    return false;
  }
}

void to_json(json& j, const cAmbOutletInitialDispositionConfig& c) {
  j = json::object();
  j["IPDU Default"] = c.IpduDefault;
  // Left out when empty; Load treats the missing key as an empty map.
  if (!c.Outlets.empty()) {
    json outlets = json::object();
    for (const auto& [number, state] : c.Outlets) outlets[OutletNumberToKey(number)] = state;
    j["Outlets"] = std::move(outlets);
  }
}

bool cAmbIpduParametersConfig::Load(const json& j) {
  try {
    *this = cAmbIpduParametersConfig{};
    // The record was just reset, so if one of these reads throws, the fields after it hold their
    // defaults and not values from an earlier load.
    amb::CfgRead(j, "Nominal Voltage", NominalVoltage, 0);
    amb::CfgRead(j, "Frequency", Frequency, 0);
    amb::CfgRead(j, "Startup Delay Limit", StartupDelayLimitMs, kDefaultStartupDelayLimitMs);
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbIpduParametersConfig::Load: %s\n", e.what());
    return false;
  }
}

void to_json(json& j, const cAmbIpduParametersConfig& c) {
  j = json::object();
  if (c.NominalVoltage != 0) j["Nominal Voltage"] = c.NominalVoltage;
  if (c.Frequency != 0) j["Frequency"] = c.Frequency;
  // Written only when it differs from the default. A file without the key therefore follows the
  // constant if that is ever changed.
  if (c.StartupDelayLimitMs != cAmbIpduParametersConfig::kDefaultStartupDelayLimitMs)
    j["Startup Delay Limit"] = c.StartupDelayLimitMs;
}

// Assigning a new object resets every field, so an added field needs no line here.
void cAmbUpgradeInfoConfig::SetDefaults() { *this = cAmbUpgradeInfoConfig(); }

bool cAmbUpgradeInfoConfig::Load(const json& j) {
  try {
    amb::CfgRead(j, "Operation", Operation);
    // The one text with a default of its own. An empty Status is not written by UpgradeInfoToJson,
    // so it comes back as this value.
    amb::CfgRead(j, "Status", Status, "OPERATION_NOT_STARTED");
    amb::CfgRead(j, "CurrentPhase", CurrentPhase);
    amb::CfgRead(j, "StartTime", StartTime);
    amb::CfgRead(j, "LastUpdateTime", LastUpdateTime);
    amb::CfgRead(j, "URL", URL);
    amb::CfgRead(j, "ErrorMessage", ErrorMessage);
    amb::CfgRead(j, "Forced", Forced, false);
    amb::CfgRead(j, "Active", Active, false);
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_INFO, "Exception caught in cAmbUpgradeInfoConfig::Load: %s\n", e.what());
    return false;
  }
}

void UpgradeInfoToJson(json& j, const cAmbUpgradeInfoConfig& c) {
  j = json::object();
  // Captures j by reference and adds a member only for non-empty text, so j must already be an
  // object.
  auto text = [&j](const char* key, const std::string& value) {
    if (!value.empty()) j[key] = value;
  };
  text("Operation", c.Operation);
  text("Status", c.Status);
  text("CurrentPhase", c.CurrentPhase);
  text("StartTime", c.StartTime);
  text("LastUpdateTime", c.LastUpdateTime);
  text("URL", c.URL);
  text("ErrorMessage", c.ErrorMessage);
  // Forced appears only when true, as a missing key loads as false, while Active is written either
  // way.
  if (c.Forced) j["Forced"] = true;
  j["Active"] = c.Active;
}

// Gives the JSON library the overload name it looks for; the output is the same as from the named
// function.
void to_json(json& j, const cAmbUpgradeInfoConfig& c) { UpgradeInfoToJson(j, c); }
