// Event texts: the keyword tables of event fields (severities, optional data,
// watchdog use, the product's own event codes), the texts of the HPI
// enumerations an event carries, manufacturer names, time-stamp texts, and
// the caches that name sensors, sensor types and event states by asking the
// controller at most once per key.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/SaHpi.h"

namespace ambcli {

// A row of a value table: value, keyword typed by the user, name shown.
struct NamedValue {
  uint32_t value;
  const char* key;
  const char* display;
};

// The first row with `value` / whose key matches (case-insensitive).
const char* DisplayByValue(const std::vector<NamedValue>& table, uint32_t value);  // "" when none
const NamedValue* RowByKey(const std::vector<NamedValue>& table, const char* key);  // null when none

extern const std::vector<NamedValue> kSeverityTable;
extern const std::vector<NamedValue> kOptionalDataTable;
extern const std::vector<NamedValue> kWatchdogUseTable;
extern const std::vector<NamedValue> kProductEventCodeTable;
// Sensor-type and event-category names (the sensor command's tables).
extern const std::vector<NamedValue> kSensorTypeTable;
extern const std::vector<NamedValue> kEventCategoryTable;

const char* SeverityDisplayName(uint32_t severity);
const char* EventCategoryDisplayName(uint8_t category);  // compares the rows' low byte
const char* OptionalDataDisplayName(uint32_t bit);
const char* WatchdogUseDisplayName(uint32_t use);
const char* ProductEventCodeDisplayName(uint32_t code);

// Enumeration texts; values outside a table write nothing (the DIMI and
// FUMI status writers still end the line).
void WriteEventTypeText(FILE* out, uint32_t type);
void WriteResourceEventTypeText(FILE* out, uint32_t type);
void WriteHotSwapStateText(FILE* out, uint32_t state);
void WriteDimiRunStatusText(FILE* out, uint32_t status);
void WriteFumiUpgradeStatusText(FILE* out, uint32_t status);
// Company name of an IANA enterprise number; "Unknown" for others.
void WriteManufacturerName(FILE* out, uint32_t manufacturerId);

// "TIME UNSPECIFIED", "RELATIVE: %ldd %02ld:%02ld:%02ld" or the local
// "%Y-%m-%d %H:%M:%S" ("TIME DECODING ERROR" when that cannot be made).
std::string SelTimeToString(SaHpiTimeT time);

// Lookups through the caches (none prints an error).
std::string SensorNameText(uint32_t resourceId, uint32_t sensorNumber);
std::string SensorTypeText(uint32_t sensorType);
std::string EventStateText(uint16_t mask, uint32_t sensorType, uint8_t category);
void ClearEventTextCaches();

}  // namespace ambcli
