/*
 * Converts between time texts and two kinds of time value: time_t shown in local time with its
 * offset, and a UTC count of 100-nanosecond ticks from 1601. The parsers check the whole text and
 * report a bad one as "" or 0 instead of throwing.
 */
#include "redfish/date_time.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

std::string FormatDateTime(time_t t) {
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return "";
  char text[40];
  if (strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local) == 0) return "";
  // Offsets lie within a day.
  const int minutes = static_cast<int>(std::labs(local.tm_gmtoff) / 60 % (24 * 60));
  char zone[16];
  // The sign is written separately because the minutes come from the absolute offset: -12600
  // seconds gives 210 minutes and "-03:30".
  snprintf(zone, sizeof zone, "%c%02d:%02d", local.tm_gmtoff < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return std::string(text) + zone;
}

std::string InventoryDateToDateTime(const std::string& text) {
  struct tm fields {};
  const char* end = strptime(text.c_str(), "%Y.%m.%d %H:%M:%S", &fields);
  if (end == nullptr || *end != '\0') return "";
  struct tm normalised = fields;
  // -1 lets mktime decide whether daylight saving applies; the 0 from the initialisation would
  // mean standard time and shift summer times.
  normalised.tm_isdst = -1;
  const time_t t = mktime(&normalised);
  // mktime moves a day that does not exist (30 February) into the next month.
  if (t == static_cast<time_t>(-1) || normalised.tm_year != fields.tm_year || normalised.tm_mon != fields.tm_mon ||
      normalised.tm_mday != fields.tm_mday)
    return "";
  return FormatDateTime(t);
}

namespace {

bool AllDigits(const std::string& text, size_t first, size_t count) {
  for (size_t i = first; i < first + count; ++i)
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  return true;
}

}  // namespace

std::string UtcOffsetToIso(const std::string& offset) {
  // The length is tested first, so the indexing stays in range. Index 3 is the tens digit of the
  // minutes, so "+0160" is refused.
  if (offset.size() != 5 || (offset[0] != '+' && offset[0] != '-') || !AllDigits(offset, 1, 4) || offset[3] > '5')
    return "";
  return offset.substr(0, 3) + ":" + offset.substr(3);
}

std::string ControllerDateTimeToIso(const std::string& dateTime, const std::string& isoOffset) {
  struct tm fields {};
  const char* end = strptime(dateTime.c_str(), "%Y-%m-%d %H:%M:%S", &fields);
  // strptime also accepts single-digit fields, as in "2025-1-2 3:04:05"; the length check refuses
  // those because the substr calls below rely on fixed positions. An empty offset is what
  // UtcOffsetToIso returns for a bad text.
  if (end == nullptr || *end != '\0' || dateTime.size() != 19 || isoOffset.empty()) return "";
  return dateTime.substr(0, 10) + "T" + dateTime.substr(11) + isoOffset;
}

namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochOffsetSeconds = 11'644'473'600;

}  // namespace

int64_t UtcNowTicks() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100 +
         kEpochOffsetSeconds * kTicksPerSecond;
}

std::string FormatUtcTicks(int64_t ticks) {
  // Floor division keeps the fraction positive before 1601 too.
  int64_t seconds = ticks / kTicksPerSecond;
  int64_t fraction = ticks % kTicksPerSecond;
  // For -1 tick the division gives 0 seconds and fraction -1, which become -1 second and 9999999:
  // the last tick of 1600.
  if (fraction < 0) {
    fraction += kTicksPerSecond;
    --seconds;
  }
  const time_t t = static_cast<time_t>(seconds - kEpochOffsetSeconds);
  struct tm utc {};
  if (gmtime_r(&t, &utc) == nullptr) return "";
  char text[48];
  if (strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc) == 0) return "";
  std::string out = text;
  if (fraction != 0) {
    char digits[16];
    snprintf(digits, sizeof digits, ".%07lld", static_cast<long long>(fraction));
    std::string part = digits;
    // 5000000 prints as ".5000000" and is cut to ".5". The fraction is not zero here, so at least
    // one digit stays after the point.
    part.erase(part.find_last_not_of('0') + 1);
    out += part;
  }
  return out + "Z";
}

int64_t ParseUtcTicks(const std::string& text) {
  struct tm fields {};
  const char* end = strptime(text.c_str(), "%Y-%m-%d", &fields);
  if (end == nullptr) return 0;
  int64_t fraction = 0;
  if (*end != '\0') {
    end = strptime(end, "T%H:%M:%S", &fields);
    if (end == nullptr) return 0;
    if (*end == '.') {
      // The first digit is worth 1000000 ticks, so ".25" adds 2000000 + 500000. After seven digits
      // the scale reaches 0 and further digits are read but ignored.
      int64_t scale = kTicksPerSecond;
      const char* digit = ++end;
      for (; *end >= '0' && *end <= '9'; ++end)
        if (scale /= 10) fraction += (*end - '0') * scale;
      if (end == digit) return 0;
    }
    if (std::string_view(end) != "Z") return 0;
  }
  // timegm reads the fields as UTC, whatever the local zone; a date alone left the time fields at
  // zero, so it means midnight.
  const time_t t = timegm(&fields);
  return (static_cast<int64_t>(t) + kEpochOffsetSeconds) * kTicksPerSecond + fraction;
}
