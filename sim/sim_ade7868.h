// Simulated ADE7868 three-phase meter: the registers its driver programs,
// verifies and reads. The active-energy registers AWATTHR..CWATTHR
// (0xE400-0xE402) clear on read. Write protection: once 0xE7E3 holds 0x80
// every write is ignored except the unlock sequence, 0xAD to 0xE7FE and
// then 0x00 to 0xE7E3; 0xE7E3 takes a value only right after 0xAD was
// written to 0xE7FE.
#pragma once

#include "sim/sim_meter_chip.h"

namespace amb::sim {

class SimAde7868 : public SimMeterChip {
 protected:
  void Store(uint32_t reg, uint32_t value) override;
  uint32_t Load(uint32_t reg) override;

 private:
  bool key_written_ = false;  // 0xAD was the last write to 0xE7FE
};

}  // namespace amb::sim
