/*
 * Turns HPI sensor data into the numbers, names and threshold sets that sensor resources show.
 * What the RDR holds, such as units, range bounds, accuracy and type, is answered from the copy
 * kept in the object, while readings, thresholds and event states come from controller calls.
 * GetReading and GetIntegerReading both go through ReadSensor, which shares recent results between
 * threads in held_ and then leaves the conversion to the caller. Two locks serve this: readMutex_
 * is held across the controller call and heldMutex_ only while held_ is searched or changed, taken
 * in that order when both are needed.
 */
#include "redfish/backend/hpi_sensor.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "client/amb_client.h"
#include "common/reading_value.h"
#include "redfish/http_error.h"
#include "redfish/http_listener.h"
#include "redfish/redfish_object.h"

namespace {

// The Redfish names of the HPI unit codes, by code.
const char* const kUnitNames[] = {
    "Unspecified", "Degrees C", "Degrees F", "degrees_k", "volts", "amps", "watts", "joules", "coulombs", "va",
    "nits", "lumen", "lux", "candela", "kpa", "psi", "newton", "cfm", "rpm", "hz", "microsecond", "millisecond",
    "second", "minute", "hour", "day", "week", "mil", "inches", "feet", "in^3", "feet^3", "mm", "cm", "m", "cm^3",
    "m^3", "liters", "fluid ounce", "radians", "steradians", "revolutions", "cycles", "gravities", "ounce", "pound",
    "ft_lb", "oz_in", "gauss", "gilberts", "henry", "millihenry", "farad", "microfarad", "ohms", "siemens", "mole",
    "becquerel", "ppm", "reserved", "decibels", "dba", "dbc", "gray", "sievert", "color_temp_deg_k", "bit", "kilobit",
    "megabit", "gigabit", "byte", "kilobyte", "megabyte", "gigabyte", "word", "dword", "qword", "line", "hit", "miss",
    "retry", "reset", "overrun", "underrun", "collision", "packets", "messages", "characters", "errors",
    "correctable errors", "uncorrectable errors"};
// SensorUnitName indexes the table by code, so a name left out would shift all the later ones.
// This catches a wrong count, but not two names swapped.
static_assert(std::size(kUnitNames) == 91);

// One decimal prefix. The kPa unit already carries a factor of 1000, so its names sit one step
// higher: exponent 3 gives MegaPascals and -3 gives plain Pascals.
struct Prefix {
  int exponent;
  const char* prefix;
  const char* pascals;  // the whole name of the kPa unit
};
const Prefix kPrefixes[] = {
    {3, "Kilo", "MegaPascals"}, {-3, "Milli", "Pascals"}, {6, "Mega", "GigaPascals"}, {-6, "Micro", "MilliPascals"}};

// The thresholds of the HPI record in the order of SensorThresholdSet.
SaHpiSensorReadingT SaHpiSensorThresholdsT::* const kThresholdMembers[] = {
    &SaHpiSensorThresholdsT::UpMinor,  &SaHpiSensorThresholdsT::UpMajor,  &SaHpiSensorThresholdsT::UpCritical,
    &SaHpiSensorThresholdsT::LowMinor, &SaHpiSensorThresholdsT::LowMajor, &SaHpiSensorThresholdsT::LowCritical};

}  // namespace

bool ReadingToInt64(const SaHpiSensorReadingT& reading, int64_t& value) {
  switch (reading.Type) {
    case SAHPI_SENSOR_READING_TYPE_INT64: value = reading.Value.SensorInt64; return true;
    case SAHPI_SENSOR_READING_TYPE_UINT64: value = static_cast<int64_t>(reading.Value.SensorUint64); return true;
    case SAHPI_SENSOR_READING_TYPE_FLOAT64: {
      // A conversion out of range is undefined: the limits are checked first.
      const double f = reading.Value.SensorFloat64;
      // 2^63 is exact as a double, but the largest int64_t, 2^63 - 1, is not. Hence the uneven
      // tests: 2^63 itself must saturate, while -2^63 fits and may be cast.
      constexpr double kLimit = 9223372036854775808.0;  // 2^63
      if (std::isnan(f)) return false;
      if (f >= kLimit)
        value = std::numeric_limits<int64_t>::max();
      else if (f < -kLimit)
        value = std::numeric_limits<int64_t>::min();
      else
        value = static_cast<int64_t>(f);
      return true;
    }
    default: return false;
  }
}

