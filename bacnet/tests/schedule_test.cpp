// The Schedule objects: the evaluation at an injected time with the
// write-through to a recording object row, ReadProperty and WriteProperty
// with their encodings (truncated data included), and the file.
#include "bacnet/bn_schedule.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bacnet/server.h"
#include "bacnet/stack/bacdcode.h"
#include "bacnet/stack/tests/bacnet_test.h"
#include "bacnet/tests/property_calls.h"
#include "common/eal_log.h"
#include "common/testsupport/test_env.h"

using nlohmann::json;

namespace {

// Passed through root_ before use, so the tests read and write a copy of this path under a
// temporary root.
constexpr const char* kFile = "/var/nvdata/config/bacnet_schedule.cfg";
// Property identifiers as BACnet numbers them: effective-period 32, exception-schedule 38,
// list-of-object-property-references 54, priority-for-writing 88, weekly-schedule 123 and
// schedule-default 174.
constexpr uint32_t kEffectivePeriod = 32, kExceptionSchedule = 38, kReferences = 54, kPriorityForWriting = 88,
                   kWeeklySchedule = 123, kScheduleDefault = 174;
constexpr uint32_t kDevice = 1234;
// Read and Write return a failure as "error class/code". Class 2 is the property class, so "error
// 2/37" is value-out-of-range on a property.
const std::string kValueOutOfRange = "error 2/37";
const std::string kInvalidArrayIndex = "error 2/42";
const std::string kInvalidDataType = "error 2/9";
const std::string kNotAnArray = "error 2/50";
const std::string kBufferOverflow = "error 2/51";
const std::string kWriteDenied = "error 2/40";

// Octets as plain hexadecimal digits.
std::string Hex(const uint8_t* data, size_t len) {
  // The high four bits come first, so the octets 0x91 0x01 give "9101". Two digits per octet let a
  // test halve the string length to get the octet count.
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < len; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}
using Encoder = std::function<void(BacnetWriter&)>;

// Runs an encoder into a buffer of full APDU size and returns the hex, ready to compare with what
// Read returns. Expected values can so be built with the same encoders a client would use.
template <typename Encode>
std::string Encoded(Encode encode) {
  uint8_t buffer[MAX_APDU];
  BacnetWriter w(buffer, sizeof buffer);
  encode(w);
  return Hex(buffer, w.length());
}

// Hundredths stay 0, so At(8, 0) is exactly 08:00:00.00 and an entry at that time holds from that
// very instant.
BACNET_TIME At(uint8_t hour, uint8_t min, uint8_t sec = 0) { return BACNET_TIME{hour, min, sec, 0}; }

// datetime_set_date also fills in the weekday, which the weekly list is chosen by: 27 May 2024
// gets weekday 1, Monday.
BACNET_DATE_TIME Now(uint16_t year, uint8_t month, uint8_t day, BACNET_TIME time) {
  BACNET_DATE_TIME now;
  datetime_set_date(&now.date, year, month, day);
  now.time = time;
  return now;
}
// Monday 27 May 2024 and the days after it.
BACNET_DATE_TIME May(uint8_t day, BACNET_TIME time) { return Now(2024, 5, day, time); }

// Encodes as tag 9 with the value, so small numbers stay easy to tell apart in the tables: 1 reads
// "9101", 3 reads "9103".
BACNET_APPLICATION_DATA_VALUE Enumerated(uint32_t v) {
  BACNET_APPLICATION_DATA_VALUE value;
  value.tag = BACNET_APPLICATION_TAG_ENUMERATED;
  value.type.Enumerated = v;
  return value;
}
// A default-constructed value carries the Null tag and reads as "00".
BACNET_APPLICATION_DATA_VALUE Null() { return BACNET_APPLICATION_DATA_VALUE{}; }

BACNET_TIME_VALUE Tv(BACNET_TIME time, BACNET_APPLICATION_DATA_VALUE value) { return BACNET_TIME_VALUE{time, value}; }

// Only the date of `day` is used, which is why callers can pass May(27, {}) with an empty time.
SpecialEvent OnDate(const BACNET_DATE_TIME& day, std::vector<BACNET_TIME_VALUE> list, uint8_t priority) {
  SpecialEvent event;
  event.period = SpecialEvent::kCalendarEntry;
  event.entry = CalendarEntry::Date(day.date);
  event.time_values = std::move(list);
  event.priority = priority;
  return event;
}
// Leaves `period` as constructed, relying on a new event being a calendar reference. OnDate has to
// set the period because its kind is not the default one.
SpecialEvent OnCalendar(uint32_t instance, std::vector<BACNET_TIME_VALUE> list, uint8_t priority) {
  SpecialEvent event;
  event.calendar_instance = instance;
  event.time_values = std::move(list);
  event.priority = priority;
  return event;
}

// BACnet forms a client writes.
void EncodeList(BacnetWriter& w, const std::vector<BACNET_TIME_VALUE>& list) {
  // Times and values alternate with nothing around a pair, so the list ends only at the closing
  // tag the caller writes after it.
  for (const BACNET_TIME_VALUE& tv : list) {
    encode_application_time(w, tv.Time);
    bacapp_encode_data(w, tv.Value);
  }
}
Encoder Day(std::vector<BACNET_TIME_VALUE> list) {
  // The list is captured by copy, since the encoder is run later, often more than once, after the
  // argument is gone. An empty list gives the bare tag pair "0e0f".
  return [list](BacnetWriter& w) {
    encode_opening_tag(w, 0);
    EncodeList(w, list);
    encode_closing_tag(w, 0);
  };
}
Encoder Concat(std::vector<Encoder> parts) {
  // Runs the parts in order on one writer, so their octets follow each other without any wrapper,
  // as the items of a BACnet list or a whole array do.
  return [parts](BacnetWriter& w) {
    for (const Encoder& part : parts) part(w);
  };
}
// Monday gets the given list and the days after it are empty. A `days` other than 7 builds an
// array of the wrong length for the tests of refused writes.
Encoder Week(const std::vector<BACNET_TIME_VALUE>& monday, int days = 7) {
  std::vector<Encoder> parts{Day(monday)};
  for (int d = 1; d < days; ++d) parts.push_back(Day({}));
  return Concat(parts);
}
// A special event on a date (or, with `calendar` set, on that calendar).
Encoder Event(const BACNET_DATE_TIME& day, std::vector<BACNET_TIME_VALUE> list, uint32_t priority,
              int calendar = -1, uint16_t calendar_type = OBJECT_CALENDAR) {
  // Captures all by copy so the encoder can outlive the call. `calendar_type` exists so that a
  // test can put an object other than a calendar into the reference.
  return [=](BacnetWriter& w) {
    // The period is a choice told apart by its context tag: 0 wraps a date entry, 1 is the object
    // identifier of a calendar. With a calendar given, `day` is not used.
    if (calendar < 0) {
      encode_opening_tag(w, 0);
      CalendarEntry::Date(day.date).Encode(w);
      encode_closing_tag(w, 0);
    } else {
      encode_context_object_id(w, 1, calendar_type, static_cast<uint32_t>(calendar));
    }
    // Time-values under tag 2 and the priority under tag 3 follow the period in this order. The
    // cut-off tests count octets back from this end: the last two are the priority, the one before
    // them closes the list.
    encode_opening_tag(w, 2);
    EncodeList(w, list);
    encode_closing_tag(w, 2);
    encode_context_unsigned(w, 3, priority);
  };
}
Encoder Reference(uint16_t type, uint32_t instance, uint32_t property, uint16_t device_type = OBJECT_DEVICE,
                  uint32_t device = kDevice) {
  // By default the reference names device 1234, the one the table below accepts. It sets no array
  // index, so it means the whole property.
  return [=](BacnetWriter& w) {
    BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE ref;
    ref.objectIdentifier = {type, instance};
    ref.propertyIdentifier = property;
    ref.deviceIdentifier = {device_type, device};
    bacapp_encode_device_obj_property_ref(w, ref);
  };
}
Encoder Unsigned(uint32_t v) {
  return [v](BacnetWriter& w) { encode_application_unsigned(w, v); };
}
// The first `keep` octets of an encoding.
Encoder Cut(Encoder encode, size_t drop) {
  // `drop` counts octets from the end and must not exceed the encoded length, as the subtraction
  // is unsigned. The whole form goes into a scratch buffer first, so the writer under test sees
  // only the shortened octets.
  return [encode, drop](BacnetWriter& w) {
    uint8_t buffer[MAX_APDU];
    BacnetWriter full(buffer, sizeof buffer);
    encode(full);
    w.Put(buffer, full.length() - drop);
  };
}

// What the recording binary-output row was written.
struct Written {
  // One record per accepted write, with the value kept as its encoded hex so that its type is
  // compared as well as its number.
  uint32_t instance, property, index;
  uint8_t priority;
  std::string hex;
};
// Global because the object table holds plain function pointers, which cannot carry a fixture.
// SetUp empties it, and tests clear it again before a step whose writes they check alone.
std::vector<Written> g_written;

// Only the device itself counts as valid; a reference to device 99 is refused for that reason.
bool DeviceValid(uint32_t instance) { return instance == kDevice; }
// Outputs 0 and 1 exist, so instance 2 serves as the missing one.
bool OutputValid(uint32_t instance) { return instance < 2; }
// The list ends with -1. PROP_UNITS is left out, which makes a reference to it on an output
// invalid.
const int kOutputRequired[] = {PROP_OBJECT_IDENTIFIER, PROP_PRESENT_VALUE, -1};
void OutputLists(const int** required, const int** optional, const int** proprietary) {
  // A caller may pass null for a list it does not want, so each pointer is checked before it is
  // set.
  if (required) *required = kOutputRequired;
  if (optional) *optional = nullptr;
  if (proprietary) *proprietary = nullptr;
}
// Refuses priority 6 as the outputs do.
bool OutputWrite(BACNET_WRITE_PROPERTY_DATA* wp) {
  // The refusal returns before the record is made, so an empty g_written shows that no output
  // accepted the write.
  if (wp->priority == 6) return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_WRITE_ACCESS_DENIED);
  g_written.push_back(
      {wp->object_instance, wp->object_property, wp->array_index, wp->priority,
       Hex(wp->application_data, wp->application_data_len)});
  return true;
}

