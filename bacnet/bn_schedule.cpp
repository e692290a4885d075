// The server's Schedule objects.
#include "bacnet/bn_schedule.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <utility>

#include "bacnet/bn_json_values.h"
#include "bacnet/device.h"
#include "bacnet/server.h"
#include "bacnet/stack/bacdcode.h"
#include "bacnet/stack/event.h"
#include "bacnet/stack/write_order.h"
#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/file_replace.h"

using nlohmann::json;

namespace {

// Holds the server's Schedule objects in one vector, where the position is the instance number,
// and evaluates them, answers property reads and writes, and keeps them in a JSON file.
// Service_Init comes first: it remembers the object table, through which references are checked
// and target objects written, and loads or creates the schedules. UpdateAll then selects for each
// schedule an exception entry, a weekly entry or the default, and sends the value to the
// referenced properties when the selection moves. An accepted property write changes the stored
// lists, drops a selection whose list got shorter, and saves the file.
constexpr const char* kScheduleFile = "/var/nvdata/config/bacnet_schedule.cfg";

// A reference with this property number passes VerifyPropertyReference without being looked up in
// the object type's property lists.
constexpr uint32_t kAnyProperty = 4294967295u;

// The property lists end with -1. Code that walks such a list, like VerifyPropertyReference, stops
// there and knows no count, so the terminator must stay last.
const int kRequired[] = {PROP_OBJECT_IDENTIFIER,
                         PROP_OBJECT_NAME,
                         PROP_OBJECT_TYPE,
                         PROP_PRESENT_VALUE,
                         PROP_EFFECTIVE_PERIOD,
                         PROP_SCHEDULE_DEFAULT,
                         PROP_LIST_OF_OBJECT_PROPERTY_REFERENCES,
                         PROP_PRIORITY_FOR_WRITING,
                         PROP_STATUS_FLAGS,
                         PROP_RELIABILITY,
                         PROP_OUT_OF_SERVICE,
                         -1};
const int kOptional[] = {PROP_DESCRIPTION, PROP_WEEKLY_SCHEDULE, PROP_EXCEPTION_SCHEDULE, -1};
const int kProprietary[] = {-1};

// Instance numbers run from 0 without gaps. Pointers from Find point into this vector and do not
// survive a reload.
std::vector<cBnBacNetSchedule> g_schedules;
// Borrowed from the caller of Service_Init, not copied, so the table must stay alive while
// schedules are evaluated or written.
const BACNET_OBJECT_FUNCTIONS* g_table = nullptr;

unsigned MaxSchedules() { return ServerMaxObjectCounts().schedules; }

// The row of `type` in the remembered table; nullptr without one.
const BACNET_OBJECT_FUNCTIONS* Row(uint16_t type) {
  // The table ends with a row of type OBJECT_NONE. Before Service_Init the pointer is null and the
  // loop does not run.
  for (const BACNET_OBJECT_FUNCTIONS* row = g_table; row && row->type != OBJECT_NONE; ++row) {
    if (row->type == type) return row;
  }
  return nullptr;
}

BACNET_DATE DateOf(int year, uint8_t month, uint8_t day) {
  BACNET_DATE date;
  datetime_set_date(&date, static_cast<uint16_t>(year), month, day);
  return date;
}

std::string DefaultName(size_t instance) { return "Schedule_" + std::to_string(instance); }

// A schedule as the server makes it without a file: this year, a Real 0.0
// default, priority 16.
cBnBacNetSchedule DefaultSchedule(int year) {
  cBnBacNetSchedule s;
  s.start_date = DateOf(year, 1, 1);
  s.end_date = DateOf(year, 12, 31);
  // The weekday becomes a wildcard, so that year, month and day alone bound the period.
  s.start_date.wday = s.end_date.wday = BACNET_DATE_ANY;
  s.schedule_default.tag = BACNET_APPLICATION_TAG_REAL;
  s.schedule_default.type.Real = 0.0f;
  s.write_priority = 16;
  return s;
}

// The position of the entry of `list` that holds at `now`: the latest time
// not after now, the later one among equal times; -1 for none.
int EntryFor(const std::vector<BACNET_TIME_VALUE>& list, const BACNET_TIME& now) {
  // Starts at midnight, the earliest time, so an entry at 00:00:00.00 also passes the first
  // comparison.
  BACNET_TIME best{0, 0, 0, 0};
  int found = -1;
  for (size_t i = 0; i < list.size(); ++i) {
    const BACNET_TIME& at = list[i].Time;
    // The list need not be sorted. With 17:00, 08:00 and 12:00 at 13:00, the first is later than
    // now, 08:00 is taken, then 12:00 replaces it and position 2 is returned. At 07:00 nothing
    // passes and -1 is returned.
    if (datetime_compare_time(best, at) <= 0 && datetime_compare_time(at, now) <= 0) {
      found = static_cast<int>(i);
      best = at;
    }
  }
  return found;
}

// ---------------------------------------------------------------------------
// BACnet forms.

void EncodeTimeValues(BacnetWriter& w, const std::vector<BACNET_TIME_VALUE>& list) {
  // Writes bare time and value pairs. The caller puts the tags around them, 0 for a day and 2 for
  // a special event, and the decoder needs the closing one to find the end.
  for (const BACNET_TIME_VALUE& tv : list) {
    encode_application_time(w, tv.Time);
    bacapp_encode_data(w, tv.Value);
  }
}

// An empty day still gives its two tags, so a weekly schedule always has seven parts and the place
// of a part tells its weekday.
void EncodeDay(BacnetWriter& w, const std::vector<BACNET_TIME_VALUE>& day) {
  encode_opening_tag(w, 0);
  EncodeTimeValues(w, day);
  encode_closing_tag(w, 0);
}

void EncodeSpecialEvent(BacnetWriter& w, const SpecialEvent& event) {
  if (event.period == SpecialEvent::kCalendarEntry) {
    encode_opening_tag(w, 0);
    event.entry.Encode(w);
    encode_closing_tag(w, 0);
  } else {
    // Any period other than a calendar entry is written as a reference, with the instance number
    // the event holds.
    encode_context_object_id(w, 1, OBJECT_CALENDAR, event.calendar_instance);
  }
  encode_opening_tag(w, 2);
  EncodeTimeValues(w, event.time_values);
  encode_closing_tag(w, 2);
  encode_context_unsigned(w, 3, event.priority);
}

// Time-values up to the closing tag `tag`, which is taken too.
bool DecodeTimeValues(BacnetReader& r, uint8_t tag, std::vector<BACNET_TIME_VALUE>* list) {
  // The list may come from a copy of a stored event, whose old entries would otherwise stay in
  // front of the new ones.
  list->clear();
  while (!bacnet_is_closing_tag_number(r, tag)) {
    BACNET_TIME_VALUE tv;
    // Data that ends without the closing tag is caught by the remaining() test, which keeps the
    // loop from running on at the end of the input.
    if (r.remaining() == 0 || !decode_application_time(r, &tv.Time) || !bacapp_decode_application_data(r, &tv.Value)) {
      return false;
    }
    list->push_back(tv);
  }
  return decode_closing_tag(r, tag);
}

bool DecodeDay(BacnetReader& r, std::vector<BACNET_TIME_VALUE>* day) {
  return decode_opening_tag(r, 0) && DecodeTimeValues(r, 0, day);
}

// One special event into `event`; a period that is neither form leaves the
// event's period as it was. On a failure `event` is partly changed.
bool DecodeSpecialEvent(BacnetReader& r, SpecialEvent* event) {
  if (bacnet_is_opening_tag_number(r, 0)) {
    CalendarEntry entry;
    // Decoded into a local entry, so the event's period and entry change together, and only after
    // the closing tag has been found.
    if (!decode_opening_tag(r, 0) || !entry.Decode(r) || !decode_closing_tag(r, 0)) return false;
    event->period = SpecialEvent::kCalendarEntry;
    event->entry = entry;
  } else if (bacnet_is_context_tag_number(r, 1)) {
    uint16_t type = 0;
    uint32_t instance = 0;
    // The identifier on the wire can name any object type, but a special event may refer to
    // nothing but a Calendar.
    if (!decode_context_object_id(r, 1, &type, &instance) || type != OBJECT_CALENDAR) return false;
    event->period = SpecialEvent::kCalendarReference;
    event->calendar_instance = instance;
  }
  uint32_t priority = 0;
  if (!decode_opening_tag(r, 2) || !DecodeTimeValues(r, 2, &event->time_values) ||
      !decode_context_unsigned(r, 3, &priority)) {
    return false;
  }
  event->priority = static_cast<uint8_t>(priority);
  return true;
}

// The value `encode` writes into the read's room: its length; property /
// abort-buffer-overflow when it does not fit, property / value-out-of-range
// when a stored value has no encoding (a file's date before 1900).
template <typename Encode>
int EncodeReply(BACNET_READ_PROPERTY_DATA* rp, Encode encode) {
  // `encode` runs twice, first into a writer without a buffer that only counts, then into the
  // reply. It must therefore write the same octets both times and have no side effects. Measuring
  // first means that a reply that does not fit leaves the buffer untouched.
  BacnetWriter count;
  encode(count);
  if (!count.ok()) return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
  if (count.length() > rp->application_data_len) {
    return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_ABORT_BUFFER_OVERFLOW);
  }
  BacnetWriter w(rp->application_data, rp->application_data_len);
  encode(w);
  return static_cast<int>(w.length());
}

