// The transaction state machines on the stand-in network: the test device
// with 2000 analog inputs in the test's process, plain datagrams from the
// peer's side playing requesters that acknowledge segments with a small
// window, stop acknowledging, or never answer the device's own requests.
#include <gtest/gtest.h>

#include <tuple>

#include "bacnet/stack/address_cache.h"
#include "bacnet/stack/cov.h"
#include "bacnet/stack/event.h"
#include "bacnet/stack/read_range.h"
#include "bacnet/stack/tests/link_fixture.h"
#include "bacnet/tests/testdev/test_objects.h"

namespace {

using bacnet_test::Bvll;
using bacnet_test::Bytes;
using bacnet_test::Datagram;
using bacnet_test::Hex;
using bacnet_test::kDevice;
using bacnet_test::UdpSocket;
using bacnet_test::WaitFor;

constexpr uint8_t kInvoke = 0x21;
// ReadProperty Object_List of device 1234 with invoke id 0x21, the
// header's second octet (max-segments, max-APDU) and type octet given.
std::vector<uint8_t> ReadObjectList(uint8_t type, uint8_t sizes) {
  char head[16];
  snprintf(head, sizeof head, "%02X %02X", type, sizes);
  return Bvll(BVLC_ORIGINAL_UNICAST_NPDU, std::string("01 04 ") + head + " 21 0C 0C 02 00 04 D2 19 4C");
}
// max-segments 32 (5), max-APDU 480 (3); segmented-response-accepted.
const std::vector<uint8_t> kReadList = ReadObjectList(0x02, 0x53);

std::vector<uint8_t> SegmentAck(uint8_t invoke_id, uint8_t sequence, uint8_t window) {
  char body[40];
  snprintf(body, sizeof body, "01 00 40 %02X %02X %02X", invoke_id, sequence, window);
  return Bvll(BVLC_ORIGINAL_UNICAST_NPDU, body);
}

// The APDU of a datagram the device sent (B/IP and NPDU headers off).
std::vector<uint8_t> Apdu(const Datagram& d) {
  return d.data.size() > 6 ? std::vector<uint8_t>(d.data.begin() + 6, d.data.end()) : std::vector<uint8_t>{};
}

class Transactions : public bacnet_test::DeviceOnLink {
 protected:
  void SetUp() override {
    DeviceOnLink::SetUp();
    if (IsSkipped()) return;
    testdev::Config config;
    for (uint32_t i = 1; i <= 2000; ++i) config.analog_inputs.push_back({i, "AI_" + std::to_string(i), 0, 0});
    testdev::Install(config);
    testdev::InstallHandlers();
    address_init();
    apdu_timeout_set(3000);
    apdu_retries_set(3);
    apdu_segment_timeout_set(10000);
    ASSERT_TRUE(Open({}));
    client_ = &Node("192.0.2.2");
  }

  // The next datagram the device sends to the client, running the device
  // meanwhile (at most 10 s).
  std::optional<Datagram> Next(const UdpSocket& node, int seconds = 10) {
    std::optional<Datagram> got;
    WaitFor([&] {
      Pump(5);
      got = node.Receive(0);
      return got.has_value();
    }, seconds);
    return got;
  }

  // Receives one window of segments of the answer to kInvoke (the first
  // `count` of it); the sequence numbers received.
  std::vector<uint8_t> Window(unsigned count, std::vector<uint8_t>* body, bool* last) {
    std::vector<uint8_t> sequences;
    while (sequences.size() < count && !*last) {
      const auto d = Next(*client_);
      if (!d) break;
      const std::vector<uint8_t> apdu = Apdu(*d);
      EXPECT_GE(apdu.size(), 5u);
      if (apdu.size() < 5) break;
      EXPECT_EQ(apdu[0] & 0xF8, 0x38) << Hex(apdu);  // a segment of a Complex-ACK
      EXPECT_EQ(apdu[1], kInvoke);
      EXPECT_LE(apdu.size(), 480u);
      sequences.push_back(apdu[2]);
      body->insert(body->end(), apdu.begin() + 5, apdu.end());
      *last = !(apdu[0] & 0x04);
    }
    return sequences;
  }

  // The identifiers of Object_List in the reassembled ReadProperty answer.
  static std::vector<std::string> Identifiers(const std::vector<uint8_t>& body) {
    std::vector<std::string> ids;
    const std::string head = "0C 02 00 04 D2 19 4C 3E";
    EXPECT_EQ(Hex(body.data(), std::min<size_t>(body.size(), 8)), head);
    for (size_t i = 8; i + 5 <= body.size() && body[i] == 0xC4; i += 5) ids.push_back(Hex(&body[i + 1], 4));
    EXPECT_EQ(body.back(), 0x3F);
    return ids;
  }

