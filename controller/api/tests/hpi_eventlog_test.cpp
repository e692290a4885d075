// The event-log and alarm calls on an API services object with a real event
// log and alarm table: argument checks, privileges and the user events the
// changes post.
#include <filesystem>
#include <string>
#include <vector>

#include "controller/api/tests/api_fixture.h"
#include "controller/events/alarm_table.h"
#include "controller/events/event_log.h"

namespace {

using apitest::Peer;

// Masks for the session's PrivilegeMask1. Each has one bit set, so they combine with "|", as in
// kViewLog | kClearLog.
constexpr uint64_t kViewLog = 0x80000;
constexpr uint64_t kClearLog = 0x8000;
constexpr uint64_t kAckAlarms = 0x10000000;
constexpr uint64_t kChangeEvents = 0x20;
// The resource id under which the calls below reach the attached log; ids 0, 77 and 5 are tried
// against it and refused.
constexpr SaHpiResourceIdT kDomain = 0xFFFFFFFF;

class Services : public cAmbHpiGlobal {
 public:
  // Replaces the whole mask instead of adding to it: granting kChangeEvents after kAckAlarms takes
  // the acknowledge right away again. The sid must belong to an open session, since the entry
  // found is written to directly.
  void Grant(SaHpiSessionIdT sid, uint64_t mask) {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_Sessions.Get(sid)->PrivilegeMask1 = mask;
  }
};

// Keeps the texts of the events the calls post, apart from those posted as
// already in the event log.
class Poster : public cAmbHpiEventPoster {
 public:
  void PostEvent(const AmbHpiEventRecord& record) override { texts.push_back(TextOf(record)); }
  void PostLoggedEvent(const AmbHpiEventRecord& record) override { logged.push_back(TextOf(record)); }
  // Reads the HpiSwEvent member of the event union, so the result has meaning only for user
  // events, the kind these tests provoke.
  static std::string TextOf(const AmbHpiEventRecord& record) {
    return cAmbHpiGlobal::TextOf(record.Event.EventDataUnion.HpiSwEvent.EventData);
  }
  // Two lists, so that a test can tell by which of the two calls an event arrived, and not only
  // that it did.
  std::vector<std::string> texts, logged;
};

// Opens a session for "alice" and listens for events, but leaves the log and the alarm table
// detached. A test that needs them calls Attach() first; the first test relies on their absence.
class EventLogCalls : public apitest::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // The name given here is the one the posted texts must carry, as in "121: Event log cleared by
    // user: alice".
    ASSERT_EQ(Open(services_, Peer(1234, 2345), "alice", &sid_), SA_OK);
    services_.SetLocalEventService(&poster_);
  }
  void Attach() {
    services_.SetEventLog(&log_);
    services_.SetAlarmTable(&alarms_);
  }

  Services services_;
  Poster poster_;
  cAmbEventLog log_;
  cAmbAlarmTable alarms_;
  SaHpiSessionIdT sid_ = 0;
};

TEST_F(EventLogCalls, WithoutLogOrTableTheCallsAreUnsupported) {
  SaHpiEventLogInfoT info{};
  SaHpiUint32T total = 0;
  SaHpiAlarmT alarm{};
  SaHpiEventT event{};
  // With the view right held, a missing log is the only reason left for the log reads to fail. The
  // same call withholds kAckAlarms, so the acknowledge below also shows that a missing table is
  // reported before a missing privilege.
  services_.Grant(sid_, kViewLog);
  EXPECT_EQ(services_.saHpiEventLogInfoGet(sid_, kDomain, &info), SA_ERR_HPI_UNSUPPORTED_API);
  EXPECT_EQ(services_.ambHpiEventLogInfoGetExtended(sid_, kDomain, &info, &total), SA_ERR_HPI_UNSUPPORTED_API);
  EXPECT_EQ(services_.saHpiEventLogEntryAdd(sid_, kDomain, &event), SA_ERR_HPI_UNSUPPORTED_API);
  EXPECT_EQ(services_.saHpiAlarmGet(sid_, 1, &alarm), SA_ERR_HPI_UNSUPPORTED_API);
  EXPECT_EQ(services_.saHpiAlarmAcknowledge(sid_, 1, 0), SA_ERR_HPI_UNSUPPORTED_API);
}

