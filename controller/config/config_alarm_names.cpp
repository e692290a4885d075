/*
 * Loads a JSON array of alarm names into a table owned by the caller and searches that table by
 * resource, sensor and event state. The converter for one entry reports bad data by throwing; the
 * reader catches this in one place, logs it and returns false. Nothing here takes a lock, and a
 * search result points into the table, so it must not be used after the table is reloaded or
 * changed.
 */
#include "controller/config/config_alarm_names.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/config/config_json.h"

using json = AmbJson;

std::string AmbAlarmNamesPath() { return amb::SysPath("/mnt/var/config/alarm_names.json"); }

static cAmbAlarmNameEntry AlarmNameFromJson(const json& e) {
  cAmbAlarmNameEntry entry;
  if (!e.is_object()) throw std::runtime_error("Unspecified or missing Resource ID");
  auto it = e.find("ResourceId");
  if (it == e.end()) throw std::runtime_error("Unspecified or missing Resource ID");
  amb::CfgConvert(*it, entry.ResourceId, "ResourceId");
  // The all-ones id counts as missing, so an entry cannot name it.
  if (entry.ResourceId == 0xFFFFFFFFu) throw std::runtime_error("Unspecified or missing Resource ID");

  amb::CfgRead(e, "SensorNumber", entry.SensorNumber, 0xFFFFFFFFu);

  it = e.find("Name");
  if (it == e.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
    throw std::runtime_error("Unspecified or missing alarm name");
  entry.Name = it->get<std::string>();

  // Without a mask the entry keeps 0, which shares no bit with any event state, so an entry for a
  // particular sensor then never matches. Numbers keep their low 16 bits: 65537 becomes 1. Text
  // without leading digits makes stoul throw, which ends the reading.
  it = e.find("EventStateMask");
  if (it != e.end()) {
    if (it->is_number_integer()) {
      entry.EventStateMask = static_cast<std::uint16_t>(it->get<std::int64_t>());
    } else if (it->is_string()) {
      // Decimal digits; reading stops at the first other character.
      entry.EventStateMask = static_cast<std::uint16_t>(std::stoul(it->get<std::string>(), nullptr, 10));
    } else {
      throw std::runtime_error("EventStateMask has an incorrect type");
    }
  }
  return entry;
}

bool AmbReadAlarmNamesFromJson(const std::string& path, std::vector<cAmbAlarmNameEntry>& table) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    eal_log(EAL_ZONE_ERROR, "cAmbAlarmTable::ReadAlarmNamesFromJson: cannot open file: %s\n",
            path.c_str());
    return false;
  }
  try {
    json j = json::parse(in);
    if (!j.is_array())
      throw json::type_error::create(302, std::string("type must be array, but is ") + j.type_name(), &j);
    // Clear only after the parse and the array check, so that those failures leave the old names
    // in place.
    table.clear();
    for (const json& e : j) table.push_back(AlarmNameFromJson(e));
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR,
            "cAmbAlarmTable::ReadAlarmNamesFromJson: Exception reading JSON data from %s: %s\n",
            path.c_str(), e.what());
    return false;
  }
}

const cAmbAlarmNameEntry* AmbFindAlarmName(const std::vector<cAmbAlarmNameEntry>& table,
                                           std::uint32_t resourceId, std::uint32_t sensorNumber,
                                           std::uint16_t eventState) {
  for (const auto& entry : table) {
    if (entry.ResourceId != resourceId || entry.SensorNumber != sensorNumber) continue;
    // With mask 6, event state 2 matches and event state 1 does not; the search then goes on to
    // later entries.
    if (sensorNumber == 0xFFFFFFFFu || (entry.EventStateMask & eventState) != 0) return &entry;
  }
  return nullptr;
}
