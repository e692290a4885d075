// MetricReport, a member of "/redfish/v1/TelemetryService/MetricReports": the
// readings a report definition produced, linked to it weakly. Nothing in the
// system makes one.
#pragma once

#include <memory>
#include <string>

#include "redfish/telemetry/telemetry_collection.h"

class MetricReportDefinition;

class MetricReport : public TelemetryMember<MetricReport> {
 public:
  static constexpr const char* kCollectionPath = "/redfish/v1/TelemetryService/MetricReports";
  static constexpr const char* kCollectionType = "MetricReportCollection.MetricReportCollection";
  static constexpr const char* kCollectionName = "Metric Report Collection";

  MetricReport() { Name = "MetricReport"; }

  std::string GetOdataType() const override { return "MetricReport.v1_1_0.MetricReport"; }
  // "MetricReportDefinition" while the definition exists.
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  // The resource properties, "MetricReportDefinition" (a reference, only
  // while the definition exists), "ReportSequence" and "Timestamp".
  Json Serialize(const HttpContextPtr& context) override;

  std::weak_ptr<MetricReportDefinition> Definition;
  std::string ReportSequence, Timestamp;
};

using MetricReportCollection = TelemetryCollection<MetricReport>;