  static std::vector<std::string> ExpectedIdentifiers() {
    std::vector<std::string> ids;
    for (unsigned position = 1; position <= Device_Object_List_Count(); ++position) {
      uint16_t type;
      uint32_t instance;
      Device_Object_List_Identifier(position, &type, &instance);
      const uint32_t id = (static_cast<uint32_t>(type) << 22) | instance;
      const uint8_t octets[] = {static_cast<uint8_t>(id >> 24), static_cast<uint8_t>(id >> 16),
                                static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)};
      ids.push_back(Hex(octets, 4));
    }
    return ids;
  }

  const UdpSocket* client_ = nullptr;
};

TEST_F(Transactions, SegmentedObjectListReassemblesUnderASmallWindowAndStrayAcksChangeNothing) {
  ASSERT_EQ(Device_Object_List_Count(), 2001u);
  client_->Send(kDevice, kReadList);
  std::vector<uint8_t> body;
  bool last = false;
  std::vector<uint8_t> first = Window(1, &body, &last);
  ASSERT_EQ(first, std::vector<uint8_t>{0});
  // Acknowledgements the device must ignore: another invoke id, another
  // address, a sequence number outside the window just sent.
  const UdpSocket& other = Node("192.0.2.3");
  client_->Send(kDevice, SegmentAck(0x22, 0, 4));
  other.Send(kDevice, SegmentAck(kInvoke, 0, 4));
  client_->Send(kDevice, SegmentAck(kInvoke, 7, 4));
  EXPECT_TRUE(BeforeProbe(*client_).empty());
  EXPECT_TRUE(BeforeProbe(other).empty());

  uint8_t acked = 0;
  client_->Send(kDevice, SegmentAck(kInvoke, acked, 4));
  unsigned windows = 0;
  while (!last) {
    const std::vector<uint8_t> sequences = Window(4, &body, &last);
    ASSERT_FALSE(sequences.empty());
    EXPECT_EQ(sequences.front(), static_cast<uint8_t>(acked + 1));
    acked = sequences.back();
    if (windows++ == 1) {
      // A repeated acknowledgement of the window before, and one of the
      // segment just past the window: nothing new.
      client_->Send(kDevice, SegmentAck(kInvoke, static_cast<uint8_t>(sequences.front() - 1), 4));
      client_->Send(kDevice, SegmentAck(kInvoke, static_cast<uint8_t>(sequences.back() + 1), 4));
      EXPECT_TRUE(BeforeProbe(*client_).empty());
    }
    client_->Send(kDevice, SegmentAck(kInvoke, acked, 4));
  }
  EXPECT_GT(windows, 4u);
  EXPECT_EQ(Identifiers(body), ExpectedIdentifiers());
  EXPECT_TRUE(WaitFor([&] {
    Pump(5);
    return !tsm_reply_in_progress(bacnet_test::PeerAddress("192.0.2.2"), kInvoke);
  }));
}

TEST_F(Transactions, RequestersThatCannotTakeTheAnswerGetTheirAbort) {
  struct Case {
    uint8_t type, sizes;
    const char* abort;
  } cases[] = {
      {0x00, 0x53, "71 21 04"},  // no segmented-response-accepted: segmentation-not-supported
      {0x02, 0x13, "71 21 0B"},  // at most 2 segments of 480: apdu-too-long
  };
  for (const Case& c : cases) {
    client_->Send(kDevice, ReadObjectList(c.type, c.sizes));
    const auto d = Next(*client_);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(Hex(Apdu(*d)), Hex(Bytes(c.abort)));
  }
  // A short answer within max-APDU 50 goes out whole.
  client_->Send(kDevice, Bvll(BVLC_ORIGINAL_UNICAST_NPDU, "01 04 00 00 21 0C 0C 02 00 04 D2 19 4B"));
  const auto d = Next(*client_);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(Hex(Apdu(*d)), "30 21 0C 0C 02 00 04 D2 19 4B 3E C4 02 00 04 D2 3F");
}

