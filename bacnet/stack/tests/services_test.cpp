// The application layer without a network: the service requests' decoders
// on complete, cut, over-long and wrongly tagged input; the answers'
// layouts; the validators of written values; the object table's dispatch;
// the address cache; the communication state; the services announced.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "bacnet/stack/address_cache.h"
#include "bacnet/stack/communication_control.h"
#include "bacnet/stack/i_have.h"
#include "bacnet/stack/object_table.h"
#include "bacnet/stack/reinitialize_device.h"
#include "bacnet/stack/tests/bacnet_test.h"
#include "bacnet/stack/who_has.h"
#include "bacnet/stack/write_property_multiple.h"
#include "bacnet/tests/testdev/test_objects.h"

namespace {

using bacnet_test::Bytes;
using bacnet_test::Hex;

// What a decoder made of `hex`: "ok", or "reject N" with the reason.
template <typename Data>
std::string Outcome(const std::string& hex, bool (*decode)(RequestReader&, Data*), Data* data) {
  // The vector has to outlive the reader, which walks its octets by pointer while `decode` runs.
  const std::vector<uint8_t> octets = Bytes(hex);
  RequestReader in(octets.data(), octets.size());
  const bool ok = decode(in, data);
  // The return value and the reader's own state must agree, so a decoder that gives up without
  // failing the reader is caught here. EXPECT lets the outcome still be returned and compared with
  // the row.
  EXPECT_EQ(ok, in.ok()) << hex;
  // The reason is the BACnet reject code: 1 buffer-overflow, 4 invalid-tag, 5
  // missing-required-parameter, 6 parameter-out-of-range, 7 too-many-arguments.
  return ok ? "ok" : "reject " + std::to_string(in.reject_reason());
}

// Device 1234 and analog input 1 as context tag 0.
const std::string kDevice = "0C 02 00 04 D2 ";
// 0C is context tag 0 with four octets to follow. The object type fills their top 10 bits and the
// instance the low 22: 02 00 04 D2 is type 8, instance 0x4D2 = 1234, while analog input is type 0
// and leaves just its instance. The trailing space keeps the octets apart when a row appends more.
const std::string kInput = "0C 00 00 00 01 ";

// The rows start from a valid request and break one thing at a time, so each reason is tied to one
// fault. Lengths sit in the low bits of the tag octet: 19 4D is tag 1 with one octet, 77, and 1A
// 27 0F is tag 1 with two, 0x270F = 9999.
TEST(BacnetRequests, ReadPropertyIsDecodedWithinItsApduAndRefusedWithTheReasonOfItsFault) {
  struct Case {
    std::string hex, outcome;
    // A row that sends no tag 2 expects BACNET_ARRAY_ALL, the mark of a request for the whole
    // property.
    uint32_t property = 0, index = BACNET_ARRAY_ALL;
  } cases[] = {
      {kDevice + "19 4D", "ok", 77},
      {kDevice + "19 4C 29 03", "ok", 76, 3},
      {kDevice + "1A 27 0F", "ok", 9999},
      {"", "reject 5"},                               // nothing: missing
      {"0C 02 00", "reject 5"},                       // cut inside the object identifier
      {kDevice, "reject 5"},                          // no property
      {kDevice + "19", "reject 5"},                   // property cut
      {kDevice + "1D FF FF FF FF FF", "reject 5"},    // a length past the APDU
      {"1C 02 00 04 D2 19 4D", "reject 4"},           // tag 1 where 0 is due
      {"0B 02 00 04 19 4D", "reject 4"},              // identifier of 3 octets
      {kDevice + "F9 FF 4D", "reject 4"},             // reserved tag number
      {kDevice + "19 4D 29 03 00", "reject 7"},       // octets after the last parameter
      {kDevice + "19 4D 39 03", "reject 7"},          // a parameter the service has not
  };
  for (const Case& c : cases) {
    // A fresh record for each row keeps an index decoded earlier from passing for this row's
    // result.
    BACNET_READ_PROPERTY_DATA rp;
    EXPECT_EQ(Outcome(c.hex, rp_decode_service_request, &rp), c.outcome) << c.hex;
    // The fields are compared after a success only; what a refused request leaves in the record is
    // not specified here.
    if (c.outcome != "ok") continue;
    EXPECT_EQ(rp.object_type, OBJECT_DEVICE);
    EXPECT_EQ(rp.object_instance, 1234u);
    EXPECT_EQ(rp.object_property, c.property);
    EXPECT_EQ(rp.array_index, c.index);
  }
}

// The decoder checks that the tags around and inside the value balance, but leaves the value's
// type, emptiness and priority range to the object. The value is thus compared as raw octets,
// without the enclosing 3E and 3F.
TEST(BacnetRequests, WritePropertyKeepsTheValueOctetsAndThePriorityAsSent) {
  // 19 55 is property 85 in tag 1, 3E and 3F open and close tag 3, and 44 announces a Real of four
  // octets, 42 28 00 00.
  const std::string value = "19 55 3E 44 42 28 00 00 3F";  // Present_Value, Real 42
  struct Case {
    std::string hex, outcome, value = "44 42 28 00 00";
    // A request without tag 4 gets 16, the lowest BACnet priority.
    int priority = 16;
    uint32_t index = BACNET_ARRAY_ALL;
  } cases[] = {
      {kInput + value, "ok"},
      {kInput + value + " 49 08", "ok", "44 42 28 00 00", 8},
      {kInput + value + " 49 00", "ok", "44 42 28 00 00", 0},    // unchecked: the object answers
      {kInput + value + " 49 11", "ok", "44 42 28 00 00", 17},
      {kInput + "19 55 29 02 3E 44 42 28 00 00 3F", "ok", "44 42 28 00 00", 16, 2},
      {kInput + "19 55 3E 0E 21 01 0F 3F", "ok", "0E 21 01 0F"},   // a constructed value
      {kInput + "19 55 3E 3F", "ok", ""},                          // empty: the object's to refuse
      {kInput + value + " 4A 01 00", "reject 6"},                  // priority past an octet
      {kInput + "19 55 3E 44 42 28 00 00", "reject 5"},            // no closing tag
      {kInput + "19 55 3E 44 42 28", "reject 5"},                  // value cut
      {kInput + "19 55 3E 44 42 28 00 00 4F", "reject 4"},         // closed by another tag
      {kInput + "19 55 3E 0E 21 01 1F 3F", "reject 4"},            // nested tags crossed
      {kInput + "19 55", "reject 5"},                              // no value
      {kInput + value + " 49 08 00", "reject 7"},
  };
  // The largest datagram's APDU holds a value a little longer than the
  // record's MAX_APDU octets: refused, never copied past it.
  for (const auto& [content, outcome] : {std::pair<size_t, std::string>{1472, "ok"}, {1473, "reject 1"}}) {
    // 65 FE and two length octets head an octet string with a 16-bit length, so 1472 gives 65 FE
    // 05 C0. With these four octets the value takes 1476, which just fits the record; 1473 makes
    // it 1477 and must be refused as a buffer overflow.
    char header[32];
    snprintf(header, sizeof header, "65 FE %02zX %02zX", content >> 8, content & 0xFF);
    std::string hex = kInput + "19 55 3E " + header;
    for (size_t i = 0; i < content; ++i) hex += " 00";
    BACNET_WRITE_PROPERTY_DATA wp;
    EXPECT_EQ(Outcome(hex + " 3F", wp_decode_service_request, &wp), outcome) << content;
  }
  for (const Case& c : cases) {
    BACNET_WRITE_PROPERTY_DATA wp;
    EXPECT_EQ(Outcome(c.hex, wp_decode_service_request, &wp), c.outcome) << c.hex;
    if (c.outcome != "ok") continue;
    // The comparison covers the recorded length too: the empty value must give length 0, and the
    // constructed one must keep its inner 0E and 0F.
    EXPECT_EQ(Hex(wp.application_data, wp.application_data_len), c.value) << c.hex;
    EXPECT_EQ(wp.priority, c.priority) << c.hex;
    EXPECT_EQ(wp.array_index, c.index) << c.hex;
  }
}

// The opening tag picks the range kind: 3 by position, 6 by sequence number, 7 by time. A request
// that ends after the property reads everything. Inside the range the reference comes first and a
// signed count second, so 31 FE is -2, a range reaching backwards.
TEST(BacnetRequests, ReadRangeTakesEachRangeKindOrNone) {
  // 19 1E is property 30, Device_Address_Binding, in context tag 1.
  const std::string binding = kDevice + "19 1E ";
  struct Case {
    std::string hex, outcome;
    uint8_t type = RR_READ_ALL;
    int32_t count = 0;
  } cases[] = {
      {binding, "ok", RR_READ_ALL},
      {binding + "3E 21 01 31 05 3F", "ok", RR_BY_POSITION, 5},
      {binding + "6E 21 0A 31 FE 6F", "ok", RR_BY_SEQUENCE, -2},
      {binding + "7E A4 7C 06 01 FF B4 0C 00 00 00 31 03 7F", "ok", RR_BY_TIME, 3},
      {binding + "3E 21 01 3F", "reject 4"},         // no count
      {binding + "3E 21 01 31", "reject 5"},         // count cut
      {binding + "4E 21 01 31 05 4F", "reject 4"},   // a range kind the standard dropped
      {binding + "3E 21 01 31 05 3F 00", "reject 7"},
  };
  for (const Case& c : cases) {
    BACNET_READ_RANGE_DATA rr;
    EXPECT_EQ(Outcome(c.hex, rr_decode_service_request, &rr), c.outcome) << c.hex;
    if (c.outcome != "ok") continue;
    EXPECT_EQ(rr.object_property, PROP_DEVICE_ADDRESS_BINDING);
    EXPECT_EQ(rr.request_type, c.type) << c.hex;
    EXPECT_EQ(rr.count, c.count) << c.hex;
  }
  // The table compares only kind and count, so the references are checked here. ASSERT stops the
  // test on a failed decode, after which the reference fields would mean nothing.
  BACNET_READ_RANGE_DATA rr;
  ASSERT_EQ(Outcome(binding + "6E 21 0A 31 FE 6F", rr_decode_service_request, &rr), "ok");
  EXPECT_EQ(rr.ref_sequence, 10u);
  ASSERT_EQ(Outcome(binding + "7E A4 7C 06 01 FF B4 0C 00 00 00 31 03 7F", rr_decode_service_request, &rr), "ok");
  // Date octets count years from 1900: 7C is 124, hence 2024. The FF in the weekday's place means
  // unspecified and must not get the date refused.
  EXPECT_EQ(rr.ref_time.date.year, 2024);
  EXPECT_EQ(rr.ref_time.time.hour, 12);
}

// Both decoders pass undefined states through, since refusing them is left to the code that acts
// on them. A foreign tag in the password's place gets reason 4 here, whereas ReadProperty gives 7
// for one in the index's place.
TEST(BacnetRequests, ReinitializeDeviceAndCommunicationControlPassStateAndPasswordOn) {
  // The low bits of 1D say that the length follows in its own octet. It is 7 because the character
  // set octet 00 counts along with the six letters.
  const std::string secret = "1D 07 00 73 65 63 72 65 74";  // context 1, "secret"
  struct RdCase {
    std::string hex, outcome;
    uint32_t state = 0;
    std::string password = "";
  } rd_cases[] = {
      {"09 01", "ok", 1, ""},
      {"09 00 " + secret, "ok", 0, "secret"},
      {"09 07", "ok", 7, ""},  // a state the device does not know: Device_Reinitialize's
      {"", "reject 5"},
      {"19 01", "reject 4"},
      {"09 01 1D 07 00 73", "reject 5"},
      {"09 01 29 01", "reject 4"},
  };
  for (const RdCase& c : rd_cases) {
    BACNET_REINITIALIZE_DEVICE_DATA rd;
    EXPECT_EQ(Outcome(c.hex, rd_decode_service_request, &rd), c.outcome) << c.hex;
    if (c.outcome != "ok") continue;
    EXPECT_EQ(rd.state, c.state);
    EXPECT_EQ(characterstring_view(rd.password), c.password);
  }
  struct DccCase {
    std::string hex, outcome;
    // The record holds 16 bits of minutes. 0B 01 00 00 carries 0x010000 = 65536, which would wrap
    // to 0, the value that stands for no time limit, so it has to be rejected rather than cut
    // down.
    uint16_t minutes = 0;
    uint32_t state = 0;
  } dcc_cases[] = {
      {"09 01 19 01", "ok", 1, COMMUNICATION_DISABLE},
      {"19 00", "ok", 0, COMMUNICATION_ENABLE},
      {"09 05 19 02 2D 07 00 73 65 63 72 65 74", "ok", 5, COMMUNICATION_DISABLE_INITIATION},
      {"19 03", "ok", 0, 3},  // the handler rejects it
      {"0B 01 00 00 19 01", "reject 6"},  // 65536 minutes
      {"09 01", "reject 5"},
  };
  // The optional minutes come first in tag 0, the state in tag 1, and an optional password in tag
  // 2. The third row carries a password to show that it is accepted after the state; its text is
  // not compared.
  for (const DccCase& c : dcc_cases) {
    BACNET_DCC_DATA dcc;
    EXPECT_EQ(Outcome(c.hex, dcc_decode_service_request, &dcc), c.outcome) << c.hex;
    if (c.outcome != "ok") continue;
    EXPECT_EQ(dcc.time_duration, c.minutes);
    EXPECT_EQ(dcc.enable_disable, c.state);
  }
}

// Who-Has is unconfirmed and gets no Reject, so this decoder takes plain octets and reports just
// true or false. The limits must come as a pair, ahead of the identifier (tag 2) or the name (tag
// 3).
TEST(BacnetRequests, WhoHasNamesAnObjectByIdentifierOrNameWithBothLimitsOrNone) {
  const std::string name = "3D 05 00 41 49 5F 31";  // "AI_1"
  struct Case {
    std::string hex;
    bool ok;
    // -1 stands for a request without limits, which instance 0 could not do because it is a valid
    // limit. In the row past the range, 1B 40 00 00 is 0x400000 = 4194304, one more than 22 bits
    // hold.
    int32_t low = -1;
  } cases[] = {
      {name, true},
      {"2C 00 00 00 01", true},
      {"09 01 1A 04 D2 " + name, true, 1},
      {"09 01 " + name, false},  // one limit alone
      {"09 01 1B 40 00 00 " + name, false},  // a limit past 4194303
      {"", false},
      {"2C 00 00 00 01 00", false},
      {"3D 05 00 41 49", false},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> octets = Bytes(c.hex);
    BACNET_WHO_HAS_DATA data;
    EXPECT_EQ(whohas_decode_service_request(octets.data(), octets.size(), &data), c.ok) << c.hex;
    if (c.ok) {
      EXPECT_EQ(data.low_limit, c.low) << c.hex;
    }
  }
}

TEST(BacnetAnswers, EachAnswerHasItsLayout) {
  uint8_t buffer[MAX_APDU];
  // Each call starts a new writer at the front of the shared buffer and returns the octets as
  // text, so an earlier result survives the next encoding. An answer that did not fit shows up as
  // "failed" instead of as a cut layout.
  const auto encoded = [&](const std::function<void(BacnetWriter&)>& encode) {
    BacnetWriter w(buffer, sizeof buffer);
    encode(w);
    return w.ok() ? Hex(buffer, w.length()) : "failed";
  };
  // The first octet carries the PDU type in its high half, 2 for a Simple-ACK. Then come the
  // invoke id 7 and the acknowledged service, 0F = 15.
  EXPECT_EQ(encoded([](BacnetWriter& w) { simple_ack_encode_apdu(w, 7, SERVICE_CONFIRMED_WRITE_PROPERTY); }),
            "20 07 0F");
  // After type, invoke id and service 0C, the class and code follow as application-tagged
  // enumerations: 91 02 is class 2 and 91 20 is code 32.
  EXPECT_EQ(encoded([](BacnetWriter& w) {
              bacerror_encode_apdu(w, 7, SERVICE_CONFIRMED_READ_PROPERTY, ERROR_CLASS_PROPERTY,
                                   ERROR_CODE_UNKNOWN_PROPERTY);
            }),
            "50 07 0C 91 02 91 20");
  EXPECT_EQ(encoded([](BacnetWriter& w) { reject_encode_apdu(w, 7, REJECT_REASON_UNRECOGNIZED_SERVICE); }),
            "60 07 09");
  // The last argument sets the low bit of the first octet, giving 71 instead of 70. It marks an
  // Abort sent by the server, so that the receiver matches it to a request of its own.
  EXPECT_EQ(encoded([](BacnetWriter& w) { abort_encode_apdu(w, 7, ABORT_REASON_SEGMENTATION_NOT_SUPPORTED, true); }),
            "71 07 04");

  // The value is already encoded, as a read would leave it: 75 08 is a character string of eight
  // octets, the character set and seven letters. The acknowledgement copies it unchanged between
  // 3E and 3F.
  uint8_t value[] = {0x75, 0x08, 0x00, 't', 'e', 's', 't', 'd', 'e', 'v'};
  BACNET_READ_PROPERTY_DATA rp;
  rp.object_type = OBJECT_DEVICE;
  rp.object_instance = 1234;
  rp.object_property = PROP_OBJECT_NAME;
  rp.application_data = value;
  EXPECT_EQ(encoded([&](BacnetWriter& w) { rp_ack_encode_apdu(w, 7, rp, sizeof value); }),
            "30 07 0C 0C 02 00 04 D2 19 4D 3E 75 08 00 74 65 73 74 64 65 76 3F");

  BACNET_WRITE_PROPERTY_DATA failed;
  failed.object_type = OBJECT_ANALOG_INPUT;
  failed.object_instance = 1;
  failed.object_property = PROP_OBJECT_NAME;
  failed.error_class = ERROR_CLASS_PROPERTY;
  failed.error_code = ERROR_CODE_WRITE_ACCESS_DENIED;
  // The error stands inside tag 0 (0E to 0F), and tag 1 (1E to 1F) names the first write that
  // failed, by object and property. No array index was set, so none is encoded.
  EXPECT_EQ(encoded([&](BacnetWriter& w) { wpm_error_encode_apdu(w, 7, failed); }),
            "50 07 10 0E 91 02 91 28 0F 1E 0C 00 00 00 01 19 4D 1F");

  BACNET_READ_RANGE_DATA rr;
  rr.object_type = OBJECT_DEVICE;
  rr.object_instance = 1234;
  rr.object_property = PROP_DEVICE_ADDRESS_BINDING;
  rr.request_type = RR_BY_POSITION;
  // Bits are sent from the high end: flags 0 and 1 give C0, and the 05 before it says that five
  // bits of that octet are unused.
  bitstring_set_bit(&rr.result_flags, RESULT_FLAG_FIRST_ITEM, true);
  bitstring_set_bit(&rr.result_flags, RESULT_FLAG_LAST_ITEM, true);
  rr.item_count = 1;
  // It is set before the by-position encoding too, which shows that the range kind, not the
  // field's value, decides whether the number is sent.
  rr.first_sequence = 10;
  // One binding: device 77, network 0 for the local network, and a six-octet MAC whose last two
  // octets, BA C0, are port 47808.
  const std::vector<uint8_t> item = Bytes("C4 02 00 00 4D 21 00 65 06 C0 00 02 02 BA C0");
  const std::string by_position = "30 07 1A 0C 02 00 04 D2 19 1E 3A 05 C0 49 01 5E " + Hex(item) + " 5F";
  EXPECT_EQ(encoded([&](BacnetWriter& w) { rr_ack_encode_apdu(w, 7, rr, item.data(), item.size()); }), by_position);
  // By sequence number and by time the first item's number follows.
  rr.request_type = RR_BY_SEQUENCE;
  // 69 0A is tag 6 with sequence number 10, placed after the closing 5F of the items.
  EXPECT_EQ(encoded([&](BacnetWriter& w) { rr_ack_encode_apdu(w, 7, rr, item.data(), item.size()); }),
            by_position + " 69 0A");

  BACNET_I_HAVE_DATA have;
  have.device_id = BACNET_OBJECT_ID{OBJECT_DEVICE, 1234};
  have.object_id = BACNET_OBJECT_ID{OBJECT_ANALOG_INPUT, 1};
  characterstring_init_ansi(&have.object_name, "AI_1");
  const std::string ihave = encoded([&](BacnetWriter& w) { ihave_encode_apdu(w, have); });
  EXPECT_EQ(ihave, "10 01 C4 02 00 04 D2 C4 00 00 00 01 75 05 00 41 49 5F 31");
  // The six characters dropped are "10 01 ", the PDU type and service choice, because the decoder
  // expects the service's parameters alone.
  const std::vector<uint8_t> request = Bytes(ihave.substr(6));
  BACNET_I_HAVE_DATA decoded;
  ASSERT_TRUE(ihave_decode_service_request(request.data(), request.size(), &decoded));
  EXPECT_EQ(characterstring_view(decoded.object_name), "AI_1");
}

TEST(BacnetWriteValidators, WrongTypesLongEmptyOrControlTextsAreRefusedWithTheirErrors) {
  // The text is passed with its size, so the row with a NUL inside reaches the validator whole
  // instead of ending at the NUL.
  const auto text = [](const std::string& s, uint8_t encoding = CHARACTER_ANSI_X34) {
    BACNET_APPLICATION_DATA_VALUE v;
    v.tag = BACNET_APPLICATION_TAG_CHARACTER_STRING;
    characterstring_init(&v.type.Character_String, encoding, s.data(), s.size());
    return v;
  };
  // Only the tag is set: a wrong type must be refused on the tag alone.
  BACNET_APPLICATION_DATA_VALUE unsigned_value;
  unsigned_value.tag = BACNET_APPLICATION_TAG_UNSIGNED_INT;
  struct Case {
    BACNET_APPLICATION_DATA_VALUE value;
    bool empty_allowed;
    std::string outcome;
  } cases[] = {
      {text("new name"), false, "ok"},
      {text(std::string(64, 'x')), false, "ok"},
      {text(std::string(65, 'x')), false, "3/20"},  // resources / no-space-to-write-property
      {text(""), true, "ok"},
      {text(""), false, "2/37"},                    // property / value-out-of-range
      {text("two\nlines"), true, "2/37"},
      {text(std::string("nul\0inside", 10)), true, "2/37"},
      {text("wide", CHARACTER_UCS2), true, "2/41"},  // property / character-set-not-supported
      {unsigned_value, true, "2/9"},                 // property / invalid-data-type
  };
  for (const Case& c : cases) {
    BACNET_WRITE_PROPERTY_DATA wp;
    // 64 is the longest text accepted: 64 letters pass and 65 are refused for want of space. The
    // error class and code are read from `wp` only after a refusal, and compared as "class/code".
    const bool ok = write_property_string_valid(&wp, c.value, 64, c.empty_allowed);
    EXPECT_EQ(ok ? "ok" : std::to_string(wp.error_class) + "/" + std::to_string(wp.error_code), c.outcome)
        << characterstring_view(c.value.type.Character_String);
  }
  BACNET_WRITE_PROPERTY_DATA wp;
  EXPECT_FALSE(write_property_type_valid(&wp, unsigned_value, BACNET_APPLICATION_TAG_REAL));
  EXPECT_EQ(wp.error_code, ERROR_CODE_INVALID_DATA_TYPE);
}

// An object type with a gap in its indexes (2 and 5 hold objects; it counts
// one more than it steps to), readable only through the Object_List, and a
// type that counts an object it cannot name.
constexpr uint32_t kValues[] = {102, 105};
// One more than ValueNext yields, so that a walk trusting the count instead of the iterator would
// show.
unsigned ValueCount() { return 3; }
uint32_t ValueInstance(unsigned index) { return 100 + index; }
bool ValueValid(uint32_t instance) { return instance == kValues[0] || instance == kValues[1]; }
// ~0u serves both as the argument that asks for the first index and as the answer that there are
// no more. The walk is ~0u to 2, 2 to 5, 5 to ~0u, and ValueInstance turns 2 and 5 into instances
// 102 and 105.
unsigned ValueNext(unsigned index) {
  if (index == ~0u) return 2;
  return index == 2 ? 5 : ~0u;
}
// Its row has neither an iterator nor an instance slot, so the object is counted but cannot be
// listed.
unsigned OneCounted() { return 1; }

class BacnetObjectTable : public ::testing::Test {
 protected:
  void SetUp() override {
    testdev::Config config;
    config.analog_inputs = {testdev::AnalogInput{1, "AI_1", 1, 0}, testdev::AnalogInput{3, "AI_3", 3, 0}};
    // Only the slots named here are filled. The tests below depend on the read, write, name and
    // property list slots being absent from this row.
    const BACNET_OBJECT_FUNCTIONS values{.type = OBJECT_ANALOG_VALUE,
                                         .count = ValueCount,
                                         .index_to_instance = ValueInstance,
                                         .valid_instance = ValueValid,
                                         .iterator = ValueNext};
    const BACNET_OBJECT_FUNCTIONS unnamed{.type = OBJECT_BINARY_INPUT, .count = OneCounted};
    testdev::Install(config, {values, unnamed});
  }
};

TEST_F(BacnetObjectTable, ObjectListWalksTheRowsInOrderAndIteratorsSkipGaps) {
  // One device, two analog inputs, three counted values and one binary input make 7, although only
  // five of them can be identified.
  ASSERT_EQ(Device_Object_List_Count(), 7u);
  std::string listed;
  // Position 0 is where the array's size is read and names no object, 6 and 7 are counted but have
  // nothing behind them, and 8 is past the end. These four must return false and leave no entry in
  // `listed`.
  for (uint32_t position = 0; position <= 8; ++position) {
    uint16_t type;
    uint32_t instance;
    if (Device_Object_List_Identifier(position, &type, &instance)) {
      listed += std::to_string(position) + ":" + std::to_string(type) + "," + std::to_string(instance) + " ";
    }
  }
  EXPECT_EQ(listed, "1:8,1234 2:0,1 3:0,3 4:2,102 5:2,105 ");

  BACNET_CHARACTER_STRING name;
  uint16_t type;
  uint32_t instance;
  characterstring_init_ansi(&name, "AI_3");
  ASSERT_TRUE(Device_Valid_Object_Name(name, &type, &instance));
  EXPECT_EQ(type, OBJECT_ANALOG_INPUT);
  EXPECT_EQ(instance, 3u);
  characterstring_init_ansi(&name, "testdev");
  ASSERT_TRUE(Device_Valid_Object_Name(name, &type, &instance));
  EXPECT_EQ(type, OBJECT_DEVICE);
  // With no match to stop at, the search also has to get past the rows that offer no names.
  characterstring_init_ansi(&name, "AI_2");
  EXPECT_FALSE(Device_Valid_Object_Name(name, &type, &instance));
}

TEST_F(BacnetObjectTable, DispatchFindsTheRowAndAnswersMissingObjectsAndSlots) {
  uint8_t buffer[64];
  struct Case {
    uint16_t type;
    uint32_t instance, property;
    // A read returns the number of octets encoded, or -1 with the error in the record. The name
    // AI_3 takes 7: tag, length, character set and four letters.
    int result;
    std::string error;
  } reads[] = {
      {OBJECT_ANALOG_INPUT, 3, PROP_OBJECT_NAME, 7, ""},
      {OBJECT_ANALOG_INPUT, 2, PROP_OBJECT_NAME, -1, "1/31"},  // no such instance
      {OBJECT_LOOP, 0, PROP_OBJECT_NAME, -1, "1/31"},          // no such type
      {OBJECT_ANALOG_VALUE, 102, PROP_OBJECT_NAME, -1, "1/31"},  // a row without a read
      {OBJECT_DEVICE, 1234, 9999, -1, "2/32"},                 // the object's own error
  };
  for (const Case& c : reads) {
    BACNET_READ_PROPERTY_DATA rp;
    rp.object_type = c.type;
    rp.object_instance = c.instance;
    rp.object_property = c.property;
    rp.application_data = buffer;
    rp.application_data_len = sizeof buffer;
    EXPECT_EQ(Device_Read_Property(&rp), c.result) << c.type << "," << c.instance;
    if (c.result < 0) {
      EXPECT_EQ(std::to_string(rp.error_class) + "/" + std::to_string(rp.error_code), c.error);
    }
  }
  // Instance 105 exists, so the missing write slot answers write-access-denied, while 104 below is
  // unknown. Reads differ: a row without a read slot answers unknown-object even for the existing
  // 102.
  BACNET_WRITE_PROPERTY_DATA wp;
  wp.object_type = OBJECT_ANALOG_VALUE;
  wp.object_instance = 105;
  EXPECT_FALSE(Device_Write_Property(&wp));
  EXPECT_EQ(wp.error_code, ERROR_CODE_WRITE_ACCESS_DENIED);
  wp.object_instance = 104;
  EXPECT_FALSE(Device_Write_Property(&wp));
  EXPECT_EQ(wp.error_code, ERROR_CODE_UNKNOWN_OBJECT);

  BACNET_PROPERTY_LISTS lists;
  Device_Objects_Property_List(OBJECT_DEVICE, &lists);
  EXPECT_EQ(lists.required.count, 15u);
  EXPECT_EQ(lists.optional.count, 1u);
  EXPECT_EQ(lists.proprietary.count, 0u);
  // `lists` still holds the device's counts of 15 and 1, so zeros prove that a row without lists
  // clears the record instead of leaving it untouched.
  Device_Objects_Property_List(OBJECT_ANALOG_VALUE, &lists);
  EXPECT_EQ(lists.required.count + lists.optional.count + lists.proprietary.count, 0u);
  EXPECT_NE(Device_Objects_RR_Info(OBJECT_DEVICE), nullptr);
  EXPECT_EQ(Device_Objects_RR_Info(OBJECT_ANALOG_INPUT), nullptr);
}

// The address cache from a folder of its own: address_init reads the static
// bindings from the working directory.
class BacnetAddressCache : public ::testing::Test {
 protected:
  // The working directory belongs to the whole process, so it is changed just around address_init
  // and put back for the tests that follow. The function returns void because the ASSERT macros
  // need that.
  void Init(const std::string& static_bindings) {
    root_.Write("/address_cache", static_bindings);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(root_.path().c_str()), 0);
    address_init();
    ASSERT_EQ(chdir(here), 0);
  }
  // Turns a binding into one comparable line. For a device behind a router, `mac` is the router's
  // address on this link, and `net` and `adr` locate the device beyond it, so that part appears
  // only when `net` is not 0.
  static std::string Mac(uint32_t device) {
    uint16_t max_apdu;
    BACNET_ADDRESS address;
    if (!address_get_by_device(device, &max_apdu, &address)) return "none";
    return Hex(address.mac, address.mac_len) + (address.net ? " net " + std::to_string(address.net) + " " +
                                                                  Hex(address.adr, address.len)
                                                            : "") +
           " max " + std::to_string(max_apdu);
  }
  static BACNET_ADDRESS BipMac(const char* ip) {
    BACNET_ADDRESS mac;
    bip_address_to_mac(bacnet_test::Ip(ip), &mac);
    return mac;
  }

