/*
 * Turns the stored rules and named action lists into live objects, runs them, and writes them back
 * to the configuration. Event rules (Period 0) run in the caller's thread through ProcessEvent;
 * periodic rules run in a thread that sleeps until the earliest time in m_Schedule. m_Lock guards
 * rules, named lists and schedule, while m_CvMutex guards only the stop and wake flags.
 * PopulateFromConfig, ProcessEvent and RunPeriodic take m_Lock themselves; the lookup and editing
 * methods and UpdateConfig do not, so their caller has to hold it. Filters and actions run on
 * copies taken under the lock, with the lock released.
 */
#include "controller/events/rule_list.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "controller/api/hpi_event_types.h"
#include "controller/config/config_store.h"

namespace {

// Monotonic time, so setting the wall clock neither delays nor triggers periodic rules.
int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A filter value is true when it is known and its integer part is not 0.
bool FilterValue(bool success, const cAmbHpiSensorReadingT& value, long long* logged) {
  const SaHpiSensorReadingT reading = value.Reading();
  long long number;
  if (reading.Type == SAHPI_SENSOR_READING_TYPE_FLOAT64) {
    // Only the integer part counts: 0.7 becomes 0 and does not match, -1.5 becomes -1 and does.
    const double d = reading.Value.SensorFloat64;
    // Truncation toward zero; values outside the range are simply non-zero.
    number = (d >= 9.2e18 || d <= -9.2e18) ? 1 : static_cast<long long>(d);
  } else {
    number = static_cast<long long>(reading.Value.SensorInt64);
  }
  *logged = number;
  return success && reading.IsSupported && number != 0;
}

cAmbRuleConfig::ActionConfig ActionRecord(const cAmbEventAction& action) {
  cAmbRuleConfig::ActionConfig record;
  // A placeholder hands back the record it was made from, marked as not loaded, so an action that
  // could not be built survives a load and save unchanged.
  if (action.IsPlaceholder()) {
    record.Loaded = false;
    record.Record = static_cast<const cAmbEventPlaceholderAction&>(action).Record();
    return record;
  }
  record.Type = action.GetType();
  record.Disposition = action.Disposition();
  record.Parameters = action.GetParameterText();
  return record;
}

// Makes the actions of a stored list; what cannot be made stays as it was
// read. False when an expression did not build.
bool MakeActions(const std::vector<cAmbRuleConfig::ActionConfig>& records, cAmbActionList& list) {
  // Only an expression action that fails to build turns this false; an unknown type is logged and
  // kept as a placeholder without counting as a failure.
  bool ok = true;
  for (const cAmbRuleConfig::ActionConfig& record : records) {
    std::shared_ptr<cAmbEventAction> action;
    if (record.Loaded) {
      if (record.Type >= AMB_ACTION_TYPE_COUNT) {
        eal_log(EAL_ZONE_ERROR, "cAmbRuleList::PopulateFromConfig: Unrecognized action type: %d\n",
                static_cast<int>(record.Type));
      } else {
        action = AmbMakeEventAction(record.Type, record.Disposition, record.Parameters);
        if (!action && record.Type == AMB_ACTION_EXPRESSION) ok = false;
      }
    }
    // Every record yields exactly one entry, built or placeholder, so the list keeps the order and
    // indexes of the configuration.
    if (!action) {
      AmbJson stored = record.Record;
      // A record that carries no JSON of its own is serialized from its fields, so the placeholder
      // still has something to write back.
      if (stored.is_null()) to_json(stored, record);
      action = std::make_shared<cAmbEventPlaceholderAction>(record.Type, record.Disposition, std::move(stored),
                                                            record.Parameters);
    }
    list.Actions.push_back(std::move(action));
  }
  return ok;
}

}  // namespace

// ---- filters, lists, rules ----

