/*
 * Turns the numeric fields of HPI events into text. Fixed vocabularies are tables searched by
 * value or keyword, or arrays indexed by the enumeration value. Sensor names, unlisted sensor
 * types and event states are instead asked from the controller through g_SessionId and kept in
 * three maps. SensorTypeText and EventStateText share one of these maps, so an entry made by
 * either serves both. The maps hold their entries until ClearEventTextCaches, and their keys do
 * not include the session.
 */
#include "cli/cli_event_text.h"

#include <time.h>

#include <map>
#include <utility>

#include "cli/cli_core.h"
#include "client/amb_client.h"
#include "common/hpi_text.h"

namespace ambcli {

// The vectors of this file are filled during static initialization, so initializers of globals in
// other source files must not read them. They are const and yet visible elsewhere only because the
// header declares them extern. The values here have gaps, so a row is found by search and not by
// index.
const std::vector<NamedValue> kSeverityTable = {
    {0, "crt", "CRITICAL"}, {1, "mjr", "MAJOR"},   {2, "mnr", "MINOR"},           {3, "info", "INFORMATIONAL"},
    {4, "ok", "OK"},        {240, "debug", "DEBUG"}, {255, "all", "ALL_SEVERITIES"},
};

// Each value is a single bit, because WriteOptionalData tests the rows against a mask. A row with
// two bits would show its name when either one is set.
const std::vector<NamedValue> kOptionalDataTable = {
    {1, "trrd", "TRIGGER READING"}, {2, "tthr", "TRIGGER THRESHOLD"}, {4, "oem", "OEM"},
    {8, "prev", "PREVIOUS STATE"},  {16, "crnt", "CURRENT STATE"},    {32, "spec", "SENSOR SPECIFIC"},
};

// The values jump from 5 to 15; a use between them has no name, and the caller prints its own text
// for that.
const std::vector<NamedValue> kWatchdogUseTable = {
    {0, "none", "NONE"}, {1, "frb2", "BIOS FRB2"}, {2, "post", "BIOS POST"},    {3, "load", "OS LOAD"},
    {4, "sms", "SMS_OS"}, {5, "oem", "OEM"},        {15, "unsp", "UNSPECIFIED"},
};

// Every row has the key "none", so this table works only by value: RowByKey could return no row
// but the first. A code added here is shown by name in both event forms, while an unlisted one is
// shown as a number.
const std::vector<NamedValue> kProductEventCodeTable = {
    {100, "none", "NETWORK INTERFACE UP"},
    {101, "none", "NETWORK INTERFACE DOWN"},
    {102, "none", "FUNCTION ENABLED"},
    {103, "none", "FUNCTION DISABLED"},
    {104, "none", "USER LOGIN"},
    {105, "none", "USER LOGOUT"},
    {106, "none", "SERVER MONITORING STARTED"},
    {107, "none", "SERVER MONITORING STOPPED"},
    {108, "none", "SERVER REACHABLE"},
    {109, "none", "SERVER UNREACHABLE"},
    {110, "none", "WLAN CONNECTED"},
    {111, "none", "WLAN DISCONNECTED"},
    {112, "none", "WLAN CONNECTION FAILED"},
    {113, "none", "USER LOGIN FAILED"},
    {114, "none", "POWER CONTROL SET"},
    {115, "none", "OUTLET NAME CHANGE"},
    {116, "none", "USER PARAMETERS CHANGE"},
    {117, "none", "GLOBAL PARAMETERS CHANGE"},
    {118, "none", "SENSOR TYPES CHANGE"},
    {119, "none", "MQTT CONNECTED"},
    {120, "none", "MQTT DISCONNECTED"},
    {121, "none", "EVENT LOG CLEARED"},
    {122, "none", "SOFTWARE CRASHED"},
    {123, "none", "USER CREATED"},
    {124, "none", "USER DELETED"},
    {125, "none", "USER ENABLED"},
    {126, "none", "USER DISABLED"},
    {127, "none", "USER ROLE CHANGED"},
    {128, "none", "ROLE CREATED"},
    {129, "none", "ROLE DELETED"},
    {130, "none", "ROLE PARAMETERS CHANGE"},
    {131, "none", "ALARM ACKNOWLEDGED"},
    {132, "none", "ALARM DELETED"},
};

// A type listed here gets its name without a request to the controller, so adding a row overrides
// the name the controller would give. State names are not affected and are still asked for. Rows
// need not be sorted, and the 0x100 group does follow the 0x10001 group.
const std::vector<NamedValue> kSensorTypeTable = {
    {1, "temp", "Temperature"},
    {2, "volt", "Voltage"},
    {3, "cur", "Current"},
    {4, "fan", "Fan Speed"},
    {5, "psecur", "Physical Security"},
    {6, "viol", "Platform Violation"},
    {7, "proc", "Processor"},
    {8, "pwrsupply", "Power Supply"},
    {9, "pwrunit", "Power Unit"},
    {10, "cool", "Cooling Device"},
    {11, "oub", "Other Units-based Sensor"},
    {12, "mem", "Memory"},
    {13, "slot", "Drive Slot"},
    {14, "memres", "Post Memory Resize"},
    {15, "fmprogr", "System Firmware Progress"},
    {16, "elogdis", "Event Logging Disabled"},
    {17, "r1", "Reserved 1"},
    {18, "systemevnt", "System Event"},
    {19, "crintrpt", "Critical Interrupt"},
    {20, "button", "Button"},
    {21, "board", "Module Board"},
    {22, "mproc", "Microcontroller Coprocessor"},
    {23, "addincrd", "Add-in Card"},
    {24, "chassis", "Chassis"},
    {25, "chipset", "Chipset"},
    {26, "fru", "Other FRU"},
    {27, "interconn", "Cable Interconnect"},
    {28, "term", "Terminator"},
    {29, "bootinit", "System Boot Initiated"},
    {30, "booterr", "Boot Error"},
    {31, "boot", "OS Boot"},
    {32, "crstop", "OS Critical Stop"},
    {33, "conn", "Slot Connector"},
    {34, "pwrstate", "System ACPI Power State"},
    {35, "r2", "Reserved 2"},
    {36, "palert", "Platform Alert"},
    {37, "pres", "Entity Presence"},
    {38, "asic", "Monitor ASIC/IC"},
    {39, "lan", "LAN"},
    {40, "health", "Management Subsystem Health"},
    {41, "bat", "Battery"},
    {42, "saudit", "Session Audit"},
    {43, "ver", "Version Change"},
    {160, "oper", "Operational"},
    {0x10001, "clinkstate", "Comm. Channel Link State"},
    {0x10002, "mbusstate", "Management Bus State"},
    {0x10003, "ccbusstate", "Comm. Channel Bus State"},
    {0x10004, "cfg", "Configuration Data"},
    {0x10005, "pwrbud", "Power Budget"},
    {0x100, "humid", "Humidity"},
    {0x101, "reboot_reason", "Reboot Reason"},
    {0x102, "operational_state", "Operational State"},
};

// EventStateText treats these values in two groups: 1 to 125 have state names kept per category,
// while 0, 126 and 127 have them kept per sensor type.
const std::vector<NamedValue> kEventCategoryTable = {
    {0, "unspec", "Unspecified"},
    {1, "thresh", "Threshold events"},
    {2, "usage", "Usage state events"},
    {3, "state", "Generic state events"},
    {4, "predfail", "Predictive fail events"},
    {5, "limit", "Limit events"},
    {6, "perf", "Performance events"},
    {7, "sever", "Severity indicating events"},
    {8, "pres", "Device presence events"},
    {9, "enable", "Device enabled events"},
    {10, "avail", "Availability state events"},
    {11, "redund", "Redundancy state events"},
    {126, "spec", "Sensor-specific events"},
    {127, "oem", "OEM defined events"},
};

// Scans from the start, so the first of two rows with equal values wins. A missing value gives ""
// and not null, so callers test the first character and may pass the result to %s directly.
const char* DisplayByValue(const std::vector<NamedValue>& table, uint32_t value) {
  for (const NamedValue& row : table) {
    if (row.value == value) return row.display;
  }
  return "";
}

// The result points into the table and is valid as long as the table is. Unlike DisplayByValue it
// can be null, so check it before use.
const NamedValue* RowByKey(const std::vector<NamedValue>& table, const char* key) {
  for (const NamedValue& row : table) {
    if (SameWord(row.key, key)) return &row;
  }
  return nullptr;
}

const char* SeverityDisplayName(uint32_t severity) { return DisplayByValue(kSeverityTable, severity); }

// The row value is cut to its low byte because the category is only a byte wide. Category 126
// finds the sensor-specific row, and 12 finds none and gives "".
const char* EventCategoryDisplayName(uint8_t category) {
  for (const NamedValue& row : kEventCategoryTable) {
    if ((row.value & 0xFF) == category) return row.display;
  }
  return "";
}

const char* OptionalDataDisplayName(uint32_t bit) { return DisplayByValue(kOptionalDataTable, bit); }
const char* WatchdogUseDisplayName(uint32_t use) { return DisplayByValue(kWatchdogUseTable, use); }
const char* ProductEventCodeDisplayName(uint32_t code) { return DisplayByValue(kProductEventCodeTable, code); }

namespace {

// N is deduced from the array, so the bound follows the table when texts are added. The value is
// unsigned, which means a negative number passed in becomes large and also gives null.
template <size_t N>
const char* TextAt(const char* const (&texts)[N], uint32_t value) {
  return value < N ? texts[value] : nullptr;
}

// The position in each of these arrays is the enumeration value, so event type 4 is "HOTSWAP".
// Inserting or reordering a text shifts the meaning of all that follow; new ones belong at the
// end.
const char* const kEventTypes[] = {"RESOURCE", "DOMAIN", "SENSOR", "SENSOR ENABLE CHANGE", "HOTSWAP", "WATCHDOG",
                                   "SOFTWARE", "OEM",    "USER",   "DIMI",                 "DIMI_UPDATE", "FUMI"};
const char* const kResourceEventTypes[] = {"FAILURE", "RESTORED", "ADDED", "REMOVED", "INACCESSIBLE", "UPDATED"};
const char* const kHotSwapStates[] = {"INACTIVE", "INSERTION PENDING", "ACTIVE", "EXTRACTION PENDING", "NOT PRESENT"};
const char* const kDimiRunStatus[] = {"NOT RUN", "FINISHED NO ERRORS", "FINISHED ERRORS", "CANCELED", "RUNNING"};
// The same rule holds here: status 0 is the first text and status 9 is "INSTALL DONE".
const char* const kFumiUpgradeStatus[] = {"OPERATION NOTSTARTED",
                                          "SOURCE VALIDATION INITIATED",
                                          "SOURCE VALIDATION FAILED",
                                          "SOURCE VALIDATION DONE",
                                          "SOURCE VALIDATION CANCELLED",
                                          "INSTALL INITIATED",
                                          "INSTALL FAILED ROLLBACK NEEDED",
                                          "INSTALL FAILED ROLLBACK INITIATED",
                                          "INSTALL FAILED ROLLBACK NOT POSSIBLE",
                                          "INSTALL DONE",
                                          "INSTALL CANCELLED",
                                          "ROLLBACK INITIATED",
                                          "ROLLBACK FAILED",
                                          "ROLLBACK DONE",
                                          "ROLLBACK CANCELLED",
                                          "BACKUP INITIATED",
                                          "BACKUP FAILED",
                                          "BACKUP DONE",
                                          "BACKUP CANCELLED",
                                          "BANK COPY INITIATED",
                                          "BANK COPY FAILED",
                                          "BANK COPY DONE",
                                          "BANK COPY CANCELLED",
                                          "TARGET VERIFY INITIATED",
                                          "TARGET VERIFY FAILED",
                                          "TARGET VERIFY DONE",
                                          "TARGET VERIFY CANCELLED",
                                          "ACTIVATE INITIATED",
                                          "ACTIVATE FAILED ROLLBACK NEEDED",
                                          "ACTIVATE FAILED ROLLBACK INITIATED",
                                          "ACTIVATE FAILED ROLLBACK NOT POSSIBLE",
                                          "ACTIVATE DONE",
                                          "ACTIVATE CANCELLED"};

// Takes the null that TextAt returns for an unknown value, which fputs must not be given.
void WriteText(FILE* out, const char* text) {
  if (text != nullptr) fputs(text, out);
}

// One row of the list searched by WriteManufacturerName. Some names stand under two ids, so only
// the id identifies a row. A name may hold UTF-8 bytes, which go to the stream unchanged.
struct Manufacturer {
  uint32_t id;
  const char* name;
};

// IANA private enterprise numbers; the maker's own comes last (the id the
// controller stamps on its software events).
const Manufacturer kManufacturers[] = {
    {2, "IBM"},
    {20944, "IBM"},
    {9, "Cisco Systems, Inc."},
    {11, "Hewlett-Packard"},
    {42, "Sun Microsystems"},
    {116, "Hitachi"},
    {399, "Hitachi"},
    {119, "NEC"},
    {161, "Motorola"},
    {185, "Interphase"},
    {186, "Toshiba"},
    {343, "Intel Corporation"},
    {373, "Tatung"},
    {398, "Tyco Electronics"},
    {674, "Dell"},
    {688, "Znyx Advanced Systems Division, Inc."},
    {802, "National Semiconductor"},
    {912, "Adax Inc."},
    {1458, "AMCC"},
    {1556, "Performance Technologies, Inc."},
    {2168, "LMC"},
    {2537, "Diversified Technology, Inc."},
    {2606, "Rittal-Werk Rudolf Loh GmbH & Co. KG"},
    {2628, "Natural MicroSystems"},
    {3028, "Dialogic Corporation"},
    {3442, "Advantech Inc."},
    {4127, "Mercury Computer Systems"},
    {4337, "RadiSys Corporation"},
    {5380, "CDOT"},
    {6629, "Ulticom"},
    {6653, "Tyan"},
    {7994, "Continuous Computing Corp."},
    {8337, "Hybricon Corp"},
    {10297, "Advantech Co., Ltd."},
    {10368, "Fujitsu-Siemens"},
    {10418, "Avocent"},
    {10437, "Peppercon"},
    {10520, "Tyco Electronics Power Systems"},
    {10728, "Redline Communications Inc."},
    {10876, "SuperMicro"},
    {11102, "OSA"},
    {12634, "PICMG"},
    {13400, "Emerson Network Power"},
    {13427, "Artesyn Technologies"},
    {13742, "Raritan"},
    {15000, "Kontron Canada Inc"},
    {15563, "Adtron"},
    {16446, "Adlink"},
    {18765, "Comtel Electronics GmbH"},
    {19911, "Global Velocity Inc."},
    {20974, "American Megatrends, Inc"},
    {22341, "ESO Technologies"},
    {23858, "VadaTech Inc."},
    {24632, "CorEdge Networks"},
    {24893, "GE Fanuc Embedded Systems"},
    {26061, "Artesyn Communication Products Ltd"},
    {26655, "Advantech Co., Ltd"},
    {27317, "Extreme Engineering Solutions, Inc"},
    {27768, "Gesellschaft f\xc3\xbcr Netzwerk- und Automatisierungs-Technologie GmbH"},
    {29333, "JBlade LLC"},
    {AMB_MANUFACTURER_ID, "Quenda, Valtrop GmbH"},
};

}  // namespace

void WriteEventTypeText(FILE* out, uint32_t type) { WriteText(out, TextAt(kEventTypes, type)); }
void WriteResourceEventTypeText(FILE* out, uint32_t type) { WriteText(out, TextAt(kResourceEventTypes, type)); }
void WriteHotSwapStateText(FILE* out, uint32_t state) { WriteText(out, TextAt(kHotSwapStates, state)); }

// Ends the line even when the status is unknown, so callers must not add a newline. The three
// writers above leave that to the caller.
void WriteDimiRunStatusText(FILE* out, uint32_t status) {
  WriteText(out, TextAt(kDimiRunStatus, status));
  fputc('\n', out);
}

void WriteFumiUpgradeStatusText(FILE* out, uint32_t status) {
  WriteText(out, TextAt(kFumiUpgradeStatus, status));
  fputc('\n', out);
}

void WriteManufacturerName(FILE* out, uint32_t manufacturerId) {
  // Zero is answered before the search and so never shows as "Unknown", the text for an id without
  // a row.
  if (manufacturerId == 0) {
    fputs(_("Unspecified"), out);
    return;
  }
  for (const Manufacturer& m : kManufacturers) {
    if (m.id == manufacturerId) {
      fputs(m.name, out);
      return;
    }
  }
  fputs("Unknown", out);
}

// Times are in nanoseconds. The unspecified mark is tested first so that it is not formatted as a
// time. Values up to and including SAHPI_TIME_MAX_RELATIVE count as a span, larger ones as a
// calendar time in the local zone.
std::string SelTimeToString(SaHpiTimeT time) {
  if (time == SAHPI_TIME_UNSPECIFIED) return "TIME UNSPECIFIED";
  if (time > SAHPI_TIME_MAX_RELATIVE) {
    // The division drops the fraction of a second.
    const time_t seconds = static_cast<time_t>(time / 1000000000LL);
    struct tm local;
    char text[32];
    // localtime_r fills the local struct and not a shared static one. It returns null if the time
    // cannot be converted, and strftime returns 0 if the text does not fit; in both cases the
    // buffer must not be used.
    if (localtime_r(&seconds, &local) == nullptr || strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) {
      return "TIME DECODING ERROR";
    }
    return text;
  }
  const long s = static_cast<long>(time / 1000000000LL);
  const long days = s / 86400;
  char text[64];
  // Each unit is the total in that unit less what the larger unit already covers. For 93784
  // seconds: 1 day, 26 - 24 = 2 hours, 1563 - 26 * 60 = 3 minutes and 93784 % 60 = 4 seconds,
  // giving "RELATIVE: 1d 02:03:04".
  snprintf(text, sizeof text, "RELATIVE: %ldd %02ld:%02ld:%02ld", days, s / 3600 - days * 24, s / 60 - (s / 3600) * 60,
           s % 60);
  return text;
}

namespace {

// What one request to the controller yields for a sensor type. stateNames holds the state names as
// lines of one string.
struct TypeNames {
  std::string typeName;
  std::string stateNames;
};

// Keyed by resource id and sensor number together, since the same sensor number can occur on
// several resources. None of the three maps has a lock, so lookups and clearing must not run on
// different threads at the same time.
std::map<std::pair<uint32_t, uint32_t>, std::string> g_SensorNames;
std::map<uint32_t, TypeNames> g_SensorTypes;
// Holds state names for categories 1 to 125 only; those of other categories are in g_SensorTypes.
std::map<uint8_t, std::string> g_CategoryStates;

// First text, and the second and third joined; empty texts on failure.
TypeNames AskStateNames(uint32_t sensorType, uint8_t category) {
  // The second and third texts are joined without a separator, so any line break between them has
  // to come from the texts themselves. A failed request gives two empty strings, which the callers
  // store like any other answer.
  SaHpiTextBufferT t1{}, t2{}, t3{};
  if (Api(ambHpiSensorStatesGet(g_SessionId, sensorType, category, &t1, &t2, &t3)) != SA_OK) return {};
  return {TextOf(t1), TextOf(t2) + TextOf(t3)};
}

// Builds STATE_00 to STATE_15, one line for each bit of the 16-bit event mask. Line breaks go
// between the names only, so there is no empty line at the end.
std::string DefaultStateNames() {
  std::string names;
  char line[24];
  for (int i = 0; i < 16; ++i) {
    snprintf(line, sizeof line, "STATE_%02d", i);
    if (i > 0) names += '\n';
    names += line;
  }
  return names;
}

}  // namespace

std::string SensorNameText(uint32_t resourceId, uint32_t sensorNumber) {
  const auto key = std::make_pair(resourceId, sensorNumber);
  const auto found = g_SensorNames.find(key);
  if (found != g_SensorNames.end()) return found->second;
  SaHpiRdrT rdr{};
  // A failure returns an empty name without storing it, so the next call for this sensor asks
  // again. A successful answer is stored even if its text is empty.
  if (Api(saHpiRdrGetByInstrumentId(g_SessionId, resourceId, SAHPI_SENSOR_RDR, sensorNumber, &rdr)) != SA_OK) {
    return "";
  }
  // The assignment yields the stored string, and the caller gets a copy that stays valid after the
  // caches are cleared.
  return g_SensorNames[key] = TextOf(rdr.IdString);
}

std::string SensorTypeText(uint32_t sensorType) {
  // The fixed table comes first, so the controller is asked only about types without a row.
  const char* known = DisplayByValue(kSensorTypeTable, sensorType);
  if (known[0] != '\0') return known;
  const auto found = g_SensorTypes.find(sensorType);
  if (found != g_SensorTypes.end()) return found->second.typeName;
  // The whole answer is stored, so EventStateText can later take the state names of this type from
  // it. A failed request leaves an empty entry, and the type then stays nameless until the caches
  // are cleared.
  return (g_SensorTypes[sensorType] = AskStateNames(sensorType, SAHPI_EC_SENSOR_SPECIFIC)).typeName;
}

std::string EventStateText(uint16_t mask, uint32_t sensorType, uint8_t category) {
  // With no bit set there is nothing to name, so the controller is not asked.
  if (mask == 0) return "";
  std::string names;
  // In this range the names are kept per category and shared by all sensor types: the first
  // caller's type goes into the request, and later callers with another type get the same names.
  // Outside it, as with 0, 126 and 127, they are kept per sensor type.
  if (category >= 1 && category <= 125) {
    const auto found = g_CategoryStates.find(category);
    names = found != g_CategoryStates.end() ? found->second
                                            : (g_CategoryStates[category] = AskStateNames(sensorType, category).stateNames);
  } else {
    const auto found = g_SensorTypes.find(sensorType);
    names = found != g_SensorTypes.end() ? found->second.stateNames
                                         : (g_SensorTypes[sensorType] = AskStateNames(sensorType, category)).stateNames;
  }
  // The numbered names stand in when the controller gave none. They are not written to the cache,
  // so the entry stays empty and they are built again on each call.
  if (names.empty()) names = DefaultStateNames();
  return SelectedLinesToList(mask, names);
}

// Needed when g_SessionId comes to mean another controller, since old entries would otherwise be
// found under the same ids. It is also what lets a failed type or category request be tried again.
void ClearEventTextCaches() {
  g_SensorNames.clear();
  g_SensorTypes.clear();
  g_CategoryStates.clear();
}

}  // namespace ambcli