  amb::testsupport::TempRoot root_{"bacnet-cache"};
};

TEST_F(BacnetAddressCache, StaticBindingsComeFromTheFileAndBadLinesAreSkipped) {
  Init("# device  address  max-apdu  network  address there\n"
       "\n"
       "77 192.0.2.2:47808\n"
       "  500   192.0.2.9   480   5   0A\n"
       "88 192.0.2.10:99999\n"            // port out of range
       "4194304 192.0.2.11\n"             // instance out of range
       "89 host.example\n"                // no address
       "90 192.0.2.12 1476 5 0A0B0C0D0E0F0A0B\n"  // remote address too long
       "91 192.0.2.13 40\n"               // APDU below 50
       "92 192.0.2.14 1476 5\n"           // network without its address
       "93 255.255.255.255\n"             // no host
       "94 224.0.0.1:47808\n"
       "77 192.0.2.3\n");                 // the later binding wins
  // The second line for device 77 replaces the first instead of adding an entry. It gives no port
  // or APDU size, so the port becomes 47808 (BA C0) and the size 1476.
  EXPECT_EQ(address_count(), 2u);
  EXPECT_EQ(Mac(77), "C0 00 02 03 BA C0 max 1476");
  EXPECT_EQ(Mac(500), "C0 00 02 09 BA C0 net 5 0A max 480");
  for (uint32_t device : {88u, 89u, 90u, 91u, 92u, 93u, 94u}) EXPECT_EQ(Mac(device), "none") << device;

  uint8_t list[64];
  // A remote device is listed with its own network and address, 21 05 61 0A, not with its router's
  // MAC. The first binding takes 15 octets and the second 9, so the limit of 20 used below has
  // room for the first but not for the 24 of both.
  EXPECT_EQ(Hex(list, address_list_encode(list, sizeof list)),
            "C4 02 00 00 4D 21 00 65 06 C0 00 02 03 BA C0 C4 02 00 01 F4 21 05 61 0A");
  // Only whole bindings within the limit.
  EXPECT_EQ(Hex(list, address_list_encode(list, 20)), "C4 02 00 00 4D 21 00 65 06 C0 00 02 03 BA C0");
  // Static bindings do not age.
  address_cache_timer(65535);
  EXPECT_EQ(address_count(), 2u);
}

