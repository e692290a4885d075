// MetricReportDefinition, a member of
// "/redfish/v1/TelemetryService/MetricReportDefinitions": when and how a
// metric report is made, linked to its report weakly. Nothing in the system
// makes one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "redfish/status.h"
#include "redfish/telemetry/telemetry_collection.h"

class MetricReport;

class MetricReportDefinition : public TelemetryMember<MetricReportDefinition> {
 public:
  static constexpr const char* kCollectionPath = "/redfish/v1/TelemetryService/MetricReportDefinitions";
  static constexpr const char* kCollectionType =
      "MetricReportDefinitionCollection.MetricReportDefinitionCollection";
  static constexpr const char* kCollectionName = "Metric Report Definition Collection";

  MetricReportDefinition() { Name = "MetricReportDefinition"; }

  std::string GetOdataType() const override { return "MetricReportDefinition.v1_1_0.MetricReportDefinition"; }
  // "MetricReport" while the report exists.
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  // The resource properties, "MetricReport" (a reference, only while the
  // report exists), "MetricReportDefinitionType", "ReportUpdates" and
  // "Status".
  Json Serialize(const HttpContextPtr& context) override;

  std::weak_ptr<MetricReport> Report;
  int16_t MetricReportDefinitionType = 0;  // OnChange, OnRequest, Periodic
  int16_t ReportUpdates = 0;  // AppendStopsWhenFull, AppendWrapsWhenFull, NewReport, Overwrite

 private:
  Status status_;
};

using MetricReportDefinitionCollection = TelemetryCollection<MetricReportDefinition>;
