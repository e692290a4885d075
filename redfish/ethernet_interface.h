// The EthernetInterface resource: the network settings of one of a
// manager's adapters, at the manager's "@odata.id" + "/EthernetInterfaces/"
// + Id, and the collection a manager holds under "EthernetInterfaces". Every
// property is a field; the live ones are read through virtual getters that
// the backend's subclass answers from the controller on each read. Nothing
// is settable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "redfish/ip_addresses.h"
#include "redfish/redfish_object.h"
#include "redfish/resource_collection.h"
#include "redfish/status.h"

class Endpoint;

// The VLAN settings of an interface (and of a VLAN interface).
class VLanPrototype {
 public:
  // {"VLANEnable", "VLANId"}.
  Json ToJson() const;

  bool VLANEnable = false;
  int32_t VLANId = 0;
};

class EthernetInterface : public RedfishResourceImpl<false, false, false> {
 public:
  // "Endpoints" (always, [] when empty) and "Chassis" (while it exists).
  class Links : public RedfishComplex {
   public:
    std::string GetOdataType() const override { return "EthernetInterface.v1_1_0.Links"; }
    Json Serialize(const HttpContextPtr& context) override;

    std::vector<std::weak_ptr<Endpoint>> Endpoints;
    std::weak_ptr<RedfishEntity> Chassis;
  };

  class IPv6AddressPolicyEntry : public RedfishComplex {
   public:
    std::string GetOdataType() const override { return "EthernetInterface.v1_0_0.IPv6AddressPolicyEntry"; }
    Json Serialize(const HttpContextPtr& context) override;

    std::string Prefix;
    int32_t Precedence = 0;
    int32_t Label = 0;
  };

  enum LinkStatusValue : int16_t { LinkUp, NoLink, LinkDown };

  explicit EthernetInterface(std::weak_ptr<RedfishEntity> parent);

  std::string GetOdataType() const override { return "EthernetInterface.v1_1_0.EthernetInterface"; }
  // "VLANs" when a VLAN collection is attached.
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  // The parent's "@odata.id" + "/EthernetInterfaces/" + Id; the bare Id
  // once the parent is gone.
  std::string GetOdataId() const override;
  // A property whose getter gives false is left out ("FQDN" excepted: it is
  // always written); so are empty MAC addresses, which the schema's pattern
  // refuses.
  Json Serialize(const HttpContextPtr& context) override;

  // The live values: each fills its argument and gives true, or gives false
  // when the value is not available. The base copies the stored field.
  virtual bool GetInterfaceEnabled(bool& enabled);
  virtual bool GetAutoNegotiated(bool& autoNeg);
  virtual bool GetFullDuplex(bool& fullDuplex);
  virtual bool GetSpeedMbps(int64_t& speed);
  virtual bool GetHostName(std::string& hostName);
  virtual bool GetFQDN(std::string& fqdn);
  virtual bool GetIPv4AddressArray(RedfishArray<IPv4Address>& addresses);
  virtual bool GetIPv6AddressArray(RedfishArray<IPv6Address>& addresses);

  Links& GetLinks() { return links_; }

  std::string UefiDevicePath;
  bool InterfaceEnabled = false;
  std::string PermanentMACAddress, MACAddress;
  bool AutoNeg = false, FullDuplex = false;
  int64_t SpeedMbps = 0, MTUSize = 0;
  std::string HostName, FQDN;
  int32_t MaxIPv6StaticAddresses = 0;
  VLanPrototype VLAN;
  RedfishArray<IPv4Address> IPv4Addresses{"IPAddresses.v1_0_0.IPv4Address"};
  RedfishArray<IPv6AddressPolicyEntry> IPv6AddressPolicyTable{"EthernetInterface.v1_0_0.IPv6AddressPolicyEntry"};
  RedfishArray<IPv6Address> IPv6Addresses{"IPAddresses.v1_0_0.IPv6Address"};
  RedfishArray<IPv6AddressStatic> IPv6StaticAddresses{"IPAddresses.v1_0_0.IPv6StaticAddress"};
  std::string IPv6DefaultGateway;
  std::vector<std::string> NameServers;
  std::shared_ptr<RedfishResource> VLANs;
  int16_t LinkStatus = NoLink;
  Status status;

 private:
  std::weak_ptr<RedfishEntity> parent_;
  Links links_;
};

// A manager's interfaces, at the manager's "@odata.id" + "/" + Id +
// "EthernetInterfaces" (the backend gives it an empty Id).
class EthernetInterfaceCollection : public ResourceCollection<EthernetInterfaceCollection, EthernetInterface, false> {
 public:
  explicit EthernetInterfaceCollection(std::weak_ptr<RedfishEntity> parent) : parent_(std::move(parent)) {}

  std::string GetOdataType() const override { return "EthernetInterfaceCollection.EthernetInterfaceCollection"; }
  std::string GetOdataId() const override;

 private:
  std::weak_ptr<RedfishEntity> parent_;
};
