/*
 * Builds the telemetry service as the root of four collections that it creates and shares out.
 * Navigate resolves a path segment to one of them and Serialize writes references to the same
 * four, so a further collection needs a place in the constructor and in both methods.
 */
#include "redfish/telemetry/telemetry_service.h"

TelemetryService::TelemetryService()
    : metricDefinitions_(std::make_shared<MetricDefinitionCollection>()),
      metricReportDefinitions_(std::make_shared<MetricReportDefinitionCollection>()),
      metricReports_(std::make_shared<MetricReportCollection>()),
      triggers_(std::make_shared<TriggerCollection>()) {
  Id = "TelemetryService";
  Name = "Telemetry Service";
  Description = "Telemetry Service";
}

std::shared_ptr<TelemetryService> TelemetryService::Instance() {
  // A static local is initialized once, even when several threads make the first call together.
  static const std::shared_ptr<TelemetryService> instance = std::make_shared<TelemetryService>();
  return instance;
}

std::shared_ptr<RedfishObject> TelemetryService::Navigate(const std::string& segment) {
  // The comparison is exact, including case: "Triggers" finds its collection, "triggers" falls
  // through to null.
  if (segment == "MetricDefinitions") return metricDefinitions_;
  if (segment == "MetricReportDefinitions") return metricReportDefinitions_;
  if (segment == "MetricReports") return metricReports_;
  if (segment == "Triggers") return triggers_;
  return nullptr;
}

Json TelemetryService::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  body["MaxReports"] = MaxReports;
  body["MetricDefinitions"] = GetOdataReference(metricDefinitions_);
  body["MetricReportDefinitions"] = GetOdataReference(metricReportDefinitions_);
  body["MetricReports"] = GetOdataReference(metricReports_);
  body["Triggers"] = GetOdataReference(triggers_);
  body["MinCollectionInterval"] = MinCollectionInterval;
  body["Status"] = status_.Get(context);
  return body;
}
