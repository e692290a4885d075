/*
 * Gives four registers a read with a side effect, which zeroes the value it returns; other
 * registers are read plainly through Get.
 */
#include "sim/sim_ade7953.h"

namespace amb::sim {

uint32_t SimAde7953::Load(uint32_t reg) {
  switch (reg) {
    case 0x31E:  // AENERGYA
    case 0x31F: {  // AENERGYB
      const uint32_t v = Get(reg);
      regs_[reg] = 0;
      return v;
    }
    case 0x329:  // RSTIAPEAK
    case 0x32B: {  // RSTIBPEAK
      const uint32_t v = Get(reg - 1);
      regs_[reg - 1] = 0;
      return v;
    }
    default:
      return Get(reg);
  }
}

}  // namespace amb::sim
