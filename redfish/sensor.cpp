/*
 * Turns what a SensorSource reports into the JSON of one sensor and writes changed thresholds back
 * through it. A getter that answers false usually means that the property is left out. Serialize
 * and Patch share one table of threshold names, so what is shown and what can be written use the
 * same names. SensorOem reads the same source through its sensor and adds the named states that a
 * discrete sensor has in place of a reading.
 */
#include "redfish/sensor.h"

#include <cinttypes>

#include "common/eal_log.h"

namespace {

// Ties the JSON name of a threshold to its place in SensorThresholds and to the direction of
// crossing shown as "Activation".
struct ThresholdName {
  const char* name;
  SensorThresholds::Index index;
  const char* activation;
};

const ThresholdName kThresholdNames[] = {
    {"LowerCaution", SensorThresholds::LowerCaution, "Decreasing"},
    {"LowerCritical", SensorThresholds::LowerCritical, "Decreasing"},
    {"LowerFatal", SensorThresholds::LowerFatal, "Decreasing"},
    {"UpperCaution", SensorThresholds::UpperCaution, "Increasing"},
    {"UpperCritical", SensorThresholds::UpperCritical, "Increasing"},
    {"UpperFatal", SensorThresholds::UpperFatal, "Increasing"},
};

// Index and mask bit are ordered differently, so the bit must come from the table. LowerCaution
// has index 3 but bit 0x01, while 1 << 3 would be the bit of UpperCaution. A mask of 0x09 means
// that just these two are present.
bool Has(const SensorThresholds& t, SensorThresholds::Index index) { return (t.mask & kThresholdMaskBits[index]) != 0; }

// The source's precision, 0 (no count of decimals) when it has none.
int32_t PrecisionOf(SensorSource& source) {
  int32_t precision = 0;
  return source.GetPrecision(precision) ? precision : 0;
}

// body[key] = getter's value with `precision` decimals, when available.
template <typename Getter>
void PutNumber(Json& body, const char* key, SensorSource& source, Getter getter, int32_t precision) {
  double value = 0;
  // The getter is a pointer to a virtual member, so the override of the actual source is called.
  // When it answers false, the key is not created.
  if ((source.*getter)(value)) body[key] = Json::Number(value, precision);
}

}  // namespace

Sensor::Sensor(std::weak_ptr<RedfishEntity> parent) : parent_(std::move(parent)) {
  Name = "Sensor";
  // The part keeps a plain reference to this sensor and must not be used after the sensor is gone.
  oem_.Register("Quenda", std::make_shared<SensorOem>(*this));
}

std::string Sensor::GetOdataId() const {
  const std::shared_ptr<RedfishEntity> parent = parent_.lock();
  return parent ? parent->GetOdataId() + "/Sensors/" + Id : std::string();
}

Json Sensor::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  // Without a source the body has only the common members: no "PhysicalContext", "Status" or "Oem"
  // either.
  if (!source_) return body;
  SensorSource& source = *source_;
  // The answer of IsNumeric is ignored on purpose of this default: a source that cannot tell is
  // shown as numeric.
  bool numeric = true;
  source.IsNumeric(numeric);
  if (numeric) {
    int32_t precision = 0;
    if (source.GetPrecision(precision)) body["Precision"] = precision;
    double reading = 0;
    // Unlike the other values, "Reading" stays in the body when the source has none, then with an
    // empty Json value.
    body["Reading"] = source.GetReading(reading) ? Json::Number(reading, precision) : Json();
    PutNumber(body, "ReadingRangeMax", source, &SensorSource::GetReadingRangeMax, precision);
    PutNumber(body, "ReadingRangeMin", source, &SensorSource::GetReadingRangeMin, precision);
    std::string text;
    if (source.GetReadingType(text)) body["ReadingType"] = text;
    if (source.GetReadingUnits(text)) body["ReadingUnits"] = text;
    PutNumber(body, "Accuracy", source, &SensorSource::GetAccuracy, precision);
    int32_t interval = 0;
    // The source gives milliseconds, so 500 is shown as 0.5.
    if (source.GetSensingInterval(interval)) body["SensingFrequency"] = interval * 0.001;
    PutNumber(body, "ApparentVA", source, &SensorSource::GetApparentVA, precision);
    PutNumber(body, "ReactiveVAR", source, &SensorSource::GetReactiveVAR, precision);
    PutNumber(body, "PowerFactor", source, &SensorSource::GetPowerFactor, precision);
    SensorThresholds thresholds;
    if (source.GetThresholds(thresholds)) {
      Json all = MakeJsonObject();
      for (const ThresholdName& t : kThresholdNames) {
        // Absent thresholds are skipped, so a mask of 0 gives an empty "Thresholds" object.
        if (!Has(thresholds, t.index)) continue;
        Json one = MakeJsonObject();
        one["Activation"] = t.activation;
        one["Reading"] = Json::Number(thresholds.value[t.index], precision);
        all[t.name] = std::move(one);
      }
      body["Thresholds"] = std::move(all);
    }
  }
  body["PhysicalContext"] = "Chassis";
  body["Status"] = status_.Get(context);
  body["Oem"] = oem_.Get(context);
  return body;
}

