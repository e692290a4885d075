/*
 * Builds the JSON of a network interface from two kinds of data: plain fields, and live values
 * fetched through virtual getters. The getters defined here copy the stored fields and succeed, so
 * an interface without a subclass shows what its fields hold. A subclass overrides them to supply
 * current values, and Serialize leaves out most values whose getter answers false. The
 * collection's path is formed so that the interfaces' own paths lie below it.
 */
#include "redfish/ethernet_interface.h"

#include "redfish/endpoint.h"

namespace {

// In the order of LinkStatusValue; the default NoLink is 1 and gives the second name.
const char* const kLinkStatusNames[] = {"LinkUp", "NoLink", "LinkDown"};

}  // namespace

Json VLanPrototype::ToJson() const {
  Json body = MakeJsonObject();
  body["VLANEnable"] = VLANEnable;
  body["VLANId"] = VLANId;
  return body;
}

Json EthernetInterface::Links::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  body["Endpoints"] = GetOdataReferencesWeak(Endpoints);
  // The locked pointer keeps the chassis alive while its reference is built.
  if (std::shared_ptr<RedfishEntity> chassis = Chassis.lock()) body["Chassis"] = GetOdataReference(chassis);
  return body;
}

Json EthernetInterface::IPv6AddressPolicyEntry::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  body["Prefix"] = Prefix;
  body["Precedence"] = Precedence;
  body["Label"] = Label;
  return body;
}

EthernetInterface::EthernetInterface(std::weak_ptr<RedfishEntity> parent) : parent_(std::move(parent)) {
  Name = "EthernetInterface";
}

std::shared_ptr<RedfishObject> EthernetInterface::Navigate(const std::string& segment) {
  // VLANs may be null, which gives the same answer as an unknown segment.
  return segment == "VLANs" ? VLANs : nullptr;
}

std::string EthernetInterface::GetOdataId() const { return OdataIdBelow(parent_, "/EthernetInterfaces/", Id); }

Json EthernetInterface::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  body["UefiDevicePath"] = UefiDevicePath;
  if (!PermanentMACAddress.empty()) body["PermanentMACAddress"] = PermanentMACAddress;
  if (!MACAddress.empty()) body["MACAddress"] = MACAddress;
  bool flag = false;
  // flag is shared by several getters, so its content counts only right after a getter has
  // answered true.
  if (GetInterfaceEnabled(flag)) body["InterfaceEnabled"] = flag;
  int64_t speed = 0;
  if (GetSpeedMbps(speed)) body["SpeedMbps"] = speed;
  if (GetAutoNegotiated(flag)) body["AutoNeg"] = flag;
  if (GetFullDuplex(flag)) body["FullDuplex"] = flag;
  body["MTUSize"] = MTUSize;
  std::string text;
  if (GetHostName(text)) body["HostName"] = text;
  std::string fqdn;
  // The result is ignored on purpose of the body's shape: fqdn starts empty, so a getter that
  // fails without writing yields "FQDN": "".
  GetFQDN(fqdn);
  body["FQDN"] = fqdn;
  body["MaxIPv6StaticAddresses"] = MaxIPv6StaticAddresses;
  // A disabled VLAN is left out altogether, so "VLANEnable" never appears here as false.
  if (VLAN.VLANEnable) body["VLAN"] = VLAN.ToJson();
  // The addresses go into an array local to this call, so a getter that fills it does not have to
  // touch the IPv4Addresses field that other requests may be reading.
  RedfishArray<IPv4Address> ipv4("IPAddresses.v1_0_0.IPv4Address");
  if (GetIPv4AddressArray(ipv4)) body["IPv4Addresses"] = ipv4.Get(context);
  body["IPv6AddressPolicyTable"] = IPv6AddressPolicyTable.Get(context);
  RedfishArray<IPv6Address> ipv6("IPAddresses.v1_0_0.IPv6Address");
  if (GetIPv6AddressArray(ipv6)) body["IPv6Addresses"] = ipv6.Get(context);
  body["IPv6StaticAddresses"] = IPv6StaticAddresses.Get(context);
  body["IPv6DefaultGateway"] = IPv6DefaultGateway;
  if (!NameServers.empty()) body["NameServers"] = StringsToJsonArray(NameServers);
  // Written under the same condition in which Navigate finds the collection, so the reference does
  // not point at nothing.
  if (VLANs) body["VLANs"] = GetOdataReference(VLANs);
  body["LinkStatus"] = EnumToJson(kLinkStatusNames, LinkStatus);
  body["Links"] = links_.Get(context);
  body["Status"] = status.Get(context);
  return body;
}

bool EthernetInterface::GetInterfaceEnabled(bool& enabled) {
  enabled = InterfaceEnabled;
  return true;
}

bool EthernetInterface::GetAutoNegotiated(bool& autoNeg) {
  autoNeg = AutoNeg;
  return true;
}

bool EthernetInterface::GetFullDuplex(bool& fullDuplex) {
  fullDuplex = FullDuplex;
  return true;
}

bool EthernetInterface::GetSpeedMbps(int64_t& speed) {
  speed = SpeedMbps;
  return true;
}

bool EthernetInterface::GetHostName(std::string& hostName) {
  hostName = HostName;
  return true;
}

bool EthernetInterface::GetFQDN(std::string& fqdn) {
  fqdn = FQDN;
  return true;
}

bool EthernetInterface::GetIPv4AddressArray(RedfishArray<IPv4Address>& addresses) {
  // Copies the list of shared pointers, not the addresses: the result refers to the same address
  // objects as the field.
  addresses.Elements() = IPv4Addresses.Elements();
  return true;
}

bool EthernetInterface::GetIPv6AddressArray(RedfishArray<IPv6Address>& addresses) {
  addresses.Elements() = IPv6Addresses.Elements();
  return true;
}

std::string EthernetInterfaceCollection::GetOdataId() const {
  // With an empty Id and a parent at "/redfish/v1/Managers/1" this gives
  // "/redfish/v1/Managers/1/EthernetInterfaces", the prefix of the paths that the interfaces build
  // for themselves. A non-empty Id would be put directly before "EthernetInterfaces" and break
  // that match.
  return OdataIdBelow(parent_, "/", Id + "EthernetInterfaces");
}
