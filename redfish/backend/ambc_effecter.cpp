/*
 * Translates between the Effecter's view of a control and the controller's control calls. Type,
 * number, output type and default mode come from the control's record, whereas the current mode
 * and state are read from the controller on each request. Reads go through ReadControl and integer
 * writes through SetState; analog controls first try the floating-point calls and fall back to
 * integers. The getters return false when they have no value to give.
 */
#include "redfish/backend/ambc_effecter.h"

#include <algorithm>
#include <cmath>

#include "client/amb_client.h"
#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "redfish/backend/hpi_sensor.h"

namespace {

const char* const kDigitalStateNames[] = {"Off", "On", "PulseOff", "PulseOn"};

// A discrete control's names fill at most two text buffers, one per line:
// no count beyond this names anything.
constexpr SaHpiUint32T kMaxStates = 2 * SAHPI_MAX_TEXT_BUFFER_LENGTH;

// The unit carried in a control's output type.
struct ControlUnit {
  SaHpiSensorUnitsT base;
  SaHpiSensorUnitsT modifier;
  // With 0 or 3 the modifier plays no part in the unit's name.
  int use;  // 1: base per modifier, 2: base times modifier
  bool percentage;
  int exponent;
};

// False for an output type below 256, which carries no unit.
bool UnitOf(SaHpiCtrlOutputTypeT outputType, ControlUnit& unit) {
  if (outputType < 256) return false;
  unit.base = (outputType >> 8) & 0xFF;
  unit.modifier = (outputType >> 16) & 0xFF;
  unit.use = static_cast<int>((outputType >> 24) & 3);
  unit.percentage = ((outputType >> 26) & 1) != 0;
  const int exponent = static_cast<int>((outputType >> 27) & 0x1F);
  // The five bits are a two's complement number: 0 to 15 stand for themselves, 16 to 31 for -16 to
  // -1.
  unit.exponent = exponent >= 16 ? exponent - 32 : exponent;
  return true;
}

bool IsManual(SaHpiCtrlModeT mode) { return mode == SAHPI_CTRL_MODE_MANUAL; }

// The control state of a control type holding the low 32 bits of `value`.
SaHpiCtrlStateT StateOf(SaHpiCtrlTypeT type, long long value) {
  SaHpiCtrlStateT state{};
  state.Type = type;
  switch (type) {
    case SAHPI_CTRL_TYPE_DIGITAL: state.StateUnion.Digital = static_cast<SaHpiUint32T>(value); break;
    case SAHPI_CTRL_TYPE_DISCRETE: state.StateUnion.Discrete = static_cast<SaHpiUint32T>(value); break;
    case SAHPI_CTRL_TYPE_ANALOG: state.StateUnion.Analog = static_cast<SaHpiInt32T>(value); break;
    default: break;
  }
  return state;
}

}  // namespace

// Clears the state first, so nothing of the caller's earlier content can be taken for an answer.
bool AmbcEffecter::ReadControl(SaHpiCtrlModeT& mode, SaHpiCtrlStateT& state) const {
  state = {};
  return saHpiControlGet(session_, resource_, Record().Num, &mode, &state) == SA_OK;
}

bool AmbcEffecter::SetState(SaHpiCtrlModeT mode, long long value) const {
  const SaHpiCtrlStateT state = StateOf(Record().Type, value);
  return saHpiControlSet(session_, resource_, Record().Num, mode, &state) == SA_OK;
}

// Fills the array in the order minimum, maximum, default; the callers pick their element by that
// index.
bool AmbcEffecter::ReadAnalogRange(double (&range)[3]) const {
  return ambHpiControlAnalogRangeFloatGet(session_, resource_, Record().Num, &range[0], &range[1], &range[2]) ==
         SA_OK;
}

bool AmbcEffecter::GetControlNumber(uint64_t& number) {
  number = Record().Num;
  return true;
}

bool AmbcEffecter::IsNumeric(int& numeric) {
  numeric = Record().Type == SAHPI_CTRL_TYPE_ANALOG ? 1 : 0;
  return true;
}

bool AmbcEffecter::GetMode(int& mode) {
  SaHpiCtrlModeT m = 0;
  SaHpiCtrlStateT state{};
  if (!ReadControl(m, state)) return false;
  mode = IsManual(m) ? 1 : 0;
  return true;
}

