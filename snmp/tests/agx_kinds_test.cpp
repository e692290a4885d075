// The column value kinds on the agent library's own request records: what
// a GET answers and what each SET phase accepts and hands the setter.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "snmp/agx_kinds.h"
#include "snmp/agx_set_undo.h"
#include "snmp/tests/agx_variable.h"

namespace {

// What the column's getter answers, and what its setter was given.
AgxValue g_value;
AgxValue g_set;
AgxRow g_row;

SaErrorT Getter(SaHpiSessionIdT, const AgxRow& row, AgxValue& out) {
  g_row = row;
  out = g_value;
  return std::holds_alternative<std::monostate>(g_value) ? SA_ERR_HPI_NOT_PRESENT : SA_OK;
}

// What the setter answers (it records the value all the same).
SaErrorT g_setResult = SA_OK;

SaErrorT Setter(SaHpiSessionIdT, const AgxRow& row, const AgxValue& value) {
  g_row = row;
  g_set = value;
  return g_setResult;
}

// The value a SET of `kind` hands its setter, zero: what a column that was
// never given a value has before its first SET.
AgxValue ZeroOf(uint32_t kind) {
  switch (kind) {
    case kAgxInteger:
    case kAgxInteger2: return int32_t{0};
    case kAgxTruth:
    case kAgxTruth2: return uint8_t{0};
    case kAgxText:
    case kAgxText2: return SaHpiTextBufferT{};
    case kAgxUnsigned2: return uint32_t{0};
    case kAgxFloat2: return 0.0;
    case kAgxReading2: return SaHpiSensorReadingT{};
  }
  return std::monostate{};
}

// A variable of a column of `kind` with the recording getter and setter.
// An action reads the column's value first (to set it back in UNDO): a
// column without a value of the setter's type then has the zero value.
class Variable : public snmptest::AgxVariable {
 public:
  static void GiveValue(uint32_t kind) {
    const AgxValue zero = ZeroOf(kind);
    if (!std::holds_alternative<std::monostate>(zero) && g_value.index() != zero.index()) g_value = zero;
  }
  using AgxVariable::Run;
  using AgxVariable::SetAll;
  int Run(int mode, uint32_t kind, std::vector<uint32_t> index = {1, 5}) {
    if (mode == MODE_SET_ACTION) GiveValue(kind);
    return Run(mode, AgxColumn{kind, Getter, Setter}, index);
  }
  int SetAll(uint32_t kind, std::vector<uint32_t> index = {1, 5}) {
    GiveValue(kind);
    return SetAll(AgxColumn{kind, Getter, Setter}, index);
  }
};

SaHpiSensorReadingT Reading(SaHpiSensorReadingTypeT type) {
  SaHpiSensorReadingT r{};
  r.IsSupported = SAHPI_TRUE;
  r.Type = type;
  return r;
}

class AgxKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_OID_OUTPUT_FORMAT, NETSNMP_OID_OUTPUT_NUMERIC);
    g_value = std::monostate{};
    g_set = std::monostate{};
    g_row = {};
    g_setResult = SA_OK;
  }
};

