/*
 * Turns rules, action lists and their actions into JSON and back, and maps action codes to the
 * words stored for them. Loading a rule or a list reads its texts and hands the "Actions" array to
 * one shared loader, which loads the actions in turn. An action that fails stays in its place with
 * the JSON it came from, and saving writes that JSON again. The two word tables serve both
 * directions, so their order must follow the codes.
 */
#include "controller/config/config_rules.h"

#include "common/eal_log.h"
#include "controller/config/config_json.h"

using json = AmbJson;

// Files hold these words, so a changed spelling would make stored actions fail to load. A new code
// needs its word at the same position.
const char* const g_ambActionTypeWords[AMB_ACTION_TYPE_COUNT] = {
    "Expression",   "ExecCommand",    "Log",        "SendMail",  "SendSNMPTrap",
    "TurnCoolingOn", "TurnCoolingOff", "MaxCooling", "SendMQQTT",
};

const char* const g_ambActionDispositionWords[AMB_DISPOSITION_COUNT] = {
    "RunAlways", "RunIfSuccessful", "RunIfUnsuccessful"};

const char* AmbActionTypeToWord(std::uint32_t type) {
  return type < AMB_ACTION_TYPE_COUNT ? g_ambActionTypeWords[type] : nullptr;
}

const char* AmbActionDispositionToWord(std::uint32_t disposition) {
  if (disposition == AMB_DISPOSITION_RUN_IF_SUCCESSFUL ||
      disposition == AMB_DISPOSITION_RUN_IF_UNSUCCESSFUL)
    return g_ambActionDispositionWords[disposition];
  return g_ambActionDispositionWords[AMB_DISPOSITION_RUN_ALWAYS];
}

static bool WordIndex(const std::string& word, const char* const* words, std::uint32_t count,
                      std::uint32_t& index) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (amb::CfgIEquals(word, words[i])) {
      // Set on a match only; after a miss the caller's value stands. "log" matches "Log" and gives
      // 2, and a later save writes "Log".
      index = i;
      return true;
    }
  }
  return false;
}

bool AmbActionTypeFromWord(const std::string& word, std::uint32_t& type) {
  return WordIndex(word, g_ambActionTypeWords, AMB_ACTION_TYPE_COUNT, type);
}

bool AmbActionDispositionFromWord(const std::string& word, std::uint32_t& disposition) {
  return WordIndex(word, g_ambActionDispositionWords, AMB_DISPOSITION_COUNT, disposition);
}

bool cAmbRuleConfig::ActionConfig::Load(const json& j) {
  bool ok = true;
  // Copied before anything below can fail, so the action can be written back as it was read
  // whatever goes wrong.
  Record = j;
  Type = AMB_ACTION_EXPRESSION;
  Disposition = AMB_DISPOSITION_RUN_ALWAYS;
  Parameters.clear();
  try {
    std::string word;
    amb::CfgRead(j, "Type", word, "Expression");
    // A wrong word does not end the load: the type goes back to Expression and the other members
    // are still read, but `ok` stays false. An absent "Type" loads as Expression without an error.
    if (!AmbActionTypeFromWord(word, Type)) {
      eal_log(EAL_ZONE_ERROR, "cAmbRuleConfig::ActionConfig::Load: Incorrect type: %s\n",
              word.c_str());
      Type = AMB_ACTION_EXPRESSION;
      ok = false;
    }
    amb::CfgRead(j, "Disposition", word, "RunAlways");
    if (!AmbActionDispositionFromWord(word, Disposition)) {
      eal_log(EAL_ZONE_ERROR, "cAmbRuleConfig::ActionConfig::Load: Incorrect disposition: %s\n",
              word.c_str());
      Disposition = AMB_DISPOSITION_RUN_ALWAYS;
      ok = false;
    }
    amb::CfgRead(j, "Parameters", Parameters);
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbRuleConfig::ActionConfig::Load: %s\n",
            e.what());
    ok = false;
  }
  Loaded = ok;
  return ok;
}

