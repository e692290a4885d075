// Conversion of readings, RDRs and analog control states between the unit of
// the device and the units of the session's user.
#include <cmath>

#include "common/eal_log.h"
#include "common/reading_value.h"
#include "controller/api/hpi_global.h"

namespace {

enum class Quantity { Temperature, Pressure, Length };

// Each factor is kept for one direction only: Celsius to Fahrenheit, kPa to psi, feet to metres;
// the way back divides by it.
constexpr double kTemperatureFactor = 1.8;
constexpr int64_t kTemperatureOffset = 32;
constexpr double kPsiPerKpa = 0.145;
constexpr double kMetresPerFoot = 0.3048;

// One way of converting a device unit for a user: `Multiply` says whether
// the way to the user multiplies by the factor (and adds the offset).
struct UnitRow {
  Quantity Kind;
  bool Multiply;
  SaHpiSensorUnitsT UserUnit;
};

// The row of a device unit for the user's preferences; false: no conversion.
bool PickRow(SaHpiSensorUnitsT unit, const AmbHpiMeasurementUnitsT& u, UnitRow* row) {
  // A row is filled only when the device unit differs from the preferred one. The cases show how
  // preferences are coded: 1 asks for Fahrenheit, psi and feet, 0 for Celsius, kPa and metres.
  // Another preference value converts nothing. On false the row is left unset, so callers must
  // test the result.
  switch (unit) {
    case SAHPI_SU_DEGREES_C:
      if (u.TemperatureUnits != 1) return false;
      *row = {Quantity::Temperature, true, SAHPI_SU_DEGREES_F};
      return true;
    case SAHPI_SU_DEGREES_F:
      if (u.TemperatureUnits != 0) return false;
      *row = {Quantity::Temperature, false, SAHPI_SU_DEGREES_C};
      return true;
    case SAHPI_SU_KPA:
      if (u.PressureUnits != 1) return false;
      *row = {Quantity::Pressure, true, SAHPI_SU_PSI};
      return true;
    case SAHPI_SU_PSI:
      if (u.PressureUnits != 0) return false;
      *row = {Quantity::Pressure, false, SAHPI_SU_KPA};
      return true;
    case SAHPI_SU_FEET:
      if (u.LengthUnits != 0) return false;
      *row = {Quantity::Length, true, SAHPI_SU_M};
      return true;
    case SAHPI_SU_M:
      if (u.LengthUnits != 1) return false;
      *row = {Quantity::Length, false, SAHPI_SU_FEET};
      return true;
    default:
      return false;
  }
}

// Lets callers drop other units before they fetch the user's preferences; the list must match the
// cases of PickRow.
bool IsConvertibleUnit(SaHpiSensorUnitsT unit) {
  return unit == SAHPI_SU_DEGREES_C || unit == SAHPI_SU_DEGREES_F || unit == SAHPI_SU_KPA ||
         unit == SAHPI_SU_PSI || unit == SAHPI_SU_FEET || unit == SAHPI_SU_M;
}

SaHpiSensorUnitsT ControlUnit(const SaHpiCtrlRecT& rec) {
  // The unit sits in bits 8 to 15 of OutputType: 0x0203 gives unit 2.
  return static_cast<SaHpiSensorUnitsT>((rec.OutputType >> 8) & 0xFF);
}

bool IsAnalogControlRdr(const SaHpiRdrT& rdr) {
  return rdr.RdrType == SAHPI_CTRL_RDR && rdr.RdrTypeUnion.CtrlRec.Type == SAHPI_CTRL_TYPE_ANALOG;
}

double AsDouble(const SaHpiSensorReadingT& r) {
  switch (r.Type) {
    case SAHPI_SENSOR_READING_TYPE_INT64: return static_cast<double>(r.Value.SensorInt64);
    case SAHPI_SENSOR_READING_TYPE_UINT64: return static_cast<double>(r.Value.SensorUint64);
    case SAHPI_SENSOR_READING_TYPE_FLOAT64: return r.Value.SensorFloat64;
    default: return 0;
  }
}

}  // namespace

