// The Calendar objects: the matching of calendar entries, their BACnet and
// JSON forms, ReadProperty and WriteProperty through the object-table row,
// and the file the calendars are loaded from and saved to.
#include "bacnet/bn_calendar.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bacnet/stack/bacdcode.h"
#include "bacnet/stack/tests/bacnet_test.h"
#include "bacnet/tests/property_calls.h"
#include "common/testsupport/test_env.h"

using nlohmann::json;

namespace {

// The path as the calendar code knows it; `root_(kFile)` gives the place of the real file under
// the test's temporary root.
constexpr const char* kFile = "/var/nvdata/config/bacnet_calendar.cfg";
constexpr uint32_t kDateList = 23;
// Errors are spelled as the fixture's Write builds them: error class, slash, error code.
const std::string kValueOutOfRange = "error 2/37";
const std::string kWriteAccessDenied = "error 2/40";
const std::string kInvalidDataType = "error 2/9";
const std::string kNotAnArray = "error 2/50";
const std::string kUnknownProperty = "error 2/32";
const std::string kBufferOverflow = "error 2/51";

using bacnet_test::Hex;

// Fills in the weekday as well, Monday being 1: Day(2024, 5, 27) carries weekday 1. Use Raw where
// the weekday must stay open or be wrong.
BACNET_DATE Day(uint16_t year, uint8_t month, uint8_t day) {
  BACNET_DATE date;
  datetime_set_date(&date, year, month, day);
  return date;
}

// A date entry as a client may write it, wildcards and weekday as given.
BACNET_DATE Raw(uint16_t year, uint8_t month, uint8_t day, uint8_t wday = 255) {
  // A year of 2155 stands for any year: years are sent as an offset from 1900, and 2155 - 1900 =
  // 255, the octet FF.
  return BACNET_DATE{year, month, day, wday};
}

// The entries follow each other with no tag around the list, which is also the form of the
// Date_List value, so the result can be compared with what Read returns or passed to Write.
std::string Encoded(const std::vector<CalendarEntry>& entries) {
  uint8_t buffer[MAX_APDU];
  BacnetWriter w(buffer, sizeof buffer);
  for (const CalendarEntry& entry : entries) entry.Encode(w);
  return Hex(buffer, w.length());
}

std::string Described(const CalendarEntry& entry) {
  // The JSON library keeps object keys sorted, so the text is stable and "EndDate" comes before
  // "StartDate" in the expected strings.
  json out;
  CalendarEntryToJson(out, entry);
  return out.dump();
}

}  // namespace

// ---------------------------------------------------------------------------
// Matching.

