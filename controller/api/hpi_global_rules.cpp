// Rule, action and action-list calls (150-158, 404, 405, 437-446, 449, 450,
// 452). Expressions and actions are made before the rule list is locked;
// every change holds the lock exclusively up to the save of both sections.
#include <mutex>
#include <shared_mutex>

#include "common/eal_log.h"
#include "controller/api/hpi_global.h"
#include "controller/events/event_actions.h"
#include "controller/events/rule_list.h"

namespace {

// Each changing call and both verification calls test this bit before looking at their arguments;
// the calls that only read leave their session id unused.
constexpr uint64_t kPrivChangeEvents = 0x20;  // ch_evnt
// Returned as the next entry when a walk has reached its end. Fed back into ActionGet as a number
// it turns into index -1, which is refused as not present.
constexpr SaHpiUint32T kLastEntry = 0xFFFFFFFF;

// A text argument: present, of the text type, and one the rule sections can
// store (a text they cannot hold would make every later save fail).
bool ArgText(const SaHpiTextBufferT* buffer, std::string& out) {
  // The null test comes first because the two tests after it read the buffer. On false, out keeps
  // its old value, so callers must return before using it.
  if (buffer == nullptr || buffer->DataType != SAHPI_TL_TYPE_TEXT || !cAmbHpiGlobal::StorableText(buffer)) return false;
  out = cAmbHpiGlobal::TextOf(*buffer);
  return true;
}

// The answer of a change once it is in memory: it stays there when the
// sections cannot be written, and the caller learns of it.
SaErrorT Saved(cAmbRuleList& rules) { return rules.UpdateConfig() ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR; }

// Accepts dispositions 0 to 2 and types 0 to 8; both are unsigned, so only the upper ends need a
// test. A null result covers a number out of range as well as a factory that made nothing, and
// callers answer either with SA_ERR_HPI_INVALID_PARAMS. Mind the order: the factory takes the type
// first and the disposition second, the reverse of this function.
std::shared_ptr<cAmbEventAction> MakeAction(SaHpiUint32T disposition, SaHpiUint32T type, const std::string& text) {
  if (disposition > 2 || type > 8) return nullptr;
  return AmbMakeEventAction(type, disposition, text, true);
}

// Builds a temporary mail action from the parameter text just to log how it splits into
// recipients, subject and body. Types other than 3 are left alone, and the temporary never reaches
// an action list.
void LogMailParts(SaHpiUint32T type, const std::string& text) {
  if (type != 3) return;
  cAmbEventSendMailAction mail(0, text);
  eal_log(EAL_ZONE_INFO, "Recipients: %s\n", mail.Recipients().c_str());
  eal_log(EAL_ZONE_INFO, "Subject: %s\n", mail.Subject().c_str());
  eal_log(EAL_ZONE_INFO, "Body: %s\n", mail.Body().c_str());
}

}  // namespace

// Creates a rule, or replaces the filter of the one that already has this name. Event filters and
// periodic expressions share one name space and differ by Period alone: 0 is an event filter,
// anything else a periodic expression.
SaErrorT cAmbHpiGlobal::CreateRule(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name,
                                   const SaHpiTextBufferT* Expression, SaHpiUint32T Period, bool Periodic) {
  if (!HasPrivilege(SessionId, kPrivChangeEvents)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::string name, text;
  // A periodic expression with period 0 has to be refused, since once stored it could not be told
  // from an event filter.
  if (!ArgText(Name, name) || !ArgText(Expression, text) || (Periodic && Period == 0)) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  // The expression is built from the caller's text before anything is changed, so a text that
  // yields none leaves an existing rule of this name as it was.
  std::unique_ptr<cHpdlExpression> expression = AmbBuildExpression(name, text, true);
  if (!expression) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_RuleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  std::unique_lock<std::shared_mutex> lock(m_RuleList->Lock());
  std::shared_ptr<cAmbRule> rule = m_RuleList->FindRule(name);
  // An update may change the expression but not the kind or the period. If the stored rule has
  // period 60, a periodic call with 60 goes on, while one with 30, or an event filter call
  // (compared as 0), ends here; the rule has to be removed and created anew. The sections are
  // still written on this path, and the result of that write does not affect the answer.
  if (rule && rule->Period != (Periodic ? Period : 0)) {
    m_RuleList->UpdateConfig();
    return SA_ERR_HPI_INVALID_STATE;
  }
  // The expression moves into the filter, so the local pointer is empty from here on. The source
  // text goes in with it, because the reading calls answer with the filter's text.
  auto filter = std::make_shared<cAmbEventFilter>(std::move(expression), text);
  if (rule) {
    // Only the filter pointer is swapped. The rule object stays the same and keeps its action
    // list, and whoever still shares the old filter holds a complete object until letting go of
    // it.
    rule->Filter = filter;
    eal_log(EAL_ZONE_INFO, "Updated the rule with name %s\n", name.c_str());
  } else {
    rule = std::make_shared<cAmbRule>();
    rule->Name = name;
    rule->Filter = filter;
    rule->Period = Periodic ? Period : 0;
    // Name, filter and period are set before the rule enters the list, so the list does not
    // receive a half-filled rule.
    m_RuleList->AddRule(rule);
    eal_log(EAL_ZONE_INFO, "Added a new rule with name %s\n", name.c_str());
  }
  return Saved(*m_RuleList);
}

// Passes period 0 and Periodic false, the pair that marks an event filter.
SaErrorT cAmbHpiGlobal::ambHpiEventFilterCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                const SaHpiTextBufferT* In2) {
  return CreateRule(SessionId, In1, In2, 0, false);
}