// The schedules look up their references here. There is no analog value row, so a reference to
// that type finds nothing; the schedule row is present so that one schedule may refer to another's
// property.
const BACNET_OBJECT_FUNCTIONS kTable[] = {
    {.type = OBJECT_DEVICE, .valid_instance = DeviceValid},
    {.type = OBJECT_BINARY_OUTPUT, .valid_instance = OutputValid, .write_property = OutputWrite,
     .property_lists = OutputLists},
    {.type = OBJECT_CALENDAR,
     .count = cBnBacNetCalendar::Service_Count,
     .valid_instance = cBnBacNetCalendar::Service_Valid_Instance},
    {.type = OBJECT_SCHEDULE,
     .count = cBnBacNetSchedule::Service_Count,
     .valid_instance = cBnBacNetSchedule::Service_Valid_Instance,
     .write_property = cBnBacNetSchedule::Service_Write_Property,
     .property_lists = cBnBacNetSchedule::Service_Property_Lists},
    {},
};

class Schedules : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory has to exist before a write saves the configuration file. The file itself is
    // not created here, so the first Init of a test starts from the default schedules.
    std::filesystem::create_directories(root_("/var/nvdata/config"));
    g_written.clear();
    cBnBacNetCalendar::Service_Init();
    Init();
  }
  // Init without the file earlier writes saved.
  void Fresh() {
    // Writes save the schedules, and Init would load them again, carrying one table case into the
    // next.
    std::filesystem::remove(root_(kFile));
    Init();
  }
  void Init() {
    // Capturing around the initialisation keeps its messages for the tests, which tell the default
    // path by the "now->day=" line printed there.
    testing::internal::CaptureStderr();
    cBnBacNetSchedule::Service_Init(kTable);
    stderr_ = testing::internal::GetCapturedStderr();
  }
  // Dereferences what Find returns without a check, so the instance must exist. With four
  // schedules that means 0 to 3.
  cBnBacNetSchedule& S(uint32_t instance = 0) { return *cBnBacNetSchedule::Find(instance); }

  // Returns the reply as hex, or "error class/code". Reads that leave `room` at 0 get their full
  // reply; the test of short buffers passes an exact size in octets.
  std::string Read(uint32_t instance, uint32_t property, uint32_t index = BACNET_ARRAY_ALL, size_t room = 0) {
    return bacnet_test::CallRead(cBnBacNetSchedule::Service_Read_Property, OBJECT_SCHEDULE, instance, property, index,
                                 room, Hex);
  }
  // Returns "ok" or "error class/code". It takes the path a client's WriteProperty takes, so a
  // successful call also saves the file, which setting a member through S() does not.
  template <typename Encode>
  std::string Write(uint32_t instance, uint32_t property, Encode encode, uint32_t index = BACNET_ARRAY_ALL) {
    return bacnet_test::CallWrite(cBnBacNetSchedule::Service_Write_Property, OBJECT_SCHEDULE, instance, property,
                                  encode, index);
  }
  // Schedule 0 driving binary output 1 at priority 16, always effective.
  cBnBacNetSchedule& Driving() {
    cBnBacNetSchedule& s = S();
    // Default-constructed dates leave the period open at both ends. They differ from the all-zero
    // dates of an unfilled schedule, whose period does not hold on any day.
    s.start_date = BACNET_DATE{};
    s.end_date = BACNET_DATE{};
    // Replaces the Real 0.0 a default schedule starts with, so that "00" in a table stands for the
    // default being selected.
    s.schedule_default = Null();
    s.write_priority = 16;
    BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE ref;
    ref.objectIdentifier = {OBJECT_BINARY_OUTPUT, 1};
    ref.propertyIdentifier = PROP_PRESENT_VALUE;
    s.references = {ref};
    return s;
  }
  std::string Present(uint32_t instance = 0) { return Read(instance, PROP_PRESENT_VALUE); }
  // Keeps the order of the writes but drops instance, index and priority; tests that need those
  // look into g_written itself.
  std::vector<std::string> WrittenHex() {
    std::vector<std::string> out;
    for (const Written& w : g_written) out.push_back(w.hex);
    return out;
  }
  // Comparing parsed JSON makes the tests independent of spacing and of the order of the keys in
  // the file.
  json File() const { return json::parse(root_.Read(kFile)); }
  // Gives 0 when the file does not exist. Two different numbers around a write show that a new
  // file took the old one's place instead of the old one being overwritten.
  ino_t Inode() const {
    struct stat st {};
    return stat(root_(kFile).c_str(), &st) == 0 ? st.st_ino : 0;
  }

  amb::testsupport::TempRoot root_;
  // Holds the output of the latest Init only.
  std::string stderr_;
};

