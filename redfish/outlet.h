// The Outlet resource: one switched outlet of the rack PDU, at the PDU's
// "@odata.id" + "/Outlets/" + Id. It shows the outlet's fixed electrical
// description, its power state (kept up to date by its OutletSource),
// excerpts of the sensors that measure it, a link to the branch circuit that
// feeds it, and the actions "Outlet.PowerControl" and "Outlet.ResetMetrics".
// Nothing is settable.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "redfish/circuit.h"
#include "redfish/outlet_source.h"

enum class OutletType : int32_t {
  NEMA_5_15R, NEMA_5_20R, NEMA_L5_20R, NEMA_L5_30R, NEMA_L6_20R, NEMA_L6_30R, IEC_60320_C13, IEC_60320_C19,
  CEE_7_Type_E, CEE_7_Type_F, SEV_1011_TYPE_12, SEV_1011_TYPE_23, BS_1363_Type_G, NotSet
};
void PutEnum(Json& body, const char* key, OutletType value);

class Outlet : public RedfishResourceImpl<true, false, true>, public ElectricalDescription {
 public:
  class VoltageSensors : public Circuit::VoltageSensors {
   public:
    std::string GetOdataType() const override { return "Outlet.v1_0_0.VoltageSensors"; }
  };
  class CurrentSensors : public Circuit::CurrentSensors {
   public:
    std::string GetOdataType() const override { return "Outlet.v1_0_0.CurrentSensors"; }
  };
  // "BranchCircuit" while the circuit that feeds the outlet exists.
  class Links : public RedfishComplex {
   public:
    std::string GetOdataType() const override { return "Outlet.v1_0_0.Links"; }
    Json Serialize(const HttpContextPtr& context) override;

    std::weak_ptr<Circuit> BranchCircuit;
  };
  // "Outlet.ResetMetrics" and "Outlet.PowerControl".
  class Actions : public RedfishActions {
   public:
    explicit Actions(Outlet& outlet);
  };

  explicit Outlet(std::weak_ptr<RedfishEntity> parent);

  std::string GetOdataType() const override { return "Outlet.v1_0_0.Outlet"; }
  // The parent's "@odata.id" ("" once it is gone) + "/Outlets/" + Id.
  std::string GetOdataId() const override;
  // "Actions" only.
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  // The source's refresh; one at a time, skipped unless forced while
  // another runs.
  void Update(bool force) override;
  Json Serialize(const HttpContextPtr& context) override;
  // Nothing is settable: '{}' answers the body, anything else 400.
  Json Patch(const HttpContextPtr& context, const Json& body) override;

  void SetSource(std::shared_ptr<OutletSource> source) { source_ = std::move(source); }
  const std::shared_ptr<OutletSource>& GetSource() const { return source_; }

  std::weak_ptr<Sensor>& MeasurementSensor(Measurement kind) { return sensors_[static_cast<size_t>(kind)]; }
  Links& GetLinks() { return links_; }

  // The rest of the fixed description, set by the creator before the
  // outlet is published.
  OutletType OutletTypeValue = OutletType::NotSet;

  // The changing state: the creator sets its first values, then only the
  // source changes it, inside Update.
  PowerState PowerStateValue = PowerState::NotSet;
  Status& GetStatus() { return status_; }
  // Runs `apply`, the source's change of the state above and of the name,
  // under the lock that the body takes to read them.
  template <class Apply>
  void ApplyRefresh(Apply&& apply) {
    std::lock_guard<std::shared_mutex> lock(refreshMutex_);
    apply();
  }

 private:
  std::weak_ptr<RedfishEntity> parent_;
  std::shared_ptr<OutletSource> source_;
  // Held by the one refresher, across its controller calls.
  std::mutex updateMutex_;
  // Held while the changing state is changed or read for the body.
  std::shared_mutex refreshMutex_;
  Status status_;
  std::weak_ptr<Sensor> sensors_[static_cast<size_t>(Measurement::kCount)];
  VoltageSensors polyPhaseVoltage_;
  CurrentSensors polyPhaseCurrent_;
  Links links_;
  Actions actions_{*this};
};

// "Outlet.PowerControl": {"PowerState": "On" | "Off"} switches the outlet
// through its source (nothing without a source); any other state is 400,
// and a controller code other than 0 the request's error.
class Outlet_PowerControl : public RedfishAction {
 public:
  explicit Outlet_PowerControl(Outlet& outlet) : RedfishAction("Outlet.PowerControl"), outlet_(&outlet) {}
  void Invoke(const Json& body) override;

 private:
  Outlet* outlet_;
};

// "Outlet.ResetMetrics": the body is not read; as Circuit.ResetMetrics.
class Outlet_ResetMetrics : public RedfishAction {
 public:
  explicit Outlet_ResetMetrics(Outlet& outlet) : RedfishAction("Outlet.ResetMetrics"), outlet_(&outlet) {}
  void Invoke(const Json& body) override;

 private:
  Outlet* outlet_;
};

// The requested state of a PowerControl action: 0 for "On", 1 for "Off";
// any other text is 400 "Bad request".
int RequestedPowerState(const Json& body);
