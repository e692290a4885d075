// Sensor and control sections: what users changed on the instruments of a
// device subsystem, one "sensors-<infix>" and one "controls-<infix>" file per
// subsystem ("1Wire", "GPIO", "InletOutlet", "Modbus"). Also the JSON forms of
// readings, threshold sets, control states and entity paths that other
// sections, the event documents and the cloud messages share.
#pragma once

#include <cstdint>
#include <string>
#include <span>
#include <unordered_map>

#include "common/SaHpi.h"
#include "controller/config/config_json.h"

// Identifies one stored sensor or control record.
struct cAmbInstrumentKey {
  std::string Interface;   // subsystem name
  uint32_t ResourceId = 0;  // the subsystem's local resource id
  uint32_t Number = 0;      // sensor or control number

  bool operator==(const cAmbInstrumentKey& o) const {
    return ResourceId == o.ResourceId && Number == o.Number && Interface == o.Interface;
  }
};

struct cAmbInstrumentKeyHash {
  size_t operator()(const cAmbInstrumentKey& k) const;
};

// Stored settings of one sensor; only what was changed is stored.
struct cAmbSensorConfig {
  static constexpr int kStates = 16;

  std::string Interface;
  uint32_t ResourceId = 0;
  uint32_t SensorNumber = 0;
  bool Enabled = false;
  bool EventsEnabled = false;
  bool EnabledSet = false;
  bool EventsEnabledSet = false;
  uint16_t AssertionMaskSet = 0;
  uint16_t AssertionMaskClear = 0;
  uint16_t DeassertionMaskSet = 0;
  uint16_t DeassertionMaskClear = 0;
  SaHpiSensorThresholdsT Thresholds{};  // a member is stored when IsSupported
  int32_t PollingInterval = 0;           // ms
  int32_t AssertionDelay = 0;            // count of polling intervals; 0: per-state delays
  int32_t AssertionDelays[kStates] = {};    // ms per event-state bit
  int32_t DeassertionDelays[kStates] = {};  // ms per event-state bit
  bool PollingIntervalSet = false;
  int32_t Severities[kStates] = {};  // SaHpiSeverityT per event-state bit
  uint16_t SeveritiesMask = 0;
  std::string SensorName;
  uint32_t SensorType = 0;
  uint8_t EventCategory = 0;
  std::string Description;
  double Offset = 0;

  void Clear();
  bool Load(const AmbJson& j);
  // Any of the 16 assertion or 16 deassertion delays is not 0.
  bool HasStateDelays() const;
  // A delay count or any per-state delay is stored.
  bool HasAnyAssertionDelay() const;
  // With a delay count stored, sets each assertion delay to count x
  // `liveIntervalMs`, the sensor's polling interval as it runs now (the
  // stored interval may be absent when the driver's default is in use).
  // The device framework calls it when it restores a record. Returns true
  // when the delays were recomputed.
  bool RecomputeAssertionDelays(int32_t liveIntervalMs);
};

void to_json(AmbJson& j, const cAmbSensorConfig& s);

// Stored settings of one control.
struct cAmbControlConfig {
  std::string Interface;
  uint32_t ResourceId = 0;
  uint32_t ControlNumber = 0;
  std::string ControlName;
  std::string Description;

  void Clear();
  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbControlConfig& c);

// The contents of one "sensors-<infix>" file.
struct cAmbSensorMapConfig {
  std::unordered_map<cAmbInstrumentKey, cAmbSensorConfig, cAmbInstrumentKeyHash> Records;

  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbSensorMapConfig& m);

// The contents of one "controls-<infix>" file.
struct cAmbControlMapConfig {
  std::unordered_map<cAmbInstrumentKey, cAmbControlConfig, cAmbInstrumentKeyHash> Records;

  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbControlMapConfig& m);

// ---- shared JSON forms ----

// The value of a reading as a bare JSON number; false for a BUFFER reading.
// True when any threshold or hysteresis of `t` is set.
bool AnyThresholdStored(const SaHpiSensorThresholdsT& t);
bool ReadingValueToJson(const SaHpiSensorReadingT& reading, AmbJson& j);
// A JSON number into a supported reading (unsigned integer: UINT64, signed:
// INT64, fraction or exponent: FLOAT64); false, reading untouched, otherwise.
bool ReadingValueFromJson(SaHpiSensorReadingT& reading, const AmbJson& j);
// Nothing (false) when the reading is not supported, else its value.
bool SensorReadingToJson(const SaHpiSensorReadingT& reading, AmbJson& j);
// {"Reading", "EventState"} (see the section documentation).
void SensorReadingStateToJson(const SaHpiSensorReadingT& reading, uint16_t eventState, AmbJson& obj);
bool SensorReadingToJsonKey(const SaHpiSensorReadingT& reading, AmbJson& obj, const char* key);
bool SensorReadingFromJsonKey(SaHpiSensorReadingT& reading, const AmbJson& obj, const char* key);
// Cloud form of a threshold set ("LowCritical" ... "UpCritical", "PosThdHysteresis").
bool SensorThresholdsToJson(const SaHpiSensorThresholdsT& thresholds, AmbJson& obj);
bool SensorThresholdsFromJson(SaHpiSensorThresholdsT& thresholds, const AmbJson& obj);
// {"Mode": "auto"|"manual", "State": {"Type", "State"}}.
void ControlStateToJson(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state, AmbJson& obj);
bool ControlStateFromJson(SaHpiCtrlModeT& mode, SaHpiCtrlStateT& state, const AmbJson& obj);
bool ControlStateValueToJson(const SaHpiCtrlStateT& state, AmbJson& obj);
bool ControlStateValueFromJson(SaHpiCtrlStateT& state, const AmbJson& obj);
// [{"Type", "Location"}, ...] up to and including the root element.
void EntityPathToJson(const SaHpiEntityPathT& path, AmbJson& arr);
// Throws the record's error for an entry that is not an object.
bool EntityPathFromJson(SaHpiEntityPathT& path, const AmbJson& j);
void EntityPathToJsonKey(const SaHpiEntityPathT& path, AmbJson& obj, const char* key);
bool EntityPathFromJsonKey(SaHpiEntityPathT& path, const AmbJson& obj, const char* key);
