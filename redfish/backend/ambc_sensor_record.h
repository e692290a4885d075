// The sensor record of a power module's sensor. Besides the chassis-level
// Sensor it publishes a copy under the rack PDU ("<resource>_<number>") and
// ties the sensor into the unit's power tree: the measurement properties of
// its circuit (or the poly-phase line of a plug's phase), a branch
// circuit's breaker and voltage-detector sensors, and the unit's total
// power and energy, which sum the inlet's plug sensors. Detach undoes all
// of it.
#pragma once

#include <memory>

#include "redfish/backend/hpi_sensor_record.h"

class AmbcRackPDU;

class AmbcSensorRecord : public HpiSensorRecord {
 public:
  using HpiSensorRecord::HpiSensorRecord;

  void Attach() override;
  void Detach() override;
  // The copy under the rack PDU takes the name too.
  void SetName(const std::string& name) override;

  // The copy under the rack PDU, or empty.
  const std::shared_ptr<Sensor>& GetRackSensor() const { return rackSensor_; }

 private:
  // Links (or unlinks) the sensor in the power tree.
  void Link(AmbcRackPDU& pdu, bool attach);

  std::shared_ptr<Sensor> rackSensor_;
};
