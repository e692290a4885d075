/*
 * Turns Modbus register words into HPI sensor readings and event states. The constructors fill in
 * the sensor record: type, data format, event masks, severities and polling interval.
 * Single-register and bit-field sensors fetch their word through GetRawValue, which asks the
 * device again once the cached word is too old. Register ranges, long words, floats and register
 * sets do not fetch in GetSensorReading: they work from words stored beforehand through
 * StoreValues, SetRegReading or SetRegRangeReading. Numeric sensors put their result in the
 * reading and leave the state to EvaluateReading; range, bit-field and discrete sensors compute
 * the state themselves and report the reading as unsupported.
 */
#include "controller/modbus/modbus_signal.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/eal_log.h"
#include "controller/core/resource0/sensor_user_types.h"
#include "controller/modbus/modbus_device.h"

namespace {

// Conversions of a double into the 64-bit integer readings: NaN gives 0 and
// values beyond the type's range its limit (a plain cast would be undefined).
int64_t ToInt64(double v) {
  // NaN is the one value that differs from itself, and it would pass both range checks below.
  if (!(v == v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<int64_t>::min())) return std::numeric_limits<int64_t>::min();
  // The int64 maximum is not representable as a double and rounds up to 2^63. The comparison must
  // therefore be >=: with > a value of exactly 2^63 would reach the cast and overflow.
  if (v >= static_cast<double>(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(v);
}

// The negated test sends NaN, zero and negative values to 0 together, since a comparison with NaN
// is false.
uint64_t ToUint64(double v) {
  if (!(v > 0)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<uint64_t>::max())) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(v);
}

// A mask of the n lowest event states, for example 0x7 for n = 3 and 0 for n = 0. The event state
// is 16 bits wide, so larger counts saturate at 0xFFFF, which also keeps the shift below the width
// of the int.
SaHpiEventStateT LowBits(size_t n) { return n >= 16 ? 0xFFFF : static_cast<SaHpiEventStateT>((1u << n) - 1); }

// Clears the reading, which leaves IsSupported false. Callers may pass null when they want only
// the state.
void NotSupported(SaHpiSensorReadingT* reading) {
  if (reading != nullptr) *reading = SaHpiSensorReadingT{};
}

// Gives the order that register sets rely on: ascending for the binary searches and for front and
// back as lowest and highest register, without duplicates so that each id has one slot. {7, 3, 7}
// becomes {3, 7}; a null pointer gives an empty list whatever the count.
std::vector<uint32_t> SortedUnique(uint32_t count, const uint32_t* ids) {
  std::vector<uint32_t> out;
  if (ids != nullptr) out.assign(ids, ids + count);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

// Monotonic time for the read stamps. The result is at least 1 because a ReadTime of 0 means that
// nothing has been read yet.
uint64_t AmbModbusNowNs() {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  return ns > 0 ? static_cast<uint64_t>(ns) : 1;
}

// Returns the scale unchanged when it is finite and non-zero. Otherwise the error is logged first,
// then the assert stops a build that has asserts enabled, and a build without them carries on with
// 1. NaN passes the comparison with 0 and is caught by isfinite.
double AmbModbusCheckedScale(double scale, const std::string& name) {
  if (scale != 0 && std::isfinite(scale)) return scale;
  eal_log(EAL_ZONE_ERROR, "cAmbModbusSignal: %s: scale %g is not usable, taking 1\n", name.c_str(), scale);
  assert(!"a Modbus signal's scale must be finite and non-zero");
  return 1;
}

// The largest power of ten that does not exceed the magnitude of the scale: 0.25 gives 0.1, 25
// gives 10, and -0.5 gives 0.1.
double AmbModbusResolution(double scale) {
  const double x = std::fabs(scale);
  double r = 1;
  // Zero and infinity must leave here, because the second loop below would not end for them: r
  // would stay at 0 or at infinity with its condition still true.
  if (!(x > 0) || !std::isfinite(x)) return r;
  while (x < r) r /= 10;
  while (x >= r * 10) r *= 10;
  return r;
}

// Truncates, but first snaps to an integer that is missed only by rounding error. 100 * 0.29 comes
// out as 28.999999999999996 and must read 29, not 28, while -2.7 still gives -2. The tolerance is
// 1e-9 absolute for magnitudes up to 1 and relative above that.
double AmbModbusTowardZero(double value) {
  const double nearest = std::round(value);
  if (std::fabs(value - nearest) <= 1e-9 * std::max(1.0, std::fabs(value))) return nearest;
  return std::trunc(value);
}

// ---------------------------------------------------------------------------
// cAmbModbusSignal
// ---------------------------------------------------------------------------
cAmbModbusSignal::cAmbModbusSignal(cAmbModbusDevice& device, const std::string& name, uint32_t registerId,
                                   double scale, uint32_t group)
    : cAmbLocalSignal(&device),
      Device(&device),
      SignalName(name),
      Group(group),
      RegisterId(registerId),
      Scale(AmbModbusCheckedScale(scale, name)) {
  // The record takes its entity from the device's resource entry as it is now, so that entry must
  // be filled in before signals are constructed.
  Rdr.RdrType = SAHPI_SENSOR_RDR;
  Rdr.Entity = device.RptEntry.ResourceEntity;
  SetName(name);
}

cAmbModbusSignal::~cAmbModbusSignal() {
  eal_log(EAL_ZONE_INFO, "Destructor for Modbus signal %c%d (%p)\n", IsSensor() ? 'S' : 'C', static_cast<int>(Number),
          static_cast<void*>(this));
}

// Returns the cached word while it is no older than kAmbModbusCacheNs, otherwise has the device
// read the signal again. A failed read returns false and leaves raw untouched, even when an older
// word is still held.
bool cAmbModbusSignal::GetRawValue(uint16_t& raw) {
  if (ReadTime == 0 || ReadTime + kAmbModbusCacheNs < AmbModbusNowNs()) {
    if (Device == nullptr || Device->ReadSignal(*this) == 0) return false;
  }
  // A read reported as successful may still have stored nothing for this signal, so the stamp is
  // checked again before RawValue is handed out.
  if (ReadTime == 0) return false;
  raw = RawValue;
  return true;
}

// Keeps word, stamp and scaled value in step, which is why they should be changed together here.
// The scaled value takes the word as unsigned and does not include Bias.
void cAmbModbusSignal::StoreRaw(uint16_t raw, uint64_t now) {
  RawValue = raw;
  ReadTime = now;
  ScaledValue = static_cast<double>(raw) * Scale;
}

bool cAmbModbusSignal::GetReading(double& value) {
  eal_log(EAL_ZONE_INFO, "cAmbModbusDevice::GetReading on signal %p, register %d\n", static_cast<void*>(this),
          static_cast<int>(RawValue));
  // The call is made for its refresh: StoreRaw computes ScaledValue along with the raw word, so
  // raw itself is not needed afterwards.
  uint16_t raw = 0;
  if (!GetRawValue(raw)) return false;
  value = ScaledValue;
  return true;
}

bool cAmbModbusSignal::GetInfoText(std::string&) { return false; }

bool cAmbModbusSignal::GetName(std::string& name) {
  name = SignalName;
  return true;
}

// Writes a value in the requested reading type. The integer types are truncated toward zero and
// clamped to their range, so -0.5 as UINT64 gives 0, while FLOAT64 is taken as it is. Another type
// leaves the reading cleared and returns SA_ERR_HPI_INVALID_DATA; IsSupported is set only after a
// value has been written.
SaErrorT cAmbModbusSignal::FillReading(SaHpiSensorReadingT& reading, SaHpiSensorReadingTypeT type, double value) {
  reading = SaHpiSensorReadingT{};
  reading.Type = type;
  switch (type) {
    case SAHPI_SENSOR_READING_TYPE_INT64:
      reading.Value.SensorInt64 = ToInt64(AmbModbusTowardZero(value));
      break;
    case SAHPI_SENSOR_READING_TYPE_UINT64:
      reading.Value.SensorUint64 = ToUint64(AmbModbusTowardZero(value));
      break;
    case SAHPI_SENSOR_READING_TYPE_FLOAT64:
      reading.Value.SensorFloat64 = value;
      break;
    default:
      reading = SaHpiSensorReadingT{};
      return SA_ERR_HPI_INVALID_DATA;
  }
  reading.IsSupported = SAHPI_TRUE;
  return SA_OK;
}

// Common set-up of sensors that report a number. It derives the resolution from Scale, so Scale
// must have its final value before the call. It also overwrites type, category, events and data
// format that an earlier constructor put in the record, which the long word sensor depends on.
void cAmbModbusSignal::SetUpValueSensor(SaHpiSensorTypeT sensorType, uint8_t rangeFlags, double minimum,
                                        double maximum, SaHpiEventCategoryT eventCategory,
                                        SaHpiSensorReadingTypeT readingType, SaHpiSensorUnitsT baseUnits,
                                        SaHpiSensorUnitsT modifierUnits, SaHpiSensorModUnitUseT modifierUse,
                                        bool percentage, uint32_t pollingInterval) {
  Minimum = minimum;
  Maximum = maximum;
  SaHpiSensorRecT& rec = SensorRec();
  rec.Type = sensorType;
  rec.Category = eventCategory;
  rec.EnableCtrl = SAHPI_TRUE;
  rec.EventCtrl = SAHPI_SEC_PER_EVENT;
  SaHpiSensorDataFormatT& format = rec.DataFormat;
  format.IsSupported = SAHPI_TRUE;
  format.ReadingType = readingType;
  format.BaseUnits = baseUnits;
  format.ModifierUnits = modifierUnits;
  format.ModifierUse = modifierUse;
  format.Percentage = percentage ? SAHPI_TRUE : SAHPI_FALSE;
  // Only the minimum and maximum flags are kept; the limits themselves are stored in the sensor's
  // own reading type.
  format.Range.Flags = rangeFlags & (SAHPI_SRF_MIN | SAHPI_SRF_MAX);
  if (format.Range.Flags & SAHPI_SRF_MIN) FillReading(format.Range.Min, readingType, minimum);
  if (format.Range.Flags & SAHPI_SRF_MAX) FillReading(format.Range.Max, readingType, maximum);
  Extended.Value1 = AmbModbusResolution(Scale);
  const bool threshold = eventCategory == SAHPI_EC_THRESHOLD;
  // 0x3F covers the six threshold states, three lower and three upper. Other categories get no
  // event states from a numeric value.
  rec.Events = threshold ? 0x3F : 0;
  if (threshold) {
    rec.ThresholdDefn.IsAccessible = SAHPI_TRUE;
    rec.ThresholdDefn.Nonlinear = SAHPI_FALSE;
    SaHpiSensorThdMaskT mask = 0;
    // The lower three thresholds (0x07) are accessible only with a range minimum and the upper
    // three (0x38) only with a maximum. A sensor with both gets 0x3F, one with neither gets 0.
    if (format.Range.Flags & SAHPI_SRF_MIN) mask |= 0x07;
    if (format.Range.Flags & SAHPI_SRF_MAX) mask |= 0x38;
    rec.ThresholdDefn.ReadThold = mask;
    rec.ThresholdDefn.WriteThold = mask;
    // Threshold sensors need a poll to notice a crossing, so 0 is replaced by the default
    // interval. For other categories 0 stays and no interval is set below.
    if (pollingInterval == 0) pollingInterval = kAmbModbusDefaultPollMs;
  }
  // Must follow the block above, so that the range and the threshold masks are complete at this
  // point.
  UpdateThresholds();
  if (pollingInterval != 0) SetDefaultPollingInterval(pollingInterval);
}

// ---------------------------------------------------------------------------
// One register
// ---------------------------------------------------------------------------
cAmbModbusSensorSignal::cAmbModbusSensorSignal(cAmbModbusDevice& device, const std::string& name,
                                               uint32_t registerId, uint32_t group, SaHpiSensorTypeT sensorType,
                                               uint8_t rangeFlags, double minimum, double maximum, double scale,
                                               SaHpiEventCategoryT eventCategory, SaHpiSensorReadingTypeT readingType,
                                               SaHpiSensorUnitsT baseUnits, SaHpiSensorUnitsT modifierUnits,
                                               SaHpiSensorModUnitUseT modifierUse, bool percentage,
                                               uint32_t pollingInterval, bool cyclic)
    : cAmbModbusSignal(device, name, registerId, scale, group) {
  Cyclic = cyclic;
  SetUpValueSensor(sensorType, rangeFlags, minimum, maximum, eventCategory, readingType, baseUnits, modifierUnits,
                   modifierUse, percentage, pollingInterval);
}

// Reads one register, through the cache, and converts it with Scale and Bias. A null reading
// yields state 0 without any access to the device. When the read fails the reading stays
// unsupported, the call still returns SA_OK, and EvaluateReading gets the unsupported reading.
SaErrorT cAmbModbusSensorSignal::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  if (state != nullptr) *state = 0;
  if (reading == nullptr) return SA_OK;
  NotSupported(reading);
  uint16_t raw = 0;
  const SaHpiSensorDataFormatT& format = SensorRec().DataFormat;
  if (format.IsSupported && GetRawValue(raw)) {
    // The reading type decides the sign: UINT64 takes the word as unsigned, the other types as
    // two's complement. With scale 0.1 and bias 0, 0xFFFF gives 6553.5, stored as 6553, for UINT64
    // but -0.1 for FLOAT64.
    const double value = format.ReadingType == SAHPI_SENSOR_READING_TYPE_UINT64
                             ? static_cast<double>(raw) * Scale + Bias
                             : static_cast<double>(static_cast<int16_t>(raw)) * Scale + Bias;
    const SaErrorT err = FillReading(*reading, format.ReadingType, value);
    if (err != SA_OK) return err;
  }
  if (state != nullptr) EvaluateReading(reading, state);
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Register range as event states
// ---------------------------------------------------------------------------
cAmbModbusRangeSensorSignal::cAmbModbusRangeSensorSignal(cAmbModbusDevice& device, const std::string& name,
                                                         uint32_t firstRegister, uint32_t lastRegister,
                                                         uint32_t group, SaHpiSensorTypeT sensorType,
                                                         SaHpiEventCategoryT eventCategory, uint32_t pollingInterval,
                                                         bool cyclic)
    : cAmbModbusSignal(device, name, firstRegister, 1, group), LastRegister(lastRegister) {
  Cyclic = cyclic;
  SaHpiSensorRecT& rec = SensorRec();
  rec.Type = sensorType;
  rec.Category = eventCategory;
  rec.EnableCtrl = SAHPI_TRUE;
  rec.EventCtrl = SAHPI_SEC_PER_EVENT;
  rec.DataFormat.IsSupported = SAHPI_FALSE;
  // At least two registers are needed. With an equal or reversed pair Values stays empty, and the
  // sensor has no events and reports state 0.
  if (firstRegister < lastRegister) {
    const size_t n = static_cast<size_t>(lastRegister) - firstRegister + 1;
    Values.assign(n, 0);
    rec.Events = LowBits(n);
    AssertEventMask = LowBits(n);
    // Deassertion is enabled from three registers on: three give 0x7 for both masks, two give 0x3
    // for assertion and 0 for deassertion.
    DeassertEventMask = n > 2 ? LowBits(n) : 0;
    // Severities of the sensor's user type; states it does not name are major.
    uint32_t type = sensorType;
    std::vector<SaHpiSeverityT> severities;
    AmbSensorUserTypeList().GetSensorUserType(&type, nullptr, nullptr, &severities, nullptr);
    for (size_t i = 0; i < std::min<size_t>(n, kStates); ++i) {
      // The lookup receives type by pointer and can change it. The severities count only if it
      // still holds the requested sensor type.
      Severities[i] = (type == sensorType && i < severities.size()) ? severities[i] : SAHPI_MAJOR;
    }
  } else {
    rec.Events = 0;
    AssertEventMask = 0;
    DeassertEventMask = 0;
  }
  SetDefaultPollingInterval(pollingInterval != 0 ? pollingInterval : kAmbModbusDefaultPollMs);
}

// Takes a block that starts at the first register. Surplus values are dropped. A short block
// updates the leading registers but leaves ReadTime alone, so it does not count as a complete
// read.
void cAmbModbusRangeSensorSignal::StoreValues(const uint16_t* values, size_t count, uint64_t now) {
  std::copy_n(values, std::min(count, Values.size()), Values.begin());
  if (count >= Values.size()) ReadTime = now;
}

// Maps each stored register to one event state, set when the register is non-zero: values {0, 5,
// 1} give 0x6. The device is not accessed here, and before the first StoreValues the zeros from
// the constructor give state 0.
SaErrorT cAmbModbusRangeSensorSignal::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  NotSupported(reading);
  if (state == nullptr) return SA_OK;
  *state = 0;
  for (size_t i = 0; i < std::min<size_t>(Values.size(), kStates); ++i) {
    if (Values[i] != 0) *state |= static_cast<SaHpiEventStateT>(1u << i);
  }
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Long word and single float
// ---------------------------------------------------------------------------
cAmbModbusLongWordSensorSignal::cAmbModbusLongWordSensorSignal(
    cAmbModbusDevice& device, const std::string& name, uint32_t registerId, uint32_t group,
    SaHpiSensorTypeT sensorType, uint8_t rangeFlags, double minimum, double maximum, double scale,
    SaHpiEventCategoryT eventCategory, SaHpiSensorReadingTypeT readingType, SaHpiSensorUnitsT baseUnits,
    SaHpiSensorUnitsT modifierUnits, SaHpiSensorModUnitUseT modifierUse, bool percentage, uint32_t pollingInterval,
    bool cyclic)
    : cAmbModbusRangeSensorSignal(device, name, registerId, registerId + 1, group, sensorType, eventCategory,
                                  pollingInterval, cyclic) {
  // The range constructor was given scale 1, so the real one is set here, before SetUpValueSensor
  // derives the resolution from it.
  Scale = AmbModbusCheckedScale(scale, name);
  SetUpValueSensor(sensorType, rangeFlags, minimum, maximum, eventCategory, readingType, baseUnits, modifierUnits,
                   modifierUse, percentage, eventCategory == SAHPI_EC_THRESHOLD ? pollingInterval : 0);
  // SetUpValueSensor was passed 0 for categories other than threshold, so a given interval is
  // applied here. With 0 the default chosen by the range constructor stays in force.
  if (pollingInterval != 0) SetDefaultPollingInterval(pollingInterval);
  // The range constructor enabled an event for each of the two registers. Here they are halves of
  // one number, so those masks must go.
  AssertEventMask = 0;
  DeassertEventMask = 0;
}

// Joins the two stored registers into 32 bits; false until a complete block has been stored.
// Registers 0x0001, 0x86A0 give 0x000186A0 = 100000, or 0x86A00001 with LowWordFirst.
bool cAmbModbusLongWordSensorSignal::Word(uint32_t& value) const {
  if (Values.size() < 2 || ReadTime == 0) return false;
  const uint32_t high = LowWordFirst ? Values[1] : Values[0];
  const uint32_t low = LowWordFirst ? Values[0] : Values[1];
  value = (high << 16) | low;
  return true;
}

// Converts the stored pair of registers without accessing the device. A null reading or a missing
// word ends with state 0 and SA_OK, before any evaluation.
SaErrorT cAmbModbusLongWordSensorSignal::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  if (state != nullptr) *state = 0;
  if (reading == nullptr) return SA_OK;
  NotSupported(reading);
  const SaHpiSensorDataFormatT& format = SensorRec().DataFormat;
  uint32_t word = 0;
  if (format.IsSupported && !Values.empty()) {
    // Nothing stored yet: no reading and no threshold to judge.
    if (!Word(word)) return SA_OK;
    // Only INT64 takes the word as signed here; FLOAT64 is unsigned, unlike in the single-register
    // sensor. 0xFFFFFFFE with scale 1 and bias 0 gives -2 as INT64 and 4294967294 otherwise. A
    // double holds every 32-bit integer exactly.
    const double value = format.ReadingType == SAHPI_SENSOR_READING_TYPE_INT64
                             ? static_cast<double>(static_cast<int32_t>(word)) * Scale + Bias
                             : static_cast<double>(word) * Scale + Bias;
    const SaErrorT err = FillReading(*reading, format.ReadingType, value);
    if (err != SA_OK) return err;
  }
  if (state != nullptr) EvaluateReading(reading, state);
  return SA_OK;
}

cAmbModbusSingleFloatSensorSignal::cAmbModbusSingleFloatSensorSignal(
    cAmbModbusDevice& device, const std::string& name, uint32_t registerId, uint32_t group,
    SaHpiSensorTypeT sensorType, uint8_t rangeFlags, double minimum, double maximum, double resolution,
    SaHpiEventCategoryT eventCategory, SaHpiSensorUnitsT baseUnits, SaHpiSensorUnitsT modifierUnits,
    SaHpiSensorModUnitUseT modifierUse, bool percentage, uint32_t pollingInterval, bool cyclic)
    : cAmbModbusLongWordSensorSignal(device, name, registerId, group, sensorType, rangeFlags, minimum, maximum, 1,
                                     eventCategory, SAHPI_SENSOR_READING_TYPE_FLOAT64, baseUnits, modifierUnits,
                                     modifierUse, percentage, pollingInterval, cyclic) {
  // Replaces the resolution that the base constructor derived from its scale of 1. A value that is
  // not finite is stored as 0.
  Extended.Value1 = std::isfinite(resolution) ? resolution : 0;
}

// Takes the 32 bits as the float's own bit pattern, so 0x41C80000 reads 25.0. Scale and Bias are
// not applied.
SaErrorT cAmbModbusSingleFloatSensorSignal::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  if (state != nullptr) *state = 0;
  if (reading == nullptr) return SA_OK;
  NotSupported(reading);
  uint32_t word = 0;
  if (SensorRec().DataFormat.IsSupported && !Values.empty()) {
    if (!Word(word)) return SA_OK;
    float f = 0;
    static_assert(sizeof f == sizeof word);
    // Copying the bytes keeps the bit pattern; a cast would convert the integer's value, and
    // access through a float pointer would break the aliasing rules.
    std::memcpy(&f, &word, sizeof f);
    FillReading(*reading, SAHPI_SENSOR_READING_TYPE_FLOAT64, static_cast<double>(f));
  }
  if (state != nullptr) EvaluateReading(reading, state);
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Bit fields
// ---------------------------------------------------------------------------
cAmbModbusBitmaskSensorSignal::cAmbModbusBitmaskSensorSignal(cAmbModbusDevice& device, const std::string& name,
                                                             uint32_t registerId, uint32_t group, bool binary,
                                                             uint32_t firstBit, uint32_t lastBit,
                                                             SaHpiSensorTypeT sensorType,
                                                             SaHpiEventCategoryT eventCategory,
                                                             SaHpiSeverityT severity, uint32_t pollingInterval,
                                                             bool cyclic)
    : cAmbModbusSignal(device, name, registerId, 1, group), Binary(binary) {
  Cyclic = cyclic;
  // Bit numbers count from 1, with 0 for not given. Neither given means bits 1 to 16, only the
  // first means that single bit, and only the last means bits 1 up to it.
  const bool firstGiven = firstBit != 0;
  FirstBit = firstGiven ? firstBit : 1;
  LastBit = lastBit != 0 ? lastBit : (firstGiven ? FirstBit : 16);
  const uint32_t count = FirstBit <= LastBit ? LastBit - FirstBit + 1 : 0;
  // The mask is aligned to bit 0 and applies after the field has been shifted down: bits 3 to 6
  // give a count of 4 and the mask 0x0F. A reversed range gives count 0 and an empty mask.
  BitMask = static_cast<uint16_t>(LowBits(count));
  SaHpiSensorRecT& rec = SensorRec();
  rec.Type = sensorType;
  rec.Category = eventCategory;
  rec.EnableCtrl = SAHPI_TRUE;
  rec.EventCtrl = SAHPI_SEC_PER_EVENT;
  rec.DataFormat.IsSupported = SAHPI_FALSE;
  if (binary) {
    // A binary sensor has two states, bit 0 for clear and bit 1 for set. Only the set state raises
    // events, both when it comes and when it goes.
    rec.Events = 0x3;
    AssertEventMask = 0x2;
    DeassertEventMask = 0x2;
    Severities[0] = SAHPI_OK;
    Severities[1] = severity;
  } else if (count != 0) {
    rec.Events = BitMask;
    AssertEventMask = BitMask;
    DeassertEventMask = 0;
    for (uint32_t i = 0; i < std::min<uint32_t>(count, kStates); ++i) Severities[i] = severity;
  } else {
    rec.Events = 0;
    AssertEventMask = 0;
    DeassertEventMask = 0;
  }
  SetDefaultPollingInterval(pollingInterval != 0 ? pollingInterval : kAmbModbusDefaultPollMs);
}

namespace {
// The register shifted so that `firstBit` (1 = least significant) is bit 0.
uint32_t Field(uint16_t raw, uint32_t firstBit) { return firstBit - 1 < 16 ? static_cast<uint32_t>(raw) >> (firstBit - 1) : 0; }
}  // namespace

// Reads the register through the cache and reports the field as states. For bits 3 to 6, 0x0034 is
// shifted to 0x0D and masked with 0x0F, so states 0, 2 and 3 are set. After a failed read the
// state is 0, which a binary sensor can be told apart by, since its clear state is 0x1.
SaErrorT cAmbModbusBitmaskSensorSignal::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  NotSupported(reading);
  if (state == nullptr) return SA_OK;
  *state = 0;
  uint16_t raw = 0;
  if (!GetRawValue(raw)) return SA_OK;
  const uint32_t field = Field(raw, FirstBit);
  if (Binary) {
    // A binary field wider than one bit counts as set when any of its bits is set.
    const bool set = FirstBit == LastBit ? (field & 1) != 0 : (field & BitMask) != 0;
    *state = set ? 0x2 : 0x1;
  } else {
    *state = static_cast<SaHpiEventStateT>(BitMask & field);
  }
  return SA_OK;
}

cAmbModbusDiscreteSensorSignal::cAmbModbusDiscreteSensorSignal(cAmbModbusDevice& device, const std::string& name,
                                                               uint32_t registerId, uint32_t group, uint32_t firstBit,
                                                               uint32_t lastBit,
                                                               const std::vector<uint16_t>& stateValues,
                                                               SaHpiSensorTypeT sensorType,
                                                               SaHpiEventCategoryT eventCategory,
                                                               SaHpiSeverityT severity, uint32_t pollingInterval,
                                                               bool cyclic)
    : cAmbModbusBitmaskSensorSignal(device, name, registerId, group, false, firstBit, lastBit, sensorType,
                                    eventCategory, severity, pollingInterval, cyclic),
      StateValues(stateValues.begin(), stateValues.begin() + std::min<size_t>(stateValues.size(), kStates)) {
  // From here BitMask covers one bit for each listed value, no longer the bits of the field.
  // GetSensorReading therefore works out the field width again from FirstBit and LastBit.
  const size_t m = StateValues.size();
  BitMask = static_cast<uint16_t>(LowBits(m));
  SensorRec().Events = BitMask;
  AssertEventMask = BitMask;
  DeassertEventMask = 0;
  for (size_t i = 0; i < m; ++i) Severities[i] = severity;
}

// Compares the field with the listed values and sets the state at the index of the match. With
// bits 1 to 4 and values {0, 1, 5}, a register of 0x0035 gives 5 and state 0x4. No match or a
// failed read gives 0.
SaErrorT cAmbModbusDiscreteSensorSignal::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  NotSupported(reading);
  if (state == nullptr) return SA_OK;
  *state = 0;
  uint16_t raw = 0;
  if (!GetRawValue(raw)) return SA_OK;
  uint32_t value = raw;
  // With a reversed bit range the whole register is compared. The width check avoids a shift by 32
  // or more, which would be undefined.
  if (FirstBit <= LastBit) {
    const uint32_t width = LastBit - FirstBit + 1;
    value = Field(raw, FirstBit) & (width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1);
  }
  for (size_t i = 0; i < StateValues.size(); ++i) {
    if (static_cast<uint16_t>(value) == StateValues[i]) {
      *state = static_cast<SaHpiEventStateT>(1u << i);
      // The first match wins, so a value listed twice reports its lower state and just one state
      // is set.
      break;
    }
  }
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Register sets
// ---------------------------------------------------------------------------
cAmbModbusRegisterSetSensorSignal::cAmbModbusRegisterSetSensorSignal(
    cAmbModbusDevice& device, const std::string& name, uint32_t registerCount, const uint32_t* registerIds,
    uint32_t group, SaHpiSensorTypeT sensorType, uint8_t rangeFlags, double minimum, double maximum, double scale,
    SaHpiEventCategoryT eventCategory, SaHpiSensorReadingTypeT readingType, SaHpiSensorUnitsT baseUnits,
    SaHpiSensorUnitsT modifierUnits, SaHpiSensorModUnitUseT modifierUse, bool percentage, uint32_t pollingInterval,
    bool cyclic)
    : cAmbModbusSensorSignal(device, name, kAmbModbusNoRegister, group, sensorType, rangeFlags, minimum, maximum,
                             scale, eventCategory, readingType, baseUnits, modifierUnits, modifierUse, percentage,
                             pollingInterval, cyclic),
      Registers(SortedUnique(registerCount, registerIds)) {
  // The base is constructed before Registers exists, hence the placeholder id passed to it; the
  // lowest register of the set replaces it here. An empty set keeps the placeholder and gets group
  // 0.
  if (Registers.empty()) {
    Group = 0;
  } else {
    RegisterId = Registers.front();
  }
  // Values and m_stored run parallel to Registers: one index means the same register in all three.
  Values.assign(Registers.size(), 0);
  m_stored.assign(Registers.size(), false);
}

uint32_t cAmbModbusRegisterSetSensorSignal::GetFirstRegister() const {
  return Registers.empty() ? kAmbModbusNoRegister : Registers.front();
}

uint32_t cAmbModbusRegisterSetSensorSignal::GetLastRegister() const {
  return Registers.empty() ? kAmbModbusNoRegister : Registers.back();
}

// The index counts in the sorted list without duplicates, not in the order in which the registers
// were passed in. Outside it the result is kAmbModbusNoRegister.
uint32_t cAmbModbusRegisterSetSensorSignal::GetRegister(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= Registers.size()) return kAmbModbusNoRegister;
  return Registers[static_cast<size_t>(index)];
}

