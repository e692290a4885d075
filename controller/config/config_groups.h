// Group section ("groups"): the user's groups of sensors and controls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controller/config/config_json.h"

struct cAmbGroupConfig {
  struct ControlGroup {
    std::uint32_t ResourceId = 0;  // global resource id
    std::uint32_t Number = 0;      // control number within the resource
    std::int32_t DelayInMs = 0;    // pause after this control is set

    bool Load(const AmbJson& j);
  };

  struct SensorGroup {
    std::uint32_t ResourceId = 0;
    std::uint32_t Number = 0;

    bool Load(const AmbJson& j);
  };

  std::string Name;
  std::string Description;
  std::vector<ControlGroup> Controls;
  std::vector<SensorGroup> Sensors;

  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbGroupConfig::ControlGroup& c);
void to_json(AmbJson& j, const cAmbGroupConfig::SensorGroup& s);
void to_json(AmbJson& j, const cAmbGroupConfig& g);