TEST(CalendarEntryMatches, WeekNDay) {
  struct Case {
    CalendarEntry entry;
    BACNET_DATE date;
    bool matches;
  };
  // The arguments are month, week and weekday, and all three must match. Weeks 1 to 5 count from
  // the start, week n covering days 7n-6 to 7n, so week 4 is days 22 to 28. Weeks 6 to 9 depend on
  // the month's length: in a May of 31 days they begin on the 25th, 18th, 11th and 4th. As a week,
  // 255 is the wildcard, while 0, 10 and 254 match nothing.
  const Case cases[] = {
      // The last Friday of a month of 31 days, of a February of 29 and of 28.
      {CalendarEntry::WeekNDay(255, 6, 5), Day(2024, 5, 31), true},
      {CalendarEntry::WeekNDay(255, 6, 5), Day(2024, 5, 24), false},
      {CalendarEntry::WeekNDay(255, 6, 5), Day(2024, 5, 30), false},  // a Thursday
      {CalendarEntry::WeekNDay(255, 6, 5), Day(2024, 2, 23), true},
      {CalendarEntry::WeekNDay(255, 6, 5), Day(2023, 2, 24), true},
      {CalendarEntry::WeekNDay(255, 6, 5), Day(2023, 2, 17), false},
      // Week 6 is the last 7 days: from the 22nd in February of 28, the 23rd of 29.
      {CalendarEntry::WeekNDay(2, 6, 255), Day(2023, 2, 22), true},
      {CalendarEntry::WeekNDay(2, 6, 255), Day(2023, 2, 21), false},
      {CalendarEntry::WeekNDay(2, 6, 255), Day(2024, 2, 22), false},
      {CalendarEntry::WeekNDay(2, 6, 255), Day(2024, 2, 29), true},
      // Weeks 7, 8, 9 count back from the month's end.
      {CalendarEntry::WeekNDay(2, 7, 255), Day(2023, 2, 15), true},
      {CalendarEntry::WeekNDay(2, 7, 255), Day(2023, 2, 21), true},
      {CalendarEntry::WeekNDay(2, 7, 255), Day(2023, 2, 14), false},
      {CalendarEntry::WeekNDay(2, 7, 255), Day(2023, 2, 22), false},
      {CalendarEntry::WeekNDay(2, 7, 255), Day(2024, 2, 15), false},
      {CalendarEntry::WeekNDay(2, 7, 255), Day(2024, 2, 16), true},
      {CalendarEntry::WeekNDay(2, 7, 255), Day(2024, 2, 22), true},
      {CalendarEntry::WeekNDay(2, 8, 255), Day(2024, 2, 9), true},
      {CalendarEntry::WeekNDay(2, 8, 255), Day(2024, 2, 8), false},
      {CalendarEntry::WeekNDay(2, 9, 255), Day(2023, 2, 1), true},
      {CalendarEntry::WeekNDay(2, 9, 255), Day(2023, 2, 7), true},
      {CalendarEntry::WeekNDay(2, 9, 255), Day(2023, 2, 8), false},
      {CalendarEntry::WeekNDay(2, 9, 255), Day(2024, 2, 1), false},
      {CalendarEntry::WeekNDay(2, 9, 255), Day(2024, 2, 2), true},
      {CalendarEntry::WeekNDay(5, 9, 255), Day(2024, 5, 4), true},
      {CalendarEntry::WeekNDay(5, 9, 255), Day(2024, 5, 3), false},
      // Week 5 is days 29 to 31: never in a February of 28.
      {CalendarEntry::WeekNDay(255, 5, 255), Day(2024, 2, 29), true},
      {CalendarEntry::WeekNDay(255, 5, 255), Day(2024, 5, 31), true},
      {CalendarEntry::WeekNDay(255, 5, 255), Day(2024, 5, 28), false},
      {CalendarEntry::WeekNDay(255, 5, 255), Day(2023, 2, 28), false},
      {CalendarEntry::WeekNDay(255, 1, 255), Day(2024, 5, 7), true},
      {CalendarEntry::WeekNDay(255, 1, 255), Day(2024, 5, 8), false},
      {CalendarEntry::WeekNDay(255, 4, 255), Day(2024, 5, 22), true},
      {CalendarEntry::WeekNDay(255, 4, 255), Day(2024, 5, 29), false},
      {CalendarEntry::WeekNDay(255, 0, 255), Day(2024, 5, 1), false},
      {CalendarEntry::WeekNDay(255, 10, 255), Day(2024, 5, 1), false},
      {CalendarEntry::WeekNDay(255, 254, 255), Day(2024, 5, 31), false},
      // Odd and even months.
      {CalendarEntry::WeekNDay(13, 255, 255), Day(2024, 1, 10), true},
      {CalendarEntry::WeekNDay(13, 255, 255), Day(2024, 2, 10), false},
      {CalendarEntry::WeekNDay(13, 255, 255), Day(2024, 11, 10), true},
      {CalendarEntry::WeekNDay(14, 255, 255), Day(2024, 2, 29), true},
      {CalendarEntry::WeekNDay(14, 255, 255), Day(2024, 12, 1), true},
      {CalendarEntry::WeekNDay(14, 255, 255), Day(2024, 11, 30), false},
      {CalendarEntry::WeekNDay(15, 255, 255), Day(2024, 5, 1), false},
      {CalendarEntry::WeekNDay(0, 255, 255), Day(2024, 5, 1), false},
      {CalendarEntry::WeekNDay(5, 255, 255), Day(2024, 6, 1), false},
      // The first Monday of August.
      {CalendarEntry::WeekNDay(8, 1, 1), Day(2024, 8, 5), true},
      {CalendarEntry::WeekNDay(8, 1, 1), Day(2024, 8, 6), false},
      {CalendarEntry::WeekNDay(8, 1, 1), Day(2024, 8, 12), false},
      {CalendarEntry::WeekNDay(8, 1, 1), Day(2025, 8, 4), true},
  };
  for (const Case& c : cases) {
    // The cases have no names, so a failure prints the entry and the date. The casts to int keep
    // month and day from being printed as characters.
    EXPECT_EQ(c.entry.Matches(c.date), c.matches)
        << Described(c.entry) << " on " << c.date.year << "-" << int(c.date.month) << "-" << int(c.date.day);
  }
}

