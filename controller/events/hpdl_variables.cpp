#include "controller/events/hpdl_variables.h"

#include <map>
#include <mutex>
#include <optional>

#include "controller/config/config_store.h"

namespace {

std::mutex& VariableMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::string, cAmbHpiSensorReadingT>& Volatile() {
  static std::map<std::string, cAmbHpiSensorReadingT> variables;
  return variables;
}

bool IsPersistent(const std::string& name) { return name.size() >= 2 && name[0] == '$' && name[1] == '$'; }

}  // namespace

bool HpdlVariableGet(const std::string& name, cAmbHpiSensorReadingT* value) {
  std::lock_guard<std::mutex> lock(VariableMutex());
  const auto& persistent = g_AmbConfig.PersistentVariables.Variables;
  auto p = persistent.find(name);
  if (p != persistent.end()) {
    *value = p->second;
    return true;
  }
  auto v = Volatile().find(name);
  if (v != Volatile().end()) {
    *value = v->second;
    return true;
  }
  return false;
}

bool HpdlVariableSet(const std::string& name, const cAmbHpiSensorReadingT& value, size_t* countBefore) {
  if (name.empty() || name[0] != '$') return false;
  std::lock_guard<std::mutex> lock(VariableMutex());
  if (countBefore != nullptr) *countBefore = Volatile().size();
  if (IsPersistent(name)) {
    // A name or text the section cannot hold would make every later save
    // of it fail.
    if (!amb::CfgStorableText(name) || (value.IsText && !amb::CfgStorableText(value.Text))) return false;
    auto& variables = g_AmbConfig.PersistentVariables.Variables;
    const auto before = variables.find(name);
    const std::optional<cAmbHpiSensorReadingT> previous =
        before != variables.end() ? std::optional(before->second) : std::nullopt;
    variables[name] = value;
    // Serialised under this lock, so no other store changes the map while
    // the section is written. A store that was not saved is taken back.
    if (g_AmbConfig.SavePersistentVariables()) return true;
    if (previous) {
      variables[name] = *previous;
    } else {
      variables.erase(name);
    }
    return false;
  }
  Volatile()[name] = value;
  return true;
}

void HpdlClearVariables() {
  std::lock_guard<std::mutex> lock(VariableMutex());
  Volatile().clear();
}
