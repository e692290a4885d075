/*
 * Serializes a report definition, with its two enumerations as names, and resolves its link to the
 * report. Definition and report refer to each other weakly, so neither keeps the other alive and
 * both need an owner elsewhere.
 */
#include "redfish/telemetry/metric_report_definition.h"

#include "redfish/telemetry/metric_report.h"

namespace {

const char* const kDefinitionTypeNames[] = {"OnChange", "OnRequest", "Periodic"};
const char* const kReportUpdatesNames[] = {"AppendStopsWhenFull", "AppendWrapsWhenFull", "NewReport", "Overwrite"};

}  // namespace

std::shared_ptr<RedfishObject> MetricReportDefinition::Navigate(const std::string& segment) {
  // Converting the pointer to RedfishObject needs the complete MetricReport, which the header only
  // declares.
  return segment == "MetricReport" ? Report.lock() : nullptr;
}

Json MetricReportDefinition::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  if (std::shared_ptr<MetricReport> report = Report.lock()) body["MetricReport"] = GetOdataReference(report);
  body["MetricReportDefinitionType"] = EnumToJson(kDefinitionTypeNames, MetricReportDefinitionType);
  body["ReportUpdates"] = EnumToJson(kReportUpdatesNames, ReportUpdates);
  body["Status"] = status_.Get(context);
  return body;
}