TEST(CalendarEntryMatches, DatesAndRanges) {
  struct Case {
    CalendarEntry entry;
    BACNET_DATE date;
    bool matches;
  };
  // A range is compared as whole dates, not field by field: 1 January 2024 lies between 20
  // December 2023 and 5 January 2024 although its month is smaller than the start's. A wildcard in
  // a bound drops that field from the comparison, so an end made of wildcards leaves the range
  // open.
  const Case cases[] = {
      {CalendarEntry::Date(Day(2024, 5, 27)), Day(2024, 5, 27), true},
      {CalendarEntry::Date(Day(2024, 5, 27)), Day(2023, 5, 27), false},
      {CalendarEntry::Date(Day(2024, 5, 27)), Day(2024, 5, 28), false},
      // The 25th of every month; the entry's weekday (a Monday) is not looked at.
      {CalendarEntry::Date(Raw(2155, 255, 25, 1)), Day(2024, 5, 25), true},
      {CalendarEntry::Date(Raw(2155, 255, 25, 1)), Day(2031, 2, 25), true},
      {CalendarEntry::Date(Raw(2155, 255, 25, 1)), Day(2024, 5, 24), false},
      {CalendarEntry::Date(Raw(2024, 255, 255)), Day(2024, 12, 31), true},
      {CalendarEntry::Date(Raw(2024, 255, 255)), Day(2025, 1, 1), false},
      {CalendarEntry::Date(Raw(2155, 12, 255)), Day(2030, 12, 9), true},
      {CalendarEntry::Date(Raw(2155, 12, 255)), Day(2030, 11, 9), false},
      {CalendarEntry::Date(Raw(2155, 255, 255)), Day(2024, 5, 27), true},
      // Months 13 and 14 and days 32 to 34 are plain values here.
      {CalendarEntry::Date(Raw(2155, 13, 255)), Day(2024, 1, 1), false},
      {CalendarEntry::Date(Raw(2155, 255, 32)), Day(2024, 1, 31), false},
      // Both ends included.
      {CalendarEntry::DateRange(Day(2024, 5, 1), Day(2024, 5, 31)), Day(2024, 5, 1), true},
      {CalendarEntry::DateRange(Day(2024, 5, 1), Day(2024, 5, 31)), Day(2024, 5, 31), true},
      {CalendarEntry::DateRange(Day(2024, 5, 1), Day(2024, 5, 31)), Day(2024, 4, 30), false},
      {CalendarEntry::DateRange(Day(2024, 5, 1), Day(2024, 5, 31)), Day(2024, 6, 1), false},
      {CalendarEntry::DateRange(Day(2023, 12, 20), Day(2024, 1, 5)), Day(2024, 1, 1), true},
      // A range that ends before it starts holds nothing.
      {CalendarEntry::DateRange(Day(2024, 5, 31), Day(2024, 5, 1)), Day(2024, 5, 15), false},
      {CalendarEntry::DateRange(Day(2024, 5, 31), Day(2024, 5, 1)), Day(2024, 5, 31), false},
      {CalendarEntry::DateRange(Day(2024, 5, 31), Day(2024, 5, 1)), Day(2024, 5, 1), false},
      // Christmas of every year; and from a day on, for ever.
      {CalendarEntry::DateRange(Raw(2155, 12, 24), Raw(2155, 12, 26)), Day(2030, 12, 25), true},
      {CalendarEntry::DateRange(Raw(2155, 12, 24), Raw(2155, 12, 26)), Day(2030, 12, 27), false},
      {CalendarEntry::DateRange(Day(2024, 5, 1), Raw(2155, 255, 255)), Day(2090, 1, 1), true},
      {CalendarEntry::DateRange(Day(2024, 5, 1), Raw(2155, 255, 255)), Day(2024, 4, 30), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.entry.Matches(c.date), c.matches)
        << Described(c.entry) << " on " << c.date.year << "-" << int(c.date.month) << "-" << int(c.date.day);
  }
}

// ---------------------------------------------------------------------------
// BACnet form.

TEST(CalendarEntryCodec, EncodesTheThreeForms) {
  // 0C is context tag 0 with four octets: 7C is 124, the year 2024 less 1900, then month 5, day 1B
  // (27) and weekday 1.
  EXPECT_EQ(Encoded({CalendarEntry::Date(Day(2024, 5, 27))}), "0C 7C 05 1B 01");
  // 1E and 1F open and close context tag 1. The two dates inside carry the application tag A4,
  // unlike the single date above, and the open end is four octets of FF.
  EXPECT_EQ(Encoded({CalendarEntry::DateRange(Day(2024, 5, 1), Raw(2155, 255, 255))}),
            "1E A4 7C 05 01 03 A4 FF FF FF FF 1F");
  // 2B is context tag 2 with three octets: month, week and weekday.
  EXPECT_EQ(Encoded({CalendarEntry::WeekNDay(255, 6, 5)}), "2B FF 06 05");
}

