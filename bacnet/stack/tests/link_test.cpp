// The B/IP data link on the stand-in network (link_fixture.h): Who-Is and
// I-Am, BBMD tables and forwarding, foreign-device registration, and the
// refusals of the application layer.
#include <gtest/gtest.h>
#include <net/if.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bacnet/stack/i_am.h"
#include "bacnet/stack/tests/link_fixture.h"
#include "bacnet/stack/who_is.h"

namespace {

using bacnet_test::Bvll;
using bacnet_test::Bytes;
using bacnet_test::Hex;
using bacnet_test::Ip;
using bacnet_test::kBroadcast;
using bacnet_test::kDevice;
using bacnet_test::Namespaces;
using bacnet_test::UdpSocket;

// The device's I-Am: to every network, device 1234, 1476 octets,
// segmented-transmit, vendor 999.
const std::string kIAm = "81 0B 00 19 01 20 FF FF 00 FF 10 00 C4 02 00 04 D2 22 05 C4 91 01 22 03 E7";

class BacnetLink : public bacnet_test::DeviceOnLink {};

TEST_F(BacnetLink, WhoIsInRangeIsAnsweredWithOneIAmToEveryNetwork) {
  ASSERT_TRUE(Open({}));
  const UdpSocket& client = Node("0.0.0.0");
  struct Case {
    const char* npdu;
    bool answered;
  } cases[] = {
      {"01 20 FF FF 00 FF 10 08", true},                  // global, no range
      {"01 00 10 08", true},                              // local, no range
      {"01 00 10 08 0A 03 E8 1A 07 D0", true},            // 1000-2000
      {"01 00 10 08 0A 04 D2 1A 04 D2", true},            // 1234-1234
      {"01 00 10 08 09 01 19 64", false},                 // 1-100
      {"01 00 10 08 0A 04 D3 1B 3F FF FF", false},        // 1235-4194303
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.npdu);
    client.Send(kBroadcast, Bvll(BVLC_ORIGINAL_BROADCAST_NPDU, c.npdu));
    const std::vector<std::string> before = BeforeProbe(client);
    ASSERT_EQ(before.size(), c.answered ? 1u : 0u);
    if (c.answered) {
      EXPECT_EQ(before[0], kIAm);
    }
  }
}

// A Who-Is flood from one host gets a bounded number of I-Ams; another
// host is answered meanwhile.
TEST_F(BacnetLink, WhoIsFloodOfOneHostIsAnsweredAtABoundedRate) {
  ASSERT_TRUE(Open({}));
  const UdpSocket& flooder = Node("0.0.0.0");
  const UdpSocket& other = Node("192.0.2.3");
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 100; ++i) flooder.Send(kBroadcast, Bvll(BVLC_ORIGINAL_BROADCAST_NPDU, "01 00 10 08"));
  const std::vector<std::string> flood = BeforeProbe(flooder);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GE(flood.size(), WHO_IS_BURST);
  EXPECT_LE(flood.size(), WHO_IS_BURST + static_cast<size_t>(seconds * WHO_IS_PER_SECOND) + 1) << seconds << " s";
  for (const std::string& iam : flood) EXPECT_EQ(iam, kIAm);
  // The other host's Who-Is is answered (the broadcast I-Am reaches the
  // flooder's socket, which listens on every address).
  other.Send(kDevice, Bvll(BVLC_ORIGINAL_UNICAST_NPDU, "01 00 10 08"));
  EXPECT_EQ(BeforeProbe(flooder), std::vector<std::string>{kIAm});
}

