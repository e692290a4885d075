// The two objects a power-control member of a Power resource writes under
// "PowerLimit" and "PowerMetrics": plain records and their writers. No
// power-control member is made in this system; the writers are ready for
// one.
#pragma once

#include <cstdint>

#include "redfish/json.h"

struct PowerLimit {
  enum ExceptionValue : int32_t { NoAction = 0, HardPowerOff, LogEventOnly, Oem };
  // The exception names by value.
  static const char* const m_power_limit_exception_strings[4];

  double LimitInWatts = 0;
  int32_t LimitException = NoAction;
  int64_t CorrectionInMs = 0;
};

struct PowerMetricsRecord {
  int64_t IntervalInMin = 0;
  double MinConsumedWatts = 0;
  double MaxConsumedWatts = 0;
  double AverageConsumedWatts = 0;
};

// {"CorrectionInMs", "LimitException" (its name; null outside the table),
// "LimitInWatts"}.
Json PowerLimitToJson(const PowerLimit& limit);
// {"AverageConsumedWatts", "IntervalInMin", "MaxConsumedWatts",
// "MinConsumedWatts"}, numbers with 17 significant digits.
Json PowerMetricsToJson(const PowerMetricsRecord& metrics);
