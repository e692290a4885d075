/*
 * Turns the two records into JSON objects, with the numbers as they stand and the limit's
 * exception as a name looked up by its value.
 */
#include "redfish/power_limit.h"

#include "redfish/redfish_object.h"

// Indexed by ExceptionValue, so the order must match the enum: LogEventOnly is 2 and gives the
// third text.
const char* const PowerLimit::m_power_limit_exception_strings[] = {"NoAction", "HardPowerOff", "LogEventOnly", "Oem"};

Json PowerLimitToJson(const PowerLimit& limit) {
  Json body = MakeJsonObject();
  body["LimitInWatts"] = limit.LimitInWatts;
  body["LimitException"] = EnumToJson(PowerLimit::m_power_limit_exception_strings, limit.LimitException);
  body["CorrectionInMs"] = limit.CorrectionInMs;
  return body;
}

Json PowerMetricsToJson(const PowerMetricsRecord& metrics) {
  Json body = MakeJsonObject();
  body["IntervalInMin"] = metrics.IntervalInMin;
  body["MinConsumedWatts"] = metrics.MinConsumedWatts;
  body["MaxConsumedWatts"] = metrics.MaxConsumedWatts;
  body["AverageConsumedWatts"] = metrics.AverageConsumedWatts;
  return body;
}