int ReadWeekly(BACNET_READ_PROPERTY_DATA* rp, const cBnBacNetSchedule& s) {
  // Index 0 of a BACnet array asks for its size, which is fixed at seven here.
  if (rp->array_index == 0) return EncodeReply(rp, [](BacnetWriter& w) { encode_application_unsigned(w, 7); });
  if (rp->array_index == BACNET_ARRAY_ALL) {
    return EncodeReply(rp, [&](BacnetWriter& w) {
      for (const auto& day : s.weekly) EncodeDay(w, day);
    });
  }
  // Index 0 and the whole array have been answered above, so 1 to 7 remain. Index 1 is weekly[0],
  // Monday.
  if (rp->array_index > 7) return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_INVALID_ARRAY_INDEX);
  return EncodeReply(rp, [&](BacnetWriter& w) { EncodeDay(w, s.weekly[rp->array_index - 1]); });
}

int ReadExceptions(BACNET_READ_PROPERTY_DATA* rp, const cBnBacNetSchedule& s) {
  const size_t count = s.exceptions.size();
  if (rp->array_index == 0) {
    return EncodeReply(rp, [&](BacnetWriter& w) { encode_application_unsigned(w, static_cast<uint32_t>(count)); });
  }
  if (rp->array_index == BACNET_ARRAY_ALL) {
    return EncodeReply(rp, [&](BacnetWriter& w) {
      for (const SpecialEvent& event : s.exceptions) EncodeSpecialEvent(w, event);
    });
  }
  // With no exceptions stored, every single index is refused, while index 0 answers 0 and the
  // whole array answers with no data.
  if (rp->array_index > count) return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_INVALID_ARRAY_INDEX);
  return EncodeReply(rp, [&](BacnetWriter& w) { EncodeSpecialEvent(w, s.exceptions[rp->array_index - 1]); });
}

// Changes the schedule only after the data has been decoded in full. A failure on the fifth day of
// a whole-week write leaves all seven stored days as they were.
bool WriteWeekly(BACNET_WRITE_PROPERTY_DATA* wp, cBnBacNetSchedule* s) {
  BacnetReader r(wp->application_data, wp->application_data_len);
  if (wp->array_index == BACNET_ARRAY_ALL) {
    std::vector<BACNET_TIME_VALUE> week[7];
    if (r.remaining() == 0) return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
    for (auto& day : week) {
      if (!DecodeDay(r, &day)) return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
    }
    // Data after the seventh day, such as an eighth one, refuses the whole write.
    if (!r.AtEnd()) return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
    for (int d = 0; d < 7; ++d) s->weekly[d] = std::move(week[d]);
    return true;
  }
  // Index 0 is refused because the number of days cannot be changed, unlike the size of the
  // exception array.
  if (wp->array_index == 0 || wp->array_index > 7) {
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_INVALID_ARRAY_INDEX);
  }
  std::vector<BACNET_TIME_VALUE> day;
  if (!DecodeDay(r, &day)) return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
  s->weekly[wp->array_index - 1] = std::move(day);
  return true;
}

