// The event-log and alarm calls: the domain event log (resource id
// 0xFFFFFFFF) or the log of a device resource, the alarm table and its
// alarm names.
#include <libintl.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/eal_log.h"
#include "controller/api/hpi_global.h"
#include "controller/events/alarm_table.h"
#include "controller/events/event_log.h"

namespace {

// Beyond clearing, this bit also guards the calls that set a log's time, state and overflow flag,
// so a session with the view privilege alone can't alter a log.
constexpr uint64_t kPrivClearEventLog = 0x8000;   // clr_elog
constexpr uint64_t kPrivAckAlarms = 0x10000000;   // ack_al
constexpr uint64_t kPrivChangeEvents = 0x20;      // ch_evnt
// EventLogCall tests this id before it looks up a resource, since it stands for the controller's
// own log and not for an entry in the resource table.
constexpr SaHpiResourceIdT kDomainLog = 0xFFFFFFFFu;

// Event codes of the user events these calls post.
constexpr uint32_t kEventLogClearedCode = 121;
// The alarm codes are handed to AlarmUserChange together with the matching message texts, so code
// and text have to be changed as a pair.
constexpr uint32_t kAlarmAcknowledgedCode = 131;
constexpr uint32_t kAlarmDeletedCode = 132;

// The first test relies on the HPI severities from critical (0) to OK (4) being consecutive; debug
// (0xF0) and all severities (0xFF) lie apart. So 3 and 0xF0 pass, while 5 is refused.
bool ValidAlarmSeverity(SaHpiUint32T severity) {
  return severity <= SAHPI_OK || severity == SAHPI_DEBUG || severity == SAHPI_ALL_SEVERITIES;
}

}  // namespace

// Runs `domain(log)` for the domain log, else `low(interface, session,
// local id)` on the owning subsystem of a resource with an event log.
template <class Domain, class Low>
SaErrorT cAmbHpiGlobal::EventLogCall(SaHpiResourceIdT ResourceId, Domain domain, Low low) {
  // The domain branch returns before the lookup below, so a missing domain log answers
  // "unsupported" and never "not present".
  if (ResourceId == kDomainLog) {
    if (m_EventLog == nullptr) return SA_ERR_HPI_UNSUPPORTED_API;
    return domain(*m_EventLog);
  }
  // Resource 0 is answered here with a capability error; left to the lookup, it could come back as
  // "not present" instead.
  if (ResourceId == 0) return SA_ERR_HPI_CAPABILITY;
  ResourceRecord r;
  // Both conditions matter: the record must be found and must carry an interface, because the
  // `low` callbacks call through that pointer without a test of their own.
  if (LowInterfaceOf(ResourceId, &r) != SA_OK || r.Interface == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  // Checked after presence, so an unknown resource gives "not present" and a known one without a
  // log gives the capability error.
  if ((r.RptEntry.ResourceCapabilities & SAHPI_CAPABILITY_EVENT_LOG) == 0) return SA_ERR_HPI_CAPABILITY;
  // The subsystem gets its own session and the id from the record, not the caller's. The caller's
  // privilege therefore has to be checked before EventLogCall, as its callers here do.
  return low(r.Interface, r.Low.LowSession, r.RptEntry.ResourceId);
}

// A null output is refused before the privilege check, so that error wins when both apply. The
// domain log's total counter is not asked for here (the null second argument);
// ambHpiEventLogInfoGetExtended returns it.
SaErrorT cAmbHpiGlobal::saHpiEventLogInfoGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiEventLogInfoT* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kAmbPrivViewEventLog)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // Capturing by reference works because EventLogCall runs at most one of the two callbacks, and
  // does so before it returns.
  return EventLogCall(
      In1, [&](cAmbEventLog& log) { return log.GetInfo(Out1, nullptr); },
      [&](cAmbLowInterface* low, SaHpiSessionIdT session, SaHpiResourceIdT id) {
        return low->saHpiEventLogInfoGet(session, id, Out1);
      });
}

