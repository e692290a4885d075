// The Notification Class objects: defaults, ReadProperty and WriteProperty
// through the object-table row, the file they are loaded from and saved to,
// and the reporting's choice of recipients, with a clock and senders of the
// test's own.
#include "bacnet/notification_class.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bacnet/stack/address_cache.h"
#include "bacnet/stack/bacdcode.h"
#include "bacnet/stack/device_iface.h"
#include "bacnet/stack/tests/bacnet_test.h"
#include "bacnet/tests/property_calls.h"
#include "common/testsupport/test_env.h"

using nlohmann::json;

namespace {

constexpr const char* kFile = "/var/nvdata/config/bacnet_notclass.cfg";
// The two numbers are the BACnet error class and error code. Class 2 is "property", so these
// answers differ only in the code.
const std::string kValueOutOfRange = "error 2/37";
const std::string kInvalidArrayIndex = "error 2/42";
const std::string kInvalidDataType = "error 2/9";
const std::string kNotAnArray = "error 2/50";

using bacnet_test::Hex;

// The hexadecimal octets an encoder writes.
template <typename Encode>
std::string Encoded(Encode encode) {
  // Expected values are built with the stack's own encoders and compared octet for octet with what
  // the object answers, so a wrong tag or length fails as surely as a wrong value.
  uint8_t buffer[MAX_APDU];
  BacnetWriter w(buffer, sizeof buffer);
  encode(w);
  return Hex(buffer, w.length());
}

BACNET_BIT_STRING Bits(unsigned value, unsigned count) {
  BACNET_BIT_STRING bs;
  bitstring_init(&bs);
  // Bit 0 of value becomes the first BACnet bit. Clear bits are set explicitly too, since that is
  // what gives the string its length: Bits(0, 3) is three zero bits, not an empty string.
  for (unsigned bit = 0; bit < count; ++bit) bitstring_set_bit(&bs, bit, (value >> bit) & 1);
  return bs;
}

BACNET_TIME Time(uint8_t hour, uint8_t min, uint8_t sec, uint8_t hundredths) {
  BACNET_TIME time;
  datetime_set_time(&time, hour, min, sec, hundredths);
  return time;
}

// 192.0.2.2:47808, the MAC of the address recipients.
std::vector<uint8_t> TestMac() { return {0xC0, 0x00, 0x02, 0x02, 0xBA, 0xC0}; }

// One BACnetDestination as a client writes it.
struct Destination {
  // Bit 0 is Monday and bit 6 Sunday, so 0x7F is the whole week and 0x1F Monday to Friday.
  uint8_t valid_days = 0x7F;
  BACNET_TIME from = Time(0, 0, 0, 0);
  BACNET_TIME to = Time(23, 59, 59, 99);
  // Chooses the form of the recipient: when true only device_id is encoded, when false only net
  // and octets.
  bool device = false;
  uint32_t device_id = 0;
  uint16_t net = 0;
  std::vector<uint8_t> octets = TestMac();
  uint32_t pid = 7;
  bool confirmed = false;
  // Bit 0 is to-offnormal, bit 1 to-fault and bit 2 to-normal, the same order as the elements of
  // Priority and the bits of Ack_Required.
  uint8_t transitions = 7;
  // The lengths of the two bit strings. Seven and three are the proper ones; tests set others to
  // make a malformed destination.
  unsigned day_bits = 7;
  unsigned transition_bits = 3;
};

// The members carry no names on the wire, so their order is the format: days, from, to, recipient,
// process identifier, confirmed flag, transitions.
void Encode(BacnetWriter& w, const Destination& d) {
  encode_application_bitstring(w, Bits(d.valid_days, d.day_bits));
  encode_application_time(w, d.from);
  encode_application_time(w, d.to);
  if (d.device) {
    encode_context_object_id(w, 0, OBJECT_DEVICE, d.device_id);
  } else {
    BACNET_OCTET_STRING os;
    octetstring_init(&os, d.octets.data(), d.octets.size());
    // The recipient is a choice told apart by its context tag. Tag 0 holds the device identifier
    // directly, while tag 1 holds two values and so needs an opening and a closing tag around
    // them.
    encode_opening_tag(w, 1);
    encode_application_unsigned(w, d.net);
    encode_application_octet_string(w, os);
    encode_closing_tag(w, 1);
  }
  encode_application_unsigned(w, d.pid);
  encode_application_boolean(w, d.confirmed);
  encode_application_bitstring(w, Bits(d.transitions, d.transition_bits));
}

// The destinations simply follow one another without a frame or a count, so an empty list encodes
// to no octets. The list is captured by copy because the returned function outlives the argument.
auto ListOf(const std::vector<Destination>& list) {
  return [list](BacnetWriter& w) {
    for (const Destination& d : list) Encode(w, d);
  };
}

// One value serves for a single array element and several for a whole array, as an array is
// encoded as its elements in a row.
auto Unsigneds(std::vector<uint32_t> values) {
  return [values](BacnetWriter& w) {
    for (uint32_t v : values) encode_application_unsigned(w, v);
  };
}

auto Text(const std::string& text) {
  return [text](BacnetWriter& w) {
    BACNET_CHARACTER_STRING cs;
    characterstring_init_ansi(&cs, text);
    encode_application_character_string(w, cs);
  };
}

// What the reporting sent, through the test's hooks.
struct Sent {
  bool confirmed;
  // Set only for confirmed notifications, which are addressed by device. Unconfirmed ones leave it
  // 0 and carry an address instead.
  uint32_t device_id;
  BACNET_ADDRESS address;
  BACNET_EVENT_NOTIFICATION_DATA data;
};
// Global because the hooks are plain functions without access to the fixture. SetUp and each
// report clear it, so that a check counts only the notifications of its own report.
std::vector<Sent> g_sent;
BACNET_DATE_TIME g_now;

void Now(BACNET_DATE_TIME* now, void*) { *now = g_now; }
void Confirmed(uint32_t device_id, const BACNET_EVENT_NOTIFICATION_DATA& data, void*) {
  // The record is stored by value, so each entry keeps the process identifier and priority it had
  // at the moment of sending, whatever happens to the caller's record later.
  g_sent.push_back({true, device_id, BACNET_ADDRESS{}, data});
}
void Unconfirmed(const BACNET_ADDRESS& dest, const BACNET_EVENT_NOTIFICATION_DATA& data, void*) {
  g_sent.push_back({false, 0, dest, data});
}

class NotificationClasses : public ::testing::Test {
 protected:
  void SetUp() override {
    // A save does not succeed without this directory, so it has to exist before a test writes a
    // property.
    std::filesystem::create_directories(root_("/var/nvdata/config"));
    g_sent.clear();
    NotificationClassHooks hooks;
    hooks.current_date_time = Now;
    hooks.send_confirmed = Confirmed;
    hooks.send_unconfirmed = Unconfirmed;
    Notification_Class_Set_Hooks(&hooks);
  }
  void TearDown() override { Notification_Class_Set_Hooks(nullptr); }

