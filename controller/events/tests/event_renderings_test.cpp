// The JSON and text forms of events, RDRs and RPT entries.
#include "controller/events/event_renderings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>

#include "controller/api/hpi_global.h"
#include "controller/events/tests/event_test_support.h"

namespace {

using eventtest::SensorEvent;
using eventtest::TextBuffer;

class Renderings : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixes the time zone so that the expected timestamp text does not depend on the machine's
    // setting; tzset makes the C library read the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
  }
  // The RDR and RPT entry stay zeroed, so a test sets only the fields it is about.
  static AmbHpiEventRecord Record(const SaHpiEventT& e) {
    AmbHpiEventRecord r{};
    r.Event = e;
    return r;
  }
  // Parses the printed text back, so the checks cover what a reader of the document gets and also
  // fail if the output is not valid JSON.
  static AmbJson Event(const AmbHpiEventRecord& r) {
    std::string text;
    EventToJsonString(r, text, nullptr, true, true);
    return AmbJson::parse(text)["Event"];
  }
  // Success is expected for every record passed here, including those with an unknown type or no
  // body.
  static AmbJson Rdr(const SaHpiRdrT& rdr) {
    AmbJson j;
    EXPECT_TRUE(RdrToJson(rdr, j));
    return j;
  }
};

TEST_F(Renderings, EventMembersAndTheirOmissions) {
  SaHpiEventT e = SensorEvent(5, 3, SAHPI_MAJOR, true, 0x04);
  // HPI time counts nanoseconds. 1700000000 seconds after the epoch is 2023-11-14 22:13:20 UTC,
  // and the LL suffixes keep the product in 64 bits.
  e.Timestamp = 1700000000LL * 1000000000LL;
  AmbHpiEventRecord r = Record(e);
  r.RptEntry.ResourceTag = TextBuffer("Inlet");
  // A severity without a name is rendered as its number, here 240, while the event's own severity
  // below becomes "Major".
  r.RptEntry.ResourceSeverity = 0xF0;
  r.Rdr.IdString = TextBuffer("Temp 1");
  AmbJson j = Event(r);
  EXPECT_EQ(j["Source"], 5);
  EXPECT_EQ(j["SourceName"], "Inlet");
  EXPECT_EQ(j["ResourceSeverity"], 240);
  EXPECT_EQ(j["Timestamp"], "2023-11-14 22:13:20");
  EXPECT_EQ(j["Severity"], "Major");
  EXPECT_EQ(j["Type"], "Sensor");
  const AmbJson& s = j["SensorEvent"];
  EXPECT_EQ(s["SensorName"], "Temp 1");
  EXPECT_EQ(s["SensorType"], "Temperature");
  EXPECT_EQ(s["EventCategory"], "Threshold");
  EXPECT_EQ(s["Assertion"], true);
  EXPECT_EQ(s["EventState"], "Lower Critical Threshold");

  // Record(e) also starts again from an empty RPT entry, so the tag and severity set above are
  // gone along with the source.
  e.Source = SAHPI_UNSPECIFIED_RESOURCE_ID;
  j = Event(Record(e));
  EXPECT_FALSE(j.contains("Source"));
  EXPECT_FALSE(j.contains("SourceName"));
  EXPECT_FALSE(j.contains("ResourceSeverity"));

  SaHpiEventT resource{};
  resource.EventType = SAHPI_ET_RESOURCE;
  resource.EventDataUnion.ResourceEvent.ResourceEventType = 6;
  EXPECT_EQ(Event(Record(resource))["ResourceEvent"]["Type"], 6);
}

// The category selects the table of state names, and the position of the set bit selects the name.
// A bit without a name gives its position: 0x40 is bit 6, so "State_6", and 0x04 in an unknown
// category is "State_2". With no bit set the text is empty.
TEST_F(Renderings, EventStateNamesByCategoryAndBuiltIns) {
  struct Case {
    SaHpiEventCategoryT category;
    SaHpiEventStateT state;
    SaHpiSensorTypeT type;
    const char* text;
  } cases[] = {
      {SAHPI_EC_THRESHOLD, 0x20, SAHPI_TEMPERATURE, "Upper Critical Threshold"},
      {SAHPI_EC_THRESHOLD, 0x40, SAHPI_TEMPERATURE, "State_6"},
      {SAHPI_EC_THRESHOLD, 0x00, SAHPI_TEMPERATURE, ""},
      {0x7F, 0x02, 320, "Open"},  // generic: the sensor type's names
      {0x7E, 0x04, SAHPI_TEMPERATURE, "State_2"},
      {0x03, 0x02, SAHPI_TEMPERATURE, "ON"},
  };
  for (const Case& c : cases) {
    SaHpiEventT e = SensorEvent(1, 1, SAHPI_OK, true, c.state, c.category);
    e.EventDataUnion.SensorEvent.SensorType = c.type;
    // The category is an 8-bit integer, which the stream would print as a character without the
    // cast.
    EXPECT_EQ(Event(Record(e))["SensorEvent"]["EventState"], c.text) << int(c.category) << " " << c.state;
  }
  SaHpiEventT e = SensorEvent(1, 1, SAHPI_OK, true, 1, 0x7F);
  EXPECT_EQ(Event(Record(e))["SensorEvent"]["EventCategory"], "Generic");
  // An unknown category is rendered as a number, unlike an unknown state, which still gets a text.
  e.EventDataUnion.SensorEvent.EventCategory = 0x0C;
  EXPECT_EQ(Event(Record(e))["SensorEvent"]["EventCategory"], 12);
}