// `value` is the same data decoded as a single value and is used for index 0 alone. The other
// indexes decode the raw octets again as special events.
bool WriteExceptionsAt(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& value,
                       cBnBacNetSchedule* s) {
  auto& events = s->exceptions;
  if (wp->array_index == 0) {
    if (wp->application_data_len == 0 || value.context_specific || value.tag != BACNET_APPLICATION_TAG_UNSIGNED_INT ||
        value.type.Unsigned_Int > cBnBacNetSchedule::kMaxSpecialEvents) {
      return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
    }
    // Writing the size cuts the array or extends it at the end: from 5 to 3 drops the last two
    // events, from 3 to 5 adds two newly constructed ones.
    events.resize(value.type.Unsigned_Int);
    return true;
  }
  BacnetReader r(wp->application_data, wp->application_data_len);
  if (wp->array_index == BACNET_ARRAY_ALL) {
    std::vector<SpecialEvent> list;
    while (r.remaining() > 0) {
      // Tested before another event is decoded, so exactly kMaxSpecialEvents are accepted and one
      // more refuses the write. The stored list is not touched until the loop has finished.
      if (list.size() == cBnBacNetSchedule::kMaxSpecialEvents) {
        return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
      }
      list.emplace_back();
      if (!DecodeSpecialEvent(r, &list.back())) {
        return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
      }
    }
    // Data of zero length gets here with an empty list and so removes all exceptions.
    events = std::move(list);
    return true;
  }
  // An element can be replaced but not appended by its index. The array grows through index 0 or a
  // write of the whole.
  if (wp->array_index > events.size()) return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_INVALID_ARRAY_INDEX);
  // Decoded into a copy: a failure leaves the stored event as it was.
  SpecialEvent event = events[wp->array_index - 1];
  if (!DecodeSpecialEvent(r, &event)) return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
  events[wp->array_index - 1] = std::move(event);
  return true;
}

// Wraps WriteExceptionsAt to log its result. The item count is taken afterwards, so for a refused
// write it shows the list that stayed in force.
bool WriteExceptions(BACNET_WRITE_PROPERTY_DATA* wp, const BACNET_APPLICATION_DATA_VALUE& value,
                     cBnBacNetSchedule* s) {
  eal_log(EAL_ZONE_INFO, "Exception Schedule: index=%d\n", static_cast<int>(wp->array_index));
  const bool ok = WriteExceptionsAt(wp, value, s);
  eal_log(EAL_ZONE_INFO, "Exception Schedule: %d items, status=%d, err_class=%d, err_code=%d\n",
          static_cast<int>(s->exceptions.size()), ok ? 1 : 0, static_cast<int>(wp->error_class),
          static_cast<int>(wp->error_code));
  return ok;
}

// Replaces the whole list or nothing: a failure at any reference returns before the assignment.
// Empty data empties the list.
bool WriteReferences(BACNET_WRITE_PROPERTY_DATA* wp, cBnBacNetSchedule* s) {
  std::vector<BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE> list;
  BacnetReader r(wp->application_data, wp->application_data_len);
  while (r.remaining() > 0) {
    if (list.size() == cBnBacNetSchedule::kMaxReferences) {
      return wp_error(wp, ERROR_CLASS_RESOURCES, ERROR_CODE_NO_SPACE_TO_WRITE_PROPERTY);
    }
    BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE ref;
    if (!bacapp_decode_device_obj_property_ref(r, &ref)) {
      return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
    }
    // A written reference must name an object and property this server knows at this moment. Load
    // makes no such check, so UpdatePresentValue looks up type and instance again.
    if (!cBnBacNetSchedule::VerifyPropertyReference(ref)) {
      return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_INVALID_DATA_TYPE);
    }
    list.push_back(ref);
  }
  s->references = std::move(list);
  return true;
}

// The lengths of the lists the selection points into, to tell whether a
// write shortened one of them.
struct SelectedLengths {
  size_t events = 0;
  size_t entries = 0;
};
// Called before and after a write with the same selection, so the two results describe the same
// list. A selected default gives zeros both times and so never looks shortened.
SelectedLengths LengthsOf(const cBnBacNetSchedule& s) {
  const cBnBacNetSchedule::Selection& sel = s.CurrentSelection();
  SelectedLengths out;
  if (sel.source == cBnBacNetSchedule::kException) {
    out.events = s.exceptions.size();
    // After a write the selected event may no longer exist; `entries` then stays 0. The sign is
    // tested before the cast, which would turn a negative position into a huge one.
    if (sel.list >= 0 && static_cast<size_t>(sel.list) < s.exceptions.size()) {
      out.entries = s.exceptions[sel.list].time_values.size();
    }
  } else if (sel.source == cBnBacNetSchedule::kWeekly && sel.list >= 0 && sel.list < 7) {
    out.entries = s.weekly[sel.list].size();
  }
  return out;
}

// ---------------------------------------------------------------------------
// JSON forms.

[[noreturn]] void NotAnObject(const json& in) {
  throw json::type_error::create(306, std::string("cannot use value() with ") + in.type_name(), &in);
}

// get() throws for anything but a string. The limit is the capacity of a BACnet character string,
// the record in which Service_Object_Name has to return the name.
std::string Text(const json& in, const char* key) {
  std::string text = in.get<std::string>();
  if (text.size() > MAX_CHARACTER_STRING_BYTES) {
    throw json::out_of_range::create(
        406, std::string(key) + " is longer than " + std::to_string(MAX_CHARACTER_STRING_BYTES) + " characters",
        nullptr);
  }
  return text;
}

json TimeValuesToJson(const std::vector<BACNET_TIME_VALUE>& list) {
  // An empty list is stored as null rather than [], and TimeValuesFromJson reads null as no
  // entries.
  if (list.empty()) return json();
  json out = json::array();
  for (const BACNET_TIME_VALUE& tv : list) {
    json item;
    BnTimeValueToJson(item, tv);
    out.push_back(std::move(item));
  }
  return out;
}

// Appends to the list without clearing it, so callers hand in an empty one: Load clears the days
// first, and a special event is newly made.
void TimeValuesFromJson(const json& in, std::vector<BACNET_TIME_VALUE>* list) {
  const BnJsonElements elements(in);
  for (size_t i = 0; i < elements.size(); ++i) {
    BACNET_TIME_VALUE tv;
    BnTimeValueFromJson(elements.at(i), &tv);
    list->push_back(tv);
  }
}

json SpecialEventToJson(const SpecialEvent& event) {
  json out = json::object();
  // Decides by the reference form, so an event with any other period is stored under
  // "CalendarEntry".
  if (event.period == SpecialEvent::kCalendarReference) {
    out["CalendarInstance"] = event.calendar_instance;
  } else {
    CalendarEntryToJson(out["CalendarEntry"], event.entry);
  }
  out["TimeValues"] = TimeValuesToJson(event.time_values);
  out["EventPriority"] = event.priority;
  return out;
}

