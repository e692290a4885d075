// Sensor user types: names, state names and severities of discrete sensor
// types that the standard event categories cannot name. Predefined types
// (ids 320 to 447) are registered at start-up and by device drivers and live
// in memory only; user types (ids 448 and up) are made by users and saved in
// the "sensor_user_types" configuration section.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/SaHpi.h"

class cAmbConfig;
struct cAmbSensorUserTypeConfig;

class cAmbSensorUserTypeList {
 public:
  static constexpr uint32_t kPredefinedBase = 320;
  static constexpr uint32_t kPredefinedEnd = 448;  // exclusive
  static constexpr uint32_t kUserBase = 448;
  // Stored user types at or above kUserBase + kMaxUserSlots are skipped at load.
  static constexpr uint32_t kMaxUserSlots = 1024;
  static constexpr size_t kMaxStates = 16;

  struct Entry {
    std::string Name;  // empty: a free slot
    bool Predefined = false;
    std::vector<std::string> States;
    std::vector<SaHpiSeverityT> Severities;
  };

  // `config` null: the process-wide configuration.
  explicit cAmbSensorUserTypeList(cAmbConfig* config = nullptr);

  void LoadFromConfig();
  bool SaveToConfig();

  // The changing operations answer -1004 when the section could not be
  // saved, and then keep the types as they were.
  SaErrorT AddPredefinedSensorType(const std::string& name, uint32_t id, const std::vector<std::string>& states,
                                   const std::vector<SaHpiSeverityT>& severities);
  SaErrorT AddPredefinedSensorType(const std::string& name, uint32_t id,
                                   const std::vector<SaHpiSeverityT>& severities);
  // The same under the name that generated driver sources use.
  SaErrorT AddSensorBuiltInType(const std::string& name, uint32_t id, const std::vector<std::string>& states,
                                const std::vector<SaHpiSeverityT>& severities) {
    return AddPredefinedSensorType(name, id, states, severities);
  }
  // The same with the id first (the start-up's form).
  SaErrorT AddPredefinedSensorType(uint32_t id, const std::string& name,
                                   const std::vector<SaHpiSeverityT>& severities) {
    return AddPredefinedSensorType(name, id, severities);
  }

  SaErrorT AddSensorUserType(const std::string& name, const std::vector<std::string>& states,
                             const std::vector<SaHpiSeverityT>& severities, uint32_t* id);
  SaErrorT DeleteSensorUserType(uint32_t id);
  SaErrorT SetSensorUserTypeStates(uint32_t id, const std::vector<std::string>& states);
  SaErrorT SetSensorUserTypeStatesAndSeverities(uint32_t id, const std::vector<std::string>& states,
                                                const std::vector<SaHpiSeverityT>& severities);
  SaErrorT SetSensorUserTypeSeverities(uint32_t id, uint32_t mask, const std::vector<SaHpiSeverityT>& severities);
  SaErrorT GetSensorUserType(uint32_t* id, std::string* name, std::vector<std::string>* states,
                             std::vector<SaHpiSeverityT>* severities, uint32_t* nextId);
  SaErrorT GetSensorUserTypeSeverities(uint32_t id, std::vector<SaHpiSeverityT>* severities);
  SaErrorT FindByName(const std::string& name, uint32_t* id);

  // State names registered with explicit states for a predefined id (they
  // take precedence over the built-in event-state name table).
  bool GetRegisteredStateNames(uint32_t id, std::vector<std::string>& names);

 private:
  static void Fit(Entry& entry);
  // Stores the predefined type `id` (inside the predefined range; lock held).
  void SetPredefined(const std::string& name, uint32_t id, const std::vector<std::string>& states,
                     const std::vector<SaHpiSeverityT>& severities);
  // The user slot of a changing operation's id (0: slot 0); -1 when none.
  long UserSlot(uint32_t id) const;
  // The stored records of the user types.
  std::vector<cAmbSensorUserTypeConfig> Records() const;
  // Saves a change; when that fails, the user types go back to `before`.
  SaErrorT SaveOrUndo(std::vector<Entry> before);
  cAmbConfig& Config();

  std::vector<Entry> m_user;
  std::vector<Entry> m_predefined;
  std::map<uint32_t, std::vector<std::string>> m_stateNames;
  std::recursive_mutex m_lock;
  cAmbConfig* const m_config;
};

// The controller's one list.
cAmbSensorUserTypeList& AmbSensorUserTypeList();