// Encoded values: "91" is the application tag for an enumerated value of one octet, followed by 1
// or 0, and "00" is Null.
const std::string kOn = "9101", kOff = "9100", kNull = "00";

}  // namespace

TEST_F(Schedules, WithoutAFileTheDefaultSchedules) {
  // The default effective period spans the current local year, so the expected dates have to be
  // worked out when the test runs.
  const int year = [] {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
  }();
  EXPECT_NE(stderr_.find("now->day="), std::string::npos) << stderr_;
  ASSERT_EQ(cBnBacNetSchedule::Service_Count(), ServerMaxObjectCounts().schedules);
  // Four schedules give the instances 0 to 3, so 3 is the last valid one and 4 the first that is
  // not.
  EXPECT_TRUE(cBnBacNetSchedule::Service_Valid_Instance(3));
  EXPECT_FALSE(cBnBacNetSchedule::Service_Valid_Instance(4));
  BACNET_CHARACTER_STRING name;
  ASSERT_TRUE(cBnBacNetSchedule::Service_Object_Name(3, &name));
  EXPECT_EQ(characterstring_view(name), "Schedule_3");
  EXPECT_FALSE(cBnBacNetSchedule::Service_Object_Name(4, &name));
  BACNET_DATE start, end;
  datetime_set_date(&start, year, 1, 1);
  datetime_set_date(&end, year, 12, 31);
  // The default period is stored with the weekday unspecified, 255, so the weekday
  // datetime_set_date worked out must be replaced before comparing.
  start.wday = end.wday = 255;
  EXPECT_EQ(Read(1, kEffectivePeriod), Encoded([&](BacnetWriter& w) {
              encode_application_date(w, start);
              encode_application_date(w, end);
            }));
  // Tag 4 with four octets, a Real of 0.0. Present_Value reads the same because no evaluation has
  // selected anything else yet.
  EXPECT_EQ(Read(1, kScheduleDefault), "4400000000");
  EXPECT_EQ(Present(1), "4400000000");
  EXPECT_EQ(Read(1, kPriorityForWriting), "2110");
  EXPECT_EQ(Read(1, PROP_OBJECT_TYPE), "9111");
  // The object type sits above the 22 bits of the instance: 17 shifted left by 22 is 0x04400000,
  // and instance 1 makes it 0x04400001.
  EXPECT_EQ(Read(1, PROP_OBJECT_IDENTIFIER), "c404400001");
  // A bit string whose first octet says four bits are unused, leaving four flags, all false.
  EXPECT_EQ(Read(1, PROP_STATUS_FLAGS), "820400");
  EXPECT_EQ(Read(1, kReferences), "");
  EXPECT_EQ(Read(1, kExceptionSchedule, 0), "2100");
  // Index 0 reads the array size: 7 for the week even when its days are empty, and 0 for a list of
  // exceptions without events.
  EXPECT_EQ(Read(1, kWeeklySchedule, 0), "2107");
  // Seven empty days, one opening and closing tag pair for each.
  EXPECT_EQ(Read(1, kWeeklySchedule), "0e0f0e0f0e0f0e0f0e0f0e0f0e0f");
  EXPECT_EQ(Read(1, PROP_OBJECT_NAME, 1), kNotAnArray);
  EXPECT_EQ(Read(1, PROP_UNITS), "error 2/32");
  EXPECT_EQ(Read(4, PROP_OBJECT_NAME), "error 1/31");
  // Nothing is saved before the first write.
  EXPECT_FALSE(std::filesystem::exists(root_(kFile)));
}

