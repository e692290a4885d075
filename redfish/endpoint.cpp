/*
 * Writes an endpoint, its connected entities and their identifiers as JSON, and resolves the path
 * segments that lead to objects inside them. Endpoint's Serialize starts from the common resource
 * body and lets each nested object write its own part. Enumerated fields are stored as small
 * integers and become text through the name tables, so table order and enum order must stay the
 * same.
 */
#include "redfish/endpoint.h"

#include "redfish/port.h"

namespace {

// Indexed by EntityTypeValue: RootComplex is 1 and gives the second name. A new enum value needs
// its name at the same position.
const char* const kEntityTypeNames[] = {"StorageInitiator", "RootComplex",       "NetworkController", "Drive",
                                        "StorageExpander",  "DisplayController", "Bridge",            "Processor"};
const char* const kEntityRoleNames[] = {"Initiator", "Target", "Both"};
const char* const kDurableNameFormatNames[] = {"NAA", "iQN", "FC_WWN", "UUID", "EUI"};

}  // namespace

// The position is the stored EndpointProtocol, whose default 0 reads as "PCIe". Inserting a name
// in the middle would change the meaning of the values after it.
const char* const Endpoint::m_protocols[18] = {"PCIe", "AHCI", "UHCI", "SAS",  "SATA",  "USB", "NVMe", "FC",   "iSCSI",
                                               "FCoE", "NVMeOverFabrics", "SMB", "NFSv3", "NFSv4", "HTTP", "HTTPS",
                                               "FTP",  "SFTP"};

Json Identifier::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  body["DurableName"] = DurableName;
  body["DurableNameFormat"] = EnumToJson(kDurableNameFormatNames, DurableNameFormat);
  return body;
}

Json Endpoint::PciId::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  body["DeviceId"] = DeviceId;
  body["VendorId"] = VendorId;
  body["SubsystemId"] = SubsystemId;
  body["SubsystemVendorId"] = SubsystemVendorId;
  return body;
}

// The result is null both for another segment and for an EntityLink that is not set.
std::shared_ptr<RedfishObject> Endpoint::ConnectedEntity::Navigate(const std::string& segment) {
  return segment == "EntityLink" ? EntityLink : nullptr;
}

Json Endpoint::ConnectedEntity::Serialize(const HttpContextPtr& context) {
  Json body = MakeJsonObject();
  body["EntityType"] = EnumToJson(kEntityTypeNames, EntityType);
  body["EntityRole"] = EnumToJson(kEntityRoleNames, EntityRole);
  body["EntityPciId"] = EntityPciId.Get(context);
  body["PciFunctionNumber"] = PciFunctionNumber;
  body["PciClassCode"] = PciClassCode;
  body["Identifiers"] = Identifiers.Get(context);
  // EntityLink is held as a plain RedfishObject, but a reference needs a RedfishEntity. The cast
  // gives null for an unset link or another kind of object, and the property is then left out.
  if (auto entity = std::dynamic_pointer_cast<RedfishEntity>(EntityLink)) body["EntityLink"] = GetOdataReference(entity);
  return body;
}

// The lists hold weak pointers, so two endpoints that name each other as mutually exclusive do not
// keep each other alive.
Json Endpoint::Links::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  body["MutuallyExclusiveEndpoints"] = GetOdataReferencesWeak(MutuallyExclusiveEndpoints);
  body["Ports"] = GetOdataReferencesWeak(Ports);
  return body;
}

Endpoint::Endpoint(const std::shared_ptr<RedfishEntity>& parent) : parent_(parent) { Name = "Endpoint"; }

std::shared_ptr<RedfishObject> Endpoint::Navigate(const std::string& segment) {
  // pciId is a member held by value, not through a shared_ptr, so it has to go through
  // EmbeddedObject to be returned as one.
  return segment == "PciId" ? EmbeddedObject(*this, pciId) : nullptr;
}

Json Endpoint::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  body["EndpointProtocol"] = EnumToJson(m_protocols, EndpointProtocol);
  body["ConnectedEntities"] = ConnectedEntities.Get(context);
  body["Identifiers"] = Identifiers.Get(context);
  body["PciId"] = pciId.Get(context);
  body["HostReservationMemoryBytes"] = HostReservationMemoryBytes;
  body["Links"] = links_.Get(context);
  body["Status"] = status.Get(context);
  return body;
}