SpecialEvent SpecialEventFromJson(const json& in) {
  if (!in.is_object()) NotAnObject(in);
  SpecialEvent event;
  // "CalendarEntry" wins when both keys are present. With neither, the event keeps the period and
  // instance number of a new SpecialEvent.
  if (const auto entry = in.find("CalendarEntry"); entry != in.end()) {
    CalendarEntryFromJson(*entry, &event.entry);
    event.period = SpecialEvent::kCalendarEntry;
  } else if (const auto instance = in.find("CalendarInstance"); instance != in.end()) {
    event.calendar_instance = BnJsonNumber<uint32_t>(*instance);
  }
  if (const auto list = in.find("TimeValues"); list != in.end()) TimeValuesFromJson(*list, &event.time_values);
  // A missing priority keeps the one a new SpecialEvent starts with.
  if (const auto priority = in.find("EventPriority"); priority != in.end()) {
    event.priority = BnJsonNumber<uint8_t>(*priority);
  }
  return event;
}

}  // namespace

// ---------------------------------------------------------------------------
// Special events.

bool SpecialEvent::Applies(const BACNET_DATE& date) const {
  if (period == kCalendarEntry) return entry.Matches(date);
  // The calendar is looked up on each evaluation and not remembered, so a change to it counts from
  // the next one. An event whose calendar does not exist does not apply.
  const cBnBacNetCalendar* calendar = cBnBacNetCalendar::Find(calendar_instance);
  return period == kCalendarReference && calendar != nullptr && calendar->MatchesDate(date);
}

// ---------------------------------------------------------------------------
// Copies.

cBnBacNetSchedule::cBnBacNetSchedule(const cBnBacNetSchedule& other)
    : start_date(other.start_date),
      end_date(other.end_date),
      exceptions(other.exceptions),
      schedule_default(other.schedule_default),
      references(other.references),
      name(other.name),
      description(other.description),
      write_priority(other.write_priority),
      out_of_service(other.out_of_service),
      selection_(other.selection_) {
  // An array member cannot be copied from another array in the initializer list, so the days are
  // copied here. A field added to the class has to be added to both constructors and both
  // assignment operators, since all four list the members by hand.
  for (int d = 0; d < 7; ++d) weekly[d] = other.weekly[d];
  eal_log(EAL_ZONE_INFO, "cBnBacNetSchedule::copy constructor\n");
}

// noexcept matters to std::vector, which otherwise copies its elements when it reallocates. The
// selection holds positions, not pointers, so it stays right for the moved lists.
cBnBacNetSchedule::cBnBacNetSchedule(cBnBacNetSchedule&& other) noexcept
    : start_date(other.start_date),
      end_date(other.end_date),
      exceptions(std::move(other.exceptions)),
      schedule_default(other.schedule_default),
      references(std::move(other.references)),
      name(std::move(other.name)),
      description(std::move(other.description)),
      write_priority(other.write_priority),
      out_of_service(other.out_of_service),
      selection_(other.selection_) {
  for (int d = 0; d < 7; ++d) weekly[d] = std::move(other.weekly[d]);
  eal_log(EAL_ZONE_INFO, "cBnBacNetSchedule::move constructor\n");
}

cBnBacNetSchedule& cBnBacNetSchedule::operator=(const cBnBacNetSchedule& other) {
  if (this != &other) {
    start_date = other.start_date;
    end_date = other.end_date;
    for (int d = 0; d < 7; ++d) weekly[d] = other.weekly[d];
    exceptions = other.exceptions;
    schedule_default = other.schedule_default;
    references = other.references;
    name = other.name;
    description = other.description;
    write_priority = other.write_priority;
    out_of_service = other.out_of_service;
    selection_ = other.selection_;
  }
  eal_log(EAL_ZONE_INFO, "cBnBacNetSchedule::copy assignment operator\n");
  return *this;
}

cBnBacNetSchedule& cBnBacNetSchedule::operator=(cBnBacNetSchedule&& other) noexcept {
  // Without this test a self-move could empty the schedule's own lists.
  if (this != &other) {
    start_date = other.start_date;
    end_date = other.end_date;
    for (int d = 0; d < 7; ++d) weekly[d] = std::move(other.weekly[d]);
    exceptions = std::move(other.exceptions);
    schedule_default = other.schedule_default;
    references = std::move(other.references);
    name = std::move(other.name);
    description = std::move(other.description);
    write_priority = other.write_priority;
    out_of_service = other.out_of_service;
    selection_ = other.selection_;
  }
  eal_log(EAL_ZONE_INFO, "cBnBacNetSchedule::move assignment operator\n");
  return *this;
}

// ---------------------------------------------------------------------------
// Evaluation and write-through.

const BACNET_APPLICATION_DATA_VALUE& cBnBacNetSchedule::PresentValue() const {
  // Resolves the stored positions on each call and checks them against the lists as they are now.
  // A position that no longer exists gives the default; an exception selection does not fall back
  // to the weekly schedule. The result refers to a value inside this object and is good until the
  // schedule changes.
  const Selection& sel = selection_;
  if (sel.source == kException && sel.list >= 0 && static_cast<size_t>(sel.list) < exceptions.size()) {
    const auto& list = exceptions[sel.list].time_values;
    if (sel.entry >= 0 && static_cast<size_t>(sel.entry) < list.size()) return list[sel.entry].Value;
  } else if (sel.source == kWeekly && sel.list >= 0 && sel.list < 7) {
    const auto& list = weekly[sel.list];
    if (sel.entry >= 0 && static_cast<size_t>(sel.entry) < list.size()) return list[sel.entry].Value;
  }
  return schedule_default;
}