  // Runs Init; what it printed.
  std::string Init() {
    // Calling this a second time in a test stands for a restart, since the classes are then loaded
    // again from the file. The capture must be closed here because googletest allows only one
    // capture of stdout at a time.
    testing::internal::CaptureStdout();
    Notification_Class_Init();
    return testing::internal::GetCapturedStdout();
  }

  // The encoded value (hexadecimal), or "error C/N".
  std::string Read(uint32_t instance, uint32_t property, uint32_t index = BACNET_ARRAY_ALL) {
    return bacnet_test::CallRead(Notification_Class_Read_Property, OBJECT_NOTIFICATION_CLASS, instance, property,
                                 index);
  }

  // "ok" or "error C/N".
  template <typename Encode>
  std::string Write(uint32_t instance, uint32_t property, Encode encode, uint32_t index = BACNET_ARRAY_ALL) {
    return bacnet_test::CallWrite(Notification_Class_Write_Property, OBJECT_NOTIFICATION_CLASS, instance, property,
                                  encode, index);
  }

  json File() const { return json::parse(root_.Read(kFile)); }
  // Gives 0 when there is no file. Two different numbers before and after a write show that a new
  // file took the place of the old one.
  ino_t Inode() const {
    struct stat st {};
    return stat(root_(kFile).c_str(), &st) == 0 ? st.st_ino : 0;
  }

  amb::testsupport::TempRoot root_;
};

}  // namespace