TEST(CalendarEntryCodec, DecodesWholeEntriesAndRefusesBrokenOnes) {
  struct Case {
    const char* hex;
    bool ok;
    const char* json;  // the entry decoded
  };
  const Case cases[] = {
      {"0C 7C 05 1B 01", true, R"({"Date":[2024,5,27,1]})"},
      {"0C FF FF 19 FF", true, R"({"Date":[2155,255,25,255]})"},
      {"1E A4 7C 05 01 03 A4 7C 05 1F 05 1F", true, R"({"DateRange":{"EndDate":[2024,5,31,5],"StartDate":[2024,5,1,3]}})"},
      {"2B FF 06 05", true, R"({"WeekNDay":[255,6,5]})"},
      // Week-n-day octet strings of another length.
      {"2C FF 06 05 01", false, nullptr},
      {"2A FF 06", false, nullptr},
      {"28", false, nullptr},
      // A range whose values are not two application Dates, or not closed.
      {"1E 0C 7C 05 01 03 A4 7C 05 1F 05 1F", false, nullptr},
      {"1E A4 7C 05 01 03 21 05 1F", false, nullptr},
      {"1E A4 7C 05 01 03 A4 7C 05 1F 05 A4 7C 05 1F 05 1F", false, nullptr},
      {"1E A4 7C 05 01 03 A4 7C 05 1F 05 2F", false, nullptr},
      // A date of another length; other tags.
      {"0B 7C 05 1B", false, nullptr},
      {"A4 7C 05 1B 01", false, nullptr},
      {"3B FF 06 05", false, nullptr},
      {"0E 0F", false, nullptr},
      {"", false, nullptr},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> octets = bacnet_test::Bytes(c.hex);
    BacnetReader r(octets.data(), octets.size());
    CalendarEntry entry;
    // An assertion that ends the test, since the checks below would otherwise look at an entry
    // that was not decoded.
    ASSERT_EQ(entry.Decode(r), c.ok) << c.hex;
    // The broken cases have no JSON text; their null pointer must not reach the comparison below.
    if (!c.ok) continue;
    // A decoder that stopped early would leave octets to be taken for the next entry of a list, so
    // the reader has to stand exactly at the end.
    EXPECT_TRUE(r.AtEnd()) << c.hex;
    EXPECT_EQ(Described(entry), c.json) << c.hex;
    // Encoding again must give the same octets, which shows that wildcards and weekdays pass
    // through unchanged.
    EXPECT_EQ(Encoded({entry}), c.hex);
  }
}

TEST(CalendarEntryCodec, EveryTruncationFails) {
  for (const char* hex : {"0C 7C 05 1B 01", "1E A4 7C 05 01 03 A4 7C 05 1F 05 1F", "2B FF 06 05"}) {
    const std::vector<uint8_t> octets = bacnet_test::Bytes(hex);
    // Tries each shorter length, the empty input included. The range has 12 octets, so it is cut
    // to 0 through 11, and the cut to 11 lacks just the closing tag.
    for (size_t length = 0; length < octets.size(); ++length) {
      BacnetReader r(octets.data(), length);
      CalendarEntry entry;
      EXPECT_FALSE(entry.Decode(r)) << hex << " cut to " << length;
    }
  }
}

// ---------------------------------------------------------------------------
// JSON form.

TEST(CalendarEntryJson, ReadsWhatItWritesAndNamesBadEntries) {
  // One entry of each form goes to JSON and back; the two are compared by their JSON text.
  for (const CalendarEntry& entry :
       {CalendarEntry::Date(Raw(2155, 255, 25)), CalendarEntry::DateRange(Day(2024, 5, 1), Day(2024, 5, 31)),
        CalendarEntry::WeekNDay(14, 6, 7)}) {
    json out;
    CalendarEntryToJson(out, entry);
    CalendarEntry back;
    CalendarEntryFromJson(out, &back);
    EXPECT_EQ(Described(back), out.dump());
  }
  EXPECT_EQ(Described(CalendarEntry::WeekNDay(255, 6, 5)), R"({"WeekNDay":[255,6,5]})");

  struct Case {
    const char* json;
    const char* read;  // the entry read, or the error text it fails with
  };
  // The first cases show what is tolerated: 8.9 is cut to 8, and a date of three numbers gets the
  // weekday 255. A list of two is too short in either form, and an array in place of the object
  // gets the same message as an unknown tag.
  const Case cases[] = {
      {R"({"WeekNDay": [8.9, 1, 1]})", R"({"WeekNDay":[8,1,1]})"},
      {R"({"Date": [2024, 5, 27]})", R"({"Date":[2024,5,27,255]})"},
      // "Date" is looked at first.
      {R"({"WeekNDay": [1, 1, 1], "Date": [2024, 5, 27, 1]})", R"({"Date":[2024,5,27,1]})"},
      {R"({"DateRange": {"EndDate": [2024, 5, 31]}})", R"(Calendar Entry: no "StartDate" in "DateRange")"},
      {R"({"DateRange": {"StartDate": [2024, 5, 1]}})", R"(Calendar Entry: no "EndDate" in "DateRange")"},
      {R"({"Week": [1, 1, 1]})", R"(Calendar Entry: none of "Date", "DateRange", or "WeekNDay" tags)"},
      {R"([1, 1, 1])", R"(Calendar Entry: none of "Date", "DateRange", or "WeekNDay" tags)"},
      {R"({"WeekNDay": [1, 1]})", "cannot get value"},
      {R"({"WeekNDay": [1, "1", 1]})", "type must be number, but is string"},
      {R"({"Date": [2024, 5]})", "cannot get value"},
  };
  for (const Case& c : cases) {
    CalendarEntry entry;
    // `read` serves both outcomes. Without an exception it must equal the entry's JSON, so a case
    // that should fail but does not is caught there. With one it need only occur within the
    // message, because the library puts its own prefix in front.
    try {
      CalendarEntryFromJson(json::parse(c.json), &entry);
      EXPECT_EQ(Described(entry), c.read) << c.json;
    } catch (const json::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.read), std::string::npos) << c.json << ": " << e.what();
    }
  }
}

// ---------------------------------------------------------------------------
// The objects.

