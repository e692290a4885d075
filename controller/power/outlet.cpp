/*
 * Drives an outlet's latching relay, checks the result against the voltage detectors, and shows
 * outcome and LED state as HPI controls. A power command passes from SetControlValue to
 * SwitchOutlet, which pulses a coil, compares outlet voltage with the command, sets the LEDs and
 * flags the outlet in the shadow link if one is set. The requested position, the found state and
 * the LED states sit in cAmbOutlet under one recursive lock, as its methods call each other while
 * holding it. Before the first LED update, GetVoltagePresentStateCombined should have run for a
 * relay outlet, because the LED choice depends on the requested position it sets.
 */
#include "controller/power/outlet.h"

#include <libintl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "common/eal_log.h"
#include "common/entity_path.h"
#include "controller/config/config_store.h"
#include "controller/power/inlet_outlet_subsystem.h"
#include "controller/power/outlet_module_device.h"
#include "controller/power/power_sensor_record.h"

namespace {

// The link is not owned here. Whoever sets it must keep it alive until every switch that loaded
// the pointer has finished with it.
std::atomic<cAmbOutletShadowLink*> g_shadow{nullptr};

const char* OnOff(bool voltage) { return voltage ? "ON" : "OFF"; }

// The format comes from a translation, so each translated text must keep exactly one %d. Text
// beyond 255 characters is cut.
std::string Format(const char* format, int number) {
  char text[256];
  snprintf(text, sizeof text, format, number);
  return text;
}

}  // namespace

cAmbOutletShadowLink* AmbOutletShadow() { return g_shadow.load(); }
void SetAmbOutletShadow(cAmbOutletShadowLink* link) { g_shadow.store(link); }

cAmbOutlet::cAmbOutlet(cAmbOutletModuleDevice* device, const Wiring& wiring, const Place& place, int initialState)
    : m_device(device), m_wiring(wiring), m_place(place), m_state(initialState) {
  if (device != nullptr && device->Config() != nullptr) m_poweredGreen = device->Config()->IsPowerOnLedGreen();
  // The LED base packs bus and address in one number: 96 gives bus 1 and address 60 hex, 352 gives
  // bus 2 and 352 - 256 = 96, the same address 60. LED 3 on the latter is named "2:60:green:3".
  const int base = wiring.ledBase;
  const int busNumber = base > 256 ? 2 : 1;
  const int address = base > 256 ? base - 256 : base;
  if (place.hasLeds && wiring.ledNumber != -1 && base != -1) {
    char name[64];
    snprintf(name, sizeof name, "%d:%02X:green:%d", busNumber, address, wiring.ledNumber);
    m_greenLed = std::make_shared<LedHwAccessor>(name, LedHwAccessor::kOff, 500, 500);
    snprintf(name, sizeof name, "%d:%02X:red:%d", busNumber, address, wiring.ledNumber);
    m_redLed = std::make_shared<LedHwAccessor>(name, LedHwAccessor::kOff, 500, 500);
  }
  if (place.switchable) {
    // Both coils are brought to 0, the level Pulse returns them to, so neither is energised
    // between switches. A missing coil is allowed and skipped.
    for (const auto& coil : {wiring.relayOn, wiring.relayOff}) {
      if (!coil) continue;
      coil->GpioConfig(false);
      coil->GpioSet(0);
    }
    if (wiring.detector) wiring.detector->GpioConfig(true);
  }
}

int cAmbOutlet::GetState() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  return m_state;
}

// The detector belongs to the branch, so the read goes through the subsystem. False means no
// reading, and callers must not take it for a dead branch.
bool cAmbOutlet::ReadBranchDetector(int* value) {
  cAmbInletOutletSubsystem* subsystem = m_device ? m_device->Subsystem() : nullptr;
  return subsystem != nullptr && subsystem->ReadBranchVoltageDetector(m_place.branch, value);
}

bool cAmbOutlet::ReadVoltagePresent(int* value) {
  if (!m_place.switchable || !m_wiring.detector) return false;
  std::lock_guard<std::recursive_mutex> g(m_lock);
  return m_wiring.detector->GpioGet(value);
}

