// Names and texts of HPI codes.
#include "common/hpi_text.h"

#include <libintl.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

// Marks a text for the message catalogue without translating it here.
#define N_(text) text

namespace {

// Name of `code` in a dense section starting at `first`; null outside it.
template <size_t N>
const char* SectionName(const char* const (&section)[N], uint32_t first, uint32_t code) {
  // The lower bound is tested first so that the unsigned subtraction cannot wrap. A negative enum
  // value converted to uint32_t becomes a very large code and so ends as null too. With
  // kPowerStateNames (N = 3, first = 0) code 2 gives "CYCLE" and code 3 gives null.
  if (code < first || code - first >= N) return nullptr;
  return section[code - first];
}

// In this table and the other name tables read through SectionName the position is the code:
// callers pass first = 0, so entry 0 names code 0. Inserting, removing or swapping an entry
// silently renames the codes after it; a new name belongs at the end, in step with the
// enumeration.
const char* const kTextTypeNames[] = {"UNICODE", "BCDPLUS", "ASCII6", "TEXT", "BINARY"};
const char* const kRdrTypeNames[] = {"NO_RECORD",       "CTRL_RDR", "SENSOR_RDR", "INVENTORY_RDR", "WATCHDOG_RDR",
                                     "ANNUNCIATOR_RDR", "DIMI_RDR", "FUMI_RDR"};
const char* const kCtrlDigitalStateNames[] = {"OFF", "ON", "PULSE_OFF", "PULSE_ON"};
const char* const kCtrlModeNames[] = {"AUTO", "MANUAL"};
// Seventeen names for the codes 0 to 16; the rows are only layout, so count entries and not rows
// when checking a code.
const char* const kCtrlOutputTypeNames[] = {
    "GENERIC",     "LED",        "FAN_SPEED",       "DRY_CONTACT_CLOSURE", "POWER_SUPPLY_INHIBIT", "AUDIBLE",
    "FRONT_PANEL_LOCKOUT", "POWER_INTERLOCK", "POWER_STATE", "LCD_DISPLAY", "OEM", "GENERIC_ADDRESS",
    "IP_ADDRESS",  "RESOURCE_ID", "POWER_BUDGET",   "ACTIVATE",            "RESET"};
const char* const kSensorEventMaskActionNames[] = {"ADD_EVENTS_TO_MASKS", "REMOVE_EVENTS_FROM_MASKS"};
const char* const kSensorReadingTypeNames[] = {"INT64", "UINT64", "FLOAT64", "BUFFER"};
// Ten names for the codes 0 to 9. The "unspecified" field type is not in the table;
// HpiIdrFieldTypeName answers it before the lookup.
const char* const kIdrFieldTypeNames[] = {"CHASSIS_TYPE",  "MFG_DATETIME", "MANUFACTURER", "PRODUCT_NAME", "PRODUCT_VERSION",
                                          "SERIAL_NUMBER", "PART_NUMBER",  "FILE_ID",      "ASSET_TAG",    "CUSTOM"};
const char* const kWatchdogActionNames[] = {"NO_ACTION", "RESET", "POWER_DOWN", "POWER_CYCLE"};
// OEM is missing here because HpiWatchdogPretimerInterruptName handles it apart. In the timer-use
// table below it is the other way round: OEM is the ordinary entry 5 and the unspecified code is
// handled apart.
const char* const kWatchdogPretimerNames[] = {"NONE", "SMI", "NMI", "MESSAGE_INTERRUPT"};
const char* const kWatchdogTimerUseNames[] = {"NONE", "BIOS_FRB2", "BIOS_POST", "OS_LOAD", "SMS_OS", "OEM"};
const char* const kStatusCondTypeNames[] = {"SENSOR", "RESOURCE", "OEM", "USER"};
const char* const kAnnunciatorModeNames[] = {"AUTO", "USER", "SHARED"};
const char* const kHotSwapStateNames[] = {"INACTIVE", "INSERTION_PENDING", "ACTIVE", "EXTRACTION_PENDING", "NOT_PRESENT"};
const char* const kHotSwapActionNames[] = {"INSERTION", "EXTRACTION"};
const char* const kHotSwapIndicatorNames[] = {"OFF", "ON"};
const char* const kFumiUpgradeStatusNames[] = {
    "NotStarted", "SourceValidationInitiated", "SourceValidationFailed", "SourceValidationDone",
    "SourceValidationCancelled", "InstallInitiated", "InstallFailedRollbackNeeded", "InstallFailedRollbackInitiated",
    "InstallFailedRollbackNotPossible", "InstallDone", "InstallCancelled", "RollbackInitiated", "RollbackFailed",
    "RollbackDone", "RollbackCancelled", "BackupInitiated", "BackupFailed", "BackupDone", "BackupCancelled",
    "BankCopyInitiated", "BankCopyFailed", "BankCopyDone", "BankCopyCancelled", "TargetVerifyInitiated",
    "TargetVerifyFailed", "TargetVerifyDone", "TargetVerifyCancelled", "ActivateInitiated",
    "ActivateFailedRollbackNeeded", "ActivateFailedRollbackInitiated", "ActivateFailedRollbackNotPossible",
    "ActivateDone", "ActivateCancelled"};
// Holds the table to the codes 0 to 32. It catches a dropped or added entry at compile time, but
// not two entries in the wrong order.
static_assert(sizeof kFumiUpgradeStatusNames / sizeof kFumiUpgradeStatusNames[0] == 33);
const char* const kParmActionNames[] = {"DEFAULT_PARM", "SAVE_PARM", "RESTORE_PARM"};
const char* const kResetActionNames[] = {"COLD_RESET", "WARM_RESET", "RESET_ASSERT", "RESET_DEASSERT"};
const char* const kPowerStateNames[] = {"OFF", "ON", "CYCLE"};

// Error names from -1001 (index 0) to -1023.
const char* const kErrorNames[] = {
    "ERROR",          "UNSUPPORTED_API",  "BUSY",           "INTERNAL_ERROR",     "INVALID_CMD",
    "TIMEOUT",        "OUT_OF_SPACE",     "OUT_OF_MEMORY",  "INVALID_PARAMS",     "INVALID_DATA",
    "NOT_PRESENT",    "NO_RESPONSE",      "DUPLICATE",      "INVALID_SESSION",    "INVALID_DOMAIN",
    "INVALID_RESOURCE", "INVALID_REQUEST", "ENTITY_NOT_PRESENT", "READ_ONLY",     "CAPABILITY",
    "UNKNOWN",        "INVALID_STATE",    "UNSUPPORTED PARAMETERS"};
// HpiErrorName checks its index against the error constants, not against the table size, so a
// table shorter than this range would be read past its end.
static_assert(sizeof kErrorNames / sizeof kErrorNames[0] == 23);

// Indexed by language code, 0 for "UNDEF" up to 136 for "ZULU". The order is that of the codes and
// only roughly alphabetical, so it must not be sorted.
const char* const kLanguageNames[] = {
    "UNDEF",
    "AFAR",
    "ABKHAZIAN",
    "AFRIKAANS",
    "AMHARIC",
    "ARABIC",
    "ASSAMESE",
    "AYMARA",
    "AZERBAIJANI",
    "BASHKIR",
    "BYELORUSSIAN",
    "BULGARIAN",
    "BIHARI",
    "BISLAMA",
    "BENGALI",
    "TIBETAN",
    "BRETON",
    "CATALAN",
    "CORSICAN",
    "CZECH",
    "WELSH",
    "DANISH",
    "GERMAN",
    "BHUTANI",
    "GREEK",
    "ENGLISH",
    "ESPERANTO",
    "SPANISH",
    "ESTONIAN",
    "BASQUE",
    "PERSIAN",
    "FINNISH",
    "FIJI",
    "FAEROESE",
    "FRENCH",
    "FRISIAN",
    "IRISH",
    "SCOTSGAELIC",
    "GALICIAN",
    "GUARANI",
    "GUJARATI",
    "HAUSA",
    "HINDI",
    "CROATIAN",
    "HUNGARIAN",
    "ARMENIAN",
    "INTERLINGUA",
    "INTERLINGUE",
    "INUPIAK",
    "INDONESIAN",
    "ICELANDIC",
    "ITALIAN",
    "HEBREW",
    "JAPANESE",
    "YIDDISH",
    "JAVANESE",
    "GEORGIAN",
    "KAZAKH",
    "GREENLANDIC",
    "CAMBODIAN",
    "KANNADA",
    "KOREAN",
    "KASHMIRI",
    "KURDISH",
    "KIRGHIZ",
    "LATIN",
    "LINGALA",
    "LAOTHIAN",
    "LITHUANIAN",
    "LATVIANLETTISH",
    "MALAGASY",
    "MAORI",
    "MACEDONIAN",
    "MALAYALAM",
    "MONGOLIAN",
    "MOLDAVIAN",
    "MARATHI",
    "MALAY",
    "MALTESE",
    "BURMESE",
    "NAURU",
    "NEPALI",
    "DUTCH",
    "NORWEGIAN",
    "OCCITAN",
    "AFANOROMO",
    "ORIYA",
    "PUNJABI",
    "POLISH",
    "PASHTOPUSHTO",
    "PORTUGUESE",
    "QUECHUA",
    "RHAETOROMANCE",
    "KIRUNDI",
    "ROMANIAN",
    "RUSSIAN",
    "KINYARWANDA",
    "SANSKRIT",
    "SINDHI",
    "SANGRO",
    "SERBOCROATIAN",
    "SINGHALESE",
    "SLOVAK",
    "SLOVENIAN",
    "SAMOAN",
    "SHONA",
    "SOMALI",
    "ALBANIAN",
    "SERBIAN",
    "SISWATI",
    "SESOTHO",
    "SUDANESE",
    "SWEDISH",
    "SWAHILI",
    "TAMIL",
    "TELUGU",
    "TAJIK",
    "THAI",
    "TIGRINYA",
    "TURKMEN",
    "TAGALOG",
    "SETSWANA",
    "TONGA",
    "TURKISH",
    "TSONGA",
    "TATAR",
    "TWI",
    "UKRAINIAN",
    "URDU",
    "UZBEK",
    "VIETNAMESE",
    "VOLAPUK",
    "WOLOF",
    "XHOSA",
    "YORUBA",
    "CHINESE",
    "ZULU",
};

// One sensor unit. The abbreviation is handed out as it stands, while the English name doubles as
// the key under which the message catalogue is searched; changing its wording loses the existing
// translations.
struct UnitRecord {
  SaHpiSensorUnitsT code;
  const char* abbreviation;
  const char* english;
};

// Row i here and entry i of UnitNames() describe the same unit, so both must keep the same order
// and length. Abbreviations are not unique ("C" is both degrees C and coulombs, "F" both degrees F
// and farad), so a code cannot be recovered from one. Code 59 has an empty abbreviation, which
// differs from the null returned for an unknown code.
const UnitRecord kUnits[] = {
    {0, "?", N_("Unspecified")},
    {1, "C", N_("Degrees C")},
    {2, "F", N_("Degrees F")},
    {3, "K", N_("Degrees K")},
    {4, "V", N_("Volts")},
    {5, "A", N_("Amperes")},
    {6, "W", N_("Watts")},
    {7, "J", N_("Joules")},
    {8, "C", N_("Coulombs")},
    {9, "VA", N_("VoltAmperes")},
    {10, "nt", N_("Nits")},
    {11, "lm", N_("Lumens")},
    {12, "lx", N_("Lux")},
    {13, "cd", N_("Candela")},
    {14, "kPa", N_("Kilo-Pascals")},
    {15, "psi", N_("Pound-force per square inch")},
    {16, "N", N_("Newton")},
    {17, "cfm", N_("Cubic Feet per Minute")},
    {18, "rpm", N_("Revolution per Minute")},
    {19, "Hz", N_("Hertz")},
    {20, "mks", N_("Microsecond")},
    {21, "ms", N_("Millisecond")},
    {22, "s", N_("Second")},
    {23, "min", N_("Minute")},
    {24, "h", N_("Hour")},
    {25, "d", N_("Day")},
    {26, "w", N_("Week")},
    {27, "mil", N_("Mil")},
    {28, "in", N_("Inches")},
    {29, "ft", N_("Feet")},
    {30, "in3", N_("Cubic inches")},
    {31, "ft3", N_("Cubic feet")},
    {32, "mm", N_("Millimeter")},
    {33, "cm", N_("Centimeter")},
    {34, "m", N_("Meter")},
    {35, "cm3", N_("Cubic centimeter")},
    {36, "m3", N_("Cubic meter")},
    {37, "l", N_("Liters")},
    {38, "fl oz", N_("Fluid Ounce")},
    {39, "rad", N_("Radians")},
    {40, "sr", N_("Steradians")},
    {41, "rev", N_("Revolutions")},
    {42, "cycl", N_("Cycles")},
    {43, "gu", N_("Gravities")},
    {44, "oz", N_("Ounce")},
    {45, "lbf", N_("Pound")},
    {46, "ft*lbf", N_("Foot-pound")},
    {47, "ozf*in", N_("Ounce-force inch")},
    {48, "G", N_("Gauss")},
    {49, "Gb", N_("Gilberts")},
    {50, "H", N_("Henry")},
    {51, "mH", N_("Millihenry")},
    {52, "F", N_("Farad")},
    {53, "mkF", N_("Microfarad")},
    {54, "Ohms", N_("Ohms")},
    {55, "S", N_("Siemens")},
    {56, "mol", N_("Mole")},
    {57, "Bq", N_("Becquerel")},
    {58, "ppm", N_("Parts per million")},
    {59, "", N_("Reserved")},
    {60, "dB", N_("Decibels")},
    {61, "dBa", N_("Decibels (acoustic)")},
    {62, "dBc", N_("Decibels (relative to the carrier)")},
    {63, "Gy", N_("Gray")},
    {64, "Sv", N_("Sievert")},
    {65, "cK", N_("Color Temp Deg K")},
    {66, "b", N_("Bit")},
    {67, "kb", N_("Kilobit")},
    {68, "Mb", N_("Megabit")},
    {69, "Gb", N_("Gigabit")},
    {70, "B", N_("Byte")},
    {71, "kB", N_("Kilobyte")},
    {72, "MB", N_("Megabyte")},
    {73, "GB", N_("Gigabyte")},
    {74, "w", N_("Word")},
    {75, "dw", N_("Dword")},
    {76, "qw", N_("Qword")},
    {77, "L", N_("Line")},
    {78, "hit", N_("Hit")},
    {79, "mis", N_("Miss")},
    {80, "retr", N_("Retry")},
    {81, "rst", N_("Reset")},
    {82, "ovr", N_("Overrun")},
    {83, "undr", N_("Underrun")},
    {84, "coll", N_("Collision")},
    {85, "pck", N_("Packets")},
    {86, "msg", N_("Messages")},
    {87, "chr", N_("Characters")},
    {88, "err", N_("Errors")},
    {89, "cerr", N_("Correctable Errors")},
    {90, "unerr", N_("Uncorrectable Errors")},
};
// A name left out of the long language list would shift all later languages by one; this stops the
// build instead.
static_assert(sizeof kLanguageNames / sizeof kLanguageNames[0] == 137);
// The 91 must agree with the array size in UnitNames(), whose loop runs over that size and indexes
// kUnits with it. When a unit is added, both numbers change together.
static_assert(sizeof kUnits / sizeof kUnits[0] == 91);

// Sensor types carry an explicit code because the codes have wide gaps: after 43 come 0xA0, 0x100
// and 0x10001. They are found by a search, not by position as in the dense name tables.
struct SensorTypeRecord {
  SaHpiSensorTypeT code;
  const char* english;
};

const SensorTypeRecord kSensorTypes[] = {
    {1, N_("Temperature")},
    {2, N_("Voltage")},
    {3, N_("Current")},
    {4, N_("Fan Speed")},
    {5, N_("Physical Security")},
    {6, N_("Platform Violation")},
    {7, N_("Processor")},
    {8, N_("Power Supply")},
    {9, N_("Power Unit")},
    {10, N_("Cooling Device")},
    {11, N_("Other Units-based Sensor")},
    {12, N_("Memory")},
    {13, N_("Drive Slot")},
    {14, N_("Post Memory Resize")},
    {15, N_("System Firmware Progress")},
    {16, N_("Event Logging Disabled")},
    {17, N_("Reserved 1")},
    {18, N_("System Event")},
    {19, N_("Critical Interrupt")},
    {20, N_("Button")},
    {21, N_("Module Board")},
    {22, N_("Microcontroller Coprocessor")},
    {23, N_("Add-in Card")},
    {24, N_("Chassis")},
    {25, N_("Chipset")},
    {26, N_("Other FRU")},
    {27, N_("Cable Interconnect")},
    {28, N_("Terminator")},
    {29, N_("System Boot Initiated")},
    {30, N_("Boot Error")},
    {31, N_("OS Boot")},
    {32, N_("OS Critical Stop")},
    {33, N_("Slot Connector")},
    {34, N_("System ACPI Power State")},
    {35, N_("Reserved 2")},
    {36, N_("Platform Alert")},
    {37, N_("Entity Presence")},
    {38, N_("Monitor ASIC/IC")},
    {39, N_("LAN")},
    {40, N_("Management Subsystem Health")},
    {41, N_("Battery")},
    {42, N_("Session Audit")},
    {43, N_("Version Change")},
    {0xA0, N_("Operational")},
    {0x100, N_("Humidity")},
    {0x101, N_("Reboot Reason")},
    {0x102, N_("Operational State")},
    {0x10001, N_("Comm. Channel Link State")},
    {0x10002, N_("Management Bus State")},
    {0x10003, N_("Comm. Channel Bus State")},
    {0x10004, N_("Configuration Data")},
    {0x10005, N_("Power Budget")},
};

// Full unit names, translated once. The magic static makes the first caller
// (normally the load-time initialiser below) fill them, whatever the order
// in which other translation units construct their globals.
const std::array<const char*, 91>& UnitNames() {
  // The lambda runs once, at the first call, and the language guarantees that threads arriving at
  // the same time wait for it. Later calls return the same array, even after the locale has
  // changed.
  static const std::array<const char*, 91> names = [] {
    std::array<const char*, 91> filled{};
    // Stores the pointer gettext returns, which is the English literal itself when no translation
    // is found, so no entry is null. kUnits consists of constants set up before any code runs, so
    // reading it this early in the start-up is sound.
    for (size_t i = 0; i < filled.size(); ++i) filled[i] = gettext(kUnits[i].english);
    return filled;
  }();
  return names;
}

// The comma expression calls UnitNames() for its effect and yields true for the variable. Nobody
// reads the value, hence maybe_unused; removing the variable would move the translation to the
// first use, by which time the program may have selected another locale.
[[maybe_unused]] const bool kUnitNamesFilledAtLoad = (UnitNames(), true);

// The separate declaration carries the attribute, which lets the compiler check the arguments
// against the format (argument 1 is the format, the values start at argument 2).
std::string FormatExact(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats in two passes, first to measure and then to write, so the result has no fixed length
// limit. A format error or an empty result gives the empty string.
std::string FormatExact(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The measuring pass uses up the argument list it is given. It therefore works on a copy, and
  // `args` is still at its start for the second pass; each list needs its own va_end.
  va_copy(copy, args);
  // With a null buffer of size 0 nothing is written and the return value is the full length
  // without the NUL: 9 for "INT64: -5".
  int len = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (len > 0) {
    text.resize(static_cast<size_t>(len));
    // The size passed includes room for the NUL, which lands on the terminator the string already
    // keeps behind its last character. Passing only text.size() would cut off the last character.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
  }
  va_end(args);
  return text;
}

}  // namespace

// Success and the missing-privileges error are compared singly; the rest must fall in the range
// covered by kErrorNames. Any other value gives null, so a caller that prints the name has to
// provide for that.
const char* HpiErrorName(SaErrorT error) {
  if (error == SA_OK) return "SA_OK";
  if (error == SA_ERR_HPI_INSUFFICIENT_PRIVILEGES) return "INSUFFICIENT PRIVILEGES";
  // Error codes count downwards, so the upper bound is SA_ERR_HPI_ERROR and the index is the
  // distance below it: -1001 gives 0 ("ERROR"), -1003 gives 2 ("BUSY") and -1023 gives 22, the
  // last entry.
  if (error <= SA_ERR_HPI_ERROR && error >= SA_ERR_HPI_UNSUPPORTED_PARAMS) return kErrorNames[SA_ERR_HPI_ERROR - error];
  return nullptr;
}

const char* HpiTextTypeName(SaHpiTextTypeT code) { return SectionName(kTextTypeNames, 0, code); }
const char* HpiLanguageName(SaHpiLanguageT code) { return SectionName(kLanguageNames, 0, code); }
const char* HpiRdrTypeName(SaHpiRdrTypeT code) { return SectionName(kRdrTypeNames, 0, code); }

// Matched by constant and not by table position, so the severity values may have gaps.
// SAHPI_ALL_SEVERITIES has a name as well, although it stands for a selection of severities and
// not for that of a single event.
const char* HpiSeverityName(SaHpiSeverityT code) {
  switch (code) {
    case SAHPI_CRITICAL: return "CRITICAL";
    case SAHPI_MAJOR: return "MAJOR";
    case SAHPI_MINOR: return "MINOR";
    case SAHPI_INFORMATIONAL: return "INFORMATIONAL";
    case SAHPI_OK: return "OK";
    case SAHPI_DEBUG: return "DEBUG";
    case SAHPI_ALL_SEVERITIES: return "ALL_SEVERITIES";
    default: return nullptr;
  }
}

// A switch like the one for severities: the OEM type need not follow directly on the text type,
// and a code between them gives null.
const char* HpiControlTypeName(SaHpiCtrlTypeT code) {
  switch (code) {
    case SAHPI_CTRL_TYPE_DIGITAL: return "DIGITAL";
    case SAHPI_CTRL_TYPE_DISCRETE: return "DISCRETE";
    case SAHPI_CTRL_TYPE_ANALOG: return "ANALOG";
    case SAHPI_CTRL_TYPE_STREAM: return "STREAM";
    case SAHPI_CTRL_TYPE_TEXT: return "TEXT";
    case SAHPI_CTRL_TYPE_OEM: return "OEM";
    default: return nullptr;
  }
}

const char* HpiControlDigitalStateName(SaHpiCtrlStateDigitalT code) {
  return SectionName(kCtrlDigitalStateNames, 0, code);
}
const char* HpiControlModeName(SaHpiCtrlModeT code) { return SectionName(kCtrlModeNames, 0, code); }
const char* HpiControlOutputTypeName(SaHpiCtrlOutputTypeT code) { return SectionName(kCtrlOutputTypeNames, 0, code); }
const char* HpiSensorEventMaskActionName(SaHpiSensorEventMaskActionT code) {
  return SectionName(kSensorEventMaskActionNames, 0, code);
}
const char* HpiSensorReadingTypeName(SaHpiSensorReadingTypeT code) {
  return SectionName(kSensorReadingTypeNames, 0, code);
}

// The area types are also matched by constant. "UNSPECIFIED" is a named code here, distinct from
// the null that an unknown code gives.
const char* HpiIdrAreaTypeName(SaHpiIdrAreaTypeT code) {
  switch (code) {
    case SAHPI_IDR_AREATYPE_INTERNAL_USE: return "INTERNAL_USE";
    case SAHPI_IDR_AREATYPE_CHASSIS_INFO: return "CHASSIS_INFO";
    case SAHPI_IDR_AREATYPE_BOARD_INFO: return "BOARD_INFO";
    case SAHPI_IDR_AREATYPE_PRODUCT_INFO: return "PRODUCT_INFO";
    case SAHPI_IDR_AREATYPE_OEM: return "OEM";
    case SAHPI_IDR_AREATYPE_UNSPECIFIED: return "UNSPECIFIED";
    default: return nullptr;
  }
}

const char* HpiIdrFieldTypeName(SaHpiIdrFieldTypeT code) {
  // This code is answered before the lookup because the table has no entry for it; without the
  // line it would depend on the table bounds and come back as null or as another type's name.
  if (code == SAHPI_IDR_FIELDTYPE_UNSPECIFIED) return "UNSPECIFIED";
  return SectionName(kIdrFieldTypeNames, 0, code);
}

const char* HpiWatchdogActionName(SaHpiWatchdogActionT code) { return SectionName(kWatchdogActionNames, 0, code); }

const char* HpiWatchdogPretimerInterruptName(SaHpiWatchdogPretimerInterruptT code) {
  // The OEM interrupt has its own constant outside the run "NONE" to "MESSAGE_INTERRUPT", which
  // covers the codes 0 to 3.
  if (code == SAHPI_WPI_OEM) return "OEM";
  return SectionName(kWatchdogPretimerNames, 0, code);
}

const char* HpiWatchdogTimerUseName(SaHpiWatchdogTimerUseT code) {
  // Needed because the table ends with "OEM" at code 5 and holds no entry for an unspecified use.
  if (code == SAHPI_WTU_UNSPECIFIED) return "UNSPECIFIED";
  return SectionName(kWatchdogTimerUseNames, 0, code);
}

const char* HpiStatusCondTypeName(SaHpiStatusCondTypeT code) { return SectionName(kStatusCondTypeNames, 0, code); }
const char* HpiAnnunciatorModeName(SaHpiAnnunciatorModeT code) { return SectionName(kAnnunciatorModeNames, 0, code); }
const char* HpiFumiUpgradeStatusName(SaHpiFumiUpgradeStatusT code) {
  return SectionName(kFumiUpgradeStatusNames, 0, code);
}
const char* HpiHotSwapStateName(SaHpiHsStateT code) { return SectionName(kHotSwapStateNames, 0, code); }
const char* HpiHotSwapActionName(SaHpiHsActionT code) { return SectionName(kHotSwapActionNames, 0, code); }
const char* HpiHotSwapIndicatorStateName(SaHpiHsIndicatorStateT code) {
  return SectionName(kHotSwapIndicatorNames, 0, code);
}
const char* HpiParmActionName(SaHpiParmActionT code) { return SectionName(kParmActionNames, 0, code); }
const char* HpiResetActionName(SaHpiResetActionT code) { return SectionName(kResetActionNames, 0, code); }
const char* HpiPowerStateName(SaHpiPowerStateT code) { return SectionName(kPowerStateNames, 0, code); }

// Far fewer languages have a locale than have a name: Spanish, for example, is known to
// HpiLanguageName but gives null here, so the caller needs a fallback. In the "POSIX" locale
// gettext returns its English keys untranslated, which is what makes it serve as English.
const char* HpiLanguageLocale(SaHpiLanguageT language) {
  switch (language) {
    case SAHPI_LANG_GERMAN: return "de_DE";
    case SAHPI_LANG_ENGLISH: return "POSIX";
    case SAHPI_LANG_FRENCH: return "fr_FR";
    default: return nullptr;
  }
}

const char* HpiSensorTypeName(SaHpiSensorTypeT type) {
  for (const SensorTypeRecord& record : kSensorTypes) {
    // The text belongs to the catalogue or is the literal itself, so the caller must not free it.
    // Unlike HpiSensorUnitName, two calls around a change of locale can return different texts.
    if (record.code == type) return gettext(record.english);
  }
  return nullptr;
}

// Reads the constant table directly and so works without UnitNames() and in the same way under
// every locale. Null means an unknown code; an empty text is the valid answer for code 59.
const char* HpiSensorUnitAbbreviation(SaHpiSensorUnitsT units) {
  for (const UnitRecord& record : kUnits) {
    if (record.code == units) return record.abbreviation;
  }
  return nullptr;
}

const char* HpiSensorUnitName(SaHpiSensorUnitsT units) {
  // Taken by reference, since a copy would duplicate all 91 pointers on each call.
  const auto& names = UnitNames();
  for (size_t i = 0; i < names.size(); ++i) {
    // The code is looked up in kUnits while the result comes from `names`; this holds because
    // UnitNames() filled entry i from row i.
    if (kUnits[i].code == units) return names[i];
  }
  return nullptr;
}

// The call is made for its side effect of filling the array. A program that wants the names in the
// start-up language must have this happen before it calls setlocale.
void HpiInitSensorUnitNames() { (void)UnitNames(); }

std::string SensorReadingToString(const SaHpiSensorReadingT& reading) {
  // Tested first because type and value carry no meaning in an unsupported reading.
  if (!reading.IsSupported) return "UNSUPPORTED";
  switch (reading.Type) {
    case SAHPI_SENSOR_READING_TYPE_INT64:
      // The casts here and in the next case make the argument match the %lld and %llu formats,
      // whichever 64-bit integer type the HPI typedefs stand for on the platform.
      return FormatExact("INT64: %lld", static_cast<long long>(reading.Value.SensorInt64));
    case SAHPI_SENSOR_READING_TYPE_UINT64:
      return FormatExact("UINT64: %llu", static_cast<unsigned long long>(reading.Value.SensorUint64));
    case SAHPI_SENSOR_READING_TYPE_FLOAT64:
      // Prints six decimals, so 2.5 becomes "2.500000". The decimal sign follows the numeric
      // locale, which matters to anything that parses the text.
      return FormatExact("FLOAT64: %lf", reading.Value.SensorFloat64);
    // Whatever is not one of the three numeric types ends here, the buffer reading included, even
    // though HpiSensorReadingTypeName has a name for that type.
    default:
      return "UNKNOWN TYPE";
  }
}

std::string SensorThresholdsToString(const SaHpiSensorThresholdsT& thresholds) {
  // Pairs each label with a reference into `thresholds`, so no reading is copied; the table lives
  // only during the call. The order of the rows is the order of the lines in the text.
  const struct {
    const char* label;
    const SaHpiSensorReadingT& reading;
  } lines[] = {
      {"LowCritical: ", thresholds.LowCritical},         {"LowMajor: ", thresholds.LowMajor},
      {"LowMinor: ", thresholds.LowMinor},               {"UpCritical: ", thresholds.UpCritical},
      {"UpMajor: ", thresholds.UpMajor},                 {"UpMinor: ", thresholds.UpMinor},
      {"PosThdHysteresis: ", thresholds.PosThdHysteresis}, {"NegThdHysteresis: ", thresholds.NegThdHysteresis},
  };
  std::string text;
  // Unsupported thresholds are printed too, as "UNSUPPORTED", so the number of lines is fixed. The
  // last line also ends in a newline, which SplitTextLines does not turn into an extra empty line.
  for (const auto& line : lines) {
    text += line.label;
    text += SensorReadingToString(line.reading);
    text += "\n";
  }
  return text;
}

// One value carries three kinds of time: the unspecified mark, a relative span up to
// SAHPI_TIME_MAX_RELATIVE, and above that an absolute time since the epoch. `text` is set on every
// path, so it can be shown even when the result is false.
bool HpiTimeToString(SaHpiTimeT time, std::string& text) {
  // The mark is a reserved value and not a time, so it must be caught before the value is divided
  // and classified.
  if (time == SAHPI_TIME_UNSPECIFIED) {
    text = "UNSPECIFIED";
    return true;
  }
  // HPI times count nanoseconds; the division drops the fraction of a second.
  const int64_t seconds = time / 1000000000LL;
  if (time > SAHPI_TIME_MAX_RELATIVE) {
    // Matters where time_t has 32 bits: a later date would otherwise be cut by the cast below and
    // shown as a wrong but plausible one. With a 64-bit time_t the condition cannot hold.
    if (seconds > static_cast<int64_t>(std::numeric_limits<time_t>::max())) {
      text = "TIME DECODING ERROR";
      return false;
    }
    time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    char buffer[32];
    // localtime_r writes to the local struct and so does not share the static buffer of localtime
    // between threads. strftime returns 0 when the text does not fit; a date with a four-digit
    // year takes 19 characters and the NUL, well within 32 bytes.
    if (localtime_r(&t, &local) == nullptr || std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local) == 0) {
      text = "TIME DECODING ERROR";
      return false;
    }
    text = buffer;
    return true;
  }
  // Each field is the total in its unit less what the next larger unit already covers. For 90061
  // seconds: 1 day; 25 - 24 = 1 hour; 1501 - 1500 = 1 minute; 90061 % 60 = 1 second, giving
  // "RELATIVE: 1d 01:01:01". Days are not limited to two digits.
  const long days = static_cast<long>(seconds / 86400);
  const long hours = static_cast<long>(seconds / 3600 - (seconds / 86400) * 24);
  const long minutes = static_cast<long>(seconds / 60 - (seconds / 3600) * 60);
  const long secs = static_cast<long>(seconds % 60);
  text = FormatExact("RELATIVE: %ldd %02ld:%02ld:%02ld", days, hours, minutes, secs);
  return true;
}

