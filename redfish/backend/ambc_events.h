// What the controller's events say in Redfish terms, shared by the event
// handlers and the log entries: the message severity of an HPI severity,
// the property path of a threshold state and the text of a reading.
#pragma once

#include <cstdint>
#include <string>

#include "common/SaHpi.h"

// Critical for HPI critical, Warning for major and minor, else OK.
int16_t MessageSeverityOf(SaHpiSeverityT severity);
// "Thresholds/UpperCritical" and its kin for one threshold state bit,
// "Unknown" for any other state.
const char* ThresholdPropertyPath(SaHpiEventStateT state);
// The "@odata.id" of the chassis of a controller resource: the unit's
// (resource 0) is "IPDU", every other one's its resource id.
std::string ChassisUriOf(SaHpiResourceIdT resource);
// A reading as a threshold message argument: "%lld", "%llu", "%f" by its
// type, empty for a buffer.
std::string ReadingText(const SaHpiSensorReadingT& reading);
