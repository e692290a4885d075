// bacnet_bench: ReadProperty round trips against ostrel and against the
// protocol layer's test device in the same run.
//
// Starts, in stand-in network namespaces of its own (sim/bacnet_ns.sh: the
// device's side 192.0.2.1 on bn0, the clients' side 192.0.2.2 on bn1),
//   (a) ostrel on port 47808 with ambc on the full simulated board
//       (sim/boards/pdu.json with its Modbus peers) on a temporary root,
//   (b) bacnet_testdev on port 47809 serving the same analog input (the
//       sensor module's first, found through its view) and a Device from a
//       table: the floor a BACnet stack gives.
// Then, for each server, 1 and 8 client threads (each a UDP socket of its
// own in the clients' namespace) read for a while, one confirmed
// ReadProperty after another: the analog input's Present_Value, and the
// Device's Object_Name. Then one client reads Present_Value while another
// asks 255 times for the Device's Object_List some hundred times over in one
// ReadPropertyMultiple (an answer of about 300 KB from ostrel, in segments
// it never acknowledges), while another
// reads the Device's texts (Object_Name, Location, Description, Model_Name,
// Firmware_Revision, Vendor_Name, Serial_Number in turn), and while another
// switches an outlet every 100 ms (Present_Value of its binary output,
// active and inactive in turn at priority 8, each write answered before
// the next; the test device has no output: there the writes go to its
// analog input's Present_Value and are refused, the floor of a write beside
// the reads).
//
// Printed, as min/median/max over the repeats: reads per second, the 99th
// percentile and the longest round trip in milliseconds, time-outs, and
// the ratio of ostrel's reads per second to the test device's (taken in
// each repeat); for the switching, the writes answered and their longest
// round trip. Goals: Present_Value at 1 and 8 clients at least half the
// test device's rate; no Present_Value read over 50 ms beside the text
// reads, nor beside the switching.
//
// Run as root (namespaces):
//   build/bench/bacnet_bench [-t seconds-per-measurement] [-r repeats] [-v]
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bacnet/stack/tests/bacnet_test.h"
#include "bench/bench_spread.h"
#include "sim/sim_board.h"

namespace {

using bacnet_test::Bytes;
using bacnet_test::Ip;
using bacnet_test::Namespaces;
using bacnet_test::UdpSocket;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kOstrelPort = 47808;
constexpr uint16_t kTestdevPort = 47809;
constexpr uint32_t kDeviceId = 1234;
constexpr uint32_t kObjectName = 77, kPresentValue = 85, kSubordinateList = 211;
constexpr int kReplyTimeoutMs = 2000;
bool g_verbose = false;

// ---------------------------------------------------------------- client

struct Object {
  uint16_t type;
  uint32_t instance;
};

// A confirmed ReadProperty (max-APDU 1476, no segmentation) in its BVLL and
// NPDU.
std::vector<uint8_t> ReadRequest(uint8_t invoke_id, Object object, uint32_t property, int index = -1) {
  std::vector<uint8_t> out{0x81, 0x0A, 0, 0, 0x01, 0x04, 0x00, 0x05, invoke_id, 0x0C, 0x0C};
  const uint32_t id = static_cast<uint32_t>(object.type) << 22 | object.instance;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(id >> shift));
  if (property < 256) {
    out.insert(out.end(), {0x19, static_cast<uint8_t>(property)});
  } else {
    out.insert(out.end(), {0x1A, static_cast<uint8_t>(property >> 8), static_cast<uint8_t>(property)});
  }
  if (index >= 256) {
    out.insert(out.end(), {0x2A, static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index)});
  } else if (index >= 0) {
    out.insert(out.end(), {0x29, static_cast<uint8_t>(index)});
  }
  out[2] = static_cast<uint8_t>(out.size() >> 8);
  out[3] = static_cast<uint8_t>(out.size());
  return out;
}