SaErrorT cAmbHpiGlobal::ambHpiPeriodicExpressionCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                       const SaHpiTextBufferT* In2, SaHpiUint32T In3) {
  return CreateRule(SessionId, In1, In2, In3, true);
}

// Looks a rule up by name whatever its kind, so it also answers for periodic expressions. Out2 is
// optional; a caller who passes it can tell the kinds apart, as an event filter gives 0.
SaErrorT cAmbHpiGlobal::ambHpiEventFilterGet(SaHpiSessionIdT, const SaHpiTextBufferT* In1, SaHpiTextBufferT* Out1,
                                             SaHpiUint32T* Out2) {
  std::string name;
  if (!ArgText(In1, name) || Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_RuleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  std::shared_lock<std::shared_mutex> lock(m_RuleList->Lock());
  std::shared_ptr<cAmbRule> rule = m_RuleList->FindRule(name);
  if (!rule) return SA_ERR_HPI_NOT_PRESENT;
  // A rule without a filter answers with an empty text and not with an error.
  SetText(Out1, rule->Filter ? rule->Filter->Text() : std::string());
  if (Out2 != nullptr) *Out2 = rule->Period;
  return SA_OK;
}

// One step of a walk by position: the caller starts at 0 and passes the returned NextEntry until
// it gets kLastEntry. With three matching rules, entry 0 returns 1, entry 1 returns 2 and entry 2
// returns kLastEntry. The lock lasts for one step only, so a rule added or removed between two
// steps can shift the positions, and the walk may then skip or repeat a rule.
SaErrorT cAmbHpiGlobal::RuleGetNext(SaHpiUint32T Entry, bool Periodic, SaHpiUint32T* NextEntry,
                                    SaHpiTextBufferT* Name, SaHpiTextBufferT* Expression, SaHpiUint32T* Period) {
  if (NextEntry == nullptr || Name == nullptr || Expression == nullptr || (Periodic && Period == nullptr)) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  if (m_RuleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  std::shared_lock<std::shared_mutex> lock(m_RuleList->Lock());
  // Starts as true so that the walk ends, and does not run on, should the lookup leave it unset.
  bool last = true;
  // The two flags are always opposites here, so a walk asks for one kind of rule.
  // ambHpiNamedActionListRemove passes false for both to go through the rules without picking a
  // kind.
  std::shared_ptr<cAmbRule> rule = m_RuleList->GetRuleByIndex(Entry, !Periodic, Periodic, &last);
  if (!rule) return SA_ERR_HPI_NOT_PRESENT;
  *NextEntry = last ? kLastEntry : Entry + 1;
  SetText(Name, rule->Name);
  SetText(Expression, rule->Filter ? rule->Filter->Text() : std::string());
  // Period is null when called for event filters; the periodic call has been checked above to
  // supply it.
  if (Period != nullptr) *Period = rule->Period;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiEventFilterGetNext(SaHpiSessionIdT, SaHpiUint32T In1, SaHpiUint32T* Out1,
                                                 SaHpiTextBufferT* Out2, SaHpiTextBufferT* Out3) {
  return RuleGetNext(In1, false, Out1, Out2, Out3, nullptr);
}

SaErrorT cAmbHpiGlobal::ambHpiPeriodicExpressionGetNext(SaHpiSessionIdT, SaHpiUint32T In1, SaHpiUint32T* Out1,
                                                        SaHpiTextBufferT* Out2, SaHpiTextBufferT* Out3,
                                                        SaHpiUint32T* Out4) {
  return RuleGetNext(In1, true, Out1, Out2, Out3, Out4);
}

// Removes by name alone, so it serves event filters and periodic expressions alike.
SaErrorT cAmbHpiGlobal::ambHpiEventFilterRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1) {
  if (!HasPrivilege(SessionId, kPrivChangeEvents)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::string name;
  if (!ArgText(In1, name)) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_RuleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  std::unique_lock<std::shared_mutex> lock(m_RuleList->Lock());
  std::shared_ptr<cAmbRule> rule = m_RuleList->FindRule(name);
  if (!rule) {
    eal_log(EAL_ZONE_ERROR, "Rule %s not found!\n", name.c_str());
    return SA_ERR_HPI_NOT_PRESENT;
  }
  // The local shared pointer keeps the rule alive until this call returns, even after the list has
  // dropped it.
  m_RuleList->RemoveRule(rule);
  eal_log(EAL_ZONE_INFO, "Rule %s removed\n", name.c_str());
  return Saved(*m_RuleList);
}

// ---- actions of a rule's list or of a named list ----

SaErrorT cAmbHpiGlobal::ActionAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name, bool Named,
                                  SaHpiUint32T Disposition, SaHpiUint32T Type, const SaHpiTextBufferT* Parameters,
                                  SaHpiUint32T* Number) {
  if (!HasPrivilege(SessionId, kPrivChangeEvents)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::string name, text;
  // The disposition is tested here although MakeAction tests it too, so a bad one is reported as a
  // bad parameter even when there is no rule list. A bad type is found only by MakeAction, after
  // the rule list check.
  if (!ArgText(Name, name) || !ArgText(Parameters, text) || Number == nullptr || Disposition > 2) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  if (m_RuleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  // Parsing the parameters needs nothing from the list, so it stays outside the lock, and a
  // refused action changes nothing.
  std::shared_ptr<cAmbEventAction> action = MakeAction(Disposition, Type, text);
  if (!action) return SA_ERR_HPI_INVALID_PARAMS;
  std::unique_lock<std::shared_mutex> lock(m_RuleList->Lock());
  // Named decides how the name is read: true looks for a named list, false for a rule whose own
  // list is wanted. A rule may point to a named list, and then a change made through the rule is a
  // change to that shared list.
  std::shared_ptr<cAmbActionList> list = m_RuleList->GetActionList(name, Named);
  if (!list) {
    if (Named) {
      eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiNamedActionListActionAdd: no action list with name %s\n",
              name.c_str());
    } else {
      eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiEventActionAdd: no rule with name %s\n", name.c_str());
    }
    return SA_ERR_HPI_NOT_PRESENT;
  }
  // Appending leaves the numbers of the existing actions as they are. In a list of three the new
  // action becomes number 3, which is the size of 4 less one.
  list->Actions.push_back(action);
  *Number = static_cast<SaHpiUint32T>(list->Actions.size() - 1);
  // The result is kept until the log line is out. If the write fails, the action is still in the
  // list and Number is already set, so the caller can address it despite the error.
  const SaErrorT rv = Saved(*m_RuleList);
  if (Named) {
    eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiNamedActionListActionAdd: Added action #%d for the action list %s\n",
            static_cast<int>(*Number), name.c_str());
  } else {
    eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiEventActionAdd: Added action #%d for the rule %s\n",
            static_cast<int>(*Number), name.c_str());
  }
  return rv;
}

// Reads one action and gives the number of the one after it, so a caller can go through a list
// from 0 on. The four outputs are written only on success.
SaErrorT cAmbHpiGlobal::ActionGet(const SaHpiTextBufferT* Name, bool Named, SaHpiUint32T Number,
                                  SaHpiUint32T* Next, SaHpiUint32T* Disposition, SaHpiUint32T* Type,
                                  SaHpiTextBufferT* Parameters) {
  std::string name;
  if (!ArgText(Name, name) || Next == nullptr || Disposition == nullptr || Type == nullptr ||
      Parameters == nullptr) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  if (m_RuleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  std::shared_lock<std::shared_mutex> lock(m_RuleList->Lock());
  std::shared_ptr<cAmbActionList> list = m_RuleList->GetActionList(name, Named);
  // Numbers from 0x80000000 up become negative here, which is why the range test below also checks
  // for less than 0. The signed value also suits the %d in the log lines.
  const int index = static_cast<int>(Number);
  if (!list) {
    if (Named) {
      eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiNamedActionListActionGet: no action list with name %s\n",
              name.c_str());
    } else {
      eal_log(EAL_ZONE_INFO, "ambHpiEventActionGet: no rule with name %s\n", name.c_str());
    }
    return SA_ERR_HPI_NOT_PRESENT;
  }
  // The sign is tested before the cast to size_t, where a negative index would turn into a huge
  // one. An empty list refuses index 0 as well.
  if (index < 0 || static_cast<size_t>(index) >= list->Actions.size()) {
    if (Named) {
      eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiNamedActionListActionGet: no action #%d in the action list %s\n",
              index, name.c_str());
    } else {
      eal_log(EAL_ZONE_INFO, "ambHpiEventActionGet: no action #%d in the rule %s\n", index, name.c_str());
    }
    return SA_ERR_HPI_NOT_PRESENT;
  }
  // The reference stays valid because the shared lock keeps changing calls out until this function
  // returns. In a list of three, number 1 gives 2 as the next and number 2 gives kLastEntry.
  const cAmbEventAction& action = *list->Actions[static_cast<size_t>(index)];
  if (Named) {
    eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiNamedActionListActionGet: Got action #%d for the action list %s\n",
            index, name.c_str());
  } else {
    eal_log(EAL_ZONE_INFO, "ambHpiEventActionGet: Got action #%d for the rule %s\n", index, name.c_str());
  }
  *Next = static_cast<size_t>(index) + 1 < list->Actions.size() ? Number + 1 : kLastEntry;
  *Disposition = action.Disposition();
  *Type = action.GetType();
  SetText(Parameters, action.GetParameterText());
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ActionRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name, bool Named,
                                     SaHpiUint32T Number) {
  if (!HasPrivilege(SessionId, kPrivChangeEvents)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::string name;
  if (!ArgText(Name, name)) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_RuleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  std::unique_lock<std::shared_mutex> lock(m_RuleList->Lock());
  std::shared_ptr<cAmbActionList> list = m_RuleList->GetActionList(name, Named);
  const int index = static_cast<int>(Number);
  if (!list) {
    if (Named) {
      eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::ambHpiNamedActionListActionRemove: Action List %s not found!\n",
              name.c_str());
    } else {
      eal_log(EAL_ZONE_ERROR, "ambHpiEventActionRemove: Rule %s not found!\n", name.c_str());
    }
    return SA_ERR_HPI_NOT_PRESENT;
  }
  // The index is handed on without a range test here; false from RemoveAction is what tells of a
  // number that is not in the list. Nothing is saved in that case.
  if (!list->RemoveAction(index)) {
    if (Named) {
      eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::ambHpiNamedActionListActionRemove: Action %d not found in action list %s\n",
              index, name.c_str());
    } else {
      eal_log(EAL_ZONE_ERROR, "ambHpiEventActionRemove: Action %d not found in rule %s\n", index, name.c_str());
    }
    return SA_ERR_HPI_NOT_PRESENT;
  }
  if (Named) {
    eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiNamedActionListActionRemove: Action %d removed in action list %s\n",
            index, name.c_str());
  } else {
    eal_log(EAL_ZONE_INFO, "ambHpiEventActionRemove: Action %d removed in rule %s\n", index, name.c_str());
  }
  return Saved(*m_RuleList);
}

