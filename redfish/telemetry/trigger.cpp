/*
 * Writes a trigger as JSON, its two enumerations as names.
 */
#include "redfish/telemetry/trigger.h"

namespace {

const char* const kDiscreteTriggerConditionNames[] = {"Changed", "Specified"};
// Not interchangeable with the metric definition's table of the same name: Discrete is first here
// but third there.
const char* const kMetricTypeNames[] = {"Discrete", "Numeric"};

}  // namespace

Json Trigger::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  body["DiscreteTriggerCondition"] = EnumToJson(kDiscreteTriggerConditionNames, DiscreteTriggerCondition);
  body["MetricType"] = EnumToJson(kMetricTypeNames, MetricType);
  body["Status"] = status_.Get(context);
  return body;
}
