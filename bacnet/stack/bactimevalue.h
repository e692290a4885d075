// BACnetTimeValue: a time of day and the value that holds from it on (the
// entries of a schedule's daily lists).
#pragma once

#include "bacnet/stack/bacapp.h"
#include "bacnet/stack/datetime.h"

struct BACNET_TIME_VALUE {
  BACNET_TIME Time;
  BACNET_APPLICATION_DATA_VALUE Value;
};
