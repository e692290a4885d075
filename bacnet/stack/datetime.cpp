// Date and time records: weekdays, wildcards, comparisons and validity.
#include "bacnet/stack/datetime.h"

#include <cstddef>

namespace {

// Days from 1 January 1900 (a Monday) to the date, for years 1900 on.
int64_t DaysSince1900(uint16_t year, uint8_t month, uint8_t day) {
  // Adds whole years, then whole months, then the day less one, so 1 January 1900 gives 0. 1 March
  // 1900 gives 31 + 28 + 0 = 59, as 1900 is not a leap year.
  int64_t days = 0;
  for (uint16_t y = BACNET_DATE_YEAR_EPOCH; y < year; ++y) days += datetime_is_leap_year(y) ? 366 : 365;
  for (uint8_t m = 1; m < month; ++m) days += datetime_month_days(year, m);
  return days + day - 1;
}

// Gives a sign instead of a difference, because unsigned subtraction would wrap when a is smaller.
int Order(unsigned a, unsigned b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Compares field pairs in order; with `wildcards`, a pair where either side
// is its field's wildcard is skipped.
struct FieldPair {
  // The wildcard travels with each pair because the year uses 2155 and the other fields 255.
  unsigned a, b, any;
};
// The first differing pair decides, so callers must list fields from most to least significant.
// With wildcards, 2024-any-10 against 2024-5-12 skips the month and gives -1 from the day.
// Wildcard equality is not transitive, so it must not serve as a sort order.
template <size_t N>
int CompareFields(const FieldPair (&fields)[N], bool wildcards) {
  for (const FieldPair& f : fields) {
    if (wildcards && (f.a == f.any || f.b == f.any)) continue;
    if (const int order = Order(f.a, f.b)) return order;
  }
  return 0;
}

int CompareDate(const BACNET_DATE& a, const BACNET_DATE& b, bool wildcards) {
  // Without wildcards, 2155 and 255 compare as plain numbers, so an unspecified field ranks after
  // a real one.
  const FieldPair fields[] = {{a.year, b.year, BACNET_DATE_YEAR_ANY},
                              {a.month, b.month, BACNET_DATE_ANY},
                              {a.day, b.day, BACNET_DATE_ANY}};
  return CompareFields(fields, wildcards);
}

int CompareTime(const BACNET_TIME& a, const BACNET_TIME& b, bool wildcards) {
  const FieldPair fields[] = {{a.hour, b.hour, BACNET_TIME_ANY},
                              {a.min, b.min, BACNET_TIME_ANY},
                              {a.sec, b.sec, BACNET_TIME_ANY},
                              {a.hundredths, b.hundredths, BACNET_TIME_ANY}};
  return CompareFields(fields, wildcards);
}

}  // namespace

bool datetime_is_leap_year(uint16_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

uint8_t datetime_month_days(uint16_t year, uint8_t month) {
  static constexpr uint8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Guards the table index; a wildcard month (255) also ends here with 0 days.
  if (month < 1 || month > 12) return 0;
  if (month == 2 && datetime_is_leap_year(year)) return 29;
  return kDays[month - 1];
}

uint8_t datetime_day_of_week(uint16_t year, uint8_t month, uint8_t day) {
  // Wildcards need no separate test: year 2155 is out of range, month 255 has 0 days, and day 255
  // exceeds the longest month.
  if (year < BACNET_DATE_YEAR_EPOCH || year >= BACNET_DATE_YEAR_ANY || day < 1 ||
      day > datetime_month_days(year, month)) {
    return 0;
  }
  // Day 0 is a Monday, hence the + 1. 1 January 2000 is day 36524, remainder 5, so 6 (Saturday).
  return static_cast<uint8_t>(DaysSince1900(year, month, day) % 7 + 1);
}

void datetime_set_date(BACNET_DATE* date, uint16_t year, uint8_t month, uint8_t day) {
  date->year = year;
  date->month = month;
  date->day = day;
  const uint8_t wday = datetime_day_of_week(year, month, day);
  date->wday = wday ? wday : BACNET_DATE_ANY;
}

void datetime_set_time(BACNET_TIME* time, uint8_t hour, uint8_t min, uint8_t sec, uint8_t hundredths) {
  *time = BACNET_TIME{hour, min, sec, hundredths};
}

// The wildcards come from the records' default member values, so changing those defaults changes
// these three functions.
void datetime_date_wildcard_set(BACNET_DATE* date) { *date = BACNET_DATE{}; }
void datetime_time_wildcard_set(BACNET_TIME* time) { *time = BACNET_TIME{}; }
void datetime_wildcard_set(BACNET_DATE_TIME* datetime) { *datetime = BACNET_DATE_TIME{}; }

int datetime_compare_date(const BACNET_DATE& a, const BACNET_DATE& b) { return CompareDate(a, b, false); }
int datetime_compare_time(const BACNET_TIME& a, const BACNET_TIME& b) { return CompareTime(a, b, false); }
int datetime_compare(const BACNET_DATE_TIME& a, const BACNET_DATE_TIME& b) {
  if (const int order = CompareDate(a.date, b.date, false)) return order;
  return CompareTime(a.time, b.time, false);
}

int datetime_wildcard_compare_date(const BACNET_DATE& a, const BACNET_DATE& b) { return CompareDate(a, b, true); }
int datetime_wildcard_compare_time(const BACNET_TIME& a, const BACNET_TIME& b) { return CompareTime(a, b, true); }
int datetime_wildcard_compare(const BACNET_DATE_TIME& a, const BACNET_DATE_TIME& b) {
  // A fully wildcard date counts as equal and leaves the decision to the time.
  if (const int order = CompareDate(a.date, b.date, true)) return order;
  return CompareTime(a.time, b.time, true);
}

bool datetime_date_is_valid(const BACNET_DATE& date) {
  if (datetime_day_of_week(date.year, date.month, date.day) == 0) return false;
  // The weekday is checked for range only, not against the date.
  return date.wday == BACNET_DATE_ANY || (date.wday >= 1 && date.wday <= 7);
}

bool datetime_time_is_valid(const BACNET_TIME& time) {
  // A wildcard field (255) exceeds its limit here, so a partly specified time is not valid.
  return time.hour < 24 && time.min < 60 && time.sec < 60 && time.hundredths < 100;
}

bool datetime_is_valid(const BACNET_DATE& date, const BACNET_TIME& time) {
  return datetime_date_is_valid(date) && datetime_time_is_valid(time);
}
