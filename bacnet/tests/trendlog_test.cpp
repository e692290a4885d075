// The Trend Log objects: the ring and its record file, the three ReadRange
// encoders of Log_Buffer, the effective enable, the timer, ReadProperty and
// WriteProperty, and the configuration file, on a test clock and a small
// object table of the test's own (two analog inputs).
#include "bacnet/trendlog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bacnet/device.h"
#include "bacnet/stack/bacdcode.h"
#include "bacnet/stack/devobjpropref.h"
#include "bacnet/stack/device_iface.h"
#include "bacnet/stack/tests/bacnet_test.h"
#include "bacnet/tests/property_calls.h"
#include "common/eal_log.h"
#include "common/testsupport/test_env.h"

using nlohmann::json;

namespace {

// Paths as the trend log code names them; the fixture's root_ turns them into real paths under a
// temporary directory. The record file's name is this prefix plus the instance and has no
// extension, so instance 3 gives bacnet_trendlog3.
constexpr const char* kConfig = "/var/nvdata/config/bacnet_trendlog.cfg";
std::string RecordFile(uint32_t instance) { return "/var/nvdata/config/bacnet_trendlog" + std::to_string(instance); }

// Trend-log properties.
constexpr uint32_t kBufferSize = 126, kLogDeviceObjectProperty = 132, kLogEnable = 133, kLogInterval = 134,
                   kRecordCount = 141, kStartTime = 142, kStopTime = 143, kStopWhenFull = 144,
                   kTotalRecordCount = 145, kAlignIntervals = 193, kIntervalOffset = 195, kLoggingType = 197,
                   kTrigger = 205;

// The test's clock.
time_t g_now = 1700000000;
// Time stands still unless a test changes g_now, so a test decides which second each
// trend_log_timer call sees. The context pointer is unused, which is why SetUp passes nullptr for
// it.
time_t Clock(void*) { return g_now; }

// Two analog inputs: Present_Value reads g_value; instance 1 is in alarm.
float g_value = 0;
unsigned AiCount() { return 2; }
uint32_t AiInstance(unsigned index) { return index; }
bool AiValid(uint32_t instance) { return instance < 2; }
// The cases answered here are chosen for the log: a Real it can hold, a Boolean, an object
// identifier it cannot store, and the default branch for a property the input lacks. The timer
// test expects "error 2/32" from that last branch.
int AiRead(BACNET_READ_PROPERTY_DATA* rp) {
  switch (rp->object_property) {
    case PROP_PRESENT_VALUE: return rp_encode(rp, [](BacnetWriter& w) { encode_application_real(w, g_value); });
    case PROP_STATUS_FLAGS:
      return rp_encode(rp, [rp](BacnetWriter& w) {
        BACNET_BIT_STRING bits;
        bitstring_init(&bits);
        // All four bits are written, the clear ones too, so that the bit string has the length of
        // four that Items insists on. Only bit 0 of input 1 is set, hence "flags 1" for readings
        // of input 1 and "flags 0" for input 0.
        for (unsigned bit = 0; bit < 4; ++bit) bitstring_set_bit(&bits, bit, bit == 0 && rp->object_instance == 1);
        encode_application_bitstring(w, bits);
      });
    case PROP_OUT_OF_SERVICE: return rp_encode(rp, [](BacnetWriter& w) { encode_application_boolean(w, true); });
    case PROP_OBJECT_IDENTIFIER:
      return rp_encode(rp, [rp](BacnetWriter& w) { encode_application_object_id(w, OBJECT_ANALOG_INPUT, rp->object_instance); });
    default: return rp_error(rp, ERROR_CLASS_PROPERTY, ERROR_CODE_UNKNOWN_PROPERTY);
  }
}

// Device_Read_Property and Device_Write_Property find an object's handlers by its type in this
// table, so both the logs under test and the inputs they read need a row. The empty row at the end
// closes the table and must stay last.
const BACNET_OBJECT_FUNCTIONS kTable[] = {
    {.type = OBJECT_ANALOG_INPUT,
     .count = AiCount,
     .index_to_instance = AiInstance,
     .valid_instance = AiValid,
     .read_property = AiRead},
    {.type = OBJECT_TRENDLOG,
     .count = Trend_Log_Count,
     .index_to_instance = Trend_Log_Index_To_Instance,
     .valid_instance = Trend_Log_Valid_Instance,
     .object_name = Trend_Log_Object_Name,
     .read_property = Trend_Log_Read_Property,
     .write_property = Trend_Log_Write_Property,
     .property_lists = Trend_Log_Property_Lists,
     .rr_info = TrendLogGetRRInfo},
    {},
};

// One Log_Buffer item as text: "status N" (the log-status bits), "real V",
// "bool V", "error C/N", ..., with " flags F" when status flags came with
// it; and its time stamp.
struct Item {
  std::string text;
  int64_t time = 0;
};

// Each item is a time stamp inside context tag 0, one value inside context tag 1 and, if captured,
// status flags as context tag 2. The first octets that do not fit end the decoding with an
// "undecodable" item, since the start of the next item is then unknown; the caller's comparison
// with the expected list fails on it.
std::vector<Item> Items(const uint8_t* data, size_t len) {
  std::vector<Item> out;
  BacnetReader r(data, len);
  while (r.remaining() > 0) {
    BACNET_DATE_TIME when;
    Item item;
    if (!decode_opening_tag(r, 0) || !decode_application_date(r, &when.date) ||
        !decode_application_time(r, &when.time) || !decode_closing_tag(r, 0) || !decode_opening_tag(r, 1)) {
      out.push_back({"undecodable"});
      return out;
    }
    item.time = TL_BAC_Time_To_Local(when);
    BACNET_TAG tag;
    // The tag is only peeked at, so the reader still stands before it. Each branch below compares
    // the number first and decodes only on a match, so the branches passed over consume nothing.
    bacnet_tag_peek(r, &tag);
    BACNET_BIT_STRING bits;
    float real = 0;
    uint32_t number = 0, code = 0;
    bool flag = false;
    if (tag.number == 0 && decode_context_bitstring(r, 0, &bits)) {
      // The number is the octet of log-status bits: bit 0 log-disabled, bit 1 buffer-purged, bit 2
      // log-interrupted. So "status 4" is interrupted alone, "status 5" (1 + 4) adds disabled and
      // "status 6" (2 + 4) adds purged.
      item.text = "status " + std::to_string(bits.value[0]);
    } else if (tag.number == 1 && decode_context_boolean(r, 1, &flag)) {
      item.text = std::string("bool ") + (flag ? "1" : "0");
    } else if (tag.number == 2 && decode_context_real(r, 2, &real)) {
      // A stream prints 5.0f as "5", where std::to_string would give "5.000000". Reals builds its
      // expected texts from integers and relies on the short form.
      std::ostringstream text;
      text << "real " << real;
      item.text = text.str();
    } else if (tag.number == 6 && decode_context_bitstring(r, 6, &bits)) {
      item.text = "bits " + std::to_string(bits.bits_used) + ":" + std::to_string(bits.value[0]);
    } else if (tag.number == 8 && decode_opening_tag(r, 8) && decode_application_enumerated(r, &number) &&
               decode_application_enumerated(r, &code) && decode_closing_tag(r, 8)) {
      item.text = "error " + std::to_string(number) + "/" + std::to_string(code);
    } else {
      out.push_back({"undecodable"});
      return out;
    }
    if (!decode_closing_tag(r, 1)) {
      out.push_back({"undecodable"});
      return out;
    }
    // The flags are optional: status records carry none, nor does a reading whose property could
    // not be read. Their absence is therefore no decoding error but shows as a text without "
    // flags".
    if (bacnet_is_context_tag_number(r, 2)) {
      if (!decode_context_bitstring(r, 2, &bits) || bits.bits_used != 4) {
        out.push_back({"undecodable"});
        return out;
      }
      item.text += " flags " + std::to_string(bits.value[0]);
    }
    out.push_back(item);
  }
  return out;
}

// A ReadRange answer: items, item count, flags ("F" first, "L" last, "M"
// more), the first sequence number and the encoded length.
struct Range {
  std::vector<std::string> items;
  std::vector<int64_t> times;
  uint32_t item_count = 0;
  std::string flags;
  uint32_t first_sequence = 0;
  int length = 0;
};

// The logs, the clock, the object table and the device instance are global state, so each test
// gets them set anew, along with a file tree of its own. Trend_Log_Init is left to the tests,
// because they must first put in place the files it is to load.
class TrendLogs : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_("/var/nvdata/config"));
    g_now = 1700000000;
    g_value = 0;
    Trend_Log_Set_Clock(Clock, nullptr);
    Device_Set_Object_Instance_Number(1234);
    object_table_init(kTable);
    Trend_Log_Reset();
  }
  // Logs, clock and table are process-wide and would otherwise reach into the next test. root_ is
  // a member and is destroyed only after this method, so its directory is still there while the
  // logs are reset.
  void TearDown() override {
    Trend_Log_Reset();
    Trend_Log_Set_Clock(nullptr, nullptr);
    object_table_init(nullptr);
  }

  // Init as at a start of the server.
  void Restart() {
    // The reset has to come first: Init keeps logs that are already loaded and would not look at
    // the files again. The files under root_ stay, so this also shows whether what was saved is
    // enough to restore a log.
    Trend_Log_Reset();
    Trend_Log_Init();
  }

  // The call goes through the device's dispatcher rather than straight to the log's handler, so an
  // unknown instance is answered as a client would see it. The result is the encoded value in hex,
  // or "error class/code".
  std::string Read(uint32_t instance, uint32_t property, uint32_t index = BACNET_ARRAY_ALL) {
    return bacnet_test::CallRead(Device_Read_Property, OBJECT_TRENDLOG, instance, property, index);
  }
  // Expected values are built with the stack's own encoders and compared as hex text with what
  // Read returns. A test can therefore state a value, or several in a row such as a date and a
  // time, without spelling out octets.
  template <typename Encode>
  static std::string Encoded(Encode encode) {
    uint8_t buffer[MAX_APDU];
    BacnetWriter w(buffer, sizeof buffer);
    encode(w);
    return bacnet_test::Hex(buffer, w.length());
  }
  static std::string Unsigned(uint32_t v) {
    return Encoded([v](BacnetWriter& w) { encode_application_unsigned(w, v); });
  }
  static std::string Boolean(bool v) {
    return Encoded([v](BacnetWriter& w) { encode_application_boolean(w, v); });
  }

  // The callback writes the value's octets itself, so a test can also send none at all, a value of
  // the wrong type or two values one after the other. The result is "ok" or "error class/code".
  template <typename Encode>
  std::string Write(uint32_t instance, uint32_t property, Encode encode, uint32_t index = BACNET_ARRAY_ALL) {
    return bacnet_test::CallWrite(Device_Write_Property, OBJECT_TRENDLOG, instance, property, encode, index);
  }
  std::string WriteUnsigned(uint32_t instance, uint32_t property, uint32_t v) {
    return Write(instance, property, [v](BacnetWriter& w) { encode_application_unsigned(w, v); });
  }
  std::string WriteBoolean(uint32_t instance, uint32_t property, bool v) {
    return Write(instance, property, [v](BacnetWriter& w) { encode_application_boolean(w, v); });
  }
  std::string WriteEnumerated(uint32_t instance, uint32_t property, uint32_t v) {
    return Write(instance, property, [v](BacnetWriter& w) { encode_application_enumerated(w, v); });
  }
  std::string WriteSource(uint32_t instance, const BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE& ref) {
    return Write(instance, kLogDeviceObjectProperty,
                 [&](BacnetWriter& w) { bacapp_encode_device_obj_property_ref(w, ref); });
  }
  // The device instance must equal the one SetUp gives the device, as a reference to another
  // device is refused. The array index keeps its default; the configuration file test sets it to 0
  // explicitly where it needs that.
  static BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE Source(uint32_t ai, uint32_t property = PROP_PRESENT_VALUE) {
    BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE ref;
    ref.objectIdentifier = BACNET_OBJECT_ID{OBJECT_ANALOG_INPUT, ai};
    ref.propertyIdentifier = property;
    ref.deviceIdentifier = BACNET_OBJECT_ID{OBJECT_DEVICE, 1234};
    return ref;
  }

  // Calls the encoder directly, without a service request around it. `overhead` is the part of the
  // APDU counted as already taken, so a larger value leaves less room for items. `time` matters
  // only to requests by time.
  Range ReadRange(uint32_t instance, uint8_t type, uint32_t reference, int32_t count, size_t overhead = 20,
                  int64_t time = 0) {
    BACNET_READ_RANGE_DATA rr;
    rr.object_type = OBJECT_TRENDLOG;
    rr.object_instance = instance;
    rr.object_property = PROP_LOG_BUFFER;
    rr.request_type = type;
    // The one reference fills both fields; the request type decides which of them the encoder uses
    // as position or as sequence number.
    rr.ref_index = reference;
    rr.ref_sequence = reference;
    TL_Local_Time_To_BAC(&rr.ref_time, time);
    rr.count = count;
    rr.overhead = overhead;
    // Leftovers the encoder must clear.
    rr.item_count = 77;
    bitstring_set_bit(&rr.result_flags, RESULT_FLAG_MORE_ITEMS, true);
    static uint8_t apdu[MAX_APDU];
    Range out;
    out.length = rr_trend_log_encode(apdu, &rr);
    // A negative length would turn into a huge size_t, so it is raised to 0 and yields no items.
    // The texts are copied out here, which lets the next call reuse the static buffer.
    for (const Item& item : Items(apdu, static_cast<size_t>(std::max(out.length, 0)))) {
      out.items.push_back(item.text);
      out.times.push_back(item.time);
    }
    out.item_count = rr.item_count;
    if (bitstring_bit(rr.result_flags, RESULT_FLAG_FIRST_ITEM)) out.flags += "F";
    if (bitstring_bit(rr.result_flags, RESULT_FLAG_LAST_ITEM)) out.flags += "L";
    if (bitstring_bit(rr.result_flags, RESULT_FLAG_MORE_ITEMS)) out.flags += "M";
    out.first_sequence = rr.first_sequence;
    return out;
  }

  // A stored log `instance` logging analog input 0: `values.size()`
  // records of real values, record k stamped kStart + 10 k, with the given
  // counts and write index; the others default.
  static constexpr int64_t kStart = 1600000000;
  // `count` and `total` go into the configuration file only, so they may disagree with the records
  // on purpose. The oldest record's sequence number follows from them as total - count + 1: 10 and
  // 20 give 11. `index` is the slot written next, which in a full ring is also the oldest record's
  // slot. The file is only read at the next Trend_Log_Init or Restart.
  void StoreLog(uint32_t instance, const std::vector<float>& values, uint32_t count, uint32_t total, int index,
                json extra = json::object()) {
    std::string data;
    for (size_t k = 0; k < values.size(); ++k) {
      TL_DATA_REC record;
      record.timestamp = static_cast<int32_t>(kStart + 10 * static_cast<int64_t>(k));
      record.type = TL_TYPE_REAL;
      record.status = 0x80;
      std::memcpy(record.datum, &values[k], 4);
      uint8_t packed[TL_DATA_REC::kSize];
      record.Pack(packed);
      data.append(reinterpret_cast<const char*>(packed), sizeof packed);
    }
    root_.Write(RecordFile(instance), data);
    // Property 85 is Present_Value, and array index 4294967295 stands for the whole property. With
    // AllignIntrvals false the log polls by the time since its last reading, not by the clock.
    json entry = {{"TrendLogInstance", instance}, {"ObjectIdInstance", 0},     {"PropertyId", 85},
                  {"ArrayIdx", 4294967295u},       {"RecordCnt", count},        {"TotalRecordCnt", total},
                  {"Index", index},                {"AllignIntrvals", false},   {"StopWhenFull", false}};
    // Applied last, so `extra` can replace the keys above as well as add some. Tests that need a
    // running log pass Enabled and, in seconds, LogInterval this way.
    entry.update(extra);
    root_.Write(kConfig, json::array({entry}).dump(4));
  }
  // By default record k holds k + 1, so in a ring that has not wrapped the value equals the
  // position. The tests use one pair of numbers for both.
  static std::vector<float> Counting(unsigned n, float from = 1) {
    std::vector<float> values;
    for (unsigned k = 0; k < n; ++k) values.push_back(from + static_cast<float>(k));
    return values;
  }
  // The texts expected from Items for stored reals from input 0. When `from` is above `to` the
  // list is empty; the case tables write 1, 0 for "no items".
  static std::vector<std::string> Reals(int from, int to) {
    std::vector<std::string> out;
    for (int v = from; v <= to; ++v) out.push_back("real " + std::to_string(v) + " flags 0");
    return out;
  }

  json File() const { return json::parse(root_.Read(kConfig)); }
  // Tells a replaced file from one changed in place: a new file renamed over the old one has
  // another inode, because both exist at that moment, while writing into the file keeps it. A
  // missing file gives 0.
  ino_t Inode(const std::string& absolute) const {
    struct stat st {};
    return stat(root_(absolute).c_str(), &st) == 0 ? st.st_ino : 0;
  }

  amb::testsupport::TempRoot root_;
};

