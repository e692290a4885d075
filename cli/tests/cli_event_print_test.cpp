// The one-line and the full forms of logged events that need no name from
// the controller: the product's software events and their codes, other
// makers' events, and enumeration values outside their tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/cli_core.h"
#include "cli/cli_event_print.h"

namespace ambcli::test {
namespace {

// Renders hand-built events through PrintEventLine and PrintEventDetails and compares both texts
// with fixed strings. Print sends the two forms to one memory stream and cuts the result where the
// line ended, so a test can check each form separately. Software fills in the events whose text
// carries a code, and the other tests set the event union's members themselves.
struct Printed {
  std::string line, details;
};

Printed Print(const SaHpiEventT& event) {
  Printed p;
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  PrintEventLine(out, event, 0x2B);
  // The stream brings text and size up to date only on fflush or fclose; without this flush the
  // line could not be measured or copied yet.
  fflush(out);
  p.line.assign(text, size);
  PrintEventDetails(out, event);
  fclose(out);
  // The details went to the same stream, and its buffer may have moved while growing, so they are
  // found by offset: all bytes behind the p.line.size() bytes of the line.
  p.details.assign(text + p.line.size(), size - p.line.size());
  // After fclose the buffer of open_memstream belongs to the caller.
  free(text);
  return p;
}

SaHpiEventT Software(uint32_t maker, const std::string& data) {
  SaHpiEventT e{};
  e.EventType = SAHPI_ET_HPI_SW;
  e.Timestamp = SAHPI_TIME_UNSPECIFIED;
  e.Severity = SAHPI_INFORMATIONAL;
  e.EventDataUnion.HpiSwEvent.MId = maker;
  e.EventDataUnion.HpiSwEvent.EventData = MakeTextBuffer(data);
  return e;
}

TEST(EventPrint, SoftwareEvents) {
  struct Case {
    uint32_t maker;
    const char* data;
    const char* line;  // after the type
    const char* code;  // the full form's code and data lines
  };
  // The number before the colon is the code: 105 has a name, 99 has none and stays a number, while
  // "abc" and the overflowing 99999999999 become 0. Without a colon the whole text is data and the
  // code is 0. The line keeps both blanks of "99:  two"; the full form drops one. For maker 343
  // the text is not split.
  const Case cases[] = {
      {AMB_MANUFACTURER_ID, "105: logged out", "USER LOGOUT: logged out\n",
       "  EventCode: USER LOGOUT (105)\n  EventData: logged out\n"},
      {AMB_MANUFACTURER_ID, "no colon here", "no colon here\n", "  EventCode: 0 (0)\n  EventData: no colon here\n"},
      {AMB_MANUFACTURER_ID, "abc:x", "0:x\n", "  EventCode: 0 (0)\n  EventData: x\n"},
      {AMB_MANUFACTURER_ID, " 99:  two", "99:  two\n", "  EventCode: 99 (99)\n  EventData:  two\n"},
      {AMB_MANUFACTURER_ID, "99999999999: big", "0: big\n", "  EventCode: 0 (0)\n  EventData: big\n"},
      {343, "105: logged out", "Intel Corporation\n", "  EventData: 105: logged out\n"},
  };
  for (const Case& c : cases) {
    const Printed p = Print(Software(c.maker, c.data));
    EXPECT_EQ(p.line, std::string("0x002B:    TIME UNSPECIFIED SOFTWARE ") + c.line) << c.data;
    // The leading newline ties ManufacturerId to the start of a line, and the last one demands an
    // empty line right after the data.
    EXPECT_NE(p.details.find(std::string("\n  ManufacturerId: ") +
                             (c.maker == 343 ? "Intel Corporation" : "Quenda, Valtrop GmbH") + "\n" + c.code + "\n"),
              std::string::npos)
        << p.details;
  }
}

TEST(EventPrint, ValuesOutsideTheirTables) {
  SaHpiEventT watchdog{};
  watchdog.EventType = SAHPI_ET_WATCHDOG;
  watchdog.Source = 7;
  // In order: number 2, action 1 (RESET), pre-timer action 15 (OEM) and use 9, which has no table
  // entry and prints as Invalid data.
  watchdog.EventDataUnion.WatchdogEvent = {2, 1, 15, 9};
  Printed p = Print(watchdog);
  EXPECT_EQ(p.line.substr(p.line.find("WATCHDOG")), "WATCHDOG 7\n");
  EXPECT_NE(p.details.find("  Watchdog Event: \n  Watchdog Num: 2 (2 hex)\n  WatchdogActionEvent: RESET\n"
                           "  WatchdogPreTimerAction: OEM\n  WatchdogUse: Invalid data\n\n"),
            std::string::npos)
      << p.details;

  SaHpiEventT fumi{};
  fumi.EventType = SAHPI_ET_FUMI;
  fumi.Source = 3;
  // Status 40 has no text, so the line ends right after the colon and its blank.
  fumi.EventDataUnion.FumiEvent = {1, 0, 40};
  p = Print(fumi);
  EXPECT_EQ(p.line.substr(p.line.find("FUMI")), "FUMI RESOURCE 3 FUMI 1 BANK 0 : \n");

  SaHpiEventT dimi{};
  dimi.EventType = SAHPI_ET_DIMI;
  dimi.EventDataUnion.DimiEvent = {1, 2, 1, 255};
  p = Print(dimi);
  // Taking everything up to the end proves that the 255 in the last member adds no line after the
  // run status.
  EXPECT_EQ(p.details.substr(p.details.find("  DimiEventData:")),
            "  DimiEventData:\n  DimiNum: 1\n  TestNum: 2\n  TestRunStatus: FINISHED NO ERRORS\n\n");

  SaHpiEventT unknown{};
  unknown.EventType = 12;
  unknown.Source = 9;
  // Neither type 12 nor severity 7 has a name: the line shows a gap before resource 9, and the
  // details give both numbers.
  unknown.Severity = 7;
  p = Print(unknown);
  EXPECT_EQ(p.line, "0x002B: RELATIVE: 0d 00:00:00  9\n");
  EXPECT_NE(p.details.find("  Event Severity:  (7)\n  Event Resource ID: 9\n  Unrecognized Event Type=12\n\n"),
            std::string::npos)
      << p.details;
}

}  // namespace
}  // namespace ambcli::test
