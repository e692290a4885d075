// Controls of Modbus JSON descriptions: the key check and the builder.
#include <strings.h>

#include <cmath>

#include "controller/modbus/json/modbus_json_items.h"

namespace ambjson {

namespace {

// These values double as bit positions in ControlKey::Types.
enum : int32_t { kDigital = 0, kDiscrete = 1, kAnalog = 2, kPulse = 5 };

// One key that a control may carry, with the control types it is allowed for.
struct ControlKey {
  const char* Key;
  unsigned Types;  // bit n: allowed for control type n as written
};
// 0xFF admits a key for any type. 0x06 has bits 1 and 2 set, so Range fits discrete and analog
// controls; 0x02 is discrete and 0x04 analog. 0xDF leaves out bit 5, so a pulse control may carry
// neither WriteOnly nor DefaultValue. A key missing here is reported as unknown, so a key newly
// read by BuildControl needs an entry too.
const ControlKey kControlKeys[] = {
    {"Name", 0xFF},       {"ControlType", 0xFF},       {"Condition", 0xFF},  {"Register", 0xFF},
    {"StartBit", 0xFF},   {"BitCount", 0xFF},          {"LongWord", 0xFF},   {"ReverseHalfwords", 0xFF},
    {"AutomaticMode", 0xFF}, {"WriteOnly", 0xDF},      {"OutputType", 0xFF}, {"EntityPath", 0xFF},
    {"Range", 0x06},      {"DefaultValue", 0xDF},      {"States", 0x02},     {"Multiplier", 0x04},
    {"Units1", 0x04},     {"Units2", 0x04},            {"UnitModifier", 0x04}, {"Percentage", 0x04},
    {"UseScaling", 0x04}, {"BaseUnitsModifier", 0x04},
};

constexpr int64_t kRegisterBits = 16;

// A state name (its position) or a number.
double StateOrNumber(const cAmbModbusJsonControl& c, const json& value) {
  // A name that is not in the list fails in FindStateIndex, so the states must have been filled in
  // before this is called.
  if (value.is_string()) return static_cast<double>(FindStateIndex(c, value.get<std::string>()));
  return value.get<double>();
}

// Turns an expression result into a double by its type tag. Register references yield Int64
// readings, which take the last line.
double ReadingAsDouble(const cAmbHpiSensorReadingT& r) {
  if (r.IsSupported() && r.Type == SAHPI_SENSOR_READING_TYPE_FLOAT64) return r.Value.SensorFloat64;
  if (r.IsSupported() && r.Type == SAHPI_SENSOR_READING_TYPE_UINT64) return static_cast<double>(r.Value.SensorUint64);
  return static_cast<double>(r.Value.SensorInt64);
}

}  // namespace

// Compares exactly, case included, and returns the first match when a name occurs twice. An
// unknown name leaves through Fail, so there is no "not found" value for callers to test.
size_t FindStateIndex(const cAmbModbusJsonControl& control, const std::string& text) {
  for (size_t i = 0; i < control.States.size(); ++i) {
    if (control.States[i] == text) return i;
  }
  Fail("\"" + text + "\": not found in the list of states");
}

// Checks which keys are present, not their values. It goes through the whole item and collects its
// findings instead of stopping at the first one. Errors make the result false; warnings do not
// change it.
bool CheckControlKeys(const json& item, AmbJsonMessages& errors, AmbJsonMessages& warnings) {
  const std::string name = NameOf(item);
  const std::string prefix = "Control \"" + name + "\": ";
  bool ok = true;
  int32_t type = 0;
  const json* written = Member(item, "ControlType");
  // With an unknown type the per-type check below is skipped, so one bad ControlType does not
  // raise a further error for each key.
  const bool typeKnown = written != nullptr && AmbJsonLookup(*written, AmbJsonControlTypeTable(), &type);
  if (!typeKnown) {
    errors.push_back(prefix + "invalid control type");
    ok = false;
  }
  for (auto it = item.begin(); it != item.end(); ++it) {
    const std::string& key = it.key();
    const ControlKey* known = nullptr;
    for (const ControlKey& k : kControlKeys) {
      if (key == k.Key) known = &k;
    }
    if (known == nullptr) {
      warnings.push_back(prefix + "unknown (possibly wrong) key: \"" + key + "\"");
      continue;
    }
    // The bound comes before the shift because the mask has bits for types 0 to 7; the unsigned
    // cast also catches a negative type. For an analog control (2) with "States" (0x02), 0x02 &
    // 0x04 is 0, so the key is an error.
    if (known->Types != 0xFF && typeKnown &&
        (static_cast<uint32_t>(type) >= 8 || (known->Types & (1u << type)) == 0)) {
      errors.push_back(prefix + "key \"" + key + "\" invalid for control type \"" + Written(*written) + "\"");
      ok = false;
    }
  }
  if (ok) {
    if (const json* range = Member(item, "Range")) {
      for (auto it = range->begin(); it != range->end(); ++it) {
        if (it.key() != "Min" && it.key() != "Max") {
          warnings.push_back(prefix + "unknown (possibly wrong) key: \"Range." + it.key() + "\"");
        }
      }
    }
  }
  return ok;
}

// Builds the control from its description and stops at the first problem through Fail, unlike
// CheckControlKeys, which collects them. Steps that depend on each other keep their order: States
// before Range and DefaultValue, which may name a state. The parser is needed because values may
// be expressions that read registers.
cAmbModbusJsonControl BuildControl(const json& item, cAmbModbusJsonParser& parser) {
  cAmbModbusJsonControl c;
  c.Name = NameOf(item);
  const int32_t type = RequiredEnumerated(item, "ControlType", AmbJsonControlTypeTable(), "invalid control type");
  // A pulse control is stored as a digital one with Pulse set, so the switch below handles both in
  // its digital case.
  c.Pulse = type == kPulse;
  c.ControlType = c.Pulse ? kDigital : type;

  const json* reg = Member(item, "Register");
  if (reg == nullptr) Fail("Modbus register not defined");
  c.Register = RegisterId(*reg, "Modbus register type defined incorrectly", "Modbus register value has invalid type");

  c.StartBit = static_cast<int32_t>(IntegerMember(item, "StartBit", 0, INT32_MIN, INT32_MAX, "StartBit value out of range"));
  c.BitCount = static_cast<int32_t>(IntegerMember(item, "BitCount", 0, INT32_MIN, INT32_MAX, "BitCount value out of range"));
  // Bits count from 1, so StartBit 0 stands for no bit field. A StartBit without a BitCount
  // selects a single bit.
  if (c.StartBit != 0) {
    if (c.BitCount == 0) c.BitCount = 1;
    // In 64 bits: a negative count must not wrap back into the register.
    const int64_t first = c.StartBit;
    const int64_t last = first + c.BitCount - 1;
    // StartBit 5 with BitCount 4 gives the field 5 to 8. StartBit 16 with BitCount 2 ends at 17
    // and fails; a negative count makes last smaller than first and fails as well.
    if (first < 0 || first > kRegisterBits || last < first || last > kRegisterBits) {
      Fail("Bit field: (" + std::to_string(first) + "," + std::to_string(last) + ") is beyond Modbus register size!");
    }
  }
  c.LongWord = item.value("LongWord", false);
  c.ReverseHalfwords = item.value("ReverseHalfwords", false);
  c.AutomaticMode = item.value("AutomaticMode", false);
  // A pulse control is write-only by nature, which is why the key table refuses it an own
  // WriteOnly key.
  c.WriteOnly = c.Pulse || item.value("WriteOnly", false);
  c.OutputType = Enumerated(item, "OutputType", AmbJsonOutputTypeTable(), 0, "output type defined incorrectly");
  c.UseScaling = false;
  c.EntityPath = EntityPathOf(item);

  const json* range = Member(item, "Range");
  const json* defaultValue = Member(item, "DefaultValue");
  switch (c.ControlType) {
    case kDiscrete: {
      if (const json* states = Member(item, "States")) {
        for (const json& state : *states) {
          if (!state.is_string()) Fail("not a string in the list of states");
          c.States.push_back(state.get<std::string>());
        }
      }
      // The last state's position is the upper limit: three states give 0 to 2. The test for an
      // empty list keeps size() - 1 from wrapping.
      if (!c.States.empty()) c.Max = static_cast<double>(c.States.size() - 1);
      if (range != nullptr) {
        // A Range replaces the limits taken from States; an end it leaves out is 0, not the last
        // state.
        c.Min = c.Max = 0.0;
        if (const json* min = Member(*range, "Min")) c.Min = StateOrNumber(c, *min);
        if (const json* max = Member(*range, "Max")) c.Max = StateOrNumber(c, *max);
      }
      if (defaultValue != nullptr) {
        // Negative integers and fractions fall through to the failure below, because a default is
        // a position in the list of states.
        if (defaultValue->is_number_unsigned() ||
            (defaultValue->is_number_integer() && defaultValue->get<int64_t>() >= 0)) {
          c.Default = static_cast<double>(defaultValue->get<uint64_t>());
        } else if (defaultValue->is_string()) {
          const std::string text = defaultValue->get<std::string>();
          bool found = false;
          // A string is first tried as a state name and then as an expression. With the states
          // "Off" and "On", "On" gives 1; "Reg_3" matches neither, so it is evaluated and may read
          // the device.
          for (size_t i = 0; i < c.States.size() && !found; ++i) {
            if (c.States[i] == text) {
              c.Default = static_cast<double>(i);
              found = true;
            }
          }
          if (!found) c.Default = ReadingAsDouble(parser.EvaluateExpression(text));
        } else {
          Fail("default value has incorrect format");
        }
      }
      break;
    }
    case kAnalog:
      ParseField(parser, c.Default, item, "DefaultValue", 0.0);
      ParseField(parser, c.Multiplier, item, "Multiplier", 1.0);
      // Tested on the parsed result, so a zero or non-finite multiplier is refused however it was
      // written.
      if (!std::isfinite(c.Multiplier) || c.Multiplier == 0.0) Fail("incorrect multiplier or resolution");
      if (range != nullptr) {
        // This form of ParseField is given no default, so it is called for ends that are present;
        // an absent end keeps the control's initial value.
        if (Member(*range, "Min") != nullptr) ParseField(parser, c.Min, *range, "Min");
        if (Member(*range, "Max") != nullptr) ParseField(parser, c.Max, *range, "Max");
      }
      c.Units1 = Enumerated(item, "Units1", AmbJsonUnitsTable(), 0, "units 1 defined incorrectly");
      c.Units2 = Enumerated(item, "Units2", AmbJsonUnitsTable(), 0, "units 2 defined incorrectly");
      c.UnitModifier = Enumerated(item, "UnitModifier", AmbJsonUnitModifierTable(), 0, "unit modifier defined incorrectly");
      c.Percentage = item.value("Percentage", false);
      c.BaseUnitsModifier = static_cast<int32_t>(
          IntegerMember(item, "BaseUnitsModifier", 0, INT32_MIN, INT32_MAX, "BaseUnitsModifier value out of range"));
      c.UseScaling = item.value("UseScaling", false);
      break;
    case kDigital:
      // A pulse control has no default value, so just a true digital control looks for one. ON and
      // OFF match in any case, and a missing DefaultValue counts as OFF.
      if (!c.Pulse) {
        const std::string text = item.value("DefaultValue", std::string("OFF"));
        if (strcasecmp(text.c_str(), "OFF") == 0) {
          c.Default = 0.0;
        } else if (strcasecmp(text.c_str(), "ON") == 0) {
          c.Default = 1.0;
        } else {
          Fail("incorrect default value for a digital control:" + text);
        }
      }
      break;
    default:
      Fail("control type not supported");
  }
  return c;
}

}  // namespace ambjson
