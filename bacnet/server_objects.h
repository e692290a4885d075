// The server's object table: one row per object type, in the order of the
// Object_List. The device row is the Device module's; the other rows get
// their operations from the object services and modules as they are
// bound, and until then list no objects.
#pragma once

#include "bacnet/stack/object_table.h"

const BACNET_OBJECT_FUNCTIONS* ServerObjectTable();