// The form that does the work; the two overloads below pass on to it. It writes straight into the
// caller's event, which may be reused, but then keeps its earlier values in the fields not set
// here.
int MakeHpiSwEvent(SaHpiEventT& event, SaHpiSwEventTypeT type, SaHpiSeverityT severity, int32_t code,
                   const char* text) {
  using namespace std::chrono;
  // The clock is read in microseconds and scaled by 1000 below, because the event's timestamp is
  // in nanoseconds; the last three digits are therefore zero.
  const int64_t micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  event.Source = 0;
  event.EventType = SAHPI_ET_HPI_SW;
  event.Timestamp = micros * 1000;
  event.Severity = severity;
  // The event data is a union, and the EventType set above is what tells a reader that this member
  // is the one in use. The two must be changed together.
  SaHpiHpiSwEventT& sw = event.EventDataUnion.HpiSwEvent;
  sw.MId = AMB_MANUFACTURER_ID;
  sw.Type = type;
  sw.EventData.DataType = SAHPI_TL_TYPE_TEXT;
  sw.EventData.Language = SAHPI_LANG_ENGLISH;
  // At most 254 characters and the closing NUL in the 255-byte buffer.
  int len = std::snprintf(reinterpret_cast<char*>(sw.EventData.Data), sizeof sw.EventData.Data, "%d: %s",
                          static_cast<int>(code), text != nullptr ? text : "");
  // A negative result is a formatting error; length 0 then makes readers ignore whatever the
  // buffer holds.
  if (len < 0) len = 0;
  // snprintf returns the length the whole text would have had, not what was stored. Code 5 with a
  // text of 300 characters returns 303 while 254 were written; without the cap DataLength would
  // take 303 cut to eight bits.
  if (len > static_cast<int>(sizeof sw.EventData.Data) - 1) len = static_cast<int>(sizeof sw.EventData.Data) - 1;
  sw.EventData.DataLength = static_cast<SaHpiUint8T>(len);
  return len;
}