void cBnBacNetSchedule::Update(const BACNET_DATE_TIME& now) {
  const BACNET_DATE& today = now.date;
  // Both end dates belong to the period. Outside it the selection is left alone, so the present
  // value stays what it last was, and nothing is sent.
  if (datetime_wildcard_compare_date(start_date, today) > 0 || datetime_wildcard_compare_date(today, end_date) > 0) {
    return;
  }
  const Selection old = selection_;
  Selection chosen;
  // A lower number is a higher priority. Starting at 255 means that an event with priority 255 is
  // never chosen.
  uint8_t best_priority = 255;
  for (size_t i = 0; i < exceptions.size(); ++i) {
    const SpecialEvent& event = exceptions[i];
    // Equal priority does not replace an earlier choice. With priorities 10, 5 and 5, all applying
    // with an entry due, the first is taken, the second replaces it and the third is skipped. The
    // priority is compared first, which saves a calendar lookup for events that cannot win.
    if (event.priority >= best_priority || !event.Applies(today)) continue;
    const int entry = EntryFor(event.time_values, now.time);
    // An event that applies today but has no entry due yet does not block the others: a less
    // urgent event or the weekly schedule can still supply the value.
    if (entry < 0) continue;
    best_priority = event.priority;
    chosen = Selection{kException, static_cast<int32_t>(i), entry};
  }
  // The weekly schedule counts only when no exception was chosen. The range test protects the
  // index, since weekday 1, Monday, is weekly[0] and a wildcard weekday has no place in the array.
  if (chosen.source == kDefault && today.wday >= 1 && today.wday <= 7) {
    const int entry = EntryFor(weekly[today.wday - 1], now.time);
    if (entry >= 0) chosen = Selection{kWeekly, today.wday - 1, entry};
  }
  // Stored before UpdatePresentValue runs, because that method finds its value through the
  // selection. The comparison below is by position, not by value: moving to another entry with an
  // equal value still writes to the targets.
  selection_ = chosen;
  // A chosen default has positions 0, 0; only SelectDefault leaves others.
  if (old.source == chosen.source && old.list == chosen.list && old.entry == chosen.entry) return;
  eal_log(EAL_ZONE_INFO, "Old present value: %d, %d, %d\n", old.source, old.list, old.entry);
  eal_log(EAL_ZONE_INFO, "New present value: %d, %d, %d\n", chosen.source, chosen.list, chosen.entry);
  const int written = UpdatePresentValue();
  eal_log(EAL_ZONE_INFO, "cBnBacNetSchedule::Update: updated %d properties out of %d\n", written,
          static_cast<int>(references.size()));
}

namespace {

void LogRefusedWrite(const BACNET_WRITE_PROPERTY_DATA& wp) {
  eal_log(EAL_ZONE_ERROR,
          "cBnBacNetSchedule::UpdatePresentValue: failed to write property to object type %d, instance %d, "
          "property %d, index %d: error (%d,%d)\n",
          static_cast<int>(wp.object_type), static_cast<int>(wp.object_instance), static_cast<int>(wp.object_property),
          static_cast<int>(wp.array_index), static_cast<int>(wp.error_class), static_cast<int>(wp.error_code));
}

}  // namespace

int cBnBacNetSchedule::UpdatePresentValue() {
  // The value is encoded once and the same octets are copied into each target's write request.
  uint8_t encoded[MAX_APDU];
  BacnetWriter w(encoded, sizeof encoded);
  bacapp_encode_data(w, PresentValue());
  if (!w.ok()) {
    eal_log(EAL_ZONE_ERROR, "cBnBacNetSchedule::UpdatePresentValue: the present value cannot be encoded\n");
    return 0;
  }
  int written = 0;
  // A target may be a schedule: the list is walked on a copy.
  const std::vector<BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE> targets = references;
  for (const BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE& ref : targets) {
    const BACNET_OBJECT_FUNCTIONS* row = Row(ref.objectIdentifier.type);
    // One target that cannot be written does not stop the rest; it is logged and the loop goes on.
    if (row == nullptr) {
      eal_log(EAL_ZONE_ERROR, "cBnBacNetSchedule::UpdatePresentValue: failed to find object type %d\n",
              static_cast<int>(ref.objectIdentifier.type));
      continue;
    }
    BACNET_WRITE_PROPERTY_DATA wp;
    wp.object_type = ref.objectIdentifier.type;
    wp.object_instance = ref.objectIdentifier.instance;
    wp.object_property = ref.propertyIdentifier;
    wp.array_index = ref.arrayIndex;
    std::copy_n(encoded, w.length(), wp.application_data);
    wp.application_data_len = w.length();
    wp.priority = write_priority;
    // wp_error stores the reason in the request, and LogRefusedWrite takes the class and code from
    // there.
    if (row->write_property == nullptr) {
      wp_error(&wp, ERROR_CLASS_PROPERTY, ERROR_CODE_WRITE_ACCESS_DENIED);
      LogRefusedWrite(wp);
      continue;
    }
    // A type without a valid_instance function is not checked here and its own write handler
    // decides. VerifyPropertyReference is stricter and refuses such a type.
    if (row->valid_instance != nullptr && !row->valid_instance(wp.object_instance)) {
      wp_error(&wp, ERROR_CLASS_OBJECT, ERROR_CODE_UNKNOWN_OBJECT);
      LogRefusedWrite(wp);
      continue;
    }
    // The write runs in its turn among the device's writes; one whose
    // outcome comes later counts as written, its refusal is logged when it
    // comes.
    const bool taken = wp_write_local(wp, row->write_property, [](const BACNET_WRITE_PROPERTY_DATA& data, bool ok) {
      if (!ok) LogRefusedWrite(data);
    });
    if (taken) ++written;
  }
  return written;
}

// The clock is read once, so all schedules are evaluated for the same moment.
void cBnBacNetSchedule::UpdateAll() { UpdateAll(GetLocalDateTime()); }

void cBnBacNetSchedule::UpdateAll(const BACNET_DATE_TIME& now) {
  for (size_t i = 0; i < g_schedules.size(); ++i) g_schedules[i].Update(now);
}

bool cBnBacNetSchedule::VerifyPropertyReference(const BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE& ref) {
  eal_log(EAL_ZONE_INFO, "cBnBacNetSchedule::VerifyPropertyReference: Device object id=%d,%d\n",
          static_cast<int>(ref.deviceIdentifier.type), static_cast<int>(ref.deviceIdentifier.instance));
  // BACNET_NO_OBJECT_TYPE means that the reference names no device, so it is taken as one to this
  // server.
  if (ref.deviceIdentifier.type != BACNET_NO_OBJECT_TYPE) {
    const BACNET_OBJECT_FUNCTIONS* device = Row(OBJECT_DEVICE);
    // A named device must be one that the table's own Device row accepts; references to any other
    // device are refused.
    if (ref.deviceIdentifier.type != OBJECT_DEVICE || device == nullptr || device->valid_instance == nullptr ||
        !device->valid_instance(ref.deviceIdentifier.instance)) {
      return false;
    }
  }
  const uint16_t type = ref.objectIdentifier.type;
  const BACNET_OBJECT_FUNCTIONS* row = Row(type);
  if (row == nullptr) {
    eal_log(EAL_ZONE_ERROR, "cBnBacNetSchedule::VerifyPropertyReference: object type %d not found\n",
            static_cast<int>(type));
    return false;
  }
  if (row->valid_instance == nullptr || !row->valid_instance(ref.objectIdentifier.instance)) {
    eal_log(EAL_ZONE_ERROR, "cBnBacNetSchedule::VerifyPropertyReference: invalid instance %d for object type %d\n",
            static_cast<int>(ref.objectIdentifier.instance), static_cast<int>(type));
    return false;
  }
  // The type and instance have been checked by now; only the property lookup is skipped.
  if (ref.propertyIdentifier == kAnyProperty) return true;
  // Null entries are skipped in the loop. A row without property_lists therefore accepts no
  // property here other than kAnyProperty.
  const int* lists[3] = {nullptr, nullptr, nullptr};
  if (row->property_lists) row->property_lists(&lists[0], &lists[1], &lists[2]);
  for (const int* list : lists) {
    for (const int* p = list; p && *p != -1; ++p) {
      // The lists hold signed numbers with -1 as the end mark, while the reference holds an
      // unsigned one. The end is tested before the cast, so the mark is never compared as a
      // property.
      if (static_cast<uint32_t>(*p) == ref.propertyIdentifier) return true;
    }
  }
  eal_log(EAL_ZONE_ERROR, "cBnBacNetSchedule::VerifyPropertyReference: unknown property %d for object type %d\n",
          static_cast<int>(ref.propertyIdentifier), static_cast<int>(type));
  return false;
}

