// Alarm-name file ("/mnt/var/config/alarm_names.json", read only): texts that
// name the alarms of given resources, sensors and event states. The alarm
// table keeps the entries and reads the file once at start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct cAmbAlarmNameEntry {
  std::uint32_t ResourceId = 0;
  std::uint32_t SensorNumber = 0xFFFFFFFFu;  // 0xFFFFFFFF: the resource itself
  std::uint16_t EventStateMask = 0;
  std::string Name;
};

// The file's path under the platform root.
std::string AmbAlarmNamesPath();

// Reads the alarm-name file at `path` into `table` (the alarm table's
// ReadAlarmNamesFromJson, called with its lock held). True when the whole
// file was read. A file that cannot be opened or parsed leaves `table` as it
// was; an invalid entry ends the reading and keeps the entries before it.
bool AmbReadAlarmNamesFromJson(const std::string& path, std::vector<cAmbAlarmNameEntry>& table);

// The first entry, in file order, that names the alarm of `resourceId` and
// `sensorNumber` in `eventState`: resource and sensor must be equal and,
// unless the sensor number is 0xFFFFFFFF, the mask must share a bit with the
// event state. Null when none does.
const cAmbAlarmNameEntry* AmbFindAlarmName(const std::vector<cAmbAlarmNameEntry>& table,
                                           std::uint32_t resourceId, std::uint32_t sensorNumber,
                                           std::uint16_t eventState);
