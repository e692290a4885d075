// The server's Calendar objects.
#include "bacnet/bn_calendar.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <fstream>
#include <string>

#include "bacnet/bn_json_values.h"
#include "bacnet/server.h"
#include "bacnet/stack/event.h"
#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/file_replace.h"

using nlohmann::json;

namespace {

// Keeps the calendars in one vector whose index is the BACnet instance, and serves them to BACnet
// reads and writes. Service_Init fills the vector from the JSON file, or with default calendars,
// and must run before the other services find anything. Reads encode straight from the vector, and
// the present value is worked out from the local date at each read. A write changes one calendar
// in place and then saves the whole table. CalendarEntry carries the date rules and converts
// itself to and from BACnet, while free functions do the same for JSON.
constexpr const char* kCalendarFile = "/var/nvdata/config/bacnet_calendar.cfg";

// Loading and resizing rebuild this vector, so a pointer from Find must not be kept across them.
std::vector<cBnBacNetCalendar> g_calendars;

unsigned MaxCount() { return ServerMaxObjectCounts().calendars; }

// Counts from zero like the instances: the first calendar is "Calendar_0".
std::string DefaultName(size_t index) { return "Calendar_" + std::to_string(index); }

// A text the loader cannot keep (the reader's own exceptions carry theirs).
[[noreturn]] void Fail(const std::string& text) { throw json::other_error::create(501, text, nullptr); }

// Whether the week-of-month octet holds day `day` of a month of `length`
// days.
bool WeekMatches(uint8_t week, unsigned day, unsigned length) {
  // The day must lie within the month, 1 to length, because the branch for 6 to 9 subtracts it
  // from the length without a sign.
  switch (week) {
    case 255: return true;
    case 1:
    case 2:
    case 3:
    case 4:
    // Week 2 gives 8 to 14. Week 5 gives 29 to 35, of which a month has at most 29 to 31.
    case 5: return day >= 7u * (week - 1) + 1 && day <= 7u * week;
    case 6:
    case 7:
    case 8:
    case 9: {
      // The last 7 days, the 7 before them ...: counted from the month's end.
      const unsigned from_end = length - day;  // 0 for the last day
      // In a month of 31 days, week 6 is block 0 and holds days 25 to 31, week 7 is block 1 and
      // holds 18 to 24. Day 24 has from_end 7, so it falls in block 1.
      const unsigned block = week - 6;
      return from_end >= 7 * block && from_end <= 7 * block + 6;
    }
    default: return false;
  }
}

// For 13 and 14 only the parity counts: 13 holds July, since 7 % 2 is 1, and 14 holds August.
bool MonthMatches(uint8_t month, uint8_t date_month) {
  if (month == 255) return true;
  if (month == 13) return date_month % 2 == 1;
  if (month == 14) return date_month % 2 == 0;
  return month == date_month;
}

// Only grows the table; cutting it down is left to Service_Init. The added calendars have an empty
// name, which the readers turn into the default name of the instance.
void AppendDefaults(unsigned count) {
  while (g_calendars.size() < count) g_calendars.emplace_back();
}

// Each list ends with -1, the only sign of its length, as Service_Property_Lists hands out bare
// pointers.
const int kRequired[] = {PROP_OBJECT_IDENTIFIER, PROP_OBJECT_NAME, PROP_OBJECT_TYPE, PROP_PRESENT_VALUE,
                         static_cast<int>(PROP_DATE_LIST), -1};
const int kOptional[] = {PROP_DESCRIPTION, -1};
const int kProprietary[] = {-1};

json CalendarToJson(const cBnBacNetCalendar& calendar) {
  json out = json::object();
  json list = json::array();
  for (const CalendarEntry& entry : calendar.date_list) {
    json item;
    CalendarEntryToJson(item, entry);
    list.push_back(std::move(item));
  }
  // The key is written even for an empty list, as null, because CalendarFromJson rejects a
  // calendar without it.
  out["DateList"] = list.empty() ? json() : std::move(list);
  out["Description"] = calendar.description;
  // The stored name is written as it is. An empty one loads back as empty and goes on following
  // the instance.
  out["Name"] = calendar.name;
  return out;
}

std::string TextOf(const json& value, const char* key) {
  // Throws the library's type error when the value is not a string, which makes the loader skip
  // the calendar.
  std::string text = value.get<std::string>();
  // Read back through a BACnet Character String.
  if (text.size() > MAX_CHARACTER_STRING_BYTES) {
    Fail(std::string("Calendar: \"") + key + "\" is longer than " + std::to_string(MAX_CHARACTER_STRING_BYTES) +
         " octets");
  }
  return text;
}

// Expects a freshly built calendar: entries are appended, and a missing description leaves the
// field alone. An exception can leave it half filled, so the caller has to discard it.
void CalendarFromJson(const json& in, size_t index, cBnBacNetCalendar* calendar) {
  if (!in.is_object()) {
    throw json::type_error::create(302, std::string("type must be object, but is ") + in.type_name(), &in);
  }
  const auto name = in.find("Name");
  // Without a "Name" key the default name is stored as real text, unlike an empty name, which is
  // resolved at each read.
  calendar->name = name != in.end() ? TextOf(*name, "Name") : DefaultName(index);
  const auto description = in.find("Description");
  if (description != in.end()) calendar->description = TextOf(*description, "Description");
  const auto list = in.find("DateList");
  if (list == in.end()) Fail("Calendar: no \"DateList\" tag");
  const BnJsonElements entries(*list);
  for (size_t i = 0; i < entries.size(); ++i) {
    CalendarEntry entry;
    CalendarEntryFromJson(entries.at(i), &entry);
    calendar->date_list.push_back(entry);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// CalendarEntry.

CalendarEntry CalendarEntry::Date(const BACNET_DATE& date) {
  // Only the fields of the chosen kind are set; the others keep their defaults and are not looked
  // at by Matches or Encode.
  CalendarEntry entry;
  entry.kind = kDate;
  entry.date = date;
  return entry;
}

CalendarEntry CalendarEntry::DateRange(const BACNET_DATE& start, const BACNET_DATE& end) {
  CalendarEntry entry;
  entry.kind = kDateRange;
  entry.start_date = start;
  entry.end_date = end;
  return entry;
}

CalendarEntry CalendarEntry::WeekNDay(uint8_t month, uint8_t week_of_month, uint8_t day_of_week) {
  CalendarEntry entry;
  entry.kind = kWeekNDay;
  entry.month = month;
  entry.week_of_month = week_of_month;
  entry.day_of_week = day_of_week;
  return entry;
}

bool CalendarEntry::Matches(const BACNET_DATE& today) const {
  switch (kind) {
    case kDate: return datetime_wildcard_compare_date(date, today) == 0;
    case kDateRange:
      // Both ends count: a range from 1 May to 3 May holds the 1st, 2nd and 3rd. With the start
      // after the end and no wildcards it holds nothing.
      return datetime_wildcard_compare_date(today, start_date) >= 0 &&
             datetime_wildcard_compare_date(today, end_date) <= 0;
    case kWeekNDay:
      // All three parts must agree. The length of the month comes from the date's own year, so in
      // February 2024, with 29 days, week 6 means the 23rd to the 29th.
      return MonthMatches(month, today.month) &&
             WeekMatches(week_of_month, today.day, datetime_month_days(today.year, today.month)) &&
             (day_of_week == 255 || day_of_week == today.wday);
    // The kind is a plain number and could hold a value outside the enum; such an entry holds no
    // date.
    default: return false;
  }
}

void CalendarEntry::Encode(BacnetWriter& w) const {
  switch (kind) {
    case kDate: encode_context_date(w, 0, date); break;
    case kDateRange:
      encode_opening_tag(w, 1);
      encode_application_date(w, start_date);
      encode_application_date(w, end_date);
      encode_closing_tag(w, 1);
      break;
    case kWeekNDay: {
      // The order month, week, weekday is the same in Decode and in the JSON array; change all of
      // them together.
      const uint8_t octets[3] = {month, week_of_month, day_of_week};
      BACNET_OCTET_STRING os;
      octetstring_init(&os, octets, sizeof octets);
      encode_context_octet_string(w, 2, os);
      break;
    }
    // No tag fits an unknown kind, so the writer is marked as failed and the caller learns of it
    // through ok().
    default: w.Fail();
  }
}

bool CalendarEntry::Decode(BacnetReader& r) {
  // The next tag alone decides the kind. It is set before the value is read, which is why a failed
  // entry must be thrown away.
  if (bacnet_is_context_tag_number(r, 0)) {
    kind = kDate;
    return decode_context_date(r, 0, &date);
  }
  if (bacnet_is_opening_tag_number(r, 1)) {
    kind = kDateRange;
    return decode_opening_tag(r, 1) && decode_application_date(r, &start_date) &&
           decode_application_date(r, &end_date) && decode_closing_tag(r, 1);
  }
  if (bacnet_is_context_tag_number(r, 2)) {
    kind = kWeekNDay;
    BACNET_OCTET_STRING os;
    // The length is checked before the three octets are picked out, so a shorter string is never
    // taken as a full entry.
    if (!decode_context_octet_string(r, 2, &os) || os.length != 3) return false;
    month = os.value[0];
    week_of_month = os.value[1];
    day_of_week = os.value[2];
    return true;
  }
  return false;
}

void CalendarEntryToJson(json& out, const CalendarEntry& entry) {
  // Replaces whatever the target held, so the result has the key of one kind only.
  out = json::object();
  switch (entry.kind) {
    case CalendarEntry::kDate: BnDateToJson(out["Date"], entry.date); break;
    case CalendarEntry::kDateRange: {
      json& range = out["DateRange"];
      BnDateToJson(range["StartDate"], entry.start_date);
      BnDateToJson(range["EndDate"], entry.end_date);
      break;
    }
    case CalendarEntry::kWeekNDay:
      out["WeekNDay"] = json::array({entry.month, entry.week_of_month, entry.day_of_week});
      break;
    default: break;
  }
}

void CalendarEntryFromJson(const json& in, CalendarEntry* entry) {
  *entry = CalendarEntry{};
  if (!in.is_object()) Fail("Calendar Entry: none of \"Date\", \"DateRange\", or \"WeekNDay\" tags");
  // The iterators declared in these conditions stay in scope through the else branches. The order
  // decides when several keys are present: "Date" wins over "DateRange", and that over "WeekNDay".
  if (const auto date = in.find("Date"); date != in.end()) {
    entry->kind = CalendarEntry::kDate;
    BnDateFromJson(*date, &entry->date);
  } else if (const auto range = in.find("DateRange"); range != in.end()) {
    entry->kind = CalendarEntry::kDateRange;
    // For a value that is not an object, find returns end(), so it is reported here as lacking
    // "StartDate". Both keys are looked up before either date is read.
    const auto start = range->find("StartDate");
    if (start == range->end()) Fail("Calendar Entry: no \"StartDate\" in \"DateRange\"");
    const auto end = range->find("EndDate");
    if (end == range->end()) Fail("Calendar Entry: no \"EndDate\" in \"DateRange\"");
    BnDateFromJson(*start, &entry->start_date);
    BnDateFromJson(*end, &entry->end_date);
  } else if (const auto week = in.find("WeekNDay"); week != in.end()) {
    entry->kind = CalendarEntry::kWeekNDay;
    // Only the first three elements are read, as month, week and weekday.
    const BnJsonElements octets(*week);
    entry->month = BnJsonNumber<uint8_t>(octets.at(0));
    entry->week_of_month = BnJsonNumber<uint8_t>(octets.at(1));
    entry->day_of_week = BnJsonNumber<uint8_t>(octets.at(2));
  } else {
    Fail("Calendar Entry: none of \"Date\", \"DateRange\", or \"WeekNDay\" tags");
  }
}

BACNET_DATE_TIME GetLocalDateTime() {
  // The clock is read once, so date and time belong to the same moment even around midnight.
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  BACNET_DATE_TIME out;
  // struct tm counts years from 1900 and months from 0: tm_year 124 and tm_mon 0 become January
  // 2024.
  datetime_set_date(&out.date, static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint8_t>(local.tm_mon + 1),
                    static_cast<uint8_t>(local.tm_mday));
  datetime_set_time(&out.time, static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
                    static_cast<uint8_t>(local.tm_sec), 0);
  return out;
}

BACNET_DATE GetLocalDate() { return GetLocalDateTime().date; }

// ---------------------------------------------------------------------------
// cBnBacNetCalendar.

void cBnBacNetCalendar::Clear() {
  date_list.clear();
  description.clear();
}

// One matching entry is enough, and an empty list holds no date.
bool cBnBacNetCalendar::MatchesDate(const BACNET_DATE& date) const {
  for (const CalendarEntry& entry : date_list) {
    if (entry.Matches(date)) return true;
  }
  return false;
}

void cBnBacNetCalendar::Service_Init() {
  const unsigned count = MaxCount();
  // A failed load leaves either the former table or an empty one; filling up serves both. A
  // successful load has already filled the table itself.
  if (!LoadFromJsonFile(FilePath())) AppendDefaults(count);
  // A restart with a smaller count keeps only that many.
  if (g_calendars.size() > count) g_calendars.resize(count);
}

unsigned cBnBacNetCalendar::Service_Count() { return static_cast<unsigned>(g_calendars.size()); }

bool cBnBacNetCalendar::Service_Valid_Instance(uint32_t instance) { return instance < g_calendars.size(); }

unsigned cBnBacNetCalendar::Service_Instance_To_Index(uint32_t instance) {
  return Service_Valid_Instance(instance) ? instance : Service_Count();
}

cBnBacNetCalendar* cBnBacNetCalendar::Find(uint32_t instance) {
  return instance < g_calendars.size() ? &g_calendars[instance] : nullptr;
}

bool cBnBacNetCalendar::Service_Object_Name(uint32_t instance, BACNET_CHARACTER_STRING* name) {
  const cBnBacNetCalendar* calendar = Find(instance);
  if (calendar == nullptr || name == nullptr) return false;
  // The default name is built for the answer and not stored; Service_Read_Property applies the
  // same rule, so both report the same name.
  return characterstring_init_ansi(name, calendar->name.empty() ? DefaultName(instance) : calendar->name);
}

// Returns the number of bytes encoded, or the result of rp_error. Without a buffer there is
// nowhere to put an answer, so the result is 0.
int cBnBacNetCalendar::Service_Read_Property(BACNET_READ_PROPERTY_DATA* rp) {
  if (rp == nullptr || rp->application_data == nullptr || rp->application_data_len == 0) return 0;
  const cBnBacNetCalendar* calendar = Find(rp->object_instance);
  if (calendar == nullptr) return rp_error(rp, ERROR_CLASS_OBJECT, ERROR_CODE_UNKNOWN_OBJECT);
  eal_log(EAL_ZONE_VERBOSE, "cBnBacNetCalendar::Service_Read_Property: entry: prop=%d, object=%d, index=%d\n",
          static_cast<int>(rp->object_property), static_cast<int>(rp->object_instance),
          static_cast<int>(rp->array_index));
  int length = BACNET_STATUS_ERROR;
  switch (rp->object_property) {
    case PROP_DATE_LIST: {
      BacnetWriter w(rp->application_data, rp->application_data_len);
      // The entries follow one another with no count or enclosing tag, the form WriteCalendar
      // reads back. The writer is asked once after the loop, so a list that does not fit gives an
      // error and not a shortened list.
      for (const CalendarEntry& entry : calendar->date_list) entry.Encode(w);
      length = w.ok() ? static_cast<int>(w.length())
                      : rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_ABORT_BUFFER_OVERFLOW);
      break;
    }
    case PROP_DESCRIPTION:
      length = rp_encode(rp, [&](BacnetWriter& w) { rp_encode_text(w, calendar->description); });
      break;
    case PROP_OBJECT_IDENTIFIER:
      length = rp_encode(rp, [&](BacnetWriter& w) {
        encode_application_object_id(w, OBJECT_CALENDAR, rp->object_instance);
      });
      break;
    case PROP_OBJECT_NAME: {
      const std::string name = calendar->name.empty() ? DefaultName(rp->object_instance) : calendar->name;
      length = rp_encode(rp, [&](BacnetWriter& w) { rp_encode_text(w, name); });
      break;
    }
    case PROP_OBJECT_TYPE:
      length = rp_encode(rp, [](BacnetWriter& w) { encode_application_enumerated(w, OBJECT_CALENDAR); });
      break;
    case PROP_OUT_OF_SERVICE:
      length = rp_encode(rp, [](BacnetWriter& w) { encode_application_boolean(w, false); });
      break;
    case PROP_PRESENT_VALUE: {
      // Nothing is stored, so the value changes at local midnight without any timer.
      const bool value = calendar->MatchesDate(GetLocalDate());
      length = rp_encode(rp, [value](BacnetWriter& w) { encode_application_boolean(w, value); });
      break;
    }
    case PROP_RELIABILITY:
      // No fault detected.
      length = rp_encode(rp, [](BacnetWriter& w) { encode_application_enumerated(w, 0); });
      break;
    case PROP_STATUS_FLAGS:
      length = rp_encode(rp, [](BacnetWriter& w) {
        BACNET_BIT_STRING flags;
        // In alarm, fault, overridden and out of service are all false, in line with the fixed
        // answers for reliability and out of service.
        event_status_flags(&flags, false, false, false, false);
        encode_application_bitstring(w, flags);
      });
      break;
    default: length = rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_UNKNOWN_PROPERTY); break;
  }
  // The index is judged last and only after a successful encoding, so an unknown property keeps
  // its own error. Any index other than "all" is refused, since none of these properties is an
  // array.
  if (length >= 0 && rp->array_index != BACNET_ARRAY_ALL) {
    length = rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_PROPERTY_IS_NOT_AN_ARRAY);
  }
  eal_log(EAL_ZONE_VERBOSE, "cBnBacNetCalendar::Service_Read_Property: exit: prop=%d, object=%d, %d bytes\n",
          static_cast<int>(rp->object_property), static_cast<int>(rp->object_instance), length);
  return length;
}