SaErrorT cAmbHpiGlobal::ActionSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Name, bool Named,
                                  SaHpiUint32T Number, SaHpiUint32T Disposition, SaHpiUint32T Type,
                                  const SaHpiTextBufferT* Parameters) {
  if (!HasPrivilege(SessionId, kPrivChangeEvents)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::string name, text;
  // Both texts and the disposition are checked before the rule list, in the same order as in
  // ActionAdd.
  if (!ArgText(Name, name) || !ArgText(Parameters, text) || Disposition > 2) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_RuleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  // Runs before the action is made and before the list is looked up, so the mail parts are logged
  // even if the call is refused later, for instance for an unknown rule.
  LogMailParts(Type, text);
  std::shared_ptr<cAmbEventAction> action = MakeAction(Disposition, Type, text);
  if (!action) return SA_ERR_HPI_INVALID_PARAMS;
  std::unique_lock<std::shared_mutex> lock(m_RuleList->Lock());
  std::shared_ptr<cAmbActionList> list = m_RuleList->GetActionList(name, Named);
  const int index = static_cast<int>(Number);
  if (!list) {
    if (Named) {
      eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiNamedActionListActionSet: no action list with name %s\n",
              name.c_str());
    } else {
      eal_log(EAL_ZONE_INFO, "ambHpiEventActionSet: no rule with name %s\n", name.c_str());
    }
    return SA_ERR_HPI_NOT_PRESENT;
  }
  // Puts a whole new action in the place of the old one, so type, disposition and parameters
  // change together and the number stays the same.
  if (!list->SetAction(index, action)) {
    if (Named) {
      eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiNamedActionListActionSet: no action #%d in the action list %s\n",
              index, name.c_str());
    } else {
      eal_log(EAL_ZONE_INFO, "ambHpiEventActionSet: no action #%d in the rule %s\n", index, name.c_str());
    }
    return SA_ERR_HPI_NOT_PRESENT;
  }
  if (Named) {
    eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiNamedActionListActionSet: Updated action #%d for the action list %s\n",
            index, name.c_str());
  } else {
    eal_log(EAL_ZONE_INFO, "ambHpiEventActionSet: Updated action #%d for the rule %s\n", index, name.c_str());
  }
  return Saved(*m_RuleList);
}