TEST_F(Renderings, OemMemberKeepsTheOemValueOverTheManagedNumber) {
  SaHpiEventT e = SensorEvent(1, 1, SAHPI_OK, true, 1);
  // A reference into e, so each change below reaches the next copy that Record makes.
  SaHpiSensorEventT& s = e.EventDataUnion.SensorEvent;
  s.Oem = 11;
  s.SensorSpecific = 7;
  s.OptionalDataPresent = SAHPI_SOD_SENSOR_SPECIFIC;
  // Oem already holds 11, but its bit in OptionalDataPresent is not set, so the value is ignored
  // and the sensor-specific 7 takes the member. Once both bits are set, 11 wins.
  EXPECT_EQ(Event(Record(e))["SensorEvent"]["Oem"], 7);
  s.OptionalDataPresent = SAHPI_SOD_SENSOR_SPECIFIC | SAHPI_SOD_OEM;
  EXPECT_EQ(Event(Record(e))["SensorEvent"]["Oem"], 11);
}

// Raw text bytes are not necessarily UTF-8; the document is still made,
// with U+FFFD in place of each bad sequence, compact and indented.
TEST_F(Renderings, InvalidUtf8BecomesReplacementCharacters) {
  // C3 A9 is a valid two-byte sequence and must pass unchanged; FF cannot occur in UTF-8 and is
  // the only byte to be replaced.
  const std::string raw = std::string("ok \xC3\xA9 ") + "\xFF" + " end";
  SaHpiEventT e = eventtest::UserEvent(raw);
  AmbHpiEventRecord r = Record(e);
  // The document includes the RDR only when the record has one, so without a type the bad IdString
  // would not be rendered at all.
  r.Rdr.RdrType = SAHPI_SENSOR_RDR;
  r.Rdr.IdString = TextBuffer("\xFE\xFE");
  r.RptEntry.ResourceCapabilities = SAHPI_CAPABILITY_SENSOR;
  for (bool compact : {true, false}) {
    std::string text;
    ASSERT_NO_THROW(EventToJsonString(r, text, nullptr, compact, false));
    EXPECT_NE(text.find("ok \xC3\xA9 \xEF\xBF\xBD end"), std::string::npos) << text;
    // Each bad byte gets its own replacement: two FE bytes give two characters.
    EXPECT_NE(text.find("\xEF\xBF\xBD\xEF\xBF\xBD"), std::string::npos);
    // Comparing the two truth values checks both forms at once: no newline when compact, at least
    // one when indented.
    EXPECT_EQ(compact, text.find('\n') == std::string::npos);
  }
  std::ostringstream out;
  EventToJson(r, out, nullptr, true, true);
  EXPECT_NE(out.str().find("\xEF\xBF\xBD"), std::string::npos);
}

TEST_F(Renderings, DocumentAddsRdrAndRptOnlyWhenTheyApply) {
  AmbHpiEventRecord r = Record(eventtest::UserEvent("x"));
  std::string text;
  EventToJsonString(r, text, nullptr, false, false);
  AmbJson doc = AmbJson::parse(text);
  // A zeroed record has neither an RDR type nor capabilities, which leaves "Event" as the only
  // member.
  EXPECT_EQ(doc.size(), 1u);
  EXPECT_NE(text.find("\n    \"Event\""), std::string::npos);
  r.Rdr.RdrType = SAHPI_INVENTORY_RDR;
  r.RptEntry.ResourceCapabilities = SAHPI_CAPABILITY_SENSOR | SAHPI_CAPABILITY_RDR;
  r.RptEntry.HotSwapCapabilities = SAHPI_HS_CAPABILITY_AUTOINSERT_IMMEDIATE;
  // The string still holds the first document. The call must replace it, since two documents in a
  // row would not parse.
  EventToJsonString(r, text, nullptr, true, false);
  doc = AmbJson::parse(text);
  EXPECT_EQ(doc["RDR"]["RdrType"], "InventoryRdr");
  EXPECT_EQ(doc["RptEntry"]["ResourceCapabilities"], AmbJson({"Sensor", "RDR"}));
  EXPECT_EQ(doc["RptEntry"]["HotSwapCapabilities"], AmbJson({"AutoInsertImmediate"}));
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // Compact output also has no space after the colon of a member.
  EXPECT_EQ(text.find("\": "), std::string::npos);
}