// The coil needs current only while the relay moves, as a latching relay holds its position by
// itself. The sleep blocks the caller, which in SwitchOutlet still holds m_lock.
void cAmbOutlet::Pulse(const std::shared_ptr<GpioHwAccessor>& coil, int widthUs) {
  if (!coil) return;
  coil->GpioSet(1);
  usleep(static_cast<useconds_t>(widthUs));
  coil->GpioSet(0);
}

// Makes up to three pulse-and-check attempts and holds m_lock throughout, so GetState waits as
// well. A stuck relay costs 3 x (50 + 500) ms = 1.65 s when switching off and 3 x (50 + 70) ms =
// 360 ms when switching on.
bool cAmbOutlet::SwitchOutlet(bool on, bool noDelay) {
  if (!m_place.switchable) return false;
  eal_log(4, "cAmbOutlet::SwitchOutlet: set outlet %d to %d\n", m_place.number, on ? 1 : 0);
  std::lock_guard<std::recursive_mutex> g(m_lock);
  // Both are recorded before the early return below, so a command that matches the present state
  // still counts against a later start-up switch.
  m_requested = on;
  m_switched = true;
  const int command = on ? kOn : kOff;
  // Stuck and unknown states never equal a command, so from those the coil is always pulsed again.
  if (m_state == command) return true;
  bool result = true;
  int vp = 0, bvp = 0;
  bool decided = false;
  bool voltage = false;
  for (int attempt = 1; attempt <= 3 && !decided; ++attempt) {
    Pulse(on ? m_wiring.relayOn : m_wiring.relayOff, on ? kOnPulseUs : kOffPulseUs);
    // The new state is taken on trust here. vp and bvp stay 0, which leaves UpdateLedsState to
    // read the detectors itself.
    if (noDelay) {
      eal_log(1, "cAmbOutlet::SwitchOutlet: no delay, returning\n");
      m_state = command;
      decided = true;
      break;
    }
    // The contacts and the detector need time after the pulse; reading too early would show the
    // old voltage and count as a stuck relay.
    usleep(static_cast<useconds_t>(on ? kOnSettleUs : kOffSettleUs));
    int branch = 0;
    if (!ReadBranchDetector(&branch)) {
      eal_log(1, "cAmbOutlet::SwitchOutlet: cannot read branch voltage detector signal\n");
      m_state = command;
      decided = true;
      break;
    }
    // Without voltage on the branch the outlet is dead in either relay position, so the detector
    // proves nothing and the command is taken as done.
    if (branch == 0) {
      m_state = command;
      bvp = 1;
      decided = true;
      break;
    }
    int outletVoltage = 0;
    if (!ReadVoltagePresent(&outletVoltage)) {
      eal_log(1, "cAmbOutlet::SwitchOutlet: cannot read voltage detector signal\n");
      m_state = command;
      bvp = 2;
      decided = true;
      break;
    }
    voltage = outletVoltage != 0;
    // Example for switching on: the first attempt reads 0 and is repeated, the second reads 1, so
    // the state becomes kOn with vp = 2 and bvp = 2.
    if (voltage == on) {
      m_state = command;
      vp = on ? 2 : 1;
      bvp = 2;
      decided = true;
      break;
    }
    // Only a relay that gets another attempt is being recovered.
    if (attempt < 3)
      eal_log(1, "cAmbOutlet::SwitchOutlet: relay stuck in %s state, trying to recover\n", OnOff(voltage));
  }
  // The stuck state names what the outlet does, not what was asked: a failed switch-on without
  // voltage ends as kStuckOff. vp = 0 makes the LED update read the detector afresh.
  if (!decided) {
    eal_log(1, "cAmbOutlet::SwitchOutlet: relay stuck in %s state, recovering failed\n", OnOff(voltage));
    m_state = voltage ? kStuckOn : kStuckOff;
    result = false;
    vp = 0;
    bvp = 2;
  }
  if (m_place.hasLeds) UpdateLedsState(vp, bvp);
  // Reached after failed switches too, so the shadow also learns of stuck relays. The lock order
  // is m_lock, then Mutex, then ConditionMutex; code holding either shadow mutex must not call
  // into an outlet.
  if (cAmbOutletShadowLink* shadow = AmbOutletShadow()) {
    eal_log(4, "cAmbOutlet::SwitchOutlet: calling shadow for outlet %d, state %d\n", m_place.number, m_state);
    std::lock_guard<std::mutex> s(shadow->Mutex);
    // Outlet 1 sets bit 0 and outlet 64 sets bit 63. The mask keeps the shift count below 64,
    // beyond which the shift would be undefined.
    shadow->ChangedOutlets |= 1ull << ((m_place.number - 1) & 63);
    std::lock_guard<std::mutex> c(shadow->ConditionMutex);
    shadow->Condition.notify_all();
  }
  return result;
}

