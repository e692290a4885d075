/*
 * Lets writes through only while the protect register is open, and makes the three energy
 * registers start again from zero after each read.
 */
#include "sim/sim_ade7868.h"

namespace amb::sim {
namespace {
constexpr uint32_t kKeyRegister = 0xE7FE;
constexpr uint32_t kProtectRegister = 0xE7E3;
constexpr uint32_t kKey = 0xAD;
constexpr uint32_t kProtected = 0x80;
}  // namespace

void SimAde7868::Store(uint32_t reg, uint32_t value) {
  if (reg == kKeyRegister) {
    key_written_ = (value & 0xFF) == kKey;
    return;
  }
  if (reg == kProtectRegister) {
    if (key_written_) regs_[reg] = value & 0xFF;
    key_written_ = false;
    return;
  }
  // A write to any other register between key and protect register cancels the unlocking, even if
  // it is ignored.
  key_written_ = false;
  if (Get(kProtectRegister) == kProtected) return;  // write-protected
  regs_[reg] = value;
}

uint32_t SimAde7868::Load(uint32_t reg) {
  const uint32_t v = Get(reg);
  if (reg >= 0xE400 && reg <= 0xE402) regs_[reg] = 0;  // xWATTHR clear on read
  return v;
}

}  // namespace amb::sim