// Error class property, code property-is-not-an-array: the answer to an array index on a log's
// property, for reads and writes alike.
const std::string kNotAnArray = "error 2/50";

}  // namespace

// Covers the start without a configuration file: eight logs are made with defaults, and they exist
// in memory only until something has to be saved.
TEST_F(TrendLogs, WithoutAFileEightDisabledLogsWatchTheInputOfTheirInstance) {
  Trend_Log_Init();
  ASSERT_EQ(Trend_Log_Count(), 8u);
  for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(Trend_Log_Index_To_Instance(i), i);
  EXPECT_FALSE(Trend_Log_Valid_Instance(8));
  BACNET_CHARACTER_STRING name;
  ASSERT_TRUE(Trend_Log_Object_Name(7, &name));
  EXPECT_EQ(characterstring_view(name), "Trend_Log_7");

  EXPECT_EQ(Read(3, kBufferSize), Unsigned(1000));
  // Log_Interval is in hundredths of a second, so 90000 is 900 s. The configuration file holds the
  // same interval in seconds.
  EXPECT_EQ(Read(3, kLogInterval), Unsigned(90000));
  EXPECT_EQ(Read(3, kLogEnable), Boolean(false));
  EXPECT_EQ(Read(3, kLoggingType), Encoded([](BacnetWriter& w) { encode_application_enumerated(w, 0); }));
  EXPECT_EQ(Read(3, kRecordCount), Unsigned(0));
  EXPECT_EQ(Read(3, kAlignIntervals), Boolean(true));
  EXPECT_EQ(Read(3, kStopWhenFull), Boolean(false));
  // Log_Buffer is refused to ReadProperty with read-access-denied; its records are reached through
  // ReadRange.
  EXPECT_EQ(Read(3, PROP_LOG_BUFFER), "error 2/27");
  // The table has no analog input 3. The default reference is nevertheless reported as it stands,
  // so its target need not exist.
  EXPECT_EQ(Read(3, kLogDeviceObjectProperty),
            Encoded([](BacnetWriter& w) { bacapp_encode_device_obj_property_ref(w, Source(3)); }));
  EXPECT_EQ(Read(3, kStartTime), Encoded([](BacnetWriter& w) {
              BACNET_DATE date;
              datetime_set_date(&date, 2020, 1, 1);
              encode_application_date(w, date);
              encode_application_time(w, BACNET_TIME{0, 0, 0, 0});
            }));
  EXPECT_EQ(Read(3, kStopTime), Encoded([](BacnetWriter& w) {
              BACNET_DATE date;
              datetime_set_date(&date, 2030, 12, 22);
              encode_application_date(w, date);
              encode_application_time(w, BACNET_TIME{23, 59, 59, 99});
            }));
  // 0x91 is an application-tagged Enumerated of one octet and 0x14 is 20, the Trend Log object
  // type.
  EXPECT_EQ(Read(3, PROP_OBJECT_TYPE), "91 14");
  EXPECT_EQ(Read(3, kRecordCount, 1), kNotAnArray);
  EXPECT_EQ(Read(3, PROP_PRESENT_VALUE), "error 2/32");
  EXPECT_EQ(Read(8, kRecordCount), "error 1/31");
  // A disabled log reads nothing, and nothing is written until a record or
  // a write comes.
  for (int second = 0; second < 3; ++second, ++g_now) trend_log_timer(1);
  EXPECT_EQ(Read(3, kRecordCount), Unsigned(0));
  EXPECT_FALSE(std::filesystem::exists(root_(kConfig)));
  EXPECT_FALSE(std::filesystem::exists(root_(RecordFile(3))));

  // A repeated Init keeps the logs as they are.
  ASSERT_EQ(WriteUnsigned(3, kLogInterval, 500), "ok");
  Trend_Log_Init();
  EXPECT_EQ(Read(3, kLogInterval), Unsigned(500));
}

