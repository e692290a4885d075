// BACnet Date, Time and DateTime records with their wildcards, the weekday
// of a calendar date, comparisons with and without wildcards, and the
// validity check of a date and time.
#pragma once

#include <cstdint>

// A year of 2155 (octet 255 on the wire) and a field of 255 stand for
// "any". Weekdays run from 1 (Monday) to 7 (Sunday).
constexpr uint16_t BACNET_DATE_YEAR_ANY = 2155;
constexpr uint8_t BACNET_DATE_ANY = 255;
constexpr uint8_t BACNET_TIME_ANY = 255;
constexpr uint16_t BACNET_DATE_YEAR_EPOCH = 1900;

struct BACNET_DATE {
  uint16_t year = BACNET_DATE_YEAR_ANY;
  uint8_t month = BACNET_DATE_ANY;
  uint8_t day = BACNET_DATE_ANY;
  uint8_t wday = BACNET_DATE_ANY;
};

struct BACNET_TIME {
  uint8_t hour = BACNET_TIME_ANY;
  uint8_t min = BACNET_TIME_ANY;
  uint8_t sec = BACNET_TIME_ANY;
  uint8_t hundredths = BACNET_TIME_ANY;
};

struct BACNET_DATE_TIME {
  BACNET_DATE date;
  BACNET_TIME time;
};

bool datetime_is_leap_year(uint16_t year);
// Days of the month (1-12) of that year; 0 for another month.
uint8_t datetime_month_days(uint16_t year, uint8_t month);
// 1 (Monday) to 7 (Sunday) for a calendar date from 1900 on; 0 when the
// date is not one.
uint8_t datetime_day_of_week(uint16_t year, uint8_t month, uint8_t day);

// Stores the date and the weekday computed from it (255 when the date holds
// a wildcard or is no calendar date).
void datetime_set_date(BACNET_DATE* date, uint16_t year, uint8_t month, uint8_t day);
void datetime_set_time(BACNET_TIME* time, uint8_t hour, uint8_t min, uint8_t sec, uint8_t hundredths);

void datetime_date_wildcard_set(BACNET_DATE* date);
void datetime_time_wildcard_set(BACNET_TIME* time);
// Year 2155, every other field 255: the unspecified date-time.
void datetime_wildcard_set(BACNET_DATE_TIME* datetime);

// Plain comparisons, field by field (year, month, day; hour, minute,
// second, hundredths): negative, 0 or positive. The weekday is not
// compared.
int datetime_compare_date(const BACNET_DATE& a, const BACNET_DATE& b);
int datetime_compare_time(const BACNET_TIME& a, const BACNET_TIME& b);
int datetime_compare(const BACNET_DATE_TIME& a, const BACNET_DATE_TIME& b);

// The same, where a field that is a wildcard on either side matches
// anything: the first difference of the other fields decides.
int datetime_wildcard_compare_date(const BACNET_DATE& a, const BACNET_DATE& b);
int datetime_wildcard_compare_time(const BACNET_TIME& a, const BACNET_TIME& b);
int datetime_wildcard_compare(const BACNET_DATE_TIME& a, const BACNET_DATE_TIME& b);

// A real calendar date from 1900 to 2154 (weekday 1-7 or unspecified) and a
// real time of day (hours 0-23, minutes and seconds 0-59, hundredths 0-99).
bool datetime_date_is_valid(const BACNET_DATE& date);
bool datetime_time_is_valid(const BACNET_TIME& time);
bool datetime_is_valid(const BACNET_DATE& date, const BACNET_TIME& time);
