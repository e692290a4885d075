// The Endpoint resource ("Endpoint.v1_0_0"): one end of a fabric
// connection, the entities behind it and their PCI identities, at its
// parent's "@odata.id" + "/Endpoints/" + Id. The object model offers the
// type; this system's backend makes none. GET only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "redfish/redfish_object.h"
#include "redfish/status.h"

class Port;

// A durable name of an entity.
class Identifier : public RedfishComplex {
 public:
  enum DurableNameFormatValue : int16_t { NAA, iQN, FC_WWN, UUID, EUI };

  std::string GetOdataType() const override { return "Resource.v1_1_0.Identifier"; }
  Json Serialize(const HttpContextPtr& context) override;

  std::string DurableName;
  int16_t DurableNameFormat = NAA;
};

class Endpoint : public RedfishResourceImpl<false, false, false> {
 public:
  // The names of EndpointProtocol and of a port's PortProtocol.
  static const char* const m_protocols[18];

  class PciId : public RedfishComplex {
   public:
    std::string GetOdataType() const override { return "Endpoint.v1_0_0.PciId"; }
    Json Serialize(const HttpContextPtr& context) override;

    std::string DeviceId, VendorId, SubsystemId, SubsystemVendorId;
  };

  class ConnectedEntity : public RedfishComplex {
   public:
    enum EntityTypeValue : int16_t {
      StorageInitiator, RootComplex, NetworkController, Drive, StorageExpander, DisplayController, Bridge, Processor
    };
    enum EntityRoleValue : int16_t { Initiator, Target, Both };

    std::string GetOdataType() const override { return "Endpoint.v1_0_0.ConnectedEntity"; }
    // "EntityLink": the linked entity.
    std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
    // "EntityLink" only when one is set.
    Json Serialize(const HttpContextPtr& context) override;

    int16_t EntityType = RootComplex;
    int16_t EntityRole = Initiator;
    PciId EntityPciId;
    int32_t PciFunctionNumber = 0;
    std::string PciClassCode;
    RedfishArray<Identifier> Identifiers{"Resource.v1_1_0.Identifier"};
    std::shared_ptr<RedfishObject> EntityLink;
  };

  // Both lists always written; an entry whose resource is gone as null.
  class Links : public RedfishComplex {
   public:
    std::string GetOdataType() const override { return "Endpoint.v1_0_0.Links"; }
    Json Serialize(const HttpContextPtr& context) override;

    std::vector<std::weak_ptr<Endpoint>> MutuallyExclusiveEndpoints;
    std::vector<std::weak_ptr<Port>> Ports;
  };

  explicit Endpoint(const std::shared_ptr<RedfishEntity>& parent);

  std::string GetOdataType() const override { return "Endpoint.v1_0_0.Endpoint"; }
  std::string GetOdataId() const override { return OdataIdBelow(parent_, "/Endpoints/", Id); }
  // "PciId".
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  Json Serialize(const HttpContextPtr& context) override;

  Links& GetLinks() { return links_; }

  int16_t EndpointProtocol = 0;
  RedfishArray<ConnectedEntity> ConnectedEntities{"Endpoint.v1_0_0.ConnectedEntity"};
  RedfishArray<Identifier> Identifiers{"Resource.v1_1_0.Identifier"};
  PciId pciId;
  int64_t HostReservationMemoryBytes = 0;
  Status status;

 private:
  std::weak_ptr<RedfishEntity> parent_;
  Links links_;
};