bool cAmbEventFilter::Match(const AmbHpiEventRecord& record) {
  // Evaluation happens outside the rule list's lock, so event threads and the periodic thread can
  // reach the same filter together; this mutex lets one evaluation at a time use the expression.
  std::lock_guard<std::mutex> lock(m_Mutex);
  cAmbHpiSensorReadingT value;
  const bool success = m_Expression->EvaluateForEvent(value, record.Event);
  long long logged = 0;
  const bool match = FilterValue(success, value, &logged);
  eal_log(EAL_ZONE_INFO, "cAmbEventFilter::Match: success=%d, result.IsSupported=%d, value=%lld\n", success ? 1 : 0,
          value.Reading().IsSupported ? 1 : 0, logged);
  return match;
}

bool cAmbEventFilter::MatchInPeriodic() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  cAmbHpiSensorReadingT value;
  // A periodic run has no event to offer, so the expression is evaluated without one.
  const bool success = m_Expression->Evaluate(value);
  long long logged = 0;
  const bool match = FilterValue(success, value, &logged);
  eal_log(EAL_ZONE_INFO, "cAmbEventFilter::MatchInPeriodic: success=%d, result.IsSupported=%d, value=%lld\n",
          success ? 1 : 0, value.Reading().IsSupported ? 1 : 0, logged);
  return match;
}

bool cAmbActionList::RemoveAction(int index) {
  if (index < 0 || static_cast<size_t>(index) >= Actions.size()) return false;
  // Later actions move down by one index. A run in progress on a copied vector still holds its own
  // reference to the erased action.
  Actions.erase(Actions.begin() + index);
  return true;
}

bool cAmbActionList::SetAction(int index, std::shared_ptr<cAmbEventAction> action) {
  // Null is refused because UpdateConfig dereferences each entry of a list without testing it.
  if (!action || index < 0 || static_cast<size_t>(index) >= Actions.size()) return false;
  Actions[static_cast<size_t>(index)] = std::move(action);
  return true;
}

bool AmbRunActionList(const cAmbActionList& list, const AmbHpiEventRecord& record) {
  // Iterates over the live list, not a copy, so the list must not change until this returns.
  return AmbRunActions(list.Actions, record);
}

bool AmbRunActions(const std::vector<std::shared_ptr<cAmbEventAction>>& actions, const AmbHpiEventRecord& record) {
  // Starting at false means a leading "run if successful" action is skipped and a leading "run if
  // unsuccessful" one runs. Example: A (unconditional) fails, B (if successful) is skipped, C (if
  // unsuccessful) runs and succeeds; the result is true. A skipped action leaves `last` alone, so
  // C still looks at A.
  bool last = false;
  bool any = false;
  for (const std::shared_ptr<cAmbEventAction>& action : actions) {
    // A placeholder never runs and leaves the last result as it was.
    if (!action || action->IsPlaceholder()) continue;
    const uint32_t disposition = action->Disposition();
    if (disposition == AMB_DISPOSITION_RUN_IF_SUCCESSFUL && !last) continue;
    if (disposition == AMB_DISPOSITION_RUN_IF_UNSUCCESSFUL && last) continue;
    last = action->Run(record);
    eal_log(EAL_ZONE_INFO, "Running action of type %d, result=%d\n", static_cast<int>(action->GetType()),
            last ? 1 : 0);
    if (last) any = true;
  }
  // True when at least one action succeeded, even if the last one failed.
  return any;
}

bool cAmbRule::RunActions(const AmbHpiEventRecord& record) {
  return ActionList ? AmbRunActionList(*ActionList, record) : false;
}

// ---- the rule list ----

cAmbRuleList::cAmbRuleList() { CvWaitForHandler::Instance().Register(&m_Cv); }

cAmbRuleList::~cAmbRuleList() {
  // The handler was given the address of m_Cv, so it is withdrawn before that member is destroyed.
  CvWaitForHandler::Instance().Unregister(&m_Cv);
  // Stop() must have joined the thread before destruction, since the thread uses the members;
  // otherwise the process ends here.
  if (m_Thread.joinable()) std::terminate();
}