TEST_F(TrendLogs, TheThousandAndFirstRecordGoesIntoSlotZeroInPlace) {
  // 999 records with write index 999 leave just the last slot free. An interval of 1 s lets each
  // timer call log a reading, provided the clock has moved on by a second.
  StoreLog(0, Counting(999), 999, 999, 999, {{"Enabled", true}, {"LogInterval", 1}});
  Trend_Log_Init();
  ASSERT_EQ(Read(0, kRecordCount), Unsigned(999));

  // The 1000th record fills the ring: the whole file is replaced.
  const ino_t filling = Inode(RecordFile(0));
  const ino_t config = Inode(kConfig);
  g_value = 1000;
  trend_log_timer(1);
  EXPECT_EQ(Read(0, kRecordCount), Unsigned(1000));
  EXPECT_NE(Inode(RecordFile(0)), filling);
  EXPECT_NE(Inode(kConfig), config);
  // A record takes 16 octets in the file, so the full ring of 1000 is 16000 octets, and it stays
  // that size from here on.
  EXPECT_EQ(root_.Read(RecordFile(0)).size(), 16000u);

  // The 1001st replaces slot 0 of the same file.
  const ino_t full = Inode(RecordFile(0));
  const std::string before = root_.Read(RecordFile(0));
  ++g_now;
  g_value = 1001;
  trend_log_timer(1);
  EXPECT_EQ(Read(0, kRecordCount), Unsigned(1000));
  EXPECT_EQ(Read(0, kTotalRecordCount), Unsigned(1001));
  EXPECT_EQ(Inode(RecordFile(0)), full);
  const std::string after = root_.Read(RecordFile(0));
  // Must hold before going on: the next lines skip 16 octets with substr and read 16 octets
  // through a raw pointer.
  ASSERT_EQ(after.size(), 16000u);
  EXPECT_EQ(after.substr(16), before.substr(16));
  // Slot 0: time stamp, real (2), flags captured, two zero octets, 1001.0f.
  const uint32_t stamp = static_cast<uint32_t>(g_now);
  // Integers and floats are stored low octet first. The stamp 1700000001 is 0x6553F101 and so
  // begins 01 F1 53 65; 1001.0f is 0x447A4000 and gives 00 40 7A 44. The value field is eight
  // octets wide, so four zeros follow the real.
  const std::string expected_slot = {static_cast<char>(stamp & 0xFF), static_cast<char>((stamp >> 8) & 0xFF),
                                     static_cast<char>((stamp >> 16) & 0xFF), static_cast<char>(stamp >> 24),
                                     2, static_cast<char>(0x80), 0, 0,
                                     0x00, 0x40, 0x7A, 0x44, 0, 0, 0, 0};
  EXPECT_EQ(bacnet_test::Hex(reinterpret_cast<const uint8_t*>(after.data()), 16),
            bacnet_test::Hex(reinterpret_cast<const uint8_t*>(expected_slot.data()), 16));
  // The index has wrapped from 999 to 0 and, after the write into slot 0, points to slot 1. That
  // slot now holds the oldest record, value 2.
  EXPECT_EQ(File()[0]["Index"], 1);
  EXPECT_EQ(File()[0]["TotalRecordCnt"], 1001);

  // Oldest first: 2 ... 1001; the same after a restart.
  for (int pass = 0; pass < 2; ++pass) {
    // Position 1 is slot 1, so position p holds the value p + 1. Going back three from position
    // 1000 covers positions 998 to 1000, which are the values 999 to 1001, returned oldest first.
    const Range newest = ReadRange(0, RR_BY_POSITION, 1000, -3);
    EXPECT_EQ(newest.items, Reals(999, 1001)) << pass;
    EXPECT_EQ(newest.flags, "L");
    EXPECT_EQ(ReadRange(0, RR_BY_POSITION, 1, 2).items, Reals(2, 3));
    Restart();
  }
}