// Looks up a stored word and does not access the device. An id outside the set returns false and
// leaves value untouched. Whether the word has been stored yet is not checked; HasAllValues
// answers that. 0xFFFE gives -2 when signed and 65534 otherwise.
bool cAmbModbusRegisterSetSensorSignal::ReadModbusRegister(int32_t& value, int32_t registerId, bool isSigned) {
  eal_log(EAL_ZONE_INFO, "cAmbModbusRegisterSetSensorSignal::ReadModbusRegister: %x, %x\n",
          static_cast<unsigned>(registerId), isSigned ? 1u : 0u);
  const uint32_t id = static_cast<uint32_t>(registerId);
  uint16_t raw = 0;
  if (Registers.size() == 1 && Registers[0] == id) {
    raw = RawValue;
  } else {
    const auto it = std::lower_bound(Registers.begin(), Registers.end(), id);
    if (it == Registers.end() || *it != id) return false;
    raw = Values[static_cast<size_t>(it - Registers.begin())];
  }
  value = isSigned ? static_cast<int16_t>(raw) : static_cast<int32_t>(raw);
  return true;
}

// Stores the word of one register; ids outside the set are ignored.
void cAmbModbusRegisterSetSensorSignal::SetRegReading(uint32_t registerId, uint16_t value) {
  eal_log(EAL_ZONE_INFO, "cAmbModbusRegisterSetSensorSignal::SetRegReading: %x, %x\n", registerId,
          static_cast<unsigned>(value));
  const auto it = std::lower_bound(Registers.begin(), Registers.end(), registerId);
  if (it == Registers.end() || *it != registerId) return;
  const size_t index = static_cast<size_t>(it - Registers.begin());
  eal_log(EAL_ZONE_INFO, "cAmbModbusRegisterSetSensorSignal::SetRegReading: %d -> %x\n", static_cast<int>(index),
          static_cast<unsigned>(value));
  Values[index] = value;
  m_stored[index] = true;
  // A set of one register is read like a single register: keep both forms.
  if (Registers.size() == 1) StoreRaw(value, AmbModbusNowNs());
}

