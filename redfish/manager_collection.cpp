/*
 * Names the manager collection and creates its one shared instance, once even when several threads
 * make the first call.
 */
#include "redfish/manager_collection.h"

ManagerCollection::ManagerCollection() {
  Id = "Managers";
  Name = "Manager Collection";
}

std::shared_ptr<ManagerCollection> ManagerCollection::Instance() {
  static const std::shared_ptr<ManagerCollection> instance = std::make_shared<ManagerCollection>();
  return instance;
}