TEST_F(TrendLogs, ByPositionWithNegativeCountsAndTheRoomCheck) {
  StoreLog(0, Counting(10), 10, 10, 10);
  Trend_Log_Init();
  // `from` and `to` are positions and values at once, since ten records are stored unwrapped. A
  // negative count ends at the reference: 3 with -2 covers 2 and 3.
  const struct {
    uint8_t type;
    uint32_t reference;
    int32_t count;
    int from, to;
    std::string flags;
  } cases[] = {
      {RR_READ_ALL, 0, 0, 1, 10, "FL"},
      {RR_BY_POSITION, 1, 20, 1, 10, "FL"},
      {RR_BY_POSITION, 4, 3, 4, 6, ""},
      {RR_BY_POSITION, 3, -2, 2, 3, ""},
      {RR_BY_POSITION, 3, -5, 1, 3, "F"},  // reaches back past the first: 1 to the reference
      {RR_BY_POSITION, 10, -1, 10, 10, "L"},
      {RR_BY_POSITION, 10, 5, 10, 10, "L"},
      {RR_BY_POSITION, 11, 5, 1, 0, ""},  // beyond the records
      {RR_BY_POSITION, 0, 5, 1, 0, ""},   // positions start at 1
  };
  for (const auto& c : cases) {
    const Range range = ReadRange(0, c.type, c.reference, c.count);
    const std::string what = std::to_string(c.reference) + "/" + std::to_string(c.count);
    EXPECT_EQ(range.items, Reals(c.from, c.to)) << what;
    // ReadRange puts 77 into the item count and sets the more-items flag before the call. The
    // empty cases therefore also show that the encoder clears both when it returns nothing.
    EXPECT_EQ(range.item_count, range.items.size()) << what;
    EXPECT_EQ(range.flags, c.flags) << what;
  }

  // A full ring: every record of a real with flags takes 22 octets. With
  // 22 octets left the room check (23) stops although one more would fit.
  StoreLog(0, Counting(1000), 1000, 1000, 0);
  Restart();
  // Leaves room for exactly 61 records. An item is 12 octets of tagged time stamp, 7 of tagged
  // real and 3 of flags, 22 in all. After 60 items 22 octets are left, fewer than the 23 asked
  // for, so the 61st is not written.
  const size_t overhead = MAX_APDU - 22 * 61;
  const Range first = ReadRange(0, RR_BY_POSITION, 1, 1000, overhead);
  EXPECT_EQ(first.item_count, 60u);
  EXPECT_EQ(first.length, 22 * 60);
  EXPECT_EQ(first.items, Reals(1, 60));
  EXPECT_EQ(first.flags, "FM");
  const Range next = ReadRange(0, RR_BY_POSITION, 61, 1000, 20);
  // An item is written while at least 23 octets are free, which allows (room - 23) / 22 + 1 items,
  // with integer division. For the room of 1342 above that is 59 + 1 = 60.
  EXPECT_EQ(next.item_count, (MAX_APDU - 20 - 23) / 22 + 1);
  EXPECT_EQ(next.flags, "M");
  const Range last = ReadRange(0, RR_BY_POSITION, 1000, -10, 20);
  EXPECT_EQ(last.items, Reals(991, 1000));
  EXPECT_EQ(last.flags, "L");
}