namespace {

// The property part of a write; false with the write's error set.
bool WriteCalendar(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& value,
                   cBnBacNetCalendar* calendar) {
  switch (wp->object_property) {
    case PROP_DATE_LIST: {
      // Entries are gathered in a separate list, so one bad entry refuses the write and leaves the
      // calendar's old dates untouched.
      std::vector<CalendarEntry> list;
      BacnetReader r(wp->application_data, wp->application_data_len);
      // Every decoded entry consumes its tag, so the loop moves on. Empty data runs it zero times
      // and clears the date list.
      while (r.remaining() > 0) {
        CalendarEntry entry;
        if (!entry.Decode(r)) return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
        list.push_back(entry);
      }
      calendar->date_list = std::move(list);
      return true;
    }
    case PROP_DESCRIPTION:
    case PROP_OBJECT_NAME: {
      if (!write_property_type_valid(wp, value, BACNET_APPLICATION_TAG_CHARACTER_STRING)) return false;
      // An empty name is accepted and makes the calendar answer with its default name again.
      const std::string text(characterstring_view(value.type.Character_String));
      (wp->object_property == PROP_OBJECT_NAME ? calendar->name : calendar->description) = text;
      return true;
    }
    case PROP_OUT_OF_SERVICE:
      // A calendar is never out of service: taking TRUE would tell the
      // client it is.
      if (!write_property_type_valid(wp, value, BACNET_APPLICATION_TAG_BOOLEAN)) return false;
      if (value.type.Boolean) return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_WRITE_ACCESS_DENIED);
      // Writing FALSE changes nothing but counts as a success, so the caller saves the file all
      // the same.
      return true;
    // These can be read but not written, and get a different error from a property the calendar
    // does not know.
    case PROP_OBJECT_IDENTIFIER:
    case PROP_OBJECT_TYPE:
    case PROP_PRESENT_VALUE:
    case PROP_RELIABILITY:
    case PROP_STATUS_FLAGS: return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_WRITE_ACCESS_DENIED);
    default: return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_UNKNOWN_PROPERTY);
  }
}

}  // namespace

