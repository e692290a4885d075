// A wall clock for tests of clock-shift handling: the real one plus an offset
// that the test moves (hand ShiftedWallClock to the watcher as its source).
// g_wallClockReads counts the reads, each counted after the offset was read:
// a test that sees it grow knows the watcher has sampled the clock as it
// was then (and so holds a reference point from before a later shift).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace amb::testsupport {

inline std::atomic<int64_t> g_wallClockOffsetNs{0};
inline std::atomic<uint64_t> g_wallClockReads{0};

inline int64_t ShiftedWallClock() {
  const int64_t now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count() +
      g_wallClockOffsetNs.load();
  ++g_wallClockReads;
  return now;
}

}  // namespace amb::testsupport
