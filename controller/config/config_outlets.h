// Outlet, iPDU, energy and upgrade sections ("outlet_name_map",
// "outlet_state", "accumulated_energies", "outlet_startup_sequence",
// "outlet_initial_disposition", "ipdu_parameters", "upgrade_info").
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "controller/config/config_json.h"

// Outlet number (1-based) to the outlet's user-given name.
struct cAmbOutletNameConfig {
  std::map<std::int32_t, std::string> Map;

  bool Load(const AmbJson& j);
};

// Outlet number to the state it was last switched to ("on" or "off").
struct cAmbOutletStateConfig {
  std::map<std::int32_t, std::string> Map;

  bool Load(const AmbJson& j);
};

// The one writer of both outlet maps: the outlet number as "%u" text to its
// string.
void OutletMapToJson(AmbJson& j, const std::map<std::int32_t, std::string>& map);
void to_json(AmbJson& j, const cAmbOutletNameConfig& c);
void to_json(AmbJson& j, const cAmbOutletStateConfig& c);

// Energy counter key to the counter as a signed 64-bit decimal text.
struct cAmbAccumulatedEnergiesConfig {
  std::map<std::string, std::string> Map;

  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbAccumulatedEnergiesConfig& c);

// One step of the outlet start-up sequence; the section is a list of them.
struct cAmbHpiOutletStartupSequenceConfig {
  std::uint32_t OutletNumber = 0;
  std::uint32_t DelayMs = 0;

  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbHpiOutletStartupSequenceConfig& c);

// Outlet power-on states.
enum : std::uint32_t {
  AMB_OUTLET_INITIAL_ON = 0,
  AMB_OUTLET_INITIAL_OFF = 1,
  AMB_OUTLET_INITIAL_LAST_KNOWN = 2,
  AMB_OUTLET_INITIAL_IPDU_DEFAULT = 3,  // per outlet only
};

struct cAmbOutletInitialDispositionConfig {
  std::uint32_t IpduDefault = AMB_OUTLET_INITIAL_LAST_KNOWN;
  std::map<std::int32_t, std::uint32_t> Outlets;

  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbOutletInitialDispositionConfig& c);

// Nominal values set by the user; 0 means not set. The start-up limit bounds
// the sum of the outlet start-up sequence's delays (stored only when it is
// not the default).
struct cAmbIpduParametersConfig {
  static constexpr std::uint32_t kDefaultStartupDelayLimitMs = 10 * 60 * 1000;

  std::uint32_t NominalVoltage = 0;
  std::uint32_t Frequency = 0;
  std::uint32_t StartupDelayLimitMs = kDefaultStartupDelayLimitMs;

  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbIpduParametersConfig& c);

// State of the last firmware or configuration job.
struct cAmbUpgradeInfoConfig {
  std::string Operation;
  std::string Status = "OPERATION_NOT_STARTED";
  std::string CurrentPhase;
  std::string StartTime;
  std::string LastUpdateTime;
  std::string URL;
  std::string ErrorMessage;
  bool Forced = false;
  bool Active = false;

  void SetDefaults();
  bool Load(const AmbJson& j);
};

void UpgradeInfoToJson(AmbJson& j, const cAmbUpgradeInfoConfig& c);
void to_json(AmbJson& j, const cAmbUpgradeInfoConfig& c);