// Takes a contiguous block whose first word belongs to the lowest register of the set, and picks
// out the registers it needs. For the set {10, 12, 15} and four words, offsets 0 and 2 are stored;
// offset 5 lies past the block, so register 15 keeps its old value and mark.
void cAmbModbusRegisterSetSensorSignal::SetRegRangeReading(const uint16_t* block, size_t count) {
  if (Registers.empty() || block == nullptr) return;
  eal_log(EAL_ZONE_VERBOSE, "cAmbModbusRegisterSetSensorSignal::SetRegRangeReading: %d values: %x, %x\n",
          static_cast<int>(count), count > 0 ? block[0] : 0u, count > 1 ? block[1] : 0u);
  const uint32_t first = Registers.front();
  for (size_t i = 0; i < Registers.size(); ++i) {
    const size_t offset = Registers[i] - first;
    if (offset >= count) continue;
    eal_log(EAL_ZONE_VERBOSE, "cAmbModbusRegisterSetSensorSignal::SetRegRangeReading: %d -> %x (%d)\n",
            static_cast<int>(Registers[i]), static_cast<unsigned>(block[offset]), static_cast<int>(i));
    Values[i] = block[offset];
    m_stored[i] = true;
  }
}

// A single register can also arrive through StoreRaw, which sets ReadTime but not m_stored, so
// either counts. An empty set counts as complete, which lets an expression without registers be
// evaluated.
bool cAmbModbusRegisterSetSensorSignal::HasAllValues() const {
  if (Registers.size() == 1) return ReadTime != 0 || m_stored[0];
  return std::all_of(m_stored.begin(), m_stored.end(), [](bool b) { return b; });
}