// The evaluation at a sequence of times: what Present_Value reads after
// each, and what was written through at it.
TEST_F(Schedules, EvaluationTable) {
  // Set once for the whole table, because Fresh sets up only the schedules again. The calendar
  // case needs it to hold 27 May and not the 28th.
  cBnBacNetCalendar::Find(1)->date_list = {CalendarEntry::Date(May(27, At(0, 0)).date)};
  // An empty `written` means the step must not write at all. Steps run in order on one schedule,
  // as what is written depends on the selection the step before left.
  struct Step {
    BACNET_DATE_TIME now;
    std::string present;
    std::vector<std::string> written;
  };
  struct Case {
    const char* name;
    std::function<void(cBnBacNetSchedule&)> set_up;
    std::vector<Step> steps;
  };
  // In the first case a write happens only when the selection changes: the default at 07:59:59
  // writes nothing, 08:00 writes 1, 16:59:59 still has the same entry and writes nothing, 17:00
  // writes 0, and Tuesday without entries falls back to the default and writes Null.
  const std::vector<Case> cases = {
      {"weekly Monday 08:00 on, 17:00 off, empty Tuesday",
       [](cBnBacNetSchedule& s) { s.weekly[0] = {Tv(At(8, 0), Enumerated(1)), Tv(At(17, 0), Enumerated(0))}; },
       {{May(27, At(7, 59, 59)), kNull, {}},
        {May(27, At(8, 0)), kOn, {kOn}},
        {May(27, At(16, 59, 59)), kOn, {}},
        {May(27, At(17, 0)), kOff, {kOff}},
        {May(28, At(0, 0)), kNull, {kNull}}}},
      {"equal times: the later entry",
       [](cBnBacNetSchedule& s) { s.weekly[0] = {Tv(At(8, 0), Enumerated(1)), Tv(At(8, 0), Enumerated(0))}; },
       {{May(27, At(8, 0)), kOff, {kOff}}}},
      {"an entry of hour 255 never holds",
       [](cBnBacNetSchedule& s) {
         // The entry of hour 255 comes last in the list, yet at 23:00 the one from 08:00 is still
         // selected.
         s.weekly[0] = {Tv(At(8, 0), Enumerated(1)), Tv(BACNET_TIME{255, 0, 0, 0}, Enumerated(0))};
       },
       {{May(27, At(23, 0)), kOn, {kOn}}}},
      {"equal priorities: the first event; a lower number anywhere beats them",
       [](cBnBacNetSchedule& s) {
         // At 09:30 both events of priority 5 have an entry in force and the first gives 1. The
         // event of priority 4 has none until 10:00, when its 3 wins although it stands last.
         s.exceptions = {OnDate(May(27, {}), {Tv(At(9, 0), Enumerated(1))}, 5),
                         OnDate(May(27, {}), {Tv(At(9, 0), Enumerated(2))}, 5),
                         OnDate(May(27, {}), {Tv(At(10, 0), Enumerated(3))}, 4)};
       },
       {{May(27, At(9, 30)), kOn, {kOn}}, {May(27, At(10, 0)), "9103", {"9103"}}}},
      {"priority 255 never wins",
       [](cBnBacNetSchedule& s) {
         s.weekly[0] = {Tv(At(8, 0), Enumerated(1))};
         // The entry is in force at 09:00 and gives 0, but an event of priority 255 loses even to
         // the weekly schedule, so 1 is selected.
         s.exceptions = {OnDate(May(27, {}), {Tv(At(8, 0), Enumerated(0))}, 255)};
       },
       {{May(27, At(9, 0)), kOn, {kOn}}}},
      {"an event whose entries lie after now: a lower priority or the week takes over",
       [](cBnBacNetSchedule& s) {
         s.weekly[0] = {Tv(At(8, 0), Enumerated(1))};
         // At 10:00 neither event has started and the week gives 1. At 11:00 the event of priority
         // 9 gives 2, and at 12:00 the one of priority 3 takes over with 0. An event takes part
         // only once one of its entries is due.
         s.exceptions = {OnDate(May(27, {}), {Tv(At(12, 0), Enumerated(0))}, 3),
                         OnDate(May(27, {}), {Tv(At(11, 0), Enumerated(2))}, 9)};
       },
       {{May(27, At(10, 0)), kOn, {kOn}}, {May(27, At(11, 0)), "9102", {"9102"}}, {May(27, At(12, 0)), kOff, {kOff}}}},
      {"an exception of another day does not apply; a weekly day without an entry yet is the default",
       [](cBnBacNetSchedule& s) {
         // Index 1 is Tuesday, the 28th. The event of the 27th would beat the week with its
         // priority 1, so reading the default at 07:00 shows that its date is checked first.
         s.weekly[1] = {Tv(At(8, 0), Enumerated(1))};
         s.exceptions = {OnDate(May(27, {}), {Tv(At(0, 0), Enumerated(0))}, 1)};
       },
       {{May(28, At(7, 0)), kNull, {}}, {May(28, At(8, 0)), kOn, {kOn}}}},
      {"calendar references: no calendar, one beyond the count, calendar 1 holding the day",
       [](cBnBacNetSchedule& s) {
         // The first two events have the better priority and would give 5 or 6 if they applied.
         // Reading 7 shows both are passed over; on the 28th calendar 1 does not hold the day
         // either, and the default is back.
         s.exceptions = {OnCalendar(BACNET_MAX_INSTANCE, {Tv(At(0, 0), Enumerated(5))}, 1),
                         OnCalendar(3, {Tv(At(0, 0), Enumerated(6))}, 1),
                         OnCalendar(1, {Tv(At(0, 0), Enumerated(7))}, 2)};
       },
       {{May(27, At(1, 0)), "9107", {"9107"}}, {May(28, At(1, 0)), kNull, {kNull}}}},
      {"outside the effective period the past selection stays and nothing is written",
       [](cBnBacNetSchedule& s) {
         datetime_set_date(&s.start_date, 2024, 5, 1);
         // The end date is included, so 10:00 on the 27th still selects 3. From midnight on the
         // period is over: the value stays 3 and the output is not given back to the default.
         datetime_set_date(&s.end_date, 2024, 5, 27);
         s.exceptions = {OnDate(May(27, {}), {Tv(At(10, 0), Enumerated(3))}, 4)};
       },
       {{May(27, At(10, 0)), "9103", {"9103"}}, {May(28, At(0, 0)), "9103", {}}, {May(29, At(10, 0)), "9103", {}}}},
      {"a selected Null entry is written as Null",
       [](cBnBacNetSchedule& s) {
         // The default is 0 here so that a written Null can only come from the entry. A Null entry
         // counts as a selection of its own, and writing Null to a commandable output gives up
         // that priority.
         s.schedule_default = Enumerated(0);
         s.weekly[0] = {Tv(At(8, 0), Null())};
       },
       {{May(27, At(8, 0)), kNull, {kNull}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // Driving comes before the case's own set-up, which may replace the default or the period it
    // sets.
    cBnBacNetSchedule& s = Driving();
    c.set_up(s);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(std::to_string(step.now.date.day) + " " + std::to_string(step.now.time.hour) + ":" +
                   std::to_string(step.now.time.min));
      // Cleared before the evaluation so that the comparison sees the writes of this step alone.
      g_written.clear();
      cBnBacNetSchedule::UpdateAll(step.now);
      EXPECT_EQ(Present(), step.present);
      EXPECT_EQ(WrittenHex(), step.written);
    }
  }
}

TEST_F(Schedules, WriteThroughAtThePriorityRefusalsLoggedOthersWritten) {
  cBnBacNetSchedule& s = Driving();
  // The reference that cannot be resolved is put first, so the two writes that follow show that a
  // failure does not end the loop.
  BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE missing;
  missing.objectIdentifier = {OBJECT_ANALOG_VALUE, 0};
  missing.propertyIdentifier = PROP_PRESENT_VALUE;
  BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE indexed = s.references[0];
  indexed.objectIdentifier.instance = 0;
  // An index in the reference must reach the write unchanged; the reference without one is written
  // with BACNET_ARRAY_ALL.
  indexed.arrayIndex = 3;
  s.references = {missing, s.references[0], indexed};
  s.weekly[0] = {Tv(At(8, 0), Enumerated(1))};
  amb::testsupport::LogCapture log(EAL_ZONE_ERROR | EAL_ZONE_INFO);
  cBnBacNetSchedule::UpdateAll(May(27, At(8, 0)));
  ASSERT_EQ(g_written.size(), 2u);
  EXPECT_EQ(g_written[0].instance, 1u);
  EXPECT_EQ(g_written[0].index, BACNET_ARRAY_ALL);
  EXPECT_EQ(g_written[0].priority, 16);
  EXPECT_EQ(g_written[1].index, 3u);
  EXPECT_TRUE(log.Contains("cBnBacNetSchedule::UpdatePresentValue: failed to find object type 2"));
  EXPECT_TRUE(log.Contains("cBnBacNetSchedule::Update: updated 2 properties out of 3"));

  // The output refuses priority 6. Moving to Tuesday, which has no entries, changes the selection
  // to the default and so causes the write that is refused.
  s.write_priority = 6;
  g_written.clear();
  cBnBacNetSchedule::UpdateAll(May(28, At(0, 0)));
  EXPECT_TRUE(g_written.empty());
  // Type 4 is the binary output and property 85 its Present_Value. BACNET_ARRAY_ALL is printed as
  // a signed number, hence index -1, and (2,40) is write-access-denied of the property class.
  EXPECT_TRUE(
      log.Contains("failed to write property to object type 4, instance 1, property 85, index -1: error (2,40)"));
  EXPECT_TRUE(log.Contains("cBnBacNetSchedule::Update: updated 0 properties out of 3"));
}

TEST_F(Schedules, ADefaultWrittenWhileOnTheDefaultIsReadButNotWrittenThrough) {
  Driving();
  cBnBacNetSchedule::UpdateAll(May(27, At(8, 0)));
  // Only the value of the default changes, not the selection. At 08:01 the schedule is still on
  // its default, so Present_Value reads the new 1 while the output gets nothing.
  EXPECT_EQ(Write(0, kScheduleDefault, [](BacnetWriter& w) { encode_application_enumerated(w, 1); }), "ok");
  cBnBacNetSchedule::UpdateAll(May(27, At(8, 1)));
  EXPECT_EQ(Present(), kOn);
  EXPECT_TRUE(g_written.empty());
}

// Writes that shorten the list the selection is in: the default holds until
// the next evaluation, which selects again and writes through.
TEST_F(Schedules, AShortenedListMakesTheSelectionTheDefaultUntilTheNextEvaluation) {
  // `after_next` is expected twice after the next evaluation: as Present_Value and as the single
  // value written through.
  struct Case {
    const char* name;
    std::function<void(cBnBacNetSchedule&)> set_up;
    std::function<std::string()> write;
    std::string after_next;
  };
  // At 09:30 the second entry is selected, giving 2. Lists cut down to one entry no longer contain
  // it.
  const auto two = std::vector<BACNET_TIME_VALUE>{Tv(At(8, 0), Enumerated(1)), Tv(At(9, 0), Enumerated(2))};
  // The value after the next evaluation comes from what remains: the 08:00 entry with 1 or 3, Null
  // where the event left over has no entries, and 4 from the event rewritten with a 07:00 entry.
  // In the Exception_Schedule[0] case a count of 1 drops the second event, which held the
  // selection.
  const std::vector<Case> cases = {
      {"Weekly_Schedule", [&](cBnBacNetSchedule& s) { s.weekly[0] = two; },
       [&] { return Write(0, kWeeklySchedule, Week({Tv(At(8, 0), Enumerated(1))})); }, kOn},
      {"Weekly_Schedule[1]", [&](cBnBacNetSchedule& s) { s.weekly[0] = two; },
       [&] { return Write(0, kWeeklySchedule, Day({Tv(At(8, 0), Enumerated(3))}), 1); }, "9103"},
      {"Exception_Schedule[0]",
       [&](cBnBacNetSchedule& s) { s.exceptions = {OnDate(May(27, {}), {}, 9), OnDate(May(27, {}), two, 9)}; },
       [&] { return Write(0, kExceptionSchedule, Unsigned(1), 0); }, kNull},
      {"Exception_Schedule[1] in place",
       [&](cBnBacNetSchedule& s) { s.exceptions = {OnDate(May(27, {}), two, 9)}; },
       [&] { return Write(0, kExceptionSchedule, Event(May(27, {}), {Tv(At(7, 0), Enumerated(4))}, 9), 1); },
       "9104"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    cBnBacNetSchedule& s = Driving();
    c.set_up(s);
    cBnBacNetSchedule::UpdateAll(May(27, At(9, 30)));
    EXPECT_EQ(Present(), "9102");
    g_written.clear();
    ASSERT_EQ(c.write(), "ok");
    // Checked before the next evaluation: the write itself must move the selection off the removed
    // entry, as Present_Value may be read at once.
    EXPECT_EQ(s.CurrentSelection().source, cBnBacNetSchedule::kDefault);
    EXPECT_EQ(Present(), kNull);
    EXPECT_TRUE(g_written.empty());
    cBnBacNetSchedule::UpdateAll(May(27, At(9, 31)));
    EXPECT_EQ(Present(), c.after_next);
    // The default too: the output held the value of an entry that is gone.
    EXPECT_EQ(WrittenHex(), std::vector<std::string>{c.after_next});
  }
  // A write that shortens nothing the selection is in keeps it.
  Fresh();
  cBnBacNetSchedule& s = Driving();
  s.weekly[0] = two;
  cBnBacNetSchedule::UpdateAll(May(27, At(9, 30)));
  // Index 2 is Tuesday, so Monday's list and the selection in it remain.
  ASSERT_EQ(Write(0, kWeeklySchedule, Day({}), 2), "ok");
  EXPECT_EQ(Present(), "9102");
}

TEST_F(Schedules, WeeklyScheduleWritesAndReads) {
  const Encoder monday = Day({Tv(At(8, 0), Enumerated(1)), Tv(At(17, 0), Enumerated(0))});
  // Tag pair 0e and 0f around the day; b4 is a time of four octets, here 08:00:00.00, and 9101 its
  // value. The second pair is 17:00, 0x11, with 0.
  EXPECT_EQ(Encoded(monday), "0eb4080000009101b4110000009100" "0f");
  EXPECT_EQ(Write(0, kWeeklySchedule, Week({Tv(At(8, 0), Enumerated(1)), Tv(At(17, 0), Enumerated(0))})), "ok");
  EXPECT_EQ(Read(0, kWeeklySchedule), Encoded(Week({Tv(At(8, 0), Enumerated(1)), Tv(At(17, 0), Enumerated(0))})));
  EXPECT_EQ(Read(0, kWeeklySchedule, 1), Encoded(monday));
  EXPECT_EQ(Read(0, kWeeklySchedule, 7), "0e0f");
  EXPECT_EQ(Read(0, kWeeklySchedule, 8), kInvalidArrayIndex);
  // With an index, the data is one day's list and replaces that day alone. The Null stays as an
  // entry, read back as "00" after its time.
  EXPECT_EQ(Write(0, kWeeklySchedule, Day({Tv(At(6, 0), Null())}), 7), "ok");
  EXPECT_EQ(Read(0, kWeeklySchedule, 7), "0eb40600000000" "0f");

  struct Refused {
    const char* name;
    Encoder data;
    uint32_t index;
    std::string error;
  };
  // One day with the entry 08:00 and 1 is 0e b408000000 9101 0f. Dropping two octets leaves the
  // value's tag without its content, dropping three leaves the time without a value. Index 0 is
  // refused because the week has a fixed size.
  const std::vector<Refused> refused = {
      {"no data", [](BacnetWriter&) {}, BACNET_ARRAY_ALL, kValueOutOfRange},
      {"six days", Week({}, 6), BACNET_ARRAY_ALL, kValueOutOfRange},
      {"eight days", Week({}, 8), BACNET_ARRAY_ALL, kValueOutOfRange},
      {"closing tag cut off", Cut(Week({Tv(At(8, 0), Enumerated(1))}), 1), BACNET_ARRAY_ALL, kValueOutOfRange},
      {"value cut off", Cut(Day({Tv(At(8, 0), Enumerated(1))}), 2), 2, kValueOutOfRange},
      {"time without a value", Cut(Day({Tv(At(8, 0), Enumerated(1))}), 3), 2, kValueOutOfRange},
      {"no opening tag", Unsigned(1), 2, kValueOutOfRange},
      {"index 0", Day({}), 0, kInvalidArrayIndex},
      {"index 8", Day({}), 8, kInvalidArrayIndex},
  };
  // Taken after the accepted writes, so that a refused write that still saved something would show
  // in the file.
  const std::string before = root_.Read(kFile);
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Write(0, kWeeklySchedule, r.data, r.index), r.error);
  }
  EXPECT_EQ(Read(0, kWeeklySchedule, 1), Encoded(monday));
  EXPECT_EQ(root_.Read(kFile), before);
}

TEST_F(Schedules, ExceptionScheduleWritesAndReads) {
  const BACNET_DATE_TIME day = May(27, {});
  const Encoder first = Event(day, {Tv(At(10, 0), Enumerated(0))}, 4);
  // Refers to calendar 1, so the date passed along does not appear in the encoding.
  const Encoder second = Event(day, {}, 7, 1);
  // In the date 7c051b01 the year counts from 1900: 0x7c is 124, 2024; then month 5, day 27 and
  // weekday 1. The last two octets are priority 4 under tag 3.
  EXPECT_EQ(Encoded(first), "0e" "0c7c051b01" "0f" "2e" "b40a000000" "9100" "2f" "3904");
  // The calendar identifier is type 6 shifted left by 22, 0x01800000, plus instance 1.
  EXPECT_EQ(Encoded(second), "1c01800001" "2e2f" "3907");
  EXPECT_EQ(Write(0, kExceptionSchedule, Concat({first, second})), "ok");
  EXPECT_EQ(Read(0, kExceptionSchedule), Encoded(Concat({first, second})));
  EXPECT_EQ(Read(0, kExceptionSchedule, 0), "2102");
  EXPECT_EQ(Read(0, kExceptionSchedule, 2), Encoded(second));
  EXPECT_EQ(Read(0, kExceptionSchedule, 3), kInvalidArrayIndex);

  // Index 0 fills up with new events (calendar 4194303, priority 16) and cuts.
  EXPECT_EQ(Write(0, kExceptionSchedule, Unsigned(5), 0), "ok");
  // Instance 4194303 fills all 22 bits, so the identifier reads 01bfffff. It means no calendar,
  // and such an event does not apply on any day until it is given a period.
  EXPECT_EQ(Read(0, kExceptionSchedule, 5), "1c01bfffff2e2f3910");
  // Cutting takes events from the end, so the first one is still there unchanged.
  EXPECT_EQ(Write(0, kExceptionSchedule, Unsigned(3), 0), "ok");
  EXPECT_EQ(Read(0, kExceptionSchedule, 0), "2103");
  EXPECT_EQ(Read(0, kExceptionSchedule, 1), Encoded(first));

  // In place, an event without a period keeps the one it had.
  EXPECT_EQ(Write(0, kExceptionSchedule,
                  [](BacnetWriter& w) {
                    encode_opening_tag(w, 2);
                    encode_closing_tag(w, 2);
                    encode_context_unsigned(w, 3, 2);
                  },
                  1),
            "ok");
  // The date is kept while the time-values and the priority are replaced: the list is now empty
  // and the priority 2.
  EXPECT_EQ(Read(0, kExceptionSchedule, 1), "0e0c7c051b010f2e2f3902");

  // A list of 65 events is refused just as a written count of 65 is, so neither way gets past the
  // limit.
  std::vector<Encoder> sixty_five(65, second);
  struct Refused {
    const char* name;
    Encoder data;
    uint32_t index;
    std::string error;
  };
  // Dropping two octets removes the second event's priority, so one good event in front does not
  // save the write. Dropping three from `first` also removes the tag that closes its time-values.
  // Three events are stored, so index 4 is refused and not taken as an append.
  const std::vector<Refused> refused = {
      {"count 65", Unsigned(65), 0, kValueOutOfRange},
      {"count 70", Unsigned(70), 0, kValueOutOfRange},
      {"count of another type", [](BacnetWriter& w) { encode_application_signed(w, 2); }, 0, kValueOutOfRange},
      {"65 events", Concat(sixty_five), BACNET_ARRAY_ALL, kValueOutOfRange},
      {"priority cut off", Cut(Concat({first, second}), 2), BACNET_ARRAY_ALL, kValueOutOfRange},
      {"time-values not closed", Cut(first, 3), 1, kValueOutOfRange},
      {"reference to a schedule", Event(day, {}, 1, 0, OBJECT_SCHEDULE), 1, kValueOutOfRange},
      {"week-n-day of 4 octets",
       [](BacnetWriter& w) {
         encode_opening_tag(w, 0);
         // A week-n-day has three octets: month, week of month and weekday.
         const uint8_t four[] = {5, 1, 1, 1};
         BACNET_OCTET_STRING os;
         octetstring_init(&os, four, 4);
         encode_context_octet_string(w, 2, os);
         encode_closing_tag(w, 0);
         encode_opening_tag(w, 2);
         encode_closing_tag(w, 2);
         encode_context_unsigned(w, 3, 1);
       },
       1, kValueOutOfRange},
      {"index beyond the events", first, 4, kInvalidArrayIndex},
  };
  const std::string list_before = Read(0, kExceptionSchedule);
  const std::string file_before = root_.Read(kFile);
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Write(0, kExceptionSchedule, r.data, r.index), r.error);
  }
  // A failed in-place write left the stored event as it was.
  EXPECT_EQ(Read(0, kExceptionSchedule), list_before);
  EXPECT_EQ(root_.Read(kFile), file_before);

  // An empty list is a valid exception schedule and removes the events, while the same data is
  // refused for the week, which needs its seven days.
  EXPECT_EQ(Write(0, kExceptionSchedule, [](BacnetWriter&) {}), "ok");
  EXPECT_EQ(Read(0, kExceptionSchedule, 0), "2100");
}

