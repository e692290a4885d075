// The notification classes the server's objects may name.
#pragma once

#include <cstdint>

// Whether a Notification_Class instance exists: one below the number of
// notification classes read from the controller at start-up.
bool Notification_Class_Valid_Instance(uint32_t instance);
