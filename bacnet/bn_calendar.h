// The server's Calendar objects: the calendar entry (a date, a date range or
// a week-n-day) with its matching, BACnet and JSON forms, the calendar
// table loaded from and saved to "bacnet_calendar.cfg", and its
// object-table row. The schedules use the entries inside their special
// events and ask calendars whether they hold a date.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bacnet/stack/bacdcode.h"
#include "bacnet/stack/bacdef.h"
#include "bacnet/stack/datetime.h"
#include "bacnet/stack/read_property.h"
#include "bacnet/stack/write_property.h"

// A BACnetCalendarEntry, copied as a plain value.
struct CalendarEntry {
  enum Kind : uint32_t { kDate = 0, kDateRange = 1, kWeekNDay = 2 };

  uint32_t kind = kDate;
  BACNET_DATE date;        // kDate
  BACNET_DATE start_date;  // kDateRange, both ends included
  BACNET_DATE end_date;
  uint8_t month = 255;  // kWeekNDay: 1-12, 13 odd months, 14 even months, 255 any
  uint8_t week_of_month = 255;  // 1-5 days 1-7 ... 29-31, 6-9 the last 7 ... 28-22 days, 255 any
  uint8_t day_of_week = 255;    // 1 Monday - 7 Sunday, 255 any

  static CalendarEntry Date(const BACNET_DATE& date);
  static CalendarEntry DateRange(const BACNET_DATE& start, const BACNET_DATE& end);
  static CalendarEntry WeekNDay(uint8_t month, uint8_t week_of_month, uint8_t day_of_week);

  // Whether the entry holds `date`, a real calendar date with its weekday.
  // Dates compare with wildcards (year 2155, month and day 255); an entry's
  // weekday is not compared.
  bool Matches(const BACNET_DATE& date) const;

  // Context tag 0 with the date; opening tag 1, two application Dates,
  // closing tag 1; context tag 2 with an Octet String of three octets.
  void Encode(BacnetWriter& w) const;
  // Takes one entry from `r`; false (the entry and the reader's position
  // then undefined) when none of the three forms is next or it is
  // incomplete, or the week-n-day is not three octets.
  bool Decode(BacnetReader& r);
};

// {"Date": date}, {"DateRange": {"StartDate": date, "EndDate": date}} or
// {"WeekNDay": [month, week, day]}. The reader takes the first of the three
// keys present and throws the JSON library's exceptions for a bad entry.
void CalendarEntryToJson(nlohmann::json& out, const CalendarEntry& entry);
void CalendarEntryFromJson(const nlohmann::json& in, CalendarEntry* entry);

// Today's local date, and with it the time of day (hundredths 0), from the
// system clock.
BACNET_DATE GetLocalDate();
BACNET_DATE_TIME GetLocalDateTime();

class cBnBacNetCalendar {
 public:
  virtual ~cBnBacNetCalendar() = default;

  // Empties the date list and the description; the name stays.
  virtual void Clear();
  virtual const char* GetTypeName() const { return "Calendar"; }
  virtual uint32_t GetObjectType() const { return OBJECT_CALENDAR; }

  // Whether any entry of the date list holds `date`.
  bool MatchesDate(const BACNET_DATE& date) const;

  std::vector<CalendarEntry> date_list;
  std::string name;  // empty: "Calendar_<instance>"
  std::string description;

  // The object-table row. The table holds the maximum calendar count of
  // calendars after Init; an instance is its index.
  static void Service_Init();
  static unsigned Service_Count();
  static bool Service_Valid_Instance(uint32_t instance);
  // The instance itself when it exists, else the count.
  static unsigned Service_Instance_To_Index(uint32_t instance);
  static bool Service_Object_Name(uint32_t instance, BACNET_CHARACTER_STRING* name);
  static int Service_Read_Property(BACNET_READ_PROPERTY_DATA* rp);
  // Every successful write saves the whole table to the file.
  static bool Service_Write_Property(BACNET_WRITE_PROPERTY_DATA* wp);
  static void Service_Property_Lists(const int** required, const int** optional, const int** proprietary);

  // The calendar of an instance; nullptr when there is none.
  static cBnBacNetCalendar* Find(uint32_t instance);

  // The calendar file, through the platform root.
  static std::string FilePath();
  // Replaces the file with the table (temporary file, fsync, rename);
  // false, logged, when it cannot be written.
  static bool SaveToJsonFile(const std::string& path);
  // Rebuilds the table from the file, up to the maximum count, and fills it
  // up with default calendars; true when at least one calendar was loaded.
  // A missing or unparsable file is logged and leaves the table as it is;
  // a bad calendar is logged and skipped (the next one takes its instance),
  // and a file without a good one leaves the table empty.
  static bool LoadFromJsonFile(const std::string& path);
};
