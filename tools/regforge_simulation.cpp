/*
 * Turns a JSON document of register images into the converter's block lists, one list per register
 * kind, and prints those lists back as text. ReadSimulationFile goes through the sections by kind,
 * ReadBlock makes a block of each section member, and RegisterValue reduces each value to 16 bits.
 * A value or name that cannot be read throws, and ReadSimulationFile turns the exception into one
 * message. Both public functions find the section name through the same kind index.
 */
#include "tools/regforge_simulation.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

#include <nlohmann/json.hpp>

#include "controller/modbus/json/modbus_json_items.h"

namespace {

using json = nlohmann::json;

// Indexed by the kind given to Blocks(), which is bits 16-17 of a register code: code 0x20005 is
// register 5 of "Coils".
const char* const kSections[cAmbModbusJsonConverterToText::kRegisterKinds] = {"Registers", "Inputs", "Coils",
                                                                                "InputBits"};

// A number as strtoul reads it with base 0; throws "stoul" for a text
// without a numeric beginning or out of range.
unsigned long TextNumber(const std::string& text) { return std::stoul(text, nullptr, 0); }

[[noreturn]] void NotANumber(const json& value) {
  throw json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(), &value);
}

// One register value: its low 16 bits (a fraction is cut toward zero into
// 32 bits first, a negative one gives 0).
uint16_t RegisterValue(const json& value) {
  if (value.is_string()) return static_cast<uint16_t>(TextNumber(value.get<std::string>()));
  if (value.is_number_float()) {
    // The clamp comes before the 16-bit cast, so 4294967296.0 gives 65535 and not 0.
    return static_cast<uint16_t>(std::min<uint64_t>(ambjson::FloatToUnsigned(value.get<double>()), UINT32_MAX));
  }
  if (value.is_number_unsigned()) return static_cast<uint16_t>(value.get<uint64_t>());
  // Only negative integers get here: -1 becomes 65535.
  if (value.is_number_integer()) return static_cast<uint16_t>(static_cast<uint64_t>(value.get<int64_t>()));
  NotANumber(value);
}

cAmbModbusJsonConverterToText::SimulationBlock ReadBlock(const std::string& name, const json& value) {
  cAmbModbusJsonConverterToText::SimulationBlock block;
  block.First = static_cast<uint32_t>(TextNumber(name));
  if (value.is_array() || value.is_object()) {
    for (const json& element : value) block.Values.push_back(RegisterValue(element));
  } else if (!value.is_null()) {
    block.Values.push_back(RegisterValue(value));
  }
  return block;
}

}  // namespace

bool ReadSimulationFile(cAmbModbusJsonConverterToText& converter, const std::string& fileName,
                        AmbJsonMessages& errors) {
  converter.SetSimZeros(false);
  std::ifstream in(fileName);
  if (!in.is_open()) {
    errors.push_back("Cannot open simulation file " + fileName);
    return false;
  }
  try {
    // Parsed before the old blocks are cleared, so a syntax error leaves them as they were.
    const json document = json::parse(in);
    for (int kind = 0; kind < cAmbModbusJsonConverterToText::kRegisterKinds; ++kind) converter.Blocks(kind).clear();
    if (!document.is_object()) return true;
    for (int kind = 0; kind < cAmbModbusJsonConverterToText::kRegisterKinds; ++kind) {
      const auto section = document.find(kSections[kind]);
      if (section == document.end()) continue;
      // key() throws for a section that is not an object.
      for (auto it = section->begin(); it != section->end(); ++it) {
        // ReadBlock throws before the push, so a block with one bad value is dropped whole.
        converter.Blocks(kind).push_back(ReadBlock(it.key(), it.value()));
      }
    }
  } catch (const std::exception& e) {
    // Also reports what std::stoul throws, not only JSON errors.
    errors.push_back(e.what());
    return false;
  }
  return true;
}

void PrintSimulation(const cAmbModbusJsonConverterToText& converter, std::ostream& out) {
  for (int kind = 0; kind < cAmbModbusJsonConverterToText::kRegisterKinds; ++kind) {
    const auto& blocks = converter.Blocks(kind);
    if (blocks.empty()) continue;
    out << kSections[kind] << "\n";
    for (const auto& block : blocks) {
      out << block.First << ": {";
      for (uint16_t value : block.Values) out << value << " ";
      out << "}\n";
    }
  }
}
