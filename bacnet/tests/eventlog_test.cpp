// The Event Log object on a stand-in of the controller's event log: a log
// of capacity 10 whose ids, like the controller's, run from 1 to the
// capacity and wrap there, so that after 13 events the oldest entry has id
// 4. Its entries are software events "0: e<n>" logged n seconds after
// 2020-06-01 12:00:00 UTC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bacnet/bn_events.h"
#include "bacnet/bn_hpi_ambc.h"
#include "bacnet/bn_service_eventlog.h"
#include "bacnet/bn_service_io.h"
#include "bacnet/device.h"
#include "bacnet/stack/device_iface.h"
#include "bacnet/stack/tests/bacnet_test.h"
#include "bacnet/tests/property_calls.h"
#include "bacnet/tests/connector_standins.h"
#include "common/testsupport/test_env.h"

namespace {

using bnstandin::Close;
using bnstandin::NoControlStates;
using bnstandin::NoStates;
using bnstandin::Open;
using bnstandin::SetText;

constexpr uint32_t kDevice = 1234;
constexpr SaHpiEntryIdT kNoMore = 0xFFFFFFFE;
constexpr SaHpiTimeT kSecond = 1000000000;
constexpr SaHpiTimeT kBase = 1591012800LL * kSecond;

// Resource 1000 with threshold sensor 1, for the sensor events of the log.
SaErrorT RptEntryGet(SaHpiSessionIdT, SaHpiEntryIdT, SaHpiEntryIdT* next, SaHpiRptEntryT* rpt) {
  rpt->ResourceId = 1000;
  SetText(&rpt->ResourceTag, "Sensor Module");
  *next = SAHPI_LAST_ENTRY;
  return SA_OK;
}
SaErrorT RdrGet(SaHpiSessionIdT, SaHpiResourceIdT, SaHpiEntryIdT entry, SaHpiEntryIdT* next, SaHpiRdrT* rdr) {
  if (entry != 0) return SA_ERR_HPI_NOT_PRESENT;
  *next = SAHPI_LAST_ENTRY;
  *rdr = SaHpiRdrT{};
  rdr->RdrType = SAHPI_SENSOR_RDR;
  rdr->RdrTypeUnion.SensorRec.Num = 1;
  rdr->RdrTypeUnion.SensorRec.Category = SAHPI_EC_THRESHOLD;
  rdr->RdrTypeUnion.SensorRec.DataFormat.IsSupported = SAHPI_TRUE;
  SetText(&rdr->IdString, "Temperature");
  return SA_OK;
}
const cBnHPIConnectorApi kStandIn{Open, Close, RptEntryGet, RdrGet, NoStates, NoControlStates, nullptr, nullptr};

// The stand-in controller log.
struct StandInLog {
  struct Entry {
    SaHpiEntryIdT id;
    SaHpiTimeT time;
    SaHpiEventT event;
  };
  SaHpiUint32T capacity = 10;
  std::deque<Entry> entries;
  SaHpiUint32T total = 0;
  bool enabled = true;
  SaHpiEventLogOverflowActionT action = SAHPI_EL_OVERFLOW_OVERWRITE;
  bool info_fails = false;
  std::set<SaHpiEntryIdT> unreadable;
  std::vector<bool> states_set;
  int clears = 0;
  bool calls_succeed = true;
  // The ids of the entries asked for, in order.
  std::vector<SaHpiEntryIdT> fetched;
  // The newest entry's next id is the oldest's: a chain without end.
  bool circular = false;

