// The Device's descriptive texts from the controller and its writes to
// the controller, through the connector's session (the callbacks'
// context).
#pragma once

#include <cstdint>

// The controller's text of the property, or nullptr (the Device's default)
// for another property or a failed call. Valid until the next call.
const char* GetDevicePropertyText(uint32_t property, void* connector);
// Object_Identifier (value: the new uint32_t instance) is stored as the
// controller's BACnet device id, Description and Object_Name (value: the
// zero-terminated text, at most 255 characters taken) as the device's
// description and name; every other property is refused.
bool SetDevicePropertyText(uint32_t property, void* connector, const void* value);
