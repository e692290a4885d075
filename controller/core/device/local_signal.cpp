/*
 * Turns a sensor's raw reading into a corrected value and into threshold event bits. ReadValue
 * drives the path: the driver's GetSensorReading fills the reading, then offset and step are
 * applied, and EvaluateReading passes the result to EvaluateThresholds, which updates
 * CurrentEventState. UpdateThresholds derives the starting thresholds from the signal's RDR, and
 * Initialize puts the signal back on its recorded defaults. The reading arithmetic at the top
 * keeps equal integer types exact and falls back to double for mixed types. The driver hooks here
 * report that reading or setting is unsupported until a subclass overrides them.
 */
#include "common/hpi_text.h"
#include "controller/core/device/local_signal.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

bool IsNumber(const SaHpiSensorReadingT& r) {
  return r.Type == SAHPI_SENSOR_READING_TYPE_INT64 || r.Type == SAHPI_SENSOR_READING_TYPE_UINT64 ||
         r.Type == SAHPI_SENSOR_READING_TYPE_FLOAT64;
}

// Integers beyond 2^53 can lose low digits here, so callers use it for mixed types and handle
// equal types directly. A reading that is not a number counts as 0.0.
double AsDouble(const SaHpiSensorReadingT& r) {
  switch (r.Type) {
    case SAHPI_SENSOR_READING_TYPE_INT64:
      return static_cast<double>(r.Value.SensorInt64);
    case SAHPI_SENSOR_READING_TYPE_UINT64:
      return static_cast<double>(r.Value.SensorUint64);
    case SAHPI_SENSOR_READING_TYPE_FLOAT64:
      return r.Value.SensorFloat64;
    default:
      return 0.0;
  }
}

int CompareDoubles(double a, double b) {
  if (std::fabs(a - b) < 1e-6) return 0;
  return a < b ? -1 : 1;
}

// Compares instead of subtracting, because a difference of two INT64 values could overflow.
template <class T>
int Compare3(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

SaHpiSensorReadingT Combine(const SaHpiSensorReadingT& t, const SaHpiSensorReadingT& h, bool add) {
  // Starting from a copy of t keeps its other fields, such as IsSupported, in the result.
  SaHpiSensorReadingT r = t;
  if (t.Type == h.Type) {
    switch (t.Type) {
      case SAHPI_SENSOR_READING_TYPE_INT64: {
        // Signed overflow is undefined in C++, so the sum is formed in unsigned arithmetic, where
        // it wraps.
        uint64_t a = static_cast<uint64_t>(t.Value.SensorInt64), b = static_cast<uint64_t>(h.Value.SensorInt64);
        r.Value.SensorInt64 = static_cast<int64_t>(add ? a + b : a - b);
        break;
      }
      case SAHPI_SENSOR_READING_TYPE_UINT64:
        r.Value.SensorUint64 = add ? t.Value.SensorUint64 + h.Value.SensorUint64
                                   : t.Value.SensorUint64 - h.Value.SensorUint64;
        break;
      case SAHPI_SENSOR_READING_TYPE_FLOAT64:
        r.Value.SensorFloat64 = add ? t.Value.SensorFloat64 + h.Value.SensorFloat64
                                    : t.Value.SensorFloat64 - h.Value.SensorFloat64;
        break;
      // Two readings of the same non-numeric type leave t unchanged.
      default:
        break;
    }
    return r;
  }
  double a = AsDouble(t), b = AsDouble(h);
  // Clears the whole union first, so that no bytes of t's old value stay beside the double.
  std::memset(&r.Value, 0, sizeof(r.Value));
  r.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
  r.Value.SensorFloat64 = add ? a + b : a - b;
  return r;
}

// Stands in for a range limit that the RDR does not give; see UpdateThresholds.
SaHpiSensorReadingT TypeExtreme(SaHpiSensorReadingTypeT type, bool lowest) {
  SaHpiSensorReadingT r{};
  r.Type = type;
  switch (type) {
    case SAHPI_SENSOR_READING_TYPE_INT64:
      r.Value.SensorInt64 = lowest ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
      break;
    case SAHPI_SENSOR_READING_TYPE_UINT64:
      r.Value.SensorUint64 = lowest ? 0 : std::numeric_limits<uint64_t>::max();
      break;
    case SAHPI_SENSOR_READING_TYPE_FLOAT64:
      // lowest() is the most negative double; min() would be the smallest positive one.
      r.Value.SensorFloat64 = lowest ? std::numeric_limits<double>::lowest() : std::numeric_limits<double>::max();
      break;
    default:
      break;  // no numeric extreme: zero
  }
  return r;
}

// Ties a threshold field to its event-state bit, so that one loop can treat all severities alike.
// kLower uses the same type.
struct UpperRow {
  SaHpiSensorReadingT SaHpiSensorThresholdsT::*member;
  SaHpiEventStateT bit;
};
constexpr UpperRow kUpper[] = {{&SaHpiSensorThresholdsT::UpCritical, SAHPI_ES_UPPER_CRIT},
                               {&SaHpiSensorThresholdsT::UpMajor, SAHPI_ES_UPPER_MAJOR},
                               {&SaHpiSensorThresholdsT::UpMinor, SAHPI_ES_UPPER_MINOR}};
constexpr UpperRow kLower[] = {{&SaHpiSensorThresholdsT::LowCritical, SAHPI_ES_LOWER_CRIT},
                               {&SaHpiSensorThresholdsT::LowMajor, SAHPI_ES_LOWER_MAJOR},
                               {&SaHpiSensorThresholdsT::LowMinor, SAHPI_ES_LOWER_MINOR}};

}  // namespace

