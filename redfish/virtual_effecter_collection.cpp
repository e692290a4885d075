/*
 * Lists the virtual effecters of a chassis and creates new ones through the factory. The chassis
 * is held weakly, so the collection does not keep it alive.
 */
#include "redfish/virtual_effecter_collection.h"

VirtualEffecterCollection::VirtualEffecterCollection(std::weak_ptr<RedfishEntity> chassis,
                                                     std::shared_ptr<VirtualEffecterFactory> factory)
    : chassis_(std::move(chassis)), factory_(std::move(factory)) {
  Name = "Virtual Effecter Collection";
}

std::string VirtualEffecterCollection::GetOdataId() const {
  const std::shared_ptr<RedfishEntity> chassis = chassis_.lock();
  return chassis ? chassis->GetOdataId() + "/Oem/Quenda/VirtualEffecters" : std::string();
}

Json VirtualEffecterCollection::Post(const HttpContextPtr& context, const Json& body) {
  if (!factory_) throw Http::MethodNotAllowed();
  const std::string& name = body.at("Name").as_string();
  if (name.empty()) throw Http::BadRequest();
  // Held through the factory call: of two POSTs with the same new name, the second waits, then
  // finds the first one's member and is refused.
  std::lock_guard<std::mutex> lock(postMutex_);
  if (FindMember(name)) throw Http::BadRequest();
  const std::shared_ptr<VirtualEffecter> effecter = factory_->CreateVirtualEffecter(chassis_.lock(), body);
  if (!effecter) throw Http::InternalGenericError();
  AppendMember(effecter);
  return effecter->Serialize(context);
}