  // Logs a software event "0: e<n>", the n-th since the start.
  void Post(int count) {
    for (int i = 0; i < count; ++i) {
      ++total;
      SaHpiEventT event{};
      event.EventType = SAHPI_ET_HPI_SW;
      event.Severity = SAHPI_INFORMATIONAL;
      SetText(&event.EventDataUnion.HpiSwEvent.EventData, ("0: e" + std::to_string(total)).c_str());
      Add(event);
    }
  }
  void Add(const SaHpiEventT& event) {
    if (entries.size() == capacity) entries.pop_front();
    const SaHpiEntryIdT id = (total - 1) % capacity + 1;
    entries.push_back({id, kBase + static_cast<SaHpiTimeT>(total) * kSecond, event});
  }
};
StandInLog g_log;

bool InfoGet(cBnHPIConnector&, SaHpiEventLogInfoT* info, SaHpiUint32T* total) {
  if (g_log.info_fails) return false;
  info->Entries = static_cast<SaHpiUint32T>(g_log.entries.size());
  info->Size = g_log.capacity;
  info->UserEventMaxSize = 255;
  info->Enabled = g_log.enabled ? SAHPI_TRUE : SAHPI_FALSE;
  info->OverflowAction = g_log.action;
  *total = g_log.total;
  return true;
}
bool EntryGet(cBnHPIConnector&, SaHpiEntryIdT id, SaHpiEntryIdT* previous, SaHpiEntryIdT* next,
              SaHpiEventLogEntryT* entry, SaHpiRdrT* rdr, SaHpiRptEntryT* rpt) {
  const auto& e = g_log.entries;
  const auto at = id == 0 ? e.begin() : std::find_if(e.begin(), e.end(), [&](const auto& x) { return x.id == id; });
  if (at == e.end() || g_log.fetched.size() >= 1000) return false;
  g_log.fetched.push_back(at->id);
  if (g_log.unreadable.count(at->id)) return false;
  *previous = at == e.begin() ? kNoMore : (at - 1)->id;
  *next = at + 1 != e.end() ? (at + 1)->id : g_log.circular ? e.front().id : kNoMore;
  entry->EntryId = at->id;
  entry->Timestamp = at->time;
  entry->Event = at->event;
  *rdr = SaHpiRdrT{};
  *rpt = SaHpiRptEntryT{};
  return true;
}
bool StateSet(cBnHPIConnector&, bool enable) {
  g_log.states_set.push_back(enable);
  return g_log.calls_succeed;
}
bool Clear(cBnHPIConnector&) {
  ++g_log.clears;
  return g_log.calls_succeed;
}

// One decoded log record.
struct Item {
  std::string text;
  uint32_t initiating_type = 0, initiating = 0;
  uint32_t event_type = 99;
  BACNET_DATE_TIME when;
};
// The records of a ReadRange answer; fails the test on bytes that are not
// records of event-notification bodies.
std::vector<Item> Decode(const uint8_t* data, size_t length) {
  std::vector<Item> items;
  BacnetReader r(data, length);
  while (r.ok() && !r.AtEnd()) {
    Item item;
    uint32_t process = 0;
    uint16_t type = 0;
    if (!decode_opening_tag(r, 0) || !decode_application_date(r, &item.when.date) ||
        !decode_application_time(r, &item.when.time) || !decode_closing_tag(r, 0) || !decode_opening_tag(r, 1) ||
        !decode_context_unsigned(r, 0, &process) || !decode_context_object_id(r, 1, &type, &item.initiating)) {
      ADD_FAILURE() << "not a log record at " << r.offset();
      return items;
    }
    item.initiating_type = type;
    while (r.ok() && !bacnet_is_closing_tag_number(r, 1)) {
      BACNET_CHARACTER_STRING text;
      if (bacnet_is_context_tag_number(r, 6)) {
        decode_context_enumerated(r, 6, &item.event_type);
      } else if (bacnet_is_context_tag_number(r, 7)) {
        decode_context_character_string(r, 7, &text);
        item.text = std::string(characterstring_view(text));
      } else if (!bacnet_skip_element(r)) {
        ADD_FAILURE() << "bad element at " << r.offset();
        return items;
      }
    }
    EXPECT_TRUE(decode_closing_tag(r, 1));
    items.push_back(item);
  }
  return items;
}

class BacnetEventLog : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    had_tz_ = tz != nullptr;
    if (tz) saved_tz_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
    g_log = StandInLog{};
    BnEventLog() = {InfoGet, EntryGet, StateSet, Clear};
    Device_Set_Object_Instance_Number(kDevice);
    std::filesystem::create_directories(root_("/var/nvdata/config"));
    ASSERT_TRUE(connector_.Connect());
    connector_.UpdateResources([&](const std::shared_ptr<cBnHPI_Resource>& r) { registry_.AddResource(r); });
    log_.SetRegistry(&registry_);
  }
  void TearDown() override {
    registry_.Clear();
    BnEventLog() = BnControllerEventLog();
    if (had_tz_) {
      setenv("TZ", saved_tz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  // A ReadRange of Log_Buffer with `room` octets for the items.
  struct Answer {
    std::vector<Item> items;
    uint32_t count = 0;
    bool first = false, last = false, more = false;
    uint32_t first_sequence = 0;
  };
  Answer Range(uint8_t type, uint32_t reference, int32_t count, size_t room = MAX_APDU,
               const BACNET_DATE_TIME* when = nullptr) {
    BACNET_READ_RANGE_DATA request;
    request.object_type = OBJECT_EVENT_LOG;
    request.object_property = PROP_LOG_BUFFER;
    request.request_type = type;
    request.ref_index = request.ref_sequence = reference;
    if (when) request.ref_time = *when;
    request.count = count;
    request.overhead = MAX_APDU - room;
    uint8_t apdu[MAX_APDU];
    const int len = log_.EventLogEncode(apdu, &request);
    EXPECT_GE(len, 0);
    EXPECT_LE(static_cast<size_t>(len), room);
    Answer answer;
    answer.items = Decode(apdu, static_cast<size_t>(std::max(len, 0)));
    answer.count = request.item_count;
    EXPECT_EQ(answer.count, answer.items.size());
    answer.first = bitstring_bit(request.result_flags, RESULT_FLAG_FIRST_ITEM);
    answer.last = bitstring_bit(request.result_flags, RESULT_FLAG_LAST_ITEM);
    answer.more = bitstring_bit(request.result_flags, RESULT_FLAG_MORE_ITEMS);
    answer.first_sequence = request.first_sequence;
    return answer;
  }
  static std::vector<std::string> Texts(const Answer& answer) {
    std::vector<std::string> out;
    for (const Item& item : answer.items) out.push_back(item.text);
    return out;
  }
  // The message texts of events a to b.
  static std::vector<std::string> Events(int a, int b) {
    std::vector<std::string> out;
    for (int n = a; n <= b; ++n) out.push_back("Software event: 0: e" + std::to_string(n));
    return out;
  }

  std::string Read(uint32_t property, uint32_t index = BACNET_ARRAY_ALL) {
    return bacnet_test::CallRead([this](BACNET_READ_PROPERTY_DATA* rp) { return log_.Service_Read_Property(rp); },
                                 OBJECT_EVENT_LOG, 0, property, index);
  }
  template <typename Encode>
  std::string Write(uint32_t property, Encode encode, uint32_t index = BACNET_ARRAY_ALL) {
    return bacnet_test::CallWrite([this](BACNET_WRITE_PROPERTY_DATA* wp) { return log_.Service_Write_Property(wp); },
                                  OBJECT_EVENT_LOG, 0, property, encode, index);
  }
  std::string WriteUnsigned(uint32_t property, uint32_t value, uint32_t index = BACNET_ARRAY_ALL) {
    return Write(property, [&](BacnetWriter& w) { encode_application_unsigned(w, value); }, index);
  }
  std::string WriteBoolean(uint32_t property, bool value) {
    return Write(property, [&](BacnetWriter& w) { encode_application_boolean(w, value); });
  }

  amb::testsupport::TempRoot root_{"bneventlog"};
  std::string saved_tz_;
  bool had_tz_ = false;
  cBnHPIConnector connector_{kStandIn};
  cBnHPI_AMBC registry_{connector_};
  cBnBacNetServiceEventLog log_;
};

TEST(BacnetEventLogIds, PositionsMapOntoIdsThatRunFromOneToTheSize) {
  const struct {
    uint32_t position;
    SaHpiEntryIdT first;
    SaHpiUint32T size;
    SaHpiEntryIdT id;
  } cases[] = {
      {1, 1, 10, 1},  {10, 1, 10, 10},  // not wrapped: id = position
      {1, 4, 10, 4},  {7, 4, 10, 10},   // id S is its own entry, not the oldest (0)
      {8, 4, 10, 1},  {10, 4, 10, 3},   // past S the ids start again at 1
      {2, 10, 10, 1}, {1, 10, 10, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cBnBacNetServiceEventLog::EntryIdOf(c.position, c.first, c.size), c.id)
        << c.position << " " << c.first << " " << c.size;
  }
}

TEST_F(BacnetEventLog, AFullLogIsReadInPiecesEachEntryOnceOldestFirst) {
  g_log.Post(13);
  ASSERT_EQ(g_log.entries.front().id, 4u);
  // Room for three and a half records: successive requests by position.
  uint8_t one[MAX_APDU];
  const size_t record = log_.EncodeEntry(one, sizeof one, 1, 4, 10);
  ASSERT_GT(record, 20u);
  std::vector<Item> all;
  std::vector<Answer> answers;
  for (uint32_t position = 1; position <= 10 && answers.size() < 10;) {
    answers.push_back(Range(RR_BY_POSITION, position, 10, 3 * record + record / 2));
    const Answer& a = answers.back();
    ASSERT_GT(a.count, 0u) << position;
    EXPECT_EQ(a.first, position == 1) << position;
    all.insert(all.end(), a.items.begin(), a.items.end());
    position += a.count;
    EXPECT_EQ(a.last, position == 11) << position;
    EXPECT_EQ(a.more, position != 11) << position;
  }
  EXPECT_EQ(answers.size(), 4u);
  std::vector<std::string> texts;
  for (const Item& item : all) {
    texts.push_back(item.text);
    EXPECT_EQ(item.initiating_type, OBJECT_DEVICE);
    EXPECT_EQ(item.initiating, kDevice);
    EXPECT_EQ(item.event_type, EVENT_CHANGE_OF_STATE);
  }
  EXPECT_EQ(texts, Events(4, 13));
  // The record time is the entry's log time: 4 s after the base time.
  EXPECT_EQ(all[0].when.date.year, 2020);
  EXPECT_EQ(all[0].when.time.hour, 12);
  EXPECT_EQ(all[0].when.time.sec, 4);
}

TEST_F(BacnetEventLog, ReferencesAndCountsByPositionAndSequence) {
  g_log.Post(13);  // positions 1..10 hold e4..e13
  const struct {
    uint8_t type;
    uint32_t reference;
    int32_t count;
    int from, to;  // events; 0: none
    bool first, last;
  } cases[] = {
      {RR_BY_POSITION, 1, -3, 4, 4, true, false},  // reaches back past the start: the first only
      {RR_BY_POSITION, 5, -3, 6, 8, false, false},
      {RR_BY_POSITION, 3, -3, 4, 6, true, false},
      {RR_BY_POSITION, 8, 5, 11, 13, false, true},
      {RR_BY_POSITION, 10, -1, 13, 13, false, true},
      {RR_BY_POSITION, 11, 1, 0, 0, false, false},  // beyond the entries
      {RR_BY_POSITION, 0, 5, 0, 0, false, false},   // no position 0
      {RR_BY_POSITION, 4, 0, 0, 0, false, false},
      {RR_BY_SEQUENCE, 4, 2, 7, 8, false, false},  // a sequence number is a position
      {RR_BY_SEQUENCE, 2, -5, 4, 5, true, false},
      {RR_BY_SEQUENCE, 0, 5, 4, 7, true, false},    // clipped to the stored ones, as a trend log's
      {RR_BY_SEQUENCE, 9, 5, 12, 13, false, true},
      {RR_BY_SEQUENCE, 11, 5, 0, 0, false, false},
      {RR_READ_ALL, 0, 0, 4, 13, true, true},
  };
  for (const auto& c : cases) {
    const Answer a = Range(c.type, c.reference, c.count);
    const std::string label = std::to_string(c.type) + " " + std::to_string(c.reference) + " " + std::to_string(c.count);
    EXPECT_EQ(Texts(a), c.from ? Events(c.from, c.to) : std::vector<std::string>{}) << label;
    EXPECT_EQ(a.first, c.first) << label;
    EXPECT_EQ(a.last, c.last) << label;
    EXPECT_FALSE(a.more) << label;
    // The first sequence number is the first item's position.
    if (c.type == RR_BY_SEQUENCE && c.from) {
      EXPECT_EQ(a.first_sequence, static_cast<uint32_t>(c.from - 3)) << label;
    }
  }
}

// By time, as a trend log: a positive count from the first entry newer than
// the reference, a negative one back from the newest entry older than it.
TEST_F(BacnetEventLog, ByTimeTheEntriesAroundTheReference) {
  g_log.Post(13);
  const auto at = [](int second) {
    BACNET_DATE_TIME when;
    HpiTimeToBacnetDateTime(&when, kBase + second * kSecond);
    return when;
  };
  const struct {
    int second;
    int32_t count;
    int from, to;
    uint32_t first_sequence;
  } cases[] = {
      {7, 2, 8, 9, 5},      // e7 (id 7, position 4) is not newer than itself
      {7, -2, 5, 6, 2},
      {12, -3, 9, 11, 6},   // e12 has id 2, position 9
      {0, 2, 4, 5, 1},      // before the oldest: the oldest
      {14, 2, 0, 0, 0},     // after the newest: none
      {14, -5, 9, 13, 6},   // "the last five before now"
      {4, -2, 0, 0, 0},     // nothing older than the oldest
      {5, -20, 4, 4, 1},    // cut at the oldest
  };
  for (const auto& c : cases) {
    const BACNET_DATE_TIME when = at(c.second);
    const Answer a = Range(RR_BY_TIME, 0, c.count, MAX_APDU, &when);
    EXPECT_EQ(Texts(a), c.from ? Events(c.from, c.to) : std::vector<std::string>{}) << c.second << " " << c.count;
    if (c.from) {
      EXPECT_EQ(a.first_sequence, c.first_sequence) << c.second << " " << c.count;
    }
  }
}

TEST_F(BacnetEventLog, EachEntryIsAskedForOnceAndTheWalkEndsAtTheEntryCount) {
  g_log.Post(13);
  Range(RR_READ_ALL, 0, 0);
  EXPECT_EQ(g_log.fetched, (std::vector<SaHpiEntryIdT>{4, 5, 6, 7, 8, 9, 10, 1, 2, 3}));
  // By time: the entry the walk found is not asked for again.
  BACNET_DATE_TIME when;
  HpiTimeToBacnetDateTime(&when, kBase + 7 * kSecond);
  g_log.fetched.clear();
  EXPECT_EQ(Texts(Range(RR_BY_TIME, 0, 2, MAX_APDU, &when)), Events(8, 9));
  EXPECT_EQ(g_log.fetched, (std::vector<SaHpiEntryIdT>{4, 5, 6, 7, 8, 9}));
  // A chain that never ends, and a time after the newest entry.
  g_log.circular = true;
  g_log.fetched.clear();
  HpiTimeToBacnetDateTime(&when, kBase + 14 * kSecond);
  EXPECT_EQ(Range(RR_BY_TIME, 0, 2, MAX_APDU, &when).count, 0u);
  EXPECT_EQ(g_log.fetched.size(), 10u);
}

TEST_F(BacnetEventLog, EmptyOrUnreadableLogsAndEntries) {
  // An empty log, read all: nothing, no flags.
  Answer a = Range(RR_READ_ALL, 0, 0);
  EXPECT_EQ(a.count, 0u);
  EXPECT_FALSE(a.first || a.last || a.more);
  // An entry that cannot be fetched is no item; the others come.
  g_log.Post(5);
  g_log.unreadable = {3};
  a = Range(RR_READ_ALL, 0, 0);
  EXPECT_EQ(Texts(a), (std::vector<std::string>{"Software event: 0: e1", "Software event: 0: e2",
                                                 "Software event: 0: e4", "Software event: 0: e5"}));
  EXPECT_TRUE(a.first && a.last);
  // No room for even one record: more-items alone.
  a = Range(RR_BY_POSITION, 1, 5, 20);
  EXPECT_EQ(a.count, 0u);
  EXPECT_TRUE(a.more);
  EXPECT_FALSE(a.first || a.last);
  // A controller that cannot be asked: nothing.
  g_log.info_fails = true;
  EXPECT_EQ(Range(RR_READ_ALL, 0, 0).count, 0u);
}

TEST_F(BacnetEventLog, ALoggedSensorEventLeavesTheSensorsTimeStampsAlone) {
  const auto sensor =
      std::dynamic_pointer_cast<cBnHPI_Sensor>(registry_.FindInstrument(1000, SAHPI_SENSOR_RDR, 1));
  ASSERT_TRUE(sensor);
  BACNET_DATE_TIME live;
  HpiTimeToBacnetDateTime(&live, kBase + 3600 * kSecond);
  sensor->event_time_stamps[cBnHPI_Sensor::kToOffnormal] = live;
  SaHpiEventT event{};
  event.Source = 1000;
  event.EventType = SAHPI_ET_SENSOR;
  event.Timestamp = kBase;
  event.Severity = SAHPI_MAJOR;
  event.EventDataUnion.SensorEvent.SensorNum = 1;
  event.EventDataUnion.SensorEvent.EventCategory = SAHPI_EC_THRESHOLD;
  event.EventDataUnion.SensorEvent.Assertion = SAHPI_TRUE;
  event.EventDataUnion.SensorEvent.EventState = SAHPI_ES_UPPER_MAJOR;
  ++g_log.total;
  g_log.Add(event);
  const Answer a = Range(RR_READ_ALL, 0, 0);
  ASSERT_EQ(a.count, 1u);
  EXPECT_EQ(a.items[0].event_type, EVENT_OUT_OF_RANGE);
  EXPECT_EQ(a.items[0].text, "Upper Major Threshold:exceeded");
  EXPECT_EQ(datetime_compare(sensor->event_time_stamps[cBnHPI_Sensor::kToOffnormal], live), 0);
}

TEST_F(BacnetEventLog, PropertiesComeFromTheControllersLog) {
  g_log.Post(13);
  g_log.total = 70000;
  EXPECT_EQ(Read(126), "21 0A");               // Buffer_Size
  EXPECT_EQ(Read(141), "21 0A");               // Record_Count
  EXPECT_EQ(Read(145), "23 01 11 70");         // Total_Record_Count
  EXPECT_EQ(Read(133), "11");                  // Log_Enable
  EXPECT_EQ(Read(144), "10");                  // Stop_When_Full: it overwrites
  g_log.action = SAHPI_EL_OVERFLOW_DROP;
  g_log.enabled = false;
  EXPECT_EQ(Read(144), "11");
  EXPECT_EQ(Read(133), "10");
  EXPECT_EQ(Read(PROP_OBJECT_NAME), "75 0A 00 45 76 65 6E 74 20 4C 6F 67");
  EXPECT_EQ(Read(PROP_OBJECT_TYPE), "91 19");
  EXPECT_EQ(Read(PROP_OBJECT_IDENTIFIER), "C4 06 40 00 00");
  EXPECT_EQ(Read(PROP_STATUS_FLAGS), "82 04 00");
  EXPECT_EQ(Read(PROP_LOG_BUFFER), "error 2/27");
  EXPECT_EQ(Read(PROP_OBJECT_NAME, 1), "error 2/50");
  EXPECT_EQ(Read(PROP_PRESENT_VALUE), "error 2/32");
  // A controller that cannot be asked: an error, not an empty value.
  g_log.info_fails = true;
  for (const uint32_t property : {126u, 133u, 141u, 144u, 145u}) EXPECT_EQ(Read(property), "error 2/0") << property;
  EXPECT_EQ(Read(PROP_OBJECT_NAME), "75 0A 00 45 76 65 6E 74 20 4C 6F 67");

  BACNET_READ_RANGE_DATA request;
  RR_PROP_INFO info;
  request.object_property = PROP_LOG_BUFFER;
  EXPECT_TRUE(log_.Service_Read_Range_Info(&request, &info));
  EXPECT_EQ(info.request_types, RR_BY_POSITION | RR_BY_SEQUENCE | RR_BY_TIME);
  request.object_property = PROP_EVENT_TIME_STAMPS;
  EXPECT_FALSE(log_.Service_Read_Range_Info(&request, &info));
  EXPECT_EQ(request.error_class, ERROR_CLASS_SERVICES);
  EXPECT_EQ(request.error_code, ERROR_CODE_PROPERTY_IS_NOT_A_LIST);
}

TEST_F(BacnetEventLog, WritesEnableOrClearTheControllersLog) {
  EXPECT_EQ(WriteUnsigned(141, 5), "ok");
  EXPECT_EQ(g_log.clears, 0);
  EXPECT_EQ(WriteUnsigned(141, 0), "ok");
  EXPECT_EQ(g_log.clears, 1);
  EXPECT_EQ(WriteBoolean(133, false), "ok");
  EXPECT_EQ(WriteBoolean(133, true), "ok");
  EXPECT_EQ(g_log.states_set, (std::vector<bool>{false, true}));
  EXPECT_EQ(WriteUnsigned(133, 1), "error 2/9");  // invalid-data-type
  EXPECT_EQ(WriteBoolean(141, false), "error 2/9");
  EXPECT_EQ(WriteUnsigned(141, 0, 1), "error 2/50");
  EXPECT_EQ(WriteUnsigned(PROP_EVENT_TIME_STAMPS, 0, 1), "error 2/40");
  EXPECT_EQ(Write(PROP_DESCRIPTION,
                  [](BacnetWriter& w) {
                    BACNET_CHARACTER_STRING text;
                    characterstring_init_ansi(&text, "x");
                    encode_application_character_string(w, text);
                  }),
            "error 2/40");
  EXPECT_EQ(Write(141, [](BacnetWriter& w) { w.Put(0x21); }), "error 2/37");  // cut short
  g_log.calls_succeed = false;
  EXPECT_EQ(WriteUnsigned(141, 0), "error 2/0");
  EXPECT_EQ(WriteBoolean(133, true), "error 2/0");
  EXPECT_EQ(g_log.clears, 2);
}

}  // namespace
