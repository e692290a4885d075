// User rules: event filters and periodic expressions, their action lists
// (anonymous, or named and shared), the periodic-rule thread, and the
// "rules" and "action_lists" sections they persist in.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/eal_condvar.h"
#include "controller/events/event_actions.h"

struct AmbHpiEventRecord;

class cAmbEventFilter {
 public:
  cAmbEventFilter(std::unique_ptr<cHpdlExpression> expression, std::string text)
      : m_Expression(std::move(expression)), m_Text(std::move(text)) {}
  bool Match(const AmbHpiEventRecord& record);
  bool MatchInPeriodic();
  const std::string& Text() const { return m_Text; }
  cHpdlExpression& Expression() { return *m_Expression; }
  std::mutex& Mutex() { return m_Mutex; }

 private:
  std::mutex m_Mutex;  // evaluation is not re-entrant
  std::unique_ptr<cHpdlExpression> m_Expression;
  std::string m_Text;
};

class cAmbActionList {
 public:
  std::string Name;
  std::string Description;
  std::vector<std::shared_ptr<cAmbEventAction>> Actions;

  bool RemoveAction(int index);
  bool SetAction(int index, std::shared_ptr<cAmbEventAction> action);
};

class cAmbRule {
 public:
  virtual ~cAmbRule() = default;
  std::string Name;
  std::string Description;
  std::shared_ptr<cAmbEventFilter> Filter;
  std::shared_ptr<cAmbActionList> ActionList = std::make_shared<cAmbActionList>();
  uint32_t Period = 0;

  // Caller holds the rule list's lock.
  bool RunActions(const AmbHpiEventRecord& record);
};

// Runs the actions of a list with the dispositions; true when any succeeded.
bool AmbRunActions(const std::vector<std::shared_ptr<cAmbEventAction>>& actions, const AmbHpiEventRecord& record);
bool AmbRunActionList(const cAmbActionList& list, const AmbHpiEventRecord& record);

class cAmbRuleList {
 public:
  cAmbRuleList();
  ~cAmbRuleList();
  cAmbRuleList(const cAmbRuleList&) = delete;
  cAmbRuleList& operator=(const cAmbRuleList&) = delete;

  // Rebuilds everything from the configuration; false when an expression
  // did not build. Takes the lock itself.
  bool PopulateFromConfig();
  // Writes both sections; false only when a file could not be written.
  // Caller holds the lock.
  bool UpdateConfig();
  // Runs the actions of every event rule whose filter matches; true when any
  // matched. Takes the lock itself, and runs the actions without it.
  bool ProcessEvent(const AmbHpiEventRecord& record);
  // Starts (false when running), and stops and joins, the periodic thread.
  bool Start();
  void Stop();

  // The lock the API services take: exclusive for changes, shared for reads.
  std::shared_mutex& Lock() { return m_Lock; }

  // Caller holds the lock (exclusive for the changing ones).
  void AddRule(const std::shared_ptr<cAmbRule>& rule);
  void RemoveRule(const std::shared_ptr<cAmbRule>& rule);
  std::shared_ptr<cAmbRule> FindRule(const std::string& name) const;
  std::shared_ptr<cAmbRule> GetRuleByIndex(uint32_t index, bool eventOnly, bool periodicOnly, bool* last) const;
  std::shared_ptr<cAmbActionList> GetActionList(const std::string& name, bool named) const;
  bool GetActionListNameByIndex(uint32_t index, std::string& name, bool* last) const;
  bool RenameActionList(const std::string& newName, const std::string& oldName);
  std::map<std::string, std::shared_ptr<cAmbActionList>>& NamedLists() { return m_NamedLists; }
  // True when some named list is `list` (its name into `name`).
  bool IsNamed(const std::shared_ptr<cAmbActionList>& list, std::string* name = nullptr) const;
  size_t RuleCount() const { return m_Rules.size(); }

 private:
  void PeriodicThread();
  // Runs the due periodic rules; the earliest next run time (0: none).
  int64_t RunPeriodic();

  std::shared_mutex m_Lock;
  std::vector<std::shared_ptr<cAmbRule>> m_Rules;
  std::map<std::string, std::shared_ptr<cAmbActionList>> m_NamedLists;
  // Next run (steady-clock ns) of each periodic rule. Read and written by
  // the periodic thread under the shared lock (no other reader holds it
  // shared), by the others under the exclusive lock.
  std::map<const cAmbRule*, int64_t> m_Schedule;
  std::mutex m_CvMutex;
  condition_variable_with_handler m_Cv;
  bool m_Stop = false;  // guarded by m_CvMutex
  bool m_Wake = false;  // a schedule changed; guarded by m_CvMutex
  std::thread m_Thread;
};

// The controller's one rule list.
cAmbRuleList& AmbRuleList();
