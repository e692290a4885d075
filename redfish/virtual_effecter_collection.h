// The "Virtual Effecter Collection" of a chassis, at the chassis'
// "@odata.id" + "/Oem/Quenda/VirtualEffecters". A POST makes a new loop
// through the factory; the backend adds the loops it rebuilds at start.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "redfish/resource_collection.h"
#include "redfish/virtual_effecter.h"

class VirtualEffecterCollection : public ResourceCollection<VirtualEffecterCollection, VirtualEffecter, true> {
 public:
  VirtualEffecterCollection(std::weak_ptr<RedfishEntity> chassis, std::shared_ptr<VirtualEffecterFactory> factory);

  std::string GetOdataType() const override { return "QuendaVirtualEffecterCollection.VirtualEffecterCollection"; }
  // Empty once the chassis is gone.
  std::string GetOdataId() const override;
  // {"Name": ..., ...}: a new virtual effecter made by the factory. 405
  // without a factory; 400 for an empty name or one that is listed already;
  // 500 when the factory makes none. Answers the new effecter's body.
  Json Post(const HttpContextPtr& context, const Json& body) override;

 private:
  std::weak_ptr<RedfishEntity> chassis_;
  std::shared_ptr<VirtualEffecterFactory> factory_;
  // The check of a name and the append of its effecter are one step.
  std::mutex postMutex_;
};