TEST_F(TrendLogs, BySequenceClipsToTheStoredNumbersAcrossWrapArounds) {
  // Ten records with sequence numbers 11 to 20.
  StoreLog(0, Counting(10), 10, 20, 10);
  Trend_Log_Init();
  const struct {
    uint32_t reference;
    int32_t count;
    int from, to;  // positions; from > to: no items
    std::string flags;
  } plain[] = {
      {15, 3, 5, 7, ""},
      {18, 10, 8, 10, "L"},
      {12, -5, 1, 2, "F"},          // 8 to 12
      {5, 3, 1, 0, ""},             // below the oldest
      {21, 3, 1, 0, ""},            // above the newest
      {12, -20, 1, 2, "F"},         // 4294967289 to 12: only the request wraps
      {2, -10, 1, 0, ""},           // 4294967289 to 2: wraps, lies wholly outside
      {4294967290u, 20, 1, 3, "F"}, // 4294967290 to 13
      {15, 0, 1, 0, ""},
  };
  for (const auto& c : plain) {
    const Range range = ReadRange(0, RR_BY_SEQUENCE, c.reference, c.count);
    const std::string what = std::to_string(c.reference) + "/" + std::to_string(c.count);
    EXPECT_EQ(range.items, Reals(c.from, c.to)) << what;
    EXPECT_EQ(range.flags, c.flags) << what;
    // An empty answer has no first record, so its sequence number is left unchecked.
    if (c.from <= c.to) {
      EXPECT_EQ(range.first_sequence, 10u + c.from) << what;
    }
  }

  // Ten records whose numbers wrap: 4294967290 ... 4294967295, 0 ... 3.
  StoreLog(0, Counting(10), 10, 3, 10);
  Restart();
  const struct {
    uint32_t reference;
    int32_t count;
    int from, to;
    uint32_t first_sequence;
    std::string flags;
  } wrapped[] = {
      {4294967294u, 4, 5, 8, 4294967294u, ""},  // both wrap
      {4294967280u, 30, 1, 10, 4294967290u, "FL"},
      {1, 5, 8, 10, 1, "L"},                    // only the log wraps: 1 to 5
      {4294967291u, 2, 2, 3, 4294967291u, ""},  // only the log wraps, above the newest
      {4294967190u, 106, 1, 6, 4294967290u, "F"},  // from below the oldest to 4294967295
      {100, 5, 1, 0, 0, ""},                   // between the newest and the oldest
  };
  for (const auto& c : wrapped) {
    const Range range = ReadRange(0, RR_BY_SEQUENCE, c.reference, c.count);
    const std::string what = std::to_string(c.reference) + "/" + std::to_string(c.count);
    EXPECT_EQ(range.items, Reals(c.from, c.to)) << what;
    EXPECT_EQ(range.flags, c.flags) << what;
    if (c.from <= c.to) {
      EXPECT_EQ(range.first_sequence, c.first_sequence) << what;
    }
  }
}

TEST_F(TrendLogs, ByTimeFindsTheRecordsAroundTheReference) {
  // Records 1 to 10 stamped kStart, kStart + 10, ...; sequence 91 to 100.
  StoreLog(0, Counting(10), 10, 100, 10);
  Trend_Log_Init();
  // The time stamp of the record at a position, counted from 1: at(3) is kStart + 20.
  const auto at = [](int position) { return kStart + 10 * (position - 1); };
  const struct {
    int64_t time;
    int32_t count;
    int from, to;
    std::string flags;
  } cases[] = {
      {at(3), 2, 4, 5, ""},          // strictly newer than the reference
      {at(3) - 1, 2, 3, 4, ""},
      {kStart - 100, 100, 1, 10, "FL"},
      {at(10), 5, 1, 0, ""},          // nothing newer
      {at(3), 0, 1, 0, ""},
      {at(5), -2, 3, 4, ""},          // strictly older than the reference, backwards
      {at(5) + 1, -2, 4, 5, ""},
      {at(3), -10, 1, 2, "F"},        // cut at the oldest
      {kStart + 1000, -3, 8, 10, "L"},
      {kStart, -3, 1, 0, ""},         // nothing older
  };
  // The reference record itself is left out in both directions. With at(5) and count -2 the older
  // records are 1 to 4, and the nearest two, 3 and 4, come back oldest first; one second later
  // record 5 is older too, and the answer is 4 and 5.
  for (const auto& c : cases) {
    const Range range = ReadRange(0, RR_BY_TIME, 0, c.count, 20, c.time);
    const std::string what = std::to_string(c.time - kStart) + "/" + std::to_string(c.count);
    EXPECT_EQ(range.items, Reals(c.from, c.to)) << what;
    EXPECT_EQ(range.flags, c.flags) << what;
    if (c.from <= c.to) {
      EXPECT_EQ(range.first_sequence, 90u + c.from) << what;
      EXPECT_EQ(range.times.front(), at(c.from)) << what;
    }
  }
}

TEST_F(TrendLogs, EffectiveEnableFollowsStartAndStopTimes) {
  // A log built by hand, not one of the served ones, so each field TL_Is_Enabled looks at can be
  // set directly. Both ends of the period belong to it: from 100 to 200 the log is enabled at 100
  // and at 200. A wildcard bit takes its limit out of the check, so with both set even a stop
  // before the start does no harm.
  TrendLog log(0);
  const struct {
    bool enable;
    uint8_t wildcards;  // bit 0 start, bit 1 stop
    int64_t start, stop, now;
    bool effective;
  } cases[] = {
      {false, 3, 0, 0, 100, false},
      {true, 0, 200, 100, 150, false},  // stop before start
      {true, 3, 200, 100, 150, true},
      {true, 0, 100, 200, 100, true},
      {true, 0, 100, 200, 200, true},
      {true, 0, 100, 200, 99, false},
      {true, 0, 100, 200, 201, false},
      {true, 1, 0, 200, 200, true},
      {true, 1, 0, 200, 201, false},
      {true, 2, 100, 4294967295LL, 100, true},
      {true, 2, 100, 4294967295LL, 99, false},
  };
  for (const auto& c : cases) {
    log.mEnable = c.enable;
    log.mTimeFlags = c.wildcards;
    log.mStartSeconds = c.start;
    log.mStopSeconds = c.stop;
    EXPECT_EQ(TL_Is_Enabled(log, c.now), c.effective)
        << c.enable << " " << int(c.wildcards) << " " << c.start << "-" << c.stop << " @" << c.now;
  }

  // Through Start_Time and Stop_Time writes: a stop time in the past ends
  // logging with a log-disabled status record; a wildcard stop resumes it.
  Trend_Log_Init();
  ASSERT_EQ(WriteBoolean(2, kLogEnable, true), "ok");
  const auto write_stop = [&](BACNET_DATE date, BACNET_TIME time) {
    return Write(2, kStopTime, [&](BacnetWriter& w) {
      encode_application_date(w, date);
      encode_application_time(w, time);
    });
  };
  BACNET_DATE past;
  datetime_set_date(&past, 2021, 6, 1);
  // The test clock is in November 2023 and the default start is 2020, so a stop in June 2021
  // leaves a valid period that has already ended.
  EXPECT_EQ(write_stop(past, BACNET_TIME{12, 0, 0, 0}), "ok");
  BACNET_DATE any;
  EXPECT_EQ(write_stop(any, BACNET_TIME{12, 0, 0, 0}), "ok");
  // The three records are the enabling, the stop in the past and the resumption. The log's Enable
  // property is written once only; the stop time alone switches logging off and on.
  EXPECT_EQ(ReadRange(2, RR_BY_POSITION, 1, 10).items,
            (std::vector<std::string>{"status 4", "status 5", "status 4"}));
  // A date without a time changes nothing; a date and a wrong value is
  // refused.
  EXPECT_EQ(Write(2, kStartTime, [&](BacnetWriter& w) { encode_application_date(w, past); }), "ok");
  // The date decodes, but the second value is no time, and the whole write is refused as an
  // invalid data type. A missing second value, as in the write before, is accepted without effect.
  EXPECT_EQ(Write(2, kStartTime,
                  [&](BacnetWriter& w) {
                    encode_application_date(w, past);
                    encode_application_unsigned(w, 1);
                  }),
            "error 2/9");
  EXPECT_EQ(Write(2, kStartTime, [&](BacnetWriter& w) { encode_application_unsigned(w, 1); }), "error 2/9");
  // The file keeps year, month, day, weekday, hour, minute, second and hundredths. An unspecified
  // year is the octet 255 counted from 1900, which makes 2155. The time sent with the wildcard
  // date is saved although the date makes the stop time open.
  EXPECT_EQ(File()[2]["StopTime"], json::parse("[2155, 255, 255, 255, 12, 0, 0, 0]"));
}

