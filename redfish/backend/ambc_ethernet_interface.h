// The manager's Ethernet interface: the controller's adapter "eth0". Its
// Id, Name, MAC address and link state are read once when it is made; the
// getters ask the controller on every read (host name, link settings,
// addresses), and a failed call leaves its property out.
#pragma once

#include <memory>
#include <string>

#include "common/SaHpi.h"
#include "redfish/ethernet_interface.h"

class HpiRedfishBackend;

// The controller's adapter named "eth0", found by walking its adapters
// from index 1 until a call fails.
struct AdapterWalk {
  SaHpiUint32T eth0 = 0;  // 0: none
  SaErrorT ended = SA_OK;  // the error that ended the walk
};
// `logEach`: each adapter is logged with its index and name.
AdapterWalk FindEth0(HpiRedfishBackend& backend, bool logEach);
// The device as a client names it in a URI: eth0's IPv4 address, or the
// controller's host name without one; "" when the controller gives neither.
std::string DeviceHost(HpiRedfishBackend& backend);

class AmbcEthernetInterface : public EthernetInterface {
 public:
  AmbcEthernetInterface(std::weak_ptr<RedfishEntity> parent, HpiRedfishBackend& backend)
      : EthernetInterface(std::move(parent)), backend_(backend) {}

  // Id "1"; for the adapter "eth0" the Name "eth0", the MAC address and
  // "LinkUp" when the controller reports the link settings.
  void Identify();

  // True when eth0 has an IPv4 or IPv6 address.
  bool GetInterfaceEnabled(bool& enabled) override;
  bool GetAutoNegotiated(bool& autoNeg) override;
  bool GetFullDuplex(bool& fullDuplex) override;
  bool GetSpeedMbps(int64_t& speed) override;
  bool GetHostName(std::string& hostName) override;
  bool GetFQDN(std::string& fqdn) override;
  // eth0's address (none for "0.0.0.0") with its mask, gateway and origin.
  bool GetIPv4AddressArray(RedfishArray<IPv4Address>& addresses) override;
  // eth0's addresses: "LinkLocal" for fe80 ones, else "Static"; all
  // "Preferred".
  bool GetIPv6AddressArray(RedfishArray<IPv6Address>& addresses) override;

  SaHpiUint32T AdapterIndex() const { return adapterIndex_; }

 private:
  struct LinkSettings {
    SaHpiUint8T autoNeg = 0, duplex = 0;
    SaHpiInt16T speed = 0;
  };
  bool ReadLink(LinkSettings& link);
  // The text of a controller call; false when it fails.
  bool ReadText(SaErrorT (*call)(SaHpiSessionIdT, SaHpiTextBufferT*), std::string& text);

  HpiRedfishBackend& backend_;
  SaHpiUint32T adapterIndex_ = 1;
};