TEST_F(BacnetAddressCache, IAmsBindOnlyRequestedDevicesAndEntriesAge) {
  Init("");
  uint16_t max_apdu;
  BACNET_ADDRESS address;
  // A false return means that the address is not known yet, but the call also records that the
  // device is wanted. That record is what lets the I-Am of 77 below create a binding while that of
  // 88 is dropped.
  EXPECT_FALSE(address_bind_request(77, &max_apdu, &address));
  EXPECT_FALSE(address_bind_request(78, &max_apdu, &address));
  // One past the highest instance must not be accepted as a request.
  EXPECT_FALSE(address_bind_request(BACNET_MAX_INSTANCE + 1, &max_apdu, &address));
  address_add_binding(88, MAX_APDU, BipMac("192.0.2.8"));  // nobody asked for it
  address_add_binding(77, 480, BipMac("192.0.2.7"));
  EXPECT_EQ(Mac(88), "none");
  EXPECT_EQ(Mac(77), "C0 00 02 07 BA C0 max 480");
  ASSERT_TRUE(address_bind_request(77, &max_apdu, &address));
  uint32_t device = 0;
  ASSERT_TRUE(address_get_device_id(BipMac("192.0.2.7"), &device));
  EXPECT_EQ(device, 77u);
  EXPECT_FALSE(address_get_device_id(BipMac("192.0.2.8"), &device));

  // The bind request of 78 waits a minute for its I-Am.
  address_cache_timer(ADDRESS_BIND_REQUEST_SECONDS - 1);
  // This completes the minute, 59 + 1 seconds, so the request for 78 has lapsed and its I-Am below
  // comes too late.
  address_cache_timer(1);
  address_add_binding(78, MAX_APDU, BipMac("192.0.2.78"));
  EXPECT_EQ(Mac(78), "none");
  // A binding lasts a day after its device's last I-Am.
  address_cache_timer(60000);
  // This I-Am comes from a new address: it must both move the binding and restart its day. Without
  // the restart, the next 60000 seconds would bring the age past 120000, well over a day.
  address_add_binding(77, 480, BipMac("192.0.2.77"));
  address_cache_timer(60000);
  EXPECT_EQ(Mac(77), "C0 00 02 4D BA C0 max 480");
  // Brings the time since the last I-Am to one second short of the limit, so the next single
  // second must remove the binding. The lookups in between must not renew it either.
  address_cache_timer(ADDRESS_BINDING_SECONDS - 60000 - 1);
  EXPECT_EQ(Mac(77), "C0 00 02 4D BA C0 max 480");
  address_cache_timer(1);
  EXPECT_EQ(Mac(77), "none");
  EXPECT_EQ(address_count(), 0u);
}

