// The Port resource ("Port.v1_0_0"): one port of a switch or device, at its
// parent's "@odata.id" + "/Ports/" + Id. The object model offers the type;
// this system's backend makes none. GET only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "redfish/redfish_object.h"
#include "redfish/status.h"

class Endpoint;
class Switch;

class Port : public RedfishResourceImpl<false, false, false> {
 public:
  static const char* const (&m_storage_protocols)[18];
  static const char* const m_port_types[6];

  enum PortTypeValue : int32_t {
    UpstreamPort, DownstreamPort, InterswitchPort, ManagementPort, BidirectionalPort, UnconfiguredPort
  };

  // The three lists always written; an entry whose resource is gone as null.
  class Links : public RedfishComplex {
   public:
    std::string GetOdataType() const override { return "Port.v1_0_0.Links"; }
    Json Serialize(const HttpContextPtr& context) override;

    std::vector<std::weak_ptr<Endpoint>> AssociatedEndpoints;
    std::vector<std::weak_ptr<Switch>> ConnectedSwitches;
    std::vector<std::weak_ptr<Port>> ConnectedSwitchPorts;
  };

  explicit Port(const std::shared_ptr<RedfishEntity>& parent);

  std::string GetOdataType() const override { return "Port.v1_0_0.Port"; }
  std::string GetOdataId() const override { return OdataIdBelow(parent_, "/Ports/", Id); }
  Json Serialize(const HttpContextPtr& context) override;

  Links& GetLinks() { return links_; }

  int32_t PortProtocol = 0;
  int32_t PortType = UnconfiguredPort;
  int32_t CurrentSpeedGbps = 0, MaxSpeedGbps = 0, Width = 0;
  Status status;

 private:
  std::weak_ptr<RedfishEntity> parent_;
  Links links_;
};
