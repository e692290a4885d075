/*
 * Derives a circuit's breaker state, power state and status from up to two linked sensors, and
 * resets its meters through up to two linked controls. Records fill and empty the slots; Update
 * and ResetMetrics work with whatever is linked at the time of the call. Update finishes its
 * sensor reads before it touches the circuit, so an exception from a read leaves no half-applied
 * state.
 */
#include "redfish/backend/ambc_circuit_source.h"

#include "client/amb_client.h"
#include "redfish/backend/hpi_backend.h"
#include "redfish/backend/hpi_resource.h"
#include "redfish/circuit.h"

namespace {

// Event states of the breaker and voltage-detector sensors.
constexpr SaHpiEventStateT kStateFirst = 0x0001;   // breaker normal, branch powered
constexpr SaHpiEventStateT kStateSecond = 0x0002;  // breaker tripped

}  // namespace

std::shared_ptr<AmbcCircuitSource> CircuitSourceOf(const std::shared_ptr<Circuit>& circuit) {
  return circuit ? std::dynamic_pointer_cast<AmbcCircuitSource>(circuit->GetSource()) : nullptr;
}

void AmbcCircuitSource::LinkSensor(SensorSlot slot, const HpiResourceRecord& record) { sensors_.Link(slot, record); }

void AmbcCircuitSource::LinkControl(ControlSlot slot, const HpiResourceRecord& record) {
  controls_.Link(slot, record);
}

void AmbcCircuitSource::UnlinkSensor(SensorSlot slot, const HpiResourceRecord& record) {
  sensors_.Unlink(slot, record);
}

void AmbcCircuitSource::UnlinkControl(ControlSlot slot, const HpiResourceRecord& record) {
  controls_.Unlink(slot, record);
}

std::optional<AmbcCircuitSource::Instrument> AmbcCircuitSource::LinkedSensor(SensorSlot slot) const {
  return sensors_.Linked(slot);
}

std::optional<AmbcCircuitSource::Instrument> AmbcCircuitSource::LinkedControl(ControlSlot slot) const {
  return controls_.Linked(slot);
}

// Passes null for the reading because only the event state is wanted. Every error becomes an
// exception, so a returned state always comes from a successful read.
SaHpiEventStateT AmbcCircuitSource::ReadEventState(const Instrument& sensor) const {
  SaHpiEventStateT state = 0;
  if (backend_.Checked(saHpiSensorReadingGet(backend_.SessionId(), sensor.resource, sensor.number, nullptr,
                                             &state)) != SA_OK)
    throw Http::InternalGenericError();
  return state;
}

void AmbcCircuitSource::Update(Circuit& circuit, bool) {
  // Both slots are copied out before the first read, so a record that unlinks itself meanwhile
  // does not disturb this update.
  const std::optional<Instrument> breakerSensor = sensors_.Linked(BreakerSensor);
  const std::optional<Instrument> powerSensor = sensors_.Linked(PowerSensor);
  BreakerState breaker = BreakerState::NotSet;
  if (breakerSensor) {
    const SaHpiEventStateT state = ReadEventState(*breakerSensor);
    // Only an exact state counts: 0x0001 is Normal and 0x0002 is Tripped, while 0 or 0x0003 gives
    // NotSet.
    breaker = state == kStateFirst ? BreakerState::Normal : state == kStateSecond ? BreakerState::Tripped
                                                                                    : BreakerState::NotSet;
  }
  PowerState power = PowerState::NotSet;
  // The breaker outranks the voltage detector: state 0x0002 gives Off, then Disabled and Critical,
  // without reading the power sensor. With any other breaker result the power sensor decides, and
  // each reading of it except 0x0001 counts as Off.
  if (breaker == BreakerState::Tripped || breaker == BreakerState::Off) {
    power = PowerState::Off;
  } else if (powerSensor) {
    power = ReadEventState(*powerSensor) == kStateFirst ? PowerState::On : PowerState::Off;
  }
  circuit.ApplyRefresh([&] {
    // Unlike the power state below, NotSet is applied here too, so a circuit without a breaker
    // sensor goes back to NotSet.
    if (breaker != circuit.BreakerStateValue) {
      circuit.BreakerStateValue = breaker;
      circuit.SetModifyFlag(false, false);
    }
    // An unknown power state (no sensor says it) is no change.
    if (power == PowerState::NotSet || power == circuit.PowerStateValue) return;
    circuit.PowerStateValue = power;
    circuit.GetStatus().Set(circuit, power == PowerState::On ? Status(Status::Enabled, Status::OK)
                                                             : Status(Status::Disabled, Status::Critical));
  });
}

int AmbcCircuitSource::ResetMetrics() {
  // Takes both slots in one call, then indexes the result by the slot's enum value.
  const auto controls = controls_.All();
  return PulseResetControls(backend_, controls[FirstResetControl], controls[SecondResetControl]);
}

int PulseResetControls(HpiRedfishBackend& backend, const std::optional<LinkedInstrument>& first,
                       const std::optional<LinkedInstrument>& second) {
  if (!first && !second) throw Http::NotImplemented();
  SaHpiCtrlStateT pulse{};
  pulse.Type = SAHPI_CTRL_TYPE_DIGITAL;
  pulse.StateUnion.Digital = SAHPI_CTRL_STATE_PULSE_ON;
  SaErrorT result = SA_OK;
  // The loop walks pointers to avoid copying the optionals; the inner test asks whether the
  // control is linked. Each pulse overwrites the result: if the first fails and the second
  // succeeds, the caller gets SA_OK.
  for (const std::optional<LinkedInstrument>* control : {&first, &second})
    if (*control)
      result = backend.Checked(saHpiControlSet(backend.SessionId(), (*control)->resource, (*control)->number,
                                               SAHPI_CTRL_MODE_MANUAL, &pulse));
  return result;
}