// False makes In1 a rule name. In2 is the disposition and In3 the type, because a new action has
// no number yet.
SaErrorT cAmbHpiGlobal::ambHpiEventActionAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2,
                                             SaHpiUint32T In3, const SaHpiTextBufferT* In4, SaHpiUint32T* Out1) {
  return ActionAdd(SessionId, In1, false, In2, In3, In4, Out1);
}

SaErrorT cAmbHpiGlobal::ambHpiEventActionGet(SaHpiSessionIdT, const SaHpiTextBufferT* In1, SaHpiUint32T In2,
                                             SaHpiUint32T* Out1, SaHpiUint32T* Out2, SaHpiUint32T* Out3,
                                             SaHpiTextBufferT* Out4) {
  return ActionGet(In1, false, In2, Out1, Out2, Out3, Out4);
}

SaErrorT cAmbHpiGlobal::ambHpiEventActionRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                SaHpiUint32T In2) {
  return ActionRemove(SessionId, In1, false, In2);
}

// In2 is the action number here, which moves disposition and type on to In3 and In4, one place
// later than in the add call.
SaErrorT cAmbHpiGlobal::ambHpiEventActionSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1, SaHpiUint32T In2,
                                             SaHpiUint32T In3, SaHpiUint32T In4, const SaHpiTextBufferT* In5) {
  return ActionSet(SessionId, In1, false, In2, In3, In4, In5);
}

