// A register expression as the expression sensor evaluates it: its own copy
// of a resolved cAmbModbusJsonExpression, read over the register values the
// device stored.
#pragma once

#include <memory>
#include <vector>

#include "controller/modbus/json/modbus_json_expression.h"
#include "controller/modbus/modbus_signal.h"

class cAmbModbusJsonSensorExpression : public cAmbModbusSensorExpression {
 public:
  explicit cAmbModbusJsonSensorExpression(const cAmbModbusJsonExpression& expression) : m_expression(expression) {}

  std::unique_ptr<cAmbModbusSensorExpression> Clone() const override {
    return std::make_unique<cAmbModbusJsonSensorExpression>(*this);
  }
  std::vector<uint32_t> ReferencedRegisters() const override {
    return std::vector<uint32_t>(m_expression.Registers().begin(), m_expression.Registers().end());
  }
  bool Evaluate(cAmbModbusRegisterProvider& registers, SaHpiSensorReadingT& result) override {
    cAmbHpiSensorReadingT value;
    if (!m_expression.Evaluate(value, registers)) return false;
    result = value.Reading();
    return true;
  }

 private:
  cAmbModbusJsonExpression m_expression;
};
