// cAmbModbusJsonConverterToText: regforge's description parser, register
// provider and driver-source generator.
//
// It parses a Modbus JSON description with the controller's parser, answering
// the register reads of the expressions evaluated while parsing from
// simulated register blocks (or with zeros), and writes C++ statements that
// rebuild what the parser found inside the constructor of a compiled Modbus
// device class: user sensor types, the RPT entry, one signal per sensor and
// control, and the inventory. The statements expect `*this`, `m_rpt_entry`,
// `m_resource_id`, `iface`, `address`, `AddSignal` and `SetInventory` of that
// class in scope.
//
// Every text of the description is written as a C string literal that
// denotes exactly the stored text ('"' and '\' escaped, control bytes as
// three-digit octal escapes), so no description can break the source or add
// statements to it.
#pragma once

#include <array>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "controller/modbus/json/modbus_json_parser.h"

class cAmbModbusJsonConverterToText : public cAmbModbusJsonParser {
 public:
  // Register kinds of the simulation: holding registers, input registers,
  // coils, discrete inputs (bits 16-17 of a register code).
  static constexpr int kRegisterKinds = 4;

  struct SimulationBlock {
    uint32_t First = 0;
    std::vector<uint16_t> Values;
  };
  using SimulationBlocks = std::vector<SimulationBlock>;

  // The driver source goes to `out` (standard output in the tool).
  explicit cAmbModbusJsonConverterToText(std::ostream& out = std::cout) : m_out(out) {}

  // From the simulation blocks of the register's kind (the first block that
  // covers it), or 0 for every register under sim-zeros; false when neither
  // answers, `value` then unchanged.
  bool ReadModbusRegister(int32_t& value, int32_t registerId, bool isSigned) override;

  // Writes the whole source; false when a step failed.
  bool Convert();
  virtual bool OpenOutput();
  virtual bool OutputSensorTypes();
  virtual bool OutputResource();
  virtual bool OutputSensor(const cAmbModbusJsonSensor& sensor);
  virtual bool OutputControl(const cAmbModbusJsonControl& control);
  virtual bool OutputInventory();
  virtual bool CloseOutput();

  SimulationBlocks& Blocks(int kind) { return m_blocks[static_cast<size_t>(kind)]; }
  const SimulationBlocks& Blocks(int kind) const { return m_blocks[static_cast<size_t>(kind)]; }
  bool SimZeros() const { return m_simZeros; }
  void SetSimZeros(bool simZeros) { m_simZeros = simZeros; }

 private:
  // The variable name of the next signal ("sig_" N), with N in `number`.
  std::string NextSignal(uint32_t* number);

  std::array<SimulationBlocks, kRegisterKinds> m_blocks;
  bool m_simZeros = false;
  uint32_t m_signalCounter = 0;
  std::ostream& m_out;
};

// `text` as a C string literal, quotes included.
std::string AmbCStringLiteral(const std::string& text);
