/*
 * Presents several sensor sources as one. Readings are added up over the sources that answer,
 * while descriptive values such as units and thresholds come from the first source alone. The
 * mutex guards only the list; a source is called after it is released, through a shared pointer
 * that keeps it alive if RemoveSource drops it meanwhile.
 */
#include "redfish/backend/aggregated_sensor.h"

#include <algorithm>

void AggregatedSensor::AddSource(std::shared_ptr<SensorSource> source) {
  std::lock_guard<std::mutex> lock(mutex_);
  sources_.push_back(std::move(source));
}

void AggregatedSensor::RemoveSource(const std::shared_ptr<SensorSource>& source) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find(sources_.begin(), sources_.end(), source);
  if (it != sources_.end()) sources_.erase(it);
}

bool AggregatedSensor::Sum(bool (SensorSource::*getter)(double&), double& value) {
  // The sources are read outside the lock: a source at the controller
  // holds back no other reader of the sum.
  std::vector<std::shared_ptr<SensorSource>> sources;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sources = sources_;
  }
  double sum = 0;
  bool answered = false;
  for (const std::shared_ptr<SensorSource>& source : sources) {
    double one = 0;
    // A source that fails is left out of the sum: answers of 120 and 80 around a failing one give
    // 200 and true.
    if (((*source).*getter)(one)) {
      sum += one;
      answered = true;
    }
  }
  // With no answer, `value` keeps what the caller had in it.
  if (answered) value = sum;
  return answered;
}

std::shared_ptr<SensorSource> AggregatedSensor::First() {
  std::lock_guard<std::mutex> lock(mutex_);
  return sources_.empty() ? nullptr : sources_.front();
}

bool AggregatedSensor::GetReading(double& value) { return Sum(&SensorSource::GetReading, value); }
bool AggregatedSensor::GetApparentVA(double& value) { return Sum(&SensorSource::GetApparentVA, value); }
bool AggregatedSensor::GetReactiveVAR(double& value) { return Sum(&SensorSource::GetReactiveVAR, value); }

// No later source is tried when the first one fails; an empty list gives false.
#define AMB_FIRST_SOURCE(Getter, Type) \
  bool AggregatedSensor::Getter(Type value) { \
    const std::shared_ptr<SensorSource> first = First(); \
    return first && first->Getter(value); \
  }
AMB_FIRST_SOURCE(GetAccuracy, double&)
AMB_FIRST_SOURCE(GetReadingUnits, std::string&)
AMB_FIRST_SOURCE(GetReadingType, std::string&)
AMB_FIRST_SOURCE(GetThresholds, SensorThresholds&)
AMB_FIRST_SOURCE(GetSensingInterval, int32_t&)
AMB_FIRST_SOURCE(GetReadingRangeMin, double&)
AMB_FIRST_SOURCE(GetReadingRangeMax, double&)
AMB_FIRST_SOURCE(GetPrecision, int32_t&)
AMB_FIRST_SOURCE(IsNumeric, bool&)
AMB_FIRST_SOURCE(GetPowerFactor, double&)
#undef AMB_FIRST_SOURCE
