// The ManagerNetworkProtocol resource: a manager's host name and, per
// network protocol, whether it is enabled and on which port, at the
// manager's "@odata.id" + "/NetworkProtocol". The object model offers the
// type; this system's backend attaches none to its manager. GET only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "redfish/redfish_object.h"
#include "redfish/status.h"

class ManagerNetworkProtocol : public RedfishResourceImpl<false, false, false> {
 public:
  // One protocol's switch and port.
  class Protocol {
   public:
    virtual ~Protocol() = default;
    virtual bool GetEnabled() const { return ProtocolEnabled; }
    virtual int32_t GetPort() const { return Port; }
    virtual void SetEnabled(bool enabled) { ProtocolEnabled = enabled; }
    virtual void SetPort(int32_t port) { Port = port; }
    // Port 0 means the protocol is off.
    virtual void SetPortAndEnabled(int32_t port);
    // {"ProtocolEnabled", "Port"} and what a subclass adds.
    virtual Json ToJson() const;

   protected:
    bool ProtocolEnabled = false;
    int32_t Port = 0;
  };

  class NTPProtocol : public Protocol {
   public:
    // The servers; none here, a subclass supplies them.
    virtual std::vector<std::string> GetNTPServers() const { return {}; }
    Json ToJson() const override;
  };

  class SSDProtocol : public Protocol {
   public:
    enum NotifyIPv6ScopeValue : int16_t { Link, Site, Organization };
    Json ToJson() const override;

    int32_t NotifyMulticastIntervalSeconds = 0;
    int32_t NotifyTTL = 0;
    int16_t NotifyIPv6Scope = Link;
  };

  explicit ManagerNetworkProtocol(std::weak_ptr<RedfishEntity> parent);

  std::string GetOdataType() const override { return "ManagerNetworkProtocol.v1_0_0.ManagerNetworkProtocol"; }
  std::string GetOdataId() const override { return OdataIdBelow(parent_, "/", Id); }
  // The entity annotations (no "Id", "Name", "Description" or ETag), the
  // protocols that are set, "HostName" when its getter gives it, "FQDN"
  // always and "Status".
  Json Serialize(const HttpContextPtr& context) override;

  // The live texts; the base copies the stored field and gives true.
  virtual bool GetHostName(std::string& hostName);
  virtual bool GetFQDN(std::string& fqdn);

  std::shared_ptr<Protocol> DHCP, DHCPv6;
  std::string HostName, FQDN;
  std::shared_ptr<Protocol> HTTP, HTTPS, SNMP, Telnet, SSH, NTP;
  Status status;

 private:
  std::weak_ptr<RedfishEntity> parent_;
};