int CompareReadings(const SaHpiSensorReadingT& a, const SaHpiSensorReadingT& b) {
  if (!IsNumber(a) || !IsNumber(b)) return -2;
  // Equal integer types are compared without conversion, so 2^53 and 2^53 + 1 still differ; as
  // doubles they would be equal.
  if (a.Type == b.Type) {
    switch (a.Type) {
      case SAHPI_SENSOR_READING_TYPE_INT64:
        return Compare3(a.Value.SensorInt64, b.Value.SensorInt64);
      case SAHPI_SENSOR_READING_TYPE_UINT64:
        return Compare3(a.Value.SensorUint64, b.Value.SensorUint64);
      // IsNumber has already ruled out the other types, so this is FLOAT64.
      default:
        return CompareDoubles(a.Value.SensorFloat64, b.Value.SensorFloat64);
    }
  }
  return CompareDoubles(AsDouble(a), AsDouble(b));
}

SaHpiSensorReadingT AddReadings(const SaHpiSensorReadingT& t, const SaHpiSensorReadingT& h) {
  return Combine(t, h, true);
}

SaHpiSensorReadingT SubtractReadings(const SaHpiSensorReadingT& t, const SaHpiSensorReadingT& h) {
  return Combine(t, h, false);
}

void AmbSetTextBuffer(SaHpiTextBufferT& buffer, const std::string& text) {
  // The length is cut before it is narrowed to the 8-bit DataLength.
  size_t n = text.size() > SAHPI_MAX_TEXT_BUFFER_LENGTH ? SAHPI_MAX_TEXT_BUFFER_LENGTH : text.size();
  buffer.DataType = SAHPI_TL_TYPE_TEXT;
  buffer.Language = SAHPI_LANG_ENGLISH;
  buffer.DataLength = static_cast<SaHpiUint8T>(n);
  // Clears the rest of the buffer, so a shorter text leaves no tail of a longer one behind.
  std::memset(buffer.Data, 0, sizeof(buffer.Data));
  std::memcpy(buffer.Data, text.data(), n);
}

cAmbLocalSignal::cAmbLocalSignal(cAmbLocalDevice* owner) : Owner(owner) {
  Extended.Length = sizeof(AmbHpiExtendedSensorRdrT);
}

std::string cAmbLocalSignal::Name() const {
  return HpiTextBufferString(Rdr.IdString);
}

void cAmbLocalSignal::SetName(const std::string& name) { AmbSetTextBuffer(Rdr.IdString, name); }

void cAmbLocalSignal::SetPollingInterval(uint32_t ms) { PollingInterval = ms; }

// Sets the current interval as well, replacing one set earlier through SetPollingInterval.
// Initialize later returns to this default.
void cAmbLocalSignal::SetDefaultPollingInterval(uint32_t ms) {
  DefaultPollingInterval = ms;
  PollingInterval = ms;
}

void cAmbLocalSignal::SetEnable(bool enable) { Enabled = enable; }