Json Sensor::GetExcerpt(const HttpContextPtr&) {
  Json excerpt = Json::OrderedObject();
  excerpt["DataSourceUri"] = GetOdataId();
  if (!source_) return excerpt;
  const int32_t precision = PrecisionOf(*source_);
  // Here a missing reading leaves the key out, whereas Serialize keeps it.
  PutNumber(excerpt, "Reading", *source_, &SensorSource::GetReading, precision);
  PutNumber(excerpt, "ApparentVA", *source_, &SensorSource::GetApparentVA, precision);
  PutNumber(excerpt, "ReactiveVAR", *source_, &SensorSource::GetReactiveVAR, precision);
  PutNumber(excerpt, "PowerFactor", *source_, &SensorSource::GetPowerFactor, precision);
  return excerpt;
}

// Every threshold of the body is checked before anything is written, so a
// refused request changes nothing. What the request asks wrongly is the
// client's error (400 with the message that says which property), also a
// threshold the sensor does not have or its source refuses.
Json Sensor::Patch(const HttpContextPtr& context, const Json& body) {
  if (!body.is_object()) throw Http::BadRequest();
  const Json& requested = PatchObject(body.at("Thresholds"), "Thresholds");
  SensorThresholds thresholds;
  // Starts from the present set, because the whole set is written back. With UpperCaution and
  // UpperCritical present (mask 0x18) and a request for UpperCaution = 70, only value[0] changes
  // and UpperCritical goes back as it was read.
  if (!source_ || !source_->GetThresholds(thresholds)) throw Http::PropertyNotWritable("Thresholds");
  for (const ThresholdName& t : kThresholdNames) {
    const Json* member = requested.find(t.name);
    if (member == nullptr || !member->is_object()) continue;
    const std::string property = std::string("Thresholds/") + t.name;
    const double reading = PatchNumber(member->at("Reading"), property + "/Reading");
    // Only a threshold already in the mask can be changed; the mask itself is not extended.
    if (!Has(thresholds, t.index)) throw Http::PropertyNotWritable(property);
    thresholds.value[t.index] = reading;
  }
  // One call writes all the changes, after the loop has accepted every one of them.
  if (!source_->SetThresholds(thresholds)) throw Http::PropertyNotWritable("Thresholds");
  return Get(context);
}

Json SensorOem::Serialize(const HttpContextPtr& context) {
  Json body = SerializeTyped(context);
  const std::shared_ptr<SensorSource>& source = sensor_.GetSource();
  if (!source) return body;
  bool numeric = true;
  if (source->IsNumeric(numeric)) body["SensorType"] = numeric ? "Numeric" : "Discrete";
  // Also taken when the source cannot tell its kind; "SensorType" is then missing.
  if (numeric) return body;
  std::vector<std::string> possible;
  if (source->GetPossibleStates(possible) && !possible.empty()) body["PossibleStates"] = StringsToJsonArray(possible);
  std::vector<std::string> current;
  uint64_t mask = 0;
  // The mask is asked for only when the source has no state names of its own to give.
  if (!source->GetCurrentStates(current) && source->GetCurrentStateMask(mask)) {
    eal_log(EAL_ZONE_TRACE, "Current state mask=%" PRIx64 "\n", mask);
    // A bit is an index into the possible states, and one beyond the list is shown as its number.
    // With {"Off", "On"} and mask 0x6, bit 1 gives "On" and bit 2 gives "2".
    for (size_t bit = 0; bit < 64; ++bit)
      if ((mask >> bit) & 1) current.push_back(bit < possible.size() ? possible[bit] : std::to_string(bit));
  }
  body["CurrentStates"] = StringsToJsonArray(current);
  return body;
}
