/*
 * Writes a metric definition as JSON: the base resource's properties first, then its own. Five
 * enumeration fields are held as numbers and become names through the tables here.
 */
#include "redfish/telemetry/metric_definition.h"

#include "redfish/reading_member.h"

namespace {

// The names in each table stand in the order given beside the matching field in the header. The
// stored number selects the name, so reordering a table or inserting in its middle changes what
// existing values mean.
const char* const kCalculableNames[] = {"NonCalculatable", "NonSummable", "Summable"};
const char* const kCalculationAlgorithmNames[] = {"Average", "Maximum", "Minimum"};
const char* const kImplementationNames[] = {"Calculated", "DigitalMeter", "PhysicalSensor", "Synthesized"};
const char* const kMetricDataTypeNames[] = {"Boolean", "DateTime", "Decimal", "Enumeration", "Integer", "String"};
const char* const kMetricTypeNames[] = {"Countdown", "Counter", "Discrete", "Gauge", "Numeric"};

}  // namespace

Json MetricDefinition::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  body["Accuracy"] = Accuracy;
  body["Calculable"] = EnumToJson(kCalculableNames, Calculable);
  body["CalculationAlgorithm"] = EnumToJson(kCalculationAlgorithmNames, CalculationAlgorithm);
  body["CalculationTimeInterval"] = CalculationTimeInterval;
  body["Calibration"] = Calibration;
  body["Implementation"] = EnumToJson(kImplementationNames, Implementation);
  body["IsLinear"] = IsLinear;
  body["MaxReadingRange"] = MaxReadingRange;
  body["MetricDataType"] = EnumToJson(kMetricDataTypeNames, MetricDataType);
  body["MetricType"] = EnumToJson(kMetricTypeNames, MetricType);
  body["MinReadingRange"] = MinReadingRange;
  body["Precision"] = Precision;
  // Has no table here: PhysicalContextJson does the mapping, so new physical contexts are not
  // added in this code.
  body["PhysicalContext"] = PhysicalContextJson(PhysicalContext);
  body["SensingInterval"] = SensingInterval;
  body["TimestampAccuracy"] = TimestampAccuracy;
  body["Units"] = Units;
  return body;
}
