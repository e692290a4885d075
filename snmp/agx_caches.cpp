/*
 * Builds text keys from number lists and hands out three process-wide caches, each created on
 * first use.
 */
#include "snmp/agx_caches.h"

std::string AgxCacheKey(std::initializer_list<uint32_t> numbers) {
  std::string key;
  for (uint32_t n : numbers) {
    // The dash keeps {1, 23} apart from {12, 3}.
    if (!key.empty()) key += '-';
    key += std::to_string(n);
  }
  return key;
}

AgxCache<AgxReadingRecord>& AgxReadingCacheA() {
  static AgxCache<AgxReadingRecord> cache;
  return cache;
}

AgxCache<AgxReadingRecord>& AgxReadingCacheB() {
  static AgxCache<AgxReadingRecord> cache;
  return cache;
}

AgxCache<AmbHpiSensorLogEntryT>& AgxSensorLogCacheC() {
  static AgxCache<AmbHpiSensorLogEntryT> cache;
  return cache;
}