// A plain set has no single number to report, so the reading stays unsupported; a derived class
// computes one from the stored words.
SaErrorT cAmbModbusRegisterSetSensorSignal::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  if (state != nullptr) *state = 0;
  NotSupported(reading);
  if (reading != nullptr && state != nullptr) EvaluateReading(reading, state);
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Expressions
// ---------------------------------------------------------------------------
cAmbModbusExpressionSensorSignal::cAmbModbusExpressionSensorSignal(
    cAmbModbusDevice& device, const std::string& name, const cAmbModbusSensorExpression& expression, uint32_t group,
    SaHpiSensorTypeT sensorType, uint8_t rangeFlags, double minimum, double maximum, double scale,
    SaHpiEventCategoryT eventCategory, SaHpiSensorReadingTypeT readingType, SaHpiSensorUnitsT baseUnits,
    SaHpiSensorUnitsT modifierUnits, SaHpiSensorModUnitUseT modifierUse, bool percentage, uint32_t pollingInterval,
    bool cyclic)
    : cAmbModbusExpressionSensorSignal(device, name, expression.Clone(), expression.ReferencedRegisters(), group,
                                       sensorType, rangeFlags, minimum, maximum, scale, eventCategory, readingType,
                                       baseUnits, modifierUnits, modifierUse, percentage, pollingInterval, cyclic) {}