// A confirmed WriteProperty of Present_Value (Enumerated `value`) at
// priority 8, in its BVLL and NPDU.
std::vector<uint8_t> WriteRequest(uint8_t invoke_id, Object object, uint32_t value) {
  std::vector<uint8_t> out{0x81, 0x0A, 0, 0, 0x01, 0x04, 0x00, 0x05, invoke_id, 0x0F, 0x0C};
  const uint32_t id = static_cast<uint32_t>(object.type) << 22 | object.instance;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(id >> shift));
  out.insert(out.end(), {0x19, 0x55, 0x3E, 0x91, static_cast<uint8_t>(value), 0x3F, 0x49, 0x08});
  out[2] = static_cast<uint8_t>(out.size() >> 8);
  out[3] = static_cast<uint8_t>(out.size());
  return out;
}

// The APDU of an answer to `invoke_id` from `server` (after the BVLL and a
// plain NPDU of two octets), or empty after the time-out.
std::vector<uint8_t> AwaitAnswer(const UdpSocket& socket, const BIP_ADDRESS& server, uint8_t invoke_id,
                                 Clock::time_point deadline) {
  for (;;) {
    const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (left <= 0) return {};
    const auto d = socket.Receive(left);
    if (!d || !bip_address_same(d->from, server) || d->data.size() < 9) continue;
    const std::vector<uint8_t> apdu(d->data.begin() + 6, d->data.end());
    // Complex-ACK, Error, Reject or Abort of this request.
    if ((apdu[0] & 0xF0) != 0x10 && apdu[1] == invoke_id) return apdu;
  }
}

struct Samples {
  std::vector<double> ms;  // round trips
  unsigned timeouts = 0;
};

// Reads `objects`' `properties` in turn, one request at a time, until
// `stop`; the round trips.
void ReadLoop(const UdpSocket& socket, const BIP_ADDRESS& server, const std::vector<std::pair<Object, uint32_t>>& reads,
              const std::atomic<bool>& stop, Samples* out) {
  uint8_t invoke_id = 0;
  for (size_t i = 0; !stop.load(); ++i) {
    const auto& [object, property] = reads[i % reads.size()];
    ++invoke_id;
    const Clock::time_point start = Clock::now();
    socket.Send(server, ReadRequest(invoke_id, object, property));
    const std::vector<uint8_t> apdu = AwaitAnswer(socket, server, invoke_id, start + std::chrono::milliseconds(kReplyTimeoutMs));
    if (apdu.empty() || apdu[0] != 0x30) {
      ++out->timeouts;
      continue;
    }
    out->ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
}

// A ReadPropertyMultiple of the Device's Object_List `repeats` times,
// segmented answers of any number of segments accepted.
std::vector<uint8_t> RepeatedListRequest(uint8_t invoke_id, size_t repeats) {
  std::vector<uint8_t> out{0x81, 0x0A, 0, 0, 0x01, 0x04, 0x02, 0x05, invoke_id, 0x0E, 0x0C};
  const uint32_t id = static_cast<uint32_t>(8) << 22 | kDeviceId;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(id >> shift));
  out.push_back(0x1E);
  for (size_t i = 0; i < repeats; ++i) out.insert(out.end(), {0x09, 0x4C});
  out.push_back(0x1F);
  out[2] = static_cast<uint8_t>(out.size() >> 8);
  out[3] = static_cast<uint8_t>(out.size());
  return out;
}

// Sends 255 such requests, each once the server answered the one before
// (the answer's first segment or a refusal), and never acknowledges a
// segment.
void FloodLoop(const UdpSocket& socket, const BIP_ADDRESS& server, size_t repeats) {
  for (int n = 1; n <= 255; ++n) {
    const uint8_t invoke_id = static_cast<uint8_t>(n);
    socket.Send(server, RepeatedListRequest(invoke_id, repeats));
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    while (Clock::now() < deadline) {
      const auto d = socket.Receive(50);
      if (d && d->data.size() > 7 && bip_address_same(d->from, server) && d->data[7] == invoke_id) break;
    }
  }
}