TEST_F(NotificationClasses, WithoutAFileEveryClassHasTheDefaults) {
  // The capture has to exist before Init runs, because the missing file is reported during the
  // load.
  amb::testsupport::LogCapture log(EAL_ZONE_ERROR);
  EXPECT_EQ(Init(), "Notification_Class_Init, count=5\n");
  EXPECT_TRUE(log.Contains("NotificationsLoadFromJsonFile: cannot open file " + root_(kFile)));
  EXPECT_EQ(Notification_Class_Count(), 5u);
  EXPECT_TRUE(Notification_Class_Valid_Instance(4));
  EXPECT_FALSE(Notification_Class_Valid_Instance(5));
  BACNET_CHARACTER_STRING name;
  ASSERT_TRUE(Notification_Class_Object_Name(4, &name));
  EXPECT_EQ(characterstring_view(name), "Notification_Class_4");
  EXPECT_FALSE(Notification_Class_Object_Name(5, &name));

  EXPECT_EQ(Read(0, PROP_OBJECT_NAME), Encoded(Text("Notification_Class_0")));
  EXPECT_EQ(Read(0, PROP_DESCRIPTION), Encoded(Text("")));
  EXPECT_EQ(Read(0, PROP_PRIORITY), Encoded(Unsigneds({255, 255, 255})));
  // Index 0 of a BACnet array is its size, here 3. The elements are 1 to 3, so 4 is the first
  // index refused.
  EXPECT_EQ(Read(0, PROP_PRIORITY, 0), Encoded(Unsigneds({3})));
  EXPECT_EQ(Read(0, PROP_PRIORITY, 3), Encoded(Unsigneds({255})));
  EXPECT_EQ(Read(0, PROP_PRIORITY, 4), kInvalidArrayIndex);
  EXPECT_EQ(Read(0, PROP_ACK_REQUIRED), Encoded([](BacnetWriter& w) { encode_application_bitstring(w, Bits(0, 3)); }));
  // An empty string is a successful answer without data. A refusal would read "error C/N".
  EXPECT_EQ(Read(0, PROP_RECIPIENT_LIST), "");
  EXPECT_EQ(Read(3, PROP_NOTIFICATION_CLASS), Encoded(Unsigneds({3})));
  EXPECT_EQ(Read(3, PROP_OBJECT_IDENTIFIER),
            Encoded([](BacnetWriter& w) { encode_application_object_id(w, OBJECT_NOTIFICATION_CLASS, 3); }));
  // 0x91 is application tag 9, enumerated, with a length of one octet; 0x0F is 15, the
  // Notification Class object type.
  EXPECT_EQ(Read(0, PROP_OBJECT_TYPE), "91 0F");
  EXPECT_EQ(Read(0, PROP_OBJECT_NAME, 1), kNotAnArray);
  EXPECT_EQ(Read(0, PROP_PRESENT_VALUE), "error 2/32");
  // Nothing is written until a client writes.
  EXPECT_FALSE(std::filesystem::exists(root_(kFile)));
}

