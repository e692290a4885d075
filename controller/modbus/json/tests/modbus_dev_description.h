// The device description the JSON-driver tests share: one temperature
// sensor, one pulse control.
#pragma once

#include <nlohmann/json.hpp>

namespace modbustest {

inline nlohmann::json DevDescription() {
  return nlohmann::json::parse(R"({"ResourceName":"Dev",
    "Sensors":[{"Name":"T","Type":"Regular","SensorType":"Temperature","Register":5}],
    "Controls":[{"Name":"P","ControlType":"DigitalPulseOn","Register":{"Type":"Coil","Value":3}}]})");
}

}  // namespace modbustest
