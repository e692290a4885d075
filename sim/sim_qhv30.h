// The simulated QHV30 heat exchanger: the holding registers a unit shows on
// the bus (model code, firmware 2.05, six fans, set-temperature limits 15.5
// to 30.5 degrees, readings of a unit at work, no error flags).
#pragma once

#include <cstdint>
#include <string>

namespace amb::sim {

inline constexpr const char* kQhv30Model = "QHV30";
// Holding registers 0 to 106 at least.
inline constexpr int kQhv30Registers = 107;

// Writes the unit's registers into `holding` (`count` registers from 0).
void ApplyQhv30Registers(uint16_t* holding, int count);

}  // namespace amb::sim
