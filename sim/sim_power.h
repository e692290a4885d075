// The simulated board's outlet relays: latching relays whose set and reset
// coils are GPIO lines, and the voltage detectors that follow them.
//
// Board description key "relay_groups", a list of
//   {"coils": C, "detectors": D, "count": N,
//    "stuck": [k, ...], "read_fail": [k, ...],
//    "meters": [{"bus": B, "channel": 0|1}, ...], "load": {"0x31A": v, ...}}
// Relay k (0 <= k < N) has its set coil on line C + 2k, its reset coil on
// C + 2k + 1 and its detector on line D + k. A set pulse makes the detector
// read 1, a reset pulse 0; a relay listed in "stuck" does not move; reading
// the detector of a relay in "read_fail" fails. With "meters" (one entry
// per relay) switching a relay on writes the "load" registers (channel A
// addresses; channel B uses the next address) into its ADE7953, switching
// it off writes 0 into them. Rewriting board.json changes the modes of a
// running controller.
#pragma once

namespace amb::sim {

// A GPIO line was driven by the controller (after its value file was
// written). Expander lines are logged as output-port writes.
void GpioWritten(int gpio, int value);
// True when reading the line must fail.
bool GpioReadFails(int gpio);

}  // namespace amb::sim