TEST_F(EventLogCalls, ArgumentChecksComeBeforeThePrivilegeAndTheLog) {
  Attach();
  // With an empty mask, SA_ERR_HPI_INVALID_PARAMS can only come from a check made ahead of the
  // privilege check. The last call of this group has good arguments and so gets as far as the
  // privilege error.
  services_.Grant(sid_, 0);
  SaHpiEventLogInfoT info{};
  SaHpiUint32T total = 0, prev = 0, next = 0;
  SaHpiEventLogEntryT entry{};
  SaHpiEventT event{};
  EXPECT_EQ(services_.saHpiEventLogInfoGet(sid_, kDomain, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.saHpiEventLogTimeSet(sid_, kDomain, SAHPI_TIME_UNSPECIFIED), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.saHpiEventLogEntryGet(sid_, kDomain, SAHPI_NO_MORE_ENTRIES, &prev, &next, &entry, nullptr,
                                            nullptr),
            SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.saHpiEventLogInfoGet(sid_, kDomain, &info), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);

  services_.Grant(sid_, kViewLog);
  // The view right is now held, so the resource id decides: 0 and 77 fail with different codes.
  EXPECT_EQ(services_.saHpiEventLogInfoGet(sid_, 0, &info), SA_ERR_HPI_CAPABILITY);
  EXPECT_EQ(services_.saHpiEventLogInfoGet(sid_, 77, &info), SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(services_.ambHpiEventLogInfoGetExtended(sid_, 0, &info, &total), SA_ERR_HPI_CAPABILITY);
  EXPECT_EQ(services_.ambHpiEventLogInfoGetExtended(sid_, kDomain, &info, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.saHpiEventLogEntryAdd(sid_, 5, &event), SA_ERR_HPI_CAPABILITY);
  EXPECT_EQ(services_.saHpiEventLogEntryAdd(sid_, kDomain, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  // A zeroed event passes the pointer check and is then refused for its content, with a code of
  // its own.
  EXPECT_EQ(services_.saHpiEventLogEntryAdd(sid_, kDomain, &event), SA_ERR_HPI_INVALID_CMD);
}

TEST_F(EventLogCalls, ReadingNeedsViewAndChangingNeedsClear) {
  Attach();
  services_.Grant(sid_, kViewLog);
  SaHpiEventLogInfoT info{};
  SaHpiUint32T caps = 0;
  SaHpiInt64T time = 0;
  SaHpiUint8T enabled = 0;
  EXPECT_EQ(services_.saHpiEventLogInfoGet(sid_, kDomain, &info), SA_OK);
  EXPECT_EQ(info.Size, 500u);
  EXPECT_EQ(services_.saHpiEventLogCapabilitiesGet(sid_, kDomain, &caps), SA_OK);
  EXPECT_EQ(caps, 31u);
  EXPECT_EQ(services_.saHpiEventLogTimeGet(sid_, kDomain, &time), SA_OK);
  EXPECT_EQ(services_.saHpiEventLogStateGet(sid_, kDomain, &enabled), SA_OK);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(services_.saHpiEventLogClear(sid_, kDomain), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  // 5 is an acceptable time, unlike SAHPI_TIME_UNSPECIFIED above, so the refusal is due to the
  // privilege.
  EXPECT_EQ(services_.saHpiEventLogTimeSet(sid_, kDomain, 5), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  EXPECT_EQ(services_.saHpiEventLogStateSet(sid_, kDomain, 0), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  EXPECT_EQ(services_.saHpiEventLogOverflowReset(sid_, kDomain), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  EXPECT_TRUE(poster_.texts.empty());

  services_.Grant(sid_, kViewLog | kClearLog);
  EXPECT_EQ(services_.saHpiEventLogStateSet(sid_, kDomain, 0), SA_OK);
  // Asks the log object itself, which shows that the call changed the log and did not merely
  // return SA_OK.
  EXPECT_FALSE(log_.GetState());
  // The log was switched off two lines earlier, yet clearing it still posts its event as already
  // logged.
  EXPECT_EQ(services_.saHpiEventLogClear(sid_, kDomain), SA_OK);
  EXPECT_EQ(poster_.logged, std::vector<std::string>{"121: Event log cleared by user: alice"});
  EXPECT_TRUE(poster_.texts.empty());
}

// The clearing event is the cleared log's first entry (so the other
// consumers get it as already logged) and names who cleared: "(none)" for
// a session without a name, "(unknown)" for the controller's own.
TEST_F(EventLogCalls, ClearingEventIsTheNewLogsFirstEntryAndNamesTheUser) {
  Attach();
  SaHpiSessionIdT nameless = 0;
  ASSERT_EQ(Open(services_, Peer(0, 0), "", &nameless), SA_OK);
  struct Case {
    SaHpiSessionIdT sid;
    std::string text;
  };
  // Neither session id is passed to Grant(), and both may clear the log all the same.
  const Case cases[] = {{nameless, "121: Event log cleared by user: (none)"},
                        {0, "121: Event log cleared by user: (unknown)"}};
  for (const Case& c : cases) {
    poster_.logged.clear();
    EXPECT_EQ(services_.saHpiEventLogClear(c.sid, kDomain), SA_OK);
    EXPECT_EQ(poster_.logged, std::vector<std::string>{c.text});
    SaHpiEventLogInfoT info{};
    ASSERT_EQ(log_.GetInfo(&info, nullptr), SA_OK);
    // In the second round the log already holds the first round's clearing event. One entry, found
    // under id 1, shows that this event was removed and that numbering starts again at 1.
    EXPECT_EQ(info.Entries, 1u);
    SaHpiEventLogEntryIdT prev = 0, next = 0;
    SaHpiEventLogEntryT entry{};
    ASSERT_EQ(log_.GetLogEntry(1, &prev, &next, &entry, nullptr, nullptr), SA_OK);
    EXPECT_EQ(cAmbHpiGlobal::TextOf(entry.Event.EventDataUnion.HpiSwEvent.EventData), c.text);
  }
  EXPECT_TRUE(poster_.texts.empty());
}

TEST_F(EventLogCalls, AlarmChangesNeedTheirOwnPrivilegesAndPostWhoDidThem) {
  Attach();
  SaHpiConditionT condition{};
  condition.ResourceId = 5;
  condition.SensorNum = 2;
  alarms_.AddAlarm(SAHPI_MAJOR, condition);
  SaHpiAlarmT alarm{};
  // Id 0 names no alarm here, whereas acknowledge and delete take it to mean "by severity".
  EXPECT_EQ(services_.saHpiAlarmGet(sid_, 0, &alarm), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.saHpiAlarmGet(sid_, 2, &alarm), SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(services_.saHpiAlarmGetNext(sid_, 5, 0, &alarm), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.saHpiAlarmGetNext(sid_, SAHPI_MAJOR, 0, &alarm), SA_OK);
  EXPECT_EQ(alarm.AlarmId, 1u);

  // Each right is tried alone against the other's call: kChangeEvents does not allow
  // acknowledging, and kAckAlarms does not allow deleting.
  services_.Grant(sid_, kChangeEvents);
  EXPECT_EQ(services_.saHpiAlarmAcknowledge(sid_, 1, 0), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  services_.Grant(sid_, kAckAlarms);
  EXPECT_EQ(services_.saHpiAlarmDelete(sid_, 1, 0), SA_ERR_HPI_INSUFFICIENT_PRIVILEGES);
  EXPECT_EQ(services_.saHpiAlarmAcknowledge(sid_, 0, 255), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(services_.saHpiAlarmAcknowledge(sid_, 9, 0), SA_ERR_HPI_NOT_PRESENT);
  EXPECT_TRUE(poster_.texts.empty());
  // A second alarm of another severity makes the selection visible. Acknowledging by SAHPI_MINOR
  // must leave alarm 1 alone, or the next call would change nothing and its event would be missing
  // from the final list.
  alarms_.AddAlarm(SAHPI_MINOR, condition);
  EXPECT_EQ(services_.saHpiAlarmAcknowledge(sid_, 0, SAHPI_MINOR), SA_OK);
  EXPECT_EQ(services_.saHpiAlarmAcknowledge(sid_, 1, 0), SA_OK);
  EXPECT_EQ(services_.saHpiAlarmGet(sid_, 1, &alarm), SA_OK);
  EXPECT_TRUE(alarm.Acknowledged);
  // Calls that change nothing post nothing: alarms acknowledged already, a
  // severity without alarms.
  EXPECT_EQ(services_.saHpiAlarmAcknowledge(sid_, 1, 0), SA_OK);
  EXPECT_EQ(services_.saHpiAlarmAcknowledge(sid_, 0, SAHPI_MINOR), SA_OK);
  EXPECT_EQ(services_.saHpiAlarmAcknowledge(sid_, 0, SAHPI_CRITICAL), SA_OK);

  services_.Grant(sid_, kChangeEvents);
  // A severity without alarms is a success that posts nothing, while an id without an alarm fails
  // with SA_ERR_HPI_NOT_PRESENT.
  EXPECT_EQ(services_.saHpiAlarmDelete(sid_, 0, SAHPI_CRITICAL), SA_OK);
  EXPECT_EQ(services_.saHpiAlarmDelete(sid_, 0, SAHPI_MINOR), SA_OK);
  EXPECT_EQ(services_.saHpiAlarmDelete(sid_, 1, 0), SA_OK);
  EXPECT_EQ(services_.saHpiAlarmGet(sid_, 1, &alarm), SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(services_.saHpiAlarmDelete(sid_, 1, 0), SA_ERR_HPI_NOT_PRESENT);
  // Eight acknowledge and delete calls returned SA_OK, but only the four that changed an alarm
  // appear, in call order. They arrive through PostEvent, unlike the clearing event.
  EXPECT_EQ(poster_.texts, (std::vector<std::string>{"131: User: alice acknowledged alarms by severity 2",
                                                     "131: User: alice acknowledged alarm 1",
                                                     "132: User: alice deleted alarms by severity 2",
                                                     "132: User: alice deleted alarm 1"}));
}

TEST_F(EventLogCalls, AlarmNameComesFromTheNamesFile) {
  Attach();
  std::filesystem::create_directories(root_ + "/mnt/var/config");
  WriteFile("/mnt/var/config/alarm_names.json", R"([{"ResourceId": 5, "SensorNumber": 2, "EventStateMask": 4,
                                                     "Name": "Door open"}])");
  ASSERT_TRUE(alarms_.ReadAlarmNamesFromJson(AmbAlarmNamesPath()));
  SaHpiTextBufferT name{};
  EXPECT_EQ(services_.ambHpiAlarmGetName(sid_, 5, 2, 0x0C, nullptr), SA_ERR_HPI_INVALID_PARAMS);
  // The mask must share a bit with the file's EventStateMask of 4: 0x03 & 4 is 0, so no name is
  // found, while 0x0C & 4 is 4 and gives "Door open". The extra bit 8 in 0x0C does no harm.
  EXPECT_EQ(services_.ambHpiAlarmGetName(sid_, 5, 2, 0x03, &name), SA_ERR_HPI_NOT_PRESENT);
  ASSERT_EQ(services_.ambHpiAlarmGetName(sid_, 5, 2, 0x0C, &name), SA_OK);
  EXPECT_EQ(cAmbHpiGlobal::TextOf(name), "Door open");
  EXPECT_EQ(name.DataType, SAHPI_TL_TYPE_TEXT);
}

}  // namespace