TEST_F(AgxKinds, GetAnswersByKind) {
  SaHpiSensorReadingT buffer = Reading(SAHPI_SENSOR_READING_TYPE_BUFFER);
  std::memset(buffer.Value.SensorBuffer, 'a', sizeof buffer.Value.SensorBuffer);  // no NUL at all
  SaHpiSensorReadingT notSupported = Reading(SAHPI_SENSOR_READING_TYPE_INT64);
  notSupported.IsSupported = SAHPI_FALSE;
  SaHpiSensorReadingT fraction = Reading(SAHPI_SENSOR_READING_TYPE_FLOAT64);
  fraction.Value.SensorFloat64 = 21.5;
  SaHpiSensorReadingT odd = Reading(7);
  SaHpiSensorReadingT negative = Reading(SAHPI_SENSOR_READING_TYPE_INT64);
  negative.Value.SensorInt64 = -7;
  SaHpiSensorReadingT huge = Reading(SAHPI_SENSOR_READING_TYPE_UINT64);
  huge.Value.SensorUint64 = ~0ull;
  SaHpiTextBufferT text{};
  text.DataLength = 3;
  std::memcpy(text.Data, "eth", 3);
  struct Case {
    uint32_t kind;
    AgxValue value;
    std::string answer;
  };
  const Case cases[] = {
      {kAgxUnsigned, uint32_t{7}, "Gauge32: 7"},
      {kAgxInteger2, int32_t{-3}, "INTEGER: -3"},
      {kAgxTruth, uint8_t{1}, "INTEGER: 1"},
      {kAgxTruth2, uint8_t{2}, "INTEGER: 2"},  // any byte but 1 is false
      {kAgxText, text, "STRING: \"eth\""},
      {kAgxFloat2, 1.25, "STRING: \"1.250000\""},
      {kAgxReading, fraction, "STRING: \"21.5\""},
      {kAgxReading, negative, "STRING: \"-7\""},
      {kAgxReading2, huge, "STRING: \"18446744073709551615\""},
      {kAgxReading2, buffer, "STRING: \"" + std::string(32, 'a') + "\""},
      {kAgxReading2, notSupported, "STRING: \"N/A\""},
      {kAgxReading, odd, "STRING: \"N/A\""},
  };
  for (const Case& c : cases) {
    g_value = c.value;
    Variable v;
    EXPECT_EQ(v.Run(MODE_GET, c.kind), SNMP_ERR_NOERROR) << c.kind;
    EXPECT_EQ(v.Answer(), c.answer) << c.kind;
  }
  // A getter failure, a kind not served, a value of another type, a
  // vector without its row: genErr and no value.
  for (uint32_t kind : {uint32_t{kAgxUnsigned}, uint32_t{kAgxTime}, uint32_t{kAgxControlState}, uint32_t{31}}) {
    g_value = std::monostate{};
    Variable v;
    EXPECT_EQ(v.Run(MODE_GET, kind), SNMP_ERR_GENERR) << kind;
  }
  g_value = int32_t{4};
  Variable wrong;
  EXPECT_EQ(wrong.Run(MODE_GET, kAgxUnsigned), SNMP_ERR_GENERR);
  EXPECT_EQ(wrong.Run(MODE_GET, kAgxInteger, {1}), SNMP_ERR_GENERR);
  // Two-part kinds: resource and instrument, instrument 65536 is number 0.
  EXPECT_EQ(wrong.Run(MODE_GET, kAgxInteger2, {1, 2100, 65536}), SNMP_ERR_NOERROR);
  EXPECT_EQ(g_row.resource, 2100u);
  EXPECT_EQ(g_row.instrument, 0u);
  EXPECT_EQ(wrong.Run(MODE_GET, kAgxInteger2, {1, 9}), SNMP_ERR_NOERROR);
  EXPECT_EQ(g_row.resource, 0u);
  EXPECT_EQ(g_row.instrument, 9u);
}