// Check and switch share one hold of the lock, so no API command can slip in between. True means
// the switch was attempted, even if the relay stayed stuck.
bool cAmbOutlet::SwitchAtStartup(bool on) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  if (m_switched) return false;
  SwitchOutlet(on, false);
  return true;
}

// Derives the state from the detectors without moving the relay. If either reading fails or the
// branch is dead, the state is kUnknown and m_requested keeps its value.
void cAmbOutlet::GetVoltagePresentStateCombined() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  int branch = 0;
  if (!ReadBranchDetector(&branch)) {
    eal_log(1, "cAmbOutlet::GetVoltagePresentStateCombined: cannot read branch voltage detector\n");
    m_state = kUnknown;
    return;
  }
  if (branch == 0) {
    m_state = kUnknown;
    return;
  }
  int voltage = 0;
  if (!ReadVoltagePresent(&voltage)) {
    eal_log(1, "cAmbOutlet::GetVoltagePresentStateCombined: cannot read outlet voltage detector\n");
    m_state = kUnknown;
    return;
  }
  m_state = voltage ? kOn : kOff;
  // The position found counts as the requested one; otherwise an outlet that is already on would
  // be shown by the LEDs as disagreeing with its command.
  m_requested = voltage != 0;
}

// Fills in the readings passed as 0, reduces them with m_requested to a code from 0 to 3, and
// looks up both LEDs by that code. True says only that the outlet has LEDs, not that setting them
// worked.
bool cAmbOutlet::UpdateLedsState(int vp, int bvp) {
  if (!m_place.hasLeds) return false;
  if (bvp == 0 && m_place.switchable) {
    int branch = 0;
    if (ReadBranchDetector(&branch))
      bvp = branch ? 2 : 1;
    else
      eal_log(1, "cAmbOutlet::UpdateLedsState: cannot read voltage detector signal on branch %d\n", m_place.branch);
  }
  std::lock_guard<std::recursive_mutex> g(m_lock);
  // After a missing detector or a failed read vp stays 0. That matches neither voltage nor no
  // voltage, so a switchable outlet ends at code 3.
  if (vp == 0) {
    int voltage = 0;
    if (!m_wiring.detector) {
      eal_log(1, "cAmbOutlet::UpdateLedsState: there is no voltage detector signal for Outlet %d\n", m_place.number);
    } else if (!m_wiring.detector->GpioGet(&voltage)) {
      eal_log(1, "cAmbOutlet::UpdateLedsState: cannot read voltage detector signal (GPIO=%d)\n",
              m_wiring.detector->Number());
    } else {
      vp = voltage ? 2 : 1;
    }
  }
  // Code 2 is on as requested, 0 is off as requested with a live branch, 1 is off as requested
  // without known branch voltage, and 3 is the rest. For example, requested on with vp = 1 and bvp
  // = 2 gives 3, a blinking primary LED.
  int code;
  if (bvp == 2) {
    if (!m_place.switchable)
      code = 2;
    else if (m_requested)
      code = vp == 2 ? 2 : 3;
    else
      code = vp == 1 ? 0 : 3;
  } else {
    code = (m_place.switchable && !m_requested && vp == 1) ? 1 : 3;
  }
  eal_log(4, "cAmbOutlet::UpdateLedsState: outlet=%d, bvp=%d, vp=%d, led=%d\n", m_place.number, bvp, vp, code);
  // Primary and secondary LED state per code.
  static constexpr int kPrimary[4] = {LedHwAccessor::kOff, LedHwAccessor::kOff, LedHwAccessor::kOn,
                                      LedHwAccessor::kBlinking};
  static constexpr int kSecondary[4] = {LedHwAccessor::kOn, LedHwAccessor::kBlinking, LedHwAccessor::kOff,
                                        LedHwAccessor::kOff};
  // The configuration decides which colour is primary; the same code then drives the two LEDs with
  // the colours swapped.
  if (m_poweredGreen) {
    SetGreenLed(kPrimary[code]);
    SetRedLed(kSecondary[code]);
  } else {
    SetRedLed(kPrimary[code]);
    SetGreenLed(kSecondary[code]);
  }
  return true;
}