// ---------------------------------------------------------------------------
// The object-table row.

cBnBacNetSchedule* cBnBacNetSchedule::Find(uint32_t instance) {
  return instance < g_schedules.size() ? &g_schedules[instance] : nullptr;
}

void cBnBacNetSchedule::Service_Init(const BACNET_OBJECT_FUNCTIONS* table) {
  // Set before the early return below, because evaluation needs the table whether the schedules
  // come from the file or are newly made.
  g_table = table;
  if (LoadFromJsonFile(FilePath())) return;
  const BACNET_DATE today = GetLocalDate();
  fprintf(stderr, "now->day=%d, now->month=%d\n", today.day, today.month - 1);
  g_schedules.clear();
  try {
    // All of them are copies of one schedule with an empty name. Service_Object_Name makes up the
    // name from the instance, so they still differ: instance 3 is "Schedule_3".
    g_schedules.assign(MaxSchedules(), DefaultSchedule(today.year));
  } catch (const std::exception&) {
    // When memory runs out the server goes on with no schedules: the count is 0 and no instance is
    // valid.
    g_schedules.clear();
    eal_log(EAL_ZONE_ERROR, "cBnBacNetSchedule::Service_Init: cannot allocate %u schedules\n", MaxSchedules());
  }
}

unsigned cBnBacNetSchedule::Service_Count() { return static_cast<unsigned>(g_schedules.size()); }

bool cBnBacNetSchedule::Service_Valid_Instance(uint32_t instance) { return instance < g_schedules.size(); }

bool cBnBacNetSchedule::Service_Object_Name(uint32_t instance, BACNET_CHARACTER_STRING* name) {
  const cBnBacNetSchedule* s = Find(instance);
  if (s == nullptr || name == nullptr) return false;
  // The made-up name is not stored, so an empty name stays empty in the object and in the file.
  return characterstring_init_ansi(name, s->name.empty() ? DefaultName(instance) : s->name);
}

int cBnBacNetSchedule::Service_Read_Property(BACNET_READ_PROPERTY_DATA* rp) {
  // Without room for an answer the result is 0 octets, not an error. An unknown instance gives
  // BACNET_STATUS_ERROR instead.
  if (rp == nullptr || rp->application_data == nullptr || rp->application_data_len == 0) return 0;
  const cBnBacNetSchedule* s = Find(rp->object_instance);
  if (s == nullptr) return BACNET_STATUS_ERROR;
  eal_log(EAL_ZONE_VERBOSE, "cBnBacNetSchedule::Service_Read_Property: obj=%d, prop=%d, index=%d\n",
          static_cast<int>(rp->object_instance), static_cast<int>(rp->object_property),
          static_cast<int>(rp->array_index));
  int length = BACNET_STATUS_ERROR;
  // Set by the two array properties, which check the index themselves. For the others, the test
  // after the switch refuses an index.
  bool array = false;
  switch (rp->object_property) {
    case PROP_DESCRIPTION:
      length = EncodeReply(rp, [&](BacnetWriter& w) { rp_encode_text(w, s->description); });
      break;
    case PROP_EFFECTIVE_PERIOD:
      length = EncodeReply(rp, [&](BacnetWriter& w) {
        encode_application_date(w, s->start_date);
        encode_application_date(w, s->end_date);
      });
      break;
    case PROP_EXCEPTION_SCHEDULE:
      array = true;
      length = ReadExceptions(rp, *s);
      break;
    case PROP_LIST_OF_OBJECT_PROPERTY_REFERENCES:
      length = EncodeReply(rp, [&](BacnetWriter& w) {
        for (const auto& ref : s->references) bacapp_encode_device_obj_property_ref(w, ref);
      });
      break;
    case PROP_OBJECT_IDENTIFIER:
      length = EncodeReply(
          rp, [&](BacnetWriter& w) { encode_application_object_id(w, OBJECT_SCHEDULE, rp->object_instance); });
      break;
    case PROP_OBJECT_NAME:
      length = EncodeReply(rp, [&](BacnetWriter& w) {
        rp_encode_text(w, s->name.empty() ? DefaultName(rp->object_instance) : s->name);
      });
      break;
    case PROP_OBJECT_TYPE:
      length = EncodeReply(rp, [](BacnetWriter& w) { encode_application_enumerated(w, OBJECT_SCHEDULE); });
      break;
    case PROP_OUT_OF_SERVICE:
      length = EncodeReply(rp, [&](BacnetWriter& w) { encode_application_boolean(w, s->out_of_service); });
      break;
    case PROP_PRESENT_VALUE:
      eal_log(EAL_ZONE_VERBOSE, "cBnBacNetSchedule::Service_Read_Property: %p, pres=%p, default=%p\n",
              static_cast<const void*>(s), static_cast<const void*>(&s->PresentValue()),
              static_cast<const void*>(&s->schedule_default));
      // Reads the current selection and does not evaluate the schedule, so the answer is as fresh
      // as the last Update.
      length = EncodeReply(rp, [&](BacnetWriter& w) { bacapp_encode_data(w, s->PresentValue()); });
      break;
    case PROP_PRIORITY_FOR_WRITING:
      length = EncodeReply(rp, [&](BacnetWriter& w) { encode_application_unsigned(w, s->write_priority); });
      break;
    case PROP_RELIABILITY:
      length = EncodeReply(rp, [](BacnetWriter& w) { encode_application_enumerated(w, 0); });
      break;
    case PROP_STATUS_FLAGS:
      length = EncodeReply(rp, [](BacnetWriter& w) {
        BACNET_BIT_STRING flags;
        event_status_flags(&flags, false, false, false, false);
        encode_application_bitstring(w, flags);
      });
      break;
    case PROP_WEEKLY_SCHEDULE:
      array = true;
      length = ReadWeekly(rp, *s);
      break;
    case PROP_SCHEDULE_DEFAULT:
      length = EncodeReply(rp, [&](BacnetWriter& w) { bacapp_encode_data(w, s->schedule_default); });
      break;
    default: length = rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_UNKNOWN_PROPERTY);
  }
  // Replaces successful results only. An unknown property read with an index keeps its
  // unknown-property error.
  if (length >= 0 && !array && rp->array_index != BACNET_ARRAY_ALL) {
    length = rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_PROPERTY_IS_NOT_AN_ARRAY);
  }
  eal_log(EAL_ZONE_VERBOSE, "cBnBacNetSchedule::Service_Read_Property: return %d bytes\n", length);
  return length;
}

