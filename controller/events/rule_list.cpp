#include "controller/events/rule_list.h"

#include <mutex>

bool cAmbRuleList::PopulateFromConfig() {
  std::unique_lock<std::shared_mutex> lock(m_Lock);
  return true;
}

void cAmbRuleList::Start() {}

void cAmbRuleList::Stop() {}

cAmbRuleList& AmbRuleList() {
  static cAmbRuleList rules;
  return rules;
}