// Replaces everything in memory with what the configuration holds. False means at least one
// expression did not build; the rest is loaded all the same.
bool cAmbRuleList::PopulateFromConfig() {
  std::unique_lock<std::shared_mutex> lock(m_Lock);
  m_Rules.clear();
  m_NamedLists.clear();
  // The schedule is keyed by raw rule address, so it has to go together with the rules: a new rule
  // could be allocated at an old address and inherit its time.
  m_Schedule.clear();
  std::vector<cAmbActionListConfig> lists;
  std::vector<cAmbRuleConfig> rules;
  {
    // Copying lets the configuration mutex go before expressions are built. The order is m_Lock
    // first, then this mutex; taking them the other way round elsewhere could deadlock.
    std::lock_guard<std::recursive_mutex> configLock(cAmbConfig::Mutex());
    lists = g_AmbConfig.ActionLists;
    rules = g_AmbConfig.Rules;
  }
  eal_log(EAL_ZONE_INFO, "cAmbRuleList::PopulateFromConfig: %d named action lists, %d rules in config\n",
          static_cast<int>(lists.size()), static_cast<int>(rules.size()));
  bool ok = true;
  // Named lists come first because the rules below look them up by name. Of two lists with the
  // same name, the later one replaces the earlier.
  for (const cAmbActionListConfig& record : lists) {
    auto list = std::make_shared<cAmbActionList>();
    list->Name = record.Name;
    list->Description = record.Description;
    if (!MakeActions(record.Actions, *list)) ok = false;
    m_NamedLists[record.Name] = list;
  }
  bool scheduled = false;
  for (const cAmbRuleConfig& record : rules) {
    auto rule = std::make_shared<cAmbRule>();
    rule->Name = record.Name;
    rule->Description = record.Description;
    rule->Period = record.Period;
    std::unique_ptr<cHpdlExpression> expression = AmbBuildExpression(record.Name, record.EventFilter, false);
    if (!expression) {
      ok = false;
      continue;
    }
    rule->Filter = std::make_shared<cAmbEventFilter>(std::move(expression), record.EventFilter);
    if (!record.ActionListName.empty()) {
      auto named = m_NamedLists.find(record.ActionListName);
      // The list is shared, not copied: editing a named list affects each rule that uses it, and
      // IsNamed recognizes it by this shared pointer.
      if (named != m_NamedLists.end()) rule->ActionList = named->second;
    } else if (!MakeActions(record.Actions, *rule->ActionList)) {
      ok = false;
    }
    m_Rules.push_back(rule);
    if (rule->Period != 0) {
      // The first run comes one full period after loading, not at once: Period 60 gives now plus
      // 60,000,000,000 ns.
      m_Schedule[rule.get()] = SteadyNowNs() + static_cast<int64_t>(rule->Period) * 1000000000LL;
      scheduled = true;
    }
  }
  // Released before the wake-up, because the woken thread needs m_Lock for its pass.
  lock.unlock();
  if (scheduled) {
    std::lock_guard<std::mutex> cvLock(m_CvMutex);
    m_Wake = true;
    m_Cv.notify_all();
  }
  return ok;
}

