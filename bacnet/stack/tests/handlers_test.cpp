// The service handlers in the test's process on the stand-in network
// (link_fixture.h), with the test device's objects: raw requests from a UDP
// peer and the device's answers octet by octet.
#include <gtest/gtest.h>

#include "bacnet/stack/address_cache.h"
#include "bacnet/stack/i_am.h"
#include "bacnet/stack/object_table.h"
#include "bacnet/stack/tests/link_fixture.h"
#include "bacnet/tests/testdev/test_objects.h"

namespace {

using bacnet_test::Bvll;
using bacnet_test::Bytes;
using bacnet_test::Hex;
using bacnet_test::kBroadcast;
using bacnet_test::kDevice;
using bacnet_test::UdpSocket;

const std::string kPassword = "Test-Pass-1";
// The password as context tag `tag` (11 characters and the character set).
std::string Password(int tag, const std::string& text = kPassword) {
  return Hex(std::vector<uint8_t>{static_cast<uint8_t>(tag << 4 | 0x0D), static_cast<uint8_t>(text.size() + 1), 0}) +
         " " + Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
// A description longer than a 50-octet answer holds.
const std::string kLongText = std::string(60, 'd');

// A log with one item per request, which echoes the request's reference:
// the handler's part of ReadRange (types allowed, the ACK around the items,
// the first sequence number) without a log behind it.
unsigned LogCount() { return 1; }
uint32_t LogInstance(unsigned) { return 0; }
bool LogValid(uint32_t instance) { return instance == 0; }
int LogEcho(uint8_t* apdu, BACNET_READ_RANGE_DATA* request) {
  BacnetWriter w(apdu, MAX_APDU - request->overhead);
  const uint32_t echoed = request->request_type == RR_BY_POSITION   ? request->ref_index
                          : request->request_type == RR_BY_SEQUENCE ? request->ref_sequence
                          : request->request_type == RR_BY_TIME     ? request->ref_time.time.hour
                                                                    : 0;
  encode_application_unsigned(w, echoed);
  request->item_count = 1;
  request->first_sequence = 41;
  bitstring_set_bit(&request->result_flags, RESULT_FLAG_FIRST_ITEM, true);
  return static_cast<int>(w.length());
}
bool LogRangeInfo(BACNET_READ_RANGE_DATA* request, RR_PROP_INFO* info) {
  if (request->object_property != PROP_LOG_BUFFER) {
    request->error_class = ERROR_CLASS_SERVICES;
    request->error_code = ERROR_CODE_PROPERTY_IS_NOT_A_LIST;
    return false;
  }
  *info = RR_PROP_INFO{RR_BY_POSITION | RR_BY_SEQUENCE | RR_BY_TIME, LogEcho};
  return true;
}

class BacnetHandlers : public bacnet_test::DeviceOnLink {
 protected:
  void SetUp() override {
    DeviceOnLink::SetUp();
    if (IsSkipped()) return;
    testdev::Config config;
    config.password = kPassword;
    config.description = kLongText;
    config.analog_inputs = {testdev::AnalogInput{1, "AI_1", 21.5f, 0}};
    const BACNET_OBJECT_FUNCTIONS log{.type = OBJECT_TRENDLOG,
                                      .count = LogCount,
                                      .index_to_instance = LogInstance,
                                      .valid_instance = LogValid,
                                      .rr_info = LogRangeInfo};
    testdev::Install(config, {log});
    testdev::InstallHandlers();
    address_init();
    ASSERT_TRUE(Open({}));
    client_ = &Node("0.0.0.0");
  }

  // The APDU of the device's next datagram to the client (within 10 s), or
  // "none".
  std::string NextApdu(size_t npdu_header = 2) {
    std::string apdu = "none";
    bacnet_test::WaitFor([&] {
      Pump(5);
      while (auto d = client_->Receive(0)) {
        if (!bip_address_same(d->from, kDevice) || d->data.size() < 4 + npdu_header) continue;
        apdu = Hex(d->data.data() + 4 + npdu_header, d->data.size() - 4 - npdu_header);
        return true;
      }
      return false;
    });
    return apdu;
  }
  // Sends a confirmed request (header and service request) and answers the
  // APDU of the answer.
  std::string Ask(const std::string& apdu) {
    client_->Send(kDevice, Bvll(BVLC_ORIGINAL_UNICAST_NPDU, "01 04 " + apdu));
    return NextApdu();
  }
  void Tell(const std::string& apdu) { client_->Send(kDevice, Bvll(BVLC_ORIGINAL_UNICAST_NPDU, "01 00 " + apdu)); }
  void Broadcast(const std::string& apdu) {
    client_->Send(kBroadcast, Bvll(BVLC_ORIGINAL_BROADCAST_NPDU, "01 00 " + apdu));
  }

  // The value of a ReadProperty ACK, or "error" when it is none.
  static std::string Value(const std::string& ack) {
    const std::vector<uint8_t> octets = Bytes(ack);
    if (octets.size() < 3 || octets[0] != PDU_TYPE_COMPLEX_ACK) return "no ACK: " + ack;
    BacnetReader r(octets.data() + 3, octets.size() - 3);
    uint16_t type;
    uint32_t instance, property, index;
    BacnetReader value(nullptr, 0);
    if (!decode_context_object_id(r, 0, &type, &instance) || !decode_context_enumerated(r, 1, &property) ||
        (bacnet_is_context_tag_number(r, 2) && !decode_context_unsigned(r, 2, &index)) ||
        !bacnet_decode_enclosed(r, 3, &value)) {
      return "malformed: " + ack;
    }
    return Hex(value.current(), value.remaining());
  }
  std::string Read(const std::string& object, const std::string& property) {
    return Value(Ask("00 05 01 0C " + object + " " + property));
  }

  // A ReadPropertyMultiple ACK as "type,instance: property property!class/code;".
  static std::string Results(const std::string& ack) {
    const std::vector<uint8_t> octets = Bytes(ack);
    if (octets.size() < 3 || octets[0] != PDU_TYPE_COMPLEX_ACK) return "no ACK: " + ack;
    BacnetReader r(octets.data() + 3, octets.size() - 3);
    std::string out;
    while (r.remaining() > 0) {
      uint16_t type;
      uint32_t instance;
      if (!decode_context_object_id(r, 0, &type, &instance) || !decode_opening_tag(r, 1)) return "malformed: " + ack;
      out += std::to_string(type) + "," + std::to_string(instance) + ":";
      while (r.ok() && !bacnet_is_closing_tag_number(r, 1)) {
        uint32_t property, error_class, error_code;
        BacnetReader inner(nullptr, 0);
        if (!decode_context_enumerated(r, 2, &property)) return "malformed: " + ack;
        out += " " + std::to_string(property);
        if (bacnet_is_opening_tag_number(r, 4)) {
          if (!bacnet_decode_enclosed(r, 4, &inner)) return "malformed: " + ack;
        } else if (!bacnet_decode_enclosed(r, 5, &inner) || !decode_application_enumerated(inner, &error_class) ||
                   !decode_application_enumerated(inner, &error_code)) {
          return "malformed: " + ack;
        } else {
          out += "!" + std::to_string(error_class) + "/" + std::to_string(error_code);
        }
      }
      if (!decode_closing_tag(r, 1)) return "malformed: " + ack;
      out += ";";
    }
    return out;
  }

  const UdpSocket* client_ = nullptr;
};

const std::string kDeviceId = "0C 02 00 04 D2";
const std::string kWildcardDevice = "0C 02 3F FF FF";
const std::string kInput1 = "0C 00 00 00 01";
const std::string kName = "19 4D";
const std::string kDescription = "19 1C";

TEST_F(BacnetHandlers, ReadPropertyAnswersFromTheTableAndAnswersTooLongForTheRequesterAbort) {
  EXPECT_EQ(Ask("00 05 01 0C " + kWildcardDevice + " " + kName),
            "30 01 0C 0C 02 00 04 D2 19 4D 3E 75 08 00 74 65 73 74 64 65 76 3F");
  EXPECT_EQ(Ask("00 05 02 0C 0C 00 00 00 63 " + kName), "50 02 0C 91 01 91 1F");  // analog input 99
  EXPECT_EQ(Ask("00 05 03 0C " + kDeviceId + " 1A 27 0F"), "50 03 0C 91 02 91 20");  // property 9999
  EXPECT_EQ(Ask("00 05 04 0C " + kDeviceId + " " + kDescription + " 29 01"), "50 04 0C 91 02 91 32");
  // A 50-octet requester (and a reserved max-APDU field, counted as 50).
  EXPECT_EQ(Ask("00 00 05 0C " + kDeviceId + " " + kDescription), "71 05 04");
  EXPECT_EQ(Ask("00 0F 06 0C " + kDeviceId + " " + kDescription), "71 06 04");
  EXPECT_EQ(Ask("00 01 07 0C " + kDeviceId + " " + kDescription).substr(0, 5), "30 07");
  // Cut inside its object identifier: rejected; the next is answered.
  EXPECT_EQ(Ask("00 05 08 0C 0C 02 00"), "60 08 05");
  EXPECT_EQ(Ask("00 05 09 0C 0C 02 00 04 D2 19 4D 00"), "60 09 07");
  EXPECT_EQ(Read(kInput1, kName), "75 05 00 41 49 5F 31");
}

TEST_F(BacnetHandlers, ReadPropertyMultipleExpandsTheListsAndAnswersErrorsInside) {
  const std::string required = " 75 77 79 112 120 98 139 97 76 62 107 11 73 30 155";
  const auto ask = [&](const std::string& specs) { return Results(Ask("00 05 11 0E " + specs)); };
  EXPECT_EQ(ask(kDeviceId + " 1E 09 08 1F"), "8,1234:" + required + " 28;");            // ALL
  EXPECT_EQ(ask(kWildcardDevice + " 1E 09 69 1F"), "8,1234:" + required + ";");         // REQUIRED
  EXPECT_EQ(ask(kDeviceId + " 1E 09 50 1F"), "8,1234: 28;");                           // OPTIONAL
  EXPECT_EQ(ask(kDeviceId + " 1E 09 4D 0A 27 0F 1F"), "8,1234: 77 9999!2/32;");
  EXPECT_EQ(ask(kInput1 + " 1E 09 08 1F 0C 00 00 00 63 1E 09 08 09 55 1F"),
            "0,1: 75 77 79 85 111 36 81 117 512;0,99: 8!1/31 85!1/31;");
  // Arrays keep their index.
  EXPECT_EQ(Ask("00 05 12 0E " + kDeviceId + " 1E 09 4C 19 00 1F"),
            "30 12 0E 0C 02 00 04 D2 1E 29 4C 39 00 4E 21 03 4F 1F");
  // Too long for a 128-octet requester; a request cut in its second object.
  EXPECT_EQ(Ask("00 01 13 0E " + kDeviceId + " 1E 09 08 1F"), "71 13 04");
  EXPECT_EQ(Ask("00 05 14 0E " + kDeviceId + " 1E 09 4D 1F 0C 00 00"), "60 14 05");
  EXPECT_EQ(Ask("00 05 15 0E " + kDeviceId + " 1E 1F"), "60 15 04");  // no property
}

TEST_F(BacnetHandlers, WritePropertyPassesThePriorityOnAndValidatorsRefuseBadValues) {
  const std::string pv = kInput1 + " 19 55 3E 44 40 A0 00 00 3F";  // Present_Value, Real 5
  const std::string priority = "0C 00 00 00 01 1A 02 00";          // property 512
  struct Case {
    std::string request, answer, priority = "";
  } cases[] = {
      {pv, "20 21 0F", "21 10"},              // none: 16
      {pv + " 49 00", "20 21 0F", "21 00"},   // 0 and 17 reach the object as sent
      {pv + " 49 11", "20 21 0F", "21 11"},
      {pv + " 49 08", "20 21 0F", "21 08"},
      {pv + " 4A 01 00", "60 21 06"},         // no octet holds it
      {kInput1 + " 19 55 3E 21 05 3F", "50 21 0F 91 02 91 09"},                          // Unsigned
      {kInput1 + " 19 4F 3E 91 00 3F", "50 21 0F 91 02 91 28"},                          // Object_Type
      {kDeviceId + " " + kDescription + " 3E 75 42 00 " + Hex(Bytes(std::string(130, '7'))) + " 3F",
       "50 21 0F 91 03 91 14"},                                                          // 65 characters
      {kDeviceId + " " + kName + " 3E 71 00 3F", "50 21 0F 91 02 91 25"},                // empty name
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ask("00 05 21 0F " + c.request), c.answer) << c.request;
    if (!c.priority.empty()) {
      EXPECT_EQ(Read(priority, ""), c.priority) << c.request;
    }
  }
  EXPECT_EQ(Read(kInput1, "19 55"), "44 40 A0 00 00");
  EXPECT_EQ(Ask("00 05 22 0F " + kDeviceId + " " + kDescription + " 3E 75 04 00 6E 65 77 3F"), "20 22 0F");
  EXPECT_EQ(Read(kDeviceId, kDescription), "74 00 6E 65 77");
}

TEST_F(BacnetHandlers, WritePropertyMultipleStopsAtTheFirstFailureAndKeepsTheWritesBefore) {
  const std::string description = kDeviceId + " 1E 09 1C 2E 75 09 00 6E 65 77 20 74 65 78 74 2F 1F";  // "new text"
  const std::string input = kInput1 +
                            " 1E 09 55 2E 44 40 A0 00 00 2F 39 09"  // Present_Value 5 at 9
                            " 09 4D 2E 75 03 00 58 58 2F"           // Object_Name: read-only
                            " 09 55 2E 44 40 E0 00 00 2F 1F";       // Present_Value 7
  EXPECT_EQ(Ask("00 05 31 10 " + description + " " + input), "50 31 10 0E 91 02 91 28 0F 1E " + kInput1 + " 19 4D 1F");
  EXPECT_EQ(Read(kDeviceId, kDescription), "75 09 00 6E 65 77 20 74 65 78 74");
  EXPECT_EQ(Read(kInput1, "19 55"), "44 40 A0 00 00");
  EXPECT_EQ(Read("0C 00 00 00 01", "1A 02 00"), "21 09");

  // Malformed after a good write: rejected before anything is written.
  EXPECT_EQ(Ask("00 05 32 10 " + kDeviceId + " 1E 09 1C 2E 75 04 00 62 61 64 2F 1F " + kInput1 + " 1E 09 55 2E 44"),
            "60 32 05");
  EXPECT_EQ(Read(kDeviceId, kDescription), "75 09 00 6E 65 77 20 74 65 78 74");
  EXPECT_EQ(Ask("00 05 33 10 0C 00 00 00 63 1E 09 55 2E 44 40 A0 00 00 2F 1F"),
            "50 33 10 0E 91 01 91 1F 0F 1E 0C 00 00 00 63 19 55 1F");
  EXPECT_EQ(Ask("00 05 34 10 " + description), "20 34 10");
}

TEST_F(BacnetHandlers, ReadRangeServesTheKindsTheObjectAllowsWithinTheRequesterMaxApdu) {
  const std::string log = "0C 05 00 00 00 19 83";  // trend log 0, Log_Buffer
  const std::string head = "30 41 1A " + log + " 3A 05 80 49 01 5E ";
  struct Case {
    std::string range, answer;
  } cases[] = {
      {"", head + "21 00 5F"},
      {" 3E 21 07 31 01 3F", head + "21 07 5F"},
      {" 6E 21 09 31 01 6F", head + "21 09 5F 69 29"},  // by sequence number: the first one's
      {" 7E A4 7C 06 01 FF B4 0C 00 00 00 31 01 7F", head + "21 0C 5F 69 29"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ask("00 05 41 1A " + log + c.range), c.answer) << c.range;
  EXPECT_EQ(Ask("00 05 42 1A " + kInput1 + " 19 55"), "50 42 1A 91 05 91 16");     // no list
  EXPECT_EQ(Ask("00 05 43 1A 0C 00 00 00 63 19 55"), "50 43 1A 91 01 91 1F");      // no object
  EXPECT_EQ(Ask("00 05 44 1A 0C 05 00 00 00 19 4D"), "50 44 1A 91 05 91 16");      // the log's own
  EXPECT_EQ(Ask("00 05 45 1A " + kDeviceId + " 19 1E 6E 21 01 31 01 6F"), "50 45 1A 91 05 91 2D");
  EXPECT_EQ(Ask("00 05 46 1A " + log + " 3E 21 01"), "60 46 05");

  // Forty bindings (600 octets) for a requester of 128 octets: as many as
  // fit, and more-items; ReadProperty of the whole list aborts.
  for (uint32_t device = 1; device <= 40; ++device) {
    BACNET_ADDRESS mac;
    bip_address_to_mac(bacnet_test::Ip("192.0.2.9"), &mac);
    ASSERT_TRUE(address_add(device, MAX_APDU, mac));
  }
  const std::string ack = Ask("00 01 47 1A " + kDeviceId + " 19 1E");
  const std::vector<uint8_t> octets = Bytes(ack);
  ASSERT_GE(octets.size(), 16u) << ack;
  EXPECT_LE(octets.size(), 128u);
  EXPECT_EQ(ack.substr(0, 38), "30 47 1A 0C 02 00 04 D2 19 1E 3A 05 A0") << ack;  // first-item, more-items
  EXPECT_EQ(Ask("00 01 48 0C " + kDeviceId + " 19 1E"), "71 48 04");
  EXPECT_EQ(Ask("00 05 49 0C " + kDeviceId + " 19 1E").substr(0, 5), "30 49");
}

TEST_F(BacnetHandlers, WhileDisabledOnlyCommunicationControlAndReinitializeAreProcessed) {
  EXPECT_EQ(Ask("00 05 51 11 09 01 19 03 " + Password(2)), "60 51 08");                       // state 3
  EXPECT_EQ(Ask("00 05 52 11 09 01 19 01 " + Password(2, "wrong")), "50 52 11 91 04 91 1A");
  EXPECT_TRUE(dcc_communication_enabled());
  EXPECT_EQ(Ask("00 05 53 11 09 01 19 01 " + Password(2)), "20 53 11");
  ASSERT_TRUE(dcc_communication_disabled());

  // A ReadProperty, a Who-Is and the probe get nothing: the first answer
  // is the one to a refused ReinitializeDevice (which leaves the state).
  const std::string read = "00 05 55 0C " + kDeviceId + " " + kName;
  const std::string refused_reinit = "00 05 54 14 09 01 " + Password(1, "wrong");
  const auto dropped = [&] {
    Tell("10 08");
    client_->Send(kDevice, bacnet_test::kProbe);
    client_->Send(kDevice, Bvll(BVLC_ORIGINAL_UNICAST_NPDU, "01 04 " + read));
    return Ask(refused_reinit) == "50 54 14 91 04 91 1A";
  };
  EXPECT_TRUE(dropped());
  dcc_timer_seconds(59);
  EXPECT_TRUE(dropped());
  dcc_timer_seconds(1);
  EXPECT_EQ(Ask(read).substr(0, 5), "30 55");

  // A warm start with the password enables communication at once.
  EXPECT_EQ(Ask("00 05 58 11 09 05 19 01 " + Password(2)), "20 58 11");
  EXPECT_EQ(Ask("00 05 59 14 09 01 " + Password(1)), "20 59 14");
  EXPECT_TRUE(dcc_communication_enabled());
}

TEST_F(BacnetHandlers, WhileInitiationIsDisabledOnlyTheIAmAnsweringAWhoIsGoesOut) {
  EXPECT_EQ(Ask("00 05 61 11 19 02 " + Password(2)), "20 61 11");
  ASSERT_TRUE(dcc_communication_initiation_disabled());
  EXPECT_EQ(Send_I_Am(), -1);
  uint16_t max_apdu;
  BACNET_ADDRESS address;
  EXPECT_FALSE(address_bind_request(77, &max_apdu, &address));  // no Who-Is for it
  Broadcast("10 07 3D 05 00 41 49 5F 31");                         // Who-Has "AI_1"
  EXPECT_TRUE(BeforeProbe(*client_).empty());
  Tell("10 08");
  EXPECT_EQ(NextApdu(6), "10 00 C4 02 00 04 D2 22 05 C4 91 01 22 03 E7");
  // Requests are still answered.
  EXPECT_EQ(Ask("00 05 62 0C " + kDeviceId + " " + kName).substr(0, 5), "30 62");
}

TEST_F(BacnetHandlers, WhoHasIsAnsweredWithABroadcastIHave) {
  const std::string ihave = "10 01 C4 02 00 04 D2 C4 00 00 00 01 75 05 00 41 49 5F 31";
  Broadcast("10 07 3D 05 00 41 49 5F 31");  // by name
  EXPECT_EQ(NextApdu(6), ihave);
  Tell("10 07 09 01 1A 04 D2 2C 00 00 00 01");  // by identifier, 1-1234
  EXPECT_EQ(NextApdu(6), ihave);
  Tell("10 07 09 01 19 64 3D 05 00 41 49 5F 31");  // 1-100: not this device
  Tell("10 07 3D 05 00 41 49 5F 32");              // no such name
  Tell("10 07 2C 00 00 00 02");                    // no such object
  Tell("10 07 3D 05 00 41 49");                    // cut
  Tell("10 0A 00");                                // WriteGroup: no handler
  Tell("10 C8");                                   // no such service
  EXPECT_TRUE(BeforeProbe(*client_).empty());
}

}  // namespace
