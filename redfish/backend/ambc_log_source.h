// The product's log source: the controller's domain event log, whose
// resource and sensor entries carry the messages of the resource events and
// the controller's alarm names.
#pragma once

#include "redfish/backend/hpi_log_source.h"

class AmbcRedfishBackend;

class AmbcLogSource : public HpiLogSource {
 public:
  explicit AmbcLogSource(AmbcRedfishBackend& backend);

  // The base entry, and for a removed resource the alarm name in
  // "OemRecordFormat".
  void ResourceEventToMessage(const SaHpiEventT& event, LogEntry& entry) override;
  // Threshold crossings and named discrete states as resource-event
  // messages about the Sensor; other events as the base fills them.
  void SensorEventToMessage(const SaHpiEventT& event, LogEntry& entry) override;

 private:
  AmbcRedfishBackend& product_;
};
