// Resource actions: the operations of a resource that are not reads or
// property updates. A resource embeds an "Actions" object that lists each
// action as "#" + its name with a "target" URI (the resource's "@odata.id" +
// "/Actions/" + the name); a client invokes one by POSTing a JSON body to
// the target. URL resolution reaches the action through the owner's
// "Actions" segment as a one-request ActionWrapper, whose POST answers 204.
// Neither the actions object nor the wrapper is a resource: the request's
// resource chain ends with the owner, which authorization judges.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "redfish/redfish_object.h"

class RedfishAction {
 public:
  // `name`: the schema name, "." and the action ("Circuit.ResetMetrics").
  explicit RedfishAction(std::string name) : name_(std::move(name)) {}
  virtual ~RedfishAction() = default;

  const std::string& GetName() const { return name_; }
  // Performs the action with the request body. Fails only by throwing: an
  // Http error of its own, or JsonError for a member it reads that is
  // missing or of another kind (400).
  virtual void Invoke(const Json& body) = 0;

 private:
  const std::string name_;
};

// The "Actions" object of `owner`: its actions in the order they were
// added, written as {"#" + name: {"target": ...}}. Not addressable; PATCH,
// POST and DELETE on it answer 405.
class RedfishActionsBase : public RedfishComplex {
 public:
  RedfishActionsBase(RedfishEntity* owner, std::string odataType)
      : owner_(owner), odataType_(std::move(odataType)) {}

  std::string GetOdataType() const override { return odataType_; }
  void AddAction(std::shared_ptr<RedfishAction> action) { actions_.push_back(std::move(action)); }
  // The first action named exactly `segment` (case-sensitive, no "#") as a
  // new ActionWrapper; empty for any other segment.
  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  // One member per action; a later action of the same name replaces the
  // earlier one. Targets begin with the owner's "@odata.id" ("" when it has
  // none).
  Json Serialize(const HttpContextPtr& context) override;

 private:
  RedfishEntity* owner_;  // the resource that embeds this object
  std::string odataType_;
  std::vector<std::shared_ptr<RedfishAction>> actions_;
};

// An actions object that may also hold the owner's OEM actions: a second
// actions object, written under "Oem" and searched for the segments that no
// own action names.
class RedfishActions : public RedfishActionsBase {
 public:
  using RedfishActionsBase::RedfishActionsBase;

  std::shared_ptr<RedfishObject> Navigate(const std::string& segment) override;
  Json Serialize(const HttpContextPtr& context) override;

  std::shared_ptr<RedfishObject> Oem;
};

// The object that URL resolution makes for one request when it reaches an
// action: GET answers 405, POST invokes the action and answers no body
// (204).
class ActionWrapper : public RedfishObject {
 public:
  explicit ActionWrapper(std::shared_ptr<RedfishAction> action) : action_(std::move(action)) {}

  std::string GetOdataType() const override { return "Resource.Oem"; }
  Json Get(const HttpContextPtr& context, const HttpQueryOptions* window = nullptr) override;
  Json Post(const HttpContextPtr& context, const Json& body) override;
  // POST is the only method an action serves (the "Allow" of a 405).
  std::string GetAllowedMethods() const override { return "POST"; }
  bool IsAddressable() const override { return true; }

 private:
  std::shared_ptr<RedfishAction> action_;
};

// An action's controller result: 0 passes; -1050 (insufficient privileges)
// is 403 "Forbidden", any other code 500 "Internal error", so that a POST
// that changed nothing is never answered as a success.
void CheckActionResult(int result);
