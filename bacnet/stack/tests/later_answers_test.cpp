// Answers that come later, on the stand-in network: writes whose outcome
// comes later (write_order.h), on the test device with two analog values
// whose Present_Value writes are deferred until the test gives their
// outcome, and ReadRange requests whose items come later (read_range.h),
// on a list the test fills; as the server does once its worker has called
// the controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bacnet/stack/bacdcode.h"
#include "bacnet/stack/read_range.h"
#include "bacnet/stack/tests/link_fixture.h"
#include "bacnet/stack/write_order.h"
#include "bacnet/tests/testdev/test_objects.h"

namespace {

using bacnet_test::Bvll;
using bacnet_test::kDevice;
using bacnet_test::UdpSocket;

// The values written to the analog values' Present_Value, in the order the
// writes ran; their outcome is the test's.
std::vector<uint32_t> g_written;

unsigned ValueCount() { return 2; }
uint32_t ValueInstance(unsigned index) { return index + 1; }
bool ValueValid(uint32_t instance) { return instance == 1 || instance == 2; }
bool ValueName(uint32_t instance, BACNET_CHARACTER_STRING* name) {
  return ValueValid(instance) && characterstring_init_ansi(name, "AV_" + std::to_string(instance));
}
// Present_Value (Unsigned) waits for its outcome; Description is written
// at once.
bool ValueWrite(BACNET_WRITE_PROPERTY_DATA* wp) {
  if (wp->object_property == PROP_DESCRIPTION) return true;
  BACNET_APPLICATION_DATA_VALUE value;
  if (wp->object_property != PROP_PRESENT_VALUE ||
      bacapp_decode_application_data(wp->application_data, wp->application_data_len, &value) <= 0 ||
      value.tag != BACNET_APPLICATION_TAG_UNSIGNED_INT) {
    return wp_error(wp, ERROR_CLASS_PROPERTY, ERROR_CODE_WRITE_ACCESS_DENIED);
  }
  g_written.push_back(value.type.Unsigned_Int);
  return wp_defer(wp);
}

// A WriteProperty of Present_Value of analog value `instance` (Unsigned).
std::vector<uint8_t> Write(uint8_t invoke_id, uint32_t instance, uint32_t value) {
  char apdu[96];
  snprintf(apdu, sizeof apdu, "01 04 00 05 %02X 0F 0C 00 80 00 %02X 19 55 3E 21 %02X 3F", invoke_id, instance, value);
  return Bvll(BVLC_ORIGINAL_UNICAST_NPDU, apdu);
}
// The datagram of an answer whose APDU is `apdu` (hexadecimal).
std::string Answer(const std::string& apdu) {
  return bacnet_test::Hex(Bvll(BVLC_ORIGINAL_UNICAST_NPDU, "01 00 " + apdu));
}

// The tickets of the ReadRange requests of a trend log's Log_Buffer
// whose items the test gives later.
std::vector<uint32_t> g_tickets;

unsigned LogCount() { return 1; }
uint32_t LogInstance(unsigned) { return 1; }
bool LogValid(uint32_t instance) { return instance == 1; }
bool LogName(uint32_t instance, BACNET_CHARACTER_STRING* name) {
  return LogValid(instance) && characterstring_init_ansi(name, "log");
}
int LaterItems(uint8_t*, BACNET_READ_RANGE_DATA* request) {
  g_tickets.push_back(request->ticket);
  return rr_defer(request);
}
bool LogRangeInfo(BACNET_READ_RANGE_DATA*, RR_PROP_INFO* info) {
  info->request_types = RR_BY_POSITION;
  info->handler = LaterItems;
  info->items_later = true;
  return true;
}

// ReadRange of Log_Buffer of trend log 1 by position 1, count 2.
std::vector<uint8_t> ReadLog(uint8_t invoke_id) {
  char apdu[96];
  snprintf(apdu, sizeof apdu, "01 04 00 05 %02X 1A 0C 05 00 00 01 19 83 3E 21 01 31 02 3F", invoke_id);
  return Bvll(BVLC_ORIGINAL_UNICAST_NPDU, apdu);
}

// The test device with the analog values and the trend log above.
class LaterAnswers : public bacnet_test::DeviceOnLink {
 protected:
  void SetUp() override {
    DeviceOnLink::SetUp();
    if (IsSkipped()) return;
    g_written.clear();
    g_tickets.clear();
    wp_order_reset();
    rr_later_reset();
    testdev::Install(testdev::Config{}, {{.type = OBJECT_ANALOG_VALUE,
                                          .count = ValueCount,
                                          .index_to_instance = ValueInstance,
                                          .valid_instance = ValueValid,
                                          .object_name = ValueName,
                                          .write_property = ValueWrite},
                                         {.type = OBJECT_TRENDLOG,
                                          .count = LogCount,
                                          .index_to_instance = LogInstance,
                                          .valid_instance = LogValid,
                                          .object_name = LogName,
                                          .rr_info = LogRangeInfo}});
    testdev::InstallHandlers();
    ASSERT_TRUE(Open({}));
    client_ = &Node("192.0.2.2");
    other_ = &Node("192.0.2.3");
  }
  void TearDown() override {
    wp_order_reset();
    rr_later_reset();
    DeviceOnLink::TearDown();
  }

