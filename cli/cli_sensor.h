// The sensor command family: what its sub-command files share (name tables,
// the selected sensor number, argument steps, the reading printer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli_core.h"
#include "cli/cli_event_text.h"
#include "common/AmbHpi.h"
#include "common/SaHpi.h"

namespace ambcli {

extern const std::vector<NamedValue> kThresholdTable;  // ids 0-7: lmn ... nhy
extern const std::vector<NamedValue> kEventControlTable;

// The sensor number the latest sensor command named (module state).
extern uint32_t g_SelectedSensor;

// A sensor type's name: the table's, else the controller's (first text of
// its state names for the sensor-specific category); "" when neither.
std::string SensorTypeDisplayName(uint32_t type);

// The value text of a FLOAT64 reading shown at a resolution (0: no
// resolution known): "FLOAT64; value: 23.46", "INT64; value: 5".
std::string Float64ReadingText(double value, double resolution);

// "Reading: ..." (when the record's data format is supported) and
// "State: ..." lines of a reading.
void PrintSensorReadingAndState(const SaHpiSensorReadingT& reading, SaHpiEventStateT state,
                                SaHpiResourceIdT resourceId, const SaHpiRdrT& rdr);

// The common argument steps of most sub-commands: resource id (word 1,
// `resourceText` when it is not a number) and sensor number (word 2).
// `translate` false prints the argument texts untranslated.
bool ParseSensorAddress(int argc, char** argv, const char* resourceText, uint32_t& resourceId, uint32_t& sensor,
                        bool translate = true);

// The threshold member of id 0-7; null for another id.
SaHpiSensorReadingT* ThresholdMember(SaHpiSensorThresholdsT& thresholds, uint32_t id);
// Stores a typed number into a threshold read from the controller: a
// fractional value makes it FLOAT64, a negative one turns UINT64 into INT64;
// integers beyond the 64-bit range are held at its limits.
void StoreThresholdValue(SaHpiSensorReadingT& threshold, double value);
// "%20s -- " and the threshold's value.
void PrintThresholdLine(uint32_t id, const SaHpiSensorReadingT& reading);
// "Severities: {A, B}" for the set bits of `mask`.
void PrintSeverityList(SaHpiEventStateT mask, const SaHpiSeverityT* severities);
// A severity word: a keyword of the severity table or a number.
bool ParseSeverity(const char* word, SaHpiSeverityT& severity);

// Milliseconds of the monotonic clock (nanoseconds / 1,000,000).
long long MonotonicMs();

// Name and description steps shared with the control command; `type` is
// the instrument's record type. Each returns 0, or -1 after reporting.
// Sets the name to `name`.
int SetInstrumentName(SaHpiResourceIdT resourceId, SaHpiRdrTypeT type, SaHpiUint32T num, const char* name);
// Sets the name back to its default and shows it.
int SetInstrumentDefaultName(SaHpiResourceIdT resourceId, SaHpiRdrTypeT type, SaHpiUint32T num);
// Shows the description (`text` null), else sets it to `text`.
int InstrumentDescription(SaHpiResourceIdT resourceId, SaHpiRdrTypeT type, SaHpiUint32T num, const char* text);

// Sub-command handlers by file.
int SensorList(int argc, char** argv);
int SensorRdrList(int argc, char** argv);
int SensorData(int argc, char** argv);
int SensorTotal(int argc, char** argv);
int SensorInfo(int argc, char** argv);
int SensorThreshold(int argc, char** argv);
int SensorDts(int argc, char** argv);
int SensorSeverity(int argc, char** argv);
int SensorType(int argc, char** argv);
int SensorEventMasks(int argc, char** argv);
int SensorEventControl(int argc, char** argv);
int SensorEnableControl(int argc, char** argv);
int SensorAssertionDelay(int argc, char** argv);
int SensorDeassertionDelay(int argc, char** argv);
int SensorPoll(int argc, char** argv);
int SensorOffset(int argc, char** argv);
int SensorName(int argc, char** argv);
int SensorDescription(int argc, char** argv);
int SensorDefaultName(int argc, char** argv);
int SensorReset(int argc, char** argv);
int SensorManage(int argc, char** argv);
int SensorAttach(int argc, char** argv);
int SensorDetach(int argc, char** argv);
int SensorAttr(int argc, char** argv);
int SensorLog(int argc, char** argv);
int SensorUserType(int argc, char** argv);

}  // namespace ambcli
