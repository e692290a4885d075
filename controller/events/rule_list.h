// User rules: filters, action lists and actions, and the periodic-rule
// thread. So far: what the controller's start-up and shutdown use.
#pragma once

#include <shared_mutex>

class cAmbRuleList {
 public:
  // Builds the rules, filters, action lists and actions from the configuration.
  bool PopulateFromConfig();
  // Starts, and stops and joins, the periodic rule thread.
  void Start();
  void Stop();

 private:
  std::shared_mutex m_Lock;
};

// The controller's one rule list.
cAmbRuleList& AmbRuleList();
