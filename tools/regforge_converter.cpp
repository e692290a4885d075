// The driver-source generator and the simulated register reads.
#include "tools/regforge_converter.h"

#include <algorithm>
#include <cstdio>

#include "common/eal_log.h"
#include "common/eal_string.h"

namespace {

// Sensor kinds and control types of the parsed model.
enum : int32_t { kRegular = 0, kBinary = 1, kBitMask = 2, kRange = 3, kLongWord = 4, kSingleFloat = 5, kDiscrete = 6 };
// The numbers overlap the sensor kinds above, kDigital and kRegular both being 0, so the two sets
// must not be mixed: these are matched only against ControlType in OutputControl.
enum : int32_t { kDigital = 0, kDiscreteControl = 1, kAnalog = 2 };

// The code a register of -1 has once cast to uint32_t. OutputSensor compares the whole 32 bits
// with it, before RegisterText cuts the code down to a number and a kind.
constexpr uint32_t kNoRegister = 0xFFFFFFFFu;

// Bits 0 to 15 are the register number and bits 16 and 17 its kind; higher bits are dropped.
// 0x00010064 gives "100|AMB_MODBUS_INPUT_REGISTER", plain 0x64 gives "100". ReadModbusRegister
// splits a code the same way, so the two must change together.
std::string RegisterText(uint32_t code) {
  static const char* const kKindSuffix[] = {"", "|AMB_MODBUS_INPUT_REGISTER", "|AMB_MODBUS_BIT",
                                            "|AMB_MODBUS_INPUT_BIT"};
  return std::to_string(code & 0xFFFF) + kKindSuffix[(code >> 16) & 3];
}

// Picks the shortest form that still carries every unit setting: the full macro for a second unit,
// a modifier or a percentage, the two-argument macro when only Units1 is set, else the bare
// number. Output type 2 with Units1 5 gives "SAHPI_CTRL_MAKE_OUTPUT_TYPE(2, 5)". OutputControl
// pastes the result in as a single constructor argument.
std::string OutputTypeText(const cAmbModbusJsonControl& c) {
  if (c.Units2 != 0 || c.UnitModifier != 0 || c.Percentage) {
    return eal_string_format("SAHPI_CTRL_MAKE_OUTPUT_TYPE_FULL(%d, %d, %d, %d, %s)", c.OutputType, c.Units1, c.Units2,
                             c.UnitModifier, c.Percentage ? "true" : "false");
  }
  if (c.Units1 != 0) return eal_string_format("SAHPI_CTRL_MAKE_OUTPUT_TYPE(%d, %d)", c.OutputType, c.Units1);
  return std::to_string(c.OutputType);
}

// The path's elements in stored order, up to the root (or an element of type
// 0), each put in front of the signal's path.
std::string EntityLines(const std::string& signal, const SaHpiEntityPathT& path) {
  // Since each generated call prepends, stored elements A, B end up as B, A in front of the
  // signal's path; walking the array the other way would reverse that. A path that starts with the
  // root adds no line, and one without an end mark stops at the array's last element.
  std::string out;
  for (const SaHpiEntityT& element : path.Entry) {
    if (element.EntityType == SAHPI_ENT_ROOT || element.EntityType == 0) break;
    out += signal + eal_string_format("->PrependRdrEntity(%d,%u);\n", static_cast<int>(element.EntityType),
                                      element.EntityLocation);
  }
  return out;
}

// The arguments of a value sensor from the group on; `indent` opens the
// second line.
std::string ScaledArguments(const cAmbModbusJsonSensor& s, const char* indent, bool readingType) {
  // The result closes the constructor call with ");", so setters can only follow as separate
  // statements. %f writes six decimals, 0.1 becoming 0.100000, which also keeps whole numbers
  // floating-point literals in the generated source.
  std::string out = eal_string_format("%u,%d,%d,%f,%f,%f,%d,\n", static_cast<unsigned>(s.Group), s.SensorType,
                                      s.RangeFlags, s.Min, s.Max, s.Factor, s.EventCategory);
  out += indent;
  // OutputSensor passes false for kSingleFloat, whose generated call carries no reading type; the
  // arguments are positional, so an extra one here would shift the units.
  if (readingType) out += eal_string_format("%d,", s.ReadingType);
  out += eal_string_format("%d,%d,%d", s.Units1, s.Units2, s.UnitModifier);
  // Written only when set; otherwise the generated call is one argument shorter.
  if (s.Percentage) out += ",true";
  return out + ");\n";
}

// Bias and base unit modifier are not among the constructor arguments, so they become calls on the
// finished signal. Zero counts as not set and writes nothing.
std::string ScaledSetters(const std::string& signal, const cAmbModbusJsonSensor& s, const std::string& indent) {
  std::string out;
  if (s.Bias != 0.0) out += indent + signal + eal_string_format("->SetBias(%f);\n", s.Bias);
  if (s.BaseUnitsModifier != 0) {
    out += indent + signal + eal_string_format("->SetBaseUnitModifier(%d);\n", s.BaseUnitsModifier);
  }
  return out;
}

// The generated driver builds and resolves the expression again at run time and adds the sensor
// only if both succeed. The signal is declared inside that if block, so its setters, entity lines
// and AddSignal must stay within the braces. The helpers are declared outside it, so each name
// carries the signal number: sensor 3 uses expr_3, expr_builder_3 and errors_3, and cannot clash
// with another expression sensor.
std::string ExpressionSensor(const std::string& signal, uint32_t number, const cAmbModbusJsonSensor& s) {
  const std::string n = std::to_string(number);
  return "cAmbModbusJsonExpression expr_" + n + ";\n" +
         "cHpdlExpressionBuilder expr_builder_" + n + "(expr_" + n + "," + AmbCStringLiteral(s.ExpressionText) +
         ");\n" +
         "int err_cnt_" + n + ", warn_cnt_" + n + ";\n" +
         // Build reports its errors and warnings, Resolve the names it could
         // not resolve, as texts.
         "std::string errors_" + n + ", warnings_" + n + ",unresolved_" + n + ";\n" +
         "if (expr_builder_" + n + ".Build(err_cnt_" + n + ", warn_cnt_" + n + ", errors_" + n + ", warnings_" + n +
         ") && expr_" + n + ".Resolve(unresolved_" + n + ")) {\n" +
         "   auto " + signal + " = std::make_shared<cAmbModbusExpressionSensorSignal>(*this, " +
         AmbCStringLiteral(s.Name) + ",\n      expr_" + n + "," + ScaledArguments(s, "      ", true) +
         ScaledSetters(signal, s, "   ") + EntityLines(signal, s.EntityPath) + "   AddSignal(" + signal + ");\n}\n";
}

// Ties a variable name and a field type constant of the generated source to the inventory text
// they belong to. The pointer to member lets AnyText and AreaLines treat both areas with the same
// loop.
struct InventoryField {
  const char* Variable;
  const char* FieldType;
  std::string cAmbModbusJsonInventory::*Text;
};

// Row order is the order of the fields in the generated area. A new row needs no other change, as
// the array size is deduced by the templates that take the table.
const InventoryField kBoardFields[] = {
    {"mfg_date_time", "SAHPI_IDR_FIELDTYPE_MFG_DATETIME", &cAmbModbusJsonInventory::BoardManufacturingDateTime},
    {"manufacturer", "SAHPI_IDR_FIELDTYPE_MANUFACTURER", &cAmbModbusJsonInventory::BoardManufacturer},
    {"board_name", "SAHPI_IDR_FIELDTYPE_PRODUCT_NAME", &cAmbModbusJsonInventory::BoardName},
    {"board_part_number", "SAHPI_IDR_FIELDTYPE_PART_NUMBER", &cAmbModbusJsonInventory::BoardPartNumber},
    {"board_serial_number", "SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER", &cAmbModbusJsonInventory::BoardSerialNumber},
};
const InventoryField kProductFields[] = {
    {"manufacturer", "SAHPI_IDR_FIELDTYPE_MANUFACTURER", &cAmbModbusJsonInventory::ProductManufacturer},
    {"product_name", "SAHPI_IDR_FIELDTYPE_PRODUCT_NAME", &cAmbModbusJsonInventory::ProductName},
    {"product_version", "SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION", &cAmbModbusJsonInventory::ProductVersion},
    {"product_part_number", "SAHPI_IDR_FIELDTYPE_PART_NUMBER", &cAmbModbusJsonInventory::ProductPartNumber},
    {"product_serial_number", "SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER", &cAmbModbusJsonInventory::ProductSerialNumber},
};

// True as soon as one text of the table is set; OutputInventory uses it to leave out an area that
// would have no fields.
template <size_t N>
bool AnyText(const cAmbModbusJsonInventory& inventory, const InventoryField (&fields)[N]) {
  for (const InventoryField& f : fields) {
    if (!(inventory.*f.Text).empty()) return true;
  }
  return false;
}

// One area's lines: the area, a field and its add line per non-empty text,
// the area's add line. `taken` holds the field variables declared so far.
template <size_t N>
std::string AreaLines(const cAmbModbusJsonInventory& inventory, const std::string& prefix, const char* areaType,
                      const InventoryField (&fields)[N], std::vector<std::string>& taken) {
  const std::string area = prefix + "_area";
  std::string out = "cHpiIdrAreaPointer " + area + " = std::make_shared<cHpiIdrArea>(" + areaType + ", SAHPI_TRUE);\n";
  for (const InventoryField& f : fields) {
    const std::string& text = inventory.*f.Text;
    // An empty text declares no variable, so it does not claim its name either.
    if (text.empty()) continue;
    std::string variable = f.Variable;
    // Board and product manufacturer share a name: declared twice in one
    // scope it would not compile, so the second one takes its area's prefix.
    if (std::find(taken.begin(), taken.end(), variable) != taken.end()) variable = prefix + "_" + variable;
    // Recorded after the renaming, so the list holds the names as declared. With both
    // manufacturers set, the board's variable is manufacturer and the product's
    // product_manufacturer; with only the product's set, that one stays manufacturer.
    taken.push_back(variable);
    out += "cHpiIdrFieldPointer " + variable + " = std::make_shared<cHpiIdrField>(" + f.FieldType +
           ", SAHPI_TRUE, " + AmbCStringLiteral(text) + ");\n" + area + "->AddField(" + variable + ");\n";
  }
  return out + "fru_info->AddArea(" + area + ");\n";
}

}  // namespace

