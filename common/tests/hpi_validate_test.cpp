/*
 * Feeds hand-built HPI structures to the validation functions and compares the returned bool or
 * error code with a fixed expectation. Small builders make a structure that passes, and each check
 * then spoils a field or two, so a wrong code points at the rule that failed. Text buffers come
 * first because the user-event and control checks build on them, followed by sensor thresholds and
 * hot-swap transitions. Larger rule sets are tables whose rows carry a description that is printed
 * on failure. Apart from the captured log lines and the log settings that one threshold test
 * changes and restores, the tests share no state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/eal_log.h"
#include "common/hpi_validate.h"
#include "common/testsupport/readings.h"

namespace {

// Starts from a zeroed buffer, so bytes past the given content are 0. The language defaults to
// English so that rows about content cannot fail on the language.
SaHpiTextBufferT Buffer(SaHpiTextTypeT type, const std::vector<uint8_t>& bytes,
                        SaHpiLanguageT language = SAHPI_LANG_ENGLISH) {
  SaHpiTextBufferT b{};
  b.DataType = type;
  b.Language = language;
  // DataLength is an 8-bit field, so callers must pass at most 255 bytes.
  b.DataLength = static_cast<SaHpiUint8T>(bytes.size());
  // An empty vector may hand out a null data pointer, which memcpy must not receive even for a
  // length of zero.
  if (!bytes.empty()) std::memcpy(b.Data, bytes.data(), bytes.size());
  return b;
}

// Copies the characters without a terminating zero, so "12:30" becomes 5 bytes.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// UTF-16 units, low byte first.
std::vector<uint8_t> Units(std::initializer_list<unsigned> units) {
  std::vector<uint8_t> out;
  for (unsigned u : units) {
    // The unit 0xD83D becomes the bytes 3D D8. Units must fit in 16 bits, because the high part is
    // cut to one byte when stored.
    out.push_back(u & 0xFF);
    out.push_back(u >> 8);
  }
  return out;
}

TEST(HpiValidateText, Table) {
  struct Case {
    const char* what;
    SaHpiTextBufferT buffer;
    bool valid;
  };
  // The UNICODE rows cover the surrogate rule from each side: a high unit (0xD83D) must be
  // followed directly by a low one (0xDE00), and a low one may not stand alone. Language 136 is
  // the last accepted value and 137 the first refused, even for an empty text, while BINARY
  // ignores the language, as the row with 999 shows. Empty content is valid for BCDPLUS and
  // UNICODE.
  const std::vector<Case> cases = {
      {"bcd time", Buffer(SAHPI_TL_TYPE_BCDPLUS, Bytes("12:30")), true},
      {"bcd decimal", Buffer(SAHPI_TL_TYPE_BCDPLUS, Bytes("1.5")), true},
      {"bcd punctuation", Buffer(SAHPI_TL_TYPE_BCDPLUS, Bytes("- ,_")), true},
      {"bcd letter", Buffer(SAHPI_TL_TYPE_BCDPLUS, Bytes("12a")), false},
      {"ascii6 upper and @", Buffer(SAHPI_TL_TYPE_ASCII6, Bytes("AB@_ ")), true},
      {"ascii6 lower case", Buffer(SAHPI_TL_TYPE_ASCII6, Bytes("Ab")), false},
      {"ascii6 control byte", Buffer(SAHPI_TL_TYPE_ASCII6, {0x1F}), false},
      {"unicode plain", Buffer(SAHPI_TL_TYPE_UNICODE, Units({'h', 'i'})), true},
      {"unicode odd length", Buffer(SAHPI_TL_TYPE_UNICODE, {'h', 0, 'i'}), false},
      {"unicode pair", Buffer(SAHPI_TL_TYPE_UNICODE, Units({0xD83D, 0xDE00})), true},
      {"unicode pair then text", Buffer(SAHPI_TL_TYPE_UNICODE, Units({0xD83D, 0xDE00, 'x'})), true},
      {"unicode lone low", Buffer(SAHPI_TL_TYPE_UNICODE, Units({0xDC00})), false},
      {"unicode high last", Buffer(SAHPI_TL_TYPE_UNICODE, Units({'a', 0xD83D})), false},
      {"unicode high then text", Buffer(SAHPI_TL_TYPE_UNICODE, Units({0xD83D, 'a'})), false},
      {"unicode two highs", Buffer(SAHPI_TL_TYPE_UNICODE, Units({0xD83D, 0xD83D})), false},
      {"unicode unnamed language", Buffer(SAHPI_TL_TYPE_UNICODE, {}, static_cast<SaHpiLanguageT>(137)), false},
      {"unicode empty", Buffer(SAHPI_TL_TYPE_UNICODE, {}), true},
      {"text any bytes", Buffer(SAHPI_TL_TYPE_TEXT, {0x00, 0xFF, 0x80}), true},
      {"text language 136", Buffer(SAHPI_TL_TYPE_TEXT, {}, static_cast<SaHpiLanguageT>(136)), true},
      {"text language 137 empty", Buffer(SAHPI_TL_TYPE_TEXT, {}, static_cast<SaHpiLanguageT>(137)), false},
      {"binary any", Buffer(SAHPI_TL_TYPE_BINARY, {0x00, 0xFF}, static_cast<SaHpiLanguageT>(999)), true},
      {"type 5", Buffer(static_cast<SaHpiTextTypeT>(5), {}), false},
      {"bcd empty", Buffer(SAHPI_TL_TYPE_BCDPLUS, {}), true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidTextBuffer(&c.buffer), c.valid) << c.what;
  // A null pointer must give false, not a crash.
  EXPECT_FALSE(IsValidTextBuffer(nullptr));
}

TEST(HpiValidateText, FullLengthUnicodeStaysInsideBuffer) {
  // 254 bytes of units ending in a high surrogate, with a low surrogate in
  // the byte after DataLength: the pair does not lie wholly inside.
  SaHpiTextBufferT b{};
  b.DataType = SAHPI_TL_TYPE_UNICODE;
  b.Language = SAHPI_LANG_ENGLISH;
  // Fills 126 units, bytes 0 to 251. Only the low bytes are written, since the high ones are
  // already zero.
  for (int i = 0; i < 126; ++i) b.Data[2 * i] = 'a';
  b.Data[252] = 0x3D;
  b.Data[253] = 0xD8;
  b.Data[254] = 0x00;
  // With this length byte 254 is outside the text, so the high surrogate in bytes 252 and 253 is
  // the last unit. A check that looked for its partner without comparing against the length would
  // read past the content.
  b.DataLength = 254;
  EXPECT_FALSE(IsValidTextBuffer(&b));
}

// Builds an event that passes every check except, depending on the argument, the one on severity.
SaHpiEventT UserEvent(SaHpiSeverityT severity) {
  SaHpiEventT e{};
  e.Source = SAHPI_UNSPECIFIED_RESOURCE_ID;
  e.EventType = SAHPI_ET_USER;
  e.Severity = severity;
  e.EventDataUnion.UserEvent.UserEventData = Buffer(SAHPI_TL_TYPE_TEXT, Bytes("note"));
  return e;
}

TEST(HpiValidateUserEvent, SourceTypeSeverityAndText) {
  EXPECT_EQ(ValidateUserEvent(UserEvent(SAHPI_DEBUG)), 0);
  EXPECT_EQ(ValidateUserEvent(UserEvent(SAHPI_CRITICAL)), 0);
  EXPECT_EQ(ValidateUserEvent(UserEvent(SAHPI_OK)), 0);
  // SAHPI_ALL_SEVERITIES is refused here although it is a named constant, so accepting every named
  // severity would be wrong.
  EXPECT_EQ(ValidateUserEvent(UserEvent(SAHPI_ALL_SEVERITIES)), -1009);
  EXPECT_EQ(ValidateUserEvent(UserEvent(static_cast<SaHpiSeverityT>(5))), -1009);
  // The event is rebuilt before each change, so every refusal below has one cause only.
  SaHpiEventT e = UserEvent(SAHPI_MINOR);
  e.Source = 1;
  EXPECT_EQ(ValidateUserEvent(e), -1009);
  e = UserEvent(SAHPI_MINOR);
  e.EventType = SAHPI_ET_SENSOR;
  EXPECT_EQ(ValidateUserEvent(e), -1009);
  e = UserEvent(SAHPI_MINOR);
  // The text inside the event must itself be a valid buffer; 137 is the first language refused in
  // the text table above.
  e.EventDataUnion.UserEvent.UserEventData.Language = static_cast<SaHpiLanguageT>(137);
  EXPECT_EQ(ValidateUserEvent(e), -1009);
}

// The default mode is automatic and not read-only, so either mode may be requested and later
// failures come from the state.
SaHpiCtrlRecT ControlRec(SaHpiCtrlTypeT type) {
  SaHpiCtrlRecT r{};
  r.Type = type;
  r.DefaultMode.Mode = SAHPI_CTRL_MODE_AUTO;
  r.DefaultMode.ReadOnly = SAHPI_FALSE;
  return r;
}

// Everything but the type stays zero, including the text line number and the stream length.
SaHpiCtrlStateT State(SaHpiCtrlTypeT type) {
  SaHpiCtrlStateT s{};
  s.Type = type;
  return s;
}

// Walks through the checks of a control request: mode, read-only default, presence of a state,
// matching type, then the limits of each type. The two codes matter: -1009 answers a bad mode, a
// missing state or an impossible value, while -1010 answers a state that does not suit the record.
TEST(HpiValidateControl, ModesAndSimpleTypes) {
  SaHpiCtrlRecT digital = ControlRec(SAHPI_CTRL_TYPE_DIGITAL);
  SaHpiCtrlStateT s = State(SAHPI_CTRL_TYPE_DIGITAL);
  // The state is a good one, so the refusal can only come from mode 2.
  EXPECT_EQ(ValidateControlState(digital, static_cast<SaHpiCtrlModeT>(2), &s), -1009);
  // Automatic mode needs no state, so null is accepted here but refused for manual mode on the
  // next line.
  EXPECT_EQ(ValidateControlState(digital, SAHPI_CTRL_MODE_AUTO, nullptr), 0);
  EXPECT_EQ(ValidateControlState(digital, SAHPI_CTRL_MODE_MANUAL, nullptr), -1009);
  // The digital states run from 0 to 3 without a gap; 4 is the first value refused.
  for (unsigned v = 0; v <= 3; ++v) {
    s.StateUnion.Digital = static_cast<SaHpiCtrlStateDigitalT>(v);
    EXPECT_EQ(ValidateControlState(digital, SAHPI_CTRL_MODE_MANUAL, &s), 0) << v;
  }
  s.StateUnion.Digital = static_cast<SaHpiCtrlStateDigitalT>(4);
  EXPECT_EQ(ValidateControlState(digital, SAHPI_CTRL_MODE_MANUAL, &s), -1009);

  // Read-only default mode: another mode is refused before the state is looked at.
  SaHpiCtrlRecT ro = digital;
  ro.DefaultMode.ReadOnly = SAHPI_TRUE;
  // The missing state would give -1009 by itself, as seen above, so -1019 proves which check runs
  // first.
  EXPECT_EQ(ValidateControlState(ro, SAHPI_CTRL_MODE_MANUAL, nullptr), -1019);
  // Asking for the mode that is already the default changes nothing and is allowed on a read-only
  // control.
  EXPECT_EQ(ValidateControlState(ro, SAHPI_CTRL_MODE_AUTO, nullptr), 0);

  SaHpiCtrlStateT wrongType = State(SAHPI_CTRL_TYPE_ANALOG);
  EXPECT_EQ(ValidateControlState(digital, SAHPI_CTRL_MODE_MANUAL, &wrongType), -1010);

  SaHpiCtrlRecT analog = ControlRec(SAHPI_CTRL_TYPE_ANALOG);
  // Both limits are inclusive: -10 and 100 pass, -11 and 101 fail. The negative minimum also shows
  // that the comparison is signed.
  analog.TypeUnion.Analog.Min = -10;
  analog.TypeUnion.Analog.Max = 100;
  SaHpiCtrlStateT a = State(SAHPI_CTRL_TYPE_ANALOG);
  for (auto [v, rv] : std::vector<std::pair<int, SaErrorT>>{{100, 0}, {-10, 0}, {101, -1010}, {-11, -1010}}) {
    a.StateUnion.Analog = v;
    EXPECT_EQ(ValidateControlState(analog, SAHPI_CTRL_MODE_MANUAL, &a), rv) << v;
  }

  SaHpiCtrlRecT stream = ControlRec(SAHPI_CTRL_TYPE_STREAM);
  SaHpiCtrlStateT st = State(SAHPI_CTRL_TYPE_STREAM);
  // Four bytes is the longest stream accepted. Five gives -1009, not the -1010 of an analog value
  // out of range.
  st.StateUnion.Stream.StreamLength = 4;
  EXPECT_EQ(ValidateControlState(stream, SAHPI_CTRL_MODE_MANUAL, &st), 0);
  st.StateUnion.Stream.StreamLength = 5;
  EXPECT_EQ(ValidateControlState(stream, SAHPI_CTRL_MODE_MANUAL, &st), -1009);

  SaHpiCtrlRecT oem = ControlRec(SAHPI_CTRL_TYPE_OEM);
  SaHpiCtrlStateT o = State(SAHPI_CTRL_TYPE_OEM);
  EXPECT_EQ(ValidateControlState(oem, SAHPI_CTRL_MODE_MANUAL, &o), 0);
  // Record and state agree on type 7, so this is not the mismatch case above: an unknown type is
  // refused even when both sides name it.
  SaHpiCtrlRecT odd = ControlRec(static_cast<SaHpiCtrlTypeT>(7));
  SaHpiCtrlStateT os = State(static_cast<SaHpiCtrlTypeT>(7));
  EXPECT_EQ(ValidateControlState(odd, SAHPI_CTRL_MODE_MANUAL, &os), -1010);
}

TEST(HpiValidateControl, TextRoomPerLine) {
  SaHpiCtrlRecT rec = ControlRec(SAHPI_CTRL_TYPE_TEXT);
  rec.TypeUnion.Text.MaxLines = 2;
  rec.TypeUnion.Text.MaxChars = 16;
  rec.TypeUnion.Text.DataType = SAHPI_TL_TYPE_TEXT;
  rec.TypeUnion.Text.Language = SAHPI_LANG_ENGLISH;

  // Sends a text of the given length to the given line. Its type and language match the record, so
  // only the room can make it fail.
  auto check = [&](unsigned line, size_t chars) {
    SaHpiCtrlStateT s = State(SAHPI_CTRL_TYPE_TEXT);
    s.StateUnion.Text.Line = static_cast<SaHpiTxtLineNumT>(line);
    s.StateUnion.Text.Text = Buffer(SAHPI_TL_TYPE_TEXT, std::vector<uint8_t>(chars, 'x'));
    return ValidateControlState(rec, SAHPI_CTRL_MODE_MANUAL, &s);
  };
  EXPECT_EQ(check(0, 32), 0);
  EXPECT_EQ(check(0, 33), -1010);
  EXPECT_EQ(check(1, 32), 0);
  EXPECT_EQ(check(2, 16), 0);
  EXPECT_EQ(check(2, 17), -1010);
  EXPECT_EQ(check(3, 0), -1010);
  EXPECT_EQ(check(2, 0), 0);

  // Type and language must match the record; the buffer must be valid.
  SaHpiCtrlStateT s = State(SAHPI_CTRL_TYPE_TEXT);
  // The line is 0 and two characters fit easily, so only the differing data type can cause the
  // refusal.
  s.StateUnion.Text.Text = Buffer(SAHPI_TL_TYPE_ASCII6, Bytes("AB"));
  EXPECT_EQ(ValidateControlState(rec, SAHPI_CTRL_MODE_MANUAL, &s), -1010);
  s.StateUnion.Text.Text = Buffer(SAHPI_TL_TYPE_TEXT, Bytes("ab"), SAHPI_LANG_GERMAN);
  EXPECT_EQ(ValidateControlState(rec, SAHPI_CTRL_MODE_MANUAL, &s), -1010);

  // UNICODE counts two bytes per character: 34 bytes are 17 characters.
  rec.TypeUnion.Text.DataType = SAHPI_TL_TYPE_UNICODE;
  s.StateUnion.Text.Line = 2;
  s.StateUnion.Text.Text = Buffer(SAHPI_TL_TYPE_UNICODE, std::vector<uint8_t>(32, 'x'));
  EXPECT_EQ(ValidateControlState(rec, SAHPI_CTRL_MODE_MANUAL, &s), 0);
  s.StateUnion.Text.Text = Buffer(SAHPI_TL_TYPE_UNICODE, std::vector<uint8_t>(34, 'x'));
  EXPECT_EQ(ValidateControlState(rec, SAHPI_CTRL_MODE_MANUAL, &s), -1010);
  // Type, language and length all suit the record, so -1009 comes from the lone low surrogate. The
  // code differs from the -1010 of a text that does not fit.
  s.StateUnion.Text.Text = Buffer(SAHPI_TL_TYPE_UNICODE, Units({0xDC00}));
  EXPECT_EQ(ValidateControlState(rec, SAHPI_CTRL_MODE_MANUAL, &s), -1009);
}

constexpr auto Int = amb::testsupport::IntReading;
constexpr auto Uint = amb::testsupport::UintReading;
constexpr auto Flt = amb::testsupport::FloatReading;

// Builds a threshold sensor record with readable and fully writable thresholds. The range flags
// stay zero, so no range applies until a test sets one.
SaHpiRdrT SensorRdr(SaHpiSensorReadingTypeT type) {
  SaHpiRdrT rdr{};
  rdr.RdrType = SAHPI_SENSOR_RDR;
  SaHpiSensorRecT& s = rdr.RdrTypeUnion.SensorRec;
  s.Category = SAHPI_EC_THRESHOLD;
  s.DataFormat.IsSupported = SAHPI_TRUE;
  s.DataFormat.ReadingType = type;
  s.ThresholdDefn.IsAccessible = SAHPI_TRUE;
  // Every bit of the 8-bit mask is set, so each threshold and both hystereses may be written.
  s.ThresholdDefn.WriteThold = 0xFF;
  return rdr;
}

// Captures log lines to see the reading-type message.
std::vector<std::string> g_logged;
// Matches the log sink's signature and drops the priority. The record is copied into a string, so
// it need not outlive the call.
void Capture(int, const char* record) { g_logged.push_back(record); }

// No threshold is supported in these calls, so all the refusals come from the record alone. A
// wrong record type gives -1009, while a sensor whose thresholds cannot be used or written gives
// -1005.
TEST(HpiValidateThresholds, RecordAndCategory) {
  SaHpiSensorThresholdsT th{};
  SaHpiRdrT rdr = SensorRdr(SAHPI_SENSOR_READING_TYPE_INT64);
  EXPECT_EQ(ValidateSensorThresholds(th, rdr), 0);
  SaHpiRdrT ctrl = rdr;
  ctrl.RdrType = SAHPI_CTRL_RDR;
  EXPECT_EQ(ValidateSensorThresholds(th, ctrl), -1009);
  SaHpiRdrT discrete = rdr;
  discrete.RdrTypeUnion.SensorRec.Category = SAHPI_EC_GENERIC;
  EXPECT_EQ(ValidateSensorThresholds(th, discrete), -1005);
  SaHpiRdrT hidden = rdr;
  hidden.RdrTypeUnion.SensorRec.ThresholdDefn.IsAccessible = SAHPI_FALSE;
  EXPECT_EQ(ValidateSensorThresholds(th, hidden), -1005);
  SaHpiRdrT readOnly = rdr;
  readOnly.RdrTypeUnion.SensorRec.ThresholdDefn.WriteThold = 0;
  EXPECT_EQ(ValidateSensorThresholds(th, readOnly), -1005);
}

TEST(HpiValidateThresholds, Table) {
  struct Case {
    const char* what;
    SaHpiSensorReadingTypeT type;
    SaHpiSensorThresholdsT th;
    SaHpiSensorThdMaskT writable;
    SaHpiUint8T rangeFlags;
    // The bounds count only when the matching bit is set in rangeFlags; otherwise rows pass the
    // empty reading.
    SaHpiSensorReadingT min, max;
    SaErrorT expected;
  };
  // Thresholds that fill does not touch stay zeroed and so unsupported, and a row needs to name
  // only those it is about.
  auto T = [](auto fill) {
    SaHpiSensorThresholdsT t{};
    fill(t);
    return t;
  };
  const SaHpiSensorReadingT none{};
  // Codes split by cause: -1005 for a threshold outside the range or not writable, -1010 for a
  // wrong type, a bad order, NaN or a negative hysteresis. The row with 10, 20 and 101 breaks both
  // the order and the maximum of 100 and expects -1005, so ranges are checked before order. Equal
  // neighbours such as 0 and 0 are in order. The largest unsigned value would look like -1 if read
  // as signed and slip under the maximum.
  const std::vector<Case> cases = {
      {"ordered int", SAHPI_SENSOR_READING_TYPE_INT64,
       T([](auto& t) { t.LowCritical = Int(-5), t.LowMajor = Int(0), t.LowMinor = Int(0), t.UpMinor = Int(10),
                       t.UpMajor = Int(20), t.UpCritical = Int(30); }),
       0xFF, 0, none, none, 0},
      {"low major above low critical", SAHPI_SENSOR_READING_TYPE_INT64,
       T([](auto& t) { t.LowMajor = Int(10), t.LowCritical = Int(20); }), 0xFF, 0, none, none, -1010},
      {"non-adjacent pair out of order", SAHPI_SENSOR_READING_TYPE_INT64,
       T([](auto& t) { t.LowMinor = Int(50), t.UpCritical = Int(40); }), 0xFF, 0, none, none, -1010},
      {"above range before order", SAHPI_SENSOR_READING_TYPE_INT64,
       T([](auto& t) { t.LowMajor = Int(10), t.LowCritical = Int(20), t.UpCritical = Int(101); }), 0xFF,
       SAHPI_SRF_MAX, none, Int(100), -1005},
      {"below range", SAHPI_SENSOR_READING_TYPE_INT64, T([](auto& t) { t.LowMinor = Int(-1); }), 0xFF,
       SAHPI_SRF_MIN, Int(0), none, -1005},
      {"range flag off ignores range", SAHPI_SENSOR_READING_TYPE_INT64, T([](auto& t) { t.LowMinor = Int(-1); }),
       0xFF, SAHPI_SRF_MAX, Int(0), Int(100), 0},
      {"not writable", SAHPI_SENSOR_READING_TYPE_INT64, T([](auto& t) { t.UpMajor = Int(1); }),
       0xFF & ~SAHPI_STM_UP_MAJOR, 0, none, none, -1005},
      {"wrong reading type", SAHPI_SENSOR_READING_TYPE_INT64, T([](auto& t) { t.UpMajor = Uint(1); }), 0xFF, 0,
       none, none, -1010},
      {"unsigned range is unsigned", SAHPI_SENSOR_READING_TYPE_UINT64,
       T([](auto& t) { t.UpMinor = Uint(~uint64_t{0}); }), 0xFF, SAHPI_SRF_MAX, none, Uint(100), -1005},
      {"unsigned order is unsigned", SAHPI_SENSOR_READING_TYPE_UINT64,
       T([](auto& t) { t.LowMinor = Uint(1), t.UpMinor = Uint(~uint64_t{0}); }), 0xFF, 0, none, none, 0},
      {"float order", SAHPI_SENSOR_READING_TYPE_FLOAT64,
       T([](auto& t) { t.UpMinor = Flt(2.5), t.UpMajor = Flt(2.0); }), 0xFF, 0, none, none, -1010},
      {"float NaN refused", SAHPI_SENSOR_READING_TYPE_FLOAT64, T([](auto& t) { t.UpMinor = Flt(NAN); }), 0xFF,
       0, none, none, -1010},
      {"negative int hysteresis", SAHPI_SENSOR_READING_TYPE_INT64,
       T([](auto& t) { t.PosThdHysteresis = Int(-1); }), 0xFF, 0, none, none, -1010},
      {"negative float hysteresis", SAHPI_SENSOR_READING_TYPE_FLOAT64,
       T([](auto& t) { t.NegThdHysteresis = Flt(-0.5); }), 0xFF, 0, none, none, -1010},
      {"hysteresis not writable", SAHPI_SENSOR_READING_TYPE_INT64,
       T([](auto& t) { t.NegThdHysteresis = Int(1); }), 0x7F, 0, none, none, -1005},
      {"unsigned hysteresis range", SAHPI_SENSOR_READING_TYPE_UINT64,
       T([](auto& t) { t.PosThdHysteresis = Uint(200); }), 0xFF, SAHPI_SRF_MAX, none, Uint(100), -1005},
      {"unsigned hysteresis in range", SAHPI_SENSOR_READING_TYPE_UINT64,
       T([](auto& t) { t.PosThdHysteresis = Uint(5); }), 0xFF, SAHPI_SRF_MAX, none, Uint(100), 0},
      {"buffer no checks", SAHPI_SENSOR_READING_TYPE_BUFFER,
       T([](auto& t) {
         // As INT64 the values 9 and 1 would be out of order. Retagged as BUFFER they pass,
         // because buffers have no order or range to check.
         t.LowCritical = Int(9), t.LowMajor = Int(1);
         t.LowCritical.Type = t.LowMajor.Type = SAHPI_SENSOR_READING_TYPE_BUFFER;
       }),
       0xFF, SAHPI_SRF_MAX, none, none, 0},
  };
  for (const auto& c : cases) {
    SaHpiRdrT rdr = SensorRdr(c.type);
    auto& s = rdr.RdrTypeUnion.SensorRec;
    s.ThresholdDefn.WriteThold = c.writable;
    s.DataFormat.Range.Flags = c.rangeFlags;
    s.DataFormat.Range.Min = c.min;
    s.DataFormat.Range.Max = c.max;
    // An unused bound comes from the empty reading with a zero type, so both bounds get the
    // sensor's type after the copy.
    s.DataFormat.Range.Min.Type = s.DataFormat.Range.Max.Type = c.type;
    EXPECT_EQ(ValidateSensorThresholds(c.th, rdr), c.expected) << c.what;
  }
}

TEST(HpiValidateThresholds, UnknownReadingTypeIsLogged) {
  eal_log_set_syslog_sink(&Capture);
  // The mask is global to the process, so it is kept and put back for the tests that run later.
  int savedMask = dbg_print_mask;
  dbg_print_mask = EAL_ZONE_INFO;
  g_logged.clear();
  SaHpiRdrT rdr = SensorRdr(static_cast<SaHpiSensorReadingTypeT>(9));
  SaHpiSensorThresholdsT th{};
  EXPECT_EQ(ValidateSensorThresholds(th, rdr), -1005);  // also with no threshold supported
  // Mask and sink are restored before the ASSERT below, which leaves the function at once on
  // failure and would otherwise leave them changed.
  dbg_print_mask = savedMask;
  eal_log_set_syslog_sink(nullptr);
  // Guards the call to back(), which is undefined on an empty vector.
  ASSERT_FALSE(g_logged.empty());
  EXPECT_NE(g_logged.back().find("HPI: Invalid threshold reading type."), std::string::npos);
}

TEST(HpiValidateHotSwap, TransitionTable) {
  // allowed[from] lists the states reachable from `from`.
  const std::vector<std::vector<int>> allowed = {{1, 4}, {0, 2, 4}, {3, 4}, {0, 2, 4}, {1}};
  // Both loops go one past the last state, so state 5 is tried on either side.
  for (int from = 0; from <= 5; ++from) {
    for (int to = 0; to <= 5; ++to) {
      // The test on from comes first, so allowed[5] is never read. No state lists itself, so
      // staying in the same state is expected to be refused.
      bool expect = from <= 4 && std::find(allowed[from].begin(), allowed[from].end(), to) != allowed[from].end();
      EXPECT_EQ(IsValidHotSwapTransition(static_cast<SaHpiHsStateT>(from), static_cast<SaHpiHsStateT>(to)), expect)
          << from << "->" << to;
    }
  }
  // The next two lines repeat refusals by state name and so do not depend on the numbers in the
  // table.
  EXPECT_FALSE(IsValidHotSwapTransition(SAHPI_HS_STATE_NOT_PRESENT, SAHPI_HS_STATE_INACTIVE));
  EXPECT_FALSE(IsValidHotSwapTransition(SAHPI_HS_STATE_ACTIVE, SAHPI_HS_STATE_INACTIVE));
  // This value would be -1 as a signed number, so an upper-bound check alone would not stop a
  // signed index.
  EXPECT_FALSE(IsValidHotSwapTransition(static_cast<SaHpiHsStateT>(0xFFFFFFFF), SAHPI_HS_STATE_ACTIVE));
}

}  // namespace
