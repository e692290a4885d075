/*
 * Moves register values between bus messages and a chip model: a write sets the register pointer
 * and may store a value, and a read answers from that pointer through the model's Load.
 */
#include "sim/sim_meter_chip.h"

#include <algorithm>

#include "sim/sim_ade7868.h"
#include "sim/sim_ade7953.h"

namespace amb::sim {

void SimMeterChip::Write(const uint8_t* data, size_t len) {
  if (len < 2) return;
  pointer_ = static_cast<uint32_t>(data[0]) << 8 | data[1];
  if (len == 2) return;  // address only: the read that follows uses it
  uint32_t value = 0;
  // Takes at most four data bytes; later ones are ignored.
  for (size_t i = 2; i < len && i < 6; ++i) value = value << 8 | data[i];
  Store(pointer_, value);
}

void SimMeterChip::Read(uint8_t* out, size_t len) {
  const uint32_t value = Load(pointer_);
  std::fill(out, out + len, 0);
  const size_t n = std::min<size_t>(len, 4);
  // Fills from the end: 0x1234 read as 2 bytes is 12 34, as 3 bytes 00 12 34.
  for (size_t i = 0; i < n; ++i) out[len - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t SimMeterChip::Get(uint32_t reg) const {
  auto it = regs_.find(reg);
  return it == regs_.end() ? 0 : it->second;
}

bool IsSimMeterChipType(const std::string& type) { return type == "ade7953" || type == "ade7868"; }

std::unique_ptr<SimMeterChip> MakeSimMeterChip(const std::string& type,
                                               const std::map<uint32_t, uint32_t>& registers) {
  std::unique_ptr<SimMeterChip> chip;
  if (type == "ade7953") chip = std::make_unique<SimAde7953>();
  if (type == "ade7868") chip = std::make_unique<SimAde7868>();
  // Set bypasses a model's Store, so initial values go in unchanged.
  if (chip)
    for (const auto& [reg, value] : registers) chip->Set(reg, value);
  return chip;
}

}  // namespace amb::sim
