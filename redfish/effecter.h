// The Effecter resource, "<chassis>/Oem/Quenda/Effecters/<Id>": one output
// of the device (a relay, an analog output, a multi-state switch) that a
// client reads and drives. It keeps no values: every GET asks its
// EffecterSource, and a PATCH goes straight to the source as one call, so a
// refused PATCH leaves the output as it was. A PATCH does not mark the
// effecter modified: its values live in the source.
#pragma once

#include <memory>
#include <string>

#include "redfish/effecter_source.h"
#include "redfish/redfish_object.h"
#include "redfish/status.h"

class Effecter : public RedfishResourceImpl<true, false, true> {
 public:
  // The value part of an effecter that takes a number: "Value",
  // "DefaultValue", "ValueRangeMin", "ValueRangeMax", "ValueUnits",
  // "ValueType" and "Accuracy", each where the source has it.
  class Numeric : public RedfishComplex {
   public:
    explicit Numeric(Effecter& effecter) : effecter_(effecter) {}
    std::string GetOdataType() const override { return "QuendaEffecter.v1_0_0.Numeric"; }
    Json Serialize(const HttpContextPtr& context) override;
    // {"Value": number}: sets the value; a refused value is 400.
    Json Patch(const HttpContextPtr& context, const Json& body) override;

   private:
    Effecter& effecter_;
  };

  // The value part of an effecter that takes one of its states: "State",
  // "DefaultState" (names, or the number of a state without one) and
  // "States".
  class Discrete : public RedfishComplex {
   public:
    explicit Discrete(Effecter& effecter) : effecter_(effecter) {}
    std::string GetOdataType() const override { return "QuendaEffecter.v1_0_0.Discrete"; }
    Json Serialize(const HttpContextPtr& context) override;
    // {"State": name}: sets the state of that name, or, for an output
    // without state names, the state whose number the whole text is
    // (decimal, signed 32-bit). An unknown name or a text that is not such a
    // number is 400; a list that cannot be read or a refused state 500.
    Json Patch(const HttpContextPtr& context, const Json& body) override;

   private:
    Effecter& effecter_;
  };

  explicit Effecter(std::weak_ptr<RedfishEntity> chassis);

  std::string GetOdataType() const override { return "QuendaEffecter.v1_0_0.Effecter"; }
  // The chassis' id + "/Oem/Quenda/Effecters/" + Id; empty once the chassis
  // is gone.
  std::string GetOdataId() const override;
  // The resource properties, "EffecterType", "Mode", "DefaultMode", one of
  // "Numeric" and "Discrete", and "Status".
  Json Serialize(const HttpContextPtr& context) override;
  // {"Mode": "Automatic"} alone puts the output under automatic control;
  // otherwise ("Mode" absent or "Manual") the "Numeric" or "Discrete" part
  // of the body sets the value. Answers the new body.
  Json Patch(const HttpContextPtr& context, const Json& body) override;

  void SetSource(std::shared_ptr<EffecterSource> source) { source_ = std::move(source); }
  const std::shared_ptr<EffecterSource>& GetSource() const { return source_; }
  // The chassis, empty once it is gone.
  std::shared_ptr<RedfishEntity> GetParent() const { return chassis_.lock(); }

 private:
  std::weak_ptr<RedfishEntity> chassis_;
  std::shared_ptr<EffecterSource> source_;
  Status status_;
  Numeric numeric_{*this};
  Discrete discrete_{*this};
};