// An in-place write whose period decodes but whose time-values do not:
// the event keeps its old period, in memory and in the file.
TEST_F(Schedules, AFailedInPlaceEventWriteChangesNothing) {
  const BACNET_DATE_TIME day = May(27, {});
  ASSERT_EQ(Write(0, kExceptionSchedule, Event(day, {Tv(At(10, 0), Enumerated(0))}, 4)), "ok");
  const std::string before = Read(0, kExceptionSchedule, 1);
  const json file_before = File();
  // Dropping four octets takes away the priority, the closing tag and the content of the value.
  // The new period, the 28th, is thus read before decoding fails, and the stored event must not
  // have taken it over by then.
  EXPECT_EQ(Write(0, kExceptionSchedule, Cut(Event(May(28, {}), {Tv(At(11, 0), Enumerated(1))}, 3), 4), 1),
            kValueOutOfRange);
  EXPECT_EQ(Read(0, kExceptionSchedule, 1), before);
  EXPECT_EQ(File(), file_before);
  // The schedule keeps acting on its stored event.
  Driving();
  // The stored event of the 27th gives 0 at 10:00. Had its period moved to the 28th, the default
  // Null would be read here.
  cBnBacNetSchedule::UpdateAll(May(27, At(10, 0)));
  EXPECT_EQ(Present(), kOff);
}

