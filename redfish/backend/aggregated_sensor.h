// A sensor source that adds up others: the unit's total power and energy
// over the sensors of its inlets. Sources come and go with the module sensor
// records (on the event thread) while request threads read the sums.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "redfish/sensor_source.h"

class AggregatedSensor : public SensorSource {
 public:
  void AddSource(std::shared_ptr<SensorSource> source);
  // Removes the first entry that is `source`.
  void RemoveSource(const std::shared_ptr<SensorSource>& source);

  // The sum over the sources that answer; false when none does (a lost
  // controller is not a reading of 0).
  bool GetReading(double& value) override;
  bool GetApparentVA(double& value) override;
  bool GetReactiveVAR(double& value) override;
  // The first source's answer.
  bool GetAccuracy(double& value) override;
  bool GetReadingUnits(std::string& units) override;
  bool GetReadingType(std::string& type) override;
  bool GetThresholds(SensorThresholds& thresholds) override;
  bool GetSensingInterval(int32_t& milliseconds) override;
  bool GetReadingRangeMin(double& value) override;
  bool GetReadingRangeMax(double& value) override;
  bool GetPrecision(int32_t& precision) override;
  bool IsNumeric(bool& numeric) override;
  bool GetPowerFactor(double& value) override;

 private:
  bool Sum(bool (SensorSource::*getter)(double&), double& value);
  // The first source, or empty.
  std::shared_ptr<SensorSource> First();

  std::mutex mutex_;
  std::vector<std::shared_ptr<SensorSource>> sources_;
};