// Writes `object`'s Present_Value active and inactive in turn, one write
// every 100 ms (each answered, or timed out, before the next), until
// `stop`; the round trips of the answered writes (Simple-ACK or Error).
void SwitchLoop(const UdpSocket& socket, const BIP_ADDRESS& server, Object object, const std::atomic<bool>& stop,
                Samples* out) {
  uint8_t invoke_id = 0;
  Clock::time_point next = Clock::now();
  for (uint32_t n = 0; !stop.load(); ++n) {
    std::this_thread::sleep_until(next);
    next += std::chrono::milliseconds(100);
    ++invoke_id;
    const Clock::time_point start = Clock::now();
    socket.Send(server, WriteRequest(invoke_id, object, n % 2 == 0 ? 1 : 0));
    const std::vector<uint8_t> apdu = AwaitAnswer(socket, server, invoke_id, start + std::chrono::milliseconds(kReplyTimeoutMs));
    if (apdu.empty() || (apdu[0] != 0x20 && apdu[0] != 0x50)) {
      ++out->timeouts;
      continue;
    }
    out->ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
}

// ---------------------------------------------------------------- figures

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

struct Figures {
  double reads_per_second = 0, p99_ms = 0, max_ms = 0;
  unsigned timeouts = 0;
};

// The figures of one client's round trips over `elapsed` seconds.
Figures Summary(const Samples& samples, double elapsed) {
  Figures f;
  f.reads_per_second = static_cast<double>(samples.ms.size()) / elapsed;
  f.p99_ms = Percentile(samples.ms, 0.99);
  f.max_ms = samples.ms.empty() ? 0 : *std::max_element(samples.ms.begin(), samples.ms.end());
  f.timeouts = samples.timeouts;
  return f;
}

// ---------------------------------------------------------------- servers

class Bench {
 public:
  bool Start() {
    if (!ns_.ok()) return Fail("the namespaces could not be made (root, unshare, nsenter and ip are needed)");
    root_ = ns_.dir() + "/root";
    std::string error;
    if (!amb::sim::BuildBoardFromFile(root_, std::string(AMB_SOURCE_DIR) + "/sim/boards/pdu.json", &error)) {
      return Fail("simulated board: " + error);
    }
    std::filesystem::create_directories(root_ + "/sim-bin");
    for (const char* tool : {"reboot", "svc", "reset_cause", "fw_setenv", "kestrun", "rupgrade"}) {
      const std::string file = root_ + "/sim-bin/" + tool;
      std::ofstream(file) << "#!/bin/sh\n"
                          << (std::strcmp(tool, "reset_cause") == 0 ? "[ $# -gt 0 ] || echo POR\n" : "") << "exit 0\n";
      chmod(file.c_str(), 0755);
    }
    std::filesystem::create_directories(root_ + "/var/nvdata/config");
    std::ofstream(root_ + "/var/nvdata/config/network_services.cfg")
        << "{\"BACnetEnable\": true, \"BACnetDeviceId\": " << kDeviceId << "}\n";
    const std::string bin = AMB_BINARY_DIR;
    const std::vector<std::pair<std::string, std::string>> env{{"AMB_ROOT", root_}};
    // The board's Modbus peers first: the controller finds its devices at
    // start.
    const std::string peer_log = root_ + "/modbus-peer.log";
    ns_.Spawn(Namespaces::kDevice, {bin + "/amb_modbus_peer", "board", root_}, peer_log, env);
    if (!bacnet_test::WaitFor([&] {
          return amb::testsupport::ReadFile(peer_log).find("listening") != std::string::npos &&
                 access((root_ + "/dev/ttymxc1").c_str(), F_OK) == 0;
        }, 30)) {
      return Fail("the Modbus peers did not start: " + peer_log);
    }
    ns_.Spawn(Namespaces::kDevice, {bin + "/controller/ambc"}, root_ + "/ambc.log", env);
    if (!amb::testsupport::WaitServing(root_ + "/tmp/AmbrelController", root_ + "/ambc.log",
                                       "AMB API: server socket created", 60)) {
      return Fail("ambc did not start: " + root_ + "/ambc.log");
    }
    ns_.Spawn(Namespaces::kDevice, {bin + "/bacnet/ostrel"}, root_ + "/ostrel.log",
              {{"AMB_ROOT", root_}, {"BACNET_IFACE", "bn0"}, {"BACNET_IP_PORT", std::to_string(kOstrelPort)}});
    client_ = ns_.In(Namespaces::kPeer, [] { return std::make_unique<UdpSocket>(Ip("0.0.0.0", 0)); });
    if (!client_->ok()) return Fail("no client socket");
    // The sensor module's first analog input, through its view.
    std::vector<uint8_t> apdu;
    const bool found = bacnet_test::WaitFor([&] {
      client_->Send(ostrel_, ReadRequest(1, {29, 1000}, kSubordinateList, 1));
      apdu = AwaitAnswer(*client_, ostrel_, 1, Clock::now() + std::chrono::milliseconds(500));
      return apdu.size() > 5 && apdu[0] == 0x30;
    }, 90);
    if (!found) return Fail("ostrel did not answer: " + root_ + "/ostrel.log");
    // ... 3E 1C <object identifier> 3F
    const auto at = std::search(apdu.begin(), apdu.end(), std::begin(kTag), std::end(kTag));
    if (at == apdu.end() || apdu.end() - at < 6) return Fail("no subordinate in the view");
    const uint32_t id = static_cast<uint32_t>(at[2]) << 24 | at[3] << 16 | at[4] << 8 | at[5];
    input_ = Object{static_cast<uint16_t>(id >> 22), id & 0x3FFFFF};
    // The first outlet's switch: the first binary output named "Outlet ...".
    if (!FindOutlet()) return Fail("no outlet's binary output");
    // The test device serves the same object and a Device of the same
    // instance from its table.
    nlohmann::json table = nlohmann::json::parse(
        amb::testsupport::ReadFile(std::string(AMB_SOURCE_DIR) + "/bacnet/tests/testdev/device.json"));
    table["analog_inputs"] = {{{"instance", input_.instance}, {"name", "Temperature"}, {"present_value", 21.5}}};
    std::ofstream(ns_.dir() + "/testdev.json") << table.dump();
    const std::string testdev_log = ns_.dir() + "/testdev.log";
    ns_.Spawn(Namespaces::kDevice, {bin + "/bacnet_testdev", ns_.dir() + "/testdev.json"}, testdev_log,
              {{"BACNET_IFACE", "bn0"}, {"BACNET_IP_PORT", std::to_string(kTestdevPort)}});
    if (!bacnet_test::WaitFor([&] {
          return amb::testsupport::ReadFile(testdev_log).find("bacnet_testdev: ready") != std::string::npos;
        }, 30)) {
      return Fail("bacnet_testdev did not start: " + testdev_log);
    }
    // The poller's first passes.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    if (g_verbose) printf("analog input %u, outlet %u, root %s\n", input_.instance, outlet_.instance, root_.c_str());
    return true;
  }

  // `clients` threads reading `reads` in turn for `seconds`.
  Figures Measure(const BIP_ADDRESS& server, unsigned clients, const std::vector<std::pair<Object, uint32_t>>& reads,
                  double seconds) {
    std::vector<std::unique_ptr<UdpSocket>> sockets;
    for (unsigned i = 0; i < clients; ++i) {
      sockets.push_back(ns_.In(Namespaces::kPeer, [] { return std::make_unique<UdpSocket>(Ip("0.0.0.0", 0)); }));
    }
    std::vector<Samples> samples(clients);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    const Clock::time_point start = Clock::now();
    for (unsigned i = 0; i < clients; ++i) {
      threads.emplace_back([&, i] { ReadLoop(*sockets[i], server, reads, stop, &samples[i]); });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (std::thread& t : threads) t.join();
    Samples all;
    for (const Samples& s : samples) {
      all.ms.insert(all.ms.end(), s.ms.begin(), s.ms.end());
      all.timeouts += s.timeouts;
    }
    return Summary(all, std::chrono::duration<double>(Clock::now() - start).count());
  }

  // One client reading Present_Value for `seconds` while `other` runs on
  // a socket of its own (until the flag it is given is set): the reader's
  // figures over the time both ran.
  using Beside = std::function<void(const UdpSocket& socket, const std::atomic<bool>& stop)>;
  Figures MeasureBeside(const BIP_ADDRESS& server, double seconds, const Beside& other, double* elapsed = nullptr) {
    auto values = ns_.In(Namespaces::kPeer, [] { return std::make_unique<UdpSocket>(Ip("0.0.0.0", 0)); });
    auto socket = ns_.In(Namespaces::kPeer, [] { return std::make_unique<UdpSocket>(Ip("0.0.0.0", 0)); });
    Samples value_samples;
    std::atomic<bool> stop{false};
    const Clock::time_point start = Clock::now();
    std::thread other_thread([&] { other(*socket, stop); });
    std::thread value_thread([&] { ReadLoop(*values, server, {{input_, kPresentValue}}, stop, &value_samples); });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    other_thread.join();
    value_thread.join();
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    if (elapsed) *elapsed = took;
    return Summary(value_samples, took);
  }

  // Beside another client that asks for 255 large answers it never
  // acknowledges (about 300 KB of ostrel's Object_List each).
  Figures MeasureBesideFlood(const BIP_ADDRESS& server, double seconds) {
    const size_t repeats = std::min<size_t>(700, 300000 / (object_count_ * 5 + 4));
    return MeasureBeside(server, seconds,
                         [&](const UdpSocket& socket, const std::atomic<bool>&) { FloodLoop(socket, server, repeats); });
  }

  // Beside another client that switches `target` every 100 ms: the
  // writer's figures in `writes`.
  Figures MeasureBesideSwitching(const BIP_ADDRESS& server, Object target, double seconds, Figures* writes) {
    Samples write_samples;
    double elapsed = 0;
    const Figures reads = MeasureBeside(
        server, seconds,
        [&](const UdpSocket& socket, const std::atomic<bool>& stop) {
          SwitchLoop(socket, server, target, stop, &write_samples);
        },
        &elapsed);
    *writes = Summary(write_samples, elapsed);
    return reads;
  }

  // Beside another client that reads the Device's texts.
  Figures MeasureBesideTexts(const BIP_ADDRESS& server, double seconds) {
    const Object device{8, kDeviceId};
    std::vector<std::pair<Object, uint32_t>> text_reads;
    for (uint32_t property : {77u, 58u, 28u, 70u, 44u, 121u, 372u}) text_reads.push_back({device, property});
    Samples text_samples;
    return MeasureBeside(server, seconds, [&](const UdpSocket& socket, const std::atomic<bool>& stop) {
      ReadLoop(socket, server, text_reads, stop, &text_samples);
    });
  }

  const Object& input() const { return input_; }
  const Object& outlet() const { return outlet_; }
  BIP_ADDRESS ostrel() const { return ostrel_; }
  BIP_ADDRESS testdev() const { return testdev_; }

 private:
  static constexpr uint8_t kTag[2] = {0x3E, 0x1C};

  // A ReadProperty ACK from ostrel, or empty.
  std::vector<uint8_t> ReadAck(Object object, uint32_t property, int index = -1) {
    const uint8_t invoke_id = ++invoke_id_;
    client_->Send(ostrel_, ReadRequest(invoke_id, object, property, index));
    std::vector<uint8_t> apdu =
        AwaitAnswer(*client_, ostrel_, invoke_id, Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs));
    return !apdu.empty() && apdu[0] == 0x30 ? apdu : std::vector<uint8_t>{};
  }

  // Walks Object_List for the first binary output whose name begins with
  // "Outlet ".
  bool FindOutlet() {
    constexpr uint32_t kObjectList = 76;
    const Object device{8, kDeviceId};
    const std::string outlet = "Outlet ";
    // Index 0: 30 <invoke id> 0C 0C <device> 19 4C 29 00 3E 2x <count> 3F.
    const std::vector<uint8_t> count = ReadAck(device, kObjectList, 0);
    if (count.size() < 16 || (count[13] & 0xF0) != 0x20) return false;
    object_count_ = 0;
    const size_t octets = count[13] & 0x07u;
    for (size_t i = 14; i < 14 + octets && i < count.size(); ++i) object_count_ = object_count_ << 8 | count[i];
    for (int index = 1; index < 10000; ++index) {
      const std::vector<uint8_t> entry = ReadAck(device, kObjectList, index);
      // 30 <invoke id> 0C 0C <device> 19 4C 2x <index> 3E C4 <object identifier> 3F
      static constexpr uint8_t kEntry[2] = {0x3E, 0xC4};
      const auto at = entry.size() < 11 ? entry.end()
                                        : std::search(entry.begin() + 11, entry.end(), std::begin(kEntry), std::end(kEntry));
      if (entry.end() - at < 7) return false;
      const uint32_t id = static_cast<uint32_t>(at[2]) << 24 | at[3] << 16 | at[4] << 8 | at[5];
      const Object object{static_cast<uint16_t>(id >> 22), id & 0x3FFFFF};
      if (object.type != 4) continue;
      const std::vector<uint8_t> name = ReadAck(object, kObjectName);
      if (std::search(name.begin(), name.end(), outlet.begin(), outlet.end()) != name.end()) {
        outlet_ = object;
        return true;
      }
    }
    return false;
  }
  bool Fail(const std::string& why) {
    fprintf(stderr, "bacnet_bench: %s\n", why.c_str());
    return false;
  }

  Namespaces ns_;
  std::string root_;
  std::unique_ptr<UdpSocket> client_;
  Object input_{0, 0};
  Object outlet_{0, 0};
  // ostrel's Object_List count.
  size_t object_count_ = 1;
  // The start-up reads' invoke ids (those of the view's reads end at 1).
  uint8_t invoke_id_ = 1;
  BIP_ADDRESS ostrel_ = Ip("192.0.2.1", kOstrelPort);
  BIP_ADDRESS testdev_ = Ip("192.0.2.1", kTestdevPort);
};

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3;
  int repeats = 3;
  for (int opt; (opt = getopt(argc, argv, "t:r:v")) != -1;) {
    switch (opt) {
      case 't': seconds = std::atof(optarg); break;
      case 'r': repeats = std::max(1, std::atoi(optarg)); break;
      case 'v': g_verbose = true; break;
      default:
        fprintf(stderr, "usage: %s [-t seconds-per-measurement] [-r repeats] [-v]\n", argv[0]);
        return 2;
    }
  }
  if (geteuid() != 0) {
    fprintf(stderr, "bacnet_bench: run as root (network namespaces)\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  Bench bench;
  if (!bench.Start()) return 1;
  const Object device{8, kDeviceId};
  struct Case {
    const char* name;
    unsigned clients;
    std::vector<std::pair<Object, uint32_t>> reads;
  };
  const std::vector<Case> cases = {
      {"Present_Value, 1 client", 1, {{bench.input(), kPresentValue}}},
      {"Present_Value, 8 clients", 8, {{bench.input(), kPresentValue}}},
      {"Device Object_Name, 1 client", 1, {{device, kObjectName}}},
      {"Device Object_Name, 8 clients", 8, {{device, kObjectName}}},
  };
  // Warm-up, not counted: the server's first seconds (its first passes
  // over the controller, the files it writes at start) are no steady state.
  for (int i = 0; i < 2; ++i) {
    bench.Measure(bench.ostrel(), 1, {{bench.input(), kPresentValue}}, 3);
    bench.Measure(bench.testdev(), 1, {{bench.input(), kPresentValue}}, 1);
  }
  printf("ReadProperty round trips, %d repeats of %.1f s each (min/median/max)\n", repeats, seconds);
  printf("%-34s %-8s %-26s %-22s %-22s %-8s %s\n", "case", "server", "reads/s", "p99 ms", "max ms", "timeouts",
         "ratio ostrel/testdev");
  for (const Case& c : cases) {
    Spread rate[2], p99[2], max[2], ratio;
    unsigned timeouts[2] = {};
    for (int r = 0; r < repeats; ++r) {
      Figures f[2];
      f[0] = bench.Measure(bench.ostrel(), c.clients, c.reads, seconds);
      f[1] = bench.Measure(bench.testdev(), c.clients, c.reads, seconds);
      for (int s = 0; s < 2; ++s) {
        rate[s].Add(f[s].reads_per_second);
        p99[s].Add(f[s].p99_ms);
        max[s].Add(f[s].max_ms);
        timeouts[s] += f[s].timeouts;
      }
      if (f[1].reads_per_second > 0) ratio.Add(f[0].reads_per_second / f[1].reads_per_second);
    }
    for (int s = 0; s < 2; ++s) {
      printf("%-34s %-8s %-26s %-22s %-22s %-8u %s\n", s == 0 ? c.name : "", s == 0 ? "ostrel" : "testdev",
             rate[s].Text("%.0f").c_str(), p99[s].Text("%.2f").c_str(), max[s].Text("%.2f").c_str(), timeouts[s],
             s == 0 ? ratio.Text("%.2f").c_str() : "");
    }
  }
  Spread rate[2], p99[2], max[2];
  unsigned timeouts[2] = {};
  for (int r = 0; r < repeats; ++r) {
    const Figures f[2] = {bench.MeasureBesideTexts(bench.ostrel(), seconds),
                          bench.MeasureBesideTexts(bench.testdev(), seconds)};
    for (int s = 0; s < 2; ++s) {
      rate[s].Add(f[s].reads_per_second);
      p99[s].Add(f[s].p99_ms);
      max[s].Add(f[s].max_ms);
      timeouts[s] += f[s].timeouts;
    }
  }
  for (int s = 0; s < 2; ++s) {
    printf("%-34s %-8s %-26s %-22s %-22s %-8u\n", s == 0 ? "Present_Value beside Device texts" : "",
           s == 0 ? "ostrel" : "testdev", rate[s].Text("%.0f").c_str(), p99[s].Text("%.2f").c_str(),
           max[s].Text("%.2f").c_str(), timeouts[s]);
  }
  // The reads beside an outlet switched every 100 ms (the test device
  // refuses its writes).
  Spread srate[2], sp99[2], smax[2], wrate[2], wmax[2];
  unsigned stimeouts[2] = {}, wtimeouts[2] = {};
  for (int r = 0; r < repeats; ++r) {
    for (int s = 0; s < 2; ++s) {
      Figures writes;
      const Figures f = s == 0 ? bench.MeasureBesideSwitching(bench.ostrel(), bench.outlet(), seconds, &writes)
                               : bench.MeasureBesideSwitching(bench.testdev(), bench.input(), seconds, &writes);
      srate[s].Add(f.reads_per_second);
      sp99[s].Add(f.p99_ms);
      smax[s].Add(f.max_ms);
      stimeouts[s] += f.timeouts;
      wrate[s].Add(writes.reads_per_second);
      wmax[s].Add(writes.max_ms);
      wtimeouts[s] += writes.timeouts;
    }
  }
  for (int s = 0; s < 2; ++s) {
    printf("%-34s %-8s %-26s %-22s %-22s %-8u writes/s %s, longest %s ms, %u timed out\n",
           s == 0 ? "Present_Value beside switching" : "", s == 0 ? "ostrel" : "testdev",
           srate[s].Text("%.0f").c_str(), sp99[s].Text("%.2f").c_str(), smax[s].Text("%.2f").c_str(), stimeouts[s],
           wrate[s].Text("%.1f").c_str(), wmax[s].Text("%.0f").c_str(), wtimeouts[s]);
  }
  // The reads beside 255 large answers never acknowledged (the segmented
  // answers of ostrel time out after some seconds: a pause between the
  // repeats).
  Spread frate[2], fp99[2], fmax[2];
  unsigned ftimeouts[2] = {};
  for (int r = 0; r < repeats; ++r) {
    for (int s = 0; s < 2; ++s) {
      const Figures f = bench.MeasureBesideFlood(s == 0 ? bench.ostrel() : bench.testdev(), seconds);
      frate[s].Add(f.reads_per_second);
      fp99[s].Add(f.p99_ms);
      fmax[s].Add(f.max_ms);
      ftimeouts[s] += f.timeouts;
    }
    std::this_thread::sleep_for(std::chrono::seconds(10));
  }
  for (int s = 0; s < 2; ++s) {
    printf("%-34s %-8s %-26s %-22s %-22s %-8u\n", s == 0 ? "Present_Value beside 255 large RPMs" : "",
           s == 0 ? "ostrel" : "testdev", frate[s].Text("%.0f").c_str(), fp99[s].Text("%.2f").c_str(),
           fmax[s].Text("%.2f").c_str(), ftimeouts[s]);
  }
  return 0;
}
