// A member of a Thermal's "Temperatures" array: one temperature sensor of
// the chassis, at the Thermal's "@odata.id" + "#/Temperatures/" + MemberId.
#pragma once

#include "redfish/reading_member.h"

class Temperature : public ReadingMember {
 public:
  explicit Temperature(std::weak_ptr<RedfishEntity> thermal) : ReadingMember(std::move(thermal), CoolingSubsystem, "") {}

  std::string GetOdataType() const override { return "Thermal.v1_0_0.Temperature"; }
  std::string GetArrayName() const override { return "Temperatures"; }

 protected:
  // "SensorNumber", "ReadingCelsius", the thresholds, "MinReadingRangeTemp"
  // and "MaxReadingRangeTemp".
  void PutReadings(Json& body, SensorSource& source) override {
    PutSensorReadings(body, source, "ReadingCelsius", "MinReadingRangeTemp", "MaxReadingRangeTemp");
  }
};
