// AmbcOutletSource: the OutletSource of one outlet of the unit. The outlet's
// power state and status follow its relay control, its name the user name
// that the controller keeps for it; PowerControl switches the relay and
// ResetMetrics pulses the outlet's meter resets. The control records link
// their controls in when they are attached and out when they are detached.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "redfish/backend/linked_instruments.h"
#include "redfish/outlet_source.h"

class HpiRedfishBackend;

class AmbcOutletSource : public OutletSource {
 public:
  enum ControlSlot { SwitchControl, FirstResetControl, SecondResetControl, kControlSlots };

  explicit AmbcOutletSource(HpiRedfishBackend& backend)
      : backend_(backend), nextRefresh_(std::chrono::steady_clock::now()) {}

  // At most once per s_update_interval unless forced: the relay's state
  // (none without a switch, or when it cannot be read) with the status it
  // gives, and the outlet's user name (kept when it cannot be read).
  void Update(Outlet& outlet, bool force) override;
  // 501 "Not implemented" without a switch control.
  int SetPowerState(int state) override;
  // As a circuit's: the first and then the second reset pulse.
  int ResetMetrics() override;

  void LinkControl(ControlSlot slot, const HpiResourceRecord& record) { controls_.Link(slot, record); }
  void UnlinkControl(ControlSlot slot, const HpiResourceRecord& record) { controls_.Unlink(slot, record); }
  std::optional<LinkedInstrument> LinkedControl(ControlSlot slot) const { return controls_.Linked(slot); }

  // Seconds between two refreshes.
  static int64_t s_update_interval;

 private:
  HpiRedfishBackend& backend_;
  LinkedInstruments<kControlSlots> controls_;
  // Touched by the outlet's one refresher only.
  std::chrono::steady_clock::time_point nextRefresh_;
};

// The source of `outlet` when it is an AmbcOutletSource, else empty.
std::shared_ptr<AmbcOutletSource> OutletSourceOf(const std::shared_ptr<Outlet>& outlet);
