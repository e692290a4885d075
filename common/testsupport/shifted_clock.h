// A wall clock for tests of clock-shift handling: the real one plus an offset
// that the test moves (hand ShiftedWallClock to the watcher as its source).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace amb::testsupport {

inline std::atomic<int64_t> g_wallClockOffsetNs{0};

inline int64_t ShiftedWallClock() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
             .count() +
         g_wallClockOffsetNs.load();
}

}  // namespace amb::testsupport
