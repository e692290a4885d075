// Value-set tests and severity-array conversions shared by the client stubs.
#pragma once

#include "common/AmbHpi.h"
#include "common/SaHpi.h"

namespace amb {

// Severity 0 to 4, 240 (OK) or 255 (all severities).
bool IsSeverity(SaHpiSeverityT severity);
// Control type 0 to 4 or 192 (OEM).
bool IsControlType(SaHpiCtrlTypeT type);
// IDR area type 0xB0 to 0xB3, 0xC0 or 0xFF.
bool IsAreaType(SaHpiIdrAreaTypeT type);
// IDR field type 0 to 10 or 255.
bool IsFieldType(SaHpiIdrFieldTypeT type);

// The wire record for the caller's severity array: one severity per set bit
// of `mask`, taken from the start of the array (not copied).
AmbHpiSensorStateSeveritiesT MakeSeverities(SaHpiEventStateT mask, const SaHpiSeverityT* severities);

// Copies the severities of a decoded record (at most 16) into the caller's
// array and releases the array the decoder allocated.
void TakeSeverities(AmbHpiSensorStateSeveritiesT& received, SaHpiSeverityT* severities);

}  // namespace amb
