// Alarm-table section ("alarm_table"): the non-transient alarms of the alarm
// table with the table's update count and time. cAmbConfig::Load does not
// read it; the alarm table saves it after each change.
#pragma once

#include <cstdint>
#include <vector>

#include "common/SaHpi.h"
#include "controller/config/config_json.h"

struct cAmbAlarmTableConfig {
  // An alarm with the sensor type and event category of its source sensor.
  struct AlarmEntryExtended : SaHpiAlarmT {
    SaHpiSensorTypeT SensorType;
    SaHpiEventCategoryT EventCategory;

    AlarmEntryExtended() { Clear(); }
    // Every field 0, except Severity OK, unspecified domain and resource,
    // an empty English text and the OEM sensor type.
    void Clear();
    bool Load(const AmbJson& j);
  };

  std::vector<AlarmEntryExtended> Alarms;
  std::int64_t UpdateTimestamp = 0;  // ns since 1970
  std::uint32_t UpdateCount = 0;

  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbAlarmTableConfig::AlarmEntryExtended& a);
void to_json(AmbJson& j, const cAmbAlarmTableConfig& c);
