// The controller's serial Modbus backend, attached to a libmodbus 3.1 RTU
// context: RTU framing as libmodbus does it, plus Modbus ASCII framing on the
// same context and re-configuration of a port that is already open (one UART
// serves three RS-485 interfaces with different settings).
//
// ASCII frames are held half-decoded in memory (':', slave, function, data,
// LRC, CR, LF); only the byte transport converts to and from the characters
// on the line, so the libmodbus core computes lengths as for RTU.
//
// Diagnostics go to the controller's logger with the prefix "[libmodbus] ".
#pragma once

#include <modbus/modbus.h>

#include <chrono>

// Creates a serial context on `device` (opened at connect). Null with errno
// EINVAL for an empty device, a baud of 0 or a parity other than N, E, O, and
// with errno ENOTSUP when the installed libmodbus does not have the context
// layout this backend is written for.
modbus_t* AmbModbusNewSerial(const char* device, int baud, char parity, int dataBits, int stopBits);

// Re-configures an open serial context: framing first (always), then the
// port settings when any of them differs. 0 or -1.
int AmbModbusSerialReconfigure(modbus_t* ctx, int baud, char parity, int dataBits, int stopBits, bool ascii);

// True when the context frames its next exchange in ASCII.
bool AmbModbusSerialIsAscii(modbus_t* ctx);

// The RTU inter-frame gap at the context's baud: 3.5 characters of 11 bits,
// at least 1750 microseconds (the fixed gap above 19200 baud).
std::chrono::microseconds AmbModbusSerialFrameGap(modbus_t* ctx);

// Reads and drops whatever arrives on the open line until `notBefore` has
// passed and the line has then been quiet for `quiet`, or until `limit`.
// The number of bytes dropped.
int AmbModbusSerialDrain(modbus_t* ctx, std::chrono::microseconds quiet,
                         std::chrono::steady_clock::time_point notBefore,
                         std::chrono::steady_clock::time_point limit);

// The LRC of Modbus ASCII: two's complement of the 8-bit sum of the bytes.
unsigned char AmbModbusLrc(const unsigned char* bytes, int count);
// The CRC-16 of Modbus RTU as sent: first byte in bits 8-15.
unsigned short AmbModbusCrc16(const unsigned char* bytes, int count);