TEST_F(NotificationClasses, RecipientListIsWrittenReadBackAndSaved) {
  Init();
  // This first write creates the file, so that the next write has one to replace and its inode can
  // be compared.
  ASSERT_EQ(Write(0, PROP_DESCRIPTION, Text("rack")), "ok");
  const ino_t before = Inode();
  ASSERT_NE(before, 0u);

  const Destination address;
  EXPECT_EQ(Write(0, PROP_RECIPIENT_LIST, ListOf({address})), "ok");
  EXPECT_EQ(Read(0, PROP_RECIPIENT_LIST), Encoded(ListOf({address})));
  // The file is replaced, not rewritten in place.
  EXPECT_NE(Inode(), before);
  // The confirmed flag is false and therefore absent from the saved form. The address is the MAC
  // length 6, the six octets, then network 0 and address length 0.
  const json expected = json::parse(R"([{"FromTime": [0, 0, 0, 0], "PID": 7,
      "Recipient": {"Address": [6, 192, 0, 2, 2, 186, 192, 0, 0]}, "ToTime": [23, 59, 59, 99],
      "Transitions": 7, "ValidDays": 127}])");
  const json file = File();
  ASSERT_EQ(file.size(), 5u);
  EXPECT_EQ(file[0]["RecipientList"], expected);
  EXPECT_EQ(file[0]["Description"], "rack");
  // A class without recipients is saved with null, not with an empty array.
  EXPECT_TRUE(file[1]["RecipientList"].is_null());

  // Ten of every kind are taken and come back in order; an eleventh is
  // refused and the list stays.
  std::vector<Destination> ten(10);
  // The remainder of i by 3 picks the kind: 0 is a local address, 1 a device (entries 1, 4 and 7)
  // and 2 a one-octet address on network 5 (entries 2, 5 and 8).
  for (unsigned i = 0; i < ten.size(); ++i) {
    ten[i].pid = i;
    ten[i].confirmed = i % 2;
    ten[i].device = i % 3 == 1;
    ten[i].device_id = 1000 + i;
    // This has to come last, as it replaces the whole entry, including the confirmed flag and the
    // device settings made just above.
    if (i % 3 == 2) ten[i] = Destination{.net = 5, .octets = {0x0A}, .pid = i, .transitions = 2};
  }
  EXPECT_EQ(Write(0, PROP_RECIPIENT_LIST, ListOf(ten)), "ok");
  const std::string listed = Read(0, PROP_RECIPIENT_LIST);
  EXPECT_EQ(listed, Encoded(ListOf(ten)));
  EXPECT_EQ(File()[0]["RecipientList"].size(), 10u);
  std::vector<Destination> eleven = ten;
  eleven.push_back(address);
  // Class 3 is "resources": the list is refused for lack of room, not for a bad value.
  EXPECT_EQ(Write(0, PROP_RECIPIENT_LIST, ListOf(eleven)), "error 3/20");
  EXPECT_EQ(Read(0, PROP_RECIPIENT_LIST), listed);

  // Bad destinations leave the list as it was.
  const struct {
    Destination d;
    std::string answer;
  } bad[] = {
      {Destination{.octets = {1, 2, 3, 4, 5, 6, 7, 8}}, kValueOutOfRange},  // more than the record's 7 octets
      {Destination{.day_bits = 6}, "error 2/0"},
      {Destination{.transition_bits = 2}, "error 2/0"},
  };
  // A good destination goes first each time, so a list that was taken up to the faulty entry would
  // differ from the ten that must still be there.
  for (const auto& b : bad) EXPECT_EQ(Write(0, PROP_RECIPIENT_LIST, ListOf({address, b.d})), b.answer);
  EXPECT_EQ(Write(0, PROP_RECIPIENT_LIST,
                  [&](BacnetWriter& w) {
                    Encode(w, address);
                    encode_application_bitstring(w, Bits(0x7F, 7));
                    encode_application_unsigned(w, 8);  // a Time expected
                  }),
            kInvalidDataType);
  EXPECT_EQ(Read(0, PROP_RECIPIENT_LIST), listed);
  EXPECT_EQ(Write(0, PROP_RECIPIENT_LIST, ListOf({address}), 1), kNotAnArray);

  // No data clears the list.
  EXPECT_EQ(Write(0, PROP_RECIPIENT_LIST, [](BacnetWriter&) {}), "ok");
  // Writing no octets is a valid empty list and not an error.
  EXPECT_EQ(Read(0, PROP_RECIPIENT_LIST), "");
}

