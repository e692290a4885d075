// Names and texts of HPI codes shared by every program: error names,
// enumeration names, the sensor-unit table, sensor-type names, reading and
// time texts, software events and newline-separated text lists.
//
// Name functions return constant (or once-translated) text, never allocated
// text, and null for a code without a name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/SaHpi.h"

// The text of a text buffer: its first DataLength bytes.
std::string HpiTextBufferString(const SaHpiTextBufferT& text);
// An English text buffer holding `text`, cut to the buffer's 255 bytes.
SaHpiTextBufferT HpiTextBufferOf(const std::string& text);

const char* HpiErrorName(SaErrorT error);

const char* HpiTextTypeName(SaHpiTextTypeT code);
const char* HpiLanguageName(SaHpiLanguageT code);
const char* HpiRdrTypeName(SaHpiRdrTypeT code);
const char* HpiSeverityName(SaHpiSeverityT code);
const char* HpiControlTypeName(SaHpiCtrlTypeT code);
const char* HpiControlDigitalStateName(SaHpiCtrlStateDigitalT code);
const char* HpiControlModeName(SaHpiCtrlModeT code);
const char* HpiControlOutputTypeName(SaHpiCtrlOutputTypeT code);
const char* HpiSensorEventMaskActionName(SaHpiSensorEventMaskActionT code);
const char* HpiSensorReadingTypeName(SaHpiSensorReadingTypeT code);
const char* HpiIdrAreaTypeName(SaHpiIdrAreaTypeT code);
const char* HpiIdrFieldTypeName(SaHpiIdrFieldTypeT code);
const char* HpiWatchdogActionName(SaHpiWatchdogActionT code);
const char* HpiWatchdogPretimerInterruptName(SaHpiWatchdogPretimerInterruptT code);
const char* HpiWatchdogTimerUseName(SaHpiWatchdogTimerUseT code);
const char* HpiStatusCondTypeName(SaHpiStatusCondTypeT code);
const char* HpiAnnunciatorModeName(SaHpiAnnunciatorModeT code);
const char* HpiHotSwapStateName(SaHpiHsStateT code);
// "NotStarted" ... "ActivateCancelled" (the upgrade status codes 0 to 32).
const char* HpiFumiUpgradeStatusName(SaHpiFumiUpgradeStatusT code);
const char* HpiHotSwapActionName(SaHpiHsActionT code);
const char* HpiHotSwapIndicatorStateName(SaHpiHsIndicatorStateT code);
const char* HpiParmActionName(SaHpiParmActionT code);
const char* HpiResetActionName(SaHpiResetActionT code);
const char* HpiPowerStateName(SaHpiPowerStateT code);

// Locale the daemon selects for an HPI language: German "de_DE", English
// "POSIX", French "fr_FR"; null for every other language.
const char* HpiLanguageLocale(SaHpiLanguageT language);

// Sensor-type name, translated on every call (follows the current locale).
const char* HpiSensorTypeName(SaHpiSensorTypeT type);

// Sensor-unit table (codes 0 to 90). The full names are passed through the
// message catalogue once, at load time, so they keep the language in force
// then (English, before a program selects its locale).
const char* HpiSensorUnitAbbreviation(SaHpiSensorUnitsT units);
const char* HpiSensorUnitName(SaHpiSensorUnitsT units);
// Fills the full unit names; runs at load time, later calls do nothing.
void HpiInitSensorUnitNames();

// "UNSUPPORTED", "INT64: -5", "UINT64: 7", "FLOAT64: 2.500000", "UNKNOWN TYPE".
std::string SensorReadingToString(const SaHpiSensorReadingT& reading);
// Eight lines "LowCritical: ...\n" ... "NegThdHysteresis: ...\n".
std::string SensorThresholdsToString(const SaHpiSensorThresholdsT& thresholds);

// "UNSPECIFIED", "RELATIVE: 1d 01:01:01" or a local "%Y-%m-%d %H:%M:%S";
// false with "TIME DECODING ERROR" when the local time cannot be formed.
bool HpiTimeToString(SaHpiTimeT time, std::string& text);

// Fills `event` as an HPI software event of the maker (Source 0, now,
// text "%d: %s" of code and text, at most 254 characters). Returns the text
// length. Fields not named keep their values.
int MakeHpiSwEvent(SaHpiEventT& event, SaHpiSwEventTypeT type, SaHpiSeverityT severity, int32_t code,
                   const char* text);
int MakeHpiSwEvent(SaHpiEventT& event, SaHpiSwEventTypeT type, SaHpiSeverityT severity, int32_t code,
                   const std::string& text);
int MakeHpiSwEvent(SaHpiEventT* event, SaHpiSwEventTypeT type, SaHpiSeverityT severity, int32_t code,
                   const char* text);

// Pieces of `text` cut at every `separator`: consecutive separators give
// an empty piece, a final one gives no empty last piece, an empty text has
// no pieces.
std::vector<std::string> SplitText(const std::string& text, char separator);
// Lines of a newline-separated text (SplitText at newlines).
std::vector<std::string> SplitTextLines(const std::string& text);
// Line `index` (from 0), or the empty text when there are not that many.
std::string GetTextLine(int index, const std::string& text);
// Lines whose bit is set in mask (bit n for line n), joined with ",".
std::string SelectedLinesToList(uint32_t mask, const std::string& text);
