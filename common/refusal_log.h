// Log lines about refused callers (a bad session id, a full share, a
// request only root may send). A local user can repeat a refused call as
// fast as the controller answers: each kind of refusal is written at most
// once per user id per interval, and the line that is written tells how
// many refusals of that user id were left out since the last one.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <unordered_map>

class cAmbRefusalLog {
 public:
  static constexpr int64_t kIntervalMs = 60000;
  // User ids remembered at once; beyond, the ones whose interval has ended
  // are forgotten first (a user id that is forgotten is logged at once).
  static constexpr size_t kMaxUsers = 1024;

  explicit cAmbRefusalLog(int64_t interval_ms = kIntervalMs) : m_interval_ms(interval_ms) {}

  // Writes the line (eal_log at `zone`) when the user id's last line of
  // this log is an interval old or older, ending it with
  // " (N more refused since)" when refusals were left out meanwhile;
  // otherwise only counts it. True when the line was written.
  bool Log(uint32_t uid, int zone, const char* format, ...) __attribute__((format(printf, 4, 5)));
  bool VLog(uint32_t uid, int zone, const char* format, va_list args);

 private:
  struct Entry {
    int64_t last_ms = 0;
    uint64_t left_out = 0;
  };
  // Lock held: the entry of `uid`, or null when no room is left for it.
  Entry* Find(uint32_t uid, int64_t now_ms);

  const int64_t m_interval_ms;
  std::mutex m_mutex;
  std::unordered_map<uint32_t, Entry> m_entries;
};