bool cBnBacNetSchedule::Service_Write_Property(BACNET_WRITE_PROPERTY_DATA* wp) {
  if (wp == nullptr) return false;
  eal_log(EAL_ZONE_INFO, "cBnBacNetSchedule::Service_Write_Property: obj=%d, prop=%d\n",
          static_cast<int>(wp->object_instance), static_cast<int>(wp->object_property));
  // Data that opens with a context tag (a list) decodes as no value; empty
  // data (a list emptied) as none either.
  BACNET_APPLICATION_DATA_VALUE value;
  if (wp->application_data_len > 0 &&
      bacapp_decode_application_data(wp->application_data, wp->application_data_len, &value) < 0) {
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
  }
  cBnBacNetSchedule* s = Find(wp->object_instance);
  if (s == nullptr) return false;
  // Has to be taken before the switch changes any list, so that the lengths can be compared after
  // the write.
  const SelectedLengths before = LengthsOf(*s);
  switch (wp->object_property) {
    case PROP_DESCRIPTION:
    case PROP_OBJECT_NAME:
      // The check fills in the error itself, as do the write helpers below, so a plain false is
      // enough here.
      if (!write_property_type_valid(wp, value, BACNET_APPLICATION_TAG_CHARACTER_STRING)) return false;
      (wp->object_property == PROP_OBJECT_NAME ? s->name : s->description) =
          std::string(characterstring_view(value.type.Character_String));
      break;
    case PROP_EFFECTIVE_PERIOD: {
      BacnetReader r(wp->application_data, wp->application_data_len);
      BACNET_DATE start, end;
      // Both dates are decoded before either is stored, so a bad end date does not leave a period
      // with a new start and an old end.
      if (!decode_application_date(r, &start) || !decode_application_date(r, &end)) {
        return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
      }
      s->start_date = start;
      s->end_date = end;
      break;
    }
    case PROP_EXCEPTION_SCHEDULE:
      if (!WriteExceptions(wp, value, s)) return false;
      break;
    case PROP_LIST_OF_OBJECT_PROPERTY_REFERENCES:
      if (!WriteReferences(wp, s)) return false;
      break;
    case PROP_OBJECT_IDENTIFIER:
    case PROP_OBJECT_TYPE:
    case PROP_OUT_OF_SERVICE:
    case PROP_PRESENT_VALUE:
    case PROP_RELIABILITY:
    case PROP_STATUS_FLAGS: return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_WRITE_ACCESS_DENIED);
    case PROP_PRIORITY_FOR_WRITING:
      // Priorities for writing run from 1 to 16, so the later cast to one octet loses nothing.
      // Empty data leaves `value` without a decoded number and is tested first.
      if (wp->application_data_len == 0 || value.context_specific || value.tag != BACNET_APPLICATION_TAG_UNSIGNED_INT ||
          value.type.Unsigned_Int < 1 || value.type.Unsigned_Int > 16) {
        return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_VALUE_OUT_OF_RANGE);
      }
      s->write_priority = static_cast<uint8_t>(value.type.Unsigned_Int);
      break;
    case PROP_WEEKLY_SCHEDULE:
      if (!WriteWeekly(wp, s)) return false;
      break;
    case PROP_SCHEDULE_DEFAULT: s->schedule_default = value; break;
    default: return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_UNKNOWN_PROPERTY);
  }
  // A list the selection points into that got shorter: the default holds
  // until the next evaluation selects again.
  const SelectedLengths after = LengthsOf(*s);
  // If the selected day had four entries and the write left two, position 3 would point past the
  // end and position 1 might now be a different entry. A list of equal or greater length keeps the
  // selection, even when its contents changed.
  if (after.events < before.events || after.entries < before.entries) s->SelectDefault();
  // The answer stands whether or not the file could be written.
  SaveToJsonFile(FilePath());
  return true;
}

// Null pointers are allowed for lists the caller does not want. The arrays are static, so the
// caller must not free them.
void cBnBacNetSchedule::Service_Property_Lists(const int** required, const int** optional, const int** proprietary) {
  if (required) *required = kRequired;
  if (optional) *optional = kOptional;
  if (proprietary) *proprietary = kProprietary;
}

// ---------------------------------------------------------------------------
// The file.

void cBnBacNetSchedule::Save(json& out) const {
  eal_log(EAL_ZONE_INFO, "cBnBacNetSchedule::Save entry\n");
  out = json::object();
  BnDateToJson(out["StartDate"], start_date);
  BnDateToJson(out["EndDate"], end_date);
  json week = json::array();
  // Writes seven elements even when days are empty, as null, because the position is the only
  // thing that tells the weekday.
  for (const auto& day : weekly) week.push_back(TimeValuesToJson(day));
  out["WeeklySchedule"] = std::move(week);
  // A new json is null and turns into an array at the first push_back. A schedule without
  // exceptions is thus stored with null, which Load reads as an empty list; the references below
  // work the same way.
  json events;
  for (const SpecialEvent& event : exceptions) events.push_back(SpecialEventToJson(event));
  out["ExceptionSchedule"] = std::move(events);
  BnApplicationValueToJson(out["Default"], schedule_default);
  json refs;
  for (const auto& ref : references) {
    json item;
    BnDevObjPropRefToJson(item, ref);
    refs.push_back(std::move(item));
  }
  out["ObjectPropertyReferences"] = std::move(refs);
  out["Name"] = name;
  out["Description"] = description;
  out["WritePriority"] = write_priority;
  out["OutOfService"] = out_of_service;
  eal_log(EAL_ZONE_INFO, "cBnBacNetSchedule::Save exit\n");
}