// Does the arithmetic for preferences already fetched. The RDR must be a sensor's: its type is not
// tested here, but by ConvertReading and ConvertRdr. *Reading is written only when the result is
// supported, so false means it is unchanged.
bool cAmbHpiGlobal::ConvertReadingForUnits(SaHpiSensorReadingT* Reading, const SaHpiRdrT& Rdr,
                                           const AmbHpiMeasurementUnitsT& Units, bool ToDevice, bool Difference) {
  if (Reading == nullptr || !Reading->IsSupported) return false;
  UnitRow row;
  if (!PickRow(Rdr.RdrTypeUnion.SensorRec.DataFormat.BaseUnits, Units, &row)) return false;
  const cAmbHpiSensorReadingT v(*Reading);
  // Reversing the direction flips the operation: for a Celsius device and a Fahrenheit user, the
  // way to the user multiplies (25 * 1.8 + 32 = 77) and the way to the device divides ((77 - 32) /
  // 1.8 = 25).
  const bool multiply = row.Multiply != ToDevice;
  cAmbHpiSensorReadingT r;
  switch (row.Kind) {
    case Quantity::Temperature: {
      const auto factor = cAmbHpiSensorReadingT::FromFloat64(kTemperatureFactor);
      const auto offset = cAmbHpiSensorReadingT::FromInt64(Difference ? 0 : kTemperatureOffset);
      // A difference between two readings takes no offset: a distance of 5 degrees Celsius is 9
      // degrees Fahrenheit, not 41.
      if (Difference) {
        r = multiply ? v * factor : v / factor;
      } else {
        r = multiply ? v * factor + offset : (v - offset) / factor;
      }
      break;
    }
    case Quantity::Pressure: {
      const auto factor = cAmbHpiSensorReadingT::FromFloat64(kPsiPerKpa);
      r = multiply ? v * factor : v / factor;
      break;
    }
    case Quantity::Length: {
      const auto factor = cAmbHpiSensorReadingT::FromFloat64(kMetresPerFoot);
      r = multiply ? v * factor : v / factor;
      if (r.IsSupported()) {
        const double before = AsDouble(v);
        eal_log(4,
                multiply ? "cAmbHpiGlobal::ConvertReading: Converting feet to meters: from %lf to %lf\n"
                         : "cAmbHpiGlobal::ConvertReading: Converting meters to feet: from %lf to %lf\n",
                before, r.Value.SensorFloat64);
      }
      break;
    }
  }
  if (!r.IsSupported()) return false;
  *Reading = r.Reading();
  return true;
}

// Fetches the session's preferences for ConvertReadingForUnits. False covers a failed lookup as
// well as a reading that needs no conversion; either way the reading is unchanged.
bool cAmbHpiGlobal::ConvertReading(SaHpiSessionIdT SessionId, SaHpiSensorReadingT* Reading, const SaHpiRdrT& Rdr,
                                   bool ToDevice, bool Difference) {
  if (Reading == nullptr || !Reading->IsSupported || Rdr.RdrType != SAHPI_SENSOR_RDR) return false;
  const SaHpiSensorDataFormatT& format = Rdr.RdrTypeUnion.SensorRec.DataFormat;
  if (!format.IsSupported || !IsConvertibleUnit(format.BaseUnits)) return false;
  AmbHpiMeasurementUnitsT units{};
  const SaErrorT err = ambHpiCurrentMeasurementUnitsGet(SessionId, &units);
  if (err != SA_OK) {
    eal_log(1, "cAmbHpiGlobal::ConvertReading: failed to get user preferences for session %d, err=%d\n",
            static_cast<int>(SessionId), static_cast<int>(err));
    return false;
  }
  return ConvertReadingForUnits(Reading, Rdr, units, ToDevice, Difference);
}

// Works on whole numbers: the state is a fixed-point value whose count of decimal digits comes
// from the RDR's Oem field. Only the temperature offset depends on that scale, as a plain factor
// acts alike at every scale.
bool cAmbHpiGlobal::ConvertAnalogState(SaHpiSessionIdT SessionId, SaHpiCtrlStateAnalogT* State,
                                       const SaHpiRdrT& Rdr, bool ToDevice) {
  if (State == nullptr || !IsAnalogControlRdr(Rdr)) return false;
  const SaHpiCtrlRecT& rec = Rdr.RdrTypeUnion.CtrlRec;
  const SaHpiSensorUnitsT unit = ControlUnit(rec);
  if (!IsConvertibleUnit(unit)) return false;
  AmbHpiMeasurementUnitsT units{};
  const SaErrorT err = ambHpiCurrentMeasurementUnitsGet(SessionId, &units);
  if (err != SA_OK) {
    eal_log(1, "cAmbHpiGlobal::ConvertAnalogState: failed to get user preferences for session %d, err=%d\n",
            static_cast<int>(SessionId), static_cast<int>(err));
    return false;
  }
  eal_log(4, "Units=%d, prefs.DegreesFahrennheit=%d\n", static_cast<int>(unit),
          static_cast<int>(units.TemperatureUnits));
  UnitRow row;
  if (!PickRow(unit, units, &row)) return false;
  const bool multiply = row.Multiply != ToDevice;
  const double s = static_cast<double>(*State);
  double result = s;
  switch (row.Kind) {
    case Quantity::Temperature: {
      // 32 degrees in the state's fixed-point scale of n decimal digits.
      const int32_t digits = static_cast<int32_t>(rec.Oem);
      double offset = static_cast<double>(kTemperatureOffset);
      // With one digit the offset is 320, so 200 (20.0 degrees Celsius) becomes 320 + 360 = 680
      // (68.0 degrees Fahrenheit). Negative digits divide instead. The bound of 32 steps keeps a
      // wild Oem value from looping for long.
      for (int32_t i = 0; i < digits && i < 32; ++i) offset *= 10;
      for (int32_t i = 0; i > digits && i > -32; --i) offset /= 10;
      result = multiply ? offset + s * kTemperatureFactor : (s - offset) / kTemperatureFactor;
      break;
    }
    case Quantity::Pressure:
      result = multiply ? s * kPsiPerKpa : s / kPsiPerKpa;
      break;
    case Quantity::Length:
      result = multiply ? s * kMetresPerFoot : s / kMetresPerFoot;
      break;
  }
  // Truncation toward zero, kept inside the state's range.
  result = std::trunc(result);
  // Casting a double outside the integer's range is undefined, so the limits are applied first;
  // the negated test also catches a NaN.
  if (!(result >= static_cast<double>(INT32_MIN))) result = INT32_MIN;
  if (result > static_cast<double>(INT32_MAX)) result = INT32_MAX;
  *State = static_cast<SaHpiCtrlStateAnalogT>(result);
  return true;
}

