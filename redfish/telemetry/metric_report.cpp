/*
 * Serializes a metric report and resolves its link to the definition. The link is weak, so both
 * methods lock it first.
 */
#include "redfish/telemetry/metric_report.h"

#include "redfish/telemetry/metric_report_definition.h"

std::shared_ptr<RedfishObject> MetricReport::Navigate(const std::string& segment) {
  return segment == "MetricReportDefinition" ? Definition.lock() : nullptr;
}

Json MetricReport::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  // The locked pointer keeps the definition alive until its reference is written; an expired link
  // leaves the property out.
  if (std::shared_ptr<MetricReportDefinition> definition = Definition.lock())
    body["MetricReportDefinition"] = GetOdataReference(definition);
  body["ReportSequence"] = ReportSequence;
  body["Timestamp"] = Timestamp;
  return body;
}
