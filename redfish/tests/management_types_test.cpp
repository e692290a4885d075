// The management types that this system's backend does not serve: the
// manager network protocol, the computer system with its collection, the
// endpoint and the port. Their bodies, links to resources that are gone and
// the system's reset action, which changes nothing.
#include <gtest/gtest.h>

#include "redfish/chassis.h"
#include "redfish/computer_system.h"
#include "redfish/endpoint.h"
#include "redfish/http_context.h"
#include "redfish/manager.h"
#include "redfish/manager_network_protocol.h"
#include "redfish/port.h"
#include "redfish/switch.h"
#include "redfish/tests/test_resources.h"

namespace {

HttpContextPtr Context() { return std::make_shared<HttpContext>(); }

// The pointer returned here decides how long the manager lives: tests drop it with reset(), or use
// it as a temporary, to get a resource that is gone.
std::shared_ptr<Manager> MakeManager() {
  auto manager = std::make_shared<Manager>();
  manager->SetId("AMBC");
  return manager;
}

// The getter reports failure and leaves its argument untouched, which shows that the body still
// carries FQDN, as an empty text, when the name cannot be had.
class FqdnUnknown : public ManagerNetworkProtocol {
 public:
  using ManagerNetworkProtocol::ManagerNetworkProtocol;
  bool GetFQDN(std::string&) override { return false; }
};

TEST(ManagerNetworkProtocolResource, BodiesOfTheProtocols) {
  auto manager = MakeManager();
  auto protocol = std::make_shared<ManagerNetworkProtocol>(manager);
  // The whole text is compared, so this pins the order of the properties too. No protocol is set
  // yet, and none is written.
  EXPECT_EQ(protocol->Get(Context()).Serialize(),
            R"({"@odata.context":"/redfish/v1/$metadata#ManagerNetworkProtocol.ManagerNetworkProtocol",)"
            R"("@odata.id":"/redfish/v1/Managers/AMBC/NetworkProtocol",)"
            R"("@odata.type":"#ManagerNetworkProtocol.v1_0_0.ManagerNetworkProtocol",)"
            R"("FQDN":"","HostName":"","Status":{"Health":"OK","State":"Enabled"}})");
  protocol->DHCP = std::make_shared<ManagerNetworkProtocol::Protocol>();
  // The enabled flag follows from the port: 0 gives "ProtocolEnabled":false and 67 gives true, as
  // the bodies below show.
  protocol->DHCP->SetPortAndEnabled(0);
  protocol->HTTP = std::make_shared<ManagerNetworkProtocol::Protocol>();
  protocol->HTTP->SetPortAndEnabled(67);
  protocol->NTP = std::make_shared<ManagerNetworkProtocol::NTPProtocol>();
  // A protocol's body comes from the object put in the slot. SSH holds an SSDProtocol here, so its
  // body gains NotifyIPv6Scope, written as the name "Site" and not as a number.
  auto ssdp = std::make_shared<ManagerNetworkProtocol::SSDProtocol>();
  ssdp->NotifyIPv6Scope = ManagerNetworkProtocol::SSDProtocol::Site;
  protocol->SSH = ssdp;
  const Json body = protocol->Get(Context());
  EXPECT_EQ(body.at("DHCP").Serialize(), R"({"Port":0,"ProtocolEnabled":false})");
  EXPECT_EQ(body.at("HTTP").Serialize(), R"({"Port":67,"ProtocolEnabled":true})");
  EXPECT_EQ(body.at("NTP").Serialize(), R"({"NTPServers":[],"Port":0,"ProtocolEnabled":false})");
  EXPECT_EQ(body.at("SSH").at("NotifyIPv6Scope").as_string(), "Site");
  // Protocols that were not set are left out rather than written as null. This resource's body has
  // no Id and no ETag property either.
  for (const char* key : {"DHCPv6", "HTTPS", "SNMP", "Telnet", "Id", "@odata.etag"})
    EXPECT_FALSE(body.has_field(key)) << key;

  auto unknown = std::make_shared<FqdnUnknown>(manager);
  EXPECT_EQ(unknown->Get(Context()).at("FQDN").as_string(), "");
  // The protocol does not keep its manager alive. Once the manager is gone there is no parent path
  // to build on, and the id shrinks to the last segment.
  manager.reset();
  EXPECT_EQ(unknown->GetOdataId(), "NetworkProtocol");
}

TEST(ComputerSystemResource, DefaultsResetAndUnlink) {
  RedfishService service("http://127.0.0.1:1/redfish", "");
  // Instance() hands out one shared collection, so the system added below is reachable through the
  // service and stays listed until Unlink takes it out.
  service.AddService(ComputerSystemCollection::Instance());
  auto system = std::make_shared<ComputerSystem>();
  system->SetId("S1");
  ComputerSystemCollection::Instance()->AddMember(system);
  const HttpResponse read = redfishtest::Call(service, "GET", "/redfish/v1/Systems/S1");
  ASSERT_EQ(read.status, 200) << read.body;
  const Json body = Json::Parse(read.body);
  // The right-hand texts are JSON as serialized, so a string value carries its own quotes: an
  // empty string is "" inside the raw literal, while {} is an empty object.
  const std::pair<const char*, const char*> kDefaults[] = {
      {"@odata.type", R"("#ComputerSystem.v1_1_0.ComputerSystem")"}, {"SystemType", R"("Physical")"},
      {"IndicatorLED", R"("Unknown")"}, {"PowerState", R"("Unknown")"}, {"Status", "{}"},
      {"Manufacturer", R"("")"}, {"HostName", R"("")"}, {"Links", "{}"},
      {"Actions", R"({"#ComputerSystem.Reset":{"target":"/redfish/v1/Systems/S1/Actions/ComputerSystem.Reset"}})"}};
  for (const auto& [key, text] : kDefaults) EXPECT_EQ(body.at(key).Serialize(), text) << key;
  EXPECT_FALSE(body.has_field("LogServices"));
  EXPECT_FALSE(body.has_field("Boot"));

  // The reset has nothing to reset.
  const HttpResponse reset =
      redfishtest::Call(service, "POST", "/redfish/v1/Systems/S1/Actions/ComputerSystem.Reset", R"({"ResetType":"On"})");
  // The answer is 204, and the next read equals the first byte for byte, so PowerState stays
  // "Unknown" although the request asked for "On".
  EXPECT_EQ(reset.status, 204);
  EXPECT_EQ(redfishtest::Call(service, "GET", "/redfish/v1/Systems/S1").body, read.body);

  // Its manager and chassis list it; a manager that is gone is null.
  auto manager = MakeManager();
  auto chassis = std::make_shared<Chassis>();
  // Both directions are filled by hand, because each side keeps a list of its own. Unlink needs
  // the system's ManagedBy and InChassis to be set to have something to undo.
  manager->GetLinks().ManagerForServers.push_back(system);
  chassis->GetLinks().ComputerSystems.push_back(system);
  // The second manager is a temporary that dies at the end of this statement. Its entry stays in
  // the list and is written as null, so positions in the array do not shift.
  system->GetLinks().ManagedBy = {manager, MakeManager()};
  system->GetLinks().InChassis.push_back(chassis);
  EXPECT_EQ(system->Get(Context()).at("Links").at("ManagedBy").Serialize(),
            R"([{"@odata.id":"/redfish/v1/Managers/AMBC"},null])");
  // ManagedBy still holds the dead manager's entry at this point, so Unlink has to get past it and
  // still clear the live manager, the chassis and the collection, which the 404 confirms.
  ComputerSystem::Unlink(system);
  EXPECT_TRUE(manager->GetLinks().ManagerForServers.empty());
  EXPECT_TRUE(chassis->GetLinks().ComputerSystems.empty());
  EXPECT_EQ(redfishtest::Call(service, "GET", "/redfish/v1/Systems/S1").status, 404);
}

TEST(EndpointAndPortResources, DefaultsAndLinks) {
  auto parent = std::make_shared<Chassis>();
  parent->SetId("7");
  // Endpoint and port get the same chassis as parent; their @odata.id values are its path plus
  // "Endpoints" or "Ports" and their own Id, such as /redfish/v1/Chassis/7/Endpoints/E1.
  auto endpoint = std::make_shared<Endpoint>(parent);
  endpoint->SetId("E1");
  auto port = std::make_shared<Port>(parent);
  port->SetId("P1");
  Json body = endpoint->Get(Context());
  const std::pair<const char*, const char*> kEndpoint[] = {
      {"@odata.type", R"("#Endpoint.v1_0_0.Endpoint")"}, {"@odata.id", R"("/redfish/v1/Chassis/7/Endpoints/E1")"},
      {"Name", R"("Endpoint")"}, {"EndpointProtocol", R"("PCIe")"}, {"ConnectedEntities", "[]"},
      {"Identifiers", "[]"}, {"HostReservationMemoryBytes", "0"},
      {"PciId", R"({"DeviceId":"","SubsystemId":"","SubsystemVendorId":"","VendorId":""})"},
      {"Links", R"({"MutuallyExclusiveEndpoints":[],"Ports":[]})"}, {"Status", R"({"Health":"OK","State":"Enabled"})"}};
  for (const auto& [key, text] : kEndpoint) EXPECT_EQ(body.at(key).Serialize(), text) << key;
  body = port->Get(Context());
  const std::pair<const char*, const char*> kPort[] = {
      {"@odata.type", R"("#Port.v1_0_0.Port")"}, {"@odata.id", R"("/redfish/v1/Chassis/7/Ports/P1")"},
      {"PortProtocol", R"("PCIe")"}, {"PortType", R"("UnconfiguredPort")"}, {"CurrentSpeedGbps", "0"},
      {"MaxSpeedGbps", "0"}, {"Width", "0"},
      {"Links", R"({"AssociatedEndpoints":[],"ConnectedSwitchPorts":[],"ConnectedSwitches":[]})"}};
  for (const auto& [key, text] : kPort) EXPECT_EQ(body.at(key).Serialize(), text) << key;

  // EntityLink is unset here and therefore missing from the text, while the other properties
  // appear with their defaults.
  auto entity = std::make_shared<Endpoint::ConnectedEntity>();
  EXPECT_EQ(entity->Get(Context()).Serialize(),
            R"({"EntityPciId":{"DeviceId":"","SubsystemId":"","SubsystemVendorId":"","VendorId":""},)"
            R"("EntityRole":"Initiator","EntityType":"RootComplex","Identifiers":[],"PciClassCode":"",)"
            R"("PciFunctionNumber":0})");
  // The body writes only a reference to the linked resource, whereas Navigate returns the resource
  // object itself.
  entity->EntityLink = parent;
  EXPECT_EQ(entity->Get(Context()).at("EntityLink").Serialize(), R"({"@odata.id":"/redfish/v1/Chassis/7"})");
  EXPECT_EQ(entity->Navigate("EntityLink"), parent);
  endpoint->ConnectedEntities.Elements().push_back(entity);
  EXPECT_EQ(endpoint->Get(Context()).at("ConnectedEntities").size(), 1u);
  // PciId is written inline in the endpoint's body, yet it can also be reached as a path segment
  // of its own.
  EXPECT_NE(endpoint->Navigate("PciId"), nullptr);

  // Links to resources that are gone are null; so is the parent's id.
  auto other = std::make_shared<Port>(parent);
  // The list does not own its ports: when other is reset below, its entry turns into null and the
  // live port before it is still written as a reference.
  endpoint->GetLinks().Ports = {port, other};
  port->GetLinks().AssociatedEndpoints.push_back(endpoint);
  other.reset();
  EXPECT_EQ(endpoint->Get(Context()).at("Links").at("Ports").Serialize(),
            R"([{"@odata.id":"/redfish/v1/Chassis/7/Ports/P1"},null])");
  // EntityLink is cleared before parent, so that this link cannot keep the chassis alive. With the
  // chassis gone, endpoint and port fall back to their bare Ids.
  entity->EntityLink.reset();
  parent.reset();
  EXPECT_EQ(endpoint->GetOdataId(), "E1");
  EXPECT_EQ(port->GetOdataId(), "P1");
}

}  // namespace