// Rewrites the limits in a record together with its unit, so the two stay in step. False means the
// record is unchanged: another kind of record, a unit without a conversion, or preferences that
// could not be read or already match the device.
bool cAmbHpiGlobal::ConvertRdr(SaHpiSessionIdT SessionId, SaHpiRdrT* Rdr) {
  if (Rdr == nullptr) return false;
  if (Rdr->RdrType == SAHPI_SENSOR_RDR) {
    SaHpiSensorDataFormatT& format = Rdr->RdrTypeUnion.SensorRec.DataFormat;
    if (!format.IsSupported || !IsConvertibleUnit(format.BaseUnits)) return false;
    AmbHpiMeasurementUnitsT units{};
    if (ambHpiCurrentMeasurementUnitsGet(SessionId, &units) != SA_OK) {
      eal_log(1, "cAmbHpiGlobal::ConvertRdr: failed to get user preferences for session %d\n",
              static_cast<int>(SessionId));
      return false;
    }
    UnitRow row;
    if (!PickRow(format.BaseUnits, units, &row)) return false;
    SaHpiSensorRangeT& range = format.Range;
    const struct {
      SaHpiSensorRangeFlagsT flag;
      SaHpiSensorReadingT* value;
    } values[] = {{SAHPI_SRF_MIN, &range.Min},
                  {SAHPI_SRF_MAX, &range.Max},
                  {SAHPI_SRF_NORMAL_MIN, &range.NormalMin},
                  {SAHPI_SRF_NORMAL_MAX, &range.NormalMax},
                  {SAHPI_SRF_NOMINAL, &range.Nominal}};
    for (const auto& v : values) {
      // A limit without its flag holds no value, so it is left alone. Each conversion picks its
      // row from the unit still in *Rdr.
      if (range.Flags & v.flag) ConvertReadingForUnits(v.value, *Rdr, units, false, false);
    }
    // Must follow the loop: with the user's unit already in place, PickRow would find nothing to
    // convert and the limits would stay in the device's unit.
    format.BaseUnits = row.UserUnit;
    return true;
  }
  if (IsAnalogControlRdr(*Rdr)) {
    SaHpiCtrlRecT& rec = Rdr->RdrTypeUnion.CtrlRec;
    const SaHpiSensorUnitsT unit = ControlUnit(rec);
    if (!IsConvertibleUnit(unit)) return false;
    AmbHpiMeasurementUnitsT units{};
    if (ambHpiCurrentMeasurementUnitsGet(SessionId, &units) != SA_OK) {
      eal_log(1, "cAmbHpiGlobal::ConvertRdr: failed to get user preferences for session %d\n",
              static_cast<int>(SessionId));
      return false;
    }
    // ConvertAnalogState reads the unit and scale from this copy, while the pointers it writes
    // through lead into the record itself.
    const SaHpiRdrT original = *Rdr;
    ConvertAnalogState(SessionId, &rec.TypeUnion.Analog.Min, original, false);
    ConvertAnalogState(SessionId, &rec.TypeUnion.Analog.Max, original, false);
    ConvertAnalogState(SessionId, &rec.TypeUnion.Analog.Default, original, false);
    UnitRow row;
    if (!PickRow(unit, units, &row)) return false;
    // Replaces bits 8 to 15 only: 0x0103 with user unit 2 becomes 0x0203.
    rec.OutputType = (rec.OutputType & ~static_cast<SaHpiCtrlOutputTypeT>(0xFF00)) |
                     (static_cast<SaHpiCtrlOutputTypeT>(row.UserUnit & 0xFF) << 8);
    return true;
  }
  return false;
}
