// Sensor and control sections: records, their files, the shared JSON forms
// and the sensor and control setters of cAmbConfig.
#include "controller/config/config_sensors.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <type_traits>

#include "common/eal_log.h"
#include "controller/config/config_store.h"

using amb::CfgRead;

namespace {

// Reading text for the log ("INT64: -5", "FLOAT64: 2.500000").
std::string ReadingText(const SaHpiSensorReadingT& r) {
  char text[64];
  // Tested before the type, because the value of an unsupported reading means nothing.
  if (!r.IsSupported) return "UNSUPPORTED";
  switch (r.Type) {
    case SAHPI_SENSOR_READING_TYPE_INT64:
      snprintf(text, sizeof text, "INT64: %" PRId64, static_cast<int64_t>(r.Value.SensorInt64));
      return text;
    case SAHPI_SENSOR_READING_TYPE_UINT64:
      snprintf(text, sizeof text, "UINT64: %" PRIu64, static_cast<uint64_t>(r.Value.SensorUint64));
      return text;
    case SAHPI_SENSOR_READING_TYPE_FLOAT64:
      // Built as a string instead of in `text`: a large double has up to 309 digits before the
      // point and would be cut at 64 characters. The integer forms need at most 28.
      return "FLOAT64: " + std::to_string(static_cast<double>(r.Value.SensorFloat64));
    default:
      return "UNKNOWN TYPE";
  }
}

// count x interval in 32 bits, kept inside the i32 range.
int32_t DelayProduct(int32_t count, int32_t interval) {
  // Widened before multiplying, since two 32-bit factors can overflow 32 bits but not 64. A count
  // of 3 at 5000 gives 15000; 3000000 at 1000 gives 3000000000, which is held at 2147483647.
  const int64_t p = static_cast<int64_t>(count) * interval;
  if (p > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (p < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(p);
}

// The eight threshold members with their keys in the sensors file, their
// cloud keys and the names of their error lines.
struct ThresholdMember {
  // A pointer to member lets one loop clear, load, save or convert the thresholds without naming
  // each of them.
  SaHpiSensorReadingT SaHpiSensorThresholdsT::*member;
  const char* fileKey;
  const char* cloudKey;
  const char* errorName;
};

// The order matters: the six thresholds come first, at the same positions as in
// kThresholdLogNames, and the two hysteresis values last. The file and cloud keys differ for the
// upper thresholds and the hysteresis values, so the two columns cannot stand in for each other.
const ThresholdMember kThresholdMembers[] = {
    {&SaHpiSensorThresholdsT::LowCritical, "LowCritical", "LowCritical", "Low Critical"},
    {&SaHpiSensorThresholdsT::LowMajor, "LowMajor", "LowMajor", "Low Major"},
    {&SaHpiSensorThresholdsT::LowMinor, "LowMinor", "LowMinor", "Low Minor"},
    {&SaHpiSensorThresholdsT::UpCritical, "UpperCritical", "UpCritical", "Upper Critical"},
    {&SaHpiSensorThresholdsT::UpMajor, "UpperMajor", "UpMajor", "Upper Major"},
    {&SaHpiSensorThresholdsT::UpMinor, "UpperMinor", "UpMinor", "Upper Minor"},
    {&SaHpiSensorThresholdsT::PosThdHysteresis, "PositiveHysteresis", "PosThdHysteresis",
     "Positive hysteresis"},
    {&SaHpiSensorThresholdsT::NegThdHysteresis, "NegativeHysteresis", "NegThdHysteresis",
     "Negative hysteresis"},
};

// Names used in the "found thresholds:%s=%s" lines (the six thresholds only).
const char* const kThresholdLogNames[] = {"LowCritical", "LowMajor", "LowMinor",
                                          "UpCritical",  "UpMajor",  "UpMinor"};

void ClearThresholds(SaHpiSensorThresholdsT& t) {
  // A value-initialised reading has IsSupported at zero, which is how a threshold is marked as not
  // configured.
  for (const ThresholdMember& m : kThresholdMembers) (t.*m.member) = SaHpiSensorReadingT{};
}

// Reads up to 16 integers of a JSON array into `out` from index 0 on.
void ReadDelayArray(const AmbJson& arr, int32_t* out, const char* key) {
  size_t i = 0;
  for (const AmbJson& e : arr) {
    // Elements past the sixteenth are ignored, and a shorter array leaves the remaining slots as
    // they were, so Load zeroes the target first. An element that does not convert throws and ends
    // the whole record's load.
    if (i >= static_cast<size_t>(cAmbSensorConfig::kStates)) break;
    amb::CfgConvert(e, out[i], key);
    ++i;
  }
}

AmbJson StateArray(const int32_t* values) {
  AmbJson a = AmbJson::array();
  // All 16 values are written, zeros included, because the position in the array is the state
  // number.
  for (int i = 0; i < cAmbSensorConfig::kStates; ++i) a.push_back(values[i]);
  return a;
}

}  // namespace

bool AnyThresholdStored(const SaHpiSensorThresholdsT& t) {
  for (const ThresholdMember& m : kThresholdMembers) {
    // A hysteresis value counts as well, so a set holding nothing but a hysteresis is stored.
    if ((t.*m.member).IsSupported) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// cAmbInstrumentKey

size_t cAmbInstrumentKeyHash::operator()(const cAmbInstrumentKey& k) const {
  // The hash is cut to 32 bits so that it has the width of the two numbers it is mixed with. For
  // resource 3 and number 5 the result is (h >> 1) ^ 3 ^ 10, that is (h >> 1) ^ 9. Keys that share
  // a hash are still told apart by the map's key comparison.
  const uint32_t h = static_cast<uint32_t>(std::hash<std::string>()(k.Interface));
  return ((h ^ (k.ResourceId << 1)) >> 1) ^ (k.Number << 1);
}

// ---------------------------------------------------------------------------
// cAmbSensorConfig

void cAmbSensorConfig::Clear() { *this = cAmbSensorConfig(); }

bool cAmbSensorConfig::HasStateDelays() const {
  for (int i = 0; i < kStates; ++i) {
    if (AssertionDelays[i] != 0 || DeassertionDelays[i] != 0) return true;
  }
  return false;
}

bool cAmbSensorConfig::HasAnyAssertionDelay() const {
  // Both tests are needed: a count can be set while the per-state delays are 0, as when the
  // polling interval is 0.
  return AssertionDelay != 0 || HasStateDelays();
}

bool cAmbSensorConfig::RecomputeAssertionDelays(int32_t liveIntervalMs) {
  // A count of 0 means that the delays were not given as a count, so delays set state by state
  // must be left alone. With a count of 3 and an interval of 2000 ms, all 16 entries become 6000.
  if (AssertionDelay == 0) return false;
  for (int i = 0; i < kStates; ++i) AssertionDelays[i] = DelayProduct(AssertionDelay, liveIntervalMs);
  return true;
}

bool cAmbSensorConfig::Load(const AmbJson& j) {
  // There are two kinds of failure. A threshold or list of the wrong form is logged, clears `ok`
  // and lets the rest load, while an exception ends the load at once. Both return false, and
  // LoadInstrumentRecords then leaves the record out.
  bool ok = true;
  try {
    amb::CfgRequireObject(j);
    // 1. identity
    CfgRead(j, "Interface", Interface, "");
    CfgRead(j, "ResourceId", ResourceId, 0u);
    // A record without a number gets 0xFFFFFFFF, so that it is not taken for sensor 0.
    CfgRead(j, "SensorNumber", SensorNumber, 0xFFFFFFFFu);
    eal_log(EAL_ZONE_INFO, "cAmbSensorConfig::Load for %s,%d,%d\n", Interface.c_str(),
            static_cast<int>(ResourceId), static_cast<int>(SensorNumber));
    // 2. enables
    EnabledSet = amb::CfgHas(j, "Enabled");
    // The flag tells "false was stored" from "nothing was stored". Without the member, Enabled
    // keeps its value and to_json writes nothing for it.
    if (EnabledSet) CfgRead(j, "Enabled", Enabled);
    EventsEnabledSet = amb::CfgHas(j, "EventsEnabled");
    if (EventsEnabledSet) CfgRead(j, "EventsEnabled", EventsEnabled);
    // 3. masks
    CfgRead(j, "AssertionMaskSet", AssertionMaskSet, 0);
    CfgRead(j, "AssertionMaskClear", AssertionMaskClear, 0);
    CfgRead(j, "DeassertionMaskSet", DeassertionMaskSet, 0);
    CfgRead(j, "DeassertionMaskClear", DeassertionMaskClear, 0);
    // 4. thresholds
    ClearThresholds(Thresholds);
    auto th = j.find("Thresholds");
    if (th != j.end()) {
      amb::CfgRequireObject(*th);
      if (th->contains("LowCritical")) {
        eal_log(EAL_ZONE_INFO, "cAmbSensorConfig::Load: found thresholds:LowCritical\n");
      }
      if (th->contains("UpperMajor")) {
        eal_log(EAL_ZONE_INFO, "cAmbSensorConfig::Load: found thresholds:UpperMajor\n");
      }
      // Walks the table, not the JSON object, so keys outside the table are ignored.
      for (size_t i = 0; i < std::size(kThresholdMembers); ++i) {
        const ThresholdMember& m = kThresholdMembers[i];
        auto v = th->find(m.fileKey);
        if (v == th->end()) continue;
        SaHpiSensorReadingT& reading = Thresholds.*m.member;
        // A value that is not a number, such as a text or null, fails here. That threshold stays
        // unsupported, and the ones after it are still read.
        if (!ReadingValueFromJson(reading, *v)) {
          eal_log(EAL_ZONE_ERROR,
                  "Incorrect JSON value for the %s threshold in cAmbSensorConfig::Load, sensor "
                  "#%d\n",
                  m.errorName, static_cast<int>(SensorNumber));
          ok = false;
        } else if (i < std::size(kThresholdLogNames)) {
          eal_log(EAL_ZONE_INFO, "cAmbSensorConfig::Load: found thresholds:%s=%s\n",
                  kThresholdLogNames[i], ReadingText(reading).c_str());
        }
      }
    }
    // 5. polling interval
    PollingIntervalSet = amb::CfgHas(j, "PollingInterval");
    CfgRead(j, "PollingInterval", PollingInterval, 0);
    // 6. assertion delay count
    AssertionDelay = 0;
    for (int32_t& d : AssertionDelays) d = 0;
    if (amb::CfgHas(j, "AssertionDelay")) {
      CfgRead(j, "AssertionDelay", AssertionDelay);
      // Uses the interval read in step 5, so that step must stay ahead of this one. If the file
      // has a count but no interval, the products are 0 while the count itself is kept for a later
      // interval.
      RecomputeAssertionDelays(PollingInterval);
    }
    // 7. per-state assertion delays
    auto ad = j.find("AssertionDelays");
    if (ad != j.end()) {
      if (ad->is_array()) {
        ReadDelayArray(*ad, AssertionDelays, "AssertionDelays");
        // An explicit list wins over a count. Were the count kept, the next change of the polling
        // interval would overwrite the list through RecomputeAssertionDelays.
        AssertionDelay = 0;
      } else {
        eal_log(EAL_ZONE_ERROR,
                "Incorrect JSON value for the AssertionDelays in cAmbSensorConfig::Load, sensor "
                "#%d\n",
                static_cast<int>(SensorNumber));
        ok = false;
      }
    }
    // 8. deassertion delays
    for (int32_t& d : DeassertionDelays) d = 0;
    auto dd = j.find("DeassertionDelays");
    if (dd != j.end()) {
      if (dd->is_array()) {
        ReadDelayArray(*dd, DeassertionDelays, "DeassertionDelays");
      } else {
        eal_log(EAL_ZONE_ERROR,
                "Incorrect JSON value for the DeassertionDelays in cAmbSensorConfig::Load, sensor "
                "#%d\n",
                static_cast<int>(SensorNumber));
        ok = false;
      }
    }
    // 9. severities
    for (int32_t& s : Severities) s = 0;
    auto sv = j.find("Severities");
    if (sv != j.end()) {
      if (sv->is_array()) {
        // The severities have the same form as the delays, one integer per state, so the same
        // reader and its limit of 16 apply.
        ReadDelayArray(*sv, Severities, "Severities");
      } else {
        eal_log(EAL_ZONE_ERROR, "Syntax error for severities list in cAmbManagedSensorConfig::Load\n");
        ok = false;
      }
    }
    // 10. the rest
    CfgRead(j, "SeveritiesMask", SeveritiesMask, 0);
    CfgRead(j, "SensorName", SensorName, "");
    CfgRead(j, "SensorType", SensorType, 0u);
    CfgRead(j, "EventCategory", EventCategory, 0);
    CfgRead(j, "Description", Description, "");
    CfgRead(j, "Offset", Offset, 0.0);
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbSensorConfig::Load: %s\n", e.what());
    return false;
  }
  return ok;
}

// Members still at their default are left out, and Load puts the default back. The enables and the
// polling interval go by their flags instead, because false and 0 are values a user can store.
void to_json(AmbJson& j, const cAmbSensorConfig& s) {
  j = AmbJson::object();
  j["Interface"] = s.Interface;
  j["ResourceId"] = s.ResourceId;
  j["SensorNumber"] = s.SensorNumber;
  if (s.EnabledSet) j["Enabled"] = s.Enabled;
  if (s.EventsEnabledSet) j["EventsEnabled"] = s.EventsEnabled;
  if (s.AssertionMaskSet != 0) j["AssertionMaskSet"] = s.AssertionMaskSet;
  if (s.AssertionMaskClear != 0) j["AssertionMaskClear"] = s.AssertionMaskClear;
  if (s.DeassertionMaskSet != 0) j["DeassertionMaskSet"] = s.DeassertionMaskSet;
  if (s.DeassertionMaskClear != 0) j["DeassertionMaskClear"] = s.DeassertionMaskClear;
  if (AnyThresholdStored(s.Thresholds)) {
    AmbJson th = AmbJson::object();
    for (const ThresholdMember& m : kThresholdMembers) {
      const SaHpiSensorReadingT& r = s.Thresholds.*m.member;
      AmbJson v;
      // A supported reading whose type has no JSON form is left out, and the other thresholds are
      // still written.
      if (r.IsSupported && ReadingValueToJson(r, v)) th[m.fileKey] = std::move(v);
    }
    j["Thresholds"] = std::move(th);
  }
  if (s.PollingIntervalSet) j["PollingInterval"] = s.PollingInterval;
  // With a count, the computed per-state delays are not written, because Load derives them again
  // from the count and the interval. Writing them too would make Load treat them as an explicit
  // list and drop the count. The deassertion delays have no count form and are written in both
  // branches.
  if (s.AssertionDelay != 0) {
    j["AssertionDelay"] = s.AssertionDelay;
    j["DeassertionDelays"] = StateArray(s.DeassertionDelays);
  } else if (s.HasStateDelays()) {
    j["AssertionDelays"] = StateArray(s.AssertionDelays);
    j["DeassertionDelays"] = StateArray(s.DeassertionDelays);
  }
  // The mask tells which of the 16 severities were set. Without it the list has no meaning, so
  // neither is written.
  if (s.SeveritiesMask != 0) {
    j["Severities"] = StateArray(s.Severities);
    j["SeveritiesMask"] = s.SeveritiesMask;
  }
  if (!s.SensorName.empty()) j["SensorName"] = s.SensorName;
  if (s.SensorType != 0) j["SensorType"] = s.SensorType;
  if (s.EventCategory != 0) j["EventCategory"] = s.EventCategory;
  if (!s.Description.empty()) j["Description"] = s.Description;
  if (s.Offset != 0) {
    if (std::isfinite(s.Offset)) {
      j["Offset"] = s.Offset;
    } else {
      j["Offset"] = nullptr;
    }
  }
}

// ---------------------------------------------------------------------------
// cAmbControlConfig

void cAmbControlConfig::Clear() { *this = cAmbControlConfig(); }

bool cAmbControlConfig::Load(const AmbJson& j) {
  try {
    amb::CfgRequireObject(j);
    CfgRead(j, "Interface", Interface, "");
    CfgRead(j, "ResourceId", ResourceId, 0u);
    CfgRead(j, "ControlNumber", ControlNumber, 0xFFFFFFFFu);
    CfgRead(j, "ControlName", ControlName, "");
    CfgRead(j, "Description", Description, "");
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbControlConfig::Load: %s\n", e.what());
    return false;
  }
}

void to_json(AmbJson& j, const cAmbControlConfig& c) {
  j = AmbJson::object();
  j["Interface"] = c.Interface;
  j["ResourceId"] = c.ResourceId;
  j["ControlNumber"] = c.ControlNumber;
  if (!c.ControlName.empty()) j["ControlName"] = c.ControlName;
  if (!c.Description.empty()) j["Description"] = c.Description;
}

// ---------------------------------------------------------------------------
// The files

namespace {

// Loads an array of instrument records into `records`, keyed by the record's
// interface, resource and `number`; `where` names the loader in the log.
template <class Record>
bool LoadInstrumentRecords(const AmbJson& j,
                           std::unordered_map<cAmbInstrumentKey, Record, cAmbInstrumentKeyHash>& records,
                           uint32_t Record::*number, const char* where) {
  records.clear();
  bool ok = true;
  try {
    if (!j.is_array()) {
      // Thrown rather than returned, so that a wrong top-level type is logged by the same handler
      // as other failures.
      throw amb::CfgTypeError(std::string("type must be array, but is ") + j.type_name());
    }
    for (const AmbJson& element : j) {
      Record record;
      // One bad record does not stop the others: it is left out, the rest are stored, and the
      // result is still false.
      if (!record.Load(element)) {
        ok = false;
        continue;
      }
      // Built before the record is moved, since the move may leave its Interface empty. When two
      // elements have the same key, the later one replaces the earlier.
      cAmbInstrumentKey key{record.Interface, record.ResourceId, record.*number};
      records[key] = std::move(record);
    }
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in %s: %s\n", where, e.what());
    return false;
  }
  return ok;
}

// The records as a JSON array, each with its key written back into it.
template <class Record>
void InstrumentRecordsToJson(AmbJson& j,
                             const std::unordered_map<cAmbInstrumentKey, Record, cAmbInstrumentKeyHash>& records,
                             uint32_t Record::*number) {
  j = AmbJson::array();
  for (const auto& [key, record] : records) {
    // The key is what identifies a record. One created by a setter through records[key] still has
    // default identity fields, so the key is copied in, on a copy because the map is const here.
    Record copy = record;
    copy.Interface = key.Interface;
    copy.ResourceId = key.ResourceId;
    copy.*number = key.Number;
    AmbJson element;
    to_json(element, copy);
    j.push_back(std::move(element));
  }
}

}  // namespace

bool cAmbSensorMapConfig::Load(const AmbJson& j) {
  // The member pointer tells the shared loader which field is the number in the key; controls pass
  // ControlNumber in the same way.
  return LoadInstrumentRecords(j, Records, &cAmbSensorConfig::SensorNumber, "cAmbSensorMapConfig::Load");
}

void to_json(AmbJson& j, const cAmbSensorMapConfig& m) {
  InstrumentRecordsToJson(j, m.Records, &cAmbSensorConfig::SensorNumber);
}

bool cAmbControlMapConfig::Load(const AmbJson& j) {
  return LoadInstrumentRecords(j, Records, &cAmbControlConfig::ControlNumber, "cAmbControlMapConfig::Load");
}

void to_json(AmbJson& j, const cAmbControlMapConfig& m) {
  InstrumentRecordsToJson(j, m.Records, &cAmbControlConfig::ControlNumber);
}

// ---------------------------------------------------------------------------
// Shared JSON forms

bool ReadingValueToJson(const SaHpiSensorReadingT& reading, AmbJson& j) {
  // IsSupported is not looked at here; callers that care test it first, as SensorReadingToJson
  // does. For a type without a JSON form, `j` is left untouched.
  switch (reading.Type) {
    case SAHPI_SENSOR_READING_TYPE_INT64:
      j = static_cast<int64_t>(reading.Value.SensorInt64);
      return true;
    case SAHPI_SENSOR_READING_TYPE_UINT64:
      j = static_cast<uint64_t>(reading.Value.SensorUint64);
      return true;
    case SAHPI_SENSOR_READING_TYPE_FLOAT64: {
      const double d = reading.Value.SensorFloat64;
      // JSON has no notation for infinity or NaN, so such a value becomes null and still counts as
      // written.
      if (std::isfinite(d)) {
        j = d;
      } else {
        j = nullptr;
      }
      return true;
    }
    default:
      return false;
  }
}

bool ReadingValueFromJson(SaHpiSensorReadingT& reading, const AmbJson& j) {
  // The unsigned test must come first, because an unsigned number also passes is_number_integer.
  // Parsed from text, 5 becomes UINT64, -5 INT64 and 5.0 FLOAT64, so an INT64 reading of 5 comes
  // back from a file as UINT64.
  if (j.is_number_unsigned()) {
    reading.Type = SAHPI_SENSOR_READING_TYPE_UINT64;
    reading.Value.SensorUint64 = j.get<uint64_t>();
  } else if (j.is_number_integer()) {
    reading.Type = SAHPI_SENSOR_READING_TYPE_INT64;
    reading.Value.SensorInt64 = j.get<int64_t>();
  } else if (j.is_number_float()) {
    reading.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
    reading.Value.SensorFloat64 = j.get<double>();
  } else {
    // The reading is left as it was, IsSupported included, so callers that need "not set" after a
    // failure clear it beforehand.
    return false;
  }
  reading.IsSupported = SAHPI_TRUE;
  return true;
}

bool SensorReadingToJson(const SaHpiSensorReadingT& reading, AmbJson& j) {
  if (!reading.IsSupported) return false;
  return ReadingValueToJson(reading, j);
}

void SensorReadingStateToJson(const SaHpiSensorReadingT& reading, uint16_t eventState, AmbJson& obj) {
  AmbJson value;
  if (reading.IsSupported && ReadingValueToJson(reading, value)) {
    obj["Reading"] = std::move(value);
    // An event state of 0 is left out beside a reading but written when there is none, so the
    // object gets at least one of the two members.
    if (eventState != 0) obj["EventState"] = eventState;
  } else {
    obj["EventState"] = eventState;
  }
}

bool SensorReadingToJsonKey(const SaHpiSensorReadingT& reading, AmbJson& obj, const char* key) {
  AmbJson value;
  if (!SensorReadingToJson(reading, value)) return false;
  obj[key] = std::move(value);
  return true;
}

bool SensorReadingFromJsonKey(SaHpiSensorReadingT& reading, const AmbJson& obj, const char* key) {
  // find(key) is meant for objects, so any other JSON type is turned away first.
  if (!obj.is_object()) return false;
  auto it = obj.find(key);
  if (it == obj.end()) return false;
  return ReadingValueFromJson(reading, *it);
}

bool SensorThresholdsToJson(const SaHpiSensorThresholdsT& thresholds, AmbJson& obj) {
  bool any = false;
  for (const ThresholdMember& m : kThresholdMembers) {
    // Unsupported thresholds add no key. The result tells whether anything was written, so a
    // caller can leave out an empty object.
    if (SensorReadingToJsonKey(thresholds.*m.member, obj, m.cloudKey)) any = true;
  }
  return any;
}

bool SensorThresholdsFromJson(SaHpiSensorThresholdsT& thresholds, const AmbJson& obj) {
  // Cleared first, so a threshold that is absent or malformed ends up unsupported instead of
  // keeping its old value. False means that not one of the eight could be read.
  ClearThresholds(thresholds);
  bool any = false;
  for (const ThresholdMember& m : kThresholdMembers) {
    if (SensorReadingFromJsonKey(thresholds.*m.member, obj, m.cloudKey)) any = true;
  }
  return any;
}

namespace {

// The position of each word is the HPI number of the digital state, and the table is used for
// writing and for reading.
const char* const kDigitalStates[] = {"off", "on", "pulse_off", "pulse_on"};

}  // namespace

bool ControlStateValueToJson(const SaHpiCtrlStateT& state, AmbJson& obj) {
  switch (state.Type) {
    case SAHPI_CTRL_TYPE_DIGITAL:
      obj["Type"] = "Digital";
      // The cast to unsigned lets one comparison also catch a negative value before it is used as
      // an index.
      if (static_cast<uint32_t>(state.StateUnion.Digital) < 4) {
        obj["State"] = kDigitalStates[state.StateUnion.Digital];
        return true;
      }
      return false;  // no word for this state: written without "State"
    case SAHPI_CTRL_TYPE_DISCRETE:
      obj["Type"] = "Discrete";
      obj["State"] = static_cast<uint32_t>(state.StateUnion.Discrete);
      return true;
    case SAHPI_CTRL_TYPE_ANALOG:
      obj["Type"] = "Analog";
      obj["State"] = static_cast<int32_t>(state.StateUnion.Analog);
      return true;
    case SAHPI_CTRL_TYPE_STREAM:
      obj["Type"] = "Stream";
      return false;
    case SAHPI_CTRL_TYPE_TEXT:
      obj["Type"] = "Text";
      return false;
    default:
      obj["Type"] = "Oem";
      return false;
  }
}

namespace {

// A JSON number cut toward zero into [low, high]; false for anything else.
bool WholeNumberIn(const AmbJson& value, double low, double high, double* out) {
  if (!value.is_number()) return false;
  // Cut before the range test, so 2.9 becomes 2, and -0.5 is accepted as 0 even where the low
  // limit is 0.
  const double whole = std::trunc(value.get<double>());
  // Written as a negated "inside" test because comparisons with NaN are false, so a NaN is refused
  // as well. Values that pass fit the 32-bit type of the caller's limits, which keeps the later
  // cast defined.
  if (!(whole >= low && whole <= high)) return false;
  *out = whole;
  return true;
}

}  // namespace

bool ControlStateValueFromJson(SaHpiCtrlStateT& state, const AmbJson& obj) {
  if (!obj.is_object()) return false;
  auto type = obj.find("Type");
  auto value = obj.find("State");
  if (type == obj.end() || !type->is_string() || value == obj.end()) return false;
  const std::string& word = type->get_ref<const std::string&>();
  if (word == "Digital") {
    if (!value->is_string()) return false;
    const std::string& s = value->get_ref<const std::string&>();
    for (uint32_t i = 0; i < 4; ++i) {
      if (s == kDigitalStates[i]) {
        // Type and value are set only once a word has matched, so a failed call leaves `state` as
        // it was. The match is exact: "On" is refused.
        state.Type = SAHPI_CTRL_TYPE_DIGITAL;
        state.StateUnion.Digital = static_cast<SaHpiCtrlStateDigitalT>(i);
        return true;
      }
    }
    return false;
  }
  double whole = 0;
  if (word == "Discrete") {
    // A double holds each 32-bit integer exactly, so passing the limits and the result as doubles
    // loses nothing.
    if (!WholeNumberIn(*value, 0, UINT32_MAX, &whole)) return false;
    state.Type = SAHPI_CTRL_TYPE_DISCRETE;
    state.StateUnion.Discrete = static_cast<SaHpiCtrlStateDiscreteT>(whole);
    return true;
  }
  if (word == "Analog") {
    if (!WholeNumberIn(*value, INT32_MIN, INT32_MAX, &whole)) return false;
    state.Type = SAHPI_CTRL_TYPE_ANALOG;
    state.StateUnion.Analog = static_cast<SaHpiCtrlStateAnalogT>(whole);
    return true;
  }
  // "Stream", "Text" and "Oem" end here: ControlStateValueToJson writes those words without a
  // state, so there is nothing to read back.
  return false;
}

void ControlStateToJson(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state, AmbJson& obj) {
  obj["Mode"] = mode == SAHPI_CTRL_MODE_AUTO ? "auto" : "manual";
  // Stream, text and OEM controls have no state in this form.
  if (state.Type != SAHPI_CTRL_TYPE_DIGITAL && state.Type != SAHPI_CTRL_TYPE_DISCRETE &&
      state.Type != SAHPI_CTRL_TYPE_ANALOG) {
    return;
  }
  AmbJson inner = AmbJson::object();
  // The result can be ignored: the types without a state have returned above, and a digital state
  // without a word leaves `inner` with its "Type" alone.
  ControlStateValueToJson(state, inner);
  obj["State"] = std::move(inner);
}

bool ControlStateFromJson(SaHpiCtrlModeT& mode, SaHpiCtrlStateT& state, const AmbJson& obj) {
  if (!obj.is_object()) return false;
  // Kept in a local until the state has been read too, so that a bad state does not leave the
  // caller with a changed mode. An object without "Mode" counts as manual.
  SaHpiCtrlModeT newMode = SAHPI_CTRL_MODE_MANUAL;
  auto m = obj.find("Mode");
  if (m != obj.end()) {
    if (!m->is_string()) return false;
    if (*m == "auto") {
      newMode = SAHPI_CTRL_MODE_AUTO;
    } else if (*m != "manual") {
      return false;
    }
  }
  auto s = obj.find("State");
  if (s == obj.end() || !s->is_object()) return false;
  // This comes last among the checks because it writes `state`; after it nothing can fail, and
  // mode and state change together.
  if (!ControlStateValueFromJson(state, *s)) return false;
  mode = newMode;
  return true;
}

void EntityPathToJson(const SaHpiEntityPathT& path, AmbJson& arr) {
  arr = AmbJson::array();
  for (int i = 0; i < SAHPI_MAX_ENTITY_PATH; ++i) {
    AmbJson e = AmbJson::object();
    e["Type"] = static_cast<int32_t>(path.Entry[i].EntityType);
    e["Location"] = static_cast<uint32_t>(path.Entry[i].EntityLocation);
    arr.push_back(std::move(e));
    // The root entry ends the path and is itself written. A path without a root is written to its
    // full SAHPI_MAX_ENTITY_PATH entries.
    if (path.Entry[i].EntityType == SAHPI_ENT_ROOT) break;
  }
}

bool EntityPathFromJson(SaHpiEntityPathT& path, const AmbJson& j) {
  // Set to a bare root before `j` is looked at, so a value that is not an array, or an empty
  // array, leaves a valid path.
  path = SaHpiEntityPathT{};
  path.Entry[0].EntityType = SAHPI_ENT_ROOT;
  path.Entry[0].EntityLocation = 0;
  if (!j.is_array()) return false;
  size_t i = 0;
  for (const AmbJson& e : j) {
    // A list that is too long is refused, but the entries read so far stay in `path`, so its
    // content should not be used after false.
    if (i >= static_cast<size_t>(SAHPI_MAX_ENTITY_PATH)) return false;
    // An element that is not an object throws, and nothing here catches it, so the caller must be
    // ready for an exception as well as for false.
    amb::CfgRequireObject(e);
    uint32_t type = 0;
    uint32_t location = 0;
    CfgRead(e, "Type", type, 0u);
    CfgRead(e, "Location", location, 0u);
    path.Entry[i].EntityType = static_cast<SaHpiEntityTypeT>(type);
    path.Entry[i].EntityLocation = static_cast<SaHpiEntityLocationT>(location);
    ++i;
  }
  return true;
}

void EntityPathToJsonKey(const SaHpiEntityPathT& path, AmbJson& obj, const char* key) {
  AmbJson arr;
  EntityPathToJson(path, arr);
  obj[key] = std::move(arr);
}

bool EntityPathFromJsonKey(SaHpiEntityPathT& path, const AmbJson& obj, const char* key) {
  auto it = obj.is_object() ? obj.find(key) : obj.end();
  if (!obj.is_object() || it == obj.end()) {
    // The path is reset to the root even on failure, so the caller is not left with the entries of
    // an earlier call.
    path = SaHpiEntityPathT{};
    path.Entry[0].EntityType = SAHPI_ENT_ROOT;
    return false;
  }
  return EntityPathFromJson(path, *it);
}

// ---------------------------------------------------------------------------
// cAmbConfig: sensor and control records

namespace {

// Changes the record of `key` in `maps` (created cleared, with the
// interface's map, when absent) and saves the interface's file with `save`.
// When the save fails the record goes back to what it was, or away when the
// change made it: memory keeps what the file holds, and no later save of
// the interface writes a change its caller was told had failed.
template <class MapConfig, class Change>
bool ChangeRecordSaved(cAmbConfig& config, std::map<std::string, MapConfig>& maps,
                       bool (cAmbConfig::*save)(const std::string&), const cAmbInstrumentKey& key,
                       Change change) {
  // Held over the copy, the change, the save and the way back, so that no other thread taking this
  // lock sees a change that is then undone.
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  auto& records = maps[key.Interface].Records;
  const auto found = records.find(key);
  using Record = typename std::decay_t<decltype(records)>::mapped_type;
  // Copied before records[key] below, which may insert and rehash and so make `found` invalid. An
  // empty optional records that there was nothing to go back to.
  const std::optional<Record> before =
      found != records.end() ? std::optional<Record>(found->second) : std::nullopt;
  change(records[key]);
  if ((config.*save)(key.Interface)) return true;
  if (before) {
    records[key] = *before;
  } else {
    records.erase(key);
  }
  return false;
}

template <class Change>
bool ChangeSensorSaved(cAmbConfig& config, const cAmbInstrumentKey& key, Change change) {
  // Ties the sensor maps to SaveSensors, so that a setter gives just the key and the change and
  // cannot pair a map with the wrong save.
  return ChangeRecordSaved(config, config.SensorMaps, &cAmbConfig::SaveSensors, key, change);
}

template <class Change>
bool ChangeControlSaved(cAmbConfig& config, const cAmbInstrumentKey& key, Change change) {
  return ChangeRecordSaved(config, config.ControlMaps, &cAmbConfig::SaveControls, key, change);
}

}  // namespace

bool cAmbConfig::GetSensorConfig(const cAmbInstrumentKey& key, cAmbSensorConfig& out) {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  auto& records = SensorMaps[key.Interface].Records;
  auto it = records.find(key);
  if (it == records.end()) return false;
  out = it->second;
  // The identity comes from the key, because a record made by a setter holds defaults in these
  // fields.
  out.Interface = key.Interface;
  out.ResourceId = key.ResourceId;
  out.SensorNumber = key.Number;
  return true;
}

bool cAmbConfig::GetControlConfig(const cAmbInstrumentKey& key, cAmbControlConfig& out) {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  auto& records = ControlMaps[key.Interface].Records;
  auto it = records.find(key);
  if (it == records.end()) return false;
  out = it->second;
  out.Interface = key.Interface;
  out.ResourceId = key.ResourceId;
  out.ControlNumber = key.Number;
  return true;
}

bool cAmbConfig::SetSensorEnable(const cAmbInstrumentKey& key, bool enable) {
  return ChangeSensorSaved(*this, key, [&](cAmbSensorConfig& r) {
    r.Enabled = enable;
    r.EnabledSet = true;
  });
}

bool cAmbConfig::SetSensorEventEnable(const cAmbInstrumentKey& key, bool enable) {
  return ChangeSensorSaved(*this, key, [&](cAmbSensorConfig& r) {
    r.EventsEnabled = enable;
    r.EventsEnabledSet = true;
  });
}

bool cAmbConfig::SetSensorEventMasks(const cAmbInstrumentKey& key, uint16_t assertAdd,
                                     uint16_t assertRemove, uint16_t deassertAdd,
                                     uint16_t deassertRemove) {
  // With four empty masks there is nothing to change, so no record is created and no file written.
  if ((assertAdd | assertRemove | deassertAdd | deassertRemove) == 0) return false;
  auto merge = [](uint16_t& set, uint16_t& clear, uint16_t add, uint16_t remove) {
    // Both old values are needed for both results, and `set` is overwritten first, hence the
    // copies.
    const uint16_t s = set;
    const uint16_t c = clear;
    // A bit found on both sides drops out of both masks, so the two stay disjoint. With s =
    // 0x0001, c = 0 and add = 0x0002, set becomes 0x0003 and clear 0; if remove is then 0x0001,
    // set becomes 0x0002 and clear stays 0.
    set = static_cast<uint16_t>((s | add) & ~(c | remove));
    clear = static_cast<uint16_t>((c | remove) & ~(s | add));
  };
  return ChangeSensorSaved(*this, key, [&](cAmbSensorConfig& r) {
    merge(r.AssertionMaskSet, r.AssertionMaskClear, assertAdd, assertRemove);
    merge(r.DeassertionMaskSet, r.DeassertionMaskClear, deassertAdd, deassertRemove);
  });
}

bool cAmbConfig::SetSensorThresholds(const cAmbInstrumentKey& key,
                                     const SaHpiSensorThresholdsT& thresholds) {
  // A set with nothing supported is refused, so this call cannot be used to remove all the
  // thresholds of a sensor.
  if (!AnyThresholdStored(thresholds)) return false;
  return ChangeSensorSaved(*this, key, [&](cAmbSensorConfig& r) {
    for (const ThresholdMember& m : kThresholdMembers) {
      const SaHpiSensorReadingT& given = thresholds.*m.member;
      SaHpiSensorReadingT& stored = r.Thresholds.*m.member;
      if (given.IsSupported) {
        stored = given;
      } else {
        // The given set replaces the stored one as a whole: a threshold it lacks is marked
        // unsupported, and the next save leaves it out.
        stored.IsSupported = SAHPI_FALSE;
      }
    }
  });
}

bool cAmbConfig::SetSensorPollInterval(const cAmbInstrumentKey& key, int32_t intervalMs) {
  return ChangeSensorSaved(*this, key, [&](cAmbSensorConfig& r) {
    r.PollingInterval = intervalMs;
    r.PollingIntervalSet = true;
    // A count-based delay follows the interval, as the sensor's own delays do.
    r.RecomputeAssertionDelays(intervalMs);
  });
}

bool cAmbConfig::SetSensorAssertionDelayCount(const cAmbInstrumentKey& key, int32_t count,
                                              int32_t liveIntervalMs) {
  return ChangeSensorSaved(*this, key, [&](cAmbSensorConfig& r) {
    r.AssertionDelay = count;
    // RecomputeAssertionDelays would not do here: it returns early for a count of 0, and a count
    // of 0 must set the delays to 0. A count of 4 at 500 ms gives 2000 for each state.
    for (int32_t& d : r.AssertionDelays) d = DelayProduct(count, liveIntervalMs);
  });
}

bool cAmbConfig::SetSensorAssertionDelays(const cAmbInstrumentKey& key,
                                          const int32_t (&delaysMs)[16]) {
  return ChangeSensorSaved(*this, key, [&](cAmbSensorConfig& r) {
    for (int i = 0; i < cAmbSensorConfig::kStates; ++i) r.AssertionDelays[i] = delaysMs[i];
    // Drops any earlier count. to_json would otherwise write the count in place of this list, and
    // a new polling interval would overwrite the list.
    r.AssertionDelay = 0;
  });
}

bool cAmbConfig::SetSensorDeassertionDelays(const cAmbInstrumentKey& key,
                                            const int32_t (&delaysMs)[16]) {
  return ChangeSensorSaved(*this, key, [&](cAmbSensorConfig& r) {
    // AssertionDelay is left alone, because the count applies to the assertion delays only and
    // to_json writes these values beside it.
    for (int i = 0; i < cAmbSensorConfig::kStates; ++i) r.DeassertionDelays[i] = delaysMs[i];
  });
}

bool cAmbConfig::SetSensorStateSeverities(const cAmbInstrumentKey& key,
                                          std::span<const int32_t> severities, uint16_t mask) {
  if (mask == 0) return false;
  return ChangeSensorSaved(*this, key, [&](cAmbSensorConfig& r) {
    size_t next = 0;
    uint16_t stored = 0;
    for (int bit = 0; bit < cAmbSensorConfig::kStates; ++bit) {
      // The list is packed: it has one entry per set mask bit, lowest bit first, not one per
      // state. Mask 0x0005 with {2, 3} stores 2 for state 0 and 3 for state 2.
      if ((mask & (1u << bit)) == 0) continue;
      if (next >= severities.size()) break;  // a short list stores what it holds
      r.Severities[bit] = severities[next++];
      // Records just the states that received a value. Mask 0x0007 with two severities yields
      // 0x0003, so state 2 is not marked with a severity it was not given.
      stored = static_cast<uint16_t>(stored | (1u << bit));
    }
    // Added to the old mask, so states set by earlier calls keep their severities.
    r.SeveritiesMask = static_cast<uint16_t>(r.SeveritiesMask | stored);
  });
}

bool cAmbConfig::SetSensorName(const cAmbInstrumentKey& key, const std::string& name) {
  return ChangeSensorSaved(*this, key, [&](cAmbSensorConfig& r) { r.SensorName = name; });
}

bool cAmbConfig::SetSensorType(const cAmbInstrumentKey& key, uint32_t type, uint8_t category) {
  return ChangeSensorSaved(*this, key, [&](cAmbSensorConfig& r) {
    r.SensorType = type;
    r.EventCategory = category;
  });
}

bool cAmbConfig::SetSensorDescription(const cAmbInstrumentKey& key, const std::string& text) {
  return ChangeSensorSaved(*this, key, [&](cAmbSensorConfig& r) { r.Description = text; });
}

bool cAmbConfig::SetSensorOffset(const cAmbInstrumentKey& key, double offset) {
  if (!std::isfinite(offset)) {
    // Stored as null, such an offset would make the whole record unreadable.
    eal_log(EAL_ZONE_ERROR, "cAmbConfig::SetSensorOffset: offset is not a finite number\n");
    return false;
  }
  return ChangeSensorSaved(*this, key, [&](cAmbSensorConfig& r) { r.Offset = offset; });
}

bool cAmbConfig::EraseSensorConfig(const cAmbInstrumentKey& key) {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  auto& records = SensorMaps[key.Interface].Records;
  const auto found = records.find(key);
  if (found == records.end()) return false;
  // Moved out before the erase destroys it, so that it can be put back if the save fails. `key` is
  // used again after the erase and so must not refer to the key held inside this map.
  cAmbSensorConfig before = std::move(found->second);
  records.erase(found);
  if (SaveSensors(key.Interface)) return true;
  // The key was just removed under the same lock, so emplace does insert, and memory again matches
  // what was there before the call.
  records.emplace(key, std::move(before));
  return false;
}

bool cAmbConfig::SetControlName(const cAmbInstrumentKey& key, const std::string& name) {
  // Follows the same path as the sensor setters, with ControlMaps and SaveControls: a failed save
  // restores the old name or removes a record made by this call.
  return ChangeControlSaved(*this, key, [&](cAmbControlConfig& r) { r.ControlName = name; });
}

bool cAmbConfig::SetControlDescription(const cAmbInstrumentKey& key, const std::string& text) {
  return ChangeControlSaved(*this, key, [&](cAmbControlConfig& r) { r.Description = text; });
}