TEST_F(NotificationClasses, PriorityWrites) {
  Init();
  EXPECT_EQ(Write(1, PROP_PRIORITY, Unsigneds({7}), 2), "ok");
  // Index 2 is the to-fault priority; its neighbours keep the default 255.
  EXPECT_EQ(Read(1, PROP_PRIORITY), Encoded(Unsigneds({255, 7, 255})));
  EXPECT_EQ(File()[1]["Priority"], json::parse("[255, 7, 255]"));

  // The file's text is kept to show that a refused write does not save anything, which the values
  // alone would not tell.
  const std::string file = root_.Read(kFile);
  const struct {
    std::vector<uint32_t> values;
    uint32_t index;
    std::string answer;
  } refused[] = {
      {{1}, 0, kInvalidArrayIndex},
      {{1}, 4, kInvalidArrayIndex},
      {{1, 2}, BACNET_ARRAY_ALL, kValueOutOfRange},
      {{1, 2, 3, 4}, BACNET_ARRAY_ALL, kValueOutOfRange},
  };
  for (const auto& r : refused) EXPECT_EQ(Write(1, PROP_PRIORITY, Unsigneds(r.values), r.index), r.answer);
  // The third value has the wrong type after two good ones. The array is refused as a whole, so 1
  // and 2 must not remain, and the answer is the one for a wrong number of values.
  EXPECT_EQ(Write(1, PROP_PRIORITY,
                  [](BacnetWriter& w) {
                    encode_application_unsigned(w, 1);
                    encode_application_unsigned(w, 2);
                    encode_application_real(w, 3);
                  }),
            kValueOutOfRange);
  // Here the very first value has the wrong type, and that gives the data type error.
  EXPECT_EQ(Write(1, PROP_PRIORITY, [](BacnetWriter& w) { encode_application_signed(w, 1); }), kInvalidDataType);
  EXPECT_EQ(Read(1, PROP_PRIORITY), Encoded(Unsigneds({255, 7, 255})));
  EXPECT_EQ(root_.Read(kFile), file);

  // Without an index: the three priorities in order, each its low octet.
  EXPECT_EQ(Write(1, PROP_PRIORITY, Unsigneds({1, 2, 259})), "ok");
  // 259 is 256 + 3, so its low octet is 3.
  EXPECT_EQ(Read(1, PROP_PRIORITY), Encoded(Unsigneds({1, 2, 3})));

  // Other properties.
  EXPECT_EQ(Write(1, PROP_OBJECT_NAME, Text("alarms"), 1), kNotAnArray);
  EXPECT_EQ(Write(1, PROP_OBJECT_NAME, Text("alarms")), "ok");
  EXPECT_EQ(Read(1, PROP_OBJECT_NAME), Encoded(Text("alarms")));
  EXPECT_EQ(Write(1, PROP_OBJECT_NAME, Unsigneds({1})), kInvalidDataType);
  // The property can be read, yet a write to it is answered as an unknown property.
  EXPECT_EQ(Write(1, PROP_NOTIFICATION_CLASS, Unsigneds({1})), "error 2/32");
  EXPECT_EQ(Write(1, PROP_OBJECT_IDENTIFIER, Unsigneds({1})), "error 2/32");
}

TEST_F(NotificationClasses, AckRequiredSurvivesARestart) {
  Init();
  const auto bits = [](unsigned value, unsigned count) {
    return [=](BacnetWriter& w) { encode_application_bitstring(w, Bits(value, count)); };
  };
  // With a count of 2 only the two low bits of 0b110 are sent. It is the length that is refused,
  // since three bits are required.
  EXPECT_EQ(Write(2, PROP_ACK_REQUIRED, bits(0b110, 2)), kValueOutOfRange);
  EXPECT_EQ(Write(2, PROP_ACK_REQUIRED, bits(0b110, 3)), "ok");  // to-fault and to-normal
  EXPECT_EQ(Read(2, PROP_ACK_REQUIRED), Encoded(bits(0b110, 3)));
  // The boolean is true although the to-offnormal bit is clear, so it cannot carry the exact bits;
  // the file holds those separately as AckRequiredBits.
  EXPECT_EQ(File()[2]["AckRequired"], true);

  Init();
  // Loading from the boolean alone would give to-offnormal. Getting 0b110 back shows that the
  // saved bits take precedence over it.
  EXPECT_EQ(Read(2, PROP_ACK_REQUIRED), Encoded(bits(0b110, 3)));
  EXPECT_EQ(Read(1, PROP_ACK_REQUIRED), Encoded(bits(0, 3)));
}

