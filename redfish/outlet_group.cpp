/*
 * Serves a group of outlets that it links to weakly, without owning them. A Patch edits a copy of
 * the member list, offers it to the group's source and stores it only afterwards, so the list
 * shown follows the one the device was given. Delete and the power action also go through the
 * source; a group without one changes only its own data.
 */
#include "redfish/outlet_group.h"

#include <algorithm>

#include "redfish/outlet_group_collection.h"

Json OutletGroup::Links::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  body["Outlets"] = GetOdataReferencesWeak(Outlets);
  return body;
}

OutletGroup::Actions::Actions(OutletGroup& group) : RedfishActions(&group, "OutletGroup.v1_0_0.Actions") {
  AddAction(std::make_shared<OutletGroup_PowerControl>(group));
}

OutletGroup::OutletGroup() = default;

void OutletGroup::SetParent(std::weak_ptr<OutletGroupCollection> parent) { parent_ = std::move(parent); }

// With the collection gone, the result is just "/" + Id.
std::string OutletGroup::GetOdataId() const {
  const std::shared_ptr<OutletGroupCollection> parent = parent_.lock();
  return (parent ? parent->GetOdataId() : std::string()) + "/" + Id;
}

std::shared_ptr<RedfishObject> OutletGroup::Navigate(const std::string& segment) {
  return segment == "Actions" ? EmbeddedObject(*this, actions_) : nullptr;
}

Json OutletGroup::Serialize(const HttpContextPtr& context) {
  Json body = RedfishResource::Serialize(context);
  body["Status"] = status_.Get(context);
  body["Links"] = links_.Get(context);
  body["Actions"] = actions_.Get(context);
  return body;
}

namespace {

// Applies the request's array to the list from left to right. With members A, B, C and the request
// [{}, null, D], {} keeps A, null removes B so that C moves to place 1, and D then replaces C: the
// result is A, D. Members beyond the request's elements stay.
std::vector<std::weak_ptr<Outlet>> EditMembers(const HttpContextPtr& context, std::vector<std::weak_ptr<Outlet>> members,
                                               const Json& outlets) {
  size_t position = 0;
  for (const Json& element : outlets.elements()) {
    if (element.is_null()) {
      // A null removes the member at its place; past the end there is none.
      if (position >= members.size()) throw Http::BadRequest();
      // `position` stays put, since the next member has moved into this place.
      members.erase(members.begin() + static_cast<std::ptrdiff_t>(position));
    } else if (element.is_object() && element.size() == 0) {
      // An empty object past the end is ignored, so `position` never exceeds the size and the
      // append below leaves no gap.
      if (position < members.size()) ++position;
    } else {
      const auto outlet = std::dynamic_pointer_cast<Outlet>(FindObject(context, element.at("@odata.id").as_string()));
      if (!outlet) throw Http::BadRequest();
      if (position == members.size())
        members.push_back(outlet);
      else
        members[position] = outlet;
      ++position;
    }
  }
  // The device's group holds an outlet's switch once.
  std::vector<std::shared_ptr<Outlet>> live;
  // Duplicates are looked for after all edits, so turning A, B into B, A passes although the list
  // is briefly B, B. Sorting by pointer brings equal outlets together. Expired members are left
  // out of the check but stay in the returned list.
  for (const std::weak_ptr<Outlet>& member : members)
    if (std::shared_ptr<Outlet> outlet = member.lock()) live.push_back(std::move(outlet));
  std::sort(live.begin(), live.end());
  if (std::adjacent_find(live.begin(), live.end()) != live.end()) throw Http::BadRequest();
  return members;
}

}  // namespace

// Errors of the JSON reading are the client's: 400 as well.
std::vector<std::weak_ptr<Outlet>> EditOutletList(const HttpContextPtr& context,
                                                  std::vector<std::weak_ptr<Outlet>> members, const Json& outlets) {
  try {
    return EditMembers(context, std::move(members), outlets);
  } catch (const std::exception&) {
    throw Http::BadRequest();
  }
}

Json OutletGroup::Patch(const HttpContextPtr& context, const Json& body) {
  const Json* links = body.find("Links");
  const Json* outlets = links != nullptr ? links->find("Outlets") : nullptr;
  if (outlets != nullptr) {
    // An edit that throws leaves links_.Outlets as it was, because only the copy has been touched.
    std::vector<std::weak_ptr<Outlet>> members = EditOutletList(context, links_.Outlets, *outlets);
    if (source_) CheckActionResult(source_->SetMembers(members));
    links_.Outlets = std::move(members);
    SetModifyFlag(false, false);
  }
  return Serialize(context);
}

// The device's group goes first, so that a group the device keeps stays
// listed.
Json OutletGroup::Delete(const HttpContextPtr&, const Json&) {
  if (source_) source_->Delete();
  if (const std::shared_ptr<OutletGroupCollection> parent = parent_.lock()) parent->RemoveMemberById(Id);
  return Json();
}

// Switches the group with a single call to its source; the member outlets' own Update is not
// called here. Without a source, a valid state is accepted and nothing happens.
void OutletGroup_PowerControl::Invoke(const Json& body) {
  const int state = RequestedPowerState(body);
  // A copy: the source may wait with the request mutex let go, while
  // another request changes or deletes the group.
  if (const std::shared_ptr<OutletGroupSource> source = group_->GetSource())
    CheckActionResult(source->SetPowerState(state));
}