SaErrorT cAmbHpiGlobal::saHpiEventLogCapabilitiesGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1,
                                                     SaHpiUint32T* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kAmbPrivViewEventLog)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // GetCapabilities returns a plain value, so the domain callback stores it and supplies SA_OK
  // itself; the device callback passes on the subsystem's result.
  return EventLogCall(
      In1,
      [&](cAmbEventLog& log) {
        *Out1 = log.GetCapabilities();
        return SA_OK;
      },
      [&](cAmbLowInterface* low, SaHpiSessionIdT session, SaHpiResourceIdT id) {
        return low->saHpiEventLogCapabilitiesGet(session, id, Out1);
      });
}

SaErrorT cAmbHpiGlobal::saHpiEventLogEntryGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2,
                                              SaHpiUint32T* Out1, SaHpiUint32T* Out2, SaHpiEventLogEntryT* Out3,
                                              SaHpiRdrT* Out4, SaHpiRptEntryT* Out5) {
  // SAHPI_NO_MORE_ENTRIES marks the end of a walk and can't name an entry to read. Out4 and Out5
  // are left out of this test and passed on as given, null included.
  if (Out1 == nullptr || Out2 == nullptr || Out3 == nullptr || In2 == SAHPI_NO_MORE_ENTRIES)
    return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kAmbPrivViewEventLog)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return EventLogCall(
      In1, [&](cAmbEventLog& log) { return log.GetLogEntry(In2, Out1, Out2, Out3, Out4, Out5); },
      [&](cAmbLowInterface* low, SaHpiSessionIdT session, SaHpiResourceIdT id) {
        return low->saHpiEventLogEntryGet(session, id, In2, Out1, Out2, Out3, Out4, Out5);
      });
}

// No path here returns SA_OK; the order of the tests decides which error the caller sees. A device
// resource gets the capability error even when the event pointer is null.
SaErrorT cAmbHpiGlobal::saHpiEventLogEntryAdd(SaHpiSessionIdT, SaHpiUint32T In1, const SaHpiEventT* In2) {
  if (In1 != kDomainLog) return SA_ERR_HPI_CAPABILITY;
  if (m_EventLog == nullptr) return SA_ERR_HPI_UNSUPPORTED_API;
  if (In2 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // Entries come only from the controller's own events.
  return SA_ERR_HPI_INVALID_CMD;
}

SaErrorT cAmbHpiGlobal::saHpiEventLogClear(SaHpiSessionIdT SessionId, SaHpiUint32T In1) {
  if (!HasPrivilege(SessionId, kPrivClearEventLog)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // The domain log's clearing event is its new first entry, written by the
  // clear itself: an event already on its way to the log comes after it.
  std::optional<AmbHpiEventRecord> cleared;
  // The record is built for the domain log alone, and only if there is a service to post it.
  // Otherwise `cleared` stays empty and the log is cleared without a first entry.
  if (In1 == kDomainLog && m_LocalEventService != nullptr) {
    std::string user;
    // Two cases are kept apart: session 0 or a failed lookup gives "(unknown)", while a session
    // whose user name is empty gives "(none)". Session 0 is not looked up at all.
    if (SessionId == 0 || !GetSessionUserName(SessionId, user)) {
      user = gettext("(unknown)");
    } else if (user.empty()) {
      user = "(none)";
    }
    // One byte more than the longest HPI text leaves room for the terminator; snprintf cuts a
    // longer message to fit.
    char text[SAHPI_MAX_TEXT_BUFFER_LENGTH + 1];
    snprintf(text, sizeof text, gettext("Event log cleared by user: %1$s"), user.c_str());
    cleared = UserEventRecord(kEventLogClearedCode, text);
  }
  // `cleared` can't hold a value on the device path, because it is filled for the domain id alone;
  // hence the second callback has no event to pass.
  const SaErrorT rv = EventLogCall(
      In1, [&](cAmbEventLog& log) { return log.Clear(cleared ? &cleared->Event : nullptr); },
      [](cAmbLowInterface* low, SaHpiSessionIdT session, SaHpiResourceIdT id) {
        return low->saHpiEventLogClear(session, id);
      });
  // Posting waits for success, so a refused or failed clear announces nothing. The same record
  // that went into the log is posted, which keeps log entry and event alike.
  if (rv == SA_OK && cleared) m_LocalEventService->PostLoggedEvent(*cleared);
  return rv;
}

SaErrorT cAmbHpiGlobal::saHpiEventLogTimeGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiInt64T* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kAmbPrivViewEventLog)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // The domain time is a direct return value, so SA_OK is given here; a device clock can fail, and
  // that error reaches the caller.
  return EventLogCall(
      In1,
      [&](cAmbEventLog& log) {
        *Out1 = log.GetTime();
        return SA_OK;
      },
      [&](cAmbLowInterface* low, SaHpiSessionIdT session, SaHpiResourceIdT id) {
        return low->saHpiEventLogTimeGet(session, id, Out1);
      });
}

