// Text helpers of the compiled-in Modbus drivers.
#pragma once

#include <cstdint>
#include <string>

// Modbus text registers carry two characters each, the high byte first:
// the characters of `count` registers in reading order, ending at the
// first NUL; a byte that is not printable ASCII shows as '?'.
std::string AmbModbusRegisterText(const uint16_t* registers, int count);