namespace {

// These overloads let ConvertThresholds pick the conversion by its value type T.
bool Convert(const SaHpiSensorReadingT& reading, double& value) { return ReadingToDouble(reading, value); }
bool Convert(const SaHpiSensorReadingT& reading, int64_t& value) { return ReadingToInt64(reading, value); }

template <typename T>
bool ConvertThresholds(const SaHpiSensorThresholdsT& read, SaHpiSensorThdMaskT readable,
                       SensorThresholdSet<T>& thresholds) {
  SensorThresholdSet<T> result;
  // Bits above the six thresholds are dropped, so a readable mask of 0xC1 becomes 0x01.
  result.mask = readable & 0x3F;
  for (int i = 0; i < SensorThresholds::kCount; ++i) {
    if ((result.mask & kThresholdMaskBits[i]) == 0) continue;
    // Index i must mean the same threshold in kThresholdMaskBits, kThresholdMembers and
    // result.value. A threshold without a value only loses its mask bit, but one that cannot be
    // converted fails the whole set.
    const SaHpiSensorReadingT& value = read.*kThresholdMembers[i];
    if (!value.IsSupported)
      result.mask &= static_cast<uint8_t>(~kThresholdMaskBits[i]);
    else if (!Convert(value, result.value[i]))
      return false;
  }
  // The caller's set is assigned only here, so it stays as it was when a conversion fails.
  thresholds = result;
  return true;
}

}  // namespace

bool ThresholdsFromHpi(const SaHpiSensorThresholdsT& read, SaHpiSensorThdMaskT readable, SensorThresholds& thresholds) {
  return ConvertThresholds(read, readable, thresholds);
}

bool ThresholdsFromHpi(const SaHpiSensorThresholdsT& read, SaHpiSensorThdMaskT readable,
                       SensorIntegerThresholds& thresholds) {
  return ConvertThresholds(read, readable, thresholds);
}

const char* SensorUnitName(SaHpiSensorUnitsT code) { return code < std::size(kUnitNames) ? kUnitNames[code] : nullptr; }

std::string PrefixedUnitName(SaHpiSensorUnitsT code, const char* name, int exponent) {
  const bool kpa = code == SAHPI_SU_KPA;
  // Past this check name is null only for kPa, whose branches below never use it. Without it a
  // std::string would be built from a null pointer.
  if (name == nullptr && !kpa) return "";
  for (const Prefix& p : kPrefixes)
    if (p.exponent == exponent) return kpa ? p.pascals : p.prefix + std::string(name);
  // Reached for an exponent that kPrefixes lacks, such as 0 or 2: the name comes back without a
  // prefix, so the text does not show the scale.
  return kpa ? "KiloPascals" : name;
}

std::string PrefixedUnitName(SaHpiSensorUnitsT code, int exponent) {
  return PrefixedUnitName(code, SensorUnitName(code), exponent);
}

// Writes units only on success. For example, watts over second with exponents {3, 0} gives
// "Kilowatts/second".
bool ReadingUnitsText(const SaHpiSensorDataFormatT& format, const int* exponents, std::string& units) {
  if (!format.IsSupported) return false;
  if (format.Percentage) {
    units = "%";
    return true;
  }
  // An empty string marks a code without a name. For kPa the two forms differ even without
  // scaling: null exponents give the table's "kpa", an exponent of 0 gives "KiloPascals".
  auto name = [exponents](SaHpiSensorUnitsT code, int which) {
    if (SensorUnitName(code) == nullptr) return std::string();
    return exponents != nullptr ? PrefixedUnitName(code, exponents[which]) : std::string(SensorUnitName(code));
  };
  std::string text = name(format.BaseUnits, 0);
  if (text.empty()) return false;
  if (format.ModifierUse == SAHPI_SMUU_BASIC_OVER_MODIFIER || format.ModifierUse == SAHPI_SMUU_BASIC_TIMES_MODIFIER) {
    const std::string modifier = name(format.ModifierUnits, 1);
    if (modifier.empty()) return false;
    text += (format.ModifierUse == SAHPI_SMUU_BASIC_OVER_MODIFIER ? "/" : "*") + modifier;
  }
  units = std::move(text);
  return true;
}

