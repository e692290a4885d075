// Expressions over Modbus registers: the expression language with names of
// the form <kind>_<number> (Reg_3, SignedInput_12, Coil_5, ...) that read
// one register each through a cAmbModbusRegisterProvider.
//
// Descriptions are evaluated while a device is being discovered for any user
// who may add one, so resolution refuses everything that changes state
// outside the expression: assignments, indexed variables and the functions
// lua and pid. Register references, constants, operators, the other
// functions and the read-only SENSOR, CONTROL, group and alarm queries stay.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controller/events/hpdl_expression.h"
#include "controller/modbus/modbus_register_provider.h"

// What a register kind's reader reads with: the provider and the register
// number of the reference being evaluated.
struct cAmbModbusRegisterContext {
  cAmbModbusRegisterProvider* Provider = nullptr;
  int32_t Number = 0;
};

// Answers every read with the register id itself; used while resolving, so
// that a reference yields its register id without touching a bus.
class cAmbModbusIdentityRegisterProvider : public cAmbModbusRegisterProvider {
 public:
  bool ReadModbusRegister(int32_t& value, int32_t registerId, bool isSigned) override;
};

// The six register kinds, in look-up order: "Coil", "InputBit", "Input",
// "Reg", "SignedInput", "SignedReg". Each reader takes a
// cAmbModbusRegisterContext and returns the value read, or kFailedRead.
const cHpdlFieldTable& AmbModbusRegisterKindTable();

class cAmbModbusJsonExpression : public cHpdlExpression {
 public:
  static constexpr int32_t kFailedRead = 0x7FFFFFFF;

  explicit cAmbModbusJsonExpression(std::string name = "") : cHpdlExpression(std::move(name)) {}

  // Resolves every name against the register kinds; `unresolved` lists what
  // did not resolve (or was refused), separated by commas.
  bool Resolve(std::string& unresolved);
  // Evaluates the resolved expression, reading registers through `provider`.
  bool Evaluate(cAmbHpiSensorReadingT& result, cAmbModbusRegisterProvider& provider);

  bool ResolveReference(const std::string& name, const cHpdlFieldTable& table, std::string& unresolved) override;
  bool EvaluateReference(cAmbHpiSensorReadingT& out, const std::string& name, const cHpdlEvalContext& ctx) override;

  // Register ids found by the last resolution, in order, repeats kept.
  const std::vector<int32_t>& Registers() const { return m_Registers; }

  // Splits "<kind>_<number>": false when the name is no register reference.
  static bool SplitReference(const std::string& name, std::string* kind, int32_t* number);

 private:
  // Appends the refused items to `unresolved`; true when there were any.
  bool FindRefusedItems(std::string& unresolved) const;

  std::vector<int32_t> m_Registers;
};