namespace {

// Each test gets a new fixture and so a new temporary root, but the calendar table is reached
// through static functions and is shared. SetUp therefore has to bring the table back to its
// defaults, while the file is left absent.
class Calendars : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_("/var/nvdata/config"));
    // The table outlives a test: a file of nothing starts from defaults.
    root_.Write(kFile, "null");
    cBnBacNetCalendar::Service_Init();
    // The defaults are in memory by now. With the file gone, a file found later in a test was put
    // there by a save.
    std::filesystem::remove(root_(kFile));
  }

  // The encoded value (hexadecimal), or "error C/N".
  std::string Read(uint32_t instance, uint32_t property, uint32_t index = BACNET_ARRAY_ALL, size_t room = 0) {
    return bacnet_test::CallRead(cBnBacNetCalendar::Service_Read_Property, OBJECT_CALENDAR, instance, property, index,
                                 room);
  }

  // "ok" or "error C/N".
  std::string Write(uint32_t instance, uint32_t property, const std::string& hex) {
    BACNET_WRITE_PROPERTY_DATA wp;
    wp.object_type = OBJECT_CALENDAR;
    wp.object_instance = instance;
    wp.object_property = property;
    const std::vector<uint8_t> octets = bacnet_test::Bytes(hex);
    // The octets must fit `application_data`. An empty `hex` gives a length of 0, which is how a
    // test writes an empty list.
    std::copy(octets.begin(), octets.end(), wp.application_data);
    wp.application_data_len = octets.size();
    if (cBnBacNetCalendar::Service_Write_Property(&wp)) return "ok";
    // The error fields are read after a refusal, when the write has filled them in.
    return "error " + std::to_string(wp.error_class) + "/" + std::to_string(wp.error_code);
  }

  json File() const { return json::parse(root_.Read(kFile)); }
  ino_t Inode() const {
    // Tells whether a save took place even if the text would be the same: saving puts a new file
    // in place, so the inode number changes. It is 0 when there is no file.
    struct stat st {};
    return stat(root_(kFile).c_str(), &st) == 0 ? st.st_ino : 0;
  }
  std::string Name(uint32_t instance) {
    BACNET_CHARACTER_STRING name;
    if (!cBnBacNetCalendar::Service_Object_Name(instance, &name)) return "none";
    return std::string(characterstring_view(name));
  }

  amb::testsupport::TempRoot root_;
};

// "0C yy mm dd wd" for today's date, and for a day of another year.
std::string TodayHex() {
  std::vector<CalendarEntry> list{CalendarEntry::Date(GetLocalDate())};
  return Encoded(list);
}

}  // namespace

TEST_F(Calendars, WithoutAFileThereAreDefaultCalendars) {
  // The capture has to exist before Service_Init runs, or the message about the absent file would
  // be missed.
  amb::testsupport::LogCapture log(EAL_ZONE_ERROR);
  cBnBacNetCalendar::Service_Init();
  EXPECT_TRUE(log.Contains("cBnBacNetCalendar::LoadFromJsonFile: cannot open file " + root_(kFile)));
  EXPECT_EQ(cBnBacNetCalendar::Service_Count(), 3u);
  EXPECT_TRUE(cBnBacNetCalendar::Service_Valid_Instance(2));
  EXPECT_FALSE(cBnBacNetCalendar::Service_Valid_Instance(3));
  EXPECT_EQ(cBnBacNetCalendar::Service_Instance_To_Index(2), 2u);
  // An unknown instance gives the number of calendars, one past the last index: 7 becomes 3.
  EXPECT_EQ(cBnBacNetCalendar::Service_Instance_To_Index(7), 3u);
  EXPECT_EQ(Name(2), "Calendar_2");
  EXPECT_EQ(Name(3), "none");
  // The identifier holds the type in the top 10 bits and the instance in the lower 22: type 6
  // shifted left by 22 is 01800000, and instance 1 makes it 01800001.
  EXPECT_EQ(Read(1, PROP_OBJECT_IDENTIFIER), "C4 01 80 00 01");
  // The length 0B is 11: one octet for the character set and ten for "Calendar_1".
  EXPECT_EQ(Read(1, PROP_OBJECT_NAME), "75 0B 00 43 61 6C 65 6E 64 61 72 5F 31");
  EXPECT_EQ(Read(1, PROP_OBJECT_TYPE), "91 06");
  // A boolean has its value in the tag octet itself: 10 is FALSE and 11 is TRUE.
  EXPECT_EQ(Read(1, PROP_PRESENT_VALUE), "10");
  // An empty list reads as no octets at all, which is a success and not an error.
  EXPECT_EQ(Read(1, kDateList), "");
  EXPECT_EQ(Read(1, PROP_DESCRIPTION), "71 00");
  EXPECT_EQ(Read(1, PROP_OUT_OF_SERVICE), "10");
  EXPECT_EQ(Read(1, PROP_RELIABILITY), "91 00");
  // Two octets follow the tag: 04 says that four bits of the last one are unused, and the four
  // status flags that remain are all clear.
  EXPECT_EQ(Read(1, PROP_STATUS_FLAGS), "82 04 00");
  EXPECT_EQ(Read(1, PROP_UNITS), kUnknownProperty);
  EXPECT_EQ(Read(3, PROP_OBJECT_NAME), "error 1/31");
  const int *required, *optional, *proprietary;
  cBnBacNetCalendar::Service_Property_Lists(&required, &optional, &proprietary);
  // Copies six numbers so that the end mark -1 is compared too; the order of the list counts.
  EXPECT_EQ(std::vector<int>(required, required + 6),
            (std::vector<int>{PROP_OBJECT_IDENTIFIER, PROP_OBJECT_NAME, PROP_OBJECT_TYPE, PROP_PRESENT_VALUE, 23, -1}));
  EXPECT_EQ(optional[0], PROP_DESCRIPTION);
  EXPECT_EQ(proprietary[0], -1);
  cBnBacNetCalendar calendar;
  EXPECT_STREQ(calendar.GetTypeName(), "Calendar");
  EXPECT_EQ(calendar.GetObjectType(), 6u);
}