TEST_F(NotificationClasses, FileClassesLoadInOrderAndBadOnesAreSkipped) {
  // Entries two to four each fail for a different reason: a recipient without FromTime, an
  // AckRequired that is text, and an entry that is no object. The first and the last are good.
  root_.Write(kFile, R"([
    {"Name": "first", "Priority": [10, 20], "AckRequired": true,
     "RecipientList": [{"FromTime": [8, 0, 0, 0], "ToTime": [17, 0, 0, 0], "Recipient": {"Device": 77},
                        "ValidDays": 31.9, "ConfirmedNotify": true},
                       {"FromTime": [0, 0, 0, 0], "ToTime": [1, 0, 0, 0], "Recipient": null},
                       {"FromTime": [0, 0, 0, 0], "ToTime": [1, 0, 0, 0], "Recipient": {"Device": 78}}]},
    {"Name": "bad", "RecipientList": [{"ToTime": [1, 0, 0, 0], "Recipient": null}]},
    {"Description": "second", "AckRequired": "yes"},
    "not a class",
    {"Description": "third"}
  ])");
  amb::testsupport::LogCapture log(EAL_ZONE_ERROR);
  Init();
  // All three messages name #1, because a failed entry does not use up an index.
  EXPECT_EQ(log.Count("NotificationsLoadFromJsonFile: exception loading Notification Class #1 from file"), 3);
  EXPECT_TRUE(log.Contains("type must be boolean, but is string"));

  EXPECT_EQ(Read(0, PROP_OBJECT_NAME), Encoded(Text("first")));
  // The file gives two priorities and the third becomes 0, not the 255 a class has when there is
  // no file.
  EXPECT_EQ(Read(0, PROP_PRIORITY), Encoded(Unsigneds({10, 20, 0})));
  // An old file's "AckRequired" alone stands for to-offnormal.
  EXPECT_EQ(Read(0, PROP_ACK_REQUIRED), Encoded([](BacnetWriter& w) { encode_application_bitstring(w, Bits(1, 3)); }));
  // The slot without a recipient is skipped over BACnet; the one after it
  // still reads.
  Destination first{.valid_days = 31,
                    .from = Time(8, 0, 0, 0),
                    .to = Time(17, 0, 0, 0),
                    .device = true,
                    .device_id = 77,
                    .pid = 0,
                    .confirmed = true,
                    .transitions = 0};
  Destination third{
      .valid_days = 0, .to = Time(1, 0, 0, 0), .device = true, .device_id = 78, .pid = 0, .transitions = 0};
  // ValidDays 31.9 loses its fraction and becomes 31. Members the file leaves out, such as the
  // process identifier and the transitions, read as 0.
  EXPECT_EQ(Read(0, PROP_RECIPIENT_LIST), Encoded(ListOf({first, third})));
  // The bad classes gave their index to the next good one, which takes the
  // default name of that index.
  EXPECT_EQ(Read(1, PROP_OBJECT_NAME), Encoded(Text("Notification_Class_1")));
  EXPECT_EQ(Read(1, PROP_DESCRIPTION), Encoded(Text("third")));
  // Classes the file does not hold stay all zero.
  EXPECT_EQ(Read(2, PROP_OBJECT_NAME), Encoded(Text("")));
  EXPECT_EQ(Read(4, PROP_PRIORITY), Encoded(Unsigneds({0, 0, 0})));

  // A save writes the list up to the empty slot, and every class.
  ASSERT_EQ(Write(4, PROP_DESCRIPTION, Text("x")), "ok");
  const json file = File();
  ASSERT_EQ(file.size(), 5u);
  // The list in the file ends at the slot without a recipient, so device 78 is not saved although
  // it was still readable over BACnet. The zero process identifier and transitions are left out.
  EXPECT_EQ(file[0]["RecipientList"],
            json::parse(R"([{"ConfirmedNotify": true, "FromTime": [8, 0, 0, 0], "Recipient": {"Device": 77},
                             "ToTime": [17, 0, 0, 0], "ValidDays": 31}])"));
  EXPECT_EQ(file[0]["AckRequiredBits"], 1);

  // A file that is no JSON gives the defaults.
  root_.Write(kFile, "[{");
  Init();
  EXPECT_TRUE(log.Contains("NotificationsLoadFromJsonFile: exception loading JSON from file " + root_(kFile)));
  EXPECT_EQ(Read(0, PROP_OBJECT_NAME), Encoded(Text("Notification_Class_0")));
}

TEST_F(NotificationClasses, SaveFailureIsLoggedAndTheWriteStands) {
  Init();
  // Removing the directory after Init leaves the classes loaded but makes opening the file for the
  // save fail.
  std::filesystem::remove_all(root_("/var/nvdata/config"));
  amb::testsupport::LogCapture log(EAL_ZONE_ERROR);
  EXPECT_EQ(Write(0, PROP_OBJECT_NAME, Text("kept")), "ok");
  EXPECT_TRUE(log.Contains("NotificationsSaveToJsonFile: cannot open file " + root_(kFile)));
  EXPECT_EQ(Read(0, PROP_OBJECT_NAME), Encoded(Text("kept")));
}

