/*
 * Tests values against fixed sets by plain comparison, and moves severity arrays between a
 * caller's buffer and the wire record: outgoing records borrow the caller's memory, while received
 * ones own decoder memory that is released after the copy.
 */
#include "client/client_checks.h"

#include <bit>
#include <cstring>

#include "common/api_table.h"
#include "common/marshal.h"

namespace amb {

bool IsSeverity(SaHpiSeverityT severity) {
  return severity <= 4 || severity == 240 || severity == 255;
}

bool IsControlType(SaHpiCtrlTypeT type) { return type <= 4 || type == 192; }

bool IsAreaType(SaHpiIdrAreaTypeT type) {
  return (type >= 0xB0 && type <= 0xB3) || type == 0xC0 || type == 0xFF;
}

bool IsFieldType(SaHpiIdrFieldTypeT type) { return type <= 10 || type == 255; }

AmbHpiSensorStateSeveritiesT MakeSeverities(SaHpiEventStateT mask,
                                            const SaHpiSeverityT* severities) {
  AmbHpiSensorStateSeveritiesT record;
  // The array must hold one entry per set bit: mask 0x0015 has three bits set, so three severities
  // are read.
  record.NumberOfSeverities = static_cast<SaHpiUint8T>(std::popcount(mask));
  // The encoder only reads the array.
  record.Severities = record.NumberOfSeverities == 0 ? nullptr
                                                     : const_cast<SaHpiSeverityT*>(severities);
  return record;
}

void TakeSeverities(AmbHpiSensorStateSeveritiesT& received, SaHpiSeverityT* severities) {
  if (received.Severities == nullptr) return;
  size_t n = received.NumberOfSeverities;
  // Bounds the copy; the release below runs even when nothing was copied.
  if (n > kAmbHpiMaxStateSeverities) n = kAmbHpiMaxStateSeverities;
  if (severities != nullptr && n != 0) {
    std::memcpy(severities, received.Severities, n * sizeof(SaHpiSeverityT));
  }
  MarshalRelease(&kMarshal_AmbHpiSensorStateSeveritiesT, &received);
}

}  // namespace amb