TEST_F(Calendars, DateListIsWrittenWholeAndDecidesThePresentValue) {
  // A list of the three forms: read back as written, saved in a new file.
  const std::string list = "0C 7C 05 1B 01 1E A4 7C 05 01 03 A4 7C 05 1F 05 1F 2B FF 06 05";
  EXPECT_EQ(Write(0, kDateList, list), "ok");
  EXPECT_EQ(Read(0, kDateList), list);
  // Date_List is a list and not an array, so an index is refused even when the element exists.
  EXPECT_EQ(Read(0, kDateList, 1), kNotAnArray);
  // Both sides are parsed, so spacing and key order do not matter. The name is saved as an empty
  // string: the default name is made up when asked for and is not stored here.
  EXPECT_EQ(File()[0], json::parse(R"({"DateList": [{"Date": [2024, 5, 27, 1]},
      {"DateRange": {"EndDate": [2024, 5, 31, 5], "StartDate": [2024, 5, 1, 3]}}, {"WeekNDay": [255, 6, 5]}],
      "Description": "", "Name": ""})"));
  // A write to one calendar saves the whole table, and an empty list is saved as null.
  EXPECT_EQ(File()[1], json::parse(R"({"DateList": null, "Description": "", "Name": ""})"));
  EXPECT_EQ(File().size(), 3u);
  const ino_t first = Inode();

  // Today's date: the present value turns TRUE.
  EXPECT_EQ(Read(1, PROP_PRESENT_VALUE), "10");
  EXPECT_EQ(Write(1, kDateList, TodayHex()), "ok");
  EXPECT_EQ(Read(1, PROP_PRESENT_VALUE), "11");
  EXPECT_NE(Inode(), first);
  EXPECT_TRUE(cBnBacNetCalendar::Find(1)->MatchesDate(GetLocalDate()));

  // A third entry of four octets fails the whole list; nothing is saved.
  const std::string file = root_.Read(kFile);
  const ino_t second = Inode();
  EXPECT_EQ(Write(1, kDateList, "2B FF 06 05 2B FF 06 04 2C FF 06 05 01"), kValueOutOfRange);
  // A good first entry does not help: an unsigned number after it is refused like an entry of the
  // wrong length, and so is a lone entry that is cut short.
  EXPECT_EQ(Write(1, kDateList, "2B FF 06 05 21 05"), kValueOutOfRange);
  EXPECT_EQ(Write(1, kDateList, "2B FF 06"), kValueOutOfRange);
  // The list written earlier is still in place, so the new entries must not replace it until the
  // last one has been decoded.
  EXPECT_EQ(Read(1, kDateList), TodayHex());
  EXPECT_EQ(root_.Read(kFile), file);
  // The same text alone would not rule out a save; the same inode does.
  EXPECT_EQ(Inode(), second);

  // No data empties the list.
  EXPECT_EQ(Write(1, kDateList, ""), "ok");
  EXPECT_EQ(Read(1, kDateList), "");
  EXPECT_EQ(Read(1, PROP_PRESENT_VALUE), "10");
  EXPECT_TRUE(File()[1]["DateList"].is_null());
}

TEST_F(Calendars, ADateListTooLongForTheReplyIsRefused) {
  EXPECT_EQ(Write(2, kDateList, "2B FF 06 05 2B FF 06 04 2B FF 06 03"), "ok");
  // Three entries of four octets need 12, which just fit. With 11 the answer is an error rather
  // than a list cut after the second entry.
  EXPECT_EQ(Read(2, kDateList, BACNET_ARRAY_ALL, 12), "2B FF 06 05 2B FF 06 04 2B FF 06 03");
  EXPECT_EQ(Read(2, kDateList, BACNET_ARRAY_ALL, 11), kBufferOverflow);
}

