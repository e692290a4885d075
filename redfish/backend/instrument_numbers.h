// Instrument numbers of the power hardware: sensors and controls of a
// power-tree element follow fixed strides per entity type.
#pragma once

#include <cstdint>

#include "common/SaHpi.h"

// The offsets of one kind of instrument for each element type.
struct InstrumentOffsets {
  int64_t plug, phase, branch, outlet;
};

// The number of one kind of instrument of the element that `path` starts
// with (L its location, P the location of the second element): plug 10L +
// plug - 10, phase 10L + 30P + phase - 40, branch 20L + branch - 20, outlet
// 100L + outlet; -1 (no instrument) for any other element.
int64_t GetInstrumentNumber(const SaHpiEntityPathT& path, const InstrumentOffsets& offsets);
// The number of one kind of control of a plug, branch or outlet at
// `location`, as above; -1 for any other element and where the kind's offset
// is -1 (the element has no such control).
int64_t GetControlNumber(SaHpiEntityTypeT type, SaHpiEntityLocationT location, const InstrumentOffsets& offsets);

// The active power of an element, and the apparent power and power factor
// that its power sensor reports with it.
inline constexpr InstrumentOffsets kPowerInstrument{82, 12, 3, 114};
inline constexpr InstrumentOffsets kApparentPowerInstrument{83, 13, 4, 115};
inline constexpr InstrumentOffsets kPowerFactorInstrument{84, 14, 6, 117};

// The measurements that the power tree's elements show.
inline constexpr InstrumentOffsets kVoltageInstrument{80, 10, 1, 112};
inline constexpr InstrumentOffsets kCurrentInstrument{81, 11, 2, 113};
inline constexpr InstrumentOffsets kEnergyInstrument{85, 15, 7, 118};
inline constexpr InstrumentOffsets kFrequencyInstrument{87, 17, 5, 116};
// A branch's voltage detector (whether the branch is powered), on its
// outlet module; its circuit breaker's state, on the inlet module.
inline constexpr InstrumentOffsets kBranchDetectorInstrument{-1, -1, 8, -1};
inline constexpr int64_t BranchBreakerNumber(int64_t location) { return 100 * location + 1; }

// An outlet's relay.
inline constexpr InstrumentOffsets kSwitchControl{-1, -1, -1, 100};
// The meter resets of plugs, branches and outlets (phases have none).
inline constexpr InstrumentOffsets kFirstResetControl{1, -1, 15, 101};
inline constexpr InstrumentOffsets kSecondResetControl{-1, -1, 16, 102};