TEST_F(AgxKinds, SetsCheckTypeThenValueThenCallTheSetter) {
  const long integer = 12;
  const u_long gauge = 12;
  const double whole = 12.0, half = 12.5;
  // Integer kinds take INTEGER, Gauge32, decimal text or a whole Opaque double.
  for (uint32_t kind : {uint32_t{kAgxInteger}, uint32_t{kAgxInteger2}}) {
    Variable a, b, c, d;
    a.Set(ASN_INTEGER, integer);
    b.Set(ASN_GAUGE, gauge);
    c.Text("12");
    d.Set(ASN_OPAQUE_DOUBLE, whole);
    for (Variable* v : {&a, &b, &c, &d}) {
      g_set = std::monostate{};
      EXPECT_EQ(v->SetAll(kind), SNMP_ERR_NOERROR) << kind;
      EXPECT_EQ(std::get<int32_t>(g_set), 12) << kind;
    }
  }
  // Not whole, not decimal, or past 32 bits: wrongValue in the second reserve phase.
  {
    Variable a, b, c, d;
    a.Set(ASN_OPAQUE_DOUBLE, half);
    b.Text("12x");
    c.Text("");
    d.Set(ASN_GAUGE, u_long{0x80000000ul});
    for (Variable* v : {&a, &b, &c, &d}) {
      g_set = std::monostate{};
      EXPECT_EQ(v->Run(MODE_SET_RESERVE1, kAgxInteger), SNMP_ERR_NOERROR);
      EXPECT_EQ(v->Run(MODE_SET_RESERVE2, kAgxInteger), SNMP_ERR_WRONGVALUE);
      EXPECT_EQ(v->Status(), SNMP_ERR_WRONGVALUE);
      EXPECT_TRUE(std::holds_alternative<std::monostate>(g_set));
    }
  }
  // Truth: 1 is true, 2 false; a TruthValue has no other value, and one
  // outside the two is refused before any call or arithmetic.
  Variable one, two;
  one.Set(ASN_INTEGER, long{1});
  two.Text("2");
  ASSERT_EQ(one.SetAll(kAgxTruth2, {1, 7}), SNMP_ERR_NOERROR);
  EXPECT_EQ(std::get<uint8_t>(g_set), 1);
  ASSERT_EQ(two.SetAll(kAgxTruth), SNMP_ERR_NOERROR);
  EXPECT_EQ(std::get<uint8_t>(g_set), 0);
  for (const long bad : {0L, 3L, -2147483648L}) {
    for (uint32_t kind : {uint32_t{kAgxTruth}, uint32_t{kAgxTruth2}}) {
      Variable v;
      v.Set(ASN_INTEGER, bad);
      g_set = std::monostate{};
      EXPECT_EQ(v.Run(MODE_SET_RESERVE1, kind, {1, 7}), SNMP_ERR_NOERROR);
      EXPECT_EQ(v.Run(MODE_SET_RESERVE2, kind, {1, 7}), SNMP_ERR_WRONGVALUE) << bad;
      EXPECT_TRUE(std::holds_alternative<std::monostate>(g_set));
    }
  }

  // Types: Unsigned takes Gauge32 only, Text an OCTET STRING only.
  Variable integerToUnsigned;
  integerToUnsigned.Set(ASN_INTEGER, integer);
  EXPECT_EQ(integerToUnsigned.Run(MODE_SET_RESERVE1, kAgxUnsigned2), SNMP_ERR_WRONGTYPE);
  EXPECT_EQ(integerToUnsigned.Status(), SNMP_ERR_WRONGTYPE);
  EXPECT_EQ(integerToUnsigned.Run(MODE_SET_RESERVE1, kAgxText), SNMP_ERR_WRONGTYPE);
  // A one-index Unsigned column passes the type check, then fails its action.
  Variable unsignedOne;
  unsignedOne.Set(ASN_GAUGE, gauge);
  EXPECT_EQ(unsignedOne.Run(MODE_SET_RESERVE1, kAgxUnsigned), SNMP_ERR_NOERROR);
  EXPECT_EQ(unsignedOne.Run(MODE_SET_ACTION, kAgxUnsigned), SNMP_ERR_GENERR);
  ASSERT_EQ(unsignedOne.SetAll(kAgxUnsigned2, {1, 3}), SNMP_ERR_NOERROR);
  EXPECT_EQ(std::get<uint32_t>(g_set), 12u);
  // Kinds not served refuse a SET at once.
  EXPECT_EQ(unsignedOne.Run(MODE_SET_RESERVE1, kAgxTime), SNMP_ERR_GENERR);

  // Text: the bytes, at most 255, as an English text buffer.
  Variable longText;
  longText.Text(std::string(300, 'n'));
  ASSERT_EQ(longText.SetAll(kAgxText2, {1, 2, 3}), SNMP_ERR_NOERROR);
  const SaHpiTextBufferT& t = std::get<SaHpiTextBufferT>(g_set);
  EXPECT_EQ(t.DataLength, 255);
  EXPECT_EQ(t.DataType, SAHPI_TL_TYPE_TEXT);
  EXPECT_EQ(t.Language, SAHPI_LANG_ENGLISH);

  // Float: an Opaque double, or exactly the eight bytes of one.
  const double value = 3.75;
  Variable opaque, eight, seven;
  opaque.Set(ASN_OPAQUE_DOUBLE, value);
  eight.Set(ASN_OCTET_STR, value);
  seven.Set(ASN_OCTET_STR, value, 7);
  for (Variable* v : {&opaque, &eight}) {
    ASSERT_EQ(v->SetAll(kAgxFloat2), SNMP_ERR_NOERROR);
    EXPECT_EQ(std::get<double>(g_set), 3.75);
  }
  EXPECT_EQ(seven.Run(MODE_SET_RESERVE1, kAgxFloat2), SNMP_ERR_NOERROR);
  EXPECT_EQ(seven.Run(MODE_SET_RESERVE2, kAgxFloat2), SNMP_ERR_WRONGLENGTH);

  // Reading: INTEGER signed, Gauge32 unsigned, text and doubles as floats;
  // text that is no number makes a reading marked not supported.
  struct ReadingCase {
    Variable* v;
    SaHpiSensorReadingTypeT type;
    bool supported;
  };
  Variable negative, count, decimal, junk, dbl;
  negative.Set(ASN_INTEGER, long{-5});
  count.Set(ASN_GAUGE, gauge);
  decimal.Text("2.5");
  junk.Text("warm");
  dbl.Set(ASN_OPAQUE_DOUBLE, half);
  const ReadingCase readings[] = {{&negative, SAHPI_SENSOR_READING_TYPE_INT64, true},
                                  {&count, SAHPI_SENSOR_READING_TYPE_UINT64, true},
                                  {&decimal, SAHPI_SENSOR_READING_TYPE_FLOAT64, true},
                                  {&junk, SAHPI_SENSOR_READING_TYPE_FLOAT64, false},
                                  {&dbl, SAHPI_SENSOR_READING_TYPE_FLOAT64, true}};
  for (const ReadingCase& c : readings) {
    ASSERT_EQ(c.v->SetAll(kAgxReading2), SNMP_ERR_NOERROR);
    const SaHpiSensorReadingT& r = std::get<SaHpiSensorReadingT>(g_set);
    EXPECT_EQ(r.Type, c.type);
    EXPECT_EQ(r.IsSupported, c.supported ? SAHPI_TRUE : SAHPI_FALSE);
  }
  EXPECT_EQ(std::get<SaHpiSensorReadingT>(g_set).Value.SensorFloat64, 12.5);
  // The variable keeps the value as the manager sent it.
  EXPECT_EQ(dbl.Answer(), "Opaque: Float: 12.500000");
  // The cleanup phases never fail.
  for (int mode : {MODE_SET_COMMIT, MODE_SET_FREE, MODE_SET_UNDO}) EXPECT_EQ(dbl.Run(mode, 0), SNMP_ERR_NOERROR);
}

