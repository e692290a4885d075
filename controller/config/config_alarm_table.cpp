/*
 * Converts the saved alarm table between JSON and the HPI alarm structures. Loading takes the
 * update time and count first, then builds each alarm in place from its cleared state; saving
 * writes the same keys back. Load errors are logged and reported as false, not thrown, and
 * whatever was read up to then stays in the object, so a caller must look at the result before
 * relying on the contents.
 */
#include "controller/config/config_alarm_table.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/eal_log.h"
#include "controller/config/config_sensors.h"

using json = AmbJson;

void cAmbAlarmTableConfig::AlarmEntryExtended::Clear() {
  // The reference limits the memset to the plain C base structure. The two added fields are set by
  // hand below, and the base fields with other defaults must be set after the memset, which would
  // wipe them.
  SaHpiAlarmT& alarm = *this;
  std::memset(&alarm, 0, sizeof(alarm));
  Severity = SAHPI_OK;
  AlarmCond.DomainId = SAHPI_UNSPECIFIED_DOMAIN_ID;
  AlarmCond.ResourceId = SAHPI_UNSPECIFIED_RESOURCE_ID;
  AlarmCond.Data.DataType = SAHPI_TL_TYPE_TEXT;
  AlarmCond.Data.Language = SAHPI_LANG_ENGLISH;
  AlarmCond.Data.DataLength = 0;
  SensorType = SAHPI_OEM_SENSOR;
  EventCategory = 0;
}

// An exception ends the reading at that key: fields before it have their new values, later ones
// keep what they had.
bool cAmbAlarmTableConfig::AlarmEntryExtended::Load(const json& j) {
  try {
    amb::CfgRead(j, "AlarmId", AlarmId, 0u);
    amb::CfgRead(j, "Timestamp", Timestamp, 0);
    amb::CfgRead(j, "Severity", Severity, SAHPI_OK);
    amb::CfgRead(j, "Acknowledged", Acknowledged, 0);
    amb::CfgRead(j, "ConditionType", AlarmCond.Type, SAHPI_STATUS_COND_TYPE_SENSOR);
    // A missing path is the root path; a path that does not read keeps what
    // the entity-path reader made of it.
    EntityPathFromJsonKey(AlarmCond.Entity, j, "Entity");
    amb::CfgRead(j, "DomainId", AlarmCond.DomainId, SAHPI_UNSPECIFIED_DOMAIN_ID);
    amb::CfgRead(j, "ResourceId", AlarmCond.ResourceId, SAHPI_UNSPECIFIED_RESOURCE_ID);
    amb::CfgRead(j, "SensorNumber", AlarmCond.SensorNum, 0u);
    amb::CfgRead(j, "EventState", AlarmCond.EventState, 0);

    std::string text;
    amb::CfgRead(j, "Name", text);
    // Longer names are cut at the array size, counted in bytes. A full array has no terminating
    // zero, so readers must go by the length.
    const size_t nameLength = std::min<size_t>(text.size(), SA_HPI_MAX_NAME_LENGTH);
    std::memset(AlarmCond.Name.Value, 0, sizeof(AlarmCond.Name.Value));
    std::memcpy(AlarmCond.Name.Value, text.data(), nameLength);
    AlarmCond.Name.Length = static_cast<SaHpiUint16T>(nameLength);

    amb::CfgRead(j, "ManufacturerId", AlarmCond.Mid, 0u);

    amb::CfgRead(j, "Data", text);
    const size_t dataLength = std::min<size_t>(text.size(), SAHPI_MAX_TEXT_BUFFER_LENGTH);
    AlarmCond.Data.DataType = SAHPI_TL_TYPE_TEXT;
    AlarmCond.Data.Language = SAHPI_LANG_ENGLISH;
    std::memset(AlarmCond.Data.Data, 0, sizeof(AlarmCond.Data.Data));
    std::memcpy(AlarmCond.Data.Data, text.data(), dataLength);
    // The cast loses nothing, as the HPI text buffer limit is 255 and fits in one byte.
    AlarmCond.Data.DataLength = static_cast<SaHpiUint8T>(dataLength);

    amb::CfgRead(j, "SensorType", SensorType, SAHPI_OEM_SENSOR);
    amb::CfgRead(j, "EventCategory", EventCategory, 0);
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_INFO, "Exception caught in cAmbAlarmTableConfig::AlarmEntryExtended::Load: %s\n",
            e.what());
    return false;
  }
}

