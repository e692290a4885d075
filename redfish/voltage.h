// A member of a Power's "Voltages" array: one voltage sensor of the chassis
// that reports readings, at the Power's "@odata.id" + "#/Voltages/" +
// MemberId.
#pragma once

#include "redfish/reading_member.h"

class Voltage : public ReadingMember {
 public:
  explicit Voltage(std::weak_ptr<RedfishEntity> power) : ReadingMember(std::move(power), VoltageRegulator, "Voltage") {}

  std::string GetOdataType() const override { return "Power.v1_0_0.Voltage"; }
  std::string GetArrayName() const override { return "Voltages"; }

 protected:
  // "SensorNumber", "ReadingVolts", the thresholds, "MinReadingRange" and
  // "MaxReadingRange".
  void PutReadings(Json& body, SensorSource& source) override {
    PutSensorReadings(body, source, "ReadingVolts", "MinReadingRange", "MaxReadingRange");
  }
};
