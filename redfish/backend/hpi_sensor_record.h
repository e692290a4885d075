// The record of a sensor RDR: it publishes a Sensor resource (Id the sensor
// number) in the sensor collection of its resource's chassis, with the
// record's sensor source behind it, and by the sensor's type a member of the
// chassis' Thermal (temperatures, fans) or Power (voltages with readings);
// it keeps their names in step with the RDR's.
#pragma once

#include <memory>
#include <string>

#include "redfish/backend/hpi_resource.h"
#include "redfish/reading_member.h"
#include "redfish/sensor.h"

class HpiSensorRecord : public HpiResourceRecord {
 public:
  HpiSensorRecord(HpiResource& resource, const SaHpiRdrT& rdr, std::shared_ptr<SensorSource> source)
      : HpiResourceRecord(resource, rdr), source_(std::move(source)) {}

  // Nothing without a chassis; the Thermal or Power is made when the
  // chassis has none.
  void Attach() override;
  void Detach() override;
  // A new id text renames the sensor.
  void Update(const SaHpiRdrT& rdr) override;
  // The sensor and its member take the name as it is (a temperature's or
  // fan's chassis prefix goes).
  virtual void SetName(const std::string& name);

  const std::shared_ptr<Sensor>& GetSensor() const { return sensor_; }
  const std::shared_ptr<SensorSource>& GetSource() const { return source_; }
  // The Temperature, Fan or Voltage made for the sensor, or empty.
  const std::shared_ptr<ReadingMember>& GetMember() const { return member_; }

 protected:
  std::shared_ptr<SensorSource> source_;
  std::shared_ptr<Sensor> sensor_;

 private:
  // The member of the sensor's type in the chassis' Thermal or Power.
  void AttachMember(const std::shared_ptr<Chassis>& chassis, const std::string& name);

  std::shared_ptr<ReadingMember> member_;
};