TEST_F(AgxKinds, ValuesThatCannotBeStoredAreRefusedInTheReservePhases) {
  struct Case {
    uint32_t kind;
    std::string text;  // an OCTET STRING, or:
    double opaque;     // an Opaque double when `text` is empty
    int reserve2;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      // Readings are decimal numbers: nothing that names no finite one.
      {kAgxReading2, "nan", 0, SNMP_ERR_WRONGVALUE},
      {kAgxReading2, "inf", 0, SNMP_ERR_WRONGVALUE},
      {kAgxReading2, "-inf", 0, SNMP_ERR_WRONGVALUE},
      {kAgxReading2, "Infinity", 0, SNMP_ERR_WRONGVALUE},
      {kAgxReading2, "", nan, SNMP_ERR_WRONGVALUE},
      {kAgxReading2, "", -inf, SNMP_ERR_WRONGVALUE},
      {kAgxReading2, std::string("13\0", 3), 0, SNMP_ERR_WRONGVALUE},
      {kAgxReading2, "13.0", 0, SNMP_ERR_NOERROR},
      {kAgxReading2, "", -2.5, SNMP_ERR_NOERROR},
      {kAgxReading2, "N/A", 0, SNMP_ERR_NOERROR},  // no number: a reading not supported
      // Texts: no NUL byte, no control character.
      {kAgxText2, "Rack\n7", 0, SNMP_ERR_WRONGVALUE},
      {kAgxText2, std::string("Rack\0" "7", 6), 0, SNMP_ERR_WRONGVALUE},
      {kAgxText, "Rack\t7", 0, SNMP_ERR_WRONGVALUE},
      {kAgxText, "Rack\x7f", 0, SNMP_ERR_WRONGVALUE},
      {kAgxText2, "Rack 7 \xc3\xa9", 0, SNMP_ERR_NOERROR},
  };
  for (const Case& c : cases) {
    g_set = std::monostate{};
    Variable v;
    if (c.text.empty()) {
      v.Set(ASN_OPAQUE_DOUBLE, c.opaque);
    } else {
      v.Text(c.text);
    }
    ASSERT_EQ(v.Run(MODE_SET_RESERVE1, c.kind, {1, 3, 4}), SNMP_ERR_NOERROR) << c.text;
    EXPECT_EQ(v.Run(MODE_SET_RESERVE2, c.kind, {1, 3, 4}), c.reserve2) << c.text << " " << c.opaque;
    if (c.reserve2 != SNMP_ERR_NOERROR) {
      EXPECT_EQ(v.Status(), c.reserve2) << c.text;
    }
    EXPECT_TRUE(std::holds_alternative<std::monostate>(g_set));
  }
  // A read-only column is refused there too, as its action would be.
  Variable v;
  v.Set(ASN_INTEGER, long{3});
  const AgxColumn readOnly{kAgxInteger2, Getter, AgxReadOnlySet};
  ASSERT_EQ(v.Run(MODE_SET_RESERVE1, readOnly, {1, 3, 4}), SNMP_ERR_NOERROR);
  EXPECT_EQ(v.Run(MODE_SET_RESERVE2, readOnly, {1, 3, 4}), SNMP_ERR_GENERR);
  // So is a value the column's own check refuses (here: only true).
  const AgxColumn onlyTrue{kAgxTruth, Getter, Setter, [](const AgxValue& value) {
                             return std::get<uint8_t>(value) == 1 ? SNMP_ERR_NOERROR : SNMP_ERR_GENERR;
                           }};
  Variable no, yes;
  no.Set(ASN_INTEGER, long{2});
  yes.Set(ASN_INTEGER, long{1});
  EXPECT_EQ(no.Run(MODE_SET_RESERVE2, onlyTrue, {1, 5}), SNMP_ERR_GENERR);
  EXPECT_EQ(yes.Run(MODE_SET_RESERVE2, onlyTrue, {1, 5}), SNMP_ERR_NOERROR);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(g_set));
}