// True makes In1 the name of a named list; otherwise this is the same path as for a rule's list.
SaErrorT cAmbHpiGlobal::ambHpiNamedActionListActionAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                       SaHpiUint32T In2, SaHpiUint32T In3,
                                                       const SaHpiTextBufferT* In4, SaHpiUint32T* Out1) {
  return ActionAdd(SessionId, In1, true, In2, In3, In4, Out1);
}

SaErrorT cAmbHpiGlobal::ambHpiNamedActionListActionGet(SaHpiSessionIdT, const SaHpiTextBufferT* In1, SaHpiUint32T In2,
                                                       SaHpiUint32T* Out1, SaHpiUint32T* Out2, SaHpiUint32T* Out3,
                                                       SaHpiTextBufferT* Out4) {
  return ActionGet(In1, true, In2, Out1, Out2, Out3, Out4);
}

SaErrorT cAmbHpiGlobal::ambHpiNamedActionListActionRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                          SaHpiUint32T In2) {
  return ActionRemove(SessionId, In1, true, In2);
}

SaErrorT cAmbHpiGlobal::ambHpiNamedActionListActionSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                       SaHpiUint32T In2, SaHpiUint32T In3, SaHpiUint32T In4,
                                                       const SaHpiTextBufferT* In5) {
  return ActionSet(SessionId, In1, true, In2, In3, In4, In5);
}