// Fills the schedule in place and throws at the first bad member, leaving it partly loaded, so the
// caller has to discard it. `position` serves only to make up a missing name.
void cBnBacNetSchedule::Load(const json& in, unsigned position) {
  if (!in.is_object()) NotAnObject(in);
  // The lists are emptied first because the readers below append to them.
  for (auto& day : weekly) day.clear();
  exceptions.clear();
  references.clear();
  // The old positions say nothing about the lists about to be loaded.
  selection_ = Selection{};
  const int year = GetLocalDate().year;
  if (const auto found = in.find("StartDate"); found != in.end()) {
    BnDateFromJson(*found, &start_date);
  } else {
    // A missing start or end falls back to the first or last day of the current year, each
    // independently of the other.
    start_date = DateOf(year, 1, 1);
  }
  if (const auto found = in.find("EndDate"); found != in.end()) {
    BnDateFromJson(*found, &end_date);
  } else {
    end_date = DateOf(year, 12, 31);
  }
  if (const auto found = in.find("WeeklySchedule"); found != in.end()) {
    const BnJsonElements days(*found);
    // Days after the seventh are ignored, and missing ones stay empty. The elements run from
    // Monday, as Update counts them.
    for (size_t d = 0; d < days.size() && d < 7; ++d) TimeValuesFromJson(days.at(d), &weekly[d]);
  }
  if (const auto found = in.find("ExceptionSchedule"); found != in.end()) {
    const BnJsonElements events(*found);
    for (size_t i = 0; i < events.size(); ++i) exceptions.push_back(SpecialEventFromJson(events.at(i)));
  }
  // Reset first, so that a file without "Default" gives an empty value and not the one the object
  // had before. The Real 0.0 of DefaultSchedule is for schedules made without a file.
  schedule_default = BACNET_APPLICATION_DATA_VALUE{};
  if (const auto found = in.find("Default"); found != in.end()) BnApplicationValueFromJson(*found, &schedule_default);
  if (const auto found = in.find("ObjectPropertyReferences"); found != in.end()) {
    const BnJsonElements refs(*found);
    for (size_t i = 0; i < refs.size(); ++i) {
      BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE ref;
      BnDevObjPropRefFromJson(refs.at(i), &ref);
      references.push_back(ref);
    }
  }
  const auto found_name = in.find("Name");
  // A missing name is made up and stored. A name that is present but empty stays empty and is made
  // up again at each read.
  name = found_name != in.end() ? Text(*found_name, "Name") : DefaultName(position);
  const auto found_description = in.find("Description");
  description = found_description != in.end() ? Text(*found_description, "Description") : std::string();
  const auto priority = in.find("WritePriority");
  write_priority = priority != in.end() ? BnJsonNumber<uint8_t>(*priority) : 16;
  const auto oos = in.find("OutOfService");
  // A missing key means in service. A key that is present must hold a boolean, and anything else
  // throws.
  out_of_service = oos != in.end() && BnJsonBoolean(*oos);
}

std::string cBnBacNetSchedule::FilePath() { return amb::SysPath(kScheduleFile); }

bool cBnBacNetSchedule::SaveToJsonFile(const std::string& path) {
  json root = json::array();
  for (const cBnBacNetSchedule& s : g_schedules) {
    json item;
    s.Save(item);
    // Written in instance order, since the elements carry no instance number and loading assigns
    // it by position.
    root.push_back(std::move(item));
  }
  // Texts written over BACnet need not be UTF-8: such octets are replaced
  // rather than failing the save.
  const std::string text = root.dump(4, ' ', false, json::error_handler_t::replace);
  // A failed write is logged and reported, but the schedules in memory keep their changes.
  if (!amb::ReplaceFileContent(path, text, 0644).ok()) {
    eal_log(EAL_ZONE_ERROR, "cBnBacNetSchedule::SaveToJsonFile: cannot open file %s\n", path.c_str());
    return false;
  }
  return true;
}

bool cBnBacNetSchedule::LoadFromJsonFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    eal_log(EAL_ZONE_ERROR, "cBnBacNetSchedule::LoadFromJsonFile: cannot open file %s\n", path.c_str());
    return false;
  }
  json root;
  try {
    // Parsed before g_schedules is touched, so a missing or malformed file leaves the present
    // schedules alone.
    root = json::parse(in);
  } catch (const std::exception& e) {
    eal_log(EAL_ZONE_ERROR, "cBnBacNetSchedule::LoadFromJsonFile: exception loading JSON from file %s: %s\n",
            path.c_str(), e.what());
    return false;
  }
  const unsigned max = MaxSchedules();
  g_schedules.clear();
  try {
    // Room for all schedules is made here, where running out of memory is caught. The later
    // emplace_back and resize then stay within it and move no elements.
    g_schedules.reserve(max);
  } catch (const std::exception&) {
    eal_log(EAL_ZONE_ERROR, "cBnBacNetSchedule::LoadFromJsonFile: cannot allocate %u schedules\n", max);
    return false;
  }
  const BnJsonElements elements(root);
  // Elements beyond the configured maximum are not looked at. The bound is the number of schedules
  // loaded, so a rejected element does not use up a place.
  for (size_t i = 0; i < elements.size() && g_schedules.size() < max; ++i) {
    g_schedules.emplace_back();
    try {
      g_schedules.back().Load(elements.at(i), static_cast<unsigned>(g_schedules.size() - 1));
    } catch (const std::exception& e) {
      eal_log(EAL_ZONE_ERROR, "cBnBacNetSchedule::LoadFromJsonFile: exception loading Schedule #%d from file %s: %s\n",
              static_cast<int>(g_schedules.size()), path.c_str(), e.what());
      fprintf(stderr, "cBnBacNetSchedule::LoadFromJsonFile: exception loading Schedule #%d from file %s: %s\n",
              static_cast<int>(g_schedules.size()), path.c_str(), e.what());
      // The failed schedule is removed and the next one takes its instance number: if the second
      // of three elements is bad, the third becomes instance 1.
      g_schedules.pop_back();
    }
  }
  // A file in which no schedule could be loaded counts as a failure, and Service_Init then makes
  // the default ones.
  if (g_schedules.empty()) return false;
  // Fills up to the configured number with newly constructed schedules, not copies of
  // DefaultSchedule. It never shortens the vector, because the loop stops at `max`.
  g_schedules.resize(max);
  return true;
}
