// Trigger, a member of "/redfish/v1/TelemetryService/Triggers": a condition
// on metrics. Nothing in the system makes one.
#pragma once

#include <cstdint>
#include <string>

#include "redfish/status.h"
#include "redfish/telemetry/telemetry_collection.h"

class Trigger : public TelemetryMember<Trigger> {
 public:
  static constexpr const char* kCollectionPath = "/redfish/v1/TelemetryService/Triggers";
  static constexpr const char* kCollectionType = "TriggersCollection.TriggersCollection";
  static constexpr const char* kCollectionName = "Trigger Collection";

  Trigger() { Name = "Trigger"; }

  std::string GetOdataType() const override { return "Triggers.v1_0_0.Triggers"; }
  // The resource properties, "DiscreteTriggerCondition", "MetricType" and
  // "Status".
  Json Serialize(const HttpContextPtr& context) override;

  int16_t DiscreteTriggerCondition = 0;  // Changed, Specified
  int16_t MetricType = 0;                // Discrete, Numeric

 private:
  Status status_;
};

using TriggerCollection = TelemetryCollection<Trigger>;