// The state is stored even if the hardware call fails, so GreenState and RedState give the last
// state asked for, not one read back.
bool cAmbOutlet::SetLed(const std::shared_ptr<LedHwAccessor>& led, int state, const char* colour, int* stored) {
  if (!m_place.hasLeds || !led) return false;
  std::lock_guard<std::recursive_mutex> g(m_lock);
  eal_log(4, "LED: switch the %s led %s\n", colour,
          state == LedHwAccessor::kOff ? "off" : state == LedHwAccessor::kOn ? "on" : "to blinking mode");
  const bool ok = led->LedSetState(state, 500, 1000);
  *stored = state;
  return ok;
}

int cAmbOutlet::GreenState() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  return m_green;
}

int cAmbOutlet::RedState() {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  return m_red;
}

bool cAmbOutlet::SetGreenLed(int state) { return SetLed(m_greenLed, state, "Green", &m_green); }
bool cAmbOutlet::SetRedLed(int state) { return SetLed(m_redLed, state, "Red", &m_red); }

// ---- signals ----

cAmbIpduOutletModuleSignal::cAmbIpduOutletModuleSignal(cAmbOutletModuleDevice* device)
    : cAmbLocalSignal(device), m_module(device) {}

// Each element is put in front of the path, so the calls run from the outermost, the plug, to the
// innermost, the outlet. Changing their order changes the path clients see.
void cAmbIpduOutletModuleSignal::SetEntity(int outlet, int branch, int phase, int plug) {
  SaHpiEntityPathT& p = Rdr.Entity;
  p = SaHpiEntityPathT{};
  p.Entry[0].EntityType = SAHPI_ENT_ROOT;
  using namespace amb::power;
  PrependEntityPathElement(&p, kEntPlug, static_cast<SaHpiEntityLocationT>(plug));
  PrependEntityPathElement(&p, kEntPhase, static_cast<SaHpiEntityLocationT>(phase));
  PrependEntityPathElement(&p, kEntBranch, static_cast<SaHpiEntityLocationT>(branch));
  if (outlet != 0) PrependEntityPathElement(&p, kEntOutlet, static_cast<SaHpiEntityLocationT>(outlet));
}

cAmbOutletControlSignal::cAmbOutletControlSignal(cAmbOutletModuleDevice* device,
                                                 const std::shared_ptr<cAmbOutlet>& outlet)
    : cAmbIpduOutletModuleSignal(device), m_outlet(outlet) {
  Rdr.RdrType = SAHPI_CTRL_RDR;
  SaHpiCtrlRecT& rec = CtrlRec();
  rec.OutputType = SAHPI_CTRL_DRY_CONTACT_CLOSURE;
  rec.Type = SAHPI_CTRL_TYPE_DIGITAL;
  rec.TypeUnion.Digital.Default = SAHPI_CTRL_STATE_OFF;
  rec.DefaultMode.Mode = SAHPI_CTRL_MODE_MANUAL;
  rec.DefaultMode.ReadOnly = SAHPI_TRUE;
  rec.WriteOnly = SAHPI_FALSE;
  rec.Oem = static_cast<SaHpiUint32T>(outlet->Number());
  SetEntity(outlet->Number(), outlet->Branch(), outlet->Phase(), outlet->Plug());
  SetName(Format(gettext("Outlet %d: Power Control"), outlet->Number()));
}

