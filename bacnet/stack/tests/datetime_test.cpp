// Dates and times: weekdays, wildcards, comparisons, validity, and the
// date-time, time-stamp and property-reference encodings.
#include <gtest/gtest.h>

#include <functional>

#include "bacnet/stack/devobjpropref.h"
#include "bacnet/stack/timestamp.h"
#include "bacnet/stack/tests/bacnet_test.h"

namespace {

using bacnet_test::Bytes;
using bacnet_test::Hex;

// The weekday defaults to the wildcard, so a case that leaves it out tests year, month and day
// alone. A case about the weekday passes one, such as the 8 that must make a date invalid.
BACNET_DATE Date(uint16_t year, uint8_t month, uint8_t day, uint8_t wday = BACNET_DATE_ANY) {
  return BACNET_DATE{year, month, day, wday};
}

// Reduces a comparison result to -1, 0 or 1, so the tables fix which side is later without fixing
// how large the result is.
int Sign(int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Runs one encoder on a fresh 256-octet buffer and returns the octets as hexadecimal text. A
// writer that is no longer ok gives "failed", which matches none of the expected strings, so an
// encoding error shows as an ordinary mismatch.
std::string Encode(const std::function<void(BacnetWriter&)>& encode) {
  uint8_t buffer[256];
  BacnetWriter w(buffer, sizeof buffer);
  encode(w);
  return w.ok() ? Hex(buffer, w.length()) : "failed";
}

TEST(BacnetDateTime, WeekdayRunsFromMondayToSunday) {
  // Monday is 1 and Sunday 7; 0 is expected for a date outside the calendar or the supported
  // years. 2155 counts as outside because it is 1900 + 255, the wildcard year.
  struct Case {
    uint16_t year;
    uint8_t month, day, wday;
  } cases[] = {
      {1900, 1, 1, 1}, {2024, 5, 1, 3}, {2000, 2, 29, 2}, {2023, 12, 31, 7}, {2024, 3, 4, 1},
      {1900, 2, 29, 0},  // 1900 is no leap year
      {2024, 4, 31, 0}, {2024, 13, 1, 0}, {1899, 12, 31, 0}, {2155, 1, 1, 0},
  };
  for (const Case& c : cases) {
    // The casts make the uint8_t fields print as numbers; streamed directly they would appear as
    // characters.
    EXPECT_EQ(datetime_day_of_week(c.year, c.month, c.day), c.wday) << c.year << "-" << int(c.month) << "-" << int(c.day);
  }
  BACNET_DATE date;
  datetime_set_date(&date, 2024, 5, 1);
  EXPECT_EQ(date.wday, 3);
  // With a wildcard month no weekday can be computed, so the wildcard is expected here and not the
  // 0 of an impossible date.
  datetime_set_date(&date, 2024, BACNET_DATE_ANY, 1);
  EXPECT_EQ(date.wday, BACNET_DATE_ANY);
  EXPECT_EQ(datetime_month_days(2024, 2), 29);
  // 2100 divides by 100 but not by 400, so it is no leap year, while 2000 above is one.
  EXPECT_EQ(datetime_month_days(2100, 2), 28);
}

TEST(BacnetDateTime, WildcardFieldsMatchAnythingAndTheFirstDifferenceDecides) {
  struct Case {
    BACNET_DATE a, b;
    int wildcard, plain;
  } cases[] = {
      {Date(2024, 5, 1), Date(2155, 5, 1), 0, -1},
      {Date(2024, 5, 1), Date(2024, 255, 1), 0, -1},
      {Date(2024, 5, 1), Date(2024, 5, 255), 0, -1},
      {Date(2024, 5, 2), Date(2155, 5, 1), 1, -1},
      {Date(2024, 5, 1), Date(2023, 6, 1), 1, 1},
      {Date(2024, 13, 1), Date(2024, 5, 30), 1, 1},  // month 13 is just a number here
      {Date(2024, 5, 1, 3), Date(2024, 5, 1, 5), 0, 0},  // the weekday is not compared
  };
  // The two comparisons can disagree on the same pair. For 2024-5-2 against year 2155, 5-1, the
  // wildcard one skips the year, finds the months equal and decides on day 2 > 1, giving 1; the
  // plain one stops at 2024 < 2155, giving -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a.year) + "/" + std::to_string(c.b.year));
    EXPECT_EQ(Sign(datetime_wildcard_compare_date(c.a, c.b)), c.wildcard);
    EXPECT_EQ(Sign(datetime_compare_date(c.a, c.b)), c.plain);
  }
  EXPECT_EQ(datetime_wildcard_compare_time({10, 255, 0, 0}, {10, 59, 0, 0}), 0);
  // The wildcard minute is skipped, then second 1 > 0 decides before the hundredths, 0 against 99,
  // could say the opposite.
  EXPECT_GT(datetime_wildcard_compare_time({10, 255, 1, 0}, {10, 59, 0, 99}), 0);
  EXPECT_LT(datetime_compare_time({17, 0, 0, 0}, {17, 0, 0, 1}), 0);

  // The unspecified date-time is later than any real one in a plain
  // comparison, and matches any in a wildcard comparison.
  BACNET_DATE_TIME unspecified, now{Date(2024, 5, 1, 3), {12, 0, 0, 0}};
  // All fields become wildcards. The year is held as 2155 but encoded as its offset from 1900,
  // 255, hence the FF in the first date octet below.
  datetime_wildcard_set(&unspecified);
  EXPECT_EQ(unspecified.date.year, 2155);
  EXPECT_EQ(Encode([&](BacnetWriter& w) { bacapp_encode_datetime(w, unspecified); }), "A4 FF FF FF FF B4 FF FF FF FF");
  EXPECT_GT(datetime_compare(unspecified, now), 0);
  EXPECT_EQ(datetime_wildcard_compare(unspecified, now), 0);
}

TEST(BacnetDateTime, ValidityNeedsARealCalendarDateAndTimeOfDay) {
  // Only the weekday may be a wildcard in a valid date-time: the first case leaves it open and
  // passes, while a month of 255 or a time of all 255 fails.
  struct Case {
    BACNET_DATE date;
    BACNET_TIME time;
    bool valid;
  } cases[] = {
      {Date(2024, 2, 29), {23, 59, 59, 99}, true},
      {Date(2000, 2, 29, 2), {0, 0, 0, 0}, true},
      {Date(2023, 2, 29), {0, 0, 0, 0}, false},
      {Date(1900, 2, 29), {0, 0, 0, 0}, false},
      {Date(2024, 4, 31), {0, 0, 0, 0}, false},
      {Date(1899, 12, 31), {0, 0, 0, 0}, false},
      {Date(2155, 1, 1), {0, 0, 0, 0}, false},
      {Date(2024, 255, 1), {0, 0, 0, 0}, false},
      {Date(2024, 1, 1, 8), {0, 0, 0, 0}, false},
      {Date(2024, 1, 1), {24, 0, 0, 0}, false},
      {Date(2024, 1, 1), {23, 60, 0, 0}, false},
      {Date(2024, 1, 1), {23, 0, 0, 100}, false},
      {Date(2024, 1, 1), {255, 255, 255, 255}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(datetime_is_valid(c.date, c.time), c.valid)
        << c.date.year << "-" << int(c.date.month) << "-" << int(c.date.day) << " wday " << int(c.date.wday) << " "
        << int(c.time.hour) << ":" << int(c.time.min) << ":" << int(c.time.sec) << "." << int(c.time.hundredths);
  }
}

TEST(BacnetDateTime, TimeStampChoicesEncodeAndReadBack) {
  BACNET_TIMESTAMP time, sequence, datetime;
  time.tag = TIME_STAMP_TIME;
  time.value.time = {17, 35, 45, 17};
  sequence.tag = TIME_STAMP_SEQUENCE;
  // The largest sequence number accepted: it fits two octets (1A FF FF), and 65536 (1B 01 00 00)
  // is refused below.
  sequence.value.sequenceNum = 65535;
  // No tag is assigned here, so this case relies on a new stamp starting as the date-time choice;
  // the expected opening tag 2E checks that. The year octet is 2024 - 1900 = 124, or 7C.
  datetime.value.dateTime = {Date(2024, 5, 1, 3), {12, 0, 0, 0}};
  struct Case {
    // A reference, so the stamps must be filled in before the loop reads them and must outlive the
    // table.
    const BACNET_TIMESTAMP& stamp;
    const char* hex;
  } cases[] = {
      {time, "0C 11 23 2D 11"},
      {sequence, "1A FF FF"},
      {datetime, "2E A4 7C 05 01 03 B4 0C 00 00 00 2F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(Encode([&](BacnetWriter& w) { bacapp_encode_timestamp(w, c.stamp); }), c.hex);
    const std::vector<uint8_t> wire = Bytes(c.hex);
    BacnetReader r(wire.data(), wire.size());
    BACNET_TIMESTAMP back;
    ASSERT_TRUE(bacapp_decode_timestamp(r, &back));
    // Decoding must use up the whole encoding, closing tag included. Encoding the result again
    // then compares the value without a check for each choice's fields.
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(back.tag, c.stamp.tag);
    EXPECT_EQ(Encode([&](BacnetWriter& w) { bacapp_encode_timestamp(w, back); }), c.hex);
  }
  EXPECT_EQ(Encode([&](BacnetWriter& w) { bacapp_encode_context_timestamp(w, 3, sequence); }), "3E 1A FF FF 3F");

  for (const char* bad : {"1B 01 00 00",                      // sequence number past 65535
                          "2E A4 7C 05 01 03 B4 0C 00 00 00",  // no closing tag
                          "2E A4 7C 05 01 03 2F",              // no time
                          "3C 00 00 00 00",                    // no such choice
                          "21 05"}) {                          // an application tag
    const std::vector<uint8_t> wire = Bytes(bad);
    BacnetReader r(wire.data(), wire.size());
    BACNET_TIMESTAMP back;
    EXPECT_FALSE(bacapp_decode_timestamp(r, &back)) << bad;
  }
}

TEST(BacnetDateTime, PropertyReferenceOptionalPartsAreOmittedAndReadBack) {
  BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE plain;
  // Type and instance share four octets, the type above the low 22 bits: 1 << 22 | 3 is 00 40 00
  // 03. Likewise device 1234 below becomes 02 00 04 D2.
  plain.objectIdentifier = {1, 3};
  plain.propertyIdentifier = 85;
  // Copied before the optional parts are set, so the two references differ only in array index and
  // device, and plain shows that unset parts add no octets.
  BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE full = plain;
  full.arrayIndex = 2;
  full.deviceIdentifier = {OBJECT_DEVICE, 1234};
  struct Case {
    const BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE& ref;
    const char* hex;
  } cases[] = {
      {plain, "0C 00 40 00 03 19 55"},
      {full, "0C 00 40 00 03 19 55 29 02 3C 02 00 04 D2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(Encode([&](BacnetWriter& w) { bacapp_encode_device_obj_property_ref(w, c.ref); }), c.hex);
    const std::vector<uint8_t> wire = Bytes(c.hex);
    BacnetReader r(wire.data(), wire.size());
    BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE back;
    ASSERT_TRUE(bacapp_decode_device_obj_property_ref(r, &back));
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(Encode([&](BacnetWriter& w) { bacapp_encode_device_obj_property_ref(w, back); }), c.hex);
  }
  EXPECT_EQ(Encode([&](BacnetWriter& w) { bacapp_encode_context_device_obj_property_ref(w, 1, plain); }),
            "1E 0C 00 40 00 03 19 55 1F");
  // In turn: the property identifier is missing, an application tag stands before the closing tag,
  // and the closing tag is missing.
  for (const char* bad : {"0C 00 40 00 03", "1E 0C 00 40 00 03 19 55 21 05 1F", "1E 0C 00 40 00 03 19 55"}) {
    const std::vector<uint8_t> wire = Bytes(bad);
    BacnetReader r(wire.data(), wire.size());
    BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE back;
    // The first character picks the decoder: strings starting with the opening tag 1E go to the
    // context form with tag 1, the other to the bare form.
    EXPECT_FALSE(bad[0] == '1' ? bacapp_decode_context_device_obj_property_ref(r, 1, &back)
                               : bacapp_decode_device_obj_property_ref(r, &back))
        << bad;
  }
}

}  // namespace