// ---- named lists ----

SaErrorT cAmbHpiGlobal::ambHpiNamedActionListCreate(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1) {
  if (!HasPrivilege(SessionId, kPrivChangeEvents)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::string name;
  if (!ArgText(In1, name)) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_RuleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  std::unique_lock<std::shared_mutex> lock(m_RuleList->Lock());
  auto& lists = m_RuleList->NamedLists();
  // A name that is taken leaves the existing list untouched and answers SA_ERR_HPI_INVALID_STATE,
  // whereas ambHpiEventActionListConvertToNamed answers SA_ERR_HPI_DUPLICATE for the same clash.
  // The sections are written here too, with the result left aside.
  if (lists.count(name) != 0) {
    m_RuleList->UpdateConfig();
    return SA_ERR_HPI_INVALID_STATE;
  }
  auto list = std::make_shared<cAmbActionList>();
  // The list's own name and its key in the map must agree, so both are set from the same string.
  // The list belongs to no rule until ambHpiEventActionListSetNamed assigns it.
  list->Name = name;
  lists[name] = list;
  eal_log(EAL_ZONE_INFO, "Added a new action list with name %s\n", name.c_str());
  return Saved(*m_RuleList);
}

SaErrorT cAmbHpiGlobal::ambHpiNamedActionListRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1) {
  if (!HasPrivilege(SessionId, kPrivChangeEvents)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::string name;
  if (!ArgText(In1, name)) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_RuleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  std::unique_lock<std::shared_mutex> lock(m_RuleList->Lock());
  auto& lists = m_RuleList->NamedLists();
  auto it = lists.find(name);
  if (it == lists.end()) {
    eal_log(EAL_ZONE_ERROR, "Action list %s not found!\n", name.c_str());
    return SA_ERR_HPI_NOT_PRESENT;
  }
  // A list in use may not go, or a rule would keep a list that its name no longer leads to. The
  // loop asks for rules by position until none is returned: with two rules it looks at 0 and 1 and
  // stops at 2. The comparison is by object and not by name, so it finds exactly the rules that
  // share this list.
  for (uint32_t i = 0;; ++i) {
    std::shared_ptr<cAmbRule> rule = m_RuleList->GetRuleByIndex(i, false, false, nullptr);
    if (!rule) break;
    if (rule->ActionList == it->second) return SA_ERR_HPI_BUSY;
  }
  // The iterator is dead after this, so the log line uses the local name.
  lists.erase(it);
  eal_log(EAL_ZONE_INFO, "Action list %s removed\n", name.c_str());
  return Saved(*m_RuleList);
}

SaErrorT cAmbHpiGlobal::ambHpiNamedActionListGetNext(SaHpiSessionIdT, SaHpiUint32T In1, SaHpiUint32T* Out1,
                                                     SaHpiTextBufferT* Out2) {
  if (Out1 == nullptr || Out2 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_RuleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  std::shared_lock<std::shared_mutex> lock(m_RuleList->Lock());
  std::string name;
  bool last = true;
  // Same stepping as in RuleGetNext: with two lists, entry 0 returns 1 and entry 1 returns
  // kLastEntry. An entry past the end, or an empty map, is not present.
  if (!m_RuleList->GetActionListNameByIndex(In1, name, &last)) return SA_ERR_HPI_NOT_PRESENT;
  *Out1 = last ? kLastEntry : In1 + 1;
  SetText(Out2, name);
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiEventActionListNameGet(SaHpiSessionIdT, const SaHpiTextBufferT* In1,
                                                     SaHpiTextBufferT* Out1) {
  std::string name;
  if (!ArgText(In1, name) || Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_RuleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  std::shared_lock<std::shared_mutex> lock(m_RuleList->Lock());
  std::shared_ptr<cAmbRule> rule = m_RuleList->FindRule(name);
  std::string listName;
  // An unknown rule and a rule with an anonymous list give the same answer, so a caller cannot
  // tell them apart from this error alone.
  if (!rule || !m_RuleList->IsNamed(rule->ActionList, &listName)) return SA_ERR_HPI_NOT_PRESENT;
  SetText(Out1, listName);
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiEventActionListSetNamed(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                      const SaHpiTextBufferT* In2) {
  if (!HasPrivilege(SessionId, kPrivChangeEvents)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::string ruleName, listName;
  if (!ArgText(In1, ruleName) || !ArgText(In2, listName)) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_RuleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  std::unique_lock<std::shared_mutex> lock(m_RuleList->Lock());
  std::shared_ptr<cAmbRule> rule = m_RuleList->FindRule(ruleName);
  std::shared_ptr<cAmbActionList> list = m_RuleList->GetActionList(listName, true);
  // Both lookups are done first and share one error, so the rule keeps its old list unless both
  // names are found.
  if (!rule || !list) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::ambHpiEventActionListSetNamed: Action list %s or rule %s not found!\n",
            listName.c_str(), ruleName.c_str());
    return SA_ERR_HPI_NOT_PRESENT;
  }
  // The rule shares the list and gets no copy, so later changes to the list reach each rule that
  // points to it. The rule's former list loses this reference; an anonymous one that nobody else
  // holds disappears together with its actions.
  rule->ActionList = list;
  eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiEventActionListSetNamed: Action list %s assigned to rule %s\n",
          listName.c_str(), ruleName.c_str());
  return Saved(*m_RuleList);
}

SaErrorT cAmbHpiGlobal::ambHpiEventActionListSetAnonymous(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1) {
  if (!HasPrivilege(SessionId, kPrivChangeEvents)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::string ruleName;
  if (!ArgText(In1, ruleName)) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_RuleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  std::unique_lock<std::shared_mutex> lock(m_RuleList->Lock());
  std::shared_ptr<cAmbRule> rule = m_RuleList->FindRule(ruleName);
  if (!rule) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::ambHpiEventActionListSetAnonymous: rule %s not found!\n",
            ruleName.c_str());
    return SA_ERR_HPI_NOT_PRESENT;
  }
  eal_log(EAL_ZONE_INFO,
          "cAmbHpiGlobal::ambHpiEventActionListSetAnonymous: anonymous action list assigned to rule %s\n",
          ruleName.c_str());
  // The rule starts over with an empty list; the actions of the former one are not copied. If that
  // was a named list, it stays in the map for other rules and can be assigned again.
  rule->ActionList = std::make_shared<cAmbActionList>();
  return Saved(*m_RuleList);
}

// Gives the rule's anonymous list a name, so that other rules can share it. The list object stays
// the same, and with it its actions and the rule's link to it.
SaErrorT cAmbHpiGlobal::ambHpiEventActionListConvertToNamed(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                            const SaHpiTextBufferT* In2) {
  if (!HasPrivilege(SessionId, kPrivChangeEvents)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::string ruleName, listName;
  if (!ArgText(In1, ruleName) || !ArgText(In2, listName)) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_RuleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  std::unique_lock<std::shared_mutex> lock(m_RuleList->Lock());
  std::shared_ptr<cAmbRule> rule = m_RuleList->FindRule(ruleName);
  if (!rule) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::ambHpiEventActionListConvertToNamed: rule %s not found!\n",
            ruleName.c_str());
    return SA_ERR_HPI_NOT_PRESENT;
  }
  auto& lists = m_RuleList->NamedLists();
  // Tested before the rule's own list, so a rule that already has a named list gets
  // SA_ERR_HPI_DUPLICATE if the wanted name is taken, and SA_ERR_HPI_INVALID_STATE if it is free.
  if (lists.count(listName) != 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbHpiGlobal::ambHpiEventActionListConvertToNamed: Action list %s already exists!\n",
            listName.c_str());
    return SA_ERR_HPI_DUPLICATE;
  }
  std::string existing;
  // A list may have one name only; a second would put the same object in the map under two keys,
  // with a Name that matches just one of them.
  if (m_RuleList->IsNamed(rule->ActionList, &existing)) {
    eal_log(EAL_ZONE_ERROR,
            "cAmbHpiGlobal::ambHpiEventActionListConvertToNamed: Action list for rule %s already has a name %s!\n",
            ruleName.c_str(), existing.c_str());
    return SA_ERR_HPI_INVALID_STATE;
  }
  rule->ActionList->Name = listName;
  lists[listName] = rule->ActionList;
  eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::ambHpiEventActionListConvertToNamed: rule %s now uses action list %s\n",
          ruleName.c_str(), listName.c_str());
  return Saved(*m_RuleList);
}

