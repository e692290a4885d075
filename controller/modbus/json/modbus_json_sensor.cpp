// Sensors of Modbus JSON descriptions: the key check and the builder.
#include <cmath>

#include "common/eal_log.h"
#include "controller/modbus/json/modbus_json_items.h"

namespace ambjson {

namespace {

// Turns one sensor record of a description into a cAmbModbusJsonSensor in two steps.
// CheckSensorKeys looks at which keys are present, tests them against kSensorKeys for the record's
// kind and collects messages. BuildSensor then reads the values and calls Fail on a bad one; it
// does not repeat the key check, so with both Register and Expression present it would simply take
// the expression. The numbers below link the two steps: they are the values AmbJsonSensorKindTable
// yields and the bit positions in the key masks, so all three must change together.
enum : int32_t { kRegular = 0, kBinary = 1, kBitMask = 2, kRange = 3, kLongWord = 4, kSingleFloat = 5, kDiscrete = 6 };

// A mask of 0xFF skips the kind test altogether, so such a key also passes for a kind given as an
// integer of 8 or more.
struct SensorKey {
  const char* Key;
  unsigned Kinds;  // bit n: allowed for kind n
};
// Reading the masks: 0x31 has bits 0, 4 and 5, so Regular, LongWord and SingleFloat; 0x46 has bits
// 1, 2 and 6, so Binary, BitMask and Discrete; 0xF7 leaves out bit 3, Range, which uses
// RegisterStart and RegisterEnd instead.
const SensorKey kSensorKeys[] = {
    {"Name", 0xFF},         {"Type", 0xFF},         {"Condition", 0xFF},        {"Register", 0xF7},
    {"Group", 0xFF},        {"SensorType", 0xFF},   {"EventCategory", 0xFF},    {"EntityPath", 0xFF},
    {"Expression", 0x01},   {"Range", 0x31},        {"Resolution", 0x21},       {"ReverseHalfwords", 0x30},
    {"Multiplier", 0x31},   {"Bias", 0x31},         {"ReadingType", 0x31},      {"Units1", 0x31},
    {"Units2", 0x31},       {"UnitModifier", 0x31}, {"Percentage", 0x31},       {"BaseUnitsModifier", 0x31},
    {"StartBit", 0x46},     {"EndBit", 0x46},       {"Severity", 0x46},         {"StateValues", 0x40},
    {"RegisterStart", 0x08}, {"RegisterEnd", 0x08},
};

// The size is tested before a value is added, so 16 values pass and the 17th fails. The message in
// BuildSensor spells the number out and has to change with it.
constexpr size_t kMaxStateValues = 16;
constexpr int64_t kMaxGroup = 65535;
// Registers one range sensor may span.
constexpr int64_t kMaxRangeRegisters = 16;

// Negative factors pass; zero, infinities and NaN do not.
bool ValidFactor(double factor) { return std::isfinite(factor) && factor != 0.0; }

}  // namespace

// Returns false once an error was added. Warnings leave the result alone, so a misspelled optional
// key does not stop the sensor from being built.
bool CheckSensorKeys(const json& item, AmbJsonMessages& errors, AmbJsonMessages& warnings) {
  const std::string name = NameOf(item);
  const std::string prefix = "Sensor \"" + name + "\": ";
  bool ok = true;
  // The initial 0 equals kRegular, so until the lookup is known to have succeeded, kind has to be
  // read together with kindKnown.
  int32_t kind = 0;
  const json* type = Member(item, "Type");
  const bool kindKnown = type != nullptr && AmbJsonLookup(*type, AmbJsonSensorKindTable(), &kind);
  if (!kindKnown) {
    errors.push_back(prefix + "invalid type");
    ok = false;
  }
  bool hasRegister = false, hasExpression = false, hasMultiplier = false, hasResolution = false;
  for (auto it = item.begin(); it != item.end(); ++it) {
    const std::string& key = it.key();
    const SensorKey* known = nullptr;
    for (const SensorKey& k : kSensorKeys) {
      // The loop runs on after a match; no key is listed twice, so the match found stays the one
      // used.
      if (key == k.Key) known = &k;
    }
    if (known == nullptr) {
      warnings.push_back(prefix + "unknown (possibly wrong) key: \"" + key + "\"");
      continue;
    }
    // The test against 8 comes before the shift, because shifting by the width of the type or more
    // is undefined. A negative kind becomes a large unsigned number and is caught by the same
    // test. Example: Range on a Binary sensor gives 0x31 & 0x02 = 0, an error.
    if (known->Kinds != 0xFF && kindKnown &&
        (static_cast<uint32_t>(kind) >= 8 || (known->Kinds & (1u << kind)) == 0)) {
      errors.push_back(prefix + "key \"" + key + "\" invalid for type \"" + Written(*type) + "\"");
      ok = false;
    }
    // The rules on key combinations below concern Regular sensors, so the flags are gathered for
    // that kind alone.
    if (kindKnown && kind == kRegular) {
      hasRegister = hasRegister || key == "Register";
      hasExpression = hasExpression || key == "Expression";
      hasMultiplier = hasMultiplier || key == "Multiplier";
      hasResolution = hasResolution || key == "Resolution";
    }
  }
  if (!ok) return false;
  // A record whose Type was not recognised has already returned, so 0 here really means Regular.
  if (kind == kRegular) {
    if (hasRegister && hasExpression) {
      errors.push_back(prefix + "keys \"Register\" and \"Expression\" cannot be used together");
      // Without Resolution no further combination can be wrong. With it the check goes on, so that
      // a clash between Resolution and Multiplier is reported in the same run.
      if (!hasResolution) return false;
      ok = false;
    } else if (hasResolution && !hasExpression) {
      errors.push_back(prefix + "the key \"Resolution\" cannot be used without \"Expression\"");
      return false;
    }
    if (hasResolution && hasMultiplier) {
      errors.push_back(prefix + "keys \"Resolution\" and \"Multiplier\" cannot be used together");
      return false;
    }
    if (!ok) return false;
  }
  if (const json* range = Member(item, "Range")) {
    for (auto it = range->begin(); it != range->end(); ++it) {
      if (it.key() != "Min" && it.key() != "Max") {
        warnings.push_back(prefix + "unknown (possibly wrong) key: \"Range." + it.key() + "\"");
      }
    }
  }
  return true;
}

// The order of the steps matters: Kind decides which keys are read, and Register, set to -1 for an
// expression, later decides whether Resolution applies. Code after a Fail call uses the pointers
// just tested, so it depends on Fail not returning.
cAmbModbusJsonSensor BuildSensor(const json& item, cAmbModbusJsonParser& parser) {
  cAmbModbusJsonSensor s;
  s.Name = NameOf(item);
  s.Kind = RequiredEnumerated(item, "Type", AmbJsonSensorKindTable(), "invalid type");

  // Register, or an expression over registers.
  if (const json* expression = Member(item, "Expression")) {
    // get throws when the value is not a string.
    s.ExpressionText = expression->get<std::string>();
    s.Expression = cAmbModbusJsonExpression(s.ExpressionText);
    {
      // The builder works on s.Expression through the pointer, and the block ends the builder's
      // life before the expression is resolved.
      cHpdlExpressionBuilder builder(&s.Expression, s.ExpressionText, false);
      int errorCount = 0, warningCount = 0;
      std::string buildErrors, buildWarnings;
      if (!builder.Build(&errorCount, &warningCount, &buildErrors, &buildWarnings)) {
        Fail("Incorrect expression \"" + s.ExpressionText + "\": " + buildErrors);
      }
    }
    eal_log(EAL_ZONE_VERBOSE, "Expression \"%s\" built\n", s.ExpressionText.c_str());
    std::string unresolved;
    // Building handles the text; resolving is a second step that ties the symbols to registers and
    // reports those it could not tie.
    if (!s.Expression.Resolve(unresolved)) {
      Fail("In expression \"" + s.ExpressionText + "\": cannot resolve symbols: " + unresolved);
    }
    eal_log(EAL_ZONE_VERBOSE, "Expression \"%s\" resolved\n", s.ExpressionText.c_str());
    // -1 marks a sensor without a register of its own; the choice between Resolution and
    // Multiplier below tests for it.
    s.Register = -1;
  } else {
    // For a Range sensor, Register holds the first register; the last one goes into EndBit at the
    // end of this method.
    const json* reg = Member(item, s.Kind == kRange ? "RegisterStart" : "Register");
    if (reg == nullptr) Fail("Modbus register not defined");
    s.Register = RegisterId(*reg, "Modbus register type defined incorrectly", "Modbus register value has invalid type");
  }

  s.Group = static_cast<int32_t>(IntegerMember(item, "Group", 0, 0, kMaxGroup, "group number out of range"));

  const json* sensorType = Member(item, "SensorType");
  // The parser is asked first, so a name it knows wins over the same name in the built-in table.
  // Integers, and names it does not know, go to the table lookup.
  if (sensorType == nullptr || !sensorType->is_string() ||
      !parser.FindSensorType(sensorType->get<std::string>(), &s.SensorType)) {
    s.SensorType = RequiredEnumerated(item, "SensorType", AmbJsonSensorTypeTable(),
                                      "sensor type not defined or defined incorrectly");
  }

  const bool scaled = s.Kind == kRegular || s.Kind == kLongWord || s.Kind == kSingleFloat;
  // Scaled kinds fall back to 1, Threshold. The other kinds have no default and must state a
  // category.
  s.EventCategory = static_cast<uint8_t>(
      scaled ? Enumerated(item, "EventCategory", AmbJsonEventCategoryTable(), 1, "event category defined incorrectly")
             : RequiredEnumerated(item, "EventCategory", AmbJsonEventCategoryTable(),
                                  "event category not defined or defined incorrectly"));
  s.EntityPath = EntityPathOf(item);

  if (scaled) {
    if (const json* range = Member(item, "Range")) {
      if (Member(*range, "Min") != nullptr) {
        // A flag is set when its key is present, so a limit of 0 can be told from a limit that was
        // not given.
        s.RangeFlags |= 0x10;
        ParseField(parser, s.Min, *range, "Min");
      }
      if (Member(*range, "Max") != nullptr) {
        s.RangeFlags |= 0x08;
        ParseField(parser, s.Max, *range, "Max");
      }
    }
    // Resolution takes the place of Multiplier for SingleFloat and for expression sensors. A
    // Regular sensor with both keys is stopped in CheckSensorKeys; for a SingleFloat with both,
    // Resolution is used.
    const bool resolution = (s.Kind == kSingleFloat || (s.Kind == kRegular && s.Register == -1)) &&
                            Member(item, "Resolution") != nullptr;
    s.Factor = item.value(resolution ? "Resolution" : "Multiplier", 1.0);
    if (!ValidFactor(s.Factor)) Fail("incorrect multiplier or resolution");
    s.Bias = item.value("Bias", 0.0);
    // 2 is Float64: fixed for SingleFloat, whatever ReadingType says, and the default for the
    // other scaled kinds.
    s.ReadingType = s.Kind == kSingleFloat ? 2
                                           : Enumerated(item, "ReadingType", AmbJsonReadingTypeTable(), 2,
                                                        "reading type defined incorrectly");
    s.Units1 = Enumerated(item, "Units1", AmbJsonUnitsTable(), 0, "units 1 defined incorrectly");
    s.Units2 = Enumerated(item, "Units2", AmbJsonUnitsTable(), 0, "units 2 defined incorrectly");
    s.UnitModifier = Enumerated(item, "UnitModifier", AmbJsonUnitModifierTable(), 0, "unit modifier defined incorrectly");
    s.Percentage = item.value("Percentage", false);
    s.BaseUnitsModifier = static_cast<int32_t>(
        IntegerMember(item, "BaseUnitsModifier", 0, INT32_MIN, INT32_MAX, "BaseUnitsModifier value out of range"));
    s.ReverseHalfwords = (s.Kind == kLongWord || s.Kind == kSingleFloat) && item.value("ReverseHalfwords", false);
  } else if (s.Kind == kBinary || s.Kind == kBitMask || s.Kind == kDiscrete) {
    s.StartBit = static_cast<int32_t>(
        static_cast<uint32_t>(IntegerMember(item, "StartBit", 0, kLow32, kHigh32, "StartBit value out of range")));
    // A missing EndBit takes StartBit's value, so StartBit 5 alone selects just bit 5.
    s.EndBit = static_cast<uint32_t>(IntegerMember(item, "EndBit", static_cast<uint32_t>(s.StartBit), kLow32, kHigh32,
                                                   "EndBit value out of range"));
    // Bits count from 1 and 0 means not given, so this must be noted before the defaults are
    // filled in. Neither key gives 1 to 16, EndBit 8 alone gives 1 to 8, and StartBit 5 with an
    // explicit EndBit of 0 gives 5 to 5.
    const bool bothGiven = s.StartBit != 0 && s.EndBit != 0;
    if (s.StartBit == 0) {
      s.StartBit = 1;
      if (s.EndBit == 0) s.EndBit = 16;
    } else if (s.EndBit == 0) {
      s.EndBit = static_cast<uint32_t>(s.StartBit);
    }
    // Comparing as unsigned turns a negative StartBit into a large number, which the limit of 16
    // then refuses.
    if (static_cast<uint32_t>(s.StartBit) > 16 || s.EndBit > 16 ||
        (bothGiven && s.EndBit < static_cast<uint32_t>(s.StartBit))) {
      Fail("incorrect start or end bit number");
    }
    s.Severity = Enumerated(item, "Severity", AmbJsonSeverityTable(), 1, "state severity defined incorrectly");
    if (s.Kind == kDiscrete) {
      const json* values = Member(item, "StateValues");
      if (values == nullptr) Fail("StateValues are missing for a Discrete sensor");
      for (const json& v : *values) {
        uint16_t value = 0;
        if (v.is_number_unsigned()) {
          // The cast keeps the low 16 bits: 65537 is stored as 1, and in the signed branch below
          // -1 is stored as 65535.
          value = static_cast<uint16_t>(v.get<uint64_t>());
        } else if (v.is_number_integer()) {
          value = static_cast<uint16_t>(static_cast<uint64_t>(v.get<int64_t>()));
        } else {
          value = static_cast<uint16_t>(FloatToUnsigned(v.get<double>()));
        }
        if (s.StateValues.size() == kMaxStateValues) Fail("too many State Values - maximum 16 are allowed");
        s.StateValues.push_back(value);
      }
    }
  } else if (s.Kind == kRange) {
    const json* end = Member(item, "RegisterEnd");
    if (end == nullptr) Fail("Modbus end register not defined");
    // Register ids carry the table in the bits from 16 up and the number below. Holding 10 to 12
    // spans 12 - 10 + 1 = 3 registers and passes; holding 0 to 16 spans 17 and fails.
    const int32_t last =
        RegisterId(*end, "Modbus end register type defined incorrectly", "Modbus end register value has invalid type");
    // One read covers the range: same table, in order, at most 16 registers.
    if ((last >> 16) != (s.Register >> 16) || last < s.Register || last - s.Register + 1 > kMaxRangeRegisters) {
      Fail("incorrect register range");
    }
    // EndBit is shared: the last register id for Range, the last bit for the bit kinds. Code
    // reading it has to look at Kind first.
    s.EndBit = static_cast<uint32_t>(last);
  }
  return s;
}

}  // namespace ambjson
