// Date-time texts of Redfish properties: ISO 8601 with the offset of the
// local time zone ("2025-12-31T00:00:00+01:00").
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// `t` in local time.
std::string FormatDateTime(time_t t);
// The controller's inventory date, "YYYY.MM.DD HH:MM:SS" in local time, as a
// date-time; "" for an empty text or one of any other form (a date that does
// not exist included).
std::string InventoryDateToDateTime(const std::string& text);
// The controller's UTC offset ("+0100", as `date +%z` prints it) as
// "+01:00"; "" for a text of any other form.
std::string UtcOffsetToIso(const std::string& offset);
// The controller's clock, "YYYY-MM-DD HH:MM:SS", with an ISO offset
// ("+01:00") as a date-time ("YYYY-MM-DDTHH:MM:SS+01:00"); "" when either
// text is of another form.
std::string ControllerDateTimeToIso(const std::string& dateTime, const std::string& isoOffset);

// Date-times of event records and tasks: a count of 100-nanosecond units
// since 1601-01-01T00:00:00 UTC.
int64_t UtcNowTicks();
// "YYYY-MM-DDTHH:MM:SS", then "." and the part below the second as seven
// digits without their trailing zeros (none when it is zero), then "Z".
std::string FormatUtcTicks(int64_t ticks);
// A UTC time "YYYY-MM-DDTHH:MM:SS[.fraction]Z" or a date alone; 0 (the
// count's origin) for a text of any other form.
int64_t ParseUtcTicks(const std::string& text);