// ---- verification against a sensor ----

SaErrorT cAmbHpiGlobal::VerifyForSensor(SaHpiSessionIdT SessionId, cHpdlExpression& Expression,
                                        SaHpiResourceIdT ResourceId, SaHpiSensorNumT SensorNum, SaHpiUint8T* Valid) {
  // Evaluation needs the resource's RPT entry and the sensor's RDR. If either lookup fails, its
  // error is returned as it is and Valid is not written.
  cHpdlVerifyContext context{};
  SaErrorT rv = saHpiRptEntryGetByResourceId(SessionId, ResourceId, &context.Rpt);
  if (rv != SA_OK) return rv;
  rv = saHpiRdrGetByInstrumentIdInternal(SessionId, ResourceId, SAHPI_SENSOR_RDR, SensorNum, &context.Rdr);
  if (rv != SA_OK) return rv;
  cAmbHpiSensorReadingT value;
  // False means the expression could not be evaluated for this sensor, which is an error of the
  // call and differs from a result of 0 in Valid.
  if (!Expression.EvaluateForVerification(value, context)) return SA_ERR_HPI_INVALID_STATE;
  const SaHpiSensorReadingT reading = value.Reading();
  // A result without a supported reading counts as valid. Otherwise any nonzero value does: 0.5 as
  // a float or 7 as an integer gives 1, while 0.0 or 0 gives 0.
  if (!reading.IsSupported) {
    *Valid = 1;
  } else if (reading.Type == SAHPI_SENSOR_READING_TYPE_FLOAT64) {
    *Valid = reading.Value.SensorFloat64 != 0.0 ? 1 : 0;
  } else {
    *Valid = reading.Value.SensorInt64 != 0 ? 1 : 0;
  }
  return SA_OK;
}

