#include "sim/sim_qhv30.h"

#include <utility>

namespace amb::sim {

void ApplyQhv30Registers(uint16_t* holding, int count) {
  static const std::pair<int, uint16_t> kRegisters[] = {
      // identification: model code, firmware version x 100
      {1, 'Q'}, {2, 'H'}, {3, 'V'}, {4, '3'}, {5, '0'}, {6, 0}, {7, 205},
      // configuration block 11-20: fan count, set-temperature limits (0.1 degree)
      {11, 0}, {12, 6}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 0}, {18, 155}, {19, 305}, {20, 0},
      // controls: cooler on, set temperature 22.0, probe selection, fan speed, max cooling off
      {21, 1}, {22, 220}, {23, 2}, {24, 60}, {30, 0},
      // valve position (percent), temperatures (0.1 degree), fans (x 60 rpm)
      {31, 45}, {33, 215}, {34, 142}, {35, 241}, {36, 238}, {37, 236}, {38, 198}, {39, 196}, {40, 194}, {41, 225},
      {43, 20}, {44, 20}, {45, 21}, {46, 21}, {47, 20}, {48, 20}, {49, 0}};
  for (const auto& [reg, value] : kRegisters) {
    if (reg < count) holding[reg] = value;
  }
  for (int reg = 81; reg <= 106 && reg < count; ++reg) holding[reg] = 0;  // error flags
}

}  // namespace amb::sim