TEST_F(BacnetAddressCache, ReadRangeByPositionSelectsAndFlagsItsItems) {
  Init("1 192.0.2.1\n2 192.0.2.2\n3 192.0.2.3\n4 192.0.2.4\n5 192.0.2.5\n");
  // Each binding is 15 octets.
  struct Case {
    uint8_t type;
    // Positions count from 1, so 0 and 6 lie outside the five bindings and select nothing. With a
    // negative count the reference is the last item taken: 3 with -2 gives 2 and 3, still in list
    // order.
    uint32_t reference;
    int32_t count;
    size_t room;
    // First and last are set only if the answer holds the list's own first or last binding; more
    // is set when items were left out for want of room. A room of 30 takes two bindings, and 14
    // takes none but still reports more.
    std::string devices, flags;  // flags: first, last, more
  } cases[] = {
      {RR_READ_ALL, 0, 0, MAX_APDU, "1 2 3 4 5 ", "FL-"},
      {RR_BY_POSITION, 1, 2, MAX_APDU, "1 2 ", "F--"},
      {RR_BY_POSITION, 4, 10, MAX_APDU, "4 5 ", "-L-"},
      {RR_BY_POSITION, 3, -2, MAX_APDU, "2 3 ", "---"},
      {RR_BY_POSITION, 1, -3, MAX_APDU, "1 ", "F--"},   // reaches back before the first: the first only
      {RR_BY_POSITION, 6, 1, MAX_APDU, "", "---"},
      {RR_BY_POSITION, 0, 1, MAX_APDU, "", "---"},
      {RR_BY_POSITION, 2, 0, MAX_APDU, "", "---"},
      {RR_READ_ALL, 0, 0, 30, "1 2 ", "F-M"},           // the room ends it
      {RR_BY_POSITION, 2, 4, 14, "", "--M"},
  };
  for (const Case& c : cases) {
    BACNET_READ_RANGE_DATA rr;
    rr.request_type = c.type;
    rr.ref_index = c.reference;
    rr.count = c.count;
    // The encoder subtracts `overhead`, the octets the answer needs besides its items, from
    // MAX_APDU. Setting it to the difference leaves exactly `room` for the items.
    rr.overhead = MAX_APDU - c.room;
    uint8_t items[MAX_APDU];
    const int len = rr_address_list_encode(items, &rr);
    ASSERT_GE(len, 0);
    std::string devices;
    BacnetReader r(items, static_cast<size_t>(len));
    // Decoding exactly item_count bindings and then finding the reader at its end shows that the
    // count matches the octets and that no binding was cut.
    for (uint32_t i = 0; i < rr.item_count; ++i) {
      uint16_t type;
      uint32_t instance, net;
      BACNET_OCTET_STRING mac;
      ASSERT_TRUE(decode_application_object_id(r, &type, &instance) && decode_application_unsigned(r, &net) &&
                  decode_application_octet_string(r, &mac));
      devices += std::to_string(instance) + " ";
    }
    EXPECT_TRUE(r.AtEnd());
    const std::string flags = std::string(bitstring_bit(rr.result_flags, RESULT_FLAG_FIRST_ITEM) ? "F" : "-") +
                              (bitstring_bit(rr.result_flags, RESULT_FLAG_LAST_ITEM) ? "L" : "-") +
                              (bitstring_bit(rr.result_flags, RESULT_FLAG_MORE_ITEMS) ? "M" : "-");
    EXPECT_EQ(devices, c.devices) << c.reference << " " << c.count << " room " << c.room;
    EXPECT_EQ(flags, c.flags) << c.reference << " " << c.count << " room " << c.room;
  }
}