TEST_F(AgxKinds, UndoSetsBackWhatTheActionApplied) {
  Variable v;
  v.Set(ASN_INTEGER, long{12});
  // The action reads the value it replaces; UNDO sets it back.
  g_value = int32_t{5};
  ASSERT_EQ(v.SetAll(kAgxInteger2, {1, 3, 4}), SNMP_ERR_NOERROR);
  EXPECT_EQ(std::get<int32_t>(g_set), 12);
  EXPECT_EQ(v.Run(MODE_SET_UNDO, kAgxInteger2, {1, 3, 4}), SNMP_ERR_NOERROR);
  EXPECT_EQ(std::get<int32_t>(g_set), 5);
  EXPECT_EQ(g_row.resource, 3u);
  EXPECT_EQ(g_row.instrument, 4u);
  EXPECT_EQ(AgxSetKeptCount(), 0u);
  // Once the SET is over (COMMIT or FREE), UNDO has nothing to do.
  for (int end : {MODE_SET_COMMIT, MODE_SET_FREE}) {
    ASSERT_EQ(v.SetAll(kAgxInteger2, {1, 3, 4}), SNMP_ERR_NOERROR);
    EXPECT_EQ(v.Run(end, kAgxInteger2, {1, 3, 4}), SNMP_ERR_NOERROR);
    g_set = std::monostate{};
    EXPECT_EQ(v.Run(MODE_SET_UNDO, kAgxInteger2, {1, 3, 4}), SNMP_ERR_NOERROR);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(g_set)) << end;
  }
  // A control state: the state read before goes back.
  SaHpiCtrlStateT on{};
  on.Type = SAHPI_CTRL_TYPE_DIGITAL;
  on.StateUnion.Digital = SAHPI_CTRL_STATE_ON;
  g_value = on;
  Variable off;
  off.Set(ASN_INTEGER, long{0});
  ASSERT_EQ(off.SetAll(kAgxControlState, {2, 3000, 1}), SNMP_ERR_NOERROR);
  EXPECT_EQ(std::get<SaHpiCtrlStateT>(g_set).StateUnion.Digital, SAHPI_CTRL_STATE_OFF);
  EXPECT_EQ(off.Run(MODE_SET_UNDO, kAgxControlState, {2, 3000, 1}), SNMP_ERR_NOERROR);
  EXPECT_EQ(std::get<SaHpiCtrlStateT>(g_set).StateUnion.Digital, SAHPI_CTRL_STATE_ON);

  // A value the controller refused was not applied: nothing to set back.
  g_value = int32_t{5};
  g_setResult = SA_ERR_HPI_INVALID_PARAMS;
  EXPECT_EQ(v.SetAll(kAgxInteger2, {1, 3, 4}), SNMP_ERR_GENERR);
  EXPECT_EQ(AgxSetKeptCount(), 0u);
  // One whose answer was lost may have been: set back.
  g_setResult = SA_ERR_HPI_NO_RESPONSE;
  EXPECT_EQ(v.SetAll(kAgxInteger2, {1, 3, 4}), SNMP_ERR_GENERR);
  g_setResult = SA_OK;
  EXPECT_EQ(v.Run(MODE_SET_UNDO, kAgxInteger2, {1, 3, 4}), SNMP_ERR_NOERROR);
  EXPECT_EQ(std::get<int32_t>(g_set), 5);
  // A restore that fails marks the variable undoFailed, and the undo goes on.
  ASSERT_EQ(v.SetAll(kAgxInteger2, {1, 3, 4}), SNMP_ERR_NOERROR);
  g_setResult = SA_ERR_HPI_BUSY;
  EXPECT_EQ(v.Run(MODE_SET_UNDO, kAgxInteger2, {1, 3, 4}), SNMP_ERR_NOERROR);
  EXPECT_EQ(v.Status(), SNMP_ERR_UNDOFAILED);
  g_setResult = SA_OK;
  // A value whose present one cannot be read could not be set back: not applied.
  g_value = std::monostate{};
  g_set = std::monostate{};
  EXPECT_EQ(v.Run(MODE_SET_ACTION, AgxColumn{kAgxInteger2, Getter, Setter}, {1, 3, 4}), SNMP_ERR_GENERR);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(g_set));
}