TEST_F(Schedules, OtherWrites) {
  // The range is 1 to 16, so 0 and 17 are the nearest values outside it.
  EXPECT_EQ(Write(0, kPriorityForWriting, Unsigned(0)), kValueOutOfRange);
  EXPECT_EQ(Write(0, kPriorityForWriting, Unsigned(17)), kValueOutOfRange);
  // 8 is within the range, but the value has to be Unsigned. The error is value-out-of-range for
  // the wrong type too.
  EXPECT_EQ(Write(0, kPriorityForWriting, [](BacnetWriter& w) { encode_application_enumerated(w, 8); }),
            kValueOutOfRange);
  EXPECT_FALSE(std::filesystem::exists(root_(kFile)));
  EXPECT_EQ(Write(0, kPriorityForWriting, Unsigned(16)), "ok");
  EXPECT_EQ(File()[0]["WritePriority"], 16);
  EXPECT_EQ(Write(0, kPriorityForWriting, Unsigned(9)), "ok");
  EXPECT_EQ(Read(0, kPriorityForWriting), "2109");

  for (uint32_t property : {PROP_OBJECT_IDENTIFIER, PROP_OBJECT_TYPE, PROP_OUT_OF_SERVICE, PROP_PRESENT_VALUE,
                            PROP_RELIABILITY, PROP_STATUS_FLAGS}) {
    EXPECT_EQ(Write(0, property, [](BacnetWriter& w) { encode_application_boolean(w, true); }), kWriteDenied)
        << property;
  }
  EXPECT_EQ(Write(0, PROP_UNITS, Unsigned(1)), "error 2/32");
  // The value decodes but is no character string, which gives invalid-data-type.
  EXPECT_EQ(Write(0, PROP_OBJECT_NAME, Unsigned(1)), kInvalidDataType);
  // A value that does not decode.
  EXPECT_EQ(Write(0, PROP_OBJECT_NAME, [](BacnetWriter& w) { w.Put(0x75); }), kValueOutOfRange);
  EXPECT_EQ(Write(0, PROP_OBJECT_NAME, [](BacnetWriter& w) { rp_encode_text(w, "Lights"); }), "ok");
  EXPECT_EQ(Read(0, PROP_OBJECT_NAME), Encoded([](BacnetWriter& w) { rp_encode_text(w, "Lights"); }));

  BACNET_DATE start, end;
  // The start lies after the end. The write takes the two dates as they are and reads them back in
  // the same order.
  datetime_set_date(&start, 2024, 6, 1);
  datetime_set_date(&end, 2024, 5, 1);
  const Encoder period = [&](BacnetWriter& w) {
    encode_application_date(w, start);
    encode_application_date(w, end);
  };
  EXPECT_EQ(Write(0, kEffectivePeriod, Cut(period, 1)), kValueOutOfRange);
  EXPECT_EQ(Write(0, kEffectivePeriod, period), "ok");
  EXPECT_EQ(Read(0, kEffectivePeriod), Encoded(period));
  // The default can take another type than the enumerated values used so far; 40200000 is 2.5 as a
  // Real.
  EXPECT_EQ(Write(0, kScheduleDefault, [](BacnetWriter& w) { encode_application_real(w, 2.5f); }), "ok");
  EXPECT_EQ(Read(0, kScheduleDefault), "4440200000");
  EXPECT_EQ(Write(4, kPriorityForWriting, Unsigned(1)), "error 1/31");
}

