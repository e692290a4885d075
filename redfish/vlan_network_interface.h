// The VLanNetworkInterface resource: one VLAN of an Ethernet interface, at
// the interface's "@odata.id" + "/VLANs/" + Id. The object model offers the
// type; this system's backend makes none. GET only.
#pragma once

#include <memory>
#include <string>

#include "redfish/ethernet_interface.h"

class VLanNetworkInterface : public VLanPrototype, public RedfishResourceImpl<false, false, false> {
 public:
  // Id and VLANId `id`, enabled.
  VLanNetworkInterface(std::weak_ptr<RedfishEntity> parent, int32_t id);

  std::string GetOdataType() const override { return "VLanNetworkInterface.v1_0_2.VLanNetworkInterface"; }
  std::string GetOdataId() const override { return OdataIdBelow(parent_, "/VLANs/", Id); }
  Json Serialize(const HttpContextPtr& context) override;

 private:
  std::weak_ptr<RedfishEntity> parent_;
};
