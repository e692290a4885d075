// Shared pieces of the power hardware's sensor records: float readings,
// threshold measurement records, state-sensor records, reset-control
// records and default threshold sets.
#pragma once

#include <optional>

#include "common/AmbHpi.h"
#include "common/SaHpi.h"
#include "common/reading_value.h"
#include "controller/core/device/local_signal.h"

namespace amb::power {

constexpr uint32_t kPollingMs = 3000;

// What a measurement sensor looks like (units, range, step).
struct MeasurementShape {
  SaHpiSensorTypeT type;
  SaHpiSensorUnitsT units;
  SaHpiSensorUnitsT modifierUnits;
  SaHpiSensorModUnitUseT modifierUse;
  bool hasRange;  // false: no range flags and thresholds mask 0x3F (energy)
  double min, max;
  bool normalRange;  // also NormalMin 0 and NormalMax max
  double resolution;
  int8_t baseUnitModifier;
  bool percentage;
};

// Fills a threshold sensor's record from `shape`; the entity path and name
// are the caller's.
void FillMeasurementRecord(cAmbLocalSignal& s, const MeasurementShape& shape);
// Fills a sensor-specific state sensor (events 0x0003, state 0 OK and
// state 1 critical) of `type`.
void FillStateRecord(cAmbLocalSignal& s, SaHpiSensorTypeT type);
// Fills a write-only ACTIVATE reset control record.
void FillResetControlRecord(cAmbLocalSignal& s, SaHpiUint32T oem);
// The reading clamped into the record's range (float readings).
void ClampToRange(const cAmbLocalSignal& s, SaHpiSensorReadingT& reading);
// Checks of a reset control set: 0 when `state` asks for the reset.
SaErrorT CheckResetRequest(const cAmbLocalSignal& s, SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state);

// Default threshold sets (float readings, others unsupported).
SaHpiSensorThresholdsT VoltageThresholds(double nominal);
SaHpiSensorThresholdsT FrequencyThresholds(double nominal);
SaHpiSensorThresholdsT CurrentThresholds(double rated);

}  // namespace amb::power
