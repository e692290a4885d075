// The network layer's header, the BVLL messages, Who-Is and I-Am, and the
// data-link set-up's reading of the environment.
#include <gtest/gtest.h>

#include <map>

#include "bacnet/stack/bvlc.h"
#include "bacnet/stack/dlenv.h"
#include "bacnet/stack/i_am.h"
#include "bacnet/stack/npdu.h"
#include "bacnet/stack/tests/bacnet_test.h"
#include "bacnet/stack/who_is.h"

namespace {

using bacnet_test::Bytes;
using bacnet_test::Hex;
using bacnet_test::Ip;

// A decoded header's result is its length in octets, which is where the APDU or network message
// behind it begins. The row with both addresses gives 13: version and control (2), DNET, DLEN and
// DADR (2+1+2), SNET, SLEN and SADR (2+1+2), and the hop count (1).
TEST(BacnetNpdu, HeadersDecodeWithTheirAddressesAndMalformedOnesFail) {
  struct Case {
    const char* hex;
    // -1 stands for a refused header; the fields below are then left at their defaults and not
    // compared.
    int length;
    uint16_t dnet = 0, snet = 0;
    const char* sadr = "";
    bool expecting_reply = false, network_message = false;
  } cases[] = {
      {"01 00", 2, 0, 0, "", false, false},
      {"01 04", 2, 0, 0, "", true, false},
      {"01 20 FF FF 00 FF", 6, 0xFFFF, 0, "", false, false},
      {"01 08 00 05 01 07", 6, 0, 5, "07", false, false},
      {"01 28 00 0A 02 01 02 00 05 02 07 08 FE", 13, 10, 5, "07 08", false, false},
      {"01 80 00", 3, 0, 0, "", false, true},
      {"01 80 80 01 02", 5, 0, 0, "", false, true},  // proprietary: vendor follows
      {"02 00", -1},                                 // version 2
      {"01", -1},                                    // no control octet
      {"01 20 FF", -1},                              // DNET cut short
      {"01 20 00 05 08 01 02 03 04 05 06 07 08 FF", -1},  // DLEN past the record
      {"01 08 00 05 00", -1},                        // SLEN 0
      {"01 08 FF FF 01 07", -1},                     // SNET 0xFFFF
      {"01 20 FF FF 00", -1},                        // no hop count
      {"01 80 80 01", -1},                           // vendor cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    const std::vector<uint8_t> wire = Bytes(c.hex);
    BACNET_ADDRESS dest, src;
    BACNET_NPDU_DATA data;
    // The exact length is compared, so a decoder that accepted a header but stopped an octet early
    // or late fails here too. The assertion ends the test at the first mismatch, before addresses
    // from a wrong decode are read.
    ASSERT_EQ(npdu_decode(wire.data(), wire.size(), &dest, &src, &data), c.length);
    if (c.length < 0) continue;
    EXPECT_EQ(dest.net, c.dnet);
    EXPECT_EQ(src.net, c.snet);
    EXPECT_EQ(Hex(src.adr, src.len), c.sadr);
    EXPECT_EQ(data.data_expecting_reply, c.expecting_reply);
    EXPECT_EQ(data.network_layer_message, c.network_message);
  }
}

// The encoder derives the control octet from its arguments: a destination with a network number
// sets 0x20, an expected reply sets 0x04, hence 0x24. DNET 00 05, DLEN 01 and DADR 07 follow, and
// the hop count starts at FF.
TEST(BacnetNpdu, RepliesToARemoteNodeCarryItsNetworkAndHopCount) {
  BACNET_ADDRESS remote;
  remote.net = 5;
  remote.len = 1;
  remote.adr[0] = 7;
  BACNET_NPDU_DATA data;
  npdu_encode_npdu_data(&data, true, MESSAGE_PRIORITY_NORMAL);
  uint8_t buffer[MAX_NPDU];
  BacnetWriter w(buffer, sizeof buffer);
  npdu_encode_pdu(w, &remote, nullptr, data);
  EXPECT_EQ(Hex(buffer, w.length()), "01 24 00 05 01 07 FF");
  // This second writer starts again at the front of the same buffer. Octets of the longer header
  // remain behind the new one, so the comparison must stop at this writer's own length.
  BacnetWriter local(buffer, sizeof buffer);
  npdu_encode_npdu_data(&data, false, MESSAGE_PRIORITY_NORMAL);
  // With neither address there is no DNET and no hop count, which leaves just version and control.
  npdu_encode_pdu(local, nullptr, nullptr, data);
  EXPECT_EQ(Hex(buffer, local.length()), "01 00");
}

TEST(BacnetBvlc, MessagesHaveTheirLayoutAndHeadersMustMatchTheDatagram) {
  uint8_t buffer[64];
  BacnetWriter w(buffer, sizeof buffer);
  bvlc_encode_register_foreign_device(w, 60);
  // The length field counts the whole message, its own four-octet header included: 4 + 2 for the
  // time to live, 60 = 0x003C.
  EXPECT_EQ(Hex(buffer, w.length()), "81 05 00 06 00 3C");
  BacnetWriter result(buffer, sizeof buffer);
  bvlc_encode_result(result, BVLC_RESULT_WRITE_BROADCAST_DISTRIBUTION_TABLE_NAK);
  EXPECT_EQ(Hex(buffer, result.length()), "81 00 00 06 00 10");
  const std::vector<uint8_t> npdu = Bytes("01 00 10 08");
  BacnetWriter forwarded(buffer, sizeof buffer);
  bvlc_encode_forwarded_npdu(forwarded, Ip("192.0.2.2"), npdu.data(), npdu.size());
  // Length 0x0E is 14: the header (4), the originating node's address and port (4 + 2, with BA C0
  // = 47808) and the NPDU (4), which is copied in unchanged.
  EXPECT_EQ(Hex(buffer, forwarded.length()), "81 04 00 0E C0 00 02 02 BA C0 01 00 10 08");

  struct Case {
    const char* hex;
    // The function code from the second octet, or -1 for a refusal. Zero could not mean failure,
    // because it is the code of a BVLC-Result. The header check looks at type and length, not at
    // the body: a table write with no entries still passes.
    int function;
  } cases[] = {
      {"81 0A 00 08 01 00 10 08", BVLC_ORIGINAL_UNICAST_NPDU},
      {"81 01 00 04", BVLC_WRITE_BROADCAST_DISTRIBUTION_TABLE},
      {"82 0A 00 08 01 00 10 08", -1},           // not BACnet/IP
      {"81 0A FF FF 01 00 10 08 00 00", -1},     // length 0xFFFF in 10 octets
      {"81 0A 00 07 01 00 10 08", -1},           // shorter than the datagram
      {"81 0A 00", -1},                          // no header
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> wire = Bytes(c.hex);
    EXPECT_EQ(bvlc_decode_header(wire.data(), wire.size()), c.function) << c.hex;
  }
}

// The rows hold the service request alone, without the PDU type and service choice (10 08) that
// the encoder at the end writes in front of it.
TEST(BacnetWhoIs, RangeIsBothLimitsOrNoneWithinTheInstanceRange) {
  struct Case {
    const char* hex;
    bool ok;
    int32_t low = 0, high = 0;
  } cases[] = {
      {"", true, WHO_IS_NO_LIMIT, WHO_IS_NO_LIMIT},
      {"09 00 19 64", true, 0, 100},
      {"0A 03 E8 1A 07 D0", true, 1000, 2000},
      {"0B 3F FF FF 1B 3F FF FF", true, 4194303, 4194303},
      {"09 01", false},                     // low limit alone
      {"09", false},                        // range tag cut short
      {"0D FF FF FF FF FF", false},         // 2^32-1 octets claimed
      {"0B 40 00 00 1B 40 00 00", false},   // past the largest instance
      {"09 00 19 64 00", false},            // octets left over
      {"19 64 09 00", false},               // limits in the wrong order
      {"21 00 21 64", false},               // application tags
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    const std::vector<uint8_t> wire = Bytes(c.hex);
    // Seven is none of the numeric limits in the table, so a decoder that accepted a range without
    // storing it would be noticed.
    int32_t low = 7, high = 7;
    ASSERT_EQ(whois_decode_service_request(wire.data(), wire.size(), &low, &high), c.ok);
    // What a refused request leaves in the two limits is not checked, so callers should not rely
    // on it.
    if (!c.ok) continue;
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
  }
  uint8_t buffer[16];
  BacnetWriter w(buffer, sizeof buffer);
  whois_encode_apdu(w, 1000, 2000);
  // 0A is context tag 0 with two octets, 03 E8 = 1000; 1A is context tag 1 with two octets, 07 D0
  // = 2000.
  EXPECT_EQ(Hex(buffer, w.length()), "10 08 0A 03 E8 1A 07 D0");
}

TEST(BacnetIAm, AnnouncementCarriesDeviceApduSegmentationAndVendor) {
  BACNET_I_AM_DATA data{1234, MAX_APDU, SEGMENTATION_NONE, 999};
  uint8_t buffer[32];
  BacnetWriter w(buffer, sizeof buffer);
  iam_encode_apdu(w, data);
  // The object identifier packs the type above a 22-bit instance: device is type 8, so 8 << 22 |
  // 1234 = 0x020004D2. Then come 1476 (05 C4), segmentation 3 as an enumerated value, and vendor
  // 999 (03 E7).
  EXPECT_EQ(Hex(buffer, w.length()), "10 00 C4 02 00 04 D2 22 05 C4 91 03 22 03 E7");
  BACNET_I_AM_DATA back;
  // The decoder takes the service request, so the PDU type and service choice (10 00) are skipped.
  ASSERT_TRUE(iam_decode_service_request(buffer + 2, w.length() - 2, &back));
  EXPECT_EQ(back.device_id, 1234u);
  EXPECT_EQ(back.vendor_id, 999u);
  // The same announcement with object type 0 in place of 8: instance 1234 is still there, but an
  // I-Am must name a device object.
  const std::vector<uint8_t> analog = Bytes("C4 00 00 04 D2 22 05 C4 91 03 22 03 E7");
  EXPECT_FALSE(iam_decode_service_request(analog.data(), analog.size(), &back));
}

// Takes the place of the process's environment, so a test sets variables without touching the real
// one.
class Environment {
 public:
  Environment(std::initializer_list<std::pair<const std::string, std::string>> values) : values_(values) {}
  // The returned function keeps a pointer to this object and hands out pointers into its map. A
  // temporary Environment is enough within one call expression, as below, but a lookup stored for
  // later needs an object that outlives it.
  dlenv_lookup Lookup() const {
    return [this](const char* name) {
      const auto it = values_.find(name);
      // Null means the variable is not set, which differs from a variable set to an empty string.
      return it == values_.end() ? nullptr : it->second.c_str();
    };
  }

