// The controller's own resource (id 0): the whole unit. Its chassis "IPDU"
// becomes the backend's top chassis, which contains every chassis made
// after it, and it builds the unit's power tree once: the PowerEquipment
// service with its rack PDU, the PDU's mains and branch circuits and its
// outlets shaped by the controller's unit counts, its outlet groups, sensors
// and metrics. Its chassis holds the unit's PID loops (virtual effecters).
#pragma once

#include <memory>

#include "redfish/backend/ambc_resource.h"

class AmbcRackPDU;

class AmbcTopResource : public AmbcResource {
 public:
  using AmbcResource::AmbcResource;
  // Requests may still hold the rack PDU: it must not reach back into a
  // resource that is gone.
  ~AmbcTopResource() override;

  // The resource, then (at the first call only) the power tree; a failed
  // build is not tried again.
  void Init() override;
  // State changes refresh the rack PDU at once too.
  void OnFailure() override;
  void OnRestored() override;
  void OnInaccessible() override;
  // Id "IPDU".
  std::shared_ptr<HpiChassis> CreateChassis() override;

  const std::shared_ptr<AmbcRackPDU>& GetRackPDU() const { return rackPdu_; }

 private:
  void BuildPowerTree();
  void AddRackSensors();
  void RefreshRackPDU();

  bool treeTried_ = false;
  std::shared_ptr<AmbcRackPDU> rackPdu_;
};
