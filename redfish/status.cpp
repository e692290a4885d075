/*
 * Turns state and health numbers into their Redfish texts and takes over a changed status for its
 * owner. The name tables are indexed by the enum values of the header, so both must keep the same
 * order. A nullptr from them makes Serialize leave the key out.
 */
#include "redfish/status.h"

#include <iterator>

// Redfish's State enumeration has no "Unknown" and names state 9
// "Deferring"; its Health enumeration has no "Unknown".
const char* StatusStateName(int state) {
  static const char* const kNames[] = {nullptr,   "Enabled", "Disabled", "StandbyOffline",     "StandbySpare",
                                       "InTest",  "Starting", "Absent",  "UnavailableOffline", "Deferring",
                                       "Quiesced", "Updating"};
  // The fields are plain integers and can hold values outside the enum: 1 gives "Enabled", while
  // -1 and 12 give nullptr.
  return state >= 0 && state < static_cast<int>(std::size(kNames)) ? kNames[state] : nullptr;
}

const char* StatusHealthName(int health) {
  static const char* const kNames[] = {nullptr, "OK", "Warning", "Critical"};
  return health >= 0 && health < static_cast<int>(std::size(kNames)) ? kNames[health] : nullptr;
}

Json Status::Serialize(const HttpContextPtr&) {
  Json body = MakeJsonObject();
  auto put = [&body](const char* key, const char* name) {
    if (name != nullptr) body[key] = name;
  };
  put("State", StatusStateName(State));
  if (Rollup) put("HealthRollup", StatusHealthName(HealthRollup));
  put("Health", StatusHealthName(Health));
  return body;
}

void Status::Set(RedfishResource& owner, const Status& status) {
  // Setting the same status again does not mark the owner modified.
  if (*this == status) return;
  State = status.State;
  Health = status.Health;
  HealthRollup = status.HealthRollup;
  Rollup = status.Rollup;
  owner.SetModifyFlag(false, false);
}
