/*
 * Writes the power and energy readings of one piece of equipment as excerpts of other objects, and
 * offers its actions both in the body and as a path segment. The parent is held weakly and serves
 * only to build the resource's id.
 */
#include "redfish/power_distribution_metrics.h"

PowerDistributionMetrics::PowerDistributionMetrics(std::weak_ptr<RedfishEntity> parent) : parent_(std::move(parent)) {
  // GetOdataId spells the segment out instead of using Id, and PowerDistribution::Navigate matches
  // the same text, so the three must change together.
  Id = "Metrics";
}

std::string PowerDistributionMetrics::GetOdataId() const {
  const std::shared_ptr<RedfishEntity> parent = parent_.lock();
  return (parent ? parent->GetOdataId() : std::string()) + "/Metrics";
}

std::shared_ptr<RedfishObject> PowerDistributionMetrics::Navigate(const std::string& segment) {
  return segment == "Actions" ? EmbeddedObject(*this, actions_) : nullptr;
}

Json PowerDistributionMetrics::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  body["PowerWatts"] = GetObjectExcerptWeak(PowerWatts, context);
  body["EnergykWh"] = GetObjectExcerptWeak(EnergykWh, context);
  body["Actions"] = actions_.Get(context);
  return body;
}