TEST(BacnetCommunicationControl, ADisabledStateLastsItsMinutesOrUntilChanged) {
  // The duration is in minutes and the timer runs in seconds: after 59 the state must still hold,
  // and the 60th ends it.
  ASSERT_TRUE(dcc_set_status_duration(COMMUNICATION_DISABLE, 1));
  dcc_timer_seconds(59);
  EXPECT_TRUE(dcc_communication_disabled());
  dcc_timer_seconds(1);
  EXPECT_TRUE(dcc_communication_enabled());

  ASSERT_TRUE(dcc_set_status_duration(COMMUNICATION_DISABLE_INITIATION, 0));  // no limit
  dcc_timer_seconds(1000000);
  EXPECT_TRUE(dcc_communication_initiation_disabled());
  // 3 is not one of the defined states. The call must fail and leave both the current state and
  // its missing time limit as they were.
  EXPECT_FALSE(dcc_set_status_duration(static_cast<BACNET_COMMUNICATION_ENABLE_DISABLE>(3), 1));
  EXPECT_TRUE(dcc_communication_initiation_disabled());
  // Enabling takes effect at once, whatever duration is given. As the last step it also leaves
  // communication enabled for later tests in this process, which share the state.
  ASSERT_TRUE(dcc_set_status_duration(COMMUNICATION_ENABLE, 5));
  EXPECT_TRUE(dcc_communication_enabled());
}