// A flood from more hosts than the device keeps rates of: every new host
// would start with a whole burst of its own, so only the bound over all of
// them holds it (64 addresses, 1,000 Who-Is a second for 10 s).
TEST_F(BacnetLink, WhoIsFloodOfManyHostsGetsABoundedNumberOfIAms) {
  ASSERT_TRUE(Open({}));
  const UdpSocket& listener = Node("0.0.0.0");
  std::vector<const UdpSocket*> hosts;
  for (int i = 0; i < 64; ++i) hosts.push_back(&Node("192.0.2." + std::to_string(10 + i)));
  const std::vector<uint8_t> who_is = Bvll(BVLC_ORIGINAL_UNICAST_NPDU, "01 00 10 08");
  std::atomic<bool> sent{false};
  const auto started = std::chrono::steady_clock::now();
  std::thread flood([&] {
    for (int n = 0; n < 10000; ++n) {
      std::this_thread::sleep_until(started + std::chrono::milliseconds(n));
      hosts[n % hosts.size()]->Send(kDevice, who_is);
    }
    sent = true;
  });
  unsigned iams = 0;
  const auto count = [&] {
    while (auto d = listener.Receive(0)) iams += bip_address_same(d->from, kDevice) && Hex(d->data) == kIAm;
  };
  while (!sent) {
    Pump(1);
    count();
  }
  flood.join();
  // What is still queued, then a probe behind it.
  EXPECT_TRUE(BeforeProbe(*hosts[0]).empty());
  count();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_LT(iams, 200u) << seconds << " s";
  EXPECT_LE(iams, WHO_IS_ALL_BURST + static_cast<unsigned>(seconds * WHO_IS_ALL_PER_SECOND) + 1) << seconds << " s";
  EXPECT_GE(iams, WHO_IS_ALL_BURST);
}

TEST_F(BacnetLink, OwnDatagramsAreIgnored) {
  ASSERT_TRUE(Open({}));
  const UdpSocket& client = Node("0.0.0.0");
  // The device's own Who-Is comes back to it as a broadcast; a peer BBMD
  // may forward it back too.
  uint8_t whois[8];
  BacnetWriter w(whois, sizeof whois);
  whois_encode_apdu(w, WHO_IS_NO_LIMIT, WHO_IS_NO_LIMIT);
  BACNET_ADDRESS everyone;
  datalink_get_broadcast_address(&everyone);
  ASSERT_GT(npdu_send_apdu(&everyone, false, whois, w.length()), 0);
  ASSERT_TRUE(Expect(client, kDevice, "81 0B 00 0C 01 20 FF FF 00 FF 10 08"));
  client.Send(kDevice, Bvll(BVLC_FORWARDED_NPDU, "C0 00 02 01 BA C0 01 00 10 08"));
  EXPECT_TRUE(BeforeProbe(client).empty());
}

TEST_F(BacnetLink, ConfirmedRequestsAreRefusedToTheirSourceAndRoute) {
  ASSERT_TRUE(Open({}));
  const UdpSocket& client = Node("0.0.0.0");
  const UdpSocket& forwarded_origin = Node("192.0.2.77");
  struct Case {
    std::vector<uint8_t> request;
    const UdpSocket& answered_at;
    const char* answer;
  } cases[] = {
      {Bvll(BVLC_ORIGINAL_UNICAST_NPDU, "01 04 00 05 07 0C"), client, "81 0A 00 09 01 00 60 07 09"},
      // From node 07 of network 5 behind a router: back through the router.
      {Bvll(BVLC_ORIGINAL_UNICAST_NPDU, "01 0C 00 05 01 07 00 05 08 0C"), client,
       "81 0A 00 0E 01 20 00 05 01 07 FF 60 08 09"},
      // Segmented: the device does not take segmented requests.
      {Bvll(BVLC_ORIGINAL_UNICAST_NPDU, "01 04 08 05 09 00 01 0C"), client, "81 0A 00 09 01 00 71 09 04"},
      // Forwarded: the answer goes to the originating node.
      {Bvll(BVLC_FORWARDED_NPDU, "C0 00 02 4D BA C0 01 04 00 05 0A 0C"), forwarded_origin,
       "81 0A 00 09 01 00 60 0A 09"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.request));
    client.Send(kDevice, c.request);
    EXPECT_TRUE(Expect(c.answered_at, kDevice, c.answer));
  }
  // Not for this device: another network, and network-layer messages.
  client.Send(kDevice, Bvll(BVLC_ORIGINAL_UNICAST_NPDU, "01 24 00 09 00 FF 00 05 0B 0C"));
  // Who-Is-Router-To-Network for network 0x1008: read as an APDU, a Who-Is.
  client.Send(kDevice, Bvll(BVLC_ORIGINAL_UNICAST_NPDU, "01 80 00 10 08"));
  EXPECT_TRUE(BeforeProbe(client).empty());
}

