/*
 * Checks the conversion of HPI codes, sensor readings, thresholds and times to text, the building
 * of software events, and the helpers that split text into lines and pick some of them. Code
 * lookups return a C string or null for an unknown code, so the tests pass results through a small
 * wrapper before comparing. The time test changes the process time zone and puts it back at its
 * end. Expected texts are spelled out in full, so a changed space or capital letter counts as a
 * failure.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/hpi_text.h"

namespace {

// Makes results comparable by content instead of by address, and maps null to a visible marker,
// because building a std::string from a null pointer is undefined.
std::string Str(const char* text) { return text ? std::string(text) : std::string("<null>"); }

SaHpiSensorReadingT Reading(SaHpiSensorReadingTypeT type, bool supported = true) {
  SaHpiSensorReadingT r;
  // Clears the whole value union too, so a test that sets one member starts from zeros.
  std::memset(&r, 0, sizeof r);
  r.IsSupported = supported ? SAHPI_TRUE : SAHPI_FALSE;
  r.Type = type;
  return r;
}

// Unknown codes are taken from the gap between -1023 and -1050, from just above -1001 and from
// both signs. INT32_MIN matters because a lookup that negates the code would overflow there.
TEST(HpiTextTest, ErrorNames) {
  struct {
    SaErrorT code;
    const char* name;
  } cases[] = {
      {0, "SA_OK"},
      {-1001, "ERROR"},
      {-1002, "UNSUPPORTED_API"},
      {-1009, "INVALID_PARAMS"},
      {-1012, "NO_RESPONSE"},
      {-1014, "INVALID_SESSION"},
      {-1022, "INVALID_STATE"},
      {-1023, "UNSUPPORTED PARAMETERS"},
      {-1050, "INSUFFICIENT PRIVILEGES"},
      {-1024, nullptr},
      {-1000, nullptr},
      {-1049, nullptr},
      {1, nullptr},
      {INT32_MIN, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(Str(HpiErrorName(c.code)), Str(c.name)) << c.code;
}

// All of these lookups share one signature, so a single table of function pointers covers them.
// Several code sets have gaps: severities run to 4 and resume at 240, so 5 has to give null
// instead of a neighbouring name.
TEST(HpiTextTest, EnumerationNames) {
  struct {
    const char* (*fn)(SaHpiUint32T);
    SaHpiUint32T code;
    const char* name;
  } cases[] = {
      {HpiTextTypeName, 4, "BINARY"},
      {HpiTextTypeName, 5, nullptr},
      {HpiLanguageName, 0, "UNDEF"},
      {HpiLanguageName, 22, "GERMAN"},
      {HpiLanguageName, 25, "ENGLISH"},
      {HpiLanguageName, 34, "FRENCH"},
      {HpiLanguageName, 136, "ZULU"},
      {HpiLanguageName, 137, nullptr},
      {HpiLanguageName, 0xFFFFFFFFu, nullptr},
      {HpiRdrTypeName, 7, "FUMI_RDR"},
      {HpiRdrTypeName, 8, nullptr},
      {HpiSeverityName, 4, "OK"},
      {HpiSeverityName, 5, nullptr},
      {HpiSeverityName, 240, "DEBUG"},
      {HpiSeverityName, 255, "ALL_SEVERITIES"},
      {HpiControlTypeName, 192, "OEM"},
      {HpiControlTypeName, 5, nullptr},
      {HpiControlDigitalStateName, 3, "PULSE_ON"},
      {HpiControlModeName, 1, "MANUAL"},
      {HpiControlOutputTypeName, 16, "RESET"},
      {HpiControlOutputTypeName, 17, nullptr},
      {HpiSensorEventMaskActionName, 1, "REMOVE_EVENTS_FROM_MASKS"},
      {HpiSensorReadingTypeName, 3, "BUFFER"},
      {HpiSensorReadingTypeName, 4, nullptr},
      {HpiIdrAreaTypeName, 0xB3, "PRODUCT_INFO"},
      {HpiIdrAreaTypeName, 0xB4, nullptr},
      {HpiIdrAreaTypeName, 0xFF, "UNSPECIFIED"},
      {HpiIdrFieldTypeName, 9, "CUSTOM"},
      {HpiIdrFieldTypeName, 10, nullptr},
      {HpiIdrFieldTypeName, 255, "UNSPECIFIED"},
      {HpiWatchdogActionName, 3, "POWER_CYCLE"},
      {HpiWatchdogPretimerInterruptName, 4, nullptr},
      {HpiWatchdogPretimerInterruptName, 15, "OEM"},
      {HpiWatchdogTimerUseName, 6, nullptr},
      {HpiWatchdogTimerUseName, 15, "UNSPECIFIED"},
      {HpiStatusCondTypeName, 3, "USER"},
      {HpiAnnunciatorModeName, 2, "SHARED"},
      {HpiAnnunciatorModeName, 3, nullptr},
      {HpiHotSwapStateName, 4, "NOT_PRESENT"},
      {HpiHotSwapActionName, 1, "EXTRACTION"},
      {HpiHotSwapIndicatorStateName, 2, nullptr},
      {HpiParmActionName, 2, "RESTORE_PARM"},
      {HpiResetActionName, 3, "RESET_DEASSERT"},
      {HpiPowerStateName, 2, "CYCLE"},
      {HpiPowerStateName, 3, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(Str(c.fn(c.code)), Str(c.name)) << c.code;
}

// English maps to "POSIX", not to a country locale. Languages without a locale give null, even
// where the code itself has a name, as 0 does ("UNDEF").
TEST(HpiTextTest, LanguageLocales) {
  EXPECT_EQ(Str(HpiLanguageLocale(22)), "de_DE");
  EXPECT_EQ(Str(HpiLanguageLocale(25)), "POSIX");
  EXPECT_EQ(Str(HpiLanguageLocale(34)), "fr_FR");
  EXPECT_EQ(HpiLanguageLocale(23), nullptr);
  EXPECT_EQ(HpiLanguageLocale(0), nullptr);
}

TEST(HpiTextTest, SensorUnitsAndTypes) {
  // Abbreviations are not unique: 1 and 8 both give "C", 49 and 69 both give "Gb", so a unit can't
  // be found again from its abbreviation.
  EXPECT_EQ(Str(HpiSensorUnitAbbreviation(1)), "C");
  EXPECT_EQ(Str(HpiSensorUnitAbbreviation(8)), "C");
  EXPECT_EQ(Str(HpiSensorUnitAbbreviation(49)), "Gb");
  EXPECT_EQ(Str(HpiSensorUnitAbbreviation(69)), "Gb");
  // An empty string and null mean different things: 59 is a known code with nothing to show, 91 is
  // past the last unit.
  EXPECT_EQ(Str(HpiSensorUnitAbbreviation(59)), "");
  EXPECT_EQ(HpiSensorUnitAbbreviation(91), nullptr);
  EXPECT_EQ(Str(HpiSensorUnitName(0)), "Unspecified");
  EXPECT_EQ(Str(HpiSensorUnitName(SAHPI_SU_AMPS)), "Amperes");
  EXPECT_EQ(Str(HpiSensorUnitName(62)), "Decibels (relative to the carrier)");
  EXPECT_EQ(Str(HpiSensorUnitName(90)), "Uncorrectable Errors");
  EXPECT_EQ(HpiSensorUnitName(91), nullptr);
  // Codes match their enumerators.
  EXPECT_EQ(Str(HpiSensorUnitName(SAHPI_SU_WATTS)), "Watts");
  EXPECT_EQ(Str(HpiSensorUnitName(SAHPI_SU_PPM)), "Parts per million");

  EXPECT_EQ(Str(HpiSensorTypeName(SAHPI_TEMPERATURE)), "Temperature");
  EXPECT_EQ(Str(HpiSensorTypeName(43)), "Version Change");
  EXPECT_EQ(Str(HpiSensorTypeName(0xA0)), "Operational");
  EXPECT_EQ(Str(HpiSensorTypeName(0x101)), "Reboot Reason");
  EXPECT_EQ(Str(HpiSensorTypeName(SAHPI_POWER_BUDGET)), "Power Budget");
  // Sensor type codes are not contiguous. 0, 44, 0x103 and 320 fall outside the named ranges and
  // have to give null.
  EXPECT_EQ(HpiSensorTypeName(0), nullptr);
  EXPECT_EQ(HpiSensorTypeName(44), nullptr);
  EXPECT_EQ(HpiSensorTypeName(0x103), nullptr);
  EXPECT_EQ(HpiSensorTypeName(320), nullptr);
}

TEST(HpiTextTest, ReadingAndThresholdTexts) {
  SaHpiSensorReadingT r = Reading(SAHPI_SENSOR_READING_TYPE_INT64);
  r.Value.SensorInt64 = -5;
  EXPECT_EQ(SensorReadingToString(r), "INT64: -5");
  r.Value.SensorInt64 = INT64_MIN;
  EXPECT_EQ(SensorReadingToString(r), "INT64: -9223372036854775808");
  r = Reading(SAHPI_SENSOR_READING_TYPE_UINT64);
  r.Value.SensorUint64 = UINT64_MAX;
  EXPECT_EQ(SensorReadingToString(r), "UINT64: 18446744073709551615");
  r = Reading(SAHPI_SENSOR_READING_TYPE_FLOAT64);
  r.Value.SensorFloat64 = 2.5;
  EXPECT_EQ(SensorReadingToString(r), "FLOAT64: 2.500000");
  r.Value.SensorFloat64 = 1e300;  // long text is never cut
  // Six decimals are printed, so 1e300 takes 301 digits, a point and 6 more: 9 + 301 + 7 = 317
  // characters, which rules out a small fixed buffer.
  EXPECT_EQ(SensorReadingToString(r).size(), std::string("FLOAT64: ").size() + 301 + 7);
  // A buffer reading is a valid type but has no text form, so it ends up like the undefined type
  // 77.
  EXPECT_EQ(SensorReadingToString(Reading(SAHPI_SENSOR_READING_TYPE_BUFFER)), "UNKNOWN TYPE");
  EXPECT_EQ(SensorReadingToString(Reading(77)), "UNKNOWN TYPE");
  // The support flag is looked at before the type, so a known type still gives "UNSUPPORTED".
  EXPECT_EQ(SensorReadingToString(Reading(SAHPI_SENSOR_READING_TYPE_INT64, false)), "UNSUPPORTED");

  SaHpiSensorThresholdsT t;
  // Zeroing sets IsSupported to false in each reading, which is why the six left alone below print
  // as unsupported.
  std::memset(&t, 0, sizeof t);
  t.UpMinor = Reading(SAHPI_SENSOR_READING_TYPE_FLOAT64);
  t.UpMinor.Value.SensorFloat64 = 30;
  t.NegThdHysteresis = Reading(SAHPI_SENSOR_READING_TYPE_UINT64);
  t.NegThdHysteresis.Value.SensorUint64 = 2;
  // The order of the lines is fixed and independent of which readings are set, and the last line
  // ends with a newline too.
  EXPECT_EQ(SensorThresholdsToString(t),
            "LowCritical: UNSUPPORTED\n"
            "LowMajor: UNSUPPORTED\n"
            "LowMinor: UNSUPPORTED\n"
            "UpCritical: UNSUPPORTED\n"
            "UpMajor: UNSUPPORTED\n"
            "UpMinor: FLOAT64: 30.000000\n"
            "PosThdHysteresis: UNSUPPORTED\n"
            "NegThdHysteresis: UINT64: 2\n");
}

// Relative times are split into days, hours, minutes and seconds, and the rest is cut off, not
// rounded: 999999999 ns gives zero seconds. 90061 s is 86400 + 3600 + 60 + 1, hence 1d 01:01:01.
// For negative times each part carries its own sign. The unspecified time is also negative, so it
// has to be recognised before the split.
TEST(HpiTextTest, RelativeAndSpecialTimes) {
  struct {
    SaHpiTimeT time;
    const char* text;
  } cases[] = {
      {0, "RELATIVE: 0d 00:00:00"},
      {90061000000000LL, "RELATIVE: 1d 01:01:01"},
      {999999999LL, "RELATIVE: 0d 00:00:00"},
      {86399LL * 1000000000LL, "RELATIVE: 0d 23:59:59"},
      {-90061000000000LL, "RELATIVE: -1d -1:-1:-1"},
      {SAHPI_TIME_MAX_RELATIVE, "RELATIVE: 10007d 23:58:48"},
      {SAHPI_TIME_UNSPECIFIED, "UNSPECIFIED"},
  };
  for (const auto& c : cases) {
    // Old content makes sure the text is replaced and not appended to.
    std::string text = "old";
    EXPECT_TRUE(HpiTimeToString(c.time, text)) << c.time;
    EXPECT_EQ(text, c.text) << c.time;
  }
}

TEST(HpiTextTest, AbsoluteTimeIsLocal) {
  const char* oldTz = std::getenv("TZ");
  // Copied at once, because the pointer from getenv may no longer be valid after setenv.
  std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "UTC0", 1);
  // The C library may keep the old zone until tzset runs, so each change of TZ is followed by it.
  tzset();
  std::string text;
  // One nanosecond past the relative limit switches to a calendar date, so this pins the boundary
  // tested from the other side above.
  EXPECT_TRUE(HpiTimeToString(SAHPI_TIME_MAX_RELATIVE + 1, text));
  EXPECT_EQ(text, "1997-05-26 23:58:48");  // 0x0C00000000000000 ns after the epoch
  EXPECT_TRUE(HpiTimeToString(1700000000LL * 1000000000LL + 5, text));
  EXPECT_EQ(text, "2023-11-14 22:13:20");
  // POSIX zone strings count westward, so "CET-1" is one hour ahead of UTC and 22:13:20 becomes
  // 23:13:20.
  setenv("TZ", "CET-1", 1);
  tzset();
  EXPECT_TRUE(HpiTimeToString(1700000000LL * 1000000000LL, text));
  EXPECT_EQ(text, "2023-11-14 23:13:20");
  // An unset TZ is not the same as an empty one, so the variable is removed if it was absent
  // before.
  if (oldTz) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

TEST(HpiTextTest, SoftwareEvent) {
  SaHpiEventT ev;
  // The filler pattern exposes a checked field that the function fails to write, which zeroed
  // memory could hide.
  std::memset(&ev, 0xEE, sizeof ev);
  const auto before = std::chrono::system_clock::now();
  int len = MakeHpiSwEvent(ev, SAHPI_HPIE_OTHER, SAHPI_INFORMATIONAL, 10000, "Periodic event");
  const auto after = std::chrono::system_clock::now();
  // The number and ": " are put in front of the text: 7 characters for "10000: " plus 14 for
  // "Periodic event" make 21.
  EXPECT_EQ(len, 21);
  EXPECT_EQ(ev.Source, 0u);
  EXPECT_EQ(ev.EventType, SAHPI_ET_HPI_SW);
  EXPECT_EQ(ev.Severity, SAHPI_INFORMATIONAL);
  // Timestamps are nanoseconds cut to whole microseconds. The result can therefore lie up to 999
  // ns before the start, which is why the lower bound has slack and the upper one has none.
  EXPECT_EQ(ev.Timestamp % 1000, 0);
  const auto ns = [](auto tp) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(tp.time_since_epoch()).count();
  };
  EXPECT_GE(ev.Timestamp, ns(before) - 1000);
  EXPECT_LE(ev.Timestamp, ns(after));
  const SaHpiHpiSwEventT& sw = ev.EventDataUnion.HpiSwEvent;
  EXPECT_EQ(sw.MId, AMB_MANUFACTURER_ID);
  EXPECT_EQ(sw.Type, SAHPI_HPIE_OTHER);
  EXPECT_EQ(sw.EventData.DataType, SAHPI_TL_TYPE_TEXT);
  EXPECT_EQ(sw.EventData.Language, SAHPI_LANG_ENGLISH);
  EXPECT_EQ(sw.EventData.DataLength, 21);
  // Built from the stored length, so the check does not depend on a terminating zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sw.EventData.Data), sw.EventData.DataLength),
            "10000: Periodic event");
}

// The limit of 254 covers prefix and text together: "110: " takes 5 characters, which leaves room
// for 249 of the 300.
TEST(HpiTextTest, SoftwareEventTextIsCut) {
  SaHpiEventT ev{};
  std::string text(300, 'x');
  EXPECT_EQ(MakeHpiSwEvent(ev, SAHPI_HPIE_AUDIT, SAHPI_MINOR, 110, text), 254);
  const SaHpiTextBufferT& data = ev.EventDataUnion.HpiSwEvent.EventData;
  EXPECT_EQ(data.DataLength, 254);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.Data), 254), "110: " + std::string(249, 'x'));

  // The pointer overload treats null as empty text, leaving the 4 characters of "-3: ". The data
  // reference points into ev, so it shows the new content after this call.
  EXPECT_EQ(MakeHpiSwEvent(&ev, SAHPI_HPIE_AUDIT, SAHPI_MINOR, -3, static_cast<const char*>(nullptr)), 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.Data), data.DataLength), "-3: ");
}

TEST(HpiTextTest, TextLines) {
  using V = std::vector<std::string>;
  // A newline ends a line instead of separating two, so a final newline adds no empty entry, while
  // a lone newline yields one empty line.
  EXPECT_EQ(SplitTextLines("a\n\nb\n"), (V{"a", "", "b"}));
  EXPECT_EQ(SplitTextLines(""), V{});
  EXPECT_EQ(SplitTextLines("\n"), (V{""}));
  EXPECT_EQ(SplitTextLines("a"), (V{"a"}));
  // Lines count from 0. An index past the end or below zero gives an empty text, the same as a
  // line that is really empty.
  EXPECT_EQ(GetTextLine(2, "a\nb"), "");
  EXPECT_EQ(GetTextLine(1, "a\nb"), "b");
  EXPECT_EQ(GetTextLine(-1, "a\nb"), "");

  EXPECT_EQ(SelectedLinesToList(5, "a\nb\nc"), "a,c");
  // Both lines are selected, but the empty one is left out together with its comma.
  EXPECT_EQ(SelectedLinesToList(3, "\nb"), "b");
  EXPECT_EQ(SelectedLinesToList(0, "a\nb"), "");
  // 0x48 has bits 3 and 6 set, which pick "Online" and "Degraded" from the seven names.
  EXPECT_EQ(SelectedLinesToList(0x48, "Running\nTest\nPower Off\nOnline\nOffline\nOff Duty\nDegraded"),
            "Online,Degraded");
  // Line 31 is the last one that can be selected.
  std::string many;
  for (int i = 0; i < 40; ++i) many += "L" + std::to_string(i) + "\n";
  EXPECT_EQ(SelectedLinesToList(0x80000001u, many), "L0,L31");
  // All 32 bits are set while the text has 40 lines. Lines from 32 on have no bit, and shifting a
  // 32-bit value that far is undefined, so they have to be skipped.
  EXPECT_EQ(SelectedLinesToList(0xFFFFFFFFu, many).find("L32"), std::string::npos);
}

}  // namespace