void to_json(json& j, const cAmbAlarmTableConfig::AlarmEntryExtended& a) {
  const SaHpiConditionT& c = a.AlarmCond;
  j = json::object();
  j["Acknowledged"] = static_cast<uint32_t>(a.Acknowledged);
  j["AlarmId"] = static_cast<uint32_t>(a.AlarmId);
  j["ConditionType"] = static_cast<uint32_t>(c.Type);
  // The one-byte length cannot exceed the 255-byte buffer, so no limit is needed here, unlike for
  // the name.
  if (c.Data.DataLength != 0)
    j["Data"] = std::string(reinterpret_cast<const char*>(c.Data.Data), c.Data.DataLength);
  j["DomainId"] = static_cast<uint32_t>(c.DomainId);
  EntityPathToJsonKey(c.Entity, j, "Entity");
  j["EventCategory"] = static_cast<uint32_t>(a.EventCategory);
  j["EventState"] = static_cast<uint32_t>(c.EventState);
  j["ManufacturerId"] = static_cast<uint32_t>(c.Mid);
  if (c.Name.Length != 0) {
    // The name length has 16 bits and could exceed the array, so limit it to avoid reading past
    // the end.
    const size_t length = std::min<size_t>(c.Name.Length, SA_HPI_MAX_NAME_LENGTH);
    j["Name"] = std::string(reinterpret_cast<const char*>(c.Name.Value), length);
  }
  j["ResourceId"] = static_cast<uint32_t>(c.ResourceId);
  j["SensorNumber"] = static_cast<uint32_t>(c.SensorNum);
  j["SensorType"] = static_cast<uint32_t>(a.SensorType);
  j["Severity"] = static_cast<uint32_t>(a.Severity);
  j["Timestamp"] = static_cast<int64_t>(a.Timestamp);
}

bool cAmbAlarmTableConfig::Load(const json& j) {
  // Emptied before anything can fail, so a failed load never leaves alarms of an earlier one.
  Alarms.clear();
  try {
    amb::CfgRead(j, "UpdateTimestamp", UpdateTimestamp, 0);
    amb::CfgRead(j, "UpdateCount", UpdateCount, 0u);
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_INFO, "Exception caught in cAmbAlarmTableConfig::Load: %s\n", e.what());
    return false;
  }
  auto list = j.find("Alarms");
  // A missing list means no alarms and is a success, which matches the saving side: it leaves the
  // key out when the list is empty.
  if (list == j.end()) return true;
  if (!list->is_array()) {
    eal_log(EAL_ZONE_ERROR, "Syntax error for alarm list in cAmbAlarmTableConfig::Load\n");
    return false;
  }
  bool ok = true;
  int position = 0;
  for (const json& element : *list) {
    ++position;
    // The entry is added before it is loaded and stays even if that fails. With three elements of
    // which the second is bad, the list has three entries, the log names alarm #2 and the result
    // is false.
    Alarms.emplace_back();
    if (!Alarms.back().Load(element)) {
      eal_log(EAL_ZONE_ERROR, "Failed to load alarm #%d in cAmbAlarmTableConfig::Load\n", position);
      ok = false;
    }
  }
  return ok;
}

void to_json(json& j, const cAmbAlarmTableConfig& c) {
  j = json::object();
  j["UpdateTimestamp"] = c.UpdateTimestamp;
  j["UpdateCount"] = c.UpdateCount;
  if (!c.Alarms.empty()) {
    json alarms = json::array();
    for (const auto& a : c.Alarms) {
      json element;
      to_json(element, a);
      alarms.push_back(std::move(element));
    }
    j["Alarms"] = std::move(alarms);
  }
}