TEST_F(Schedules, ReferencesAreCheckedAgainstTheObjectTable) {
  const Encoder output = Reference(OBJECT_BINARY_OUTPUT, 1, PROP_PRESENT_VALUE);
  EXPECT_EQ(Write(0, kReferences, output), "ok");
  EXPECT_EQ(Read(0, kReferences), Encoded(output));
  // Without a device, and a schedule's own property.
  const Encoder local = Reference(OBJECT_SCHEDULE, 2, kScheduleDefault, BACNET_NO_OBJECT_TYPE, 0);
  // A write replaces the whole list, so `output` is sent again together with the new reference.
  EXPECT_EQ(Write(0, kReferences, Concat({output, local})), "ok");
  EXPECT_EQ(Read(0, kReferences), Encoded(Concat({output, local})));

  struct Refused {
    const char* name;
    Encoder data;
    std::string error;
  };
  // A reference that decodes but points to nothing usable gives invalid-data-type: no analog value
  // row, outputs only 0 and 1, PROP_UNITS not in the output's list, device 99 not this one, and
  // 1234 under a type other than device. Only the list that is cut off gives value-out-of-range.
  const std::vector<Refused> refused = {
      {"no such type", Reference(OBJECT_ANALOG_VALUE, 0, PROP_PRESENT_VALUE), kInvalidDataType},
      {"no such instance", Reference(OBJECT_BINARY_OUTPUT, 2, PROP_PRESENT_VALUE), kInvalidDataType},
      {"not a property of the type", Reference(OBJECT_BINARY_OUTPUT, 1, PROP_UNITS), kInvalidDataType},
      {"another device", Reference(OBJECT_BINARY_OUTPUT, 1, PROP_PRESENT_VALUE, OBJECT_DEVICE, 99), kInvalidDataType},
      {"a device that is no device", Reference(OBJECT_BINARY_OUTPUT, 1, PROP_PRESENT_VALUE, OBJECT_CALENDAR, 1234),
       kInvalidDataType},
      {"cut off", Cut(Concat({output, output}), 2), kValueOutOfRange},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Write(0, kReferences, r.data), r.error);
  }
  // Still both references: a refused write does not leave a shortened or partly replaced list.
  EXPECT_EQ(Read(0, kReferences), Encoded(Concat({output, local})));
  EXPECT_EQ(Write(0, kReferences, [](BacnetWriter&) {}), "ok");
  EXPECT_EQ(Read(0, kReferences), "");
}

// Every read that does not fit the reply fails with abort-buffer-overflow
// and writes nothing past the room it was given.
TEST_F(Schedules, ReadsThatDoNotFitTheReply) {
  cBnBacNetSchedule& s = S();
  s.weekly[0] = {Tv(At(8, 0), Enumerated(1))};
  s.exceptions = {OnDate(May(27, {}), {Tv(At(8, 0), Enumerated(1))}, 1)};
  s.name = "Morning";
  s.references.resize(3);
  const std::vector<std::pair<uint32_t, uint32_t>> reads = {{kWeeklySchedule, BACNET_ARRAY_ALL},
                                                            {kWeeklySchedule, 1},
                                                            {kExceptionSchedule, BACNET_ARRAY_ALL},
                                                            {kExceptionSchedule, 1},
                                                            {kReferences, BACNET_ARRAY_ALL},
                                                            {PROP_OBJECT_NAME, BACNET_ARRAY_ALL}};
  for (const auto& [property, index] : reads) {
    SCOPED_TRACE(property);
    // Two hex digits make one octet, so half the string is the size of the full reply.
    const size_t full = Read(0, property, index).size() / 2;
    ASSERT_GT(full, 2u);
    static uint8_t guard[BACNET_REPLY_BUFFER_SIZE];
    // Filled again for each read, since the buffer is static and keeps what the read before left
    // in it.
    std::fill(std::begin(guard), std::end(guard), 0xA5);
    BACNET_READ_PROPERTY_DATA rp;
    rp.object_type = OBJECT_SCHEDULE;
    rp.object_property = property;
    rp.array_index = index;
    rp.application_data = guard;
    // One octet too little, the narrowest case. guard[full - 1] is then the first octet past the
    // room and must keep its fill value.
    rp.application_data_len = full - 1;
    EXPECT_EQ(cBnBacNetSchedule::Service_Read_Property(&rp), BACNET_STATUS_ERROR);
    EXPECT_EQ(rp.error_class, ERROR_CLASS_PROPERTY);
    EXPECT_EQ(rp.error_code, ERROR_CODE_ABORT_BUFFER_OVERFLOW);
    EXPECT_EQ(guard[full - 1], 0xA5);
    // The same read with exactly enough room succeeds, so the limit is not one octet too strict.
    EXPECT_EQ(Read(0, property, index, full).size() / 2, full);
  }
}