TEST_F(AgxKinds, ControlStateChecksTypeThenRangeThenSetsTheStateRead) {
  struct Case {
    SaHpiCtrlStateT state;
    u_char type;
    long value;
    int reserve2;
  };
  SaHpiCtrlStateT digital{}, discrete{}, analog{}, stream{};
  digital.Type = SAHPI_CTRL_TYPE_DIGITAL;
  discrete.Type = SAHPI_CTRL_TYPE_DISCRETE;
  analog.Type = SAHPI_CTRL_TYPE_ANALOG;
  analog.StateUnion.Analog = 7;
  stream.Type = SAHPI_CTRL_TYPE_STREAM;
  const Case cases[] = {
      {digital, ASN_INTEGER, 0, SNMP_ERR_NOERROR},   {digital, ASN_INTEGER, 3, SNMP_ERR_NOERROR},
      {digital, ASN_INTEGER, 4, SNMP_ERR_WRONGVALUE}, {digital, ASN_INTEGER, -1, SNMP_ERR_WRONGVALUE},
      {discrete, ASN_INTEGER, 9, SNMP_ERR_NOERROR},  {discrete, ASN_INTEGER, -1, SNMP_ERR_WRONGVALUE},
      {discrete, ASN_GAUGE, 9, SNMP_ERR_NOERROR},    {analog, ASN_INTEGER, -40, SNMP_ERR_NOERROR},
      {stream, ASN_INTEGER, 1, SNMP_ERR_WRONGVALUE},
  };
  for (const Case& c : cases) {
    g_value = c.state;
    g_set = std::monostate{};
    Variable v;
    v.Set(c.type, c.value);
    ASSERT_EQ(v.Run(MODE_SET_RESERVE1, kAgxControlState, {1, 3000, 1}), SNMP_ERR_NOERROR);
    EXPECT_EQ(v.Run(MODE_SET_RESERVE2, kAgxControlState, {1, 3000, 1}), c.reserve2) << c.state.Type << " " << c.value;
    if (c.reserve2 != SNMP_ERR_NOERROR) continue;
    ASSERT_EQ(v.Run(MODE_SET_ACTION, kAgxControlState, {1, 3000, 1}), SNMP_ERR_NOERROR);
    EXPECT_EQ(g_row.resource, 3000u);
    EXPECT_EQ(g_row.instrument, 1u);
    const SaHpiCtrlStateT& set = std::get<SaHpiCtrlStateT>(g_set);
    EXPECT_EQ(set.Type, c.state.Type);
    long number = 0;
    ASSERT_TRUE(AgxControlStateValue(set, number));
    EXPECT_EQ(number, c.value);
  }
  // Other types of value are refused first.
  Variable text;
  text.Text("1");
  EXPECT_EQ(text.Run(MODE_SET_RESERVE1, kAgxControlState, {1, 3000, 1}), SNMP_ERR_WRONGTYPE);
  // A GET answers the number; a state without one is the wrong type.
  g_value = analog;
  EXPECT_EQ(text.Run(MODE_GET, kAgxControlState, {1, 3000, 1}), SNMP_ERR_NOERROR);
  EXPECT_EQ(text.Answer(), "INTEGER: 7");
  g_value = stream;
  EXPECT_EQ(text.Run(MODE_GET, kAgxControlState, {1, 3000, 1}), SNMP_ERR_WRONGTYPE);
  // The reading and log kinds take no SET at all.
  for (uint32_t kind = kAgxTime; kind <= kAgxReadTime; ++kind) {
    if (kind != kAgxReading) {
      EXPECT_EQ(text.Run(MODE_SET_RESERVE1, kind, {1, 5, 1}), SNMP_ERR_GENERR) << kind;
    }
  }
}