void to_json(json& j, const cAmbRuleConfig::ActionConfig& a) {
  // While Loaded is false, changes made to Type, Disposition or Parameters do not reach the file,
  // since the record as read is written instead.
  if (!a.Loaded) {
    j = a.Record;
    return;
  }
  const char* type = AmbActionTypeToWord(a.Type);
  // A code out of range cannot come from a file; it is stored as the type
  // that an unknown word loads as.
  j = json::object();
  j["Type"] = type ? type : g_ambActionTypeWords[AMB_ACTION_EXPRESSION];
  j["Disposition"] = AmbActionDispositionToWord(a.Disposition);
  j["Parameters"] = a.Parameters;
}

// Reads the "Actions" array of a rule or an action list. `who` names the
// loader in the messages.
static bool LoadActions(const json& list, std::vector<cAmbRuleConfig::ActionConfig>& actions,
                        const char* who) {
  if (!list.is_array()) {
    eal_log(EAL_ZONE_ERROR, "Syntax error for action list in %s::Load\n", who);
    return false;
  }
  // An action that does not load is kept as read, so that its rule or
  // list and its neighbours keep their places and nothing is lost on the
  // next save.
  for (const json& element : list) {
    cAmbRuleConfig::ActionConfig action;
    if (!action.Load(element)) eal_log(EAL_ZONE_ERROR, "Failed to load an action in %s::Load\n", who);
    actions.push_back(std::move(action));
  }
  // An action that failed does not fail its rule or list; the failure shows in that action's own
  // Loaded.
  return true;
}

bool cAmbRuleConfig::Load(const json& j) {
  try {
    amb::CfgRead(j, "Name", Name);
    amb::CfgRead(j, "Description", Description);
    amb::CfgRead(j, "EventFilter", EventFilter);
    std::int32_t period = 0;
    amb::CfgRead(j, "Period", period, 0);
    Period = static_cast<std::uint32_t>(period);
    amb::CfgRead(j, "ActionListName", ActionListName);
    Actions.clear();
    // A named list takes the place of the rule's own actions: with both members present, "Actions"
    // is not read, and to_json likewise writes just the name.
    if (!ActionListName.empty()) return true;
    auto it = j.find("Actions");
    if (it == j.end()) return true;
    return LoadActions(*it, Actions, "cAmbRuleConfig");
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbRuleConfig::Load: %s\n", e.what());
    return false;
  }
}

void to_json(json& j, const cAmbRuleConfig& r) {
  j = json::object();
  j["Name"] = r.Name;
  j["Description"] = r.Description;
  j["EventFilter"] = r.EventFilter;
  if (r.Period != 0) j["Period"] = r.Period;
  if (!r.ActionListName.empty()) {
    j["ActionListName"] = r.ActionListName;
  } else if (!r.Actions.empty()) {
    json actions = json::array();
    for (const auto& a : r.Actions) actions.push_back(a);
    j["Actions"] = std::move(actions);
  }
}

bool cAmbActionListConfig::Load(const json& j) {
  try {
    amb::CfgRead(j, "Name", Name);
    amb::CfgRead(j, "Description", Description);
    Actions.clear();
    auto it = j.find("Actions");
    // to_json leaves "Actions" out when there are none, so its absence means an empty list.
    if (it == j.end()) return true;
    return LoadActions(*it, Actions, "cAmbActionListConfig");
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "Exception caught in cAmbActionListConfig::Load: %s\n", e.what());
    return false;
  }
}

void to_json(json& j, const cAmbActionListConfig& l) {
  j = json::object();
  j["Name"] = l.Name;
  j["Description"] = l.Description;
  if (!l.Actions.empty()) {
    json actions = json::array();
    for (const auto& a : l.Actions) actions.push_back(a);
    j["Actions"] = std::move(actions);
  }
}