TEST_F(BacnetLink, MalformedDatagramsGetNoAnswerAndTheNextRequestDoes) {
  ASSERT_TRUE(Open({}));
  const UdpSocket& client = Node("0.0.0.0");
  const std::vector<std::vector<uint8_t>> hostile = {
      Bytes("82 0B 00 0C 01 20 FF FF 00 FF 10 08"),           // BVLC type 0x82
      Bytes("81 0A FF FF 01 00 10 08 00 00"),                 // length 0xFFFF in 10 octets
      Bytes("81 0A 00 08 02 00 10 08"),                       // NPDU version 2
      Bytes("81 0A 00 09 01 00 10 08 09"),                    // Who-Is range cut short
      Bytes("81 0A 00 0E 01 00 10 08 0D FF FF FF FF FF"),     // 2^32-1 octets claimed
      Bytes("81 0A 00 04"),                                   // no NPDU
      Bytes("81 04 00 09 C0 00 02 02 BA"),                    // forwarded without its NPDU
      Bytes("81 0A 00 06 01 04"),                             // request without an APDU
      Bytes("81 0A 00 08 01 04 00 05"),                       // confirmed request cut short
      Bytes("81 0A 00 07 01 00 10"),                          // unconfirmed without a service
  };
  for (const auto& datagram : hostile) client.Send(kDevice, datagram);
  client.Send(kDevice, std::vector<uint8_t>(2000, 0x81));  // longer than any B/IP datagram
  EXPECT_TRUE(BeforeProbe(client).empty());
  client.Send(kDevice, Bvll(BVLC_ORIGINAL_UNICAST_NPDU, "01 00 10 08"));
  EXPECT_TRUE(Expect(client, kDevice, kIAm));
}

TEST_F(BacnetLink, BbmdForwardsBroadcastsToPeersAndForeignDevices) {
  // This BBMD, a peer BBMD reached directly (.3) and one reached by its
  // subnet's directed broadcast (.5, mask /24: 192.0.2.255).
  ASSERT_TRUE(Open({{"BACNET_BDT_ADDR_1", "192.0.2.1"},
                    {"BACNET_BDT_ADDR_2", "192.0.2.3"},
                    {"BACNET_BDT_ADDR_3", "192.0.2.5"},
                    {"BACNET_BDT_MASK_3", "255.255.255.0"}}));
  const UdpSocket& local = Node("0.0.0.0");
  const UdpSocket& peer_bbmd = Node("192.0.2.3");
  const UdpSocket& foreign = Node("192.0.2.6");
  const UdpSocket& stranger = Node("192.0.2.7");

  foreign.Send(kDevice, Bytes("81 05 00 06 00 3C"));
  ASSERT_TRUE(Expect(foreign, kDevice, "81 00 00 06 00 00"));
  // A broadcast without an NPDU is not passed on.
  local.Send(kBroadcast, Bytes("81 0B 00 04"));
  EXPECT_TRUE(BeforeProbe(peer_bbmd).empty());

  // A local broadcast (a Who-Is for 1-100, which the device does not
  // answer) goes to the peers and the foreign device.
  const std::string whois = "01 00 10 08 09 01 19 64";
  local.Send(kBroadcast, Bvll(BVLC_ORIGINAL_BROADCAST_NPDU, whois));
  const std::string from_local = "81 04 00 12 C0 00 02 02 BA C0 " + whois;
  EXPECT_TRUE(Expect(peer_bbmd, kDevice, from_local));
  EXPECT_TRUE(Expect(foreign, kDevice, from_local));
  EXPECT_TRUE(Expect(local, kDevice, from_local));  // .5's directed broadcast

  // A foreign device's broadcast: to the local subnet, the peers, and not
  // back to its sender.
  foreign.Send(kDevice, Bvll(BVLC_DISTRIBUTE_BROADCAST_TO_NETWORK, whois));
  const std::string from_foreign = "81 04 00 12 C0 00 02 06 BA C0 " + whois;
  EXPECT_TRUE(Expect(local, kDevice, from_foreign));
  EXPECT_TRUE(Expect(peer_bbmd, kDevice, from_foreign));
  EXPECT_TRUE(BeforeProbe(foreign).empty());
  // Only a registered foreign device may ask that.
  stranger.Send(kDevice, Bvll(BVLC_DISTRIBUTE_BROADCAST_TO_NETWORK, whois));
  EXPECT_TRUE(Expect(stranger, kDevice, "81 00 00 06 00 60"));
  stranger.Send(kDevice, Bytes("81 09 00 04"));
  EXPECT_TRUE(Expect(stranger, kDevice, "81 00 00 06 00 60"));

  // A peer's forward sent to this BBMD alone goes on to the local subnet
  // and the foreign devices, with its originating node kept.
  const std::string remote = "81 04 00 12 C6 33 64 09 BA C0 " + whois;
  peer_bbmd.Send(kDevice, Bytes(remote));
  EXPECT_TRUE(Expect(local, kDevice, remote));
  EXPECT_TRUE(Expect(foreign, kDevice, remote));
  // Anyone else's forward is only taken in.
  stranger.Send(kDevice, Bytes(remote));
  EXPECT_TRUE(BeforeProbe(local).empty());

  // The device's own broadcast goes out the same ways, from itself.
  ASSERT_GT(Send_I_Am(), 0);
  const std::string own = "81 04 00 1F C0 00 02 01 BA C0 " + kIAm.substr(12);
  EXPECT_TRUE(Expect(local, kDevice, kIAm));
  EXPECT_TRUE(Expect(peer_bbmd, kDevice, own));
  EXPECT_TRUE(Expect(foreign, kDevice, own));
}

