/*
 * Post builds a group in stages: it checks the body, has the factory make the device's group, sets
 * the parent and lets the group's own Patch send the members. It appends the group last, so a
 * failed request never adds it to the list. postMutex_ covers that whole sequence, while PlaceAt
 * and RemoveFrom hold membersMutex_ for one edit each.
 */
#include "redfish/outlet_group_collection.h"

#include <algorithm>

OutletGroupCollection::OutletGroupCollection(std::weak_ptr<RedfishEntity> parent,
                                             std::shared_ptr<OutletGroupFactory> factory)
    : parent_(std::move(parent)), factory_(std::move(factory)) {
  Name = "Outlet Groups";
}

std::string OutletGroupCollection::GetOdataId() const {
  const std::shared_ptr<RedfishEntity> parent = parent_.lock();
  return (parent ? parent->GetOdataId() : std::string()) + "/OutletGroups";
}

void OutletGroupCollection::Update(bool force) {
  if (factory_) factory_->Update(*this, force);
}

Json OutletGroupCollection::Post(const HttpContextPtr& context, const Json& body) {
  if (!factory_) throw Http::MethodNotAllowed();
  std::lock_guard<std::mutex> lock(postMutex_);
  std::shared_ptr<OutletGroup> group;
  std::string id;
  try {
    id = body.at("Id").as_string();
    if (FindMember(id)) throw Http::BadRequest();
    const Json& outlets = body.at("Links").at("Outlets");
    if (outlets.elements().empty()) throw Http::BadRequest();
    // The members are checked before the device's group is made.
    EditOutletList(context, {}, outlets);
  } catch (const std::exception&) {
    throw Http::BadRequest();
  }
  group = factory_->CreateOutletGroup(id);
  if (!group) throw Http::InternalGenericError();
  // Set before Patch, because the body that Patch answers carries an "@odata.id" built from this
  // collection's.
  group->SetParent(std::static_pointer_cast<OutletGroupCollection>(shared_from_this()));
  Json answer;
  try {
    answer = group->Patch(context, body);
  } catch (...) {
    // A group without its members is not left behind on the device.
    try {
      if (group->GetSource()) group->GetSource()->Delete();
    } catch (const Http::GenericError&) {
    }
    // The client gets the error of Patch; a GenericError from the clean-up above is dropped so
    // that it cannot replace it.
    throw;
  }
  AppendMember(group);
  return answer;
}

void OutletGroupCollection::PlaceAt(size_t position, const std::shared_ptr<OutletGroup>& group) {
  std::lock_guard<std::mutex> lock(membersMutex_);
  // The search starts at `position`, so members already placed ahead of it are not touched. With
  // [A, B, C], PlaceAt(1, C) erases C at index 2 and inserts it at 1, giving [A, C, B].
  const auto it = std::find(members_.begin() + static_cast<std::ptrdiff_t>(std::min(position, members_.size())),
                            members_.end(), group);
  if (it != members_.end()) members_.erase(it);
  // The bound is taken again because the erase may have shortened the list; a position past the
  // end appends.
  members_.insert(members_.begin() + static_cast<std::ptrdiff_t>(std::min(position, members_.size())), group);
}

void OutletGroupCollection::RemoveFrom(size_t position) {
  std::lock_guard<std::mutex> lock(membersMutex_);
  if (position < members_.size()) members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(position), members_.end());
}