// Stuck states are reported by the voltage really found. On an unknown state the mode has already
// been written, but the state is left untouched.
SaErrorT cAmbOutletControlSignal::GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) {
  if (mode != nullptr) *mode = SAHPI_CTRL_MODE_MANUAL;
  const int s = m_outlet->GetState();
  SaHpiCtrlStateDigitalT value;
  switch (s) {
    case cAmbOutlet::kOff:
    case cAmbOutlet::kStuckOff: value = SAHPI_CTRL_STATE_OFF; break;
    case cAmbOutlet::kOn:
    case cAmbOutlet::kStuckOn: value = SAHPI_CTRL_STATE_ON; break;
    case cAmbOutlet::kUnknown: return SA_ERR_HPI_UNKNOWN;
    default: return SA_ERR_HPI_BUSY;
  }
  if (state != nullptr) {
    state->Type = SAHPI_CTRL_TYPE_DIGITAL;
    state->StateUnion.Digital = value;
  }
  return SA_OK;
}

SaErrorT cAmbOutletControlSignal::SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) {
  if (!IsControl()) return SA_ERR_HPI_INVALID_CMD;
  if (mode == SAHPI_CTRL_MODE_AUTO || state.Type != SAHPI_CTRL_TYPE_DIGITAL) return SA_ERR_HPI_INVALID_DATA;
  const SaHpiCtrlStateDigitalT v = state.StateUnion.Digital;
  // HPI also defines pulse states for digital controls; they are refused, as the relay is only set
  // to a lasting position.
  if (v != SAHPI_CTRL_STATE_OFF && v != SAHPI_CTRL_STATE_ON) return SA_ERR_HPI_INVALID_DATA;
  if (!m_outlet->SwitchOutlet(v == SAHPI_CTRL_STATE_ON, false)) return SA_ERR_HPI_INTERNAL_ERROR;
  {
    // The map changes only after a successful switch, so a failed command is not stored. The
    // configuration lock is taken after the slow relay work, which keeps other users of the
    // configuration from waiting for it.
    std::lock_guard<std::recursive_mutex> g(cAmbConfig::Mutex());
    g_AmbConfig.OutletState.Map[m_outlet->Number()] = v == SAHPI_CTRL_STATE_ON ? "on" : "off";
  }
  // The switch is done; a failed save is logged by the store and told.
  return g_AmbConfig.SaveOutletState() ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}

cAmbOutletLedSignal::cAmbOutletLedSignal(cAmbOutletModuleDevice* device, const std::shared_ptr<cAmbOutlet>& outlet,
                                         bool red)
    : cAmbIpduOutletModuleSignal(device), m_outlet(outlet), m_red(red) {
  Rdr.RdrType = SAHPI_CTRL_RDR;
  SaHpiCtrlRecT& rec = CtrlRec();
  rec.OutputType = SAHPI_CTRL_LED;
  rec.Type = SAHPI_CTRL_TYPE_DISCRETE;
  rec.TypeUnion.Discrete.Default = 0;
  rec.DefaultMode.Mode = SAHPI_CTRL_MODE_AUTO;
  rec.DefaultMode.ReadOnly = SAHPI_TRUE;
  rec.WriteOnly = SAHPI_FALSE;
  rec.Oem = static_cast<SaHpiUint32T>(outlet->Number());
  SetEntity(outlet->Number(), outlet->Branch(), outlet->Phase(), outlet->Plug());
  SetName(Format(red ? gettext("Outlet %d: Red LED") : gettext("Outlet %d: Green LED"), outlet->Number()));
  StateNames = {gettext("Off"), gettext("On"), gettext("Blinking")};
}

SaErrorT cAmbOutletLedSignal::GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) {
  if (mode != nullptr) *mode = SAHPI_CTRL_MODE_AUTO;
  if (state != nullptr) {
    state->Type = SAHPI_CTRL_TYPE_DISCRETE;
    state->StateUnion.Discrete = static_cast<SaHpiCtrlStateDiscreteT>(m_red ? m_outlet->RedState()
                                                                             : m_outlet->GreenState());
  }
  return SA_OK;
}

// Clients cannot set the LEDs, which follow the outlet. A request for automatic mode is accepted
// without effect, as that is already the mode; any other is refused.
SaErrorT cAmbOutletLedSignal::SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT&) {
  eal_log(4, "cAmbOutletLedSignal::SetControlValue called!\n");
  if (!IsControl()) return SA_ERR_HPI_INVALID_CMD;
  if (mode == SAHPI_CTRL_MODE_AUTO) return SA_OK;
  return SA_ERR_HPI_INVALID_DATA;
}
