// Simulated ADE7953 single-phase meter: the registers its driver programs and
// reads. The active-energy registers AENERGYA/AENERGYB (0x31E, 0x31F) clear
// on read; a read of RSTIAPEAK (0x329) or RSTIBPEAK (0x32B) answers the peak
// held in IAPEAK (0x328) or IBPEAK (0x32A) and clears it.
#pragma once

#include "sim/sim_meter_chip.h"

namespace amb::sim {

class SimAde7953 : public SimMeterChip {
 protected:
  uint32_t Load(uint32_t reg) override;
};

}  // namespace amb::sim