// Checks an expression text before it is made into a rule. The expression lives only for this call
// and has no name, so neither the rule list nor its lock is needed.
SaErrorT cAmbHpiGlobal::ambHpiVerifyExpressionForSensor(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                        SaHpiUint32T In2, SaHpiUint32T In3, SaHpiUint8T* Out1) {
  if (!HasPrivilege(SessionId, kPrivChangeEvents)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::string text;
  if (!ArgText(In1, text) || Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::unique_ptr<cHpdlExpression> expression = AmbBuildExpression("", text, true);
  if (!expression) return SA_ERR_HPI_INVALID_PARAMS;
  return VerifyForSensor(SessionId, *expression, In2, In3, Out1);
}

SaErrorT cAmbHpiGlobal::ambHpiVerifyFilterForSensor(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                    SaHpiUint32T In2, SaHpiUint32T In3, SaHpiUint8T* Out1) {
  if (!HasPrivilege(SessionId, kPrivChangeEvents)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  std::string name;
  if (!ArgText(In1, name) || Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_RuleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  std::shared_lock<std::shared_mutex> lock(m_RuleList->Lock());
  std::shared_ptr<cAmbRule> rule = m_RuleList->FindRule(name);
  // A rule without a filter has nothing to evaluate and counts as not present, unlike in the
  // reading calls, which answer with an empty text.
  if (!rule || !rule->Filter) return SA_ERR_HPI_NOT_PRESENT;
  // The shared list lock lets several callers in at once, and evaluation works on the stored
  // expression through a non-const reference, so the filter's own mutex makes them take turns. It
  // is taken after the list lock; code that needs both should keep that order to avoid a deadlock.
  // Both are held during the RPT and RDR lookups in VerifyForSensor.
  std::lock_guard<std::mutex> filterLock(rule->Filter->Mutex());
  return VerifyForSensor(SessionId, rule->Filter->Expression(), In2, In3, Out1);
}
