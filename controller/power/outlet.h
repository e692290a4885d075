// One outlet of an outlet module: its latching relay (set and reset coils),
// voltage detector, LED pair and meter channel; and the two control classes
// that show it to the API: the power control and the LED controls.
#pragma once

#include <memory>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "common/eal_condvar.h"
#include "controller/core/device/local_signal.h"
#include "controller/core/hw/hw_gpio.h"
#include "controller/core/hw/hw_led.h"

class cAmbOutletModuleDevice;
class cAmbEnergyMeterChannel;

class cAmbOutlet {
 public:
  enum State { kOff = 0, kOn = 1, kStuckOn = 4, kStuckOff = 5, kUnknown = 6 };

  struct Wiring {
    std::shared_ptr<GpioHwAccessor> relayOn, relayOff, detector;
    std::shared_ptr<cAmbEnergyMeterChannel> channel;
    int ledNumber = -1, ledBase = -1;
  };
  struct Place {
    int number = 0, plug = 0, phase = 0, branch = 0, slot = 0;
    double ratedCurrent = 0, maxPower = 0;
    bool metered = false, switchable = false, hasLeds = false;
  };

  cAmbOutlet(cAmbOutletModuleDevice* device, const Wiring& wiring, const Place& place, int initialState);

  // False only when the relay stayed stuck after every attempt (and for an
  // outlet without relay); true otherwise.
  bool SwitchOutlet(bool on, bool noDelay);
  // The start-up switch, which runs while the API serves: false (nothing
  // switched) when the outlet was switched since it was built, whose command
  // wins.
  bool SwitchAtStartup(bool on);
  bool ReadVoltagePresent(int* value);
  void GetVoltagePresentStateCombined();
  // vp, bvp: 0 = read here, 1 = no voltage, 2 = voltage.
  bool UpdateLedsState(int vp, int bvp);
  bool SetGreenLed(int state);
  bool SetRedLed(int state);

  int Number() const { return m_place.number; }
  int Branch() const { return m_place.branch; }
  int Slot() const { return m_place.slot; }
  int Plug() const { return m_place.plug; }
  int Phase() const { return m_place.phase; }
  int GetState();
  bool Metered() const { return m_place.metered; }
  bool Switchable() const { return m_place.switchable; }
  bool HasLeds() const { return m_place.hasLeds; }
  int GreenState();
  int RedState();
  const std::shared_ptr<cAmbEnergyMeterChannel>& Channel() const { return m_wiring.channel; }
  cAmbOutletModuleDevice* Device() const { return m_device; }

  // Pulse widths and settle times, microseconds.
  static constexpr int kOnPulseUs = 50000, kOffPulseUs = 50000, kOnSettleUs = 70000, kOffSettleUs = 500000;

 private:
  bool ReadBranchDetector(int* value);
  void Pulse(const std::shared_ptr<GpioHwAccessor>& coil, int widthUs);
  bool SetLed(const std::shared_ptr<LedHwAccessor>& led, int state, const char* colour, int* stored);

  std::recursive_mutex m_lock;
  cAmbOutletModuleDevice* m_device;
  Wiring m_wiring;
  Place m_place;
  int m_state;
  bool m_requested = false;
  bool m_switched = false;  // a switch was asked for since the outlet was built
  int m_green = 0, m_red = 0;
  bool m_poweredGreen = true;
  std::shared_ptr<LedHwAccessor> m_greenLed, m_redLed;
};

// Base of every outlet-module signal.
class cAmbIpduOutletModuleSignal : public cAmbLocalSignal {
 public:
  explicit cAmbIpduOutletModuleSignal(cAmbOutletModuleDevice* device);
  ~cAmbIpduOutletModuleSignal() override = default;

  // {219 outlet}, {220 branch}, {221 phase}, {222 plug}, root (without the
  // outlet element when `outlet` is 0).
  void SetEntity(int outlet, int branch, int phase, int plug);

 protected:
  cAmbOutletModuleDevice* m_module;
};

// "Outlet %d: Power Control" (100o + 100).
class cAmbOutletControlSignal : public cAmbIpduOutletModuleSignal {
 public:
  cAmbOutletControlSignal(cAmbOutletModuleDevice* device, const std::shared_ptr<cAmbOutlet>& outlet);
  SaErrorT GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) override;
  SaErrorT SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) override;

 private:
  std::shared_ptr<cAmbOutlet> m_outlet;
};

// "Outlet %d: Red LED" (9999 + o) and "Outlet %d: Green LED" (10999 + o).
class cAmbOutletLedSignal : public cAmbIpduOutletModuleSignal {
 public:
  cAmbOutletLedSignal(cAmbOutletModuleDevice* device, const std::shared_ptr<cAmbOutlet>& outlet, bool red);
  SaErrorT GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) override;
  SaErrorT SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) override;

 private:
  std::shared_ptr<cAmbOutlet> m_outlet;
  bool m_red;
};

// What the cloud connector's device shadow offers the outlets: a mask of
// outlets whose state changed (bit outlet - 1) under its mutex, and a
// condition that wakes the shadow's reporting thread (also at a step of the
// wall clock). Lock order: Mutex, then ConditionMutex.
struct cAmbOutletShadowLink {
  std::mutex Mutex;
  uint64_t ChangedOutlets = 0;
  std::mutex ConditionMutex;
  condition_variable_with_handler Condition;
};
// The shadow link, null while no cloud connector runs; set by the connector.
cAmbOutletShadowLink* AmbOutletShadow();
void SetAmbOutletShadow(cAmbOutletShadowLink* link);