HpiSensor::HpiSensor(SaHpiSessionIdT session, SaHpiResourceIdT resource, const SaHpiRdrT& rdr)
    : session_(session), resource_(resource), rdr_(rdr) {}

// Finds a held result whose change count still matches and whose age is strictly below `life`: at
// 1000 ms, one 999 ms old is taken and one exactly 1000 ms old is not. The longest duration lifts
// the age limit but not the change check. A true return means only that an entry was found;
// whether the controller gave a reading is in `read`.
bool HpiSensor::Held(SaHpiSensorNumT number, std::chrono::steady_clock::duration life, SaHpiSensorReadingT& reading,
                     bool& read) const {
  // Taken before the lock, so an entry stored meanwhile may be later than `now`. Its age is then
  // negative and it counts as fresh.
  const auto now = std::chrono::steady_clock::now();
  const uint64_t changes = ServiceChanges();
  std::shared_lock<std::shared_mutex> lock(heldMutex_);
  for (const HeldReading& h : held_)
    if (h.number == number && now - h.at < life && h.changes == changes) {
      reading = h.reading;
      read = h.read;
      return true;
    }
  return false;
}

bool HpiSensor::ReadSensor(SaHpiSensorNumT number, SaHpiSensorReadingT& reading) const {
  bool read = false;
  if (Held(number, kReadingLife, reading, read)) return read;
  // A failed try means another thread is reading the controller, perhaps for another sensor
  // number, as one mutex serves them all. An older reading is then acceptable, and only a caller
  // without one has to wait.
  std::unique_lock<std::mutex> reader(readMutex_, std::try_to_lock);
  if (!reader.owns_lock()) {
    // Only a reading of the current state stands in for a fresh one.
    if (Held(number, std::chrono::steady_clock::duration::max(), reading, read)) return read;
    reader = LockOrDefer(readMutex_);
    // The reader before this one may have read it meanwhile.
    if (Held(number, kReadingLife, reading, read)) return read;
  }
  // Taken before the controller call, so that a change made during the call outdates the entry. If
  // the count is 7 here and 8 afterwards, the entry keeps 7 and the next caller reads again.
  const uint64_t changes = ServiceChanges();
  SaHpiEventStateT state = 0;
  SaHpiSensorReadingT fresh{};
  // A failed or unsupported read is stored below like a good one, so a sensor that does not answer
  // is not asked again by each request within kReadingLife.
  read = saHpiSensorReadingGet(session_, resource_, number, &fresh, &state) == SA_OK && fresh.IsSupported;
  reading = fresh;
  // Locked only after the controller call, so threads looking up held readings do not wait for it.
  // readMutex_ is still held, so the next reader finds this entry in its second check.
  std::lock_guard<std::shared_mutex> lock(heldMutex_);
  auto it = std::find_if(held_.begin(), held_.end(), [&](const HeldReading& h) { return h.number == number; });
  // One entry per sensor number, overwritten by later reads, so held_ grows only with the number
  // of different sensors asked for.
  if (it == held_.end()) it = held_.insert(held_.end(), HeldReading{});
  it->number = number;
  it->reading = fresh;
  it->read = read;
  it->at = std::chrono::steady_clock::now();
  it->changes = changes;
  return read;
}

bool HpiSensor::GetReading(double& value) {
  SaHpiSensorReadingT reading{};
  // The format flag is tested first, so a sensor without a numeric format costs no controller
  // call.
  return Record().DataFormat.IsSupported && ReadSensor(Record().Num, reading) && ReadingToDouble(reading, value);
}

bool HpiSensor::GetIntegerReading(int64_t& value) {
  SaHpiSensorReadingT reading{};
  return Record().DataFormat.IsSupported && ReadSensor(Record().Num, reading) && ReadingToInt64(reading, value);
}

// The pointer leads into the object's own const RDR copy, so it stays valid as long as the sensor
// does.
const SaHpiSensorReadingT* HpiSensor::RangeBound(bool maximum) const {
  const SaHpiSensorDataFormatT& format = Record().DataFormat;
  // Both bounds are taken on the range's minimum flag.
  if (!format.IsSupported || (format.Range.Flags & SAHPI_SRF_MIN) == 0) return nullptr;
  const SaHpiSensorReadingT& bound = maximum ? format.Range.Max : format.Range.Min;
  return bound.IsSupported ? &bound : nullptr;
}