TEST_F(Schedules, TheFileIsReplacedAndLoadsBack) {
  const Encoder output = Reference(OBJECT_BINARY_OUTPUT, 1, PROP_PRESENT_VALUE);
  ASSERT_EQ(Write(0, kReferences, output), "ok");
  const ino_t first = Inode();
  ASSERT_EQ(Write(0, kWeeklySchedule, Week({Tv(At(8, 0), Enumerated(1)), Tv(At(17, 0), Enumerated(0))})), "ok");
  // A different inode shows that the new content came in a new file put in the old one's place.
  EXPECT_NE(Inode(), first);
  ASSERT_EQ(Write(0, kScheduleDefault, [](BacnetWriter& w) { encode_application_null(w); }), "ok");
  ASSERT_EQ(Write(0, kExceptionSchedule,
                  Concat({Event(May(27, {}), {Tv(At(10, 0), Enumerated(0))}, 4), Event(May(27, {}), {}, 7, 1)})),
            "ok");
  const json file = File();
  // The file holds all four schedules after any write, including those nobody touched.
  ASSERT_EQ(file.size(), 4u);
  const json& s = file[0];
  EXPECT_EQ(s["WritePriority"], 16);
  EXPECT_EQ(s["Default"], json::parse(R"({"Null": null})"));
  EXPECT_EQ(s["ObjectPropertyReferences"], json::parse(R"([{"Device": [8, 1234], "Object": [4, 1], "Property": 85}])"));
  // Days without entries are saved as null, as are empty reference, event and time-value lists
  // further down.
  EXPECT_EQ(s["WeeklySchedule"],
            json::parse(R"([[{"Time": [8, 0, 0, 0], "Value": {"Enumerated": 1}},
                             {"Time": [17, 0, 0, 0], "Value": {"Enumerated": 0}}],
                            null, null, null, null, null, null])"));
  // The fourth number of the date is the weekday, 1 for Monday. The second event has a
  // CalendarInstance in place of the CalendarEntry.
  EXPECT_EQ(s["ExceptionSchedule"],
            json::parse(R"([{"CalendarEntry": {"Date": [2024, 5, 27, 1]}, "EventPriority": 4,
                              "TimeValues": [{"Time": [10, 0, 0, 0], "Value": {"Enumerated": 0}}]},
                             {"CalendarInstance": 1, "EventPriority": 7, "TimeValues": null}])"));
  EXPECT_EQ(s["Name"], "");
  EXPECT_EQ(s["OutOfService"], false);
  EXPECT_EQ(file[1]["ObjectPropertyReferences"], nullptr);
  EXPECT_EQ(file[1]["ExceptionSchedule"], nullptr);
  EXPECT_EQ(file[1]["Default"], json::parse(R"({"Real": 0.0})"));

  const std::vector<uint32_t> properties = {kReferences,       kWeeklySchedule,     kExceptionSchedule,
                                             kScheduleDefault,  kEffectivePeriod,    kPriorityForWriting,
                                             PROP_OBJECT_NAME};
  std::vector<std::string> reads;
  // Recorded before the reload, so the loop below compares the schedule in memory with the one
  // built from its own file.
  for (uint32_t p : properties) reads.push_back(Read(0, p));
  Init();
  EXPECT_EQ(stderr_, "");
  for (size_t i = 0; i < properties.size(); ++i) EXPECT_EQ(Read(0, properties[i]), reads[i]) << properties[i];
  EXPECT_EQ(Read(1, kScheduleDefault), "4400000000");
}

TEST_F(Schedules, FileSchedulesLoadInOrderBadOnesAreSkippedTheRestAreZero) {
  const int year = [] {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
  }();
  // The second element fails on a Name that is no string, the fourth on an empty CalendarEntry.
  // Each is dropped by itself and the loading goes on.
  root_.Write(kFile, R"([{}, {"Name": 5}, {"WritePriority": 300, "Name": "B", "OutOfService": true,
                        "WeeklySchedule": [null, [{"Time": [6, 0, 0, 0], "Value": {"Real": 1}}]],
                        "ExceptionSchedule": [{"EventPriority": 3}]},
                        {"ExceptionSchedule": [{"CalendarEntry": {}}]}])");
  amb::testsupport::LogCapture log(EAL_ZONE_ERROR);
  Init();
  ASSERT_EQ(cBnBacNetSchedule::Service_Count(), 4u);
  // The number in the message fits the schedules loaded so far plus one: the second element fails
  // after one, the fourth after two, which is why the latter is called #3.
  EXPECT_TRUE(log.Contains("exception loading Schedule #2 from file " + root_(kFile)));
  EXPECT_TRUE(log.Contains("exception loading Schedule #3 from file " + root_(kFile)));
  EXPECT_NE(stderr_.find("exception loading Schedule #2"), std::string::npos);
  // {}: this year, Null, priority 16, named by its position.
  BACNET_DATE start, end;
  // The weekday stays as worked out here, unlike in the default schedules, whose dates carry 255.
  datetime_set_date(&start, year, 1, 1);
  datetime_set_date(&end, year, 12, 31);
  EXPECT_EQ(Read(0, kEffectivePeriod), Encoded([&](BacnetWriter& w) {
              encode_application_date(w, start);
              encode_application_date(w, end);
            }));
  EXPECT_EQ(Read(0, kScheduleDefault), "00");
  EXPECT_EQ(Read(0, kPriorityForWriting), "2110");
  EXPECT_EQ(Read(0, PROP_OBJECT_NAME), Encoded([](BacnetWriter& w) { rp_encode_text(w, "Schedule_0"); }));
  // The third element moved up to instance 1; priority kept in 8 bits.
  EXPECT_EQ(Read(1, PROP_OBJECT_NAME), Encoded([](BacnetWriter& w) { rp_encode_text(w, "B"); }));
  // 300 less 256 is 44, or 0x2c. The range of 1 to 16 checked on a write is not applied to the
  // file.
  EXPECT_EQ(Read(1, kPriorityForWriting), "212c");
  EXPECT_EQ(Read(1, PROP_OUT_OF_SERVICE), "11");
  // Index 2 is Tuesday, the second element of the array. The JSON integer 1 under "Real" is loaded
  // as 1.0, 3f800000.
  EXPECT_EQ(Read(1, kWeeklySchedule, 2), "0eb4060000004" "43f800000" "0f");
  // Without an entry or an instance the event refers to no calendar, instance 4194303, and its
  // time-values are empty.
  EXPECT_EQ(Read(1, kExceptionSchedule, 1), "1c01bfffff2e2f3903");
  // The rest are all zero: a period that never holds, Null, priority 0.
  EXPECT_EQ(Read(2, kEffectivePeriod), "a400000000a400000000");
  EXPECT_EQ(Read(3, kPriorityForWriting), "2100");
  EXPECT_EQ(Read(3, kScheduleDefault), "00");
}

TEST_F(Schedules, AFileWithoutALoadableScheduleGivesTheDefaults) {
  // Valid JSON that is no list, a list without a usable element, and text that is not JSON.
  for (const char* text : {"null", "[5]", "not json"}) {
    SCOPED_TRACE(text);
    root_.Write(kFile, text);
    Init();
    EXPECT_NE(stderr_.find("now->day="), std::string::npos);
    EXPECT_EQ(cBnBacNetSchedule::Service_Count(), 4u);
    // Real 0.0 is the value of a default schedule. The zero-filled ones, used when at least one
    // element loads, would read Null here.
    EXPECT_EQ(Read(3, kScheduleDefault), "4400000000");
  }
}