TEST_F(TrendLogs, TheTimerReadsPolledLogsOnTimeAndTriggeredOnesOnTrigger) {
  Trend_Log_Init();
  // Log 0 polls input 0 every 10 s on its own clock; log 1 input 1 at
  // seconds 3, 13, ... (aligned, offset 3); log 2 on trigger.
  ASSERT_EQ(WriteSource(0, Source(0)), "ok");
  ASSERT_EQ(WriteBoolean(0, kAlignIntervals, false), "ok");
  ASSERT_EQ(WriteUnsigned(0, kLogInterval, 1000), "ok");
  ASSERT_EQ(WriteUnsigned(1, kLogInterval, 1000), "ok");
  ASSERT_EQ(WriteUnsigned(1, kIntervalOffset, 300), "ok");
  ASSERT_EQ(WriteSource(2, Source(0)), "ok");
  ASSERT_EQ(WriteEnumerated(2, kLoggingType, 2), "ok");
  ASSERT_EQ(Read(2, kLogInterval), Unsigned(0));
  g_now = 1700000000;  // a multiple of 10
  for (uint32_t log = 0; log < 3; ++log) ASSERT_EQ(WriteBoolean(log, kLogEnable, true), "ok");
  std::vector<int> taken[3];
  for (int second = 0; second < 25; ++second, ++g_now) {
    // The value read is the second of the run, so "real 13" in a log means that the reading was
    // taken at second 13.
    g_value = static_cast<float>(second);
    // The trigger is set before the timer call of the same second, and that call takes the
    // reading, so log 2 holds the value 7. The timer clears the trigger again, as the read further
    // down shows.
    if (second == 7) {
      ASSERT_EQ(WriteBoolean(2, kTrigger, true), "ok");
    }
    trend_log_timer(1);
  }
  // Log 1's first reading is due at once: more than an interval since the
  // last (none).
  EXPECT_EQ(ReadRange(0, RR_BY_POSITION, 1, 10).items,
            (std::vector<std::string>{"status 4", "real 0 flags 0", "real 10 flags 0", "real 20 flags 0"}));
  // An aligned log follows the clock and not its last reading: after the one at second 0 comes
  // second 3, because 3 is the offset within the 10 s grid, although only 3 s have passed.
  EXPECT_EQ(ReadRange(1, RR_BY_POSITION, 1, 10).items,
            (std::vector<std::string>{"status 4", "real 0 flags 1", "real 3 flags 1", "real 13 flags 1",
                                      "real 23 flags 1"}));
  EXPECT_EQ(ReadRange(2, RR_BY_POSITION, 1, 10).items,
            (std::vector<std::string>{"status 6", "status 4", "real 7 flags 0"}));
  EXPECT_EQ(Read(2, kTrigger), Boolean(false));

  // A property the input lacks is logged as the read's error, a value the
  // log cannot hold as datatype-not-supported; each new source purges the
  // log first.
  const struct {
    uint32_t property;
    std::string logged;
  } sources[] = {{PROP_UNITS, "error 2/32"},
                 {PROP_OBJECT_IDENTIFIER, "error 2/47 flags 0"},
                 {PROP_OUT_OF_SERVICE, "bool 1 flags 0"}};
  for (const auto& source : sources) {
    ASSERT_EQ(WriteSource(0, Source(0, source.property)), "ok");
    // More than the interval of 10 s, so the next timer call is certain to take a reading from the
    // new source.
    g_now += 100;
    trend_log_timer(1);
    EXPECT_EQ(ReadRange(0, RR_BY_POSITION, 1, 10).items, (std::vector<std::string>{"status 6", source.logged}))
        << source.property;
  }
}

