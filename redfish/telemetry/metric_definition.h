// MetricDefinition, a member of "/redfish/v1/TelemetryService/MetricDefinitions":
// how one metric is measured and calculated. Every property is written every
// time; nothing in the system makes one.
#pragma once

#include <cstdint>
#include <string>

#include "redfish/telemetry/telemetry_collection.h"

class MetricDefinition : public TelemetryMember<MetricDefinition> {
 public:
  static constexpr const char* kCollectionPath = "/redfish/v1/TelemetryService/MetricDefinitions";
  static constexpr const char* kCollectionType = "MetricDefinitionCollection.MetricDefinitionCollection";
  static constexpr const char* kCollectionName = "Metric Definition Collection";

  MetricDefinition() { Name = "MetricDefinition"; }

  std::string GetOdataType() const override { return "MetricDefinition.v1_0_1.MetricDefinition"; }
  Json Serialize(const HttpContextPtr& context) override;

  double Accuracy = 0;
  int16_t Calculable = 0;            // NonCalculatable, NonSummable, Summable
  int16_t CalculationAlgorithm = 0;  // Average, Maximum, Minimum
  std::string CalculationTimeInterval;
  int64_t Calibration = 0;
  int16_t Implementation = 0;  // Calculated, DigitalMeter, PhysicalSensor, Synthesized
  bool IsLinear = false;
  int64_t MaxReadingRange = 0;
  int16_t MetricDataType = 0;  // Boolean, DateTime, Decimal, Enumeration, Integer, String
  int16_t MetricType = 0;      // Countdown, Counter, Discrete, Gauge, Numeric
  int64_t MinReadingRange = 0;
  int64_t Precision = 0;
  int16_t PhysicalContext = 0;  // the physical-context enumeration
  std::string SensingInterval, TimestampAccuracy, Units;
};

using MetricDefinitionCollection = TelemetryCollection<MetricDefinition>;