int MakeHpiSwEvent(SaHpiEventT& event, SaHpiSwEventTypeT type, SaHpiSeverityT severity, int32_t code,
                   const std::string& text) {
  // Passing c_str() selects the const char* overload, so there is no recursion. A NUL inside the
  // string ends the event text there.
  return MakeHpiSwEvent(event, type, severity, code, text.c_str());
}

int MakeHpiSwEvent(SaHpiEventT* event, SaHpiSwEventTypeT type, SaHpiSeverityT severity, int32_t code,
                   const char* text) {
  // Lets a caller pass on an optional event. The 0 can be told from a filled event, whose text has
  // at least three characters: code 0 with an empty text gives "0: ".
  if (event == nullptr) return 0;
  return MakeHpiSwEvent(*event, type, severity, code, text);
}

std::vector<std::string> SplitText(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // `start` is the beginning of the next piece. For "a,,b," cut at commas it takes the values 0,
  // 2, 3 and 5, giving "a", "" and "b"; 5 is the size, so the loop ends without a last empty
  // piece. An empty text does not enter the loop.
  while (start < text.size()) {
    size_t end = text.find(separator, start);
    // No separator is left, so the rest is the last piece; the break is needed because `start` is
    // not moved on.
    if (end == std::string::npos) {
      pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

std::vector<std::string> SplitTextLines(const std::string& text) { return SplitText(text, '\n'); }

// An empty result can also be a line that is itself empty, so it does not prove that the index is
// out of range. Each call splits the whole text again; code that walks through all lines does
// better with SplitTextLines.
std::string GetTextLine(int index, const std::string& text) {
  if (index < 0) return std::string();
  std::vector<std::string> lines = SplitTextLines(text);
  if (static_cast<size_t>(index) >= lines.size()) return std::string();
  return lines[static_cast<size_t>(index)];
}

std::string SelectedLinesToList(uint32_t mask, const std::string& text) {
  std::vector<std::string> lines = SplitTextLines(text);
  std::string result;
  // The limit of 32 keeps the shift below within the width of the mask, as shifting a 32-bit value
  // by 32 or more is undefined. Lines from index 32 on cannot be selected. Mask 5 with the lines
  // "a", "b", "c" gives "a,c".
  for (size_t n = 0; n < lines.size() && n < 32; ++n) {
    if ((mask & (1u << n)) == 0) continue;
    // Testing the result and not `n` avoids a leading comma when the first lines are not selected.
    if (!result.empty()) result += ",";
    result += lines[n];
  }
  return result;
}

SaHpiTextBufferT HpiTextBufferOf(const std::string& text) {
  // The braces zero the whole struct, so the bytes behind the text are defined when the buffer is
  // copied or sent.
  SaHpiTextBufferT b{};
  b.DataType = SAHPI_TL_TYPE_TEXT;
  b.Language = SAHPI_LANG_ENGLISH;
  // The limit of 255 is also the largest value the 8-bit length can hold, so the cast loses
  // nothing. A text that fills the buffer has no NUL behind it, unlike the event text of
  // MakeHpiSwEvent; readers have to go by DataLength.
  b.DataLength = static_cast<SaHpiUint8T>(std::min<size_t>(text.size(), SAHPI_MAX_TEXT_BUFFER_LENGTH));
  std::memcpy(b.Data, text.data(), b.DataLength);
  return b;
}

std::string HpiTextBufferString(const SaHpiTextBufferT& text) {
  // Bounds the copy by the array size, whatever length the struct claims.
  const size_t n = text.DataLength < sizeof text.Data ? text.DataLength : sizeof text.Data;
  // Built from pointer and length, so the buffer needs no NUL and a NUL within the text is kept.
  // DataType is not looked at: packed or binary data comes back as its raw bytes.
  return std::string(reinterpret_cast<const char*>(text.Data), n);
}
