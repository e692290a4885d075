/*
 * Carries one outlet's state between the controller and its Redfish object. Update reads the relay
 * through the linked switch control and the user name through the outlet's number, then hands both
 * to the outlet in one ApplyRefresh callback. SetPowerState and ResetMetrics go the other way and
 * act on the controls linked at that moment. They leave the outlet object as it is, so a switched
 * state shows up with a later Update.
 */
#include "redfish/backend/ambc_outlet_source.h"

#include <cstdlib>
#include <string>

#include "client/amb_client.h"
#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "redfish/backend/ambc_circuit_source.h"
#include "redfish/backend/hpi_backend.h"
#include "redfish/outlet.h"

int64_t AmbcOutletSource::s_update_interval = 1;

std::shared_ptr<AmbcOutletSource> OutletSourceOf(const std::shared_ptr<Outlet>& outlet) {
  return outlet ? std::dynamic_pointer_cast<AmbcOutletSource>(outlet->GetSource()) : nullptr;
}

void AmbcOutletSource::Update(Outlet& outlet, bool force) {
  const auto now = std::chrono::steady_clock::now();
  if (!force && now < nextRefresh_) return;
  PowerState power = PowerState::NotSet;
  if (const std::optional<LinkedInstrument> control = controls_.Linked(SwitchControl)) {
    SaHpiCtrlModeT mode{};
    SaHpiCtrlStateT state{};
    const SaErrorT rv =
        backend_.Checked(saHpiControlGet(backend_.SessionId(), control->resource, control->number, &mode, &state));
    if (rv == SA_OK)
      power = state.StateUnion.Digital == SAHPI_CTRL_STATE_OFF ? PowerState::Off : PowerState::On;
    else
      eal_log(EAL_ZONE_INFO, "Error getting outlet state %d\n", static_cast<int>(rv));
  }
  SaHpiTextBufferT nameBuffer{};
  // The controller addresses an outlet by number, which is the decimal text of the outlet's Id:
  // "12" asks for outlet 12.
  const auto number = static_cast<SaHpiUint32T>(std::strtoul(outlet.GetId().c_str(), nullptr, 10));
  std::optional<std::string> name;
  if (backend_.Checked(ambHpiOutletUserNameGet(backend_.SessionId(), number, &nameBuffer)) == SA_OK)
    name = HpiTextBufferString(nameBuffer);
  outlet.ApplyRefresh([&] {
    // The status is rewritten only together with the power state. An outlet that was On and whose
    // relay can no longer be read becomes NotSet, and thereby Disabled and Critical.
    if (power != outlet.PowerStateValue) {
      outlet.PowerStateValue = power;
      outlet.GetStatus().Set(outlet, power == PowerState::On ? Status(Status::Enabled, Status::OK)
                                                             : Status(Status::Disabled, Status::Critical));
    }
    if (name && *name != outlet.GetName()) {
      outlet.SetName(*name);
      outlet.SetModifyFlag(false, false);
    }
  });
  // Counted from the start of this refresh and set after failed reads too, so unforced calls do
  // not repeat a failing query before the interval is over.
  nextRefresh_ = now + std::chrono::seconds(s_update_interval);
}

int AmbcOutletSource::SetPowerState(int state) {
  const std::optional<LinkedInstrument> control = controls_.Linked(SwitchControl);
  if (!control) throw Http::NotImplemented();
  SaHpiCtrlStateT value{};
  value.Type = SAHPI_CTRL_TYPE_DIGITAL;
  value.StateUnion.Digital = state == static_cast<int>(PowerState::On) ? SAHPI_CTRL_STATE_ON : SAHPI_CTRL_STATE_OFF;
  return backend_.Checked(
      saHpiControlSet(backend_.SessionId(), control->resource, control->number, SAHPI_CTRL_MODE_MANUAL, &value));
}

int AmbcOutletSource::ResetMetrics() {
  const auto controls = controls_.All();
  return PulseResetControls(backend_, controls[FirstResetControl], controls[SecondResetControl]);
}
