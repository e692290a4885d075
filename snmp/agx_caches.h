// The readings the agent keeps between requests: the managed sensors'
// readings taken by the bounded read (A), the other sensors' readings (B)
// and the sensor-log records (C). An entry is replaced by every successful
// read of its key and removed when a read of that key fails; nothing else
// empties them. Only the main thread uses them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>

#include "common/AmbHpi.h"
#include "common/SaHpi.h"

// A reading with its event state and the time it was taken (whole seconds).
struct AgxReadingRecord {
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT event_state = 0;
  int64_t seconds = 0;
};

// The key of a cache entry: the index numbers in decimal joined by "-"
// (sensor 5 of record 3 is "5-3").
std::string AgxCacheKey(std::initializer_list<uint32_t> numbers);

template <typename T>
class AgxCache {
 public:
  const T* Find(const std::string& key) const {
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : &it->second;
  }
  void Put(const std::string& key, const T& value) { m_entries[key] = value; }
  void Erase(const std::string& key) { m_entries.erase(key); }
  size_t Size() const { return m_entries.size(); }

 private:
  std::unordered_map<std::string, T> m_entries;
};

AgxCache<AgxReadingRecord>& AgxReadingCacheA();
AgxCache<AgxReadingRecord>& AgxReadingCacheB();
AgxCache<AmbHpiSensorLogEntryT>& AgxSensorLogCacheC();
