// What the stack asks of the program's Device object. The program that
// links the stack defines these functions; the object table
// (object_table.h) reaches its objects.
#pragma once

#include <cstdint>

#include "bacnet/stack/reinitialize_device.h"

uint32_t Device_Object_Instance_Number();
uint16_t Device_Vendor_Identifier();
// Decides a ReinitializeDevice request (state and password): true to
// acknowledge it, false with the request's error class and code set.
bool Device_Reinitialize(BACNET_REINITIALIZE_DEVICE_DATA* data);
