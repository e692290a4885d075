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
// Device's Object_Name. Last, one client reads Present_Value while another
// reads the Device's texts (Object_Name, Location, Description, Model_Name,
// Firmware_Revision, Vendor_Name, Serial_Number in turn).
//
// Printed, as min/median/max over the repeats: reads per second, the 99th
// percentile and the longest round trip in milliseconds, time-outs, and
// the ratio of ostrel's reads per second to the test device's (taken in
// each repeat). Goals: Present_Value at 1 and 8 clients at least half the
// test device's rate; no Present_Value read over 50 ms beside the text
// reads.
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
  if (index >= 0) out.insert(out.end(), {0x29, static_cast<uint8_t>(index)});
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
    if (g_verbose) printf("analog input %u, root %s\n", input_.instance, root_.c_str());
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
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    Figures f;
    std::vector<double> all;
    for (const Samples& s : samples) {
      all.insert(all.end(), s.ms.begin(), s.ms.end());
      f.timeouts += s.timeouts;
    }
    f.reads_per_second = static_cast<double>(all.size()) / elapsed;
    f.p99_ms = Percentile(all, 0.99);
    f.max_ms = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
    return f;
  }

  // One client reading Present_Value while another reads the Device's
  // texts: the first one's figures.
  Figures MeasureBesideTexts(const BIP_ADDRESS& server, double seconds) {
    auto values = ns_.In(Namespaces::kPeer, [] { return std::make_unique<UdpSocket>(Ip("0.0.0.0", 0)); });
    auto texts = ns_.In(Namespaces::kPeer, [] { return std::make_unique<UdpSocket>(Ip("0.0.0.0", 0)); });
    const Object device{8, kDeviceId};
    std::vector<std::pair<Object, uint32_t>> text_reads;
    for (uint32_t property : {77u, 58u, 28u, 70u, 44u, 121u, 372u}) text_reads.push_back({device, property});
    Samples value_samples, text_samples;
    std::atomic<bool> stop{false};
    const Clock::time_point start = Clock::now();
    std::thread text_thread([&] { ReadLoop(*texts, server, text_reads, stop, &text_samples); });
    std::thread value_thread([&] { ReadLoop(*values, server, {{input_, kPresentValue}}, stop, &value_samples); });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    text_thread.join();
    value_thread.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    Figures f;
    f.reads_per_second = static_cast<double>(value_samples.ms.size()) / elapsed;
    f.p99_ms = Percentile(value_samples.ms, 0.99);
    f.max_ms = value_samples.ms.empty() ? 0 : *std::max_element(value_samples.ms.begin(), value_samples.ms.end());
    f.timeouts = value_samples.timeouts;
    return f;
  }

  const Object& input() const { return input_; }
  BIP_ADDRESS ostrel() const { return ostrel_; }
  BIP_ADDRESS testdev() const { return testdev_; }

 private:
  static constexpr uint8_t kTag[2] = {0x3E, 0x1C};
  bool Fail(const std::string& why) {
    fprintf(stderr, "bacnet_bench: %s\n", why.c_str());
    return false;
  }

  Namespaces ns_;
  std::string root_;
  std::unique_ptr<UdpSocket> client_;
  Object input_{0, 0};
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
  return 0;
}
