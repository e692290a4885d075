// AmbcCircuitSource: the CircuitSource of an inlet plug's mains circuit or
// of a branch circuit. The circuit's breaker state, power state and status
// follow two controller sensors (the breaker's state and the branch's
// voltage detector); ResetMetrics pulses the circuit's reset controls. The
// records of those sensors and controls link themselves in when they are
// attached and out when they are detached; the source keeps only their
// resource and instrument numbers, so it never refers to a record that is
// gone.
#pragma once

#include <memory>
#include <optional>

#include "common/SaHpi.h"
#include "redfish/backend/linked_instruments.h"
#include "redfish/circuit_source.h"

class HpiRedfishBackend;
class HpiResourceRecord;

class AmbcCircuitSource : public CircuitSource {
 public:
  enum SensorSlot { BreakerSensor, PowerSensor, kSensorSlots };
  enum ControlSlot { FirstResetControl, SecondResetControl, kControlSlots };

  using Instrument = LinkedInstrument;

  explicit AmbcCircuitSource(HpiRedfishBackend& backend) : backend_(backend) {}

  // Reads the sensors on every call. A failed read is 500 "Internal error"
  // and leaves the circuit as it was. Without a power sensor, or after a
  // reading that is neither On nor Off, the power state and status stay.
  void Update(Circuit& circuit, bool force) override;
  // Pulses the first and then the second reset control (each when linked,
  // the second whatever the first answered); the result of the last pulse.
  // 501 "Not implemented" with no reset control linked.
  int ResetMetrics() override;

  void LinkSensor(SensorSlot slot, const HpiResourceRecord& record);
  void LinkControl(ControlSlot slot, const HpiResourceRecord& record);
  // Empties the slot when `record` is the one linked there.
  void UnlinkSensor(SensorSlot slot, const HpiResourceRecord& record);
  void UnlinkControl(ControlSlot slot, const HpiResourceRecord& record);
  // What a slot holds now.
  std::optional<Instrument> LinkedSensor(SensorSlot slot) const;
  std::optional<Instrument> LinkedControl(ControlSlot slot) const;

 private:
  // The sensor's event state; throws 500 when it cannot be read.
  SaHpiEventStateT ReadEventState(const Instrument& sensor) const;

  HpiRedfishBackend& backend_;
  LinkedInstruments<kSensorSlots> sensors_;
  LinkedInstruments<kControlSlots> controls_;
};

// Pulses the first and then the second meter reset (each when linked, the
// second whatever the first answered); the result of the last pulse. 501
// "Not implemented" with neither linked.
int PulseResetControls(HpiRedfishBackend& backend, const std::optional<LinkedInstrument>& first,
                       const std::optional<LinkedInstrument>& second);

// The source of `circuit` when it is an AmbcCircuitSource, else empty.
std::shared_ptr<AmbcCircuitSource> CircuitSourceOf(const std::shared_ptr<Circuit>& circuit);