TEST_F(TrendLogs, WritesAreCheckedAndSaved) {
  Trend_Log_Init();
  // Each write is refused and must leave the log unchanged; the reads after the loop rely on that
  // when they still find no records and the default interval.
  const struct {
    const char* what;
    std::string answer;
    std::function<std::string()> write;
  } refused[] = {
      {"interval 0", "error 2/45", [&] { return WriteUnsigned(0, kLogInterval, 0); }},
      {"change-of-value", "error 2/45", [&] { return WriteEnumerated(0, kLoggingType, 1); }},
      {"trigger of an aligned polled log", "error 2/78", [&] { return WriteBoolean(0, kTrigger, true); }},
      {"buffer size", "error 2/40", [&] { return WriteUnsigned(0, kBufferSize, 5); }},
      {"event time stamps", "error 2/40", [&] { return WriteUnsigned(0, PROP_EVENT_TIME_STAMPS, 5); }},
      {"a boolean interval", "error 2/9", [&] { return WriteBoolean(0, kLogInterval, true); }},
      {"another device", "error 2/45",
       [&] {
         BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE other = Source(1);
         // Only the device instance is wrong, so the refusal can have no other cause than the
         // foreign device.
         other.deviceIdentifier.instance = 99;
         return WriteSource(0, other);
       }},
      {"a broken reference", "error 2/0",
       [&] { return Write(0, kLogDeviceObjectProperty, [](BacnetWriter& w) { encode_context_unsigned(w, 0, 1); }); }},
      {"no value", "error 2/37", [&] { return Write(0, kLogInterval, [](BacnetWriter&) {}); }},
  };
  for (const auto& r : refused) {
    // Removing the file first makes its existence after the write proof that this very write saved
    // it.
    std::filesystem::remove(root_(kConfig));
    EXPECT_EQ(r.write(), r.answer) << r.what;
    // Saved whether or not the write succeeded, except for a value that
    // cannot be decoded.
    EXPECT_EQ(std::filesystem::exists(root_(kConfig)), r.answer != "error 2/37") << r.what;
  }
  std::filesystem::remove(root_(kConfig));
  // The value itself would be accepted. The array index is refused before anything is changed, and
  // unlike the refused writes above this one saves nothing.
  EXPECT_EQ(Write(0, kLogInterval, [](BacnetWriter& w) { encode_application_unsigned(w, 500); }, 1), kNotAnArray);
  EXPECT_FALSE(std::filesystem::exists(root_(kConfig)));
  EXPECT_EQ(Read(0, kRecordCount), Unsigned(0));
  EXPECT_EQ(Read(0, kLogInterval), Unsigned(90000));

  // Hundredths become seconds, at least one.
  EXPECT_EQ(WriteUnsigned(0, kLogInterval, 50), "ok");
  // 50 hundredths are 0 whole seconds and are raised to 1 s, read back as 100. The offset of 250
  // below is cut to 2 s and read back as 200.
  EXPECT_EQ(Read(0, kLogInterval), Unsigned(100));
  EXPECT_EQ(WriteUnsigned(0, kIntervalOffset, 250), "ok");
  EXPECT_EQ(Read(0, kIntervalOffset), Unsigned(200));
  // Triggered: no interval, which cannot be written; polled again: 900 s.
  EXPECT_EQ(WriteEnumerated(0, kLoggingType, 2), "ok");
  EXPECT_EQ(Read(0, kLogInterval), Unsigned(0));
  EXPECT_EQ(WriteUnsigned(0, kLogInterval, 1000), "error 2/40");
  EXPECT_EQ(WriteBoolean(0, kTrigger, true), "ok");
  EXPECT_EQ(WriteEnumerated(0, kLoggingType, 0), "ok");
  // Going back to polling does not bring back the interval of 1 s set earlier: choosing the
  // triggered type replaced it with 0, and polling starts again from the default.
  EXPECT_EQ(Read(0, kLogInterval), Unsigned(90000));
  EXPECT_EQ(Write(0, PROP_OBJECT_NAME,
                  [](BacnetWriter& w) {
                    BACNET_CHARACTER_STRING cs;
                    characterstring_init_ansi(&cs, "rack inlet");
                    encode_application_character_string(w, cs);
                  }),
            "ok");
  EXPECT_EQ(File()[0]["Name"], "rack inlet");
  EXPECT_EQ(File()[0]["LogInterval"], 900);

  // A new source purges the log; the same one again does not.
  ASSERT_EQ(WriteBoolean(0, kLogEnable, true), "ok");
  EXPECT_EQ(WriteSource(0, Source(1)), "ok");
  EXPECT_EQ(WriteSource(0, Source(1)), "ok");
  // Enabling wrote "status 4", and the first change of source removed it and left its own record.
  // A second purge would have raised the total below from 2 to 3, for a purge empties the log
  // without resetting Total_Record_Count.
  EXPECT_EQ(ReadRange(0, RR_BY_POSITION, 1, 10).items, std::vector<std::string>{"status 6"});
  EXPECT_EQ(Read(0, kTotalRecordCount), Unsigned(2));
  EXPECT_EQ(Read(0, kLogDeviceObjectProperty),
            Encoded([](BacnetWriter& w) { bacapp_encode_device_obj_property_ref(w, Source(1)); }));

  // Record_Count 0 empties the log but for the buffer-purged record; any
  // other value changes nothing.
  EXPECT_EQ(WriteUnsigned(0, kRecordCount, 5), "ok");
  EXPECT_EQ(Read(0, kRecordCount), Unsigned(1));
  // Disabling adds a "status 5" record, so the log holds two records and the purge that follows
  // has something to remove.
  ASSERT_EQ(WriteBoolean(0, kLogEnable, false), "ok");
  EXPECT_EQ(Read(0, kRecordCount), Unsigned(2));
  EXPECT_EQ(WriteUnsigned(0, kRecordCount, 0), "ok");
  EXPECT_EQ(Read(0, kRecordCount), Unsigned(1));
  EXPECT_EQ(ReadRange(0, RR_BY_POSITION, 1, 10).items, std::vector<std::string>{"status 6"});
  // One record of 16 octets: the file shrinks with the log and does not keep the purged records
  // behind the new one.
  EXPECT_EQ(root_.Read(RecordFile(0)).size(), 16u);
}

TEST_F(TrendLogs, AFullLogThatStopsWhenFullCannotBeEnabled) {
  // A full ring with write index 0, so the oldest record is in slot 0 and the next record replaces
  // it.
  StoreLog(0, Counting(1000), 1000, 1000, 0, {{"Enabled", true}});
  Trend_Log_Init();
  // Stop_When_Full set on the full, enabled log disables it.
  EXPECT_EQ(WriteBoolean(0, kStopWhenFull, true), "ok");
  EXPECT_EQ(Read(0, kLogEnable), Boolean(false));
  // The log-disabled record went into the full ring in place of the oldest one, and so it is the
  // newest, at position 1000.
  EXPECT_EQ(ReadRange(0, RR_BY_POSITION, 1000, 1).items, std::vector<std::string>{"status 5"});
  // Error class object, code log-buffer-full. The refusal lasts only while Stop_When_Full is set;
  // once it is cleared, the ring may overwrite again and enabling succeeds although the log is as
  // full as before.
  EXPECT_EQ(WriteBoolean(0, kLogEnable, true), "error 1/75");
  EXPECT_EQ(WriteBoolean(0, kStopWhenFull, false), "ok");
  EXPECT_EQ(WriteBoolean(0, kLogEnable, true), "ok");
}

