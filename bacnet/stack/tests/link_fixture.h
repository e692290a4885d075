// The device's stack in the test's process with its B/IP socket in the
// stand-in network's device namespace, and plain UDP sockets in the peer's
// namespace as the other nodes (clients, peer BBMDs, foreign devices). The
// device handles what it receives in the test's own thread, as the
// server's loop does.
//
// A device answers in the order it receives, and one path delivers in
// order, so "no answer" is shown by a probe sent afterwards: a confirmed
// request of a service no test installs (CreateObject), which the device
// rejects. Whatever the device sent for the requests before the probe
// arrives before the probe's reject.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bacnet/stack/apdu.h"
#include "bacnet/stack/bvlc.h"
#include "bacnet/stack/communication_control.h"
#include "bacnet/stack/datalink.h"
#include "bacnet/stack/dlenv.h"
#include "bacnet/stack/npdu.h"
#include "bacnet/stack/tsm.h"
#include "bacnet/stack/tests/bacnet_test.h"
#include "bacnet/stack/who_is.h"

namespace bacnet_test {

inline const BIP_ADDRESS kDevice = Ip("192.0.2.1");
inline const BIP_ADDRESS kBroadcast = Ip("192.0.2.255");

// A BVLL message around `body` (hexadecimal).
inline std::vector<uint8_t> Bvll(uint8_t function, const std::string& body) {
  std::vector<uint8_t> out{BVLL_TYPE_BACNET_IP, function, 0, 0};
  const std::vector<uint8_t> b = Bytes(body);
  out.insert(out.end(), b.begin(), b.end());
  out[2] = static_cast<uint8_t>(out.size() >> 8);
  out[3] = static_cast<uint8_t>(out.size());
  return out;
}

// The probe: CreateObject, invoke id 0x55, unicast; rejected as
// unrecognised.
inline const std::vector<uint8_t> kProbe = Bvll(BVLC_ORIGINAL_UNICAST_NPDU, "01 04 00 05 55 0A");
inline const std::string kProbeReject = "81 0A 00 09 01 00 60 55 09";

class DeviceOnLink : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = NamespacesUnavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    ns_ = std::make_unique<Namespaces>();
    ASSERT_TRUE(ns_->ok());
    apdu_reset_handlers();
    tsm_reset();
    dcc_set_status_duration(COMMUNICATION_ENABLE, 0);
    apdu_set_unconfirmed_handler(SERVICE_UNCONFIRMED_WHO_IS, handler_who_is);
    who_is_reset_rates();
  }
  void TearDown() override {
    datalink_cleanup();
    sockets_.clear();
    ns_.reset();
  }

  // Sets up the device's data link on bn0 with these variables.
  bool Open(std::map<std::string, std::string> env, std::string* error = nullptr) {
    env.emplace("BACNET_IFACE", "bn0");
    DLENV_SETTINGS settings;
    std::string why;
    const auto lookup = [&](const char* name) {
      const auto it = env.find(name);
      return it == env.end() ? nullptr : it->second.c_str();
    };
    const bool ok = dlenv_parse(lookup, &settings, &why) &&
                    ns_->In(Namespaces::kDevice, [&] { return dlenv_apply(settings, &why); });
    if (error) *error = why;
    return ok;
  }

  // A node on the peer's side at `ip`, port 47808 ("0.0.0.0": every
  // address of the side, broadcasts included); a new address joins bn1.
  const UdpSocket& Node(const std::string& ip) {
    if (ip != "0.0.0.0" && ip != "192.0.2.2") ns_->Run(Namespaces::kPeer, "ip addr add " + ip + "/24 dev bn1");
    auto socket = ns_->In(Namespaces::kPeer, [&] { return std::make_unique<UdpSocket>(Ip(ip.c_str())); });
    EXPECT_TRUE(socket->ok()) << ip;
    sockets_.push_back(std::move(socket));
    return *sockets_.back();
  }

  // One pass of the server's loop: receive a datagram and hand its NPDU on,
  // then run the transactions' time-outs that passed.
  void Pump(unsigned timeout_ms) {
    BACNET_ADDRESS src;
    uint8_t pdu[MAX_MPDU];
    const uint16_t len = datalink_receive(&src, pdu, sizeof pdu, timeout_ms);
    if (len > 0) npdu_handler(&src, pdu, len);
    tsm_timer_milliseconds(static_cast<uint16_t>(timeout_ms));
  }

  // Runs the device until `node` receives a datagram from `from` whose
  // octets are `hex` (at most 10 s); the device's other datagrams to the
  // node before it go to `before`.
  bool Expect(const UdpSocket& node, const BIP_ADDRESS& from, const std::string& hex,
              std::vector<std::string>* before = nullptr) {
    std::string seen;
    const bool found = WaitFor([&] {
      Pump(5);
      while (auto d = node.Receive(0)) {
        if (!bip_address_same(d->from, from)) continue;
        if (Hex(d->data) == hex) return true;
        if (before) before->push_back(Hex(d->data));
        seen += "\n  " + Hex(d->data);
      }
      return false;
    });
    EXPECT_TRUE(found) << "no " << hex << " from " << bip_address_text(from) << "; seen:" << seen;
    return found;
  }

  // What the device sends to `node` before it answers the probe that `node`
  // sends now.
  std::vector<std::string> BeforeProbe(const UdpSocket& node) {
    std::vector<std::string> before;
    node.Send(kDevice, kProbe);
    Expect(node, kDevice, kProbeReject, &before);
    return before;
  }

  std::unique_ptr<Namespaces> ns_;
  std::vector<std::unique_ptr<UdpSocket>> sockets_;
};

}  // namespace bacnet_test