TEST_F(BacnetLink, BbmdTablesAreReadAndTheForeignDeviceTableAges) {
  ASSERT_TRUE(Open({{"BACNET_BDT_ADDR_1", "192.0.2.1"},
                    {"BACNET_BDT_ADDR_2", "192.0.2.3"},
                    {"BACNET_BDT_PORT_2", "47809"},
                    {"BACNET_BDT_MASK_2", "255.255.255.0"}}));
  const UdpSocket& foreign = Node("192.0.2.6");
  const UdpSocket& client = Node("0.0.0.0");

  client.Send(kDevice, Bytes("81 02 00 04"));
  EXPECT_TRUE(Expect(client, kDevice, "81 03 00 18 C0 00 02 01 BA C0 FF FF FF FF C0 00 02 03 BA C1 FF FF FF 00"));
  // The table comes from the environment only.
  client.Send(kDevice, Bytes("81 01 00 0E C0 00 02 07 BA C0 FF FF FF FF"));
  EXPECT_TRUE(Expect(client, kDevice, "81 00 00 06 00 10"));
  EXPECT_EQ(bvlc_bdt().size(), 2u);

  foreign.Send(kDevice, Bytes("81 05 00 06 00 3C"));
  ASSERT_TRUE(Expect(foreign, kDevice, "81 00 00 06 00 00"));
  client.Send(kDevice, Bytes("81 06 00 04"));
  EXPECT_TRUE(Expect(client, kDevice, "81 07 00 0E C0 00 02 06 BA C0 00 3C 00 5A"));

  // Time to live and 30 s of grace.
  bvlc_maintenance_timer(89);
  EXPECT_EQ(bvlc_fdt().size(), 1u);
  bvlc_maintenance_timer(1);
  EXPECT_TRUE(bvlc_fdt().empty());

  foreign.Send(kDevice, Bytes("81 05 00 06 00 3C"));
  ASSERT_TRUE(Expect(foreign, kDevice, "81 00 00 06 00 00"));
  client.Send(kDevice, Bytes("81 08 00 0A C0 00 02 06 BA C0"));
  EXPECT_TRUE(Expect(client, kDevice, "81 00 00 06 00 00"));
  EXPECT_TRUE(bvlc_fdt().empty());
  client.Send(kDevice, Bytes("81 08 00 0A C0 00 02 06 BA C0"));
  EXPECT_TRUE(Expect(client, kDevice, "81 00 00 06 00 50"));
}

