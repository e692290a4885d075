/*
 * Fills a fan's JSON members from its sensor and leaves out those the sensor gives no value for.
 */
#include "redfish/fan.h"

std::optional<std::string> FanReadingUnits(const std::string& units) {
  if (units == "rpm" || units == "revolutions/minute") return "RPM";
  if (units == "%") return "Percent";
  return std::nullopt;
}

void Fan::PutReadings(Json& body, SensorSource& source) {
  // Shared by three reads and copied into the body after a read that returned true, so an old
  // value is not shown.
  int64_t value = 0;
  if (source.GetIntegerReading(value)) body["Reading"] = value;
  std::string units;
  if (source.GetReadingUnits(units))
    if (const std::optional<std::string> name = FanReadingUnits(units)) body["ReadingUnits"] = *name;
  SensorIntegerThresholds thresholds;
  if (source.GetIntegerThresholds(thresholds)) PutThresholds(body, thresholds);
  if (source.GetIntegerRangeMin(value)) body["MinReadingRange"] = value;
  if (source.GetIntegerRangeMax(value)) body["MaxReadingRange"] = value;
}
