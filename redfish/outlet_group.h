// The OutletGroup resource: a named set of outlets of the rack PDU that a
// client creates, changes and deletes, and switches with the action
// "OutletGroup.PowerControl", at its collection's "@odata.id" + "/" + Id.
// Its OutletGroupSource carries every change to the device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "redfish/outlet.h"
#include "redfish/outlet_group_source.h"

class OutletGroup : public RedfishResourceImpl<true, true, false> {
 public:
  // "Outlets": the members in order, one that no longer exists as null.
  class Links : public RedfishComplex {
   public:
    std::string GetOdataType() const override { return "OutletGroup.v1_0_0.Links"; }
    Json Serialize(const HttpContextPtr& context) override;

    std::vector<std::weak_ptr<Outlet>> Outlets;
  };
  // "OutletGroup.PowerControl".
  class Actions : public RedfishActions {
   public:
    explicit Actions(OutletGroup& group);
  };

  OutletGroup();

  std::string GetOdataType() const override { return "OutletGroup.v1_0_0.OutletGroup"; }
  // The collection's "@odata.id" ("" once it is gone) + "/" + Id.
  std::string GetOdataId() const override;
  // "Actions" only.
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  Json Serialize(const HttpContextPtr& context) override;
  // {"Links": {"Outlets": [...]}} edits the member list from its start: an
  // element null removes the member at its place, {} keeps it, a reference
  // to an outlet puts that outlet there (appends it past the end). The whole
  // array is checked before the source is asked: a reference that names no
  // outlet, a null past the end, or an outlet listed twice in the result is
  // 400 with nothing changed. Without "Links"/"Outlets" nothing changes.
  // Answers the group's body.
  Json Patch(const HttpContextPtr& context, const Json& body) override;
  // Leaves the collection, then the source deletes the device's group.
  // Answers null.
  Json Delete(const HttpContextPtr& context, const Json& body) override;

  void SetParent(std::weak_ptr<OutletGroupCollection> parent);
  void SetSource(std::shared_ptr<OutletGroupSource> source) { source_ = std::move(source); }
  const std::shared_ptr<OutletGroupSource>& GetSource() const { return source_; }
  Links& GetLinks() { return links_; }
  Status& GetStatus() { return status_; }

 private:
  std::weak_ptr<OutletGroupCollection> parent_;
  std::shared_ptr<OutletGroupSource> source_;
  Status status_;
  Links links_;
  Actions actions_{*this};
};

// The member list that the "Outlets" array of a PATCH makes of `members`
// (the rules of OutletGroup::Patch); throws 400 "Bad request".
std::vector<std::weak_ptr<Outlet>> EditOutletList(const HttpContextPtr& context,
                                                  std::vector<std::weak_ptr<Outlet>> members, const Json& outlets);

// "OutletGroup.PowerControl": {"PowerState": "On" | "Off"} switches the
// group through its source (nothing without a source); any other state is
// 400, and a controller code other than 0 the request's error.
class OutletGroup_PowerControl : public RedfishAction {
 public:
  explicit OutletGroup_PowerControl(OutletGroup& group)
      : RedfishAction("OutletGroup.PowerControl"), group_(&group) {}
  void Invoke(const Json& body) override;

 private:
  OutletGroup* group_;
};
