// The data source of an Outlet: it keeps the outlet's power state, status
// and name in line with the device, switches the outlet and resets its
// metering. The backend implements it over the controller API.
#pragma once

class Outlet;

class OutletSource {
 public:
  virtual ~OutletSource() = default;

  // Refreshes the properties that the source owns (power state, status,
  // name); `force` skips an interval of its own. Called by one refresher
  // at a time; the controller is read first, and the values are then set
  // through Outlet::ApplyRefresh.
  virtual void Update(Outlet& outlet, bool force) = 0;
  // Switches the outlet: 0 on, 1 off; the controller's result code. May
  // throw Http errors (501 without a switch).
  virtual int SetPowerState(int state) = 0;
  // Resets the outlet's meters; the controller's result code. May throw
  // Http errors (501 without a meter to reset).
  virtual int ResetMetrics() = 0;
};