bool AmbcEffecter::GetModeAndState(int& mode, long long& value) {
  SaHpiCtrlModeT m = 0;
  SaHpiCtrlStateT state{};
  if (!ReadControl(m, state)) return false;
  // Goes by the type in the state just read, not by the record's. The same 32 bits, 0xFFFFFFFF,
  // come out as -1 for a digital control and as 4294967295 for a discrete one.
  switch (state.Type) {
    case SAHPI_CTRL_TYPE_DIGITAL: value = static_cast<SaHpiInt32T>(state.StateUnion.Digital); break;
    case SAHPI_CTRL_TYPE_DISCRETE: value = state.StateUnion.Discrete; break;
    case SAHPI_CTRL_TYPE_ANALOG: value = state.StateUnion.Analog; break;
    default: return false;
  }
  mode = IsManual(m) ? 1 : 0;
  return true;
}

bool AmbcEffecter::GetModeAndValue(int& mode, double& value) {
  SaHpiCtrlModeT m = 0;
  SaHpiCtrlStateT state{};
  if (!ReadControl(m, state)) return false;
  switch (state.Type) {
    case SAHPI_CTRL_TYPE_DIGITAL: value = state.StateUnion.Digital; break;
    case SAHPI_CTRL_TYPE_DISCRETE: value = state.StateUnion.Discrete; break;
    case SAHPI_CTRL_TYPE_ANALOG: {
      SaHpiUint32T floatMode = 0;
      double reading = 0;
      // A second call fetches the precise value; the integer state already read stands in when
      // that call fails. The mode still comes from the first call.
      value = ambHpiControlAnalogFloatGet(session_, resource_, Record().Num, &floatMode, &reading) == SA_OK
                  ? reading
                  : state.StateUnion.Analog;
      break;
    }
    default: return false;
  }
  mode = IsManual(m) ? 1 : 0;
  return true;
}

bool AmbcEffecter::GetStates(std::vector<std::string>& states) {
  switch (Record().Type) {
    case SAHPI_CTRL_TYPE_DIGITAL: states.assign(std::begin(kDigitalStateNames), std::end(kDigitalStateNames)); return true;
    case SAHPI_CTRL_TYPE_DISCRETE: break;
    default: return false;
  }
  SaHpiUint32T count = 0;
  SaHpiTextBufferT first{}, second{};
  const SaErrorT rv = ambHpiControlDiscreteStatesGet(session_, resource_, Record().Num, &count, &first, &second);
  eal_log(EAL_ZONE_VERBOSE, "ambHpiControlDiscreteStatesGet: rv = %d\n", rv);
  if (rv != SA_OK) return false;
  // Joined without a separator, so a name that begins in the first buffer and goes on in the
  // second stays whole.
  const std::string names = HpiTextBufferString(first) + HpiTextBufferString(second);
  // The count comes from the controller; the cap keeps a huge one from allocating a huge list.
  states.resize(std::min(count, kMaxStates));
  for (size_t i = 0; i < states.size(); ++i) states[i] = GetTextLine(static_cast<int>(i), names);
  return true;
}

// The set call takes a state in every mode, so a zero state of the control's type goes along.
bool AmbcEffecter::SetAutomaticMode() { return SetState(SAHPI_CTRL_MODE_AUTO, 0); }

bool AmbcEffecter::SetValueAs(long long value) { return SetState(SAHPI_CTRL_MODE_MANUAL, value); }

// A number beyond the integer range has no truncated value: it is refused.
bool AmbcEffecter::SetValueAs(double value) {
  eal_log(EAL_ZONE_INFO, "AmbcEffecter::SetValueAs: Setting value %lf\n", value);
  if (Record().Type == SAHPI_CTRL_TYPE_ANALOG) {
    const SaErrorT rv = ambHpiControlAnalogFloatSet(session_, resource_, Record().Num, SAHPI_CTRL_MODE_MANUAL, value);
    if (rv == SA_OK) return true;
    // Only a missing floating-point call leads on to the integer path. Any other error is the
    // controller's answer to this value and is not tried again with a truncated one.
    if (rv != SA_ERR_HPI_UNSUPPORTED_API) return false;
  }
  // As a power of two this limit is exact in a double, which the largest long long is not.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // Written as a negated test so that NaN, for which every comparison is false, is refused as
  // well. Converting such a number to long long would be undefined. Within the limits 2.7 becomes
  // 2 and -2.7 becomes -2.
  if (!(value > -kLimit && value < kLimit)) return false;
  return SetValueAs(static_cast<long long>(value));
}

