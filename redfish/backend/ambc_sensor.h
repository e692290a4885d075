// The product's sensor sources. AmbcSensor adds what the controller keeps
// beside the RDR: decimal unit prefixes and the reading step (precision)
// from the extended sensor record, the poll interval and the names of a
// discrete sensor's states. AmbcPowerSensor is the active-power sensor of a
// power-tree element; it also reports the element's apparent power and
// power factor, whose own sensors get no Sensor resource.
#pragma once

#include "common/AmbHpi.h"
#include "redfish/backend/hpi_sensor.h"

// The decimal places of a reading step: 0 for 0; for a step above 1 the
// negative count of the smallest power of ten that reaches it (5 and 10:
// -1, 11: -2); else how many of 1, 0.1, 0.01, ... are greater than it
// (1: 0, 0.5: 1, 0.01: 2).
int32_t PrecisionOfStep(double step);

class AmbcSensor : public HpiSensor {
 public:
  // Reads the extended record of a sensor with a supported reading format.
  AmbcSensor(SaHpiSessionIdT session, SaHpiResourceIdT resource, const SaHpiRdrT& rdr);
  // With the extended record given (null: none).
  AmbcSensor(SaHpiSessionIdT session, SaHpiResourceIdT resource, const SaHpiRdrT& rdr,
             const AmbHpiExtendedSensorRdrT* extended);

  // The names carry the exponents' prefixes (also without a record).
  bool GetReadingUnits(std::string& units) override;
  bool GetSensingInterval(int32_t& milliseconds) override;
  // From the record's reading step; false without a record.
  bool GetPrecision(int32_t& precision) override;
  // The controller's state names of the sensor's type and event category.
  bool GetPossibleStates(std::vector<std::string>& states) override;

 private:
  AmbHpiExtendedSensorRdrT extended_{};
  bool extendedValid_ = false;
};

class AmbcPowerSensor : public AmbcSensor {
 public:
  using AmbcSensor::AmbcSensor;

  // The reading of the next sensor.
  bool GetApparentVA(double& value) override;
  // The reading of sensor n + 2 for phases and mains, n + 3 for outlets
  // and branches; false for other elements.
  bool GetPowerFactor(double& value) override;

 private:
  bool ReadingOf(SaHpiSensorNumT number, double& value) const;
};