void cAmbLocalSignal::UpdateThresholds() {
  // Everything is wiped first, hysteresis included, so after an early return no threshold counts
  // as supported.
  Thresholds = SaHpiSensorThresholdsT{};
  if (!IsSensor()) return;
  const SaHpiSensorRecT& rec = SensorRec();
  if (!rec.ThresholdDefn.IsAccessible || !rec.DataFormat.IsSupported) return;
  const SaHpiSensorRangeT& range = rec.DataFormat.Range;
  // A missing range flag is replaced by the limit of the type. An INT64 sensor with only
  // SAHPI_SRF_MAX and Max 100 gets INT64_MIN for its lower thresholds and 100 for its upper ones.
  SaHpiSensorReadingT lower = (range.Flags & SAHPI_SRF_MIN) ? range.Min : TypeExtreme(rec.DataFormat.ReadingType, true);
  SaHpiSensorReadingT upper = (range.Flags & SAHPI_SRF_MAX) ? range.Max : TypeExtreme(rec.DataFormat.ReadingType, false);
  const SaHpiSensorThdMaskT read = rec.ThresholdDefn.ReadThold;
  // An unreadable threshold still gets a value, but with IsSupported false EvaluateThresholds does
  // not let it raise its bit.
  auto set = [&](SaHpiSensorReadingT& t, const SaHpiSensorReadingT& tmpl, SaHpiSensorThdMaskT bit) {
    t = tmpl;
    t.IsSupported = (read & bit) ? SAHPI_TRUE : SAHPI_FALSE;
  };
  set(Thresholds.LowCritical, lower, SAHPI_STM_LOW_CRIT);
  set(Thresholds.LowMajor, lower, SAHPI_STM_LOW_MAJOR);
  set(Thresholds.LowMinor, lower, SAHPI_STM_LOW_MINOR);
  set(Thresholds.UpCritical, upper, SAHPI_STM_UP_CRIT);
  set(Thresholds.UpMajor, upper, SAHPI_STM_UP_MAJOR);
  set(Thresholds.UpMinor, upper, SAHPI_STM_UP_MINOR);
  // The index is the bit number of the event state: 0 to 2 are lower minor, major and critical, 3
  // to 5 the upper ones.
  Severities[0] = SAHPI_MINOR;  // lower minor
  Severities[3] = SAHPI_MINOR;  // upper minor
  Severities[1] = SAHPI_MAJOR;
  Severities[4] = SAHPI_MAJOR;
  Severities[2] = SAHPI_CRITICAL;
  Severities[5] = SAHPI_CRITICAL;
}

SaErrorT cAmbLocalSignal::GetSensorReading(SaHpiSensorReadingT*, SaHpiEventStateT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbLocalSignal::GetControlValue(SaHpiCtrlModeT*, SaHpiCtrlStateT*) { return SA_ERR_HPI_UNSUPPORTED_API; }

bool cAmbLocalSignal::ReadControlBusWords(uint16_t*, int) { return false; }

SaErrorT cAmbLocalSignal::ControlValueFromBusWords(const uint16_t*, SaHpiCtrlModeT*, SaHpiCtrlStateT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

SaErrorT cAmbLocalSignal::ControlValueFromRead(bool read, const uint16_t* words, SaHpiCtrlModeT* mode,
                                               SaHpiCtrlStateT* state) {
  if (read) return ControlValueFromBusWords(words, mode, state);
  // The mode is filled in although the call fails; the state is not written.
  if (mode != nullptr) *mode = CtrlRec().DefaultMode.Mode;
  return SA_ERR_HPI_INTERNAL_ERROR;
}

SaErrorT cAmbLocalSignal::SetControlValue(SaHpiCtrlModeT, const SaHpiCtrlStateT&) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}

// Hysteresis makes a bit outlast the crossing that raised it. With UpMajor 80 and a positive
// hysteresis of 5, a reading of 80 sets the bit, 77 leaves it as it was and 74 clears it. With
// LowMinor 10 and a negative hysteresis of 2, 10 sets the bit, 12 keeps it and 13 clears it.
void cAmbLocalSignal::EvaluateThresholds(const SaHpiSensorReadingT& r) {
  // Starts from the previous state, because inside the hysteresis band the old bit decides. Bits
  // other than the six threshold bits pass through unchanged.
  SaHpiEventStateT s = CurrentEventState;
  const bool ph = Thresholds.PosThdHysteresis.IsSupported;
  const bool nh = Thresholds.NegThdHysteresis.IsSupported;
  for (const UpperRow& row : kUpper) {
    const SaHpiSensorReadingT& t = Thresholds.*row.member;
    if (t.IsSupported && CompareReadings(r, t) >= 0) {
      s |= row.bit;
    } else if (!ph) {
      // With hysteresis, clearing is left to the second pass, which knows the wider limit.
      s &= static_cast<SaHpiEventStateT>(~row.bit);
    }
  }
  for (const UpperRow& row : kLower) {
    const SaHpiSensorReadingT& t = Thresholds.*row.member;
    if (t.IsSupported && CompareReadings(r, t) <= 0) {
      s |= row.bit;
    } else if (!nh) {
      s &= static_cast<SaHpiEventStateT>(~row.bit);
    }
  }
  if (ph) {
    for (const UpperRow& row : kUpper) {
      const SaHpiSensorReadingT& t = Thresholds.*row.member;
      // Also clears the bit of an unsupported threshold, which the first pass left alone.
      if (!(t.IsSupported && CompareReadings(r, SubtractReadings(t, Thresholds.PosThdHysteresis)) >= 0)) {
        s &= static_cast<SaHpiEventStateT>(~row.bit);
      }
    }
  }
  if (nh) {
    for (const UpperRow& row : kLower) {
      const SaHpiSensorReadingT& t = Thresholds.*row.member;
      if (!(t.IsSupported && CompareReadings(r, AddReadings(t, Thresholds.NegThdHysteresis)) <= 0)) {
        s &= static_cast<SaHpiEventStateT>(~row.bit);
      }
    }
  }
  CurrentEventState = s;
}

void cAmbLocalSignal::EvaluateReading(const SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  if (reading == nullptr || state == nullptr || !IsSensor()) return;
  // With delays active the caller gets the filtered state, and this reading does not touch
  // CurrentEventState.
  if (DelaysActive) {
    *state = FilteredEventState;
    return;
  }
  // Without a number the last computed state stands.
  if (reading->IsSupported) EvaluateThresholds(*reading);
  FilteredEventState = CurrentEventState;
  *state = CurrentEventState;
}

SaErrorT cAmbLocalSignal::ReadValue(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  SaErrorT err = GetSensorReading(reading, state);
  if (err != SA_OK || reading == nullptr) return err;
  // Returns before any evaluation, so the state bits that a driver set for a discrete sensor reach
  // the caller unchanged.
  if (!reading->IsSupported) return SA_OK;
  if (ReadingOffset != 0) {
    switch (reading->Type) {
      case SAHPI_SENSOR_READING_TYPE_INT64:
      case SAHPI_SENSOR_READING_TYPE_UINT64: {
        // Integer readings take the whole part of the offset: 2.7 adds 2 and -2.7 adds -2. The
        // clamps must come before the cast, since converting an out-of-range double to int32_t is
        // undefined.
        double o = std::trunc(ReadingOffset);
        if (!(o >= std::numeric_limits<int32_t>::min())) o = std::numeric_limits<int32_t>::min();  // also NaN
        if (o > std::numeric_limits<int32_t>::max()) o = std::numeric_limits<int32_t>::max();
        // Sign extension lets one unsigned addition serve both types: an offset of -3 becomes 2^64
        // - 3, and 10 plus that wraps to 7.
        const uint64_t add = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(o)));
        if (reading->Type == SAHPI_SENSOR_READING_TYPE_INT64) {
          reading->Value.SensorInt64 =
              static_cast<int64_t>(static_cast<uint64_t>(reading->Value.SensorInt64) + add);
        } else {
          reading->Value.SensorUint64 += add;
        }
        break;
      }
      case SAHPI_SENSOR_READING_TYPE_FLOAT64:
        reading->Value.SensorFloat64 += ReadingOffset;
        break;
      default:
        break;
    }
  }
  // Rounds to the nearest multiple of the step after the offset is added: 23.37 with step 0.5
  // gives 46.74, then 47, then 23.5. A step of zero or a non-finite one turns rounding off.
  const double step = Extended.Value1;
  if (reading->Type == SAHPI_SENSOR_READING_TYPE_FLOAT64 && step != 0 && std::isfinite(step)) {
    reading->Value.SensorFloat64 = std::round(reading->Value.SensorFloat64 / step) * step;
  }
  // Comes last, so that thresholds are compared with the value the caller sees.
  if (state != nullptr) EvaluateReading(reading, state);
  return SA_OK;
}

