// The Device's descriptive texts from the controller and its writes to
// the controller, through the connector's session (the callbacks'
// context).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "bacnet/stack/write_property.h"
#include "common/SaHpi.h"

// The properties whose texts come from the controller.
extern const uint32_t kDeviceTextProperties[7];

// Reads the controller's text of one of them through session `sid`.
bool ReadDevicePropertyText(SaHpiSessionIdT sid, uint32_t property, std::string* text);

// The controller's text of the property, or nullptr (the Device's default)
// for another property or a failed call. Valid until the next call. While
// values are polled (BnValuesPolled) the text the poller read is answered
// without a call (the default before it read one).
const char* GetDevicePropertyText(uint32_t property, void* connector);
// The poller's text of a property, whose read began at `read_at`, kept for
// GetDevicePropertyText; a text read before a write of the property ended
// is older than the written one and is not kept.
void KeepDevicePropertyText(uint32_t property, const std::string& text,
                            std::chrono::steady_clock::time_point read_at);
// Forgets the kept texts (a new start).
void ForgetDevicePropertyTexts();
// The write `wp`: Object_Identifier (value: the new uint32_t instance) is
// stored as the controller's BACnet device id, Description and Object_Name
// (value: the zero-terminated text, at most 255 characters taken) as the
// device's description and name (and kept as the property's text); every
// other property is refused. The controller's call is a deferred write
// while the worker runs (bn_controller_worker.h).
bool SetDevicePropertyText(BACNET_WRITE_PROPERTY_DATA* wp, uint32_t property, void* connector, const void* value);
