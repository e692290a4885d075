// The members of the Thermal and Power arrays that show one sensor
// (Temperature, Fan, Voltage): an array member with its physical context and
// status whose readings come from the sensor's SensorSource each time it is
// written; nothing is cached. Thresholds are changed through the sensor's
// own resource only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "redfish/redfish_object.h"
#include "redfish/sensor_source.h"
#include "redfish/status.h"

class ReadingMember : public RedfishReferenceableObject {
 public:
  // The physical contexts the members use (indexes of the Redfish
  // enumeration).
  enum PhysicalContextValue : int16_t { CoolingSubsystem = 11, VoltageRegulator = 39 };

  ReadingMember(std::weak_ptr<RedfishEntity> owner, int16_t physicalContext, std::string name);

  // The annotations, "MemberId", "PhysicalContext", "Status", then the
  // class's readings when a source is set.
  Json Serialize(const HttpContextPtr& context) override;

  void SetSource(std::shared_ptr<SensorSource> source) { source_ = std::move(source); }
  const std::shared_ptr<SensorSource>& GetSource() const { return source_; }

 protected:
  // Writes the readings of `source` into `body`.
  virtual void PutReadings(Json& body, SensorSource& source) = 0;
  // "SensorNumber", the reading as `reading`, the thresholds of the mask
  // and the range as `rangeMin` and `rangeMax`, each when the source has it
  // (numbers with 17 significant digits).
  static void PutSensorReadings(Json& body, SensorSource& source, const char* reading, const char* rangeMin,
                                const char* rangeMax);
  // One member per threshold of the mask ("UpperThresholdNonCritical", ...).
  template <typename T>
  static void PutThresholds(Json& body, const SensorThresholdSet<T>& thresholds);

 private:
  std::shared_ptr<SensorSource> source_;
  int16_t physicalContext_;
  Status status_;
};

// The text of a physical-context index (null outside the enumeration).
Json PhysicalContextJson(int16_t value);