TEST_F(TrendLogs, TheConfigurationFileIsCheckedEntryByEntry) {
  amb::testsupport::LogCapture log(EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO);
  // The messages name the real file under the temporary root, not the absolute path in kConfig, so
  // the expected texts are built from this one.
  const std::string path = root_(kConfig);
  // One entry for each way of loading or failing. The second entry has seven numbers for StartTime
  // where eight are needed; as it fails, instance 7 stays free and the third entry can take it.
  root_.Write(kConfig, R"([
    {"TrendLogInstance": 5, "Name": "five", "LogInterval": 0, "AllignIntrvals": true, "Enabled": true},
    {"TrendLogInstance": 7, "StartTime": [2021, 1, 1, 5, 0, 0, 0]},
    {"TrendLogInstance": 7, "StopTime": [2155, 255, 255, 255, 255, 255, 255, 255], "Name": "seven"},
    {"Name": "no instance"},
    {"TrendLogInstance": -1},
    {"TrendLogInstance": 5, "Name": "again"},
    {"TrendLogInstance": 9, "LogInterval": "often"},
    "not a log"
  ])");
  Trend_Log_Init();
  std::vector<uint32_t> instances;
  for (unsigned i = 0; i < Trend_Log_Count(); ++i) instances.push_back(Trend_Log_Index_To_Instance(i));
  // Loaded ones first, then defaults from the smallest unused number up.
  EXPECT_EQ(instances, (std::vector<uint32_t>{5, 7, 2, 3, 4, 6, 8, 9}));
  EXPECT_TRUE(log.Contains("TrendLog::LoadFromJsonFile: exception loading TrendLog #1 from file " + path +
                           ": [json.exception.out_of_range.401] StartTime holds fewer than eight numbers"))
      << log.Text();
  // The number after "#" is the count of logs loaded so far, not the entry's place in the file.
  // Instance 5 loads as #0, the short StartTime fails as #1 and instance 7 then loads as #1, so
  // the messages for the remaining five entries all say #2.
  EXPECT_EQ(log.Count("TrendLog::LoadFromJsonFile: failed to load TrendLog #2 from file " + path), 2);
  EXPECT_TRUE(log.Contains("TrendLog::LoadFromJsonFile: duplicated Instance number at load TrendLog #2 from file " +
                           path));
  EXPECT_TRUE(log.Contains("TrendLog::LoadFromJsonFile: exception loading TrendLog #2 from file " + path +
                           ": [json.exception.type_error.302] type must be number"));
  EXPECT_EQ(log.Count("TrendLog::LoadFromJsonFile: exception loading TrendLog #2 from file " + path), 2);
  EXPECT_TRUE(log.Contains("polled with LogInterval 0, using 900 s"));

  // The loaded log with interval 0 polls every 900 s: its first reading at
  // once, the next one at the next multiple of 900 s.
  EXPECT_EQ(Read(5, kLogInterval), Unsigned(90000));
  BACNET_CHARACTER_STRING name;
  ASSERT_TRUE(Trend_Log_Object_Name(7, &name));
  EXPECT_EQ(characterstring_view(name), "seven");
  // Keys left out of an entry: source instance, property and array index
  // 0, stop when full.
  EXPECT_EQ(Read(7, kStopWhenFull), Boolean(true));
  BACNET_DEVICE_OBJECT_PROPERTY_REFERENCE zero;
  zero.objectIdentifier = BACNET_OBJECT_ID{OBJECT_ANALOG_INPUT, 0};
  zero.arrayIndex = 0;
  zero.deviceIdentifier = BACNET_OBJECT_ID{OBJECT_DEVICE, 1234};
  EXPECT_EQ(Read(7, kLogDeviceObjectProperty),
            Encoded([&](BacnetWriter& w) { bacapp_encode_device_obj_property_ref(w, zero); }));
  g_now = 1700000000;
  // 1700000000 is 800 s past a multiple of 900, so after the reading at second 0 the next falls at
  // second 100 and the one after at 1000, beyond this loop. The entry names no property, so both
  // readings end in AiRead's default error; they count as records all the same.
  for (int second = 0; second <= 900; ++second, ++g_now) trend_log_timer(1);
  EXPECT_EQ(Read(5, kRecordCount), Unsigned(2));

  // A file without a loadable log gives the defaults.
  root_.Write(kConfig, R"([{"Name": "none"}])");
  Restart();
  EXPECT_EQ(Trend_Log_Count(), 8u);
  EXPECT_EQ(Trend_Log_Index_To_Instance(7), 7u);
  // Cut off in the middle, so parsing the file itself throws. The error is logged, and the start
  // goes on with the default logs.
  root_.Write(kConfig, "[{");
  Restart();
  EXPECT_TRUE(log.Contains("TrendLog::LoadFromJsonFile: exception loading JSON from file " + path));
  EXPECT_EQ(Trend_Log_Count(), 8u);

  // 4194303 is no object instance; 4194302 is the largest.
  root_.Write(kConfig, R"([{"TrendLogInstance": 4194303}, {"TrendLogInstance": 4194302}])");
  Restart();
  EXPECT_EQ(Trend_Log_Index_To_Instance(0), 4194302u);
  EXPECT_FALSE(Trend_Log_Valid_Instance(4194303));
}

TEST_F(TrendLogs, RecordFilesThatDoNotMatchTheCounts) {
  amb::testsupport::LogCapture log(EAL_ZONE_ERROR | EAL_ZONE_INFO);
  // A file shorter than the count, cut inside a record: the log holds what
  // was read and goes on from there.
  StoreLog(0, Counting(6), 10, 10, 10, {{"Enabled", true}, {"LogInterval", 1}});
  const std::string records = root_.Read(RecordFile(0));
  // 87 octets: five whole records of 16 and 7 octets of the sixth, while the configuration file
  // still says 10 records and write index 10.
  root_.Write(RecordFile(0), records.substr(0, 16 * 5 + 7));
  Trend_Log_Init();
  EXPECT_TRUE(log.Contains("TrendLog::LoadLogFromFile: mInstance=0, record reading error in file: " +
                           root_(RecordFile(0)) + ", i=0, ulRecordCount=10"));
  EXPECT_EQ(Read(0, kRecordCount), Unsigned(5));
  g_value = 42;
  trend_log_timer(1);
  Range range = ReadRange(0, RR_BY_POSITION, 1, 10);
  std::vector<std::string> expected = Reals(1, 5);
  expected.push_back("real 42 flags 0");
  EXPECT_EQ(range.items, expected);
  EXPECT_EQ(range.flags, "FL");
  // The new record went into slot 5, right behind the last whole one. Nothing is left of the cut
  // record, and the stale index of 10 left no gap.
  EXPECT_EQ(root_.Read(RecordFile(0)).size(), 16u * 6);

  // No record file: the log starts empty and its file is written; an
  // index outside the ring is brought back into it.
  StoreLog(0, {}, 3, 3, 2000);
  std::filesystem::remove(root_(RecordFile(0)));
  Restart();
  EXPECT_TRUE(log.Contains("Trend_Log_Init: failed to load records from file for TrendLog, mInstance=0"));
  EXPECT_TRUE(log.Contains("Index 2000 out of range, using 3"));
  EXPECT_EQ(Read(0, kRecordCount), Unsigned(0));
  EXPECT_TRUE(std::filesystem::exists(root_(RecordFile(0))));
  EXPECT_EQ(root_.Read(RecordFile(0)).size(), 0u);

  // A count above the ring's size is cut to it; the full ring keeps its
  // write index, so the oldest record stays where the index points.
  StoreLog(0, Counting(1000), 5000, 5000, 300);
  Restart();
  EXPECT_TRUE(log.Contains("RecordCnt 5000 above 1000"));
  EXPECT_EQ(Read(0, kRecordCount), Unsigned(1000));
  // Index 300 points at the oldest record, and slot 300 holds 301 because the values start at 1 in
  // slot 0. Position 1000 is then slot 299 with the value 300, which the next check expects as the
  // only item.
  EXPECT_EQ(ReadRange(0, RR_BY_POSITION, 1, 2).items, Reals(301, 302));
  EXPECT_EQ(ReadRange(0, RR_BY_POSITION, 1000, 5).items, Reals(300, 300));
}