TEST_F(NotificationClasses, ReportingPicksRecipientsByDayTimeAndTransition) {
  Init();
  // Three different priorities make visible which transition was picked: 10 for to-offnormal, 20
  // for to-fault and 30 for to-normal.
  ASSERT_EQ(Write(0, PROP_PRIORITY, Unsigneds({10, 20, 30})), "ok");
  ASSERT_EQ(Write(0, PROP_ACK_REQUIRED, [](BacnetWriter& w) { encode_application_bitstring(w, Bits(0b010, 3)); }),
            "ok");
  Destination office{
      .valid_days = 0x1F, .from = Time(8, 0, 0, 0), .to = Time(17, 0, 0, 0), .pid = 1, .transitions = 0b101};
  Destination night{.valid_days = 0x7F, .from = Time(22, 0, 0, 0), .to = Time(6, 0, 0, 0), .pid = 2};
  // The MAC differs from the others in its fourth octet, so the checks can tell from the address
  // alone who was reached.
  Destination faults{.octets = {10, 0, 0, 9, 0xBA, 0xC0}, .pid = 3, .transitions = 0b010};
  Destination others{.octets = {10, 0, 0, 8, 0xBA, 0xC0}, .pid = 4, .transitions = 0b101};
  ASSERT_EQ(Write(0, PROP_RECIPIENT_LIST, ListOf({office, night, faults, others})), "ok");

  // Sets the clock, reports one event and returns the process identifiers in the order of sending.
  // The record is returned as well, because the reporting writes the priority, the acknowledgement
  // flag and sometimes the initiating object into it.
  const auto report = [](uint32_t notification_class, uint8_t to_state, uint16_t year, uint8_t month, uint8_t day,
                         BACNET_TIME time) {
    datetime_set_date(&g_now.date, year, month, day);
    g_now.time = time;
    g_sent.clear();
    BACNET_EVENT_NOTIFICATION_DATA data;
    data.notificationClass = notification_class;
    data.toState = to_state;
    data.initiatingObjectIdentifier = BACNET_OBJECT_ID{OBJECT_ANALOG_INPUT, 9};
    Notification_Class_common_reporting_function(&data);
    std::vector<uint32_t> pids;
    for (const Sent& s : g_sent) pids.push_back(s.data.processIdentifier);
    return std::make_pair(pids, data);
  };
  using Pids = std::vector<uint32_t>;
  // 2024-05-03 is a Friday.
  EXPECT_EQ(report(0, EVENT_STATE_OFFNORMAL, 2024, 5, 3, Time(17, 0, 0, 0)).first, (Pids{1, 4}));
  // The end of the window is inclusive, so 17:00:00 still reached the office and one second later
  // does not.
  EXPECT_EQ(report(0, EVENT_STATE_OFFNORMAL, 2024, 5, 3, Time(17, 0, 1, 0)).first, Pids{4});
  // High limit counts as to-offnormal, and the start of the window is inclusive too.
  EXPECT_EQ(report(0, EVENT_STATE_HIGH_LIMIT, 2024, 5, 3, Time(8, 0, 0, 0)).first, (Pids{1, 4}));
  // The office takes to-normal and noon is inside its hours, so only the missing Saturday bit in
  // 0x1F keeps it out.
  EXPECT_EQ(report(0, EVENT_STATE_NORMAL, 2024, 5, 4, Time(12, 0, 0, 0)).first, Pids{4});  // Saturday
  // A window that ends before it starts takes nothing, at any hour.
  for (uint8_t hour : {0, 3, 6, 22, 23}) {
    // The hours lie on both sides of midnight, including the two ends of the window, 22:00 and
    // 06:00.
    const Pids pids = report(0, EVENT_STATE_LOW_LIMIT, 2024, 5, 1, Time(hour, 0, 0, 0)).first;
    EXPECT_EQ(std::count(pids.begin(), pids.end(), 2u), 0) << int(hour);
  }

  // A fault reaches only the destination that takes faults, with the
  // to-fault priority and acknowledgement, from the Device.
  const auto [pids, data] = report(0, EVENT_STATE_FAULT, 2024, 5, 3, Time(12, 0, 0, 0));
  EXPECT_EQ(pids, Pids{3});
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_FALSE(g_sent[0].confirmed);
  EXPECT_EQ(g_sent[0].address.mac_len, 6);
  EXPECT_EQ(g_sent[0].address.mac[3], 9);
  EXPECT_EQ(g_sent[0].data.priority, 20);
  EXPECT_TRUE(g_sent[0].data.ackRequired);
  EXPECT_EQ(data.initiatingObjectIdentifier.type, OBJECT_DEVICE);
  EXPECT_EQ(data.initiatingObjectIdentifier.instance, Device_Object_Instance_Number());
  EXPECT_EQ(report(0, EVENT_STATE_NORMAL, 2024, 5, 3, Time(12, 0, 0, 0)).second.priority, 30);
  // Ack_Required has only the to-fault bit set, so a return to normal needs no acknowledgement.
  EXPECT_FALSE(report(0, EVENT_STATE_NORMAL, 2024, 5, 3, Time(12, 0, 0, 0)).second.ackRequired);

  // A class not below the count: nothing sent, the record untouched.
  const auto none = report(5, EVENT_STATE_FAULT, 2024, 5, 3, Time(12, 0, 0, 0));
  EXPECT_TRUE(none.first.empty());
  EXPECT_EQ(none.second.initiatingObjectIdentifier.type, OBJECT_ANALOG_INPUT);
  // The priority is still the 0 of the fresh record, which shows that the reporting returned
  // before filling it in.
  EXPECT_EQ(none.second.priority, 0);
}