// At max-segments 8 and max-APDU 1024 a segment carries 1019 octets of the
// answer's body: Object_List of 1628 objects (8 + 1628 x 5 + 1 = 8149
// octets) goes out in exactly 8 segments, one object more needs a 9th and
// gets apdu-too-long.
TEST_F(Transactions, TheMaxSegmentsFieldIsTheLastSegmentAllowed) {
  struct Case {
    uint32_t inputs;
    size_t segments;  // 0: an Abort
  } cases[] = {{1627, 8}, {1628, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputs);
    testdev::Config config;
    for (uint32_t i = 1; i <= c.inputs; ++i) config.analog_inputs.push_back({i, "AI_" + std::to_string(i), 0, 0});
    testdev::Install(config);
    client_->Send(kDevice, ReadObjectList(0x02, 0x34));
    std::vector<uint8_t> body;
    size_t segments = 0;
    for (bool last = false; !last;) {
      const auto d = Next(*client_);
      ASSERT_TRUE(d.has_value());
      const std::vector<uint8_t> apdu = Apdu(*d);
      if (c.segments == 0) {
        EXPECT_EQ(Hex(apdu), "71 21 0B");
        break;
      }
      ASSERT_GE(apdu.size(), 5u);
      ASSERT_EQ(apdu[0] & 0xF8, 0x38) << Hex(apdu);
      EXPECT_LE(apdu.size(), 1024u);
      ++segments;
      body.insert(body.end(), apdu.begin() + 5, apdu.end());
      last = !(apdu[0] & 0x04);
      client_->Send(kDevice, SegmentAck(kInvoke, apdu[2], 1));
    }
    if (c.segments == 0) continue;
    EXPECT_EQ(segments, c.segments);
    EXPECT_EQ(Identifiers(body), ExpectedIdentifiers());
    ASSERT_TRUE(WaitFor([&] {
      Pump(5);
      return !tsm_reply_in_progress(bacnet_test::PeerAddress("192.0.2.2"), kInvoke);
    }));
  }
}

// ReadPropertyMultiple of Object_List: segmented like ReadProperty when the
// requester accepts segments, refused by the same Aborts when it cannot
// take the answer.
TEST_F(Transactions, AReadPropertyMultipleAnswerGoesOutInSegments) {
  const auto rpm = [](uint8_t type, uint8_t sizes) {
    char head[16];
    snprintf(head, sizeof head, "%02X %02X", type, sizes);
    return Bvll(BVLC_ORIGINAL_UNICAST_NPDU, std::string("01 04 ") + head + " 21 0E 0C 02 00 04 D2 1E 09 4C 1F");
  };
  client_->Send(kDevice, rpm(0x02, 0x53));
  std::vector<uint8_t> body;
  bool last = false;
  ASSERT_EQ(Window(1, &body, &last), std::vector<uint8_t>{0});
  uint8_t acked = 0;
  while (!last) {
    client_->Send(kDevice, SegmentAck(kInvoke, acked, 8));
    const std::vector<uint8_t> sequences = Window(8, &body, &last);
    ASSERT_FALSE(sequences.empty());
    acked = sequences.back();
  }
  client_->Send(kDevice, SegmentAck(kInvoke, acked, 8));
  ASSERT_TRUE(WaitFor([&] {
    Pump(5);
    return !tsm_reply_in_progress(bacnet_test::PeerAddress("192.0.2.2"), kInvoke);
  }));
  // objectIdentifier, listOfResults: Object_List [2] and its value [4].
  ASSERT_GT(body.size(), 9u);
  EXPECT_EQ(Hex(body.data(), 9), "0C 02 00 04 D2 1E 29 4C 4E");
  std::vector<std::string> ids;
  for (size_t i = 9; i + 5 <= body.size() && body[i] == 0xC4; i += 5) ids.push_back(Hex(&body[i + 1], 4));
  EXPECT_EQ(ids, ExpectedIdentifiers());
  EXPECT_EQ(Hex(&body[body.size() - 2], 2), "4F 1F");

  for (const auto& [type, sizes, abort] : {std::tuple<uint8_t, uint8_t, const char*>{0x00, 0x53, "71 21 04"},
                                           std::tuple<uint8_t, uint8_t, const char*>{0x02, 0x13, "71 21 0B"}}) {
    client_->Send(kDevice, rpm(type, sizes));
    const auto d = Next(*client_);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(Hex(Apdu(*d)), Hex(Bytes(abort)));
  }
}

