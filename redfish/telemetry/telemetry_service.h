// The telemetry service, "/redfish/v1/TelemetryService", with its four
// collections (metric definitions, metric report definitions, metric
// reports, triggers). The tree is defined but not served: the service does
// not register it, so its paths are not found, and nothing makes members.
// Registered, it answers GET on the service and its empty collections only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "redfish/status.h"
#include "redfish/telemetry/metric_definition.h"
#include "redfish/telemetry/metric_report.h"
#include "redfish/telemetry/metric_report_definition.h"
#include "redfish/telemetry/trigger.h"

class TelemetryService : public RedfishResourceImpl<false, false, false> {
 public:
  TelemetryService();
  // The one service, made on the first call.
  static std::shared_ptr<TelemetryService> Instance();

  std::string GetOdataType() const override { return "TelemetryService.v1_1_0.TelemetryService"; }
  std::string GetOdataId() const override { return "/redfish/v1/TelemetryService"; }
  // "MetricDefinitions", "MetricReportDefinitions", "MetricReports",
  // "Triggers".
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  // The resource properties, "MaxReports", the four collection references,
  // "MinCollectionInterval" and "Status".
  Json Serialize(const HttpContextPtr& context) override;

  int64_t MaxReports = 0;
  std::string MinCollectionInterval;

 private:
  std::shared_ptr<MetricDefinitionCollection> metricDefinitions_;
  std::shared_ptr<MetricReportDefinitionCollection> metricReportDefinitions_;
  std::shared_ptr<MetricReportCollection> metricReports_;
  std::shared_ptr<TriggerCollection> triggers_;
  Status status_;
};