// The strings of the description reach the generated source through this function, so a quote,
// backslash or line break in a name cannot end the literal early. The result includes the
// surrounding quotes. Bytes from 0x80 up pass unchanged, which keeps UTF-8 text as it was.
std::string AmbCStringLiteral(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, pass the test for control
    // characters and be escaped.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      // Three digits, so that a digit after the escape stays a character.
      char escape[8];
      // An octal escape takes at most three digits: a tab followed by "5" becomes \0115, whereas
      // \11 followed by 5 would be read as \115, the letter M. The byte is at most 0x7F here, so
      // the text is four characters and fits the buffer.
      snprintf(escape, sizeof escape, "\\%03o", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Answers a register read from the simulation instead of a device. With m_simZeros set, every read
// succeeds with 0 and the blocks are not consulted; otherwise a register that no block of its kind
// covers returns false and leaves value as the caller set it.
bool cAmbModbusJsonConverterToText::ReadModbusRegister(int32_t& value, int32_t registerId, bool isSigned) {
  const auto code = static_cast<uint32_t>(registerId);
  const uint32_t kind = (code >> 16) & 3;
  const uint32_t number = code & 0xFFFF;
  bool ok = false;
  if (m_simZeros) {
    value = 0;
    ok = true;
  } else {
    // The first covering block in stored order wins, so a later one that overlaps it is hidden for
    // the shared registers. A block with First 100 and three values covers 100 to 102; an empty
    // block covers nothing.
    for (const SimulationBlock& block : m_blocks[kind]) {
      if (number < block.First || number - block.First >= block.Values.size()) continue;
      const uint16_t raw = block.Values[number - block.First];
      // The same 16 bits are read in two ways: 0xFFFE gives -2 when signed and 65534 otherwise.
      value = isSigned ? static_cast<int16_t>(raw) : raw;
      ok = true;
      break;
    }
  }
  eal_log(EAL_ZONE_INFO, "ReadModbusRegister: asking for mask%d, register %d, sim-zeros=%d: ok=%d, res=%d\n",
          static_cast<int>(kind), m_simZeros ? registerId : static_cast<int>(number), m_simZeros ? 1 : 0, ok ? 1 : 0,
          value);
  return ok;
}

// Expects a model that ParseFile has filled. Each writer stands to the left of "&& ok", so it runs
// even after an earlier failure and the rest of the source is still written; swapping the operands
// would skip it. Sensor types go first, ahead of the sensors, and signal numbers run on from the
// sensors into the controls.
bool cAmbModbusJsonConverterToText::Convert() {
  if (!OpenOutput()) return false;
  bool ok = OutputSensorTypes();
  ok = OutputResource() && ok;
  for (const cAmbModbusJsonSensor& sensor : Sensors()) ok = OutputSensor(sensor) && ok;
  for (const cAmbModbusJsonControl& control : Controls()) ok = OutputControl(control) && ok;
  ok = OutputInventory() && ok;
  // CloseOutput comes first for the same reason: the stream is flushed even when a writer has
  // failed.
  return CloseOutput() && ok;
}

// Restarting the counter makes each conversion number its signals from sig_0.
bool cAmbModbusJsonConverterToText::OpenOutput() {
  m_signalCounter = 0;
  return true;
}

// Stream error bits stay set, so this one check also catches a write that failed earlier in the
// conversion.
bool cAmbModbusJsonConverterToText::CloseOutput() {
  // A source that did not reach its reader is no success.
  return m_out.flush().good();
}

// The number is used up even if the caller then rejects the sensor or control, so names are unique
// within a conversion but may have gaps.
std::string cAmbModbusJsonConverterToText::NextSignal(uint32_t* number) {
  *number = m_signalCounter++;
  return "sig_" + std::to_string(*number);
}

// Writes nothing when the description defines no types. Names and severities are two parallel
// lists in the generated call, matched by position, so both loops must walk States in the same
// order.
bool cAmbModbusJsonConverterToText::OutputSensorTypes() {
  if (SensorTypes().empty()) return true;
  m_out << "auto user_list = cAmbHpiGlobal::Instance().GetSensorUserTypeListPtr();\nif (user_list) {\n";
  for (const cAmbModbusJsonSensorType& type : SensorTypes()) {
    m_out << "   user_list->AddSensorBuiltInType(" << AmbCStringLiteral(type.Name) << ", "
          << static_cast<uint32_t>(type.Id) << ", {\n";
    // Empty before the first element and a comma after it, which leaves no trailing comma.
    const char* separator = "";
    for (const auto& state : type.States) {
      m_out << separator << "      " << AmbCStringLiteral(state.Name);
      separator = ",\n";
    }
    m_out << "\n   }, {\n";
    separator = "";
    for (const auto& state : type.States) {
      m_out << separator << "      " << state.Severity;
      separator = ",\n";
    }
    m_out << "\n   });\n";
  }
  m_out << "}\n";
  return true;
}

bool cAmbModbusJsonConverterToText::OutputResource() {
  const cAmbModbusJsonResource& r = Resource();
  eal_log(EAL_ZONE_INFO, "cAmbModbusJsonConverterToText::OutputResource: major=%d, minor=%d\n", r.FirmwareMajor,
          r.FirmwareMinor);
  // The generated lines rely on iface, address and m_rpt_entry existing where the source is
  // placed. Interface 1 with address 5 gives location 261, and a device named Rack gets the tag
  // "Rack/1:5". The casts make the revisions print as numbers, since a byte-sized integer would be
  // streamed as a character.
  m_out << "m_rpt_entry.ResourceCapabilities =\n\tSAHPI_CAPABILITY_RESOURCE |\n\tSAHPI_CAPABILITY_CONTROL |\n"
           "\tSAHPI_CAPABILITY_INVENTORY_DATA |\n\tSAHPI_CAPABILITY_RDR |\n\tSAHPI_CAPABILITY_SENSOR;\n"
        << "m_rpt_entry.ResourceInfo.FirmwareMajorRev = " << static_cast<uint32_t>(r.FirmwareMajor) << ";\n"
        << "m_rpt_entry.ResourceInfo.FirmwareMinorRev = " << static_cast<uint32_t>(r.FirmwareMinor) << ";\n"
        << "MakeUnspecifiedEntityPath(m_rpt_entry.ResourceEntity);\n"
        << "m_rpt_entry.ResourceEntity.Entry[0].EntityType = " << r.EntityType << ";\n"
        << "m_rpt_entry.ResourceEntity.Entry[0].EntityLocation = (iface * 256) + address;\n"
        << "m_rpt_entry.ResourceSeverity = " << r.Severity << ";\n"
        << "std::string device_name = " << AmbCStringLiteral(r.Name)
        << " + eal_string_format(\"/%d:%d\", iface, address);\n"
        << "StringToTextBuffer(m_rpt_entry.ResourceTag, device_name);\n\n";
  return true;
}

bool cAmbModbusJsonConverterToText::OutputSensor(const cAmbModbusJsonSensor& s) {
  uint32_t number = 0;
  const std::string v = NextSignal(&number);
  const auto reg = static_cast<uint32_t>(s.Register);
  // All four conditions must hold for an expression sensor; a regular sensor that misses one is
  // written as a register sensor below.
  if (s.Kind == kRegular && reg == kNoRegister && !s.Expression.Items().empty() && s.Expression.IsResolved()) {
    m_out << ExpressionSensor(v, number, s);
    return true;
  }
  const std::string head = "auto " + v + " = std::make_shared<";
  const std::string name = AmbCStringLiteral(s.Name) + ",\n   " + RegisterText(reg);
  const auto startBit = static_cast<uint32_t>(s.StartBit);
  std::string text;
  switch (s.Kind) {
    case kRegular:
    case kLongWord:
    case kSingleFloat: {
      const char* cls = s.Kind == kRegular    ? "cAmbModbusSensorSignal"
                        : s.Kind == kLongWord ? "cAmbModbusLongWordSensorSignal"
                                              : "cAmbModbusSingleFloatSensorSignal";
      text = head + cls + ">(*this, " + name + "," + ScaledArguments(s, "   ", s.Kind != kSingleFloat) +
             ScaledSetters(v, s, "");
      break;
    }
    // Both kinds share one class, and the boolean argument tells them apart.
    case kBinary:
    case kBitMask:
      text = head + "cAmbModbusBitmaskSensorSignal>(*this, " + name +
             eal_string_format(",%u,%s,%u,%u,%d,%d,%d);\n", static_cast<unsigned>(s.Group),
                               s.Kind == kBinary ? "true" : "false", startBit, s.EndBit, s.SensorType,
                               s.EventCategory, s.Severity);
      break;
    case kRange:
      // For a range sensor EndBit holds a second register code, not a bit number, hence
      // RegisterText.
      text = head + "cAmbModbusRangeSensorSignal>(*this, " + name + "," + RegisterText(s.EndBit) +
             eal_string_format(",%u,%d,%d);\n", static_cast<unsigned>(s.Group), s.SensorType, s.EventCategory);
      break;
    case kDiscrete: {
      // A braced list cannot pass through std::make_shared: the state values
      // are a vector.
      text = head + "cAmbModbusDiscreteSensorSignal>(*this, " + name +
             eal_string_format(",%u,%u,%u,\n", static_cast<unsigned>(s.Group), startBit, s.EndBit) +
             "   std::vector<uint16_t>{";
      // Values 1, 2, 4 give {1,2,4}; no values give an empty vector.
      const char* separator = "";
      for (uint16_t value : s.StateValues) {
        text += separator + std::to_string(value);
        separator = ",";
      }
      text += "},\n   " + eal_string_format("%d,%d,%d);\n", s.SensorType, s.EventCategory, s.Severity);
      break;
    }
    default:
      // Nothing has been written to m_out yet, so an unknown kind leaves no half-finished
      // statement, only a false result for Convert.
      return false;
  }
  // AddSignal comes last, once setters and entity path have been applied to the signal.
  m_out << text << EntityLines(v, s.EntityPath) << "AddSignal(" << v << ");\n";
  return true;
}

bool cAmbModbusJsonConverterToText::OutputControl(const cAmbModbusJsonControl& c) {
  uint32_t number = 0;
  const std::string v = NextSignal(&number);
  // StartBit is tested first, so a control with both a start bit and LongWord becomes a bitmask
  // control. The same test adds the two bit arguments below, and class and argument list must keep
  // matching.
  const char* cls = c.StartBit != 0 ? "cAmbModbusBitmaskControlSignal"
                    : c.LongWord    ? "cAmbModbusLongWordControlSignal"
                                    : "cAmbModbusControlSignal";
  std::string text = "auto " + v + " = std::make_shared<" + cls + ">(*this, " + AmbCStringLiteral(c.Name) + ", " +
                     RegisterText(static_cast<uint32_t>(c.Register)) + ",\n   ";
  if (c.StartBit != 0) {
    text += eal_string_format("%u, %u, ", static_cast<unsigned>(c.StartBit), static_cast<unsigned>(c.BitCount));
  }
  const std::string output = OutputTypeText(c);
  switch (c.ControlType) {
    // A digital control gets fixed limits and multiplier; Min, Max and Multiplier of the
    // description are not used.
    case kDigital:
      text += "SAHPI_CTRL_TYPE_DIGITAL, 0, 0, 1.0, " + output + eal_string_format(", %f);\n", c.Default);
      break;
    case kDiscreteControl: {
      // Named states override Max: three states give an upper limit of 3.000000, whatever Max
      // says.
      const double maximum = c.States.empty() ? c.Max : static_cast<double>(c.States.size());
      text += eal_string_format("SAHPI_CTRL_TYPE_DISCRETE, 0, %f, 1, ", maximum) + output +
              eal_string_format(", %f);\n", c.Default);
      if (!c.States.empty()) {
        text += v + "->SetDiscreteStates({\n   ";
        const char* separator = "";
        for (const std::string& state : c.States) {
          text += separator + AmbCStringLiteral(state);
          separator = ",\n   ";
        }
        text += "});\n";
      }
      break;
    }
    case kAnalog:
      text += eal_string_format("SAHPI_CTRL_TYPE_ANALOG, %f, %f, %f, ", c.Min, c.Max, c.Multiplier) + output +
              eal_string_format(", %f);\n", c.Default);
      break;
    default:
      return false;
  }
  // The constructor call is already closed here, so the mode and write-only flags become calls on
  // the signal, placed before AddSignal.
  if (c.AutomaticMode) text += v + "->SetDefaultMode(SAHPI_CTRL_MODE_AUTO);\n";
  if (c.WriteOnly) text += v + "->SetWriteOnly(true);\n";
  m_out << text << EntityLines(v, c.EntityPath) << "AddSignal(" << v << ");\n";
  return true;
}

bool cAmbModbusJsonConverterToText::OutputInventory() {
  const cAmbModbusJsonInventory& inventory = Inventory();
  // Shared by both AreaLines calls, as their variables land in one scope. The board area is
  // written first, so it is the product's name that changes on a clash.
  std::vector<std::string> taken;
  m_out << "\nstd::shared_ptr<cAmbSyntheticFruInfo> fru_info = std::make_shared<cAmbSyntheticFruInfo>(m_resource_id);\n";
  if (AnyText(inventory, kBoardFields)) {
    m_out << AreaLines(inventory, "board", "SAHPI_IDR_AREATYPE_BOARD_INFO", kBoardFields, taken);
  }
  // The file name is never written, but the product area is there whenever
  // a description was parsed.
  if (AnyText(inventory, kProductFields) || !FileName().empty()) {
    m_out << AreaLines(inventory, "product", "SAHPI_IDR_AREATYPE_PRODUCT_INFO", kProductFields, taken);
  }
  // Comes after the areas, so the inventory is complete when it is handed over; it is set even if
  // it has no area.
  m_out << "SetInventory(fru_info);\n";
  return true;
}