TEST_F(BacnetLink, DeviceThatIsNoBbmdRefusesTheTableFunctions) {
  ASSERT_TRUE(Open({}));
  const UdpSocket& client = Node("0.0.0.0");
  const std::pair<const char*, const char*> cases[] = {
      {"81 01 00 0E C0 00 02 07 BA C0 FF FF FF FF", "81 00 00 06 00 10"},
      {"81 02 00 04", "81 00 00 06 00 20"},
      {"81 05 00 06 00 3C", "81 00 00 06 00 30"},
      {"81 06 00 04", "81 00 00 06 00 40"},
      {"81 08 00 0A C0 00 02 02 BA C0", "81 00 00 06 00 50"},
      {"81 09 00 08 01 00 10 08", "81 00 00 06 00 60"},
      {"81 09 00 04", "81 00 00 06 00 60"},  // without an NPDU too
  };
  for (const auto& [request, nak] : cases) {
    client.Send(kDevice, Bytes(request));
    EXPECT_TRUE(Expect(client, kDevice, nak)) << request;
  }
  EXPECT_TRUE(bvlc_fdt().empty());
}

TEST_F(BacnetLink, ForeignDeviceRegistersRenewsAndBroadcastsThroughItsBbmd) {
  const UdpSocket& bbmd = Node("0.0.0.0");
  ASSERT_TRUE(Open({{"BACNET_BBMD_ADDRESS", "192.0.2.2"}, {"BACNET_BBMD_TIMETOLIVE", "60"}}));
  const std::string registration = "81 05 00 06 00 3C";
  ASSERT_TRUE(Expect(bbmd, kDevice, registration));

  // Not yet renewed after 29 s; its broadcasts go to the BBMD alone.
  dlenv_maintenance_timer(29);
  ASSERT_GT(Send_I_Am(), 0);
  std::vector<std::string> before;
  EXPECT_TRUE(Expect(bbmd, kDevice, "81 09 00 19" + kIAm.substr(11), &before));
  EXPECT_TRUE(before.empty());
  // Renewed at half its time to live.
  dlenv_maintenance_timer(1);
  EXPECT_TRUE(Expect(bbmd, kDevice, registration));
}

TEST_F(BacnetLink, DataLinkOpensOnlyOnAnInterfaceWithBroadcastAndAFreePort) {
  std::string error;
  EXPECT_FALSE(Open({{"BACNET_IFACE", "nosuch"}}, &error));
  EXPECT_EQ(error, "no interface nosuch");
  EXPECT_FALSE(Open({{"BACNET_IFACE", "lo"}}, &error));
  EXPECT_EQ(error, "interface lo has no broadcast address");
  EXPECT_FALSE(Open({{"BACNET_IFACE", std::string(IFNAMSIZ, 'x')}}, &error));

  auto taken = ns_->In(Namespaces::kDevice, [] { return std::make_unique<UdpSocket>(Ip("0.0.0.0", 47810)); });
  ASSERT_TRUE(taken->ok());
  EXPECT_FALSE(Open({{"BACNET_IP_PORT", "47810"}}, &error));
  EXPECT_NE(error.find("cannot bind UDP port 47810"), std::string::npos) << error;

  // Set up again (a restart of the server): the earlier socket is closed
  // first, so the port is free for the new one.
  ASSERT_TRUE(Open({}, &error)) << error;
  ASSERT_TRUE(Open({}, &error)) << error;
  const UdpSocket& client = Node("0.0.0.0");
  client.Send(kDevice, Bvll(BVLC_ORIGINAL_UNICAST_NPDU, "01 00 10 08"));
  EXPECT_TRUE(Expect(client, kDevice, kIAm));
}

}  // namespace
