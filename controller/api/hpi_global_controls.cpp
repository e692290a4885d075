// Control calls: reading and setting the controls of the device subsystems,
// with the privilege rules of the resource ranges (the power unit's outlet
// controls may be admitted by the session's outlet bits), the user event of
// every accepted set on the power unit, the new value published to the
// cloud after a set, and analog states in the session user's units and as
// floating-point values.
#include <libintl.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "controller/api/hpi_global.h"
#include "controller/api/hpi_global_routing.h"

using amb::cAmbRoutedResource;

namespace {

constexpr const char* kTextDomain = "ambrel_controller";

constexpr uint64_t kPrivModbusControls = 0x80;    // qhv
constexpr uint64_t kPrivIpduChange = 0x4000;      // ch_ipdu
constexpr uint64_t kPrivIpduView = 0x1000000;     // v_ipdu
constexpr uint32_t kControlSetEventCode = 114;

bool InModbusRange(SaHpiResourceIdT id) { return id >= 2000 && id <= 2999; }
bool InPowerUnitRange(SaHpiResourceIdT id) { return id >= 4000 && id <= 4999; }
// Resources whose controls the outlet bits of a session may admit.
bool InOutletRange(SaHpiResourceIdT id) { return id >= 4002 && id <= 4009; }

// 10^n as a float; n is the control's number of decimal digits (its Oem,
// read as a signed number), kept to a sane range.
double PowerOfTen(SaHpiUint32T oem) {
  // The cast lets an Oem with its top bit set act as a negative exponent: 0xFFFFFFFE is read as -2
  // and gives 0.01, so a state of 5 then stands for 5 / 0.01 = 500.
  int32_t n = static_cast<int32_t>(oem);
  if (n > 18) n = 18;
  if (n < -18) n = -18;
  return std::pow(10.0, n);
}

// Rounds half away from zero into an analog state; false when the value
// has no such state.
bool RoundToState(double x, SaHpiCtrlStateAnalogT* state) {
  if (!std::isfinite(x)) return false;
  // Adding the half before cutting moves ties outward: 2.5 becomes 3.0 and gives 3, -2.5 gives -3,
  // and 2.4 becomes 2.9 and gives 2.
  const double r = x >= 0 ? std::trunc(x + 0.5) : -std::trunc(0.5 - x);
  // The range is tested on the double, because converting a double that does not fit into an
  // integer type is undefined behaviour.
  if (r < static_cast<double>(INT32_MIN) || r > static_cast<double>(INT32_MAX)) return false;
  *state = static_cast<SaHpiCtrlStateAnalogT>(r);
  return true;
}

// The declaration stands apart from the definition to carry the format attribute, with which the
// compiler checks the arguments against literal formats.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  // vsnprintf cuts longer text at 511 characters and still terminates it.
  vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

// The value of a control set as the user event shows it.
std::string ValueText(SaHpiCtrlModeT mode, const SaHpiCtrlStateT* state, bool rdrKnown, SaHpiCtrlTypeT rdrType) {
  if (mode == SAHPI_CTRL_MODE_AUTO || state == nullptr) return dgettext(kTextDomain, "Automatic mode");
  // The type in the control's record wins over the one the caller wrote into the state. The
  // caller's type decides only when no record was read or the record says OEM.
  const SaHpiCtrlTypeT type = !rdrKnown || rdrType == SAHPI_CTRL_TYPE_OEM ? state->Type : rdrType;
  if (type == SAHPI_CTRL_TYPE_DIGITAL) {
    static const char* const kWords[] = {"OFF", "ON", "PULSE_OFF", "PULSE_ON"};
    const SaHpiCtrlStateDigitalT d = state->StateUnion.Digital;
    // Only 0 to 3 index the word table; another number is shown as it is, so 7 gives "7".
    if (d < 4) return kWords[d];
    return Format("%d", static_cast<int>(d));
  }
  if (type == SAHPI_CTRL_TYPE_DISCRETE) return Format("%u", static_cast<unsigned>(state->StateUnion.Discrete));
  int32_t first = 0;
  // Other types are shown by the first four bytes of the union as a signed number. For an analog
  // state that is the value sent to the device, after saHpiControlSet or
  // ambHpiControlAnalogFloatSet has converted it.
  std::memcpy(&first, &state->StateUnion, sizeof first);
  return Format("%d", static_cast<int>(first));
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::saHpiControlGetInternal(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId,
                                                SaHpiCtrlNumT CtrlNum, SaHpiCtrlModeT* Mode, SaHpiCtrlStateT* State) {
  // The privilege check sits inside the routed call because the outlet rule has to read the
  // control's record through the device interface. Resources outside 4000 to 4999 are read without
  // a privilege check here.
  return amb::RouteDevice(*this, ResourceId, [&](const cAmbRoutedResource& r) -> SaErrorT {
    if (InPowerUnitRange(ResourceId) && !HasPrivilege(SessionId, kPrivIpduView)) {
      // Only the outlet rule may admit the read.
      if (!InOutletRange(ResourceId)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
      // A failed record read gets the same refusal as a forbidden outlet, so the answer does not
      // tell the two apart.
      SaHpiRdrT rdr{};
      if (r.Interface->saHpiRdrGetByInstrumentId(r.LowSession, r.LocalId, SAHPI_CTRL_RDR, CtrlNum, &rdr) != SA_OK) {
        return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
      }
      // Oem is taken as an outlet number here, while the analog float calls take the same field as
      // a count of decimal digits.
      const SaHpiUint32T outlet = rdr.RdrTypeUnion.CtrlRec.Oem;
      // Outlet 1 is bit 0 and outlet 64 is bit 63. The range test must come first, since a shift
      // by 64 or more is undefined and outlet 0 would wrap around to a huge shift.
      if (outlet < 1 || outlet > 64 || !HasOutletPrivilege(SessionId, uint64_t{1} << (outlet - 1))) {
        return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
      }
    }
    SaHpiCtrlModeT mode = 0;
    SaHpiCtrlStateT state{};
    // The device works on local copies, preloaded with the caller's state. Either output may
    // therefore be null, and a failed read leaves the caller's variables as they were.
    if (State != nullptr) state = *State;
    const SaErrorT err = r.Interface->saHpiControlGet(r.LowSession, r.LocalId, CtrlNum, &mode, &state);
    if (err != SA_OK) return err;
    if (Mode != nullptr) *Mode = mode;
    if (State != nullptr) *State = state;
    return SA_OK;
  });
}

// Reads the raw state through saHpiControlGetInternal, which also applies the privilege rules, and
// then converts an analog value in place into the session user's units. Other types are passed on
// unchanged.
SaErrorT cAmbHpiGlobal::saHpiControlGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T CtrlNum,
                                        SaHpiUint32T* Mode, SaHpiCtrlStateT* State) {
  if (Mode == nullptr && State == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  eal_log(4, "cAmbHpiGlobal::saHpiControlGet: before calling internal\n");
  const SaErrorT err = saHpiControlGetInternal(SessionId, ResourceId, CtrlNum, Mode, State);
  if (err != SA_OK || State == nullptr || State->Type != SAHPI_CTRL_TYPE_ANALOG) return err;
  eal_log(4, "cAmbHpiGlobal::saHpiControlGet: analog control\n");
  SaHpiRdrT rdr{};
  // The read itself has succeeded by now, so a missing record does not fail the call; the value
  // then stays in the device's units.
  if (saHpiRdrGetByInstrumentIdInternal(SessionId, ResourceId, SAHPI_CTRL_RDR, CtrlNum, &rdr) != SA_OK) return SA_OK;
  eal_log(4, "cAmbHpiGlobal::saHpiControlGet: call ConvertAnalogState\n");
  // The last argument gives the direction: false goes from the device's units to the user's, true
  // the other way, as the set calls use it.
  ConvertAnalogState(SessionId, &State->StateUnion.Analog, rdr, false);
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::saHpiControlTypeGet(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T CtrlNum,
                                            SaHpiUint32T* Type) {
  if (Type == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  return amb::RouteDevice(*this, ResourceId, [&](const cAmbRoutedResource& r) {
    // The device writes into a local, so *Type changes only on success.
    SaHpiCtrlTypeT type = 0;
    const SaErrorT err = r.Interface->saHpiControlTypeGet(r.LowSession, r.LocalId, CtrlNum, &type);
    if (err == SA_OK) *Type = type;
    return err;
  });
}

SaErrorT cAmbHpiGlobal::ambHpiControlDiscreteStatesGet(SaHpiSessionIdT, SaHpiUint32T ResourceId, SaHpiUint32T CtrlNum,
                                                       SaHpiUint32T* Count, SaHpiTextBufferT* Names,
                                                       SaHpiTextBufferT* Names2) {
  return amb::RouteDevice(*this, ResourceId, [&](const cAmbRoutedResource& r) -> SaErrorT {
    // Names2 alone is not enough: the caller must ask for the count or for the first list of
    // names.
    if (Count == nullptr && Names == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
    return r.Interface->ambHpiControlDiscreteStatesGet(r.LowSession, r.LocalId, CtrlNum, Count, Names, Names2);
  });
}

// ---------------------------------------------------------------------------
// Setting
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::saHpiControlSetInternal(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId,
                                                SaHpiCtrlNumT CtrlNum, SaHpiCtrlModeT Mode,
                                                const SaHpiCtrlStateT* State) {
  if (Mode > SAHPI_CTRL_MODE_MANUAL) return SA_ERR_HPI_INVALID_PARAMS;
  // Automatic mode may come without a state, so the code below has to cope with a null State in
  // that mode.
  if (Mode == SAHPI_CTRL_MODE_MANUAL && State == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  eal_log(4, "cAmbHpiGlobal::saHpiControlSet: before SetState\n");
  cAmbRoutedResource r;
  SaErrorT err = MapResourceId(ResourceId, &r.Interface, &r.LowSession, &r.RootPath, &r.LocalId);
  if (err != SA_OK) return err;
  // A mapping that succeeds without giving an interface is answered as not present, before the
  // pointer is used.
  if (r.Interface == nullptr) return SA_ERR_HPI_NOT_PRESENT;

  const bool powerUnit = InPowerUnitRange(ResourceId);
  std::string name;
  SaHpiUint32T outlet = 0;
  bool rdrKnown = false;
  SaHpiCtrlTypeT rdrType = SAHPI_CTRL_TYPE_OEM;
  if (powerUnit) {
    SaHpiRdrT rdr{};
    // The record is read before the privilege test, because its outlet number can decide that
    // test. If the read fails, outlet stays 0, which no outlet bit admits; a session with the
    // change privilege can still set the control, and the event then shows an empty name.
    if (r.Interface->saHpiRdrGetByInstrumentId(r.LowSession, r.LocalId, SAHPI_CTRL_RDR, CtrlNum, &rdr) == SA_OK) {
      rdrKnown = true;
      name = TextOf(rdr.IdString);
      outlet = rdr.RdrTypeUnion.CtrlRec.Oem;
      rdrType = rdr.RdrTypeUnion.CtrlRec.Type;
    }
    if (!HasPrivilege(SessionId, kPrivIpduChange)) {
      const bool byOutlet = InOutletRange(ResourceId) && outlet >= 1 && outlet <= 64 &&
                            HasOutletPrivilege(SessionId, uint64_t{1} << (outlet - 1));
      if (!byOutlet) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
    }
  } else if (InModbusRange(ResourceId)) {
    // Each range has its own bit: 2000 to 2999 needs this one, and what lies outside both ranges
    // needs kAmbPrivExtSensors.
    if (!HasPrivilege(SessionId, kPrivModbusControls)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  } else if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) {
    return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  }

  // A power unit's control tells who set it with an event, which takes a
  // place of the caller's share before the control is set.
  const bool tells = powerUnit && m_LocalEventService != nullptr;
  cAmbCallerChange caller;
  // A refusal here returns with the control untouched. The same caller object posts the event
  // further down, so it has to outlive the set.
  if (const SaErrorT rv = BeginCallerChange(SessionId, tells, caller); rv != SA_OK) return rv;
  err = r.Interface->saHpiControlSet(r.LowSession, r.LocalId, CtrlNum, Mode, State);
  // A set that the device refuses leaves no event; only accepted ones are told.
  if (err != SA_OK) return err;

  if (tells) {
    eal_log(4, "cAmbHpiGlobal::saHpiControlSet: after SetState\n");
    const std::string value = ValueText(Mode, State, rdrKnown, rdrType);
    std::string user;
    GetSessionUserName(SessionId, user);
    if (user.empty()) user = "(none)";
    const std::string onOutlet =
        outlet != 0 ? Format(dgettext(kTextDomain, " (on outlet %d)"), static_cast<int>(outlet)) : std::string();
    char message[1024];
    // The numbered arguments let a translation reorder the parts. A digital control on outlet 3
    // gives, for example, "User: admin set Relay (on outlet 3) to ON"; with outlet 0 the bracketed
    // part is empty.
    snprintf(message, sizeof message, dgettext(kTextDomain, "User: %1$s set %2$s%3$s to %4$s"), user.c_str(),
             name.c_str(), onOutlet.c_str(), value.c_str());
    eal_log(4, "cAmbHpiGlobal::saHpiControlSet: before PostEvent\n");
    AmbHpiEventRecord record{};
    MakeHpiSwEvent(record.Event, SAHPI_HPIE_AUDIT, SAHPI_INFORMATIONAL, static_cast<int32_t>(kControlSetEventCode),
                   message);
    caller.Post(record);
    eal_log(4, "cAmbHpiGlobal::saHpiControlSet: after PostEvent\n");
  }
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::saHpiControlSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId, SaHpiUint32T CtrlNum,
                                        SaHpiUint32T Mode, const SaHpiCtrlStateT* State) {
  SaErrorT err = SA_OK;
  if (Mode == SAHPI_CTRL_MODE_MANUAL && State != nullptr && State->Type == SAHPI_CTRL_TYPE_ANALOG) {
    // The conversion to the device's units works on a copy, since State is const and the
    // publication below takes the caller's own state.
    SaHpiCtrlStateT device = *State;
    SaHpiRdrT rdr{};
    if (saHpiRdrGetByInstrumentIdInternal(SessionId, ResourceId, SAHPI_CTRL_RDR, CtrlNum, &rdr) == SA_OK) {
      ConvertAnalogState(SessionId, &device.StateUnion.Analog, rdr, true);
    }
    err = saHpiControlSetInternal(SessionId, ResourceId, CtrlNum, Mode, &device);
  } else {
    err = saHpiControlSetInternal(SessionId, ResourceId, CtrlNum, Mode, State);
  }
  if (err != SA_OK) return err;
  // The cloud learns the new value, but not a pulse (it ends by itself).
  // No lock of this object or of a device is held here: the publication
  // may wait for the cloud connection.
  const bool pulse = Mode == SAHPI_CTRL_MODE_MANUAL && State != nullptr && State->Type == SAHPI_CTRL_TYPE_DIGITAL &&
                     (State->StateUnion.Digital == SAHPI_CTRL_STATE_PULSE_OFF ||
                      State->StateUnion.Digital == SAHPI_CTRL_STATE_PULSE_ON);
  if (!pulse) {
    if (State != nullptr) {
      MQTTPublishControlValue(ResourceId, CtrlNum, Mode, *State);
    } else {
      // Without a state there is no value at hand to publish, so it is read from the control. This
      // happens only in automatic mode, as a manual set without a state has already been refused.
      MQTTReadControlValue(ResourceId, CtrlNum);
    }
  }
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Analog controls as floating-point values
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::saHpiControlGetAnalogFloat(SaHpiSessionIdT SessionId, SaHpiResourceIdT ResourceId,
                                                   SaHpiCtrlNumT CtrlNum, SaHpiUint32T* Mode, SaHpiFloat64T* Value) {
  eal_log(4, "cAmbHpiGlobal::saHpiControlGetAnalogFloat: before calling internal\n");
  SaHpiCtrlModeT mode = 0;
  SaHpiCtrlStateT state{};
  // The read comes before the check of Value, so a privilege or device error is answered ahead of
  // an invalid parameter.
  const SaErrorT err = saHpiControlGetInternal(SessionId, ResourceId, CtrlNum, &mode, &state);
  if (err != SA_OK) return err;
  if (Value == nullptr || state.Type != SAHPI_CTRL_TYPE_ANALOG) return SA_ERR_HPI_INVALID_PARAMS;
  eal_log(4, "cAmbHpiGlobal::saHpiControlGet: analog control\n");
  SaHpiRdrT rdr{};
  const SaErrorT rdrErr = saHpiRdrGetByInstrumentIdInternal(SessionId, ResourceId, SAHPI_CTRL_RDR, CtrlNum, &rdr);
  // Unlike saHpiControlGet, this call cannot do without the record, because the number of decimals
  // comes from it.
  if (rdrErr != SA_OK) return rdrErr;
  SaHpiCtrlStateAnalogT analog = state.StateUnion.Analog;
  // The unit conversion works on the integer state, so it goes before the scaling. With Oem 1, a
  // converted state of 235 becomes 23.5.
  ConvertAnalogState(SessionId, &analog, rdr, false);
  *Value = static_cast<double>(analog) / PowerOfTen(rdr.RdrTypeUnion.CtrlRec.Oem);
  if (Mode != nullptr) *Mode = mode;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiControlAnalogFloatGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                    SaHpiUint32T CtrlNum, SaHpiUint32T* Mode, SaHpiFloat64T* Value) {
  return saHpiControlGetAnalogFloat(SessionId, ResourceId, CtrlNum, Mode, Value);
}

SaErrorT cAmbHpiGlobal::ambHpiControlAnalogFloatSet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                    SaHpiUint32T CtrlNum, SaHpiUint32T Mode, SaHpiFloat64T Value) {
  // Automatic mode needs no value and so no record. Modes above manual also go this way and are
  // refused by saHpiControlSetInternal.
  if (Mode != SAHPI_CTRL_MODE_MANUAL) return saHpiControlSetInternal(SessionId, ResourceId, CtrlNum, Mode, nullptr);
  SaHpiRdrT rdr{};
  const SaErrorT err = saHpiRdrGetByInstrumentIdInternal(SessionId, ResourceId, SAHPI_CTRL_RDR, CtrlNum, &rdr);
  if (err != SA_OK) return err;
  // The type is checked before Oem is used, as that field counts decimals only for an analog
  // control.
  if (rdr.RdrType != SAHPI_CTRL_RDR || rdr.RdrTypeUnion.CtrlRec.Type != SAHPI_CTRL_TYPE_ANALOG) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  SaHpiCtrlStateT state{};
  state.Type = SAHPI_CTRL_TYPE_ANALOG;
  // With Oem 1, a Value of 23.46 is scaled to 234.6 and rounded to 235. NaN, infinity and results
  // beyond 32 bits are refused before the device is touched.
  if (!RoundToState(Value * PowerOfTen(rdr.RdrTypeUnion.CtrlRec.Oem), &state.StateUnion.Analog)) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  // The steps of saHpiControlGetAnalogFloat in reverse: scale and round first, then convert the
  // integer to the device's units.
  ConvertAnalogState(SessionId, &state.StateUnion.Analog, rdr, true);
  // The state is already in the device's units; going through saHpiControlSet would convert it a
  // second time.
  return saHpiControlSetInternal(SessionId, ResourceId, CtrlNum, SAHPI_CTRL_MODE_MANUAL, &state);
}

SaErrorT cAmbHpiGlobal::ambHpiControlAnalogRangeFloatGet(SaHpiSessionIdT SessionId, SaHpiUint32T ResourceId,
                                                         SaHpiUint32T CtrlNum, SaHpiFloat64T* Min, SaHpiFloat64T* Max,
                                                         SaHpiFloat64T* Default) {
  SaHpiRdrT rdr{};
  // This takes the public record call and divides its limits directly. The get and set calls use
  // the Internal variant and convert the state themselves with ConvertAnalogState.
  const SaErrorT err = saHpiRdrGetByInstrumentId(SessionId, ResourceId, SAHPI_CTRL_RDR, CtrlNum, &rdr);
  if (err != SA_OK) return err;
  const SaHpiCtrlRecT& rec = rdr.RdrTypeUnion.CtrlRec;
  if (rdr.RdrType != SAHPI_CTRL_RDR || rec.Type != SAHPI_CTRL_TYPE_ANALOG) return SA_ERR_HPI_INVALID_PARAMS;
  // With Oem 2 the scale is 100, so a Max of 5000 is answered as 50.0. The scale is a double, so
  // the integer limits keep their decimals in the division.
  const double scale = PowerOfTen(rec.Oem);
  const double min = rec.TypeUnion.Analog.Min / scale;
  const double max = rec.TypeUnion.Analog.Max / scale;
  const double def = rec.TypeUnion.Analog.Default / scale;
  if (Min != nullptr) *Min = min;
  if (Max != nullptr) *Max = max;
  if (Default != nullptr) *Default = def;
  eal_log(4, "ambHpiControlAnalogRangeFloatGet: %lf, %lf, %lf\n", min, max, def);
  return SA_OK;
}