// ReadRange fills what the requester's segments hold: of the 255 bindings
// of Device_Address_Binding, a requester of at most 4 segments of 50
// octets gets as many as 4 segments take, in 4 segments (more than 3 would
// hold), and the rest are left for its next request (more-items).
TEST_F(Transactions, AReadRangeFillsTheSegmentsTheRequesterTakes) {
  for (uint32_t device = 1; device <= 255; ++device) {
    ASSERT_TRUE(address_add(device, 480, bacnet_test::PeerAddress("192.0.2.9", static_cast<uint16_t>(40000 + device))));
  }
  // By position 1, count 255; max-segments 4 (2), max-APDU 50 (0).
  client_->Send(kDevice, Bvll(BVLC_ORIGINAL_UNICAST_NPDU, "01 04 02 20 21 1A 0C 02 00 04 D2 19 1E 3E 21 01 32 00 FF 3F"));
  std::vector<uint8_t> body;
  std::vector<uint8_t> sequences;
  for (bool last = false; !last;) {
    const auto d = Next(*client_);
    ASSERT_TRUE(d.has_value());
    const std::vector<uint8_t> apdu = Apdu(*d);
    ASSERT_GE(apdu.size(), 5u);
    ASSERT_EQ(apdu[0] & 0xF8, 0x38) << "not a segment: " << Hex(apdu);
    EXPECT_LE(apdu.size(), 50u);
    sequences.push_back(apdu[2]);
    body.insert(body.end(), apdu.begin() + 5, apdu.end());
    last = !(apdu[0] & 0x04);
    client_->Send(kDevice, SegmentAck(kInvoke, apdu[2], 4));
  }
  EXPECT_EQ(sequences, (std::vector<uint8_t>{0, 1, 2, 3}));
  // objectIdentifier, propertyIdentifier, resultFlags (more-items only),
  // itemCount, then the items.
  BacnetReader r(body.data(), body.size());
  uint16_t type;
  uint32_t instance, property, count;
  BACNET_BIT_STRING flags;
  ASSERT_TRUE(decode_context_object_id(r, 0, &type, &instance) && decode_context_enumerated(r, 1, &property) &&
              decode_context_bitstring(r, 3, &flags) && decode_context_unsigned(r, 4, &count));
  EXPECT_TRUE(bitstring_bit(flags, RESULT_FLAG_FIRST_ITEM));
  EXPECT_FALSE(bitstring_bit(flags, RESULT_FLAG_LAST_ITEM));
  EXPECT_TRUE(bitstring_bit(flags, RESULT_FLAG_MORE_ITEMS));
  BacnetReader items(nullptr, 0);
  ASSERT_TRUE(bacnet_decode_enclosed(r, 5, &items));
  uint32_t decoded = 0;
  for (; items.ok() && !items.AtEnd(); ++decoded) {
    uint16_t device_type;
    uint32_t device;
    ASSERT_TRUE(decode_application_object_id(items, &device_type, &device)) << decoded;
    EXPECT_EQ(device, decoded + 1);
    ASSERT_TRUE(bacnet_skip_element(items) && bacnet_skip_element(items)) << decoded;
  }
  EXPECT_EQ(decoded, count);
  EXPECT_GT(count, 0u);
}

TEST_F(Transactions, ARequesterThatStopsAcknowledgingGetsTheWindowAgainRetriesTimesThenNothing) {
  apdu_segment_timeout_set(300);
  apdu_retries_set(2);
  client_->Send(kDevice, kReadList);
  std::vector<uint8_t> body;
  bool last = false;
  ASSERT_EQ(Window(1, &body, &last).size(), 1u);
  client_->Send(kDevice, SegmentAck(kInvoke, 0, 3));
  ASSERT_EQ(Window(3, &body, &last), (std::vector<uint8_t>{1, 2, 3}));
  // No more acknowledgements: the same window twice more, then the
  // transaction ends without an Abort.
  std::vector<uint8_t> again;
  ASSERT_TRUE(WaitFor([&] {
    Pump(5);
    while (auto d = client_->Receive(0)) again.push_back(Apdu(*d).at(2));
    return !tsm_reply_in_progress(bacnet_test::PeerAddress("192.0.2.2"), kInvoke);
  }));
  EXPECT_EQ(again, (std::vector<uint8_t>{1, 2, 3, 1, 2, 3}));
  EXPECT_TRUE(BeforeProbe(*client_).empty());
  // The requester's next request is answered.
  client_->Send(kDevice, kReadList);
  body.clear();
  last = false;
  EXPECT_EQ(Window(1, &body, &last), std::vector<uint8_t>{0});
}

