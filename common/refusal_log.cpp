/*
 * Limits refusal lines per user id. Under one mutex, VLog asks Find for the id's entry and either
 * counts the refusal or takes over the count and restarts the interval; formatting and writing
 * follow with the mutex released.
 */
#include "common/refusal_log.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "common/eal_log.h"

namespace {
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

cAmbRefusalLog::Entry* cAmbRefusalLog::Find(uint32_t uid, int64_t now_ms) {
  auto it = m_entries.find(uid);
  if (it != m_entries.end()) return &it->second;
  if (m_entries.size() >= kMaxUsers) {
    // Forgetting a user id whose interval has ended loses nothing but its
    // count of left-out lines, which its next line would have told.
    for (auto e = m_entries.begin(); e != m_entries.end();) {
      e = now_ms - e->second.last_ms >= m_interval_ms ? m_entries.erase(e) : std::next(e);
    }
    // Every entry is still within its interval; VLog then goes on without limiting this user id.
    if (m_entries.size() >= kMaxUsers) return nullptr;
  }
  return &m_entries[uid];
}

bool cAmbRefusalLog::Log(uint32_t uid, int zone, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool written = VLog(uid, zone, format, args);
  va_end(args);
  return written;
}

bool cAmbRefusalLog::VLog(uint32_t uid, int zone, const char* format, va_list args) {
  uint64_t left_out = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const int64_t now = NowMs();
    Entry* entry = Find(uid, now);
    if (entry != nullptr) {
      // Zero marks a new entry. With 60000 ms and refusals at 1000, 5000 and 61000, the second is
      // counted and the third passes with one left out.
      if (entry->last_ms != 0 && now - entry->last_ms < m_interval_ms) {
        ++entry->left_out;
        return false;
      }
      entry->last_ms = now;
      // Copied out, as another thread's Find may erase the entry once the lock is released.
      left_out = entry->left_out;
      entry->left_out = 0;
    }
  }
  if (!eal_zone_enabled(zone)) return true;
  char line[512];
  const int n = vsnprintf(line, sizeof line, format, args);
  if (n < 0) return true;
  // vsnprintf returns the untruncated length, so it is cut to what the buffer holds.
  std::string text(line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  if (left_out != 0) text += " (" + std::to_string(left_out) + " more refused since)";
  eal_log(zone, "%s\n", text.c_str());
  return true;
}