  const UdpSocket* client_ = nullptr;
  const UdpSocket* other_ = nullptr;
};
using DeferredWrites = LaterAnswers;
using ItemsLater = LaterAnswers;

TEST_F(DeferredWrites, AWriteIsAnsweredWhenItsOutcomeComes) {
  client_->Send(kDevice, Write(1, 1, 5));
  EXPECT_TRUE(BeforeProbe(*client_).empty());
  EXPECT_EQ(g_written, std::vector<uint32_t>{5});
  EXPECT_TRUE(wp_outcome_pending());
  wp_complete(true, ERROR_CLASS_PROPERTY, ERROR_CODE_OTHER);
  EXPECT_TRUE(Expect(*client_, kDevice, Answer("20 01 0F")));

  // A refused outcome is the write's error, never a Simple-ACK.
  client_->Send(kDevice, Write(2, 1, 6));
  EXPECT_TRUE(BeforeProbe(*client_).empty());
  wp_complete(false, ERROR_CLASS_RESOURCES, ERROR_CODE_NO_SPACE_TO_WRITE_PROPERTY);
  EXPECT_TRUE(Expect(*client_, kDevice, Answer("50 02 0F 91 03 91 14")));
  EXPECT_FALSE(wp_outcome_pending());
}

// While a write waits for its outcome, other services are served, later
// writes (another host's, the device's own) wait and run in arrival order,
// and a requester asking again is answered once.
TEST_F(DeferredWrites, LaterWritesWaitTheirTurnInOrder) {
  client_->Send(kDevice, Write(1, 1, 1));
  EXPECT_TRUE(BeforeProbe(*client_).empty());
  other_->Send(kDevice, Write(7, 2, 2));
  client_->Send(kDevice, Write(1, 1, 1));  // the same request again
  // ReadProperty of the Device's Object_Name: answered at once.
  other_->Send(kDevice, Bvll(BVLC_ORIGINAL_UNICAST_NPDU, "01 04 00 05 08 0C 0C 02 00 04 D2 19 4D"));
  const std::vector<std::string> read = BeforeProbe(*other_);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].substr(18, 5), "30 08") << read[0];
  EXPECT_TRUE(BeforeProbe(*client_).empty());
  BACNET_WRITE_PROPERTY_DATA own;
  own.object_type = OBJECT_ANALOG_VALUE;
  own.object_instance = 1;
  own.object_property = PROP_PRESENT_VALUE;
  own.application_data[0] = 0x21;
  own.application_data[1] = 3;
  own.application_data_len = 2;
  std::vector<bool> own_outcome;
  EXPECT_TRUE(wp_write_local(own, Device_Write_Property,
                             [&](const BACNET_WRITE_PROPERTY_DATA&, bool ok) { own_outcome.push_back(ok); }));
  EXPECT_EQ(g_written, std::vector<uint32_t>{1});

  wp_complete(true, ERROR_CLASS_PROPERTY, ERROR_CODE_OTHER);
  EXPECT_EQ(g_written, (std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(Expect(*client_, kDevice, Answer("20 01 0F")));
  EXPECT_TRUE(BeforeProbe(*client_).empty()) << "the repeated request was answered again";
  EXPECT_TRUE(BeforeProbe(*other_).empty());
  wp_complete(true, ERROR_CLASS_PROPERTY, ERROR_CODE_OTHER);
  EXPECT_TRUE(Expect(*other_, kDevice, Answer("20 07 0F")));
  EXPECT_EQ(g_written, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_TRUE(own_outcome.empty());
  wp_complete(false, ERROR_CLASS_PROPERTY, ERROR_CODE_OTHER);
  EXPECT_EQ(own_outcome, std::vector<bool>{false});
  EXPECT_FALSE(wp_outcome_pending());
}

// The writes waiting their turn are bounded for one host and in all.
TEST_F(DeferredWrites, TheWritesWaitingAreBoundedPerHostAndInAll) {
  client_->Send(kDevice, Write(1, 1, 1));
  EXPECT_TRUE(BeforeProbe(*client_).empty());
  const std::vector<const UdpSocket*> hosts = {other_, &Node("192.0.2.4"), &Node("192.0.2.5"), &Node("192.0.2.6")};
  for (const UdpSocket* host : hosts) {
    for (unsigned n = 0; n < WP_WAITING_PER_HOST; ++n) host->Send(kDevice, Write(static_cast<uint8_t>(10 + n), 2, 2));
    EXPECT_TRUE(BeforeProbe(*host).empty());
  }
  static_assert(4 * WP_WAITING_PER_HOST == WP_WAITING);
  // One more of a host that has its share, and one of a new host once all
  // are taken: Abort out-of-resources.
  other_->Send(kDevice, Write(99, 2, 2));
  EXPECT_EQ(BeforeProbe(*other_), std::vector<std::string>{Answer("71 63 09")});
  const UdpSocket& late = Node("192.0.2.7");
  late.Send(kDevice, Write(98, 2, 4));
  EXPECT_EQ(BeforeProbe(late), std::vector<std::string>{Answer("71 62 09")});
  // Every write taken runs in its turn.
  for (unsigned n = 0; n <= WP_WAITING; ++n) wp_complete(true, ERROR_CLASS_PROPERTY, ERROR_CODE_OTHER);
  EXPECT_EQ(g_written.size(), WP_WAITING + 1);
  EXPECT_FALSE(wp_outcome_pending());
}

// A WritePropertyMultiple goes on with its next write once its deferred
// one succeeded; a refused one ends it with that write's error and name.
TEST_F(DeferredWrites, WritePropertyMultipleGoesOnAfterItsDeferredWrite) {
  // AV_1 Description "x" (at once) and Present_Value 1, AV_2 Present_Value 2.
  client_->Send(kDevice, Bvll(BVLC_ORIGINAL_UNICAST_NPDU,
                              "01 04 00 05 05 10 0C 00 80 00 01 1E 09 1C 2E 72 00 78 2F 09 55 2E 21 01 2F 1F "
                              "0C 00 80 00 02 1E 09 55 2E 21 02 2F 1F"));
  EXPECT_TRUE(BeforeProbe(*client_).empty());
  EXPECT_EQ(g_written, std::vector<uint32_t>{1});
  wp_complete(true, ERROR_CLASS_PROPERTY, ERROR_CODE_OTHER);
  EXPECT_EQ(g_written, (std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(BeforeProbe(*client_).empty());
  wp_complete(false, ERROR_CLASS_PROPERTY, ERROR_CODE_OTHER);
  EXPECT_TRUE(Expect(*client_, kDevice, Answer("50 05 10 0E 91 02 91 00 0F 1E 0C 00 80 00 02 19 55 1F")));
}

// The items come later: the request is answered then, once (a repeat is
// taken once), an error as an error; one host has at most its share of
// such requests waiting.
TEST_F(ItemsLater, TheRequestIsAnsweredWhenItsItemsCome) {
  client_->Send(kDevice, ReadLog(1));
  client_->Send(kDevice, ReadLog(1));  // asked again
  client_->Send(kDevice, ReadLog(2));
  client_->Send(kDevice, ReadLog(3));  // beyond the host's share
  EXPECT_EQ(BeforeProbe(*client_), std::vector<std::string>{Answer("71 03 09")});
  ASSERT_EQ(g_tickets.size(), RR_LATER_PER_HOST);
  static_assert(RR_LATER_PER_HOST == 2);

  BACNET_READ_RANGE_DATA result;
  bitstring_init(&result.result_flags);
  bitstring_set_bit(&result.result_flags, RESULT_FLAG_FIRST_ITEM, true);
  result.item_count = 2;
  const std::vector<uint8_t> items = bacnet_test::Bytes("21 07 21 08");
  rr_answer_later(g_tickets[0], items.data(), static_cast<int>(items.size()), result);
  EXPECT_TRUE(Expect(*client_, kDevice,
                     Answer("30 01 1A 0C 05 00 00 01 19 83 3A 05 80 49 02 5E 21 07 21 08 5F")));
  // A ticket answered already, and one never given: nothing.
  rr_answer_later(g_tickets[0], items.data(), static_cast<int>(items.size()), result);
  rr_answer_later(12345, items.data(), static_cast<int>(items.size()), result);
  EXPECT_TRUE(BeforeProbe(*client_).empty());
  result.error_class = ERROR_CLASS_PROPERTY;
  result.error_code = ERROR_CODE_OTHER;
  rr_answer_later(g_tickets[1], nullptr, -1, result);
  EXPECT_TRUE(Expect(*client_, kDevice, Answer("50 02 1A 91 02 91 00")));
  // The host's share is free again.
  client_->Send(kDevice, ReadLog(4));
  EXPECT_TRUE(BeforeProbe(*client_).empty());
  EXPECT_EQ(g_tickets.size(), 3u);
}

}  // namespace
