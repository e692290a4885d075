/*
 * Builds a VLAN resource from one number, used as both Id and VLANId: 100 gives Id "100" and
 * VLANId 100.
 */
#include "redfish/vlan_network_interface.h"

VLanNetworkInterface::VLanNetworkInterface(std::weak_ptr<RedfishEntity> parent, int32_t id)
    : parent_(std::move(parent)) {
  Id = std::to_string(id);
  Name = "VLAN Interface";
  VLANEnable = true;
  VLANId = id;
}

Json VLanNetworkInterface::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  body["VLANEnable"] = VLANEnable;
  body["VLANId"] = VLANId;
  return body;
}
