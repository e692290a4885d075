/*
 * Builds the HPI records, default limits and request checks that power sensors and reset controls
 * have in common. The fill functions write the type-dependent part of a signal's record when the
 * signal is constructed. ClampToRange and CheckResetRequest work later, on each reading or set
 * request, and rely on what was filled in. None of the functions keeps state of its own.
 */
#include "controller/power/power_sensor_record.h"

namespace amb::power {


void FillMeasurementRecord(cAmbLocalSignal& s, const MeasurementShape& shape) {
  s.Rdr.RdrType = SAHPI_SENSOR_RDR;
  SaHpiSensorRecT& rec = s.SensorRec();
  rec.Type = shape.type;
  rec.Category = SAHPI_EC_THRESHOLD;
  // Six bits, one for each of the lower and upper minor, major and critical states.
  rec.Events = 0x3F;
  rec.EnableCtrl = SAHPI_TRUE;
  rec.EventCtrl = SAHPI_SEC_PER_EVENT;
  rec.DataFormat.IsSupported = SAHPI_TRUE;
  rec.DataFormat.ReadingType = SAHPI_SENSOR_READING_TYPE_FLOAT64;
  rec.DataFormat.BaseUnits = shape.units;
  rec.DataFormat.ModifierUnits = shape.modifierUnits;
  rec.DataFormat.ModifierUse = shape.modifierUse;
  rec.DataFormat.Percentage = shape.percentage ? SAHPI_TRUE : SAHPI_FALSE;
  if (shape.hasRange) {
    rec.DataFormat.Range.Flags = SAHPI_SRF_MIN | SAHPI_SRF_MAX;
    rec.DataFormat.Range.Min = FloatReading(shape.min);
    rec.DataFormat.Range.Max = FloatReading(shape.max);
    // The normal range starts at 0 even when shape.min is different.
    if (shape.normalRange) {
      rec.DataFormat.Range.Flags |= SAHPI_SRF_NORMAL_MIN | SAHPI_SRF_NORMAL_MAX;
      rec.DataFormat.Range.NormalMin = FloatReading(0.0);
      rec.DataFormat.Range.NormalMax = FloatReading(shape.max);
    }
  }
  rec.ThresholdDefn.IsAccessible = SAHPI_TRUE;
  // 0x3F covers the six thresholds; 0xFF adds the two hysteresis values.
  rec.ThresholdDefn.ReadThold = shape.hasRange ? 0xFF : 0x3F;
  rec.ThresholdDefn.WriteThold = shape.hasRange ? 0xFF : 0x3F;
  s.Extended.Field3 = shape.baseUnitModifier;
  s.Extended.Value1 = shape.resolution;
  s.DefaultSensorType = shape.type;
  s.DefaultEventCategory = SAHPI_EC_THRESHOLD;
}

void FillStateRecord(cAmbLocalSignal& s, SaHpiSensorTypeT type) {
  s.Rdr.RdrType = SAHPI_SENSOR_RDR;
  SaHpiSensorRecT& rec = s.SensorRec();
  rec.Type = type;
  rec.Category = SAHPI_EC_SENSOR_SPECIFIC;
  // Bits 0 and 1 are the states 0x0001 and 0x0002 that the status sensors report. The severities
  // below are indexed by the same bit number.
  rec.Events = 0x0003;
  rec.EnableCtrl = SAHPI_TRUE;
  rec.EventCtrl = SAHPI_SEC_PER_EVENT;
  rec.DataFormat.IsSupported = SAHPI_FALSE;
  rec.ThresholdDefn.IsAccessible = SAHPI_FALSE;
  s.Severities[0] = s.DefaultSeverities[0] = SAHPI_OK;
  s.Severities[1] = s.DefaultSeverities[1] = SAHPI_CRITICAL;
  s.DefaultSensorType = type;
  s.DefaultEventCategory = SAHPI_EC_SENSOR_SPECIFIC;
}

void FillResetControlRecord(cAmbLocalSignal& s, SaHpiUint32T oem) {
  s.Rdr.RdrType = SAHPI_CTRL_RDR;
  SaHpiCtrlRecT& rec = s.CtrlRec();
  rec.OutputType = SAHPI_CTRL_ACTIVATE;
  rec.Type = SAHPI_CTRL_TYPE_DIGITAL;
  rec.TypeUnion.Digital.Default = SAHPI_CTRL_STATE_OFF;
  rec.DefaultMode.Mode = SAHPI_CTRL_MODE_MANUAL;
  rec.DefaultMode.ReadOnly = SAHPI_TRUE;
  rec.WriteOnly = SAHPI_TRUE;
  rec.Oem = oem;
}

// The caller must pass a float reading, since its type is not checked. A bound applies only if it
// is flagged, supported and itself a float; a record without a range leaves the reading unchanged.
void ClampToRange(const cAmbLocalSignal& s, SaHpiSensorReadingT& reading) {
  const SaHpiSensorRangeT& range = s.SensorRec().DataFormat.Range;
  if ((range.Flags & SAHPI_SRF_MIN) && range.Min.IsSupported && range.Min.Type == SAHPI_SENSOR_READING_TYPE_FLOAT64 &&
      reading.Value.SensorFloat64 < range.Min.Value.SensorFloat64)
    reading.Value.SensorFloat64 = range.Min.Value.SensorFloat64;
  if ((range.Flags & SAHPI_SRF_MAX) && range.Max.IsSupported && range.Max.Type == SAHPI_SENSOR_READING_TYPE_FLOAT64 &&
      reading.Value.SensorFloat64 > range.Max.Value.SensorFloat64)
    reading.Value.SensorFloat64 = range.Max.Value.SensorFloat64;
}

SaErrorT CheckResetRequest(const cAmbLocalSignal& s, SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) {
  if (!s.IsControl()) return SA_ERR_HPI_INVALID_CMD;
  // A reset is a manual action, so automatic mode is refused before the state is looked at.
  if (mode == SAHPI_CTRL_MODE_AUTO) return SA_ERR_HPI_INVALID_DATA;
  if (state.Type != SAHPI_CTRL_TYPE_DIGITAL) return SA_ERR_HPI_INVALID_DATA;
  // ON and PULSE_ON both ask for the reset; OFF and PULSE_OFF are refused.
  if (state.StateUnion.Digital != SAHPI_CTRL_STATE_ON && state.StateUnion.Digital != SAHPI_CTRL_STATE_PULSE_ON)
    return SA_ERR_HPI_INVALID_DATA;
  return SA_OK;
}

// For 230 V the limits are 195.5 and 207 below, 241.5 and 253 above. Both minor thresholds stay
// unsupported through the zeroed set.
SaHpiSensorThresholdsT VoltageThresholds(double v) {
  SaHpiSensorThresholdsT t{};
  t.LowCritical = FloatReading(0.85 * v);
  t.LowMajor = FloatReading(0.90 * v);
  t.UpMajor = FloatReading(1.05 * v);
  t.UpCritical = FloatReading(1.10 * v);
  return t;
}

// The margin is a fixed 3 Hz: 50 Hz gives 47 and 53.
SaHpiSensorThresholdsT FrequencyThresholds(double f) {
  SaHpiSensorThresholdsT t{};
  t.LowMajor = FloatReading(f - 3);
  t.UpMajor = FloatReading(f + 3);
  return t;
}

// A rating of 16 A gives major at 14.4 and critical at 16. Low current is normal, so no lower
// limit is set.
SaHpiSensorThresholdsT CurrentThresholds(double r) {
  SaHpiSensorThresholdsT t{};
  t.UpMajor = FloatReading(0.9 * r);
  t.UpCritical = FloatReading(r);
  return t;
}

}  // namespace amb::power