bool cBnBacNetCalendar::Service_Write_Property(BACNET_WRITE_PROPERTY_DATA* wp) {
  if (wp == nullptr) return false;
  // A first value under a context tag (a date list) is decoded by its
  // property.
  BACNET_APPLICATION_DATA_VALUE value;
  // This comes before the calendar is looked up, so undecodable data is reported as such even for
  // an unknown instance. Empty data skips the decoding, which lets a date list be cleared.
  if (wp->application_data_len > 0 &&
      bacapp_decode_application_data(wp->application_data, wp->application_data_len, &value) < 0) {
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
  }
  // Used for the log only: an unknown instance shows as the table's count, so with 10 calendars
  // instance 500 is logged as 10.
  const int object = static_cast<int>(std::min<uint32_t>(wp->object_instance, Service_Count()));
  eal_log(EAL_ZONE_INFO, "cBnBacNetCalendar::Service_Write_Property: entry: prop=%d, object=%d\n",
          static_cast<int>(wp->object_property), object);
  cBnBacNetCalendar* calendar = Find(wp->object_instance);
  bool status = false;
  if (calendar == nullptr) {
    wp_error(wp, ERROR_CLASS_OBJECT, ERROR_CODE_UNKNOWN_OBJECT);
  } else {
    status = WriteCalendar(wp, value, calendar);
  }
  // The answer stands whether or not the file could be written.
  if (status) SaveToJsonFile(FilePath());
  eal_log(EAL_ZONE_INFO, "cBnBacNetCalendar::Service_Write_Property: exit: prop=%d, object=%d, status=%d\n",
          static_cast<int>(wp->object_property), object, status ? 1 : 0);
  return status;
}