SaErrorT cAmbHpiGlobal::saHpiEventLogTimeSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiInt64T In2) {
  // An unspecified time is refused for the domain log and device logs alike, before privileges or
  // the resource are looked at.
  if (In2 == SAHPI_TIME_UNSPECIFIED) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kPrivClearEventLog)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return EventLogCall(
      In1, [&](cAmbEventLog& log) { return log.SetTime(In2); },
      [&](cAmbLowInterface* low, SaHpiSessionIdT session, SaHpiResourceIdT id) {
        return low->saHpiEventLogTimeSet(session, id, In2);
      });
}

SaErrorT cAmbHpiGlobal::saHpiEventLogStateGet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint8T* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kAmbPrivViewEventLog)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // The domain state is turned into SAHPI_TRUE or SAHPI_FALSE here; for a device log the subsystem
  // writes the output itself.
  return EventLogCall(
      In1,
      [&](cAmbEventLog& log) {
        *Out1 = log.GetState() ? SAHPI_TRUE : SAHPI_FALSE;
        return SA_OK;
      },
      [&](cAmbLowInterface* low, SaHpiSessionIdT session, SaHpiResourceIdT id) {
        return low->saHpiEventLogStateGet(session, id, Out1);
      });
}

SaErrorT cAmbHpiGlobal::saHpiEventLogStateSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint8T In2) {
  if (!HasPrivilege(SessionId, kPrivClearEventLog)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // For the domain log a nonzero value such as 2 means on; a device subsystem receives the byte
  // unchanged.
  return EventLogCall(
      In1, [&](cAmbEventLog& log) { return log.SetState(In2 != 0); },
      [&](cAmbLowInterface* low, SaHpiSessionIdT session, SaHpiResourceIdT id) {
        return low->saHpiEventLogStateSet(session, id, In2);
      });
}

SaErrorT cAmbHpiGlobal::saHpiEventLogOverflowReset(SaHpiSessionIdT SessionId, SaHpiUint32T In1) {
  if (!HasPrivilege(SessionId, kPrivClearEventLog)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  return EventLogCall(
      In1, [](cAmbEventLog& log) { return log.ResetOverflow(); },
      [](cAmbLowInterface* low, SaHpiSessionIdT session, SaHpiResourceIdT id) {
        return low->saHpiEventLogOverflowReset(session, id);
      });
}

SaErrorT cAmbHpiGlobal::ambHpiEventLogInfoGetExtended(SaHpiSessionIdT SessionId, SaHpiUint32T In1,
                                                      SaHpiEventLogInfoT* Out1, SaHpiUint32T* Out2) {
  // This call has no device form, so it bypasses EventLogCall and tests the id first: a device
  // resource gets the capability error even with null outputs.
  if (In1 != kDomainLog) return SA_ERR_HPI_CAPABILITY;
  if (m_EventLog == nullptr) return SA_ERR_HPI_UNSUPPORTED_API;
  if (Out1 == nullptr || Out2 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!HasPrivilege(SessionId, kAmbPrivViewEventLog)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // The second output is the total counter: entries ever added.
  return m_EventLog->GetInfo(Out1, Out2);
}

// ---------------------------------------------------------------------------
// Alarms

SaErrorT cAmbHpiGlobal::saHpiAlarmGetNext(SaHpiSessionIdT, SaHpiUint32T In1, SaHpiUint8T In2, SaHpiAlarmT* InOut1) {
  if (m_AlarmTable == nullptr) return SA_ERR_HPI_UNSUPPORTED_API;
  // All severities is accepted here because it serves as a search filter; AlarmUserChange refuses
  // it.
  if (InOut1 == nullptr || !ValidAlarmSeverity(In1)) return SA_ERR_HPI_INVALID_PARAMS;
  // InOut1 is both cursor and result: its id and timestamp say where the search goes on. The id is
  // kept because the log line below still needs it after the record is overwritten.
  const SaHpiAlarmIdT previous = InOut1->AlarmId;
  // Searching into a separate, zeroed record leaves the caller's cursor untouched on failure and
  // gives the log line defined values.
  SaHpiAlarmT found{};
  const SaErrorT rv = m_AlarmTable->GetNextAlarmFiltered(previous, InOut1->Timestamp, In1, In2 != 0, &found);
  if (rv == SA_OK) *InOut1 = found;
  eal_log(EAL_ZONE_VERBOSE,
          "Get Alarm: Prev=%d, InSeverity=%x, ID=%d, Severity=%d, Type=%d, Resource=%d, Sensor=%d, State=%04X, "
          "err=%d\n",
          static_cast<int>(previous), static_cast<unsigned>(In1), static_cast<int>(found.AlarmId),
          static_cast<int>(found.Severity), static_cast<int>(found.AlarmCond.Type),
          static_cast<int>(found.AlarmCond.ResourceId), static_cast<int>(found.AlarmCond.SensorNum),
          static_cast<unsigned>(found.AlarmCond.EventState), static_cast<int>(rv));
  return rv;
}

SaErrorT cAmbHpiGlobal::saHpiAlarmGet(SaHpiSessionIdT, SaHpiUint32T In1, SaHpiAlarmT* Out1) {
  if (m_AlarmTable == nullptr) return SA_ERR_HPI_UNSUPPORTED_API;
  // 0 and 0xFFFFFFFF are the HPI markers for the first and last entry, so neither can be the id of
  // a real alarm.
  if (In1 == 0 || In1 == 0xFFFFFFFFu || Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  return m_AlarmTable->GetAlarm(In1, Out1);
}

// Acknowledges (or deletes) one alarm or every alarm of a severity, then
// posts the user event that says who did it. A call that finds nothing to
// change (`unacknowledgedOnly`: only alarms not acknowledged yet count)
// answers 0 and posts nothing.
template <class One, class BySeverity>
SaErrorT cAmbHpiGlobal::AlarmUserChange(SaHpiSessionIdT SessionId, SaHpiUint32T AlarmId, SaHpiUint32T Severity,
                                        uint32_t Code, const char* OneText, const char* SeverityText,
                                        bool unacknowledgedOnly, One one, BySeverity bySeverity) {
  // The table takes one severity at a time (no "all severities").
  if (AlarmId == 0 && (!ValidAlarmSeverity(Severity) || Severity > SAHPI_DEBUG)) return SA_ERR_HPI_INVALID_PARAMS;
  // From here on a nonzero AlarmId selects one alarm and the severity is ignored; with id 0 the
  // severity selects the alarms.
  SaHpiAlarmT alarm{};
  if (AlarmId != 0) {
    // Unlike a severity without matches, which counts as nothing to do, an id that can't be read
    // is an error for the caller.
    const SaErrorT rv = m_AlarmTable->GetAlarm(AlarmId, &alarm);
    if (rv != SA_OK) return rv;
    if (unacknowledgedOnly && alarm.Acknowledged) return SA_OK;
  } else if (m_AlarmTable->GetNextAlarmFiltered(SAHPI_FIRST_ENTRY, 0, static_cast<SaHpiSeverityT>(Severity),
                                                unacknowledgedOnly, &alarm) != SA_OK) {
    return SA_OK;
  }
  cAmbCallerChange caller;
  // The caller's change has to begin before the table is touched: if this fails, no alarm has been
  // changed and no event is posted.
  if (const SaErrorT rv = BeginCallerChange(SessionId, true, caller); rv != SA_OK) return rv;
  // The earlier look at the table was a separate call, so the change still reports its own result,
  // and an error here ends the call without an event.
  const SaErrorT rv = AlarmId != 0 ? one(AlarmId) : bySeverity(static_cast<SaHpiSeverityT>(Severity));
  if (rv != SA_OK) return rv;
  std::string user;
  GetSessionUserName(SessionId, user);
  if (user.empty()) user = "(none)";
  char text[SAHPI_MAX_TEXT_BUFFER_LENGTH + 1];
  // Each text takes the user first and then a number: %2$d for an alarm id, %2$x for a severity,
  // so debug (0xF0) shows as f0. The casts match those conversions; a new or translated text must
  // keep both types.
  if (AlarmId != 0) {
    snprintf(text, sizeof text, gettext(OneText), user.c_str(), static_cast<int>(AlarmId));
  } else {
    snprintf(text, sizeof text, gettext(SeverityText), user.c_str(), static_cast<unsigned>(Severity));
  }
  caller.Post(UserEventRecord(Code, text));
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::saHpiAlarmAcknowledge(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2) {
  if (m_AlarmTable == nullptr) return SA_ERR_HPI_UNSUPPORTED_API;
  if (!HasPrivilege(SessionId, kPrivAckAlarms)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // Taken after the null check, since both callbacks use the table through this reference.
  cAmbAlarmTable& table = *m_AlarmTable;
  // With In1 = 7 alarm 7 alone is acknowledged; with In1 = 0 and In2 = 2 the minor alarms are. The
  // `true` makes a repeated acknowledgement succeed without a second event.
  return AlarmUserChange(
      SessionId, In1, In2, kAlarmAcknowledgedCode, "User: %1$s acknowledged alarm %2$d",
      "User: %1$s acknowledged alarms by severity %2$x", true,
      [&](SaHpiAlarmIdT id) { return table.AcknowledgeAlarm(id); },
      [&](SaHpiSeverityT severity) { return table.AcknowledgeAlarmsBySeverity(severity); });
}

SaErrorT cAmbHpiGlobal::saHpiAlarmDelete(SaHpiSessionIdT SessionId, SaHpiUint32T In1, SaHpiUint32T In2) {
  if (m_AlarmTable == nullptr) return SA_ERR_HPI_UNSUPPORTED_API;
  // Deleting asks for the event-change privilege, so a session that may acknowledge alarms can't
  // delete them on that ground alone.
  if (!HasPrivilege(SessionId, kPrivChangeEvents)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  cAmbAlarmTable& table = *m_AlarmTable;
  // `false` lets alarms that are already acknowledged count as well, so they can be deleted and
  // the deletion is posted.
  return AlarmUserChange(
      SessionId, In1, In2, kAlarmDeletedCode, "User: %1$s deleted alarm %2$d",
      "User: %1$s deleted alarms by severity %2$x", false, [&](SaHpiAlarmIdT id) { return table.DeleteAlarm(id); },
      [&](SaHpiSeverityT severity) { return table.DeleteAlarmsBySeverity(severity); });
}

SaErrorT cAmbHpiGlobal::ambHpiAlarmGetName(SaHpiSessionIdT, SaHpiUint32T In1, SaHpiUint32T In2, SaHpiUint16T In3,
                                           SaHpiTextBufferT* Out1) {
  if (m_AlarmTable == nullptr) return SA_ERR_HPI_UNSUPPORTED_API;
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  const std::optional<std::string> name = m_AlarmTable->GetAlarmName(In1, In2, In3);
  // An absent optional means there is no name; an empty string would still be a name and is
  // returned as such.
  if (!name) return SA_ERR_HPI_NOT_PRESENT;
  SetText(Out1, *name);
  return SA_OK;
}