// The public constructor delegates here so that the register list is built once and can supply
// both count and pointer. The base copies the list, so the caller's temporary need not outlive the
// call, and the signal owns its clone of the expression.
cAmbModbusExpressionSensorSignal::cAmbModbusExpressionSensorSignal(
    cAmbModbusDevice& device, const std::string& name, std::unique_ptr<cAmbModbusSensorExpression> copy,
    const std::vector<uint32_t>& registers, uint32_t group, SaHpiSensorTypeT sensorType, uint8_t rangeFlags,
    double minimum, double maximum, double scale, SaHpiEventCategoryT eventCategory,
    SaHpiSensorReadingTypeT readingType, SaHpiSensorUnitsT baseUnits, SaHpiSensorUnitsT modifierUnits,
    SaHpiSensorModUnitUseT modifierUse, bool percentage, uint32_t pollingInterval, bool cyclic)
    : cAmbModbusRegisterSetSensorSignal(device, name, static_cast<uint32_t>(registers.size()), registers.data(), group,
                                        sensorType, rangeFlags, minimum, maximum, scale, eventCategory, readingType,
                                        baseUnits, modifierUnits, modifierUse, percentage, pollingInterval, cyclic),
      m_expression(std::move(copy)) {}

// Evaluates the expression over the stored words once all registers have a value. The result is
// passed on in the type the expression chose, without Scale or Bias being applied here. A failed
// evaluation is logged and leaves the reading unsupported, yet the call returns SA_OK.
SaErrorT cAmbModbusExpressionSensorSignal::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  if (state != nullptr) *state = 0;
  if (reading == nullptr) return SA_OK;
  NotSupported(reading);
  if (SensorRec().DataFormat.IsSupported) {
    // Nothing stored yet: no reading and no threshold to judge.
    if (!HasAllValues() || !m_expression) return SA_OK;
    SaHpiSensorReadingT result{};
    if (m_expression->Evaluate(*this, result)) {
      *reading = result;
      // This conversion serves the log line only; the reading keeps its full 64-bit integer.
      double shown = 0;
      switch (result.Type) {
        case SAHPI_SENSOR_READING_TYPE_INT64:
          shown = static_cast<double>(result.Value.SensorInt64);
          break;
        case SAHPI_SENSOR_READING_TYPE_UINT64:
          shown = static_cast<double>(result.Value.SensorUint64);
          break;
        default:
          shown = result.Value.SensorFloat64;
          break;
      }
      eal_log(EAL_ZONE_INFO, "cAmbModbusExpressionSensorSignal::GetSensorReading: result=%lf\n", shown);
    } else {
      eal_log(EAL_ZONE_ERROR, "cAmbModbusExpressionSensorSignal::GetSensorReading: Cannot evaluate expression\n");
      NotSupported(reading);
    }
  }
  if (state != nullptr) EvaluateReading(reading, state);
  return SA_OK;
}