// A log-record getter that counts its calls.
int g_logReads = 0;
SaErrorT LogGetter(SaHpiSessionIdT, const AgxRow& row, AgxValue& out) {
  ++g_logReads;
  g_row = row;
  if (std::holds_alternative<std::monostate>(g_value)) return SA_ERR_HPI_NOT_PRESENT;
  out = g_value;
  return SA_OK;
}

TEST_F(AgxKinds, SensorLogRecordsAreCachedBySensorAndRecord) {
  EXPECT_EQ(AgxCacheKey({5, 3}), "5-3");
  EXPECT_EQ(AgxCacheKey({7}), "7");
  AmbHpiSensorLogEntryT entry{};
  entry.ReadCount = 12;
  entry.Average = 21.5;
  entry.Min = 20;
  entry.Max = 23.25;
  entry.AccumulatedEventState = 0x8001;
  g_value = entry;
  g_logReads = 0;
  auto column = [](uint32_t kind) { return AgxColumn{kind, LogGetter, nullptr}; };
  snmptest::AgxVariable v;
  // Row (sensor 5, record 4) is log record 3.
  ASSERT_EQ(v.Run(MODE_GET, column(kAgxLogRecord), {1, 5, 4}), SNMP_ERR_NOERROR);
  EXPECT_EQ(v.Answer(), "INTEGER: 1");
  EXPECT_EQ(g_row.instrument, 5u);
  EXPECT_EQ(g_row.index, 3u);
  ASSERT_NE(AgxSensorLogCacheC().Find("5-3"), nullptr);
  struct Field {
    uint32_t kind;
    std::string answer;
  };
  const Field fields[] = {{kAgxLogReadCount, "Gauge32: 12"},      {kAgxLogAverage, "STRING: \"21.500000\""},
                          {kAgxLogMin, "STRING: \"20.000000\""},  {kAgxLogMax, "STRING: \"23.250000\""},
                          {kAgxLogEventState, "Gauge32: 32769"}};
  for (const Field& f : fields) {
    ASSERT_EQ(v.Run(MODE_GET, column(f.kind), {1, 5, 4}), SNMP_ERR_NOERROR);
    EXPECT_EQ(v.Answer(), f.answer);
  }
  EXPECT_EQ(g_logReads, 1);  // the fields came from the cache
  // A record the controller no longer has: genErr, and out of the cache.
  g_value = std::monostate{};
  EXPECT_EQ(v.Run(MODE_GET, column(kAgxLogRecord), {1, 5, 4}), SNMP_ERR_GENERR);
  EXPECT_EQ(AgxSensorLogCacheC().Find("5-3"), nullptr);
  EXPECT_EQ(v.Run(MODE_GET, column(kAgxLogReadCount), {1, 5, 4}), SNMP_ERR_GENERR);
  EXPECT_EQ(g_logReads, 3);
  // Sensor 0 (65536 in the row) has no fields.
  g_value = entry;
  EXPECT_EQ(v.Run(MODE_GET, column(kAgxLogReadCount), {1, 65536, 1}), SNMP_ERR_GENERR);
}

}  // namespace