TEST_F(Transactions, AConfirmedNotificationToAPeerThatNeverAnswersGoesOutRetriesPlusOneTimes) {
  datalink_cleanup();
  ASSERT_TRUE(Open({{"BACNET_APDU_TIMEOUT", "500"}, {"BACNET_APDU_RETRIES", "2"}, {"BACNET_INVOKE_ID", "200"}}));
  BACNET_EVENT_NOTIFICATION_DATA event;
  testdev::ExampleEvent(&event);
  const uint8_t id = Send_CEvent_Notify_Address(bacnet_test::PeerAddress("192.0.2.2"), event);
  EXPECT_EQ(id, 200);
  // The attempts counted until the transaction ended, each with the time
  // the kernel took it in: a resend comes no sooner than the time-out
  // after the one before, however late this thread reads them.
  std::vector<std::pair<std::chrono::nanoseconds, std::vector<uint8_t>>> sent;
  ASSERT_TRUE(WaitFor([&] {
    Pump(5);
    while (auto d = client_->Receive(0)) sent.emplace_back(d->arrived, Apdu(*d));
    return tsm_invoke_id_free(id);
  }, 60));
  while (auto d = client_->Receive(0)) sent.emplace_back(d->arrived, Apdu(*d));
  ASSERT_EQ(sent.size(), 3u);
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(Hex(sent[i].second.data(), 4), "00 05 C8 02");  // ConfirmedEventNotification, invoke id 200
    EXPECT_EQ(sent[i].second, sent[0].second);
    if (i > 0) {
      EXPECT_GE(sent[i].first - sent[i - 1].first, std::chrono::milliseconds(495)) << i;
    }
  }
}

TEST_F(Transactions, AnswersEndTheDevicesRequestsOnlyFromTheirPeerWithTheirInvokeId) {
  BACNET_COV_DATA cov;
  testdev::ExampleCov(&cov, 3);
  struct Case {
    const char* answer;
    bool failed;
  } cases[] = {{"20 %02X 01", false}, {"50 %02X 01 91 00 91 00", true}, {"60 %02X 04", true}, {"71 %02X 00", true}};
  const UdpSocket& other = Node("192.0.2.3");
  for (const Case& c : cases) {
    const uint8_t id = Send_CCOV_Notify(bacnet_test::PeerAddress("192.0.2.2"), cov);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(Next(*client_).has_value());
    char apdu[64];
    snprintf(apdu, sizeof apdu, c.answer, id);
    const std::vector<uint8_t> answer = Bvll(BVLC_ORIGINAL_UNICAST_NPDU, std::string("01 00 ") + apdu);
    snprintf(apdu, sizeof apdu, c.answer, static_cast<uint8_t>(id + 1));
    client_->Send(kDevice, Bvll(BVLC_ORIGINAL_UNICAST_NPDU, std::string("01 00 ") + apdu));  // another id
    other.Send(kDevice, answer);                                                           // another peer
    EXPECT_TRUE(BeforeProbe(*client_).empty());
    EXPECT_FALSE(tsm_invoke_id_free(id) || tsm_invoke_id_failed(id)) << c.answer;
    client_->Send(kDevice, answer);
    EXPECT_TRUE(WaitFor([&] {
      Pump(5);
      return c.failed ? tsm_invoke_id_failed(id) : tsm_invoke_id_free(id);
    })) << c.answer;
    tsm_free_invoke_id(id);
  }
}

TEST_F(Transactions, NothingLeavesTheDeviceWhileInitiationIsDisabledButAnswers) {
  dcc_set_status_duration(COMMUNICATION_DISABLE_INITIATION, 0);
  BACNET_EVENT_NOTIFICATION_DATA event;
  testdev::ExampleEvent(&event);
  BACNET_COV_DATA cov;
  testdev::ExampleCov(&cov, 1);
  const BACNET_ADDRESS peer = bacnet_test::PeerAddress("192.0.2.2");
  EXPECT_LT(Send_UEvent_Notify(peer, event), 0);
  EXPECT_EQ(Send_CEvent_Notify_Address(peer, event), 0);
  EXPECT_LT(Send_UCOV_Notify(peer, cov), 0);
  EXPECT_EQ(Send_CCOV_Notify(peer, cov), 0);
  EXPECT_TRUE(BeforeProbe(*client_).empty());
  // Enabled again, the same notifications go out.
  dcc_set_status_duration(COMMUNICATION_ENABLE, 0);
  EXPECT_GT(Send_UEvent_Notify(peer, event), 0);
  const auto d = Next(*client_);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(Hex(Apdu(*d).data(), 2), "10 03");
}

}  // namespace