// The reverse of PopulateFromConfig: builds complete new records from the live objects, then swaps
// them into the configuration and saves them.
bool cAmbRuleList::UpdateConfig() {
  std::vector<cAmbActionListConfig> lists;
  for (const auto& [name, list] : m_NamedLists) {
    cAmbActionListConfig record;
    record.Name = list->Name;
    record.Description = list->Description;
    for (const auto& action : list->Actions) record.Actions.push_back(ActionRecord(*action));
    lists.push_back(std::move(record));
  }
  std::vector<cAmbRuleConfig> rules;
  for (const auto& rule : m_Rules) {
    cAmbRuleConfig record;
    record.Name = rule->Name;
    record.Description = rule->Description;
    record.EventFilter = rule->Filter ? rule->Filter->Text() : std::string();
    record.Period = rule->Period;
    std::string listName;
    // A rule on a named list stores just the name; its actions are saved once, with the list.
    // Other rules store their actions inline.
    if (IsNamed(rule->ActionList, &listName)) {
      record.ActionListName = listName;
    } else if (rule->ActionList) {
      for (const auto& action : rule->ActionList->Actions) record.Actions.push_back(ActionRecord(*action));
    }
    rules.push_back(std::move(record));
  }
  // Held through both saves, so no other holder of this mutex can alter the lists between the swap
  // and the writing.
  std::lock_guard<std::recursive_mutex> configLock(cAmbConfig::Mutex());
  g_AmbConfig.ActionLists = std::move(lists);
  g_AmbConfig.Rules = std::move(rules);
  eal_log(EAL_ZONE_INFO, "cAmbRuleList::UpdateConfig called, %d action lists in the configs\n",
          static_cast<int>(g_AmbConfig.ActionLists.size()));
  const bool listsSaved =
      amb::CfgListSaved(g_AmbConfig.SaveActionLists(), g_AmbConfig.ActionLists.empty(), g_AmbConfig.Directory(),
                        "action_lists");
  eal_log(EAL_ZONE_INFO, "cAmbRuleList::UpdateConfig called, %d rules in the rule configs\n",
          static_cast<int>(g_AmbConfig.Rules.size()));
  const bool rulesSaved =
      amb::CfgListSaved(g_AmbConfig.SaveRules(), g_AmbConfig.Rules.empty(), g_AmbConfig.Directory(), "rules");
  // Both saves have been attempted by now; a failure of the first does not keep the rules from
  // being saved.
  return listsSaved && rulesSaved;
}

bool cAmbRuleList::ProcessEvent(const AmbHpiEventRecord& record) {
  // The matching rules' lists are taken under the shared lock and run
  // without it: an action (a command of the interpreter) may change the
  // rules through the API, which needs the lock exclusively.
  // The actions are copied too: a list may change while they run.
  std::vector<std::pair<std::shared_ptr<cAmbEventFilter>, std::vector<std::shared_ptr<cAmbEventAction>>>> candidates;
  {
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    for (const auto& rule : m_Rules) {
      // Periodic rules belong to the thread, and a rule without a filter can never match.
      if (rule->Period != 0 || !rule->Filter) continue;
      candidates.emplace_back(rule->Filter, rule->ActionList ? rule->ActionList->Actions
                                                             : std::vector<std::shared_ptr<cAmbEventAction>>{});
    }
  }
  bool matched = false;
  for (auto& [filter, actions] : candidates) {
    // Each filter is evaluated just before its own actions, so it sees what the actions of earlier
    // rules have changed.
    if (!filter->Match(record)) continue;
    matched = true;
    AmbRunActions(actions, record);
  }
  // Tells whether a filter matched, whatever the results of the actions.
  return matched;
}

// With duplicate names the first rule in list order is found.
std::shared_ptr<cAmbRule> cAmbRuleList::FindRule(const std::string& name) const {
  for (const auto& rule : m_Rules) {
    if (rule->Name == name) return rule;
  }
  return nullptr;
}

// The index counts only rules that pass the selection. With periods 0, 60, 0 and eventOnly, index
// 1 is the third rule and `last` becomes true. Setting both flags selects nothing. When null is
// returned, `last` is left untouched.
std::shared_ptr<cAmbRule> cAmbRuleList::GetRuleByIndex(uint32_t index, bool eventOnly, bool periodicOnly,
                                                       bool* last) const {
  auto selected = [&](const cAmbRule& rule) {
    if (eventOnly && periodicOnly) return false;
    if (eventOnly) return rule.Period == 0;
    if (periodicOnly) return rule.Period != 0;
    return true;
  };
  uint32_t seen = 0;
  for (size_t i = 0; i < m_Rules.size(); ++i) {
    if (!selected(*m_Rules[i])) continue;
    if (seen++ != index) continue;
    if (last != nullptr) {
      *last = true;
      for (size_t k = i + 1; k < m_Rules.size(); ++k) {
        if (selected(*m_Rules[k])) {
          *last = false;
          break;
        }
      }
    }
    return m_Rules[i];
  }
  return nullptr;
}

