/*
 * Writes a port's body: the inherited resource properties, the protocol and type as names, the
 * speeds and width as numbers, and the embedded links and status. The links hold weak pointers, so
 * a port keeps no endpoint, switch or other port alive.
 */
#include "redfish/port.h"

#include "redfish/endpoint.h"
#include "redfish/switch.h"

const char* const (&Port::m_storage_protocols)[18] = Endpoint::m_protocols;
// The order must follow PortTypeValue, whose values pick the name: the default UnconfiguredPort is
// 5, the last entry.
const char* const Port::m_port_types[6] = {"UpstreamPort",   "DownstreamPort",    "InterswitchPort",
                                           "ManagementPort", "BidirectionalPort", "UnconfiguredPort"};

Json Port::Links::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  body["AssociatedEndpoints"] = GetOdataReferencesWeak(AssociatedEndpoints);
  body["ConnectedSwitches"] = GetOdataReferencesWeak(ConnectedSwitches);
  body["ConnectedSwitchPorts"] = GetOdataReferencesWeak(ConnectedSwitchPorts);
  return body;
}

Port::Port(const std::shared_ptr<RedfishEntity>& parent) : parent_(parent) { Name = "Port"; }

Json Port::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  body["PortProtocol"] = EnumToJson(m_storage_protocols, PortProtocol);
  body["PortType"] = EnumToJson(m_port_types, PortType);
  body["CurrentSpeedGbps"] = CurrentSpeedGbps;
  body["MaxSpeedGbps"] = MaxSpeedGbps;
  body["Width"] = Width;
  body["Links"] = links_.Get(context);
  body["Status"] = status.Get(context);
  return body;
}