TEST_F(Renderings, RdrRecordsAndTheirEdgeValues) {
  SaHpiRdrT rdr{};
  AmbJson j = Rdr(rdr);
  EXPECT_EQ(j["RdrType"], "NoRecord");
  // These four members are common to all records. An unknown type such as 9 keeps them, appears as
  // a number and adds no body of its own.
  EXPECT_EQ(j.size(), 4u);
  rdr.RdrType = 9;
  EXPECT_EQ(Rdr(rdr)["RdrType"], 9);
  EXPECT_EQ(Rdr(rdr).size(), 4u);

  rdr.RdrType = SAHPI_CTRL_RDR;
  rdr.RdrTypeUnion.CtrlRec.Type = SAHPI_CTRL_TYPE_OEM;
  j = Rdr(rdr)["ControlRdr"];
  EXPECT_EQ(j["Type"], "Oem");
  // An OEM body of no bytes is null, whereas the empty text control further down gives an empty
  // string.
  EXPECT_TRUE(j["OemRec"]["Default"]["Body"].is_null());
  rdr.RdrTypeUnion.CtrlRec.Type = 5;
  j = Rdr(rdr)["ControlRdr"];
  EXPECT_EQ(j["Type"], 5);
  EXPECT_FALSE(j.contains("OemRec"));
  rdr.RdrTypeUnion.CtrlRec.Type = SAHPI_CTRL_TYPE_TEXT;
  EXPECT_EQ(Rdr(rdr)["ControlRdr"]["TextRec"]["Default"]["Text"], "");

  // The record kinds share a union, so control values left in place would be read as sensor data.
  rdr = SaHpiRdrT{};
  rdr.RdrType = SAHPI_SENSOR_RDR;
  SaHpiSensorRecT& s = rdr.RdrTypeUnion.SensorRec;
  EXPECT_EQ(Rdr(rdr)["SensorRdr"]["DataFormat"], AmbJson({{"IsSupported", false}}));
  s.DataFormat.IsSupported = SAHPI_TRUE;
  // JSON has no number for NaN, so the member is expected as null.
  s.DataFormat.AccuracyFactor = NAN;
  s.DataFormat.BaseUnits = 4;
  s.ThresholdDefn.IsAccessible = SAHPI_TRUE;
  // 0x21 sets bits 0 and 5, the lower minor and upper critical thresholds. The read mask stays 0
  // and is rendered as null, not as an empty list.
  s.ThresholdDefn.WriteThold = 0x21;
  j = Rdr(rdr)["SensorRdr"];
  EXPECT_TRUE(j["DataFormat"]["Range"].is_null());
  EXPECT_TRUE(j["DataFormat"]["AccuracyFactor"].is_null());
  EXPECT_EQ(j["DataFormat"]["BaseUnits"], "Volts");
  EXPECT_TRUE(j["ThresholdsDefinition"]["ReadMask"].is_null());
  EXPECT_EQ(j["ThresholdsDefinition"]["WriteMask"], AmbJson({"LowMinor", "UpperCritical"}));
}

TEST_F(Renderings, SyslogTextOfSensorUserAndOtherEvents) {
  std::string text;
  EventToText(Record(SensorEvent(5, 3, SAHPI_MAJOR, true, 0x10)), text);
  // The state is printed in hexadecimal without a prefix, so 10 here means 0x10.
  EXPECT_EQ(text, "Event: resource: 5, type: Sensor, Sensor number: 3, current state: 10");
  EventToText(Record(eventtest::UserEvent("hello there")), text);
  EXPECT_EQ(text, "Event: type: User, Event data: hello there");
  SaHpiEventT odd{};
  odd.Source = 7;
  odd.EventType = 42;
  EventToText(Record(odd), text);
  // An event type without a name is printed as its number, and no type-specific part follows.
  EXPECT_EQ(text, "Event: resource: 7, type: 42");
}

}  // namespace
