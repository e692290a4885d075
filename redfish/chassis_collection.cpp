/*
 * Sets up the process's one chassis collection and, on removal, takes a chassis off the list
 * before unlinking it from its neighbours.
 */
#include "redfish/chassis_collection.h"

ChassisCollection::ChassisCollection() {
  Id = "Chassis";
  Name = "Chassis Collection";
}

std::shared_ptr<ChassisCollection> ChassisCollection::Instance() {
  static const std::shared_ptr<ChassisCollection> instance = std::make_shared<ChassisCollection>();
  return instance;
}

void ChassisCollection::RemoveMember(const std::shared_ptr<Chassis>& chassis) {
  ResourceCollection::RemoveMember(chassis);
  chassis->Unlink();
}