bool HpiSensor::GetReadingRangeMin(double& value) {
  const SaHpiSensorReadingT* bound = RangeBound(false);
  return bound != nullptr && ReadingToDouble(*bound, value);
}

bool HpiSensor::GetReadingRangeMax(double& value) {
  const SaHpiSensorReadingT* bound = RangeBound(true);
  return bound != nullptr && ReadingToDouble(*bound, value);
}

bool HpiSensor::GetIntegerRangeMin(int64_t& value) {
  const SaHpiSensorReadingT* bound = RangeBound(false);
  return bound != nullptr && ReadingToInt64(*bound, value);
}

bool HpiSensor::GetIntegerRangeMax(int64_t& value) {
  const SaHpiSensorReadingT* bound = RangeBound(true);
  return bound != nullptr && ReadingToInt64(*bound, value);
}

bool HpiSensor::GetAccuracy(double& value) {
  if (!Record().DataFormat.IsSupported) return false;
  value = Record().DataFormat.AccuracyFactor;
  return true;
}

bool HpiSensor::IsNumeric(bool& numeric) {
  numeric = Record().DataFormat.IsSupported != SAHPI_FALSE;
  return true;
}

bool HpiSensor::GetSensorNumber(uint64_t& number) {
  number = Record().Num;
  return true;
}

bool HpiSensor::GetReadingType(std::string& type) {
  switch (Record().Type) {
    case SAHPI_TEMPERATURE: type = "Temperature"; return true;
    case SAHPI_VOLTAGE: type = "Voltage"; return true;
    case SAHPI_CURRENT: type = "Current"; return true;
    case SAHPI_FAN: type = "AirFlow"; return true;
    case SAHPI_POWER_SUPPLY:
    case SAHPI_POWER_UNIT: type = "Power"; return true;
    case SAHPI_COOLING_DEVICE: type = "LiquidFlow"; return true;
    default: return false;
  }
}

bool HpiSensor::GetReadingUnits(std::string& units) { return ReadingUnitsText(Record().DataFormat, nullptr, units); }

template <typename T>
bool HpiSensor::ReadThresholds(SensorThresholdSet<T>& thresholds) {
  const SaHpiSensorThdDefnT& definition = Record().ThresholdDefn;
  if (!definition.IsAccessible || definition.ReadThold == 0 || !Record().DataFormat.IsSupported) return false;
  SaHpiSensorThresholdsT read{};
  return saHpiSensorThresholdsGet(session_, resource_, Record().Num, &read) == SA_OK &&
         ThresholdsFromHpi(read, definition.ReadThold, thresholds);
}

bool HpiSensor::GetThresholds(SensorThresholds& thresholds) { return ReadThresholds(thresholds); }

bool HpiSensor::GetIntegerThresholds(SensorIntegerThresholds& thresholds) { return ReadThresholds(thresholds); }

bool HpiSensor::SetThresholds(const SensorThresholds& thresholds) {
  // Zeroed entries have IsSupported false, which marks them as not to be written. With one bit in
  // the mask, one entry is filled and the other five stay that way.
  SaHpiSensorThresholdsT record{};
  for (int i = 0; i < SensorThresholds::kCount; ++i)
    if (thresholds.mask & kThresholdMaskBits[i]) record.*kThresholdMembers[i] = FloatReading(thresholds.value[i]);
  const SaErrorT rv = saHpiSensorThresholdsSet(session_, resource_, Record().Num, &record);
  // Thresholds the controller could not save are its failure, not the request's.
  if (rv == SA_ERR_HPI_INTERNAL_ERROR) throw Http::InternalGenericError();
  return rv == SA_OK;
}

// Asks the controller directly, since held readings do not keep the event state. The reading
// itself is ignored, so a sensor that supports none can still report its states.
bool HpiSensor::GetCurrentStateMask(uint64_t& mask) {
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  if (saHpiSensorReadingGet(session_, resource_, Record().Num, &reading, &state) != SA_OK) return false;
  mask = state;
  return true;
}
