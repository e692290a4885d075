#include "controller/modbus/drivers/modbus_driver_text.h"

std::string AmbModbusRegisterText(const uint16_t* registers, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const char pair[2] = {static_cast<char>(registers[i] >> 8), static_cast<char>(registers[i] & 0xFF)};
    for (char c : pair) {
      if (c == '\0') return text;
      // Device text reaches tags, the inventory and log lines: printable only.
      const unsigned char u = static_cast<unsigned char>(c);
      text += u < 0x20 || u >= 0x7F ? '?' : c;
    }
  }
  return text;
}
