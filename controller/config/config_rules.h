// Rule, action-list and persistent-variable sections ("rules",
// "action_lists", "persistent_variables").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controller/config/config_json.h"

// Rule action type codes and their words in the section files.
enum : std::uint32_t {
  AMB_ACTION_EXPRESSION = 0,
  AMB_ACTION_EXEC_COMMAND = 1,
  AMB_ACTION_LOG = 2,
  AMB_ACTION_SEND_MAIL = 3,
  AMB_ACTION_SEND_SNMP_TRAP = 4,
  AMB_ACTION_TURN_COOLING_ON = 5,
  AMB_ACTION_TURN_COOLING_OFF = 6,
  AMB_ACTION_MAX_COOLING = 7,
  AMB_ACTION_SEND_MQTT = 8,
  AMB_ACTION_TYPE_COUNT = 9,
};

// Action dispositions: when an action of a list runs.
enum : std::uint32_t {
  AMB_DISPOSITION_RUN_ALWAYS = 0,
  AMB_DISPOSITION_RUN_IF_SUCCESSFUL = 1,
  AMB_DISPOSITION_RUN_IF_UNSUCCESSFUL = 2,
  AMB_DISPOSITION_COUNT = 3,
};

// Words of the action types, indexed by code ("SendMQQTT" is the word of 8).
extern const char* const g_ambActionTypeWords[AMB_ACTION_TYPE_COUNT];
// Words of the dispositions, indexed by code.
extern const char* const g_ambActionDispositionWords[AMB_DISPOSITION_COUNT];

// The word of a type code; nullptr for a code above 8.
const char* AmbActionTypeToWord(std::uint32_t type);
// The word of a disposition; "RunAlways" for any code other than 1 and 2.
const char* AmbActionDispositionToWord(std::uint32_t disposition);
// Case-insensitive lookup of a type word; false when it is none of the nine.
bool AmbActionTypeFromWord(const std::string& word, std::uint32_t& type);
// Case-insensitive lookup of a disposition word.
bool AmbActionDispositionFromWord(const std::string& word, std::uint32_t& disposition);

struct cAmbRuleConfig {
  struct ActionConfig {
    std::uint32_t Type = AMB_ACTION_EXPRESSION;
    std::uint32_t Disposition = AMB_DISPOSITION_RUN_ALWAYS;
    std::string Parameters;
    // False when the object could not be loaded (unknown word, wrong value
    // type, not an object): it is kept as `Record`, the object as read, and
    // written back unchanged. Type, Disposition and Parameters then hold
    // what could be read (0 and empty otherwise).
    bool Loaded = true;
    AmbJson Record;

    bool Load(const AmbJson& j);
  };

  std::string Name;
  std::string Description;
  std::string EventFilter;
  std::vector<ActionConfig> Actions;
  std::string ActionListName;
  std::uint32_t Period = 0;

  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbRuleConfig::ActionConfig& a);
void to_json(AmbJson& j, const cAmbRuleConfig& r);

struct cAmbActionListConfig {
  std::string Name;
  std::string Description;
  std::vector<cAmbRuleConfig::ActionConfig> Actions;

  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbActionListConfig& l);