TEST(BacnetServicesSupported, InstalledHandlersSetTheirBits) {
  // The handler table is shared by the process, so it is emptied first. Even then the bit string
  // must have its full length, with the bits of missing services clear rather than left off.
  apdu_reset_handlers();
  BACNET_BIT_STRING services;
  apdu_services_supported(&services);
  EXPECT_EQ(services.bits_used, MAX_BACNET_SERVICES_SUPPORTED);
  testdev::InstallHandlers();
  apdu_services_supported(&services);
  std::string set;
  // The positions follow BACnet's list of supported services, not the service choice numbers in
  // the APDUs: ReadRange is bit 35 though its choice is 26, and I-Am is bit 26 though its choice
  // is 0.
  for (unsigned bit = 0; bit < MAX_BACNET_SERVICES_SUPPORTED; ++bit) {
    if (bitstring_bit(services, bit)) set += std::to_string(bit) + " ";
  }
  // ReadProperty, ReadPropertyMultiple, WriteProperty, WritePropertyMultiple,
  // DeviceCommunicationControl, ReinitializeDevice, I-Am,
  // UnconfirmedCOVNotification, UnconfirmedPrivateTransfer, Who-Has, Who-Is,
  // ReadRange.
  EXPECT_EQ(set, "12 14 15 16 17 20 26 28 30 33 34 35 ");
  // Leaves no handlers installed for the tests that run after this one.
  apdu_reset_handlers();
}

}  // namespace