TEST_F(Calendars, OutOfServiceCannotBeSet) {
  // This write is here to create the file. The assertion below makes sure of it, as two absent
  // files would compare equal with inode 0.
  EXPECT_EQ(Write(0, PROP_DESCRIPTION, "74 00 61 62 63"), "ok");
  const ino_t inode = Inode();
  ASSERT_NE(inode, 0u);
  // The data type is told apart from the value: TRUE is a boolean and is denied, an unsigned 1 is
  // the wrong type, and FALSE, the value it already has, is accepted.
  EXPECT_EQ(Write(0, PROP_OUT_OF_SERVICE, "11"), kWriteAccessDenied);
  EXPECT_EQ(Inode(), inode);
  EXPECT_EQ(Read(0, PROP_OUT_OF_SERVICE), "10");
  EXPECT_EQ(Write(0, PROP_OUT_OF_SERVICE, "21 01"), kInvalidDataType);
  EXPECT_EQ(Write(0, PROP_OUT_OF_SERVICE, "10"), "ok");
  EXPECT_EQ(Read(0, PROP_OUT_OF_SERVICE), "10");
}

TEST_F(Calendars, NamesDescriptionsAndReadOnlyProperties) {
  EXPECT_EQ(Write(1, PROP_OBJECT_NAME, "75 05 00 48 6F 6C 73"), "ok");
  EXPECT_EQ(Name(1), "Hols");
  EXPECT_EQ(File()[1]["Name"], "Hols");
  // A string with nothing but its character set octet is empty. It takes the given name away, so
  // the default name shows again while the file holds the empty string.
  EXPECT_EQ(Write(1, PROP_OBJECT_NAME, "71 00"), "ok");
  EXPECT_EQ(Name(1), "Calendar_1");
  EXPECT_EQ(File()[1]["Name"], "");
  EXPECT_EQ(Write(1, PROP_DESCRIPTION, "74 00 61 62 63"), "ok");
  EXPECT_EQ(Read(1, PROP_DESCRIPTION), "74 00 61 62 63");
  EXPECT_EQ(Write(1, PROP_DESCRIPTION, "21 05"), kInvalidDataType);
  EXPECT_EQ(Write(1, PROP_OBJECT_NAME, "0C 7C 05 1B 01"), kInvalidDataType);
  for (uint32_t property :
       {PROP_OBJECT_IDENTIFIER, PROP_OBJECT_TYPE, PROP_PRESENT_VALUE, PROP_RELIABILITY, PROP_STATUS_FLAGS}) {
    // A boolean is the wrong type for several of these, yet each answers that access is denied, so
    // the refusal does not depend on the data.
    EXPECT_EQ(Write(1, property, "11"), kWriteAccessDenied) << property;
  }
  EXPECT_EQ(Write(1, PROP_UNITS, "91 00"), kUnknownProperty);
  // The tag announces nine octets and two follow. The type is right but the value is broken, which
  // gives a different error from a wrong type.
  EXPECT_EQ(Write(1, PROP_DESCRIPTION, "75 09 00 61"), kValueOutOfRange);
  EXPECT_EQ(Write(3, PROP_DESCRIPTION, "71 00"), "error 1/31");
  // Clear keeps the name.
  cBnBacNetCalendar calendar;
  calendar.name = "n";
  calendar.description = "d";
  calendar.date_list.push_back(CalendarEntry::WeekNDay(1, 1, 1));
  calendar.Clear();
  EXPECT_EQ(calendar.name, "n");
  EXPECT_TRUE(calendar.description.empty() && calendar.date_list.empty());
}

