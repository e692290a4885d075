/*
 * Computes instrument numbers from an element's type and location, so that sensors and controls
 * can be found without a lookup table.
 */
#include "redfish/backend/instrument_numbers.h"

#include "common/AmbHpi.h"

// With kPowerInstrument, plug 2 gives 20 + 82 - 10 = 92 and outlet 1 gives 214.
int64_t GetInstrumentNumber(const SaHpiEntityPathT& path, const InstrumentOffsets& offsets) {
  const int64_t l = path.Entry[0].EntityLocation;
  const int64_t p = path.Entry[1].EntityLocation;
  switch (path.Entry[0].EntityType) {
    case amb::power::kEntPlug: return 10 * l + offsets.plug - 10;
    case amb::power::kEntPhase: return 10 * l + 30 * p + offsets.phase - 40;
    case amb::power::kEntBranch: return 20 * l + offsets.branch - 20;
    case amb::power::kEntOutlet: return 100 * l + offsets.outlet;
    default: return -1;
  }
}

int64_t GetControlNumber(SaHpiEntityTypeT type, SaHpiEntityLocationT location, const InstrumentOffsets& offsets) {
  const int64_t offset = type == amb::power::kEntPlug     ? offsets.plug
                         : type == amb::power::kEntBranch ? offsets.branch
                         : type == amb::power::kEntOutlet ? offsets.outlet
                                                          : -1;
  // GetInstrumentNumber does not test for -1 offsets: outlet 5 would come out as 499 instead of no
  // control.
  if (offset == -1) return -1;
  SaHpiEntityPathT path{};
  path.Entry[0].EntityType = type;
  path.Entry[0].EntityLocation = location;
  return GetInstrumentNumber(path, offsets);
}
