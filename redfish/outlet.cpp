/*
 * Shows one outlet as JSON, refreshes its state from its source and runs its two actions. Two
 * locks split the work: Update holds updateMutex_ for the source's whole refresh, while Serialize
 * takes only refreshMutex_, so building a body need not wait for a slow controller. A power switch
 * goes to the source first and then forces an Update.
 */
#include "redfish/outlet.h"

#include <iterator>

namespace {

const char* const kOutletTypeNames[] = {"NEMA_5_15R",    "NEMA_5_20R",       "NEMA_L5_20R",      "NEMA_L5_30R",
                                        "NEMA_L6_20R",   "NEMA_L6_30R",      "IEC_60320_C13",    "IEC_60320_C19",
                                        "CEE_7_Type_E",  "CEE_7_Type_F",     "SEV_1011_TYPE_12", "SEV_1011_TYPE_23",
                                        "BS_1363_Type_G"};
// The names are indexed by enum value, so IEC_60320_C13, value 6, is the seventh entry. NotSet
// must stay last, as it doubles as the count of 13 names; a missing name is caught here, two
// swapped names are not.
static_assert(std::size(kOutletTypeNames) == static_cast<size_t>(OutletType::NotSet));

}  // namespace

// NotSet has no entry in the table, so the key is left out of the body.
void PutEnum(Json& body, const char* key, OutletType value) {
  if (value != OutletType::NotSet) body[key] = EnumToJson(kOutletTypeNames, static_cast<int>(value));
}

// Shared with the outlet group's action. The match is exact: "on" is refused.
int RequestedPowerState(const Json& body) {
  const std::string& state = body.at("PowerState").as_string();
  if (state == "On") return static_cast<int>(PowerState::On);
  if (state == "Off") return static_cast<int>(PowerState::Off);
  throw Http::BadRequest();
}

Json Outlet::Links::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  if (std::shared_ptr<Circuit> circuit = BranchCircuit.lock()) body["BranchCircuit"] = GetOdataReference(circuit);
  return body;
}

// Both actions keep a plain pointer to the outlet, so they must not outlive it.
Outlet::Actions::Actions(Outlet& outlet) : RedfishActions(&outlet, "Outlet.v1_0_0.Actions") {
  AddAction(std::make_shared<Outlet_ResetMetrics>(outlet));
  AddAction(std::make_shared<Outlet_PowerControl>(outlet));
}

Outlet::Outlet(std::weak_ptr<RedfishEntity> parent) : parent_(std::move(parent)) {}

std::string Outlet::GetOdataId() const {
  const std::shared_ptr<RedfishEntity> parent = parent_.lock();
  return (parent ? parent->GetOdataId() : std::string()) + "/Outlets/" + Id;
}

std::shared_ptr<RedfishObject> Outlet::Navigate(const std::string& segment) {
  return segment == "Actions" ? EmbeddedObject(*this, actions_) : nullptr;
}

void Outlet::Update(bool force) {
  if (!source_) return;
  // One refresher at a time. A reader that finds one at work answers with
  // the values held instead of waiting for the controller; a forced refresh
  // (after a change) waits its turn, so it reads after the change.
  std::unique_lock<std::mutex> refreshing(updateMutex_, std::defer_lock);
  if (force)
    refreshing.lock();
  else if (!refreshing.try_lock())
    return;
  // ApplyRefresh takes refreshMutex_ while updateMutex_ is held here. Keep that order, and don't
  // call Update on the same outlet from inside the source's refresh: the mutex is not recursive.
  source_->Update(*this, force);
}

Json Outlet::Serialize(const HttpContextPtr& context) {
  Json body;
  {
    // The source renames the outlet while it refreshes.
    std::shared_lock<std::shared_mutex> lock(refreshMutex_);
    body = RedfishResource::Serialize(context);
    body["Status"] = status_.Get(context);
    PutEnum(body, "PowerState", PowerStateValue);
  }
  // Needs no lock: the type is set before the outlet is published.
  PutEnum(body, "OutletType", OutletTypeValue);
  PutDescription(body);
  PutMeasurements(body, sensors_, context);
  body["PolyPhaseVoltage"] = polyPhaseVoltage_.Get(context);
  body["PolyPhaseCurrentAmps"] = polyPhaseCurrent_.Get(context);
  body["Links"] = links_.Get(context);
  body["Actions"] = actions_.Get(context);
  return body;
}

Json Outlet::Patch(const HttpContextPtr& context, const Json& body) {
  return PatchWithoutProperties(*this, context, body);
}

void Outlet_PowerControl::Invoke(const Json& body) {
  // Read before the source is looked up, so a bad state is refused even for an outlet without one.
  const int state = RequestedPowerState(body);
  if (const std::shared_ptr<OutletSource>& source = outlet_->GetSource()) {
    CheckActionResult(source->SetPowerState(state));
    // A read that starts after the answer shows the new state.
    outlet_->Update(true);
  }
}

void Outlet_ResetMetrics::Invoke(const Json&) {
  if (const std::shared_ptr<OutletSource>& source = outlet_->GetSource()) CheckActionResult(source->ResetMetrics());
}