bool cAmbLocalSignal::HasStateDelays() const {
  for (int i = 0; i < kStates; ++i) {
    if (AssertionDelays[i] != 0 || DeassertionDelays[i] != 0) return true;
  }
  return false;
}

// Relies on the Default... fields having been filled in beforehand; RestoreDeviceSensorsFromConfig
// records the type, category and severities there before it applies stored settings.
void cAmbLocalSignal::Initialize() {
  SetEnable(true);
  EventsEnabled = true;
  AssertEventMask = 0xFFFF;
  DeassertEventMask = 0xFFFF;
  for (int i = 0; i < kStates; ++i) {
    // Must compare before the next line overwrites the severity. Bits add up in the mask and are
    // not cleared here.
    if (Severities[i] != DefaultSeverities[i]) SeverityChangedMask |= static_cast<SaHpiEventStateT>(1u << i);
    Severities[i] = DefaultSeverities[i];
  }
  // Drops changed thresholds and hysteresis. For accessible thresholds it also sets severities 0
  // to 5 again, over the defaults just copied.
  UpdateThresholds();
  SetPollingInterval(DefaultPollingInterval);
  DelaysActive = false;
  AssertionDelayCount = 0;
  for (int i = 0; i < kStates; ++i) {
    AssertionDelays[i] = 0;
    DeassertionDelays[i] = 0;
  }
  if (IsSensor()) {
    // Zero means that no default was recorded, so the current type stays.
    if (DefaultSensorType != 0) SensorRec().Type = DefaultSensorType;
    if (DefaultEventCategory != 0) SensorRec().Category = DefaultEventCategory;
  }
}