TEST_F(Calendars, TheFileIsLoadedCalendarByCalendar) {
  // Five entries for a table of three: "B" has no "DateList" and is dropped, the entries after it
  // move up, and "E" finds the table full. A "DateList" of null is allowed, unlike an absent one.
  root_.Write(kFile, R"([
      {"Name": "A", "Description": "first", "DateList": [{"WeekNDay": [255, 6, 5]}]},
      {"Name": "B"},
      {"DateList": null},
      {"Name": "D", "DateList": [{"Date": [2155, 255, 25]}, {"DateRange": {"StartDate": [2024, 5, 1], "EndDate": [2024, 5, 31]}}]},
      {"Name": "E", "DateList": []}])");
  amb::testsupport::LogCapture log(EAL_ZONE_ERROR);
  cBnBacNetCalendar::Service_Init();
  EXPECT_TRUE(log.Contains("cBnBacNetCalendar::LoadFromJsonFile: exception loading Calendar #2 from file " +
                           root_(kFile) + ": "));
  EXPECT_TRUE(log.Contains("Calendar: no \"DateList\" tag"));
  ASSERT_EQ(cBnBacNetCalendar::Service_Count(), 3u);
  EXPECT_EQ(Name(0), "A");
  EXPECT_EQ(Read(0, PROP_DESCRIPTION), "75 06 00 66 69 72 73 74");
  EXPECT_EQ(Read(0, kDateList), "2B FF 06 05");
  EXPECT_EQ(Name(1), "Calendar_1");
  EXPECT_EQ(cBnBacNetCalendar::Find(1)->name, "Calendar_1");  // stored by the loader
  EXPECT_EQ(Read(1, kDateList), "");
  EXPECT_EQ(Name(2), "D");
  // The dates in the file have three numbers, so their weekday octet is FF.
  EXPECT_EQ(Read(2, kDateList), "0C FF FF 19 FF 1E A4 7C 05 01 FF A4 7C 05 1F FF 1F");

  // Bad entries lose their calendar only; a short file is filled up.
  root_.Write(kFile, R"([{"DateList": [{"WeekNDay": [1, 2]}]}, {"DateList": [{"Other": 1}]},
      {"Name": 5, "DateList": null}, {"Name": "ok", "DateList": {"b": {"WeekNDay": [1, 1, 1]}}}, 7])");
  log.Clear();
  cBnBacNetCalendar::Service_Init();
  // The number in the message is the place the calendar would have taken, not its position in the
  // file. The first three entries fail as #1; the fourth loads into that place, so the last one
  // fails as #2.
  EXPECT_TRUE(log.Contains("Calendar #1 from file " + root_(kFile) + ": [json.exception"));
  EXPECT_TRUE(log.Contains("Calendar #1 from file " + root_(kFile) +
                           ": [json.exception.other_error.501] Calendar Entry: none of"));
  EXPECT_TRUE(log.Contains("type must be string, but is number"));
  EXPECT_TRUE(log.Contains("Calendar #2 from file " + root_(kFile) + ": [json.exception.type_error.302]"));
  ASSERT_EQ(cBnBacNetCalendar::Service_Count(), 3u);
  EXPECT_EQ(Name(0), "ok");
  // The list was given as an object; its values are taken as the entries and the key "b" is
  // ignored.
  EXPECT_EQ(Read(0, kDateList), "2B 01 01 01");
  EXPECT_EQ(Name(1), "Calendar_1");
  // A calendar added to fill the table has no stored name, whereas one loaded without a "Name" had
  // the default stored, as checked above.
  EXPECT_EQ(cBnBacNetCalendar::Find(1)->name, "");

  // A file that is not JSON keeps the table; one with no calendar gives defaults.
  root_.Write(kFile, "[{");
  log.Clear();
  cBnBacNetCalendar::Service_Init();
  EXPECT_TRUE(log.Contains("cBnBacNetCalendar::LoadFromJsonFile: exception loading JSON from file " + root_(kFile)));
  // "ok" comes from the load before, so these checks depend on the order of the steps.
  EXPECT_EQ(Name(0), "ok");
  root_.Write(kFile, "[]");
  cBnBacNetCalendar::Service_Init();
  EXPECT_EQ(Name(0), "Calendar_0");
  EXPECT_EQ(cBnBacNetCalendar::Service_Count(), 3u);
}

TEST_F(Calendars, WhatIsSavedLoadsBackTheSame) {
  // Wildcards in each form: the 25th of any month, a range whose end is any day of December in any
  // year, and the Sunday in week 9 of the even months.
  const std::string list = "0C FF FF 19 01 1E A4 7C 05 01 03 A4 FF 0C FF FF 1F 2B 0E 09 07";
  EXPECT_EQ(Write(2, kDateList, list), "ok");
  EXPECT_EQ(Write(2, PROP_OBJECT_NAME, "73 00 58 59"), "ok");
  const std::string saved = root_.Read(kFile);
  // The file is indented by 4, so the first calendar starts on a line of its own, and "DateList"
  // is its first key because keys are sorted.
  EXPECT_NE(saved.find("\n    {\n        \"DateList\": null,"), std::string::npos) << saved;  // indent 4
  cBnBacNetCalendar::Service_Init();
  EXPECT_EQ(Read(2, kDateList), list);
  EXPECT_EQ(Name(2), "XY");
  EXPECT_EQ(Name(0), "Calendar_0");
  // An empty "Name" in the file stays empty, unlike an absent one, so saving again does not turn
  // default names into given ones.
  EXPECT_EQ(cBnBacNetCalendar::Find(0)->name, "");
  EXPECT_TRUE(cBnBacNetCalendar::SaveToJsonFile(root_(kFile)));
  // Saving what was loaded must give the same text to the last character.
  EXPECT_EQ(root_.Read(kFile), saved);
  // A file that cannot be written: the write still stands.
  std::filesystem::remove(root_(kFile));
  // A directory in the file's place makes opening it for writing fail whatever rights the test
  // runs with. The file has to be removed first to free the name.
  std::filesystem::create_directory(root_(kFile));
  amb::testsupport::LogCapture log(EAL_ZONE_ERROR);
  // The client is told "ok" because the new description is already in the table; the failed save
  // shows up in the log alone.
  EXPECT_EQ(Write(2, PROP_DESCRIPTION, "72 00 7A"), "ok");
  EXPECT_TRUE(log.Contains("cBnBacNetCalendar::SaveToJsonFile: cannot open file " + root_(kFile)));
  EXPECT_EQ(Read(2, PROP_DESCRIPTION), "72 00 7A");
}
