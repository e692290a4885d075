// Simulated I2C/SMBus buses of the simulated board.
//
// The devices come from the board description "<root>/sim/board.json"
// (see sim_board.h). Every device is a byte store addressed through a
// register/word pointer of one or two bytes:
//   - "eeprom": 2-byte pointer, backed by an image file (writes persist);
//     a write wraps within its 64-byte page ("page_size") as on the chip,
//   - "registers" (and bound chips such as multiplexers and expanders):
//     1-byte pointer, 256 bytes, initial values from "registers", optionally
//     backed by an image file so another process can change the values.
// A device with "fault": N answers every transfer with -N (110: time-out),
// or only its next "fault_count" transfers.
//   - "ade7953", "ade7868": meter-chip models (sim_ade7953.h, sim_ade7868.h)
//     with two-byte register addresses.
// With "transfer_log": true every transfer is also appended to
// "<root>/sim/transfer.log".
// An address without a device answers -ENXIO.
//
// The controller's SMBus layer calls these functions under its own
// process-wide transfer lock; they are also safe to call from tests.
#pragma once

#include <linux/i2c.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace amb::sim {

// "<root>/sim/board.json" of the current platform root.
std::string BoardDescriptionPath();

// True when the platform root is not the real root and holds a board
// description: the hardware accessors then use the simulated backends.
bool BoardActive();

// True when the board description declares bus `bus`.
bool BusExists(int bus);

// One SMBus register transfer. `size` is 2 (byte data) or 3 (word data);
// `value` carries the byte/word to write or receives the one read.
// Returns 0 or a negative errno value.
int SmbusTransfer(int bus, uint16_t address, bool read, uint8_t reg, int size, uint16_t* value);

// One combined I2C transfer of `count` messages (repeated starts between
// them). Returns 0 or a negative errno value.
int I2cTransfer(int bus, i2c_msg* msgs, unsigned count);

// A line of a GPIO expander was driven: the expander's output port register
// takes the new bit, seen as an SMBus byte write (logged like any transfer).
// False when no expander of the board holds the line.
bool ExpanderLineWritten(int gpio, int value);

// Fault injection: the next `count` transfers to bus:address answer -err,
// then the device heals (count 0: every transfer; err 0 clears). A combined
// transfer counts once. Returns false when the board has no such device.
bool SetDeviceFault(int bus, int address, int err, int count = 0);

// Direct access to a device's bytes (tests and board set-up). For a meter
// chip ("ade7953", "ade7868") `offset` is a register address and 1 to 4
// bytes are its value, most significant byte first.
bool PeekDevice(int bus, int address, uint32_t offset, uint8_t* out, size_t count);
bool PokeDevice(int bus, int address, uint32_t offset, const uint8_t* data, size_t count);

// Log of the transfers seen by the simulated buses (the last 4096).
struct TransferRecord {
  enum Kind { kSmbus, kI2c } kind;
  int bus;
  int address;
  bool read;
  uint8_t reg;                 // SMBus: register
  std::vector<uint8_t> data;   // bytes written, or bytes returned by a read
};
std::vector<TransferRecord> TransferLog();
void ClearTransferLog();

// Transfers seen by a device from every process, for checks from outside
// the controller: with "transfer_counts": true, each transfer to a device of
// the board (a combined one counts once, failed ones too) raises the decimal
// count in "<root>/sim/transfers/BUS-0xAA". The count under `root`; 0 before the
// first transfer.
long DeviceTransferCount(const std::string& root, int bus, int address);

// Highest number of transfers that were in progress at the same time since
// the last ClearTransferLog (a device's "delay_ms" keeps one in progress).
int MaxConcurrentTransfers();

}  // namespace amb::sim
