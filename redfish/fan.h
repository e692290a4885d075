// A member of a Thermal's "Fans" array: one fan-speed sensor of the
// chassis, at the Thermal's "@odata.id" + "#/Fans/" + MemberId. Its readings
// are whole numbers. Typed with the Thermal version that has "ReadingUnits"
// (the Thermal resource's own).
#pragma once

#include <optional>
#include <string>

#include "redfish/reading_member.h"

class Fan : public ReadingMember {
 public:
  explicit Fan(std::weak_ptr<RedfishEntity> thermal) : ReadingMember(std::move(thermal), CoolingSubsystem, "Fan") {}

  std::string GetOdataType() const override { return "Thermal.v1_1_0.Fan"; }
  std::string GetArrayName() const override { return "Fans"; }

 protected:
  // "Reading", "ReadingUnits", the thresholds, "MinReadingRange" and
  // "MaxReadingRange", as integers.
  void PutReadings(Json& body, SensorSource& source) override;
};

// The fan's "ReadingUnits" for a sensor's unit text: the schema knows only
// "RPM" (for "rpm" and revolutions per minute) and "Percent" (for "%"); any
// other text has no value there.
std::optional<std::string> FanReadingUnits(const std::string& units);