// With `named` false, `name` is the name of a rule, and the list returned may still be a named one
// shared with other rules.
std::shared_ptr<cAmbActionList> cAmbRuleList::GetActionList(const std::string& name, bool named) const {
  if (named) {
    auto it = m_NamedLists.find(name);
    return it == m_NamedLists.end() ? nullptr : it->second;
  }
  std::shared_ptr<cAmbRule> rule = FindRule(name);
  return rule ? rule->ActionList : nullptr;
}

bool cAmbRuleList::GetActionListNameByIndex(uint32_t index, std::string& name, bool* last) const {
  if (index >= m_NamedLists.size()) return false;
  // The index follows the container's order, so adding, removing or renaming a list can shift it
  // between calls.
  auto it = std::next(m_NamedLists.begin(), index);
  name = it->first;
  if (last != nullptr) *last = std::next(it) == m_NamedLists.end();
  return true;
}

bool cAmbRuleList::RenameActionList(const std::string& newName, const std::string& oldName) {
  // This also refuses renaming a list to its present name.
  if (m_NamedLists.count(newName) != 0) return false;
  auto it = m_NamedLists.find(oldName);
  if (it == m_NamedLists.end()) return false;
  // Keeps the list alive and reachable after the erase invalidates the iterator. Rules point to
  // the list object, so they follow the rename without being touched.
  std::shared_ptr<cAmbActionList> list = it->second;
  m_NamedLists.erase(it);
  list->Name = newName;
  m_NamedLists[newName] = list;
  return true;
}

bool cAmbRuleList::IsNamed(const std::shared_ptr<cAmbActionList>& list, std::string* name) const {
  if (!list) return false;
  for (const auto& [key, named] : m_NamedLists) {
    // Compares identity, not content: a rule's own list with equal actions does not count as
    // named.
    if (named == list) {
      if (name != nullptr) *name = key;
      return true;
    }
  }
  return false;
}

void cAmbRuleList::AddRule(const std::shared_ptr<cAmbRule>& rule) {
  if (!rule) return;
  m_Rules.push_back(rule);
  if (rule->Period != 0) {
    m_Schedule[rule.get()] = SteadyNowNs() + static_cast<int64_t>(rule->Period) * 1000000000LL;
    std::lock_guard<std::mutex> cvLock(m_CvMutex);
    // The flag is needed besides the notification: if the thread is in the middle of a pass,
    // nobody is waiting on m_Cv and the notification alone would be lost.
    m_Wake = true;
    m_Cv.notify_all();
  }
}

void cAmbRuleList::RemoveRule(const std::shared_ptr<cAmbRule>& rule) {
  std::erase(m_Rules, rule);
  // The thread needs no wake-up here: at worst it wakes at the removed rule's time, finds nothing
  // due and works out a new wait.
  m_Schedule.erase(rule.get());
}

// ---- periodic rules ----

bool cAmbRuleList::Start() {
  if (m_Thread.joinable()) return false;
  {
    std::lock_guard<std::mutex> cvLock(m_CvMutex);
    // Clears the request left by an earlier Stop(), so the thread can be started again.
    m_Stop = false;
  }
  m_Thread = std::thread(&cAmbRuleList::PeriodicThread, this);
  return true;
}

void cAmbRuleList::Stop() {
  {
    std::lock_guard<std::mutex> cvLock(m_CvMutex);
    m_Stop = true;
    m_Cv.notify_all();
  }
  // Waits for a pass in progress to finish. Calling this with m_Lock held could deadlock, as the
  // pass takes that lock, and a rule's action must not call it from the periodic thread, which
  // cannot join itself.
  if (m_Thread.joinable()) m_Thread.join();
}

