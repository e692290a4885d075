// What expressions over Modbus registers read through. Register ids: a
// holding register is its number, an input register 0x10000 + number, a coil
// 0x20000 + number, a discrete input 0x30000 + number.
#pragma once

#include <cstdint>

class cAmbModbusRegisterProvider {
 public:
  virtual ~cAmbModbusRegisterProvider() = default;
  // Reads one register. Unsigned: the 16-bit value zero-extended; signed:
  // sign-extended (coils and discrete inputs give 0 or 1). True on success.
  virtual bool ReadModbusRegister(int32_t& value, int32_t registerId, bool isSigned) = 0;
};
