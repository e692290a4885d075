// Register model shared by the simulated energy-meter chips (ADE7953,
// ADE7868). The chips take a two-byte register address (high byte first) as
// the first bytes of every written message; the bytes after it are the new
// value, most significant first. A read message returns the addressed
// register, most significant byte first, in as many bytes as were asked.
//
// The register values live in the memory of the process that talks to the
// chip (the controller, or a test), starting from the values the board
// description gives under "registers".
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace amb::sim {

class SimMeterChip {
 public:
  virtual ~SimMeterChip() = default;

  // One written message of `len` bytes (address, then data).
  void Write(const uint8_t* data, size_t len);
  // One read message: the register addressed by the last write.
  void Read(uint8_t* out, size_t len);

  uint32_t Get(uint32_t reg) const;
  void Set(uint32_t reg, uint32_t value) { regs_[reg] = value; }

 protected:
  // Stores a written value; a chip may refuse or mask it.
  virtual void Store(uint32_t reg, uint32_t value) { regs_[reg] = value; }
  // The value a read answers; a chip may change its state on the read.
  virtual uint32_t Load(uint32_t reg) { return Get(reg); }

  std::map<uint32_t, uint32_t> regs_;
  uint32_t pointer_ = 0;
};

// True for the device types that are meter-chip models.
bool IsSimMeterChipType(const std::string& type);

// A chip model of `type` ("ade7953", "ade7868") with its initial register
// values; null for another type.
std::unique_ptr<SimMeterChip> MakeSimMeterChip(const std::string& type,
                                               const std::map<uint32_t, uint32_t>& registers);

}  // namespace amb::sim