void cBnBacNetCalendar::Service_Property_Lists(const int** required, const int** optional,
                                               const int** proprietary) {
  // A caller may pass null for a list it does not want. The arrays are static and stay owned here.
  if (required) *required = kRequired;
  if (optional) *optional = kOptional;
  if (proprietary) *proprietary = kProprietary;
}

// ---------------------------------------------------------------------------
// The file.

std::string cBnBacNetCalendar::FilePath() { return amb::SysPath(kCalendarFile); }

bool cBnBacNetCalendar::SaveToJsonFile(const std::string& path) {
  json root = json::array();
  // The position in the array is the only record of the instance, so the table's order must be
  // kept.
  for (const cBnBacNetCalendar& calendar : g_calendars) root.push_back(CalendarToJson(calendar));
  // Names written over BACnet need not be UTF-8: such octets are replaced
  // rather than failing the save.
  const std::string text = root.dump(4, ' ', false, json::error_handler_t::replace);
  if (!amb::ReplaceFileContent(path, text, 0644).ok()) {
    eal_log(EAL_ZONE_ERROR, "cBnBacNetCalendar::SaveToJsonFile: cannot open file %s\n", path.c_str());
    return false;
  }
  return true;
}

bool cBnBacNetCalendar::LoadFromJsonFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    eal_log(EAL_ZONE_ERROR, "cBnBacNetCalendar::LoadFromJsonFile: cannot open file %s\n", path.c_str());
    return false;
  }
  json root;
  try {
    // The whole file is parsed before the table is touched; a syntax error therefore leaves the
    // calendars in use as they are.
    root = json::parse(in);
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "cBnBacNetCalendar::LoadFromJsonFile: exception loading JSON from file %s: %s\n",
            path.c_str(), e.what());
    return false;
  }
  g_calendars.clear();
  const unsigned count = MaxCount();
  // A single value that is not an array counts as one calendar.
  const BnJsonElements calendars(root);
  // The limit applies to calendars kept, not elements read. With a limit of 2 and a bad first
  // element, the second and third become instances 0 and 1.
  for (size_t i = 0; i < calendars.size() && g_calendars.size() < count; ++i) {
    // The calendar is added first and filled in place, so its index is already the final instance
    // when a default name is needed.
    g_calendars.emplace_back();
    try {
      CalendarFromJson(calendars.at(i), g_calendars.size() - 1, &g_calendars.back());
    } catch (const std::exception& e) {
      eal_log(EAL_ZONE_ERROR, "cBnBacNetCalendar::LoadFromJsonFile: exception loading Calendar #%d from file %s: %s\n",
              static_cast<int>(g_calendars.size()), path.c_str(), e.what());
      // Removes the half-filled calendar, so the next element takes over its instance. The log
      // line above needs the size from before this step.
      g_calendars.pop_back();
    }
  }
  // Reported as a failure so that Service_Init fills the emptied table with defaults.
  if (g_calendars.empty()) return false;
  AppendDefaults(count);
  return true;
}
