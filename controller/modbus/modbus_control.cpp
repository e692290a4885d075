/*
 * Translates between HPI control states and Modbus register words for three layouts: a whole
 * register, a bit field inside one, and a 32-bit value across two. A read fetches raw words first
 * and decodes them in a separate step, ending in the shared StateFromValue. A write passes
 * ModeDecides, then ValueFromState, and only then reaches the bus through the device's subsystem.
 * The limits and scale fixed in the constructor are used by both directions, so the record shown
 * to clients and the conversions must stay in the same units.
 */
#include "controller/modbus/modbus_control.h"

#include <cmath>
#include <limits>

#include "common/eal_log.h"
#include "controller/modbus/modbus_device.h"
#include "controller/modbus/modbus_subsystem.h"

namespace {

// Saturates instead of casting directly, because converting an out-of-range double to an integer
// is undefined in C++. NaN is the one value unequal to itself and becomes 0.
int32_t ToInt32(double v) {
  if (!(v == v)) return 0;
  if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

uint32_t ToUint32(double v) {
  // Written as a negated comparison so that NaN gives 0 as well, along with zero and negative
  // values.
  if (!(v > 0)) return 0;
  if (v >= std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

// Limits of 0 and 0 mean that no range was configured, so a control cannot be restricted to
// exactly 0 this way.
bool NoRange(double minimum, double maximum) { return minimum == 0 && maximum == 0; }

}  // namespace

cAmbModbusControlSignal::cAmbModbusControlSignal(cAmbModbusDevice& device, const std::string& name,
                                                 uint32_t registerId, SaHpiCtrlTypeT controlType, double minimum,
                                                 double maximum, double scale, SaHpiCtrlOutputTypeT outputType,
                                                 double defaultValue, bool scaleAnalog)
    : cAmbModbusSignal(device, name, registerId, scale, 0) {
  Cyclic = false;
  Minimum = minimum;
  Maximum = maximum;
  Rdr.RdrType = SAHPI_CTRL_RDR;
  Rdr.RdrTypeUnion = SaHpiRdrTypeUnionT{};
  SaHpiCtrlRecT& rec = CtrlRec();
  rec.OutputType = outputType;
  rec.Type = controlType;
  // Mode is fixed at manual: ModeDecides refuses a request whose mode differs from this one.
  rec.DefaultMode.Mode = SAHPI_CTRL_MODE_MANUAL;
  rec.DefaultMode.ReadOnly = SAHPI_TRUE;
  rec.WriteOnly = SAHPI_FALSE;
  rec.Oem = 0;
  switch (controlType) {
    case SAHPI_CTRL_TYPE_DIGITAL:
      rec.TypeUnion.Digital.Default = defaultValue != 0 ? SAHPI_CTRL_STATE_ON : SAHPI_CTRL_STATE_OFF;
      break;
    case SAHPI_CTRL_TYPE_DISCRETE:
      rec.TypeUnion.Discrete.Default = ToUint32(defaultValue);
      break;
    case SAHPI_CTRL_TYPE_ANALOG: {
      SaHpiCtrlRecAnalogT& analog = rec.TypeUnion.Analog;
      analog.Min = ToInt32(minimum);
      analog.Max = ToInt32(maximum);
      analog.Default = ToInt32(defaultValue);
      const double x = std::fabs(Scale);
      // Without scaling, or with a scale of 1 or -1, the limits stay as configured and Oem stays
      // 0; reads and writes then apply Scale themselves.
      if (!scaleAnalog || x == 1) break;
      // The decimal exponent of the scale (Scale is finite and non-zero, so
      // both loops end).
      int32_t k = 0;
      // A scale of 0.1 takes one multiplication to reach 1 and gives k = 1; a scale of 10 takes
      // one division and gives k = -1. Only one of the two loops does any work for a given scale.
      for (double y = x; y < 1; y *= 10) ++k;
      for (double y = x; y > 1; y /= 10) --k;
      // A negative exponent is stored in its unsigned 32-bit form, so a reader of Oem has to
      // convert it back to signed.
      rec.Oem = static_cast<SaHpiUint32T>(k);
      // Range checks then compare with what clients see in the record.
      Minimum = std::round(minimum / Scale);
      Maximum = std::round(maximum / Scale);
      // Dividing by a negative scale reverses the order: limits 0 and 50 with scale -0.1 become 0
      // and -500, which would make the range checks refuse nearly everything.
      if (Minimum > Maximum) std::swap(Minimum, Maximum);
      analog.Min = ToInt32(Minimum);
      analog.Max = ToInt32(Maximum);
      analog.Default = ToInt32(std::round(defaultValue / Scale));
      // The record now counts in register steps, so only the sign is left to apply. With scale
      // 0.1, limits 0 to 50 and default 25 become 0 to 500 and 250, and a register holding 250 is
      // reported as 250, with Oem = 1 telling that this stands for 25.0. Keeping the old Scale
      // would apply it twice.
      Scale = Scale > 0 ? 1 : -1;
      eal_log(EAL_ZONE_INFO, "Creating analog control %s: scale=%d, min=%lf (%d), max=%lf (%d), default=%d\n",
              name.c_str(), k, Minimum, analog.Min, Maximum, analog.Max, analog.Default);
      break;
    }
    default:
      break;
  }
}

// Replaces the default in the record only; nothing is written to the device. An analog value is
// stored as given, so it must already be in the record's units, after any scaling done by the
// constructor.
void cAmbModbusControlSignal::SetDefaultState(int value) {
  SaHpiCtrlRecT& rec = CtrlRec();
  switch (rec.Type) {
    case SAHPI_CTRL_TYPE_DIGITAL:
      rec.TypeUnion.Digital.Default = value != 0 ? SAHPI_CTRL_STATE_ON : SAHPI_CTRL_STATE_OFF;
      break;
    case SAHPI_CTRL_TYPE_DISCRETE:
      rec.TypeUnion.Discrete.Default = static_cast<SaHpiCtrlStateDiscreteT>(value);
      break;
    case SAHPI_CTRL_TYPE_ANALOG:
      rec.TypeUnion.Analog.Default = value;
      break;
    default:
      break;
  }
}

bool cAmbModbusControlSignal::Read(int32_t count, uint16_t* values) {
  int32_t got = 0;
  // A reply with fewer words than requested counts as a failure, so callers never decode words
  // that were not filled.
  return Device != nullptr && Device->ReadWords(RegisterId, count, values, &got, 0) && got >= count;
}

// Answers from the record without bus traffic. The mode is filled in even when the type check then
// fails, and a null state asks for the mode alone.
SaErrorT cAmbModbusControlSignal::DefaultValue(SaHpiCtrlTypeT type, SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) {
  if (mode != nullptr) *mode = CtrlRec().DefaultMode.Mode;
  if (state == nullptr) return SA_OK;
  // The default lives in a union whose valid member depends on the record's type, so a different
  // type must not be used to read it.
  if (CtrlRec().Type != type) return SA_ERR_HPI_INTERNAL_ERROR;
  *state = SaHpiCtrlStateT{};
  state->Type = type;
  if (type == SAHPI_CTRL_TYPE_DIGITAL) {
    state->StateUnion.Digital = CtrlRec().TypeUnion.Digital.Default;
  } else {
    state->StateUnion.Discrete = CtrlRec().TypeUnion.Discrete.Default;
  }
  return SA_OK;
}

// Accepts a plain ON as well as PULSE_ON; OFF and PULSE_OFF are refused as invalid data.
SaErrorT cAmbModbusControlSignal::CheckPulseOn(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) {
  if (mode != CtrlRec().DefaultMode.Mode) return SA_ERR_HPI_INVALID_DATA;
  if (state.Type != SAHPI_CTRL_TYPE_DIGITAL) return SA_ERR_HPI_INTERNAL_ERROR;
  if (state.StateUnion.Digital != SAHPI_CTRL_STATE_ON && state.StateUnion.Digital != SAHPI_CTRL_STATE_PULSE_ON) {
    return SA_ERR_HPI_INVALID_DATA;
  }
  return SA_OK;
}

// Returns true when the mode alone settles the request, in which case the caller must return
// `result` and write nothing. On false, `result` is left untouched and the state still has to be
// converted and written.
bool cAmbModbusControlSignal::ModeDecides(SaHpiCtrlModeT mode, SaErrorT& result) const {
  const SaHpiCtrlModeT defaultMode = CtrlRec().DefaultMode.Mode;
  if (mode != defaultMode) {
    result = SA_ERR_HPI_INVALID_DATA;
    return true;
  }
  // Reached only when the record's default mode is itself AUTO; there is then no manual state to
  // write, so the request succeeds at once.
  if (mode == SAHPI_CTRL_MODE_AUTO) {
    result = SA_OK;
    return true;
  }
  return false;
}

// Common last step of the three read paths. `value` is the raw field, already shifted or joined by
// the caller, and `isSigned32` tells whether an analog value carries its sign in bit 31 or bit 15.
SaErrorT cAmbModbusControlSignal::StateFromValue(uint32_t value, bool isSigned32, SaHpiCtrlStateT& state,
                                                 const char* prefix) {
  state = SaHpiCtrlStateT{};
  state.Type = CtrlRec().Type;
  switch (state.Type) {
    case SAHPI_CTRL_TYPE_DIGITAL:
      state.StateUnion.Digital = value != 0 ? SAHPI_CTRL_STATE_ON : SAHPI_CTRL_STATE_OFF;
      eal_log(EAL_ZONE_INFO, "%sdigital value set to %d\n", prefix, static_cast<int>(state.StateUnion.Digital));
      return SA_OK;
    case SAHPI_CTRL_TYPE_DISCRETE:
      state.StateUnion.Discrete = value;
      eal_log(EAL_ZONE_INFO, "%sdiscrete value set to %d\n", prefix, static_cast<int>(value));
      return SA_OK;
    case SAHPI_CTRL_TYPE_ANALOG: {
      // The narrowing cast restores the sign of a 16-bit register: 0xFFF6 becomes -10, where plain
      // widening would give 65526. Discrete values skip this and stay unsigned.
      const double v = isSigned32 ? static_cast<double>(static_cast<int32_t>(value))
                                  : static_cast<double>(static_cast<int16_t>(static_cast<uint16_t>(value)));
      state.StateUnion.Analog = ToInt32(AmbModbusTowardZero(v * Scale + Bias));
      eal_log(EAL_ZONE_INFO, "%sanalog value set to %d\n", prefix, static_cast<int>(state.StateUnion.Analog));
      return SA_OK;
    }
    default:
      return SA_ERR_HPI_INVALID_DATA;
  }
}

// Inverse of StateFromValue, giving the number to place in the register. The result is 64 bits
// wide so that it holds both negative analog values and the full unsigned discrete range. Only the
// whole-register control asks for the discrete range check; analog limits are checked for all
// three layouts.
SaErrorT cAmbModbusControlSignal::ValueFromState(const SaHpiCtrlStateT& state, bool checkDiscreteRange,
                                                 int64_t& value) {
  switch (state.Type) {
    case SAHPI_CTRL_TYPE_DISCRETE: {
      const SaHpiCtrlStateDiscreteT d = state.StateUnion.Discrete;
      if (checkDiscreteRange) {
        eal_log(EAL_ZONE_INFO, "Setting discrete control to %d (min=%lf, max=%lf)\n", static_cast<int>(d), Minimum,
                Maximum);
        if (!NoRange(Minimum, Maximum) && (d < Minimum || d > Maximum)) return SA_ERR_HPI_INVALID_PARAMS;
      }
      value = d;
      return SA_OK;
    }
    case SAHPI_CTRL_TYPE_DIGITAL:
      // The pulse states are numbered above ON in HPI, so this refuses them; a register can hold
      // only a steady on or off here.
      if (state.StateUnion.Digital > SAHPI_CTRL_STATE_ON) return SA_ERR_HPI_INVALID_DATA;
      value = state.StateUnion.Digital == SAHPI_CTRL_STATE_ON ? 1 : 0;
      return SA_OK;
    case SAHPI_CTRL_TYPE_ANALOG: {
      const SaHpiCtrlStateAnalogT a = state.StateUnion.Analog;
      // Compares the client's value before Bias and Scale are removed, since the limits are in the
      // units of the record.
      if (!NoRange(Minimum, Maximum) && (a < Minimum || a > Maximum)) return SA_ERR_HPI_INVALID_PARAMS;
      value = ToInt32(AmbModbusTowardZero((a - Bias) / Scale));
      return SA_OK;
    }
    default:
      return SA_ERR_HPI_INVALID_DATA;
  }
}

SaErrorT cAmbModbusControlSignal::GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) {
  // Passing null words is allowed here because the decoders return before touching them when the
  // state is null. A request for the mode alone thus costs no bus access.
  if (state == nullptr) return ControlValueFromBusWords(nullptr, mode, nullptr);
  uint16_t words[kMaxBusWords] = {};
  const bool read = ReadControlBusWords(words, ControlBusWords());
  return ControlValueFromRead(read, words, mode, state);
}

bool cAmbModbusControlSignal::ReadControlBusWords(uint16_t* words, int count) {
  // Callers supply a buffer of kMaxBusWords, so a larger count would write past its end.
  if (count < 1 || count > kMaxBusWords) return false;
  eal_log(EAL_ZONE_INFO, "cAmbModbusControlSignal::Reading register %d (%d) on %d,%d\n", static_cast<int>(RegisterId),
          count, static_cast<int>(Device->Interface), static_cast<int>(Device->Address));
  return Read(count, words);
}

SaErrorT cAmbModbusControlSignal::ControlValueFromBusWords(const uint16_t* words, SaHpiCtrlModeT* mode,
                                                           SaHpiCtrlStateT* state) {
  if (mode != nullptr) *mode = CtrlRec().DefaultMode.Mode;
  if (state == nullptr) return SA_OK;
  eal_log(EAL_ZONE_INFO, "cAmbModbusControlSignal::register %d=%d\n", static_cast<int>(RegisterId), words[0]);
  return StateFromValue(words[0], false, *state, "cAmbModbusControlSignal::");
}

SaErrorT cAmbModbusControlSignal::SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) {
  SaErrorT result = SA_OK;
  if (ModeDecides(mode, result)) return result;
  int64_t value = 0;
  result = ValueFromState(state, true, value);
  if (result != SA_OK) return result;
  // The cast keeps the low 16 bits, so a negative analog value goes out in two's complement: -10
  // is sent as 0xFFF6, which StateFromValue turns back into -10.
  if (!Device->Subsystem->WriteSingleRegister(Device->Interface, Device->BusAddress(), static_cast<int32_t>(RegisterId),
                                              static_cast<uint16_t>(value))) {
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Bit field
// ---------------------------------------------------------------------------
cAmbModbusBitmaskControlSignal::cAmbModbusBitmaskControlSignal(cAmbModbusDevice& device, const std::string& name,
                                                               uint32_t registerId, uint32_t firstBit,
                                                               uint32_t bitCount, SaHpiCtrlTypeT controlType,
                                                               double minimum, double maximum, double scale,
                                                               SaHpiCtrlOutputTypeT outputType, double defaultValue,
                                                               bool scaleAnalog)
    : cAmbModbusControlSignal(device, name, registerId, controlType, minimum, maximum, scale, outputType, defaultValue,
                              scaleAnalog),
      FirstBit(firstBit != 0 ? firstBit : 1),
      BitCount(bitCount != 0 ? bitCount : 1) {}

// Mask of the field at its place in the register: FirstBit 5 and BitCount 3 give 7 << 4 = 0x70. A
// field running past bit 16 is cut off, so FirstBit 15 with BitCount 4 gives 0xC000, and one
// starting beyond bit 16 gives 0.
uint32_t cAmbModbusBitmaskControlSignal::FieldMask() const {
  const uint32_t shift = FirstBit - 1;
  if (shift >= 16) return 0;
  // Widths of 16 and more are handled apart because shifting a 32-bit value by 32 or more is
  // undefined.
  const uint32_t mask = BitCount >= 16 ? 0xFFFFu : (1u << BitCount) - 1;
  return (mask << shift) & 0xFFFFu;
}

SaErrorT cAmbModbusBitmaskControlSignal::ControlValueFromBusWords(const uint16_t* words, SaHpiCtrlModeT* mode,
                                                                  SaHpiCtrlStateT* state) {
  if (mode != nullptr) *mode = CtrlRec().DefaultMode.Mode;
  if (state == nullptr) return SA_OK;
  const uint16_t value = words[0];
  eal_log(EAL_ZONE_INFO, "cAmbModbusBitmaskControlSignal::register %d=%d\n", static_cast<int>(RegisterId), value);
  // With mask 0x70, a register of 0x12D3 yields 0x50 >> 4 = 5. An analog field can come out
  // negative only if it spans all 16 bits, because a narrower one never reaches the sign bit.
  const uint32_t field = FirstBit - 1 < 16 ? (value & FieldMask()) >> (FirstBit - 1) : 0;
  return StateFromValue(field, false, *state, "cAmbModbusControlSignal::");
}

SaErrorT cAmbModbusBitmaskControlSignal::SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) {
  SaErrorT result = SA_OK;
  if (ModeDecides(mode, result)) return result;
  int64_t value = 0;
  result = ValueFromState(state, false, value);
  if (result != SA_OK) return result;
  uint16_t before = 0;
  // The other bits of the register belong to other settings and must be written back as they are,
  // so a failed read ends the request before anything is written.
  if (!Read(1, &before)) return SA_ERR_HPI_INTERNAL_ERROR;
  eal_log(EAL_ZONE_INFO, "cAmbModbusBitmaskControlSignal::register before update %d=%d\n",
          static_cast<int>(RegisterId), before);
  const uint32_t mask = FieldMask();
  const uint32_t shifted = FirstBit - 1 < 16 ? static_cast<uint32_t>(value) << (FirstBit - 1) : 0;
  // Clears the field, then inserts the new bits: 0x12F3 with mask 0x70 and value 5 becomes 0x1283
  // | 0x50 = 0x12D3. Masking the shifted value as well keeps an oversized value from spilling into
  // neighbouring bits.
  const uint16_t after = static_cast<uint16_t>((before & ~mask) | (shifted & mask));
  eal_log(EAL_ZONE_INFO, "cAmbModbusBitmaskControlSignal::register after update %d=%d\n",
          static_cast<int>(RegisterId), after);
  if (!Device->Subsystem->WriteSingleRegister(Device->Interface, Device->BusAddress(), static_cast<int32_t>(RegisterId),
                                              after)) {
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Long word
// ---------------------------------------------------------------------------
cAmbModbusLongWordControlSignal::cAmbModbusLongWordControlSignal(cAmbModbusDevice& device, const std::string& name,
                                                                 uint32_t registerId, SaHpiCtrlTypeT controlType,
                                                                 double minimum, double maximum, double scale,
                                                                 SaHpiCtrlOutputTypeT outputType, double defaultValue,
                                                                 bool scaleAnalog)
    : cAmbModbusControlSignal(device, name, registerId, controlType, minimum, maximum, scale, outputType, defaultValue,
                              scaleAnalog) {}

// Needs two valid words whenever the state is not null.
SaErrorT cAmbModbusLongWordControlSignal::ControlValueFromBusWords(const uint16_t* words, SaHpiCtrlModeT* mode,
                                                                   SaHpiCtrlStateT* state) {
  if (mode != nullptr) *mode = CtrlRec().DefaultMode.Mode;
  if (state == nullptr) return SA_OK;
  const uint32_t high = LowWordFirst ? words[1] : words[0];
  const uint32_t low = LowWordFirst ? words[0] : words[1];
  // Words 0x0001 and 0x86A0 join to 100000; with LowWordFirst the same number arrives as 0x86A0,
  // 0x0001. The operands are 32 bits wide so that the shift does not lose or misplace the high
  // half.
  const uint32_t value = (high << 16) | low;
  eal_log(EAL_ZONE_INFO, "cAmbModbusLongWordControlSignal::register %d(+1)=%d\n", static_cast<int>(RegisterId),
          static_cast<int>(value));
  return StateFromValue(value, true, *state, "cAmbModbusLongWordControlSignal::");
}

SaErrorT cAmbModbusLongWordControlSignal::SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) {
  SaErrorT result = SA_OK;
  if (ModeDecides(mode, result)) return result;
  int64_t value = 0;
  result = ValueFromState(state, false, value);
  if (result != SA_OK) return result;
  // Conversion to unsigned keeps the two's complement bits, so -2 becomes 0xFFFFFFFE and is split
  // below into 0xFFFF and 0xFFFE.
  const uint32_t word = static_cast<uint32_t>(value);
  uint16_t words[2];
  if (state.Type == SAHPI_CTRL_TYPE_DIGITAL) {
    words[0] = 0;
    words[1] = static_cast<uint16_t>(word);
  } else {
    const uint16_t high = static_cast<uint16_t>(word >> 16), low = static_cast<uint16_t>(word & 0xFFFF);
    // Must use the same word order as ControlValueFromBusWords, or a written value would read back
    // with its halves exchanged.
    words[0] = LowWordFirst ? low : high;
    words[1] = LowWordFirst ? high : low;
  }
  int32_t status = 0;
  // Both halves go out in one call rather than two single writes, and `status` is not consulted:
  // the returned bool alone decides the result.
  if (!Device->Subsystem->WriteRegisters(Device->Interface, Device->BusAddress(), static_cast<int32_t>(RegisterId), 2,
                                         words, &status)) {
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  return SA_OK;
}
