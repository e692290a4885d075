/*
 * Builds the JSON body for a manager's network settings. Each protocol that is set writes its own
 * object through the virtual ToJson, where subclasses extend the base's switch and port. Host name
 * and FQDN come from virtual getters, so a subclass can supply live values.
 */
#include "redfish/manager_network_protocol.h"

namespace {

const char* const kNotifyIPv6ScopeNames[] = {"Link", "Site", "Organization"};

}  // namespace

void ManagerNetworkProtocol::Protocol::SetPortAndEnabled(int32_t port) {
  // Both steps use the virtual setters, so a subclass's overrides take effect: port 443 switches
  // the protocol on, port 0 switches it off.
  SetPort(port);
  SetEnabled(port != 0);
}

Json ManagerNetworkProtocol::Protocol::ToJson() const {
  Json body = MakeJsonObject();
  body["ProtocolEnabled"] = GetEnabled();
  body["Port"] = GetPort();
  return body;
}

Json ManagerNetworkProtocol::NTPProtocol::ToJson() const {
  Json body = Protocol::ToJson();
  body["NTPServers"] = StringsToJsonArray(GetNTPServers());
  return body;
}

Json ManagerNetworkProtocol::SSDProtocol::ToJson() const {
  Json body = Protocol::ToJson();
  body["NotifyMulticastIntervalSeconds"] = NotifyMulticastIntervalSeconds;
  body["NotifyTTL"] = NotifyTTL;
  body["NotifyIPv6Scope"] = EnumToJson(kNotifyIPv6ScopeNames, NotifyIPv6Scope);
  return body;
}

// The parent is held weakly, so a manager that owns this object through its NetworkProtocol field
// forms no ownership cycle.
ManagerNetworkProtocol::ManagerNetworkProtocol(std::weak_ptr<RedfishEntity> parent) : parent_(std::move(parent)) {
  Id = "NetworkProtocol";
  Name = "Manager Network Protocol";
}

Json ManagerNetworkProtocol::Serialize(const HttpContextPtr& context) {
  Json body = RedfishEntity::Serialize(context);
  // The pairs refer to the member pointers without copying them; protocols left unset are skipped
  // below.
  const std::pair<const char*, const std::shared_ptr<Protocol>&> protocols[] = {
      {"DHCP", DHCP}, {"DHCPv6", DHCPv6}, {"HTTP", HTTP}, {"HTTPS", HTTPS},
      {"SNMP", SNMP}, {"Telnet", Telnet}, {"SSH", SSH},   {"NTP", NTP}};
  for (const auto& [key, protocol] : protocols)
    if (protocol) body[key] = protocol->ToJson();
  std::string text;
  if (GetHostName(text)) body["HostName"] = text;
  std::string fqdn;
  // The result is ignored, unlike the host name's: a getter that gives false without touching the
  // string yields an empty "FQDN".
  GetFQDN(fqdn);
  body["FQDN"] = fqdn;
  body["Status"] = status.Get(context);
  return body;
}

bool ManagerNetworkProtocol::GetHostName(std::string& hostName) {
  hostName = HostName;
  return true;
}

bool ManagerNetworkProtocol::GetFQDN(std::string& fqdn) {
  fqdn = FQDN;
  return true;
}
