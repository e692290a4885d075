/*
 * Loads one user group, with its lists of controls and sensors, from JSON and writes it back.
 * cAmbGroupConfig::Load lets each list element load itself and keeps those that succeed, so a
 * false result can still come with a partly filled group. Empty lists are left out when writing
 * and an absent list loads as empty.
 */
#include "controller/config/config_groups.h"

#include "common/eal_log.h"
#include "controller/config/config_json.h"

using json = AmbJson;

bool cAmbGroupConfig::ControlGroup::Load(const json& j) {
  try {
    // An absent key gives 0, but an element that is not an object throws, so the group drops it.
    amb::CfgRead(j, "ResourceId", ResourceId, 0);
    amb::CfgRead(j, "Number", Number, 0);
    amb::CfgRead(j, "DelayInMs", DelayInMs, 0);
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbGroupConfig::ControlGroup::Load: %s\n",
            e.what());
    return false;
  }
}

bool cAmbGroupConfig::SensorGroup::Load(const json& j) {
  try {
    amb::CfgRead(j, "ResourceId", ResourceId, 0);
    amb::CfgRead(j, "Number", Number, 0);
    return true;
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbGroupConfig::SensorGroup::Load: %s\n",
            e.what());
    return false;
  }
}

bool cAmbGroupConfig::Load(const json& j) {
  bool ok = true;
  try {
    amb::CfgRead(j, "Name", Name);
    amb::CfgRead(j, "Description", Description);

    // Cleared before the lookup, so loading into a used record neither appends to the old members
    // nor keeps them when the key is absent.
    Controls.clear();
    auto controls = j.find("Controls");
    if (controls != j.end()) {
      if (controls->is_array()) {
        for (const json& element : *controls) {
          ControlGroup member;
          if (member.Load(element)) {
            Controls.push_back(member);
          } else {
            eal_log(EAL_ZONE_ERROR,
                    "Failed to load a control description in cAmbGroupConfig::Load\n");
            // Only this element is lost: of three controls with a bad second one, the first and
            // third are kept in order and Load returns false.
            ok = false;
          }
        }
      } else {
        eal_log(EAL_ZONE_ERROR, "Syntax error for control list in cAmbGroupConfig::Load\n");
        // The sensors are still read after this error.
        ok = false;
      }
    }

    Sensors.clear();
    auto sensors = j.find("Sensors");
    if (sensors != j.end()) {
      if (!sensors->is_array()) {
        eal_log(EAL_ZONE_ERROR, "Syntax error for sensor list in cAmbGroupConfig::Load\n");
        // Sensors come last, so returning here skips nothing.
        return false;
      }
      for (const json& element : *sensors) {
        SensorGroup member;
        if (member.Load(element)) {
          Sensors.push_back(member);
        } else {
          eal_log(EAL_ZONE_ERROR, "Failed to load a sensor description in cAmbGroupConfig::Load\n");
          ok = false;
        }
      }
    }
  } catch (const std::exception& e) {
    // A Name of the wrong kind lands here before either list is cleared, so both keep their
    // earlier members.
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbGroupConfig::Load: %s\n", e.what());
    return false;
  }
  return ok;
}

void to_json(json& j, const cAmbGroupConfig::ControlGroup& c) {
  j = json::object();
  j["ResourceId"] = c.ResourceId;
  j["Number"] = c.Number;
  j["DelayInMs"] = c.DelayInMs;
}

void to_json(json& j, const cAmbGroupConfig::SensorGroup& s) {
  j = json::object();
  j["ResourceId"] = s.ResourceId;
  j["Number"] = s.Number;
}

void to_json(json& j, const cAmbGroupConfig& g) {
  j = json::object();
  j["Name"] = g.Name;
  j["Description"] = g.Description;
  if (!g.Controls.empty()) {
    json controls = json::array();
    // push_back converts each member through its own to_json above, in list order.
    for (const auto& c : g.Controls) controls.push_back(c);
    j["Controls"] = std::move(controls);
  }
  if (!g.Sensors.empty()) {
    json sensors = json::array();
    for (const auto& s : g.Sensors) sensors.push_back(s);
    j["Sensors"] = std::move(sensors);
  }
}