 private:
  std::map<std::string, std::string> values_;
};

TEST(BacnetDlenv, DefaultsAndEveryVariable) {
  DLENV_SETTINGS s;
  std::string error;
  // An empty value counts as not set: the port falls back to 47808 instead of being refused as a
  // bad number.
  ASSERT_TRUE(dlenv_parse(Environment{{"BACNET_IP_PORT", ""}}.Lookup(), &s, &error)) << error;
  EXPECT_EQ(s.iface, "eth0");
  EXPECT_EQ(s.port, 47808);
  EXPECT_FALSE(s.bbmd || s.nat_ip || s.apdu_timeout || s.invoke_id);
  EXPECT_TRUE(s.bdt.empty());

  const Environment all{{"BACNET_IFACE", "bn0"},
                        {"BACNET_IP_PORT", "47809"},
                        {"BACNET_IP_NAT_ADDR", "198.51.100.7"},
                        {"BACNET_APDU_TIMEOUT", "6000"},
                        {"BACNET_APDU_RETRIES", "5"},
                        {"BACNET_INVOKE_ID", "17"},
                        {"BACNET_BBMD_ADDRESS", "192.0.2.2"},
                        {"BACNET_BBMD_PORT", "47810"},
                        {"BACNET_BBMD_TIMETOLIVE", "60"},
                        {"BACNET_BDT_ADDR_1", "192.0.2.1"},
                        {"BACNET_BDT_ADDR_2", "198.51.100.1"},
                        {"BACNET_BDT_PORT_2", "47809"},
                        {"BACNET_BDT_MASK_2", "255.255.255.0"},
                        {"BACNET_BDT_ADDR_4", "203.0.113.1"}};  // after a gap: not read
  ASSERT_TRUE(dlenv_parse(all.Lookup(), &s, &error)) << error;
  EXPECT_EQ(s.iface, "bn0");
  EXPECT_EQ(s.port, 47809);
  EXPECT_EQ(*s.nat_ip, Ip("198.51.100.7").ip);
  EXPECT_EQ(*s.apdu_timeout, 6000);
  EXPECT_EQ(*s.apdu_retries, 5);
  EXPECT_EQ(*s.invoke_id, 17);
  EXPECT_TRUE(bip_address_same(*s.bbmd, Ip("192.0.2.2", 47810)));
  EXPECT_EQ(s.bbmd_ttl, 60);
  // Entries are read from number 1 up to the first number without an address, so two remain. The
  // assertion guards the indexing below.
  ASSERT_EQ(s.bdt.size(), 2u);
  // An entry without port and mask variables gets port 47808 and a full mask; its port does not
  // follow BACNET_IP_PORT, which is 47809 here.
  EXPECT_TRUE(bip_address_same(s.bdt[0].address, Ip("192.0.2.1")));
  EXPECT_EQ(s.bdt[0].mask, 0xFFFFFFFFu);
  EXPECT_TRUE(bip_address_same(s.bdt[1].address, Ip("198.51.100.1", 47809)));
  EXPECT_EQ(s.bdt[1].mask, 0xFFFFFF00u);
}

// Numbers must be plain decimal and fill the whole value: signs, spaces, suffixes and hexadecimal
// are refused. 65536 and 256 are each one past what 16 and 8 bits hold.
TEST(BacnetDlenv, ValuesOutsideWhatAVariableTakesAreRefusedByName) {
  const std::pair<const char*, const char*> cases[] = {
      {"BACNET_IP_PORT", "0"},
      {"BACNET_IP_PORT", "65536"},
      {"BACNET_IP_PORT", "47808x"},
      {"BACNET_IP_PORT", "-1"},
      {"BACNET_IP_PORT", " 47808"},
      {"BACNET_APDU_RETRIES", "256"},
      {"BACNET_INVOKE_ID", "0x10"},
      {"BACNET_BBMD_TIMETOLIVE", "0"},
      {"BACNET_BBMD_ADDRESS", "bbmd.example"},  // names are not resolved
      {"BACNET_BBMD_ADDRESS", "0.0.0.0"},
      {"BACNET_BBMD_ADDRESS", "255.255.255.255"},
      {"BACNET_BBMD_ADDRESS", "224.0.0.1"},
      {"BACNET_BBMD_ADDRESS", "192.0.2"},
      {"BACNET_IP_NAT_ADDR", "192.0.2.300"},
      {"BACNET_BDT_ADDR_1", "192.0.2.1/24"},
  };
  for (const auto& [name, value] : cases) {
    DLENV_SETTINGS s;
    std::string error;
    EXPECT_FALSE(dlenv_parse(Environment{{name, value}}.Lookup(), &s, &error)) << name << "=" << value;
    // The message must contain the variable's name, so that whoever set it can find it. The string
    // is new in each pass, so an earlier message cannot satisfy this.
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
  DLENV_SETTINGS s;
  std::string error;
  // A mask belongs to a table entry, so this case needs a valid address beside it and does not fit
  // the table of single variables above. The error has to name the mask, not the address.
  EXPECT_FALSE(dlenv_parse(Environment{{"BACNET_BDT_ADDR_1", "192.0.2.1"}, {"BACNET_BDT_MASK_1", "255.255.255"}}.Lookup(),
                           &s, &error));
  EXPECT_NE(error.find("BACNET_BDT_MASK_1"), std::string::npos) << error;
}

}  // namespace
