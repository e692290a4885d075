// The "Status" object that nearly every resource embeds: its state, its
// health and, for resources that aggregate others, the rolled-up health.
#pragma once

#include <cstdint>

#include "redfish/redfish_object.h"

class Status : public RedfishComplex {
 public:
  enum StateValue : int16_t {
    StateUnknown = 0, Enabled, Disabled, StandbyOffline, StandbySpare, InTest, Starting, Absent,
    UnavailableOffline, Deferred, Quiesced, Updating
  };
  enum HealthValue : int16_t { HealthUnknown = 0, OK, Warning, Critical };

  Status() = default;
  Status(int16_t state, int16_t health, int16_t healthRollup = OK, bool rollup = false)
      : State(state), Health(health), HealthRollup(healthRollup), Rollup(rollup) {}

  std::string GetOdataType() const override { return "Resource.Status"; }
  // "State", "Health" and, with the rollup flag, "HealthRollup". A value
  // that the Redfish enumerations do not hold ("Unknown") is left out.
  Json Serialize(const HttpContextPtr& context) override;
  // Copies `status` into `*this` when any of the four fields differs, and
  // then marks `owner` modified.
  void Set(RedfishResource& owner, const Status& status);

  bool operator==(const Status& o) const {
    return State == o.State && Health == o.Health && HealthRollup == o.HealthRollup && Rollup == o.Rollup;
  }

  int16_t State = Enabled;
  int16_t Health = OK;
  int16_t HealthRollup = OK;
  bool Rollup = false;
};

// The texts of the State and Health values (nullptr for a value that has
// none in the Redfish enumerations).
const char* StatusStateName(int state);
const char* StatusHealthName(int health);