TEST_F(NotificationClasses, ReportingReachesDevicesThroughTheAddressCache) {
  Init();
  BACNET_ADDRESS bound;
  BACNET_ADDRESS other;
  ASSERT_TRUE(address_parse_bip("192.0.2.44:47808", &bound));
  ASSERT_TRUE(address_parse_bip("192.0.2.45:47808", &other));
  // A confirmed notification is sent to a device number, so an address recipient must first be
  // found in the address cache. Until its address is bound, nothing goes out for it.
  Destination to_address{
      .octets = std::vector<uint8_t>(bound.mac, bound.mac + bound.mac_len), .pid = 1, .confirmed = true};
  Destination confirmed{.device = true, .device_id = 4101, .pid = 2, .confirmed = true};
  // The opposite case: an unconfirmed notification is sent to an address, so the device number
  // must be resolved through the cache.
  Destination unconfirmed{.device = true, .device_id = 4102, .pid = 3};
  ASSERT_EQ(Write(1, PROP_RECIPIENT_LIST, ListOf({to_address, confirmed, unconfirmed})), "ok");
  datetime_set_date(&g_now.date, 2024, 5, 3);
  g_now.time = Time(12, 0, 0, 0);

  const auto report = [] {
    g_sent.clear();
    BACNET_EVENT_NOTIFICATION_DATA data;
    data.notificationClass = 1;
    data.toState = EVENT_STATE_OFFNORMAL;
    Notification_Class_common_reporting_function(&data);
  };
  // Unknown devices: the confirmed one goes to the stack (which binds it);
  // the other two need the cache.
  report();
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_TRUE(g_sent[0].confirmed);
  EXPECT_EQ(g_sent[0].device_id, 4101u);

  ASSERT_TRUE(address_add(4100, MAX_APDU, bound));
  // Device 4101 is deliberately not added, since its confirmed notification goes out without a
  // cache entry.
  ASSERT_TRUE(address_add(4102, MAX_APDU, other));
  report();
  ASSERT_EQ(g_sent.size(), 3u);
  EXPECT_TRUE(g_sent[0].confirmed);
  // The recipient was given only as an address; 4100 is the device the cache has bound to it.
  EXPECT_EQ(g_sent[0].device_id, 4100u);
  EXPECT_EQ(g_sent[0].data.processIdentifier, 1u);
  EXPECT_FALSE(g_sent[2].confirmed);
  EXPECT_TRUE(bacnet_address_same(g_sent[2].address, other));
  EXPECT_EQ(g_sent[2].data.processIdentifier, 3u);
  // The cache is not part of the fixture and would keep these entries for later tests. 4101 is
  // removed as well, although the test did not add it.
  address_remove_device(4100);
  address_remove_device(4102);
  address_remove_device(4101);
}