bool AmbcEffecter::GetValueUnits(std::string& units) {
  ControlUnit unit{};
  if (!UnitOf(Record().OutputType, unit)) return false;
  // The decimal exponent applies to the base unit alone; the modifier is appended later without a
  // prefix.
  std::string text = PrefixedUnitName(unit.base, HpiSensorUnitName(unit.base), unit.exponent);
  if (text.empty()) return false;
  if (unit.use == 1 || unit.use == 2) {
    const char* modifier = HpiSensorUnitName(unit.modifier);
    if (modifier == nullptr) return false;
    text += (unit.use == 1 ? "/" : "*") + std::string(modifier);
  } else if (unit.base == SAHPI_SU_UNSPECIFIED && unit.percentage) {
    text = "Percent";
  }
  units = std::move(text);
  return true;
}

// Judges by the base unit and, for some units, by how the modifier is used, never by which unit
// the modifier is. Watts times anything is "EnergykWh", and cubic feet count as a quantity only
// when they are per something.
bool AmbcEffecter::GetValueType(std::string& type) {
  ControlUnit unit{};
  if (!UnitOf(Record().OutputType, unit)) return false;
  const char* quantity = nullptr;
  switch (unit.base) {
    case SAHPI_SU_DEGREES_C:
    case SAHPI_SU_DEGREES_F:
    case SAHPI_SU_DEGREES_K: quantity = "Temperature"; break;
    case SAHPI_SU_VOLTS: quantity = "Voltage"; break;
    case SAHPI_SU_AMPS: quantity = "Current"; break;
    case SAHPI_SU_WATTS: quantity = unit.use == 2 ? "EnergykWh" : "Power"; break;
    case SAHPI_SU_JOULES: quantity = "EnergyJoules"; break;
    case SAHPI_SU_VA: quantity = "Power"; break;
    case SAHPI_SU_KPA:
    case SAHPI_SU_PSI: quantity = "Pressure"; break;
    case SAHPI_SU_HZ: quantity = "Frequency"; break;
    case SAHPI_SU_CU_FEET:
    case SAHPI_SU_CU_M: quantity = unit.use == 1 ? "AirFlow" : nullptr; break;
    case SAHPI_SU_LITERS:
    case SAHPI_SU_FLUID_OUNCE: quantity = unit.use == 1 ? "LiquidFlow" : "LiquidLevel"; break;
    case SAHPI_SU_REVOLUTIONS: quantity = "Rotational"; break;
    default: break;
  }
  if (quantity == nullptr) return false;
  type = quantity;
  return true;
}

bool AmbcEffecter::GetValueRangeMin(double& value) {
  if (Record().Type != SAHPI_CTRL_TYPE_ANALOG) return false;
  double range[3] = {};
  // The record's integer limit serves when the controller gives no floating-point range, so an
  // analog control always gets an answer.
  value = ReadAnalogRange(range) ? range[0] : Record().TypeUnion.Analog.Min;
  return true;
}

bool AmbcEffecter::GetValueRangeMax(double& value) {
  if (Record().Type != SAHPI_CTRL_TYPE_ANALOG) return false;
  double range[3] = {};
  value = ReadAnalogRange(range) ? range[1] : Record().TypeUnion.Analog.Max;
  return true;
}

bool AmbcEffecter::GetDefaultMode(int& mode) {
  mode = IsManual(Record().DefaultMode.Mode) ? 1 : 0;
  return true;
}

bool AmbcEffecter::GetDefaultValueAs(double& value) {
  double range[3] = {};
  // Analog controls whose range cannot be read join the other types on the integer default below.
  if (Record().Type == SAHPI_CTRL_TYPE_ANALOG && ReadAnalogRange(range)) {
    value = range[2];
    return true;
  }
  long long integer = 0;
  if (!GetDefaultValueAs(integer)) return false;
  value = static_cast<double>(integer);
  return true;
}