// Runs the due rules once and returns the earliest next run in steady-clock nanoseconds, or 0 when
// no periodic rule is scheduled.
int64_t cAmbRuleList::RunPeriodic() {
  // Due rules are taken under the shared lock; their filters and actions run
  // without it; the lock is taken again to set the next runs, and a rule
  // removed meanwhile is skipped.
  struct Due {
    std::shared_ptr<cAmbRule> rule;
    std::shared_ptr<cAmbEventFilter> filter;
    std::vector<std::shared_ptr<cAmbEventAction>> actions;
  };
  std::vector<Due> due;
  {
    std::shared_lock<std::shared_mutex> lock(m_Lock);
    const int64_t now = SteadyNowNs();
    for (const auto& rule : m_Rules) {
      if (rule->Period == 0) continue;
      auto it = m_Schedule.find(rule.get());
      if (it == m_Schedule.end() || now < it->second) continue;
      due.push_back({rule, rule->Filter,
                     rule->ActionList ? rule->ActionList->Actions : std::vector<std::shared_ptr<cAmbEventAction>>{}});
    }
  }
  for (const Due& d : due) {
    eal_log(EAL_ZONE_INFO, "Running expression %p\n", static_cast<const void*>(d.filter.get()));
    if (d.filter && d.filter->MatchInPeriodic()) {
      AmbHpiEventRecord record{};
      // Actions expect an event record, so a periodic run gives them a made-up informational one.
      MakeHpiSwEvent(record.Event, SAHPI_HPIE_OTHER, SAHPI_INFORMATIONAL, 10000, "Periodic event");
      AmbRunActions(d.actions, record);
    }
  }
  std::unique_lock<std::shared_mutex> lock(m_Lock);  // the schedule changes
  int64_t result = 0;
  // The next run counts from the end of the whole pass, so slow actions cannot pile up overdue
  // runs. Example: with a period of 10 s, due at 100 s and the pass done at 103 s, the next run is
  // at 113 s.
  const int64_t after = SteadyNowNs();
  for (const Due& d : due) {
    auto it = m_Schedule.find(d.rule.get());
    // `due` still owns the rule, so its address cannot have been reused and finding it in the
    // schedule means the same rule.
    if (it == m_Schedule.end() || std::find(m_Rules.begin(), m_Rules.end(), d.rule) == m_Rules.end()) continue;
    it->second = after + static_cast<int64_t>(d.rule->Period) * 1000000000LL;
  }
  for (const auto& rule : m_Rules) {
    if (rule->Period == 0) continue;
    auto it = m_Schedule.find(rule.get());
    if (it == m_Schedule.end()) continue;
    // Here 0 means "none found yet"; times of 113 s and 105 s give 105 s.
    if (result == 0 || it->second < result) result = it->second;
  }
  return result;
}

void cAmbRuleList::PeriodicThread() {
  for (;;) {
    {
      std::lock_guard<std::mutex> cvLock(m_CvMutex);
      if (m_Stop) return;
      // Cleared before the pass, not after: a rule added during the pass sets it again, and the
      // test below then sees it.
      m_Wake = false;
    }
    // Called without m_CvMutex. AddRule takes that mutex while its caller holds m_Lock, so holding
    // it here while RunPeriodic waits for m_Lock could deadlock.
    const int64_t next = RunPeriodic();
    eal_log(EAL_ZONE_VERBOSE, "cAmbRuleList::PeriodicThread: RunPeriodic returns %ld\n",
            static_cast<long>(next / 1000000));
    std::unique_lock<std::mutex> cvLock(m_CvMutex);
    // The stop flag is tested under the mutex the wait releases, so a stop
    // request cannot slip in between.
    // A rule added since the pass (m_Wake) is looked at at once.
    if (m_Stop) return;
    if (m_Wake) continue;
    if (next == 0) {
      // Nothing is scheduled, so only a new periodic rule, a reload or a stop needs to end this
      // wait.
      m_Cv.wait(cvLock);
    } else {
      const int64_t wait = next - SteadyNowNs();
      // Waking early is harmless: the next pass finds nothing due and computes the wait again. A
      // time already past skips the wait.
      if (wait > 0) m_Cv.wait_for(cvLock, std::chrono::nanoseconds(wait));
    }
  }
}

cAmbRuleList& AmbRuleList() {
  // Built on the first call, which C++ makes thread-safe, and destroyed at process exit, so Stop()
  // has to come before that.
  static cAmbRuleList rules;
  return rules;
}
