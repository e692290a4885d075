// The VirtualEffecter resource, "<chassis>/Oem/Quenda/VirtualEffecters/<Id>":
// a control loop that a client defines. It is an Effecter whose value is
// the loop's set value; its "PidExtension" shows and sets the PID gains,
// "ReportingSensor" names the sensor the loop regulates and
// "RelatedEffecters" the outputs it drives. DELETE removes the loop from
// the device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "redfish/effecter.h"
#include "redfish/sensor.h"
#include "redfish/virtual_effecter_source.h"

class VirtualEffecter : public Effecter {
 public:
  // "Kp", "Ki", "Kd" and "Error", each where the source gives it.
  class PidExtension : public RedfishComplex {
   public:
    explicit PidExtension(VirtualEffecter& effecter) : effecter_(effecter) {}
    std::string GetOdataType() const override { return "QuendaVirtualEffecter.v1_0_0.PidExtension"; }
    Json Serialize(const HttpContextPtr& context) override;
    // "Value" (the set value), "Kp", "Ki", "Kd", each when present, in this
    // order; a refused setting is 500, and the settings before it stay.
    Json Patch(const HttpContextPtr& context, const Json& body) override;

   private:
    VirtualEffecter& effecter_;
  };

  using Effecter::Effecter;

  std::string GetOdataType() const override { return "QuendaVirtualEffecter.v1_0_0.VirtualEffecter"; }
  // The chassis' id + "/Oem/Quenda/VirtualEffecters/" + Id; empty once the
  // chassis is gone.
  std::string GetOdataId() const override;
  Json Serialize(const HttpContextPtr& context) override;
  // "PidExtension" through the PID source, then the effecter's own
  // settings ("Mode", "Numeric", "Discrete") when the body has any.
  Json Patch(const HttpContextPtr& context, const Json& body) override;
  // Removes the loop from the device (500 when it refuses), then the
  // effecter from its collection. Answers null.
  Json Delete(const HttpContextPtr& context, const Json& body) override;

  // The loop's source; also made the effecter's source.
  void SetPidSource(std::shared_ptr<PidEffecterSource> source);
  const std::shared_ptr<PidEffecterSource>& GetPidSource() const { return pidSource_; }
  void SetReportingSensor(const std::shared_ptr<Sensor>& sensor) { reportingSensor_ = sensor; }
  void AddRelatedEffecter(const std::shared_ptr<Effecter>& effecter) { related_.push_back(effecter); }

 private:
  std::shared_ptr<PidEffecterSource> pidSource_;
  PidExtension pidExtension_{*this};
  std::weak_ptr<Sensor> reportingSensor_;
  std::vector<std::weak_ptr<Effecter>> related_;
};
