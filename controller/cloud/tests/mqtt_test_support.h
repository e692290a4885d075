// Test support of the cloud connection's MQTT client: a private mosquitto
// broker made by sim/mqtt_broker.sh under a test's platform root, the WSS
// capture server, the probe as a child process, and waits with deadlines.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/amb_platform.h"
#include "common/testsupport/ambc_process.h"
#include "common/testsupport/test_env.h"
#include "controller/cloud/aws_config_common.h"
#include "controller/cloud/aws_logging.h"
#include "controller/cloud/aws_mqtt_client.h"
#include "controller/cloud/aws_network_connection.h"
#include "controller/cloud/tests/https_peer.h"

namespace amb::cloudtest {

using namespace std::chrono_literals;
using amb::testsupport::CommandOutput;
using amb::testsupport::ReadFile;
using awsiotsdk::ConfigCommon;
using awsiotsdk::ResponseCode;

inline const std::string kSourceDir = AMB_SOURCE_DIR;
inline const std::string kConfigFile = "/var/nvdata/config/MQTT.cfg";
inline const std::string kTestSecret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";

// The 0x40 record of a power unit of 3 phases, 3 branches (branch n on
// phase n) and 6 outlets (two per branch, outlet 2 of type C19).
inline const std::string kTestIpduRecord =
    "A0 A0 00 10 E6 00 00 00 32 80 00 03 01 88 00 C0 10 02 98 21 C0 10 03 A8 42 C0 10 06 "
    "01 80 01 E1 02 81 01 E2 03 90 02 E1 04 91 02 E1 05 A0 03 E1 06 A1 03 E1";

// The standard board with product serial number 1234 and `ipduRecord` as
// its power unit's record; an empty one leaves the record out (a board
// without a power unit).
inline nlohmann::json CloudTestBoard(const std::string& ipduRecord) {
  std::ifstream in(kSourceDir + "/sim/boards/pdu.json");
  nlohmann::json board = nlohmann::json::parse(in);
  for (auto& device : board["i2c"]) {
    if (!device.contains("fru") || !device["fru"].contains("product")) continue;
    device["fru"]["product"]["serial_number"] = "1234";
    auto& records = device["fru"]["oem_records"];
    for (auto it = records.begin(); it != records.end();) {
      if ((*it)["id"] != "0x40") {
        ++it;
      } else if (ipduRecord.empty()) {
        it = records.erase(it);
      } else {
        (*it)["data"] = ipduRecord;
        ++it;
      }
    }
  }
  return board;
}

// A sanitized controller runs several times slower (and the suites run in
// parallel): every wait of these tests is that much longer there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kWaitFactor = 4;
#else
inline constexpr int kWaitFactor = 1;
#endif

// Polls `ready` every 20 ms until it holds or `limit` (times the factor
// above) has passed.
inline bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit * kWaitFactor;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

inline int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Whether the process `pid` (not a child of ours) is gone or a zombie.
inline bool ProcessGone(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// The broker of sim/mqtt_broker.sh under `root`, stopped with the object.
class Broker {
 public:
  // `cert_name`: the host the broker's certificate is made for; `cert_days`
  // its days of validity (0: the script's default; -1: expired).
  explicit Broker(const amb::testsupport::TempRoot& root, const std::string& cert_name = "", int cert_days = 0)
      : Broker(root.path(), cert_name, cert_days) {}
  // A broker of its own below a test's root (`root`: a folder).
  Broker(const std::string& root, const std::string& cert_name, int cert_days)
      : root_(root), cert_name_(cert_name), cert_days_(cert_days) {
    Start();
  }
  ~Broker() { Kill(); }

  // Starts the broker (again, on the same ports); false when it did not.
  bool Start() {
    std::string env = cert_name_.empty() ? "" : "MQTT_BROKER_CERT_NAME=" + cert_name_ + " ";
    if (cert_days_ != 0) env += "MQTT_BROKER_CERT_DAYS=" + std::to_string(cert_days_) + " ";
    const std::string out = CommandOutput(env + kSourceDir + "/sim/mqtt_broker.sh " + root_ + " 2>&1");
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("plain=(\\d+) tls=(\\d+) wss=(\\d+) wsscert=(\\d+) pid=(\\d+)"))) {
      ADD_FAILURE() << "broker did not start: " << out;
      return false;
    }
    plain = std::stoi(m[1]);
    tls = std::stoi(m[2]);
    wss = std::stoi(m[3]);
    wsscert = std::stoi(m[4]);
    pid = std::stoi(m[5]);
    return true;
  }
  // Ends the broker at once (SIGKILL) and waits until it is gone.
  void Kill() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(pid); }));
    pid = -1;
  }
  // Stops (SIGSTOP) or resumes (SIGCONT) the broker.
  void Pause(bool paused) { kill(pid, paused ? SIGSTOP : SIGCONT); }

  std::string Log() const { return ReadFile(root_ + "/mqtt-broker/mosquitto.log"); }
  std::string Dir() const { return root_ + "/mqtt-broker"; }
  std::string Certs() const { return root_ + "/var/nvdata/config/certs"; }

  int plain = 0, tls = 0, wss = 0, wsscert = 0;
  pid_t pid = -1;

 private:
  std::string root_;
  std::string cert_name_;
  int cert_days_ = 0;
};

// The filters of each `packet` ("SUBSCRIBE" or "UNSUBSCRIBE") in a broker
// log, in order; only those `client` sent when it is not empty.
inline std::vector<std::vector<std::string>> BrokerPackets(const std::string& log, const std::string& packet,
                                                           const std::string& client = "") {
  std::vector<std::vector<std::string>> packets;
  bool open = false;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const size_t from = line.find("Received " + packet + " from ");
    if (from != std::string::npos) {
      open = client.empty() || line.substr(from + packet.size() + 15) == client;
      if (open) packets.emplace_back();
      continue;
    }
    const size_t filter = line.find(": \t");
    if (!open || filter == std::string::npos) {
      if (line.find("Sending ") != std::string::npos) open = false;
      continue;
    }
    std::string text = line.substr(filter + 3);
    const size_t qos = text.rfind(" (QoS ");
    if (qos != std::string::npos) text.erase(qos);
    packets.back().push_back(text);
  }
  return packets;
}

// The number of filters of each SUBSCRIBE in a broker log, in order.
inline std::vector<int> SubscribeBatches(const std::string& log) {
  std::vector<int> batches;
  for (const auto& filters : BrokerPackets(log, "SUBSCRIBE")) batches.push_back(static_cast<int>(filters.size()));
  return batches;
}

// MQTT.cfg of the root as JSON, and written back (0600).
inline nlohmann::json ReadConfig(const amb::testsupport::TempRoot& root) {
  return nlohmann::json::parse(root.Read(kConfigFile));
}
inline void WriteConfig(const amb::testsupport::TempRoot& root, const nlohmann::json& config) {
  root.Write(kConfigFile, config.dump(4));
  chmod(root(kConfigFile).c_str(), 0600);
}

// Sets up the log system at `level` and reads the root's MQTT.cfg.
inline ResponseCode LoadConfig(awsiotsdk::util::Logging::LogLevel level = awsiotsdk::util::Logging::LogLevel::Info) {
  awsiotsdk::util::Logging::InitializeAWSLogging(std::make_shared<awsiotsdk::util::Logging::ConsoleLogSystem>(level));
  ConfigCommon::extended_debug_enabled_ = false;
  return ConfigCommon::InitializeCommon(amb::SysPath(kConfigFile));
}

inline std::shared_ptr<awsiotsdk::NetworkConnection> TlsConnection() {
  using C = ConfigCommon;
  return std::make_shared<awsiotsdk::network::OpenSSLConnection>(
      C::endpoint_, C::endpoint_mqtt_port_, C::root_ca_path_, C::client_cert_path_, C::client_key_path_,
      C::tls_handshake_timeout_, C::tls_read_timeout_, C::tls_write_timeout_, true);
}

// Connects `client` with the configuration's options, or the given time-out.
inline ResponseCode ConnectWithConfig(awsiotsdk::MqttClient& client, std::chrono::milliseconds timeout = {}) {
  using C = ConfigCommon;
  return client.Connect(timeout.count() > 0 ? timeout : C::mqtt_command_timeout_, C::is_clean_session_,
                        awsiotsdk::mqtt::Version::MQTT_3_1_1, C::keep_alive_timeout_secs_,
                        awsiotsdk::Utf8String::Create(C::base_client_id_), nullptr, nullptr);
}

// Messages a handler received, as "FILTER TOPIC PAYLOAD" lines.
class Inbox {
 public:
  awsiotsdk::mqtt::ApplicationCallbackHandlerPtr Handler(const std::string& filter) {
    return [this, filter](std::string topic, std::string payload) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(filter + " " + topic + " " + payload);
      return ResponseCode::SUCCESS;
    };
  }
  std::shared_ptr<awsiotsdk::mqtt::Subscription> Subscription(const std::string& filter) {
    return awsiotsdk::mqtt::Subscription::Create(awsiotsdk::Utf8String::Create(filter), awsiotsdk::mqtt::QoS::QOS0,
                                                 Handler(filter));
  }
  bool Has(const std::string& line) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Publishes with mosquitto_pub on the broker's plain listener (the payload
// through its standard input: any bytes, any length; "-n" for none).
inline void PublishFromOutside(const Broker& broker, const std::string& topic, const std::string& payload) {
  FILE* pub = popen(("mosquitto_pub -h 127.0.0.1 -p " + std::to_string(broker.plain) + " -t '" + topic + "' " +
                     (payload.empty() ? "-n" : "-s") + " >/dev/null 2>&1")
                        .c_str(),
                    "w");
  if (pub == nullptr) return;
  fwrite(payload.data(), 1, payload.size(), pub);
  pclose(pub);
}

// The cloud's side: mosquitto_sub on the broker's plain listener, every
// message of its filters as one JSON line in `file`, until the object ends.
class CloudSubscriber {
 public:
  struct Message {
    std::string topic;
    std::string payload;
  };

  CloudSubscriber(const Broker& broker, const std::string& file, const std::vector<std::string>& filters)
      : file_(file) {
    static int serial = 0;
    const std::string id = "cloud-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    std::vector<std::string> args{"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker.plain),
                                  "-i", id, "-F", "%j"};
    for (const auto& f : filters) {
      args.push_back("-t");
      args.push_back(f);
    }
    pid_ = fork();
    if (pid_ == 0) {
      if (freopen(file.c_str(), "w", stdout) == nullptr) _exit(126);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    // Subscribed once the broker has answered the SUBSCRIBE.
    EXPECT_TRUE(WaitUntil([&] { return broker.Log().find("Sending SUBACK to " + id) != std::string::npos; }));
  }
  ~CloudSubscriber() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      amb::testsupport::WaitChildExit(pid_, 10);
    }
  }
  CloudSubscriber(const CloudSubscriber&) = delete;
  CloudSubscriber& operator=(const CloudSubscriber&) = delete;

  std::vector<Message> Messages() const {
    std::vector<Message> messages;
    std::istringstream lines(ReadFile(file_));
    for (std::string line; std::getline(lines, line);) {
      const auto j = nlohmann::json::parse(line, nullptr, false);
      if (!j.is_object()) continue;
      // An empty payload comes as null.
      const auto payload = j.find("payload");
      messages.push_back(
          {j.value("topic", ""), payload != j.end() && payload->is_string() ? payload->get<std::string>() : ""});
    }
    return messages;
  }
  // The payloads that arrived on `topic`, in order.
  std::vector<std::string> Payloads(const std::string& topic) const {
    std::vector<std::string> payloads;
    for (const auto& m : Messages())
      if (m.topic == topic) payloads.push_back(m.payload);
    return payloads;
  }
  // Waits until `count` messages arrived on `topic`; their payloads.
  std::vector<std::string> WaitPayloads(const std::string& topic, size_t count = 1,
                                        std::chrono::milliseconds limit = 20s) const {
    std::vector<std::string> payloads;
    WaitUntil([&] { return (payloads = Payloads(topic)).size() >= count; }, limit);
    return payloads;
  }

 private:
  std::string file_;
  pid_t pid_ = -1;
};

// The WSS capture server (wss_capture_server.py) with the broker's
// certificate, until the object ends.
class CaptureServer {
 public:
  // `connack`: the CONNACK code of every connection, or a comma-separated
  // list with one code per connection.
  CaptureServer(const Broker& broker, const std::string& capture, int connections = 1,
                const std::string& connack = "0")
      : capture_(capture) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      const std::string script = kSourceDir + "/controller/cloud/tests/wss_capture_server.py";
      const std::string dir = broker.Dir();
      execlp("python3", "python3", script.c_str(), (dir + "/broker.crt").c_str(), (dir + "/broker.key").c_str(),
             (dir + "/ca.crt").c_str(), capture.c_str(), std::to_string(connections).c_str(),
             connack.c_str(), nullptr);
      _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    if (f != nullptr && fscanf(f, "%d", &port) != 1) port = 0;
    if (f != nullptr) fclose(f);
  }
  ~CaptureServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      amb::testsupport::WaitChildExit(pid_, 10);
    }
  }
  // The captured records.
  std::vector<nlohmann::json> Records() const {
    std::vector<nlohmann::json> records;
    std::istringstream lines(ReadFile(capture_));
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) records.push_back(nlohmann::json::parse(line));
    return records;
  }

  int port = 0;

 private:
  std::string capture_;
  pid_t pid_ = -1;
};

// The probe run under `root` with `args`, its output in `output`.
class Probe {
 public:
  Probe(const std::string& root, const std::vector<std::string>& args, const std::string& output) : output_(output) {
    pid_ = fork();
    if (pid_ == 0) {
      setenv("AMB_ROOT", root.c_str(), 1);
      if (freopen(output.c_str(), "w", stdout) == nullptr || freopen(output.c_str(), "a", stderr) == nullptr)
        _exit(126);
      const std::string bin = amb::testsupport::kAmbBinaryDir + "/amb_mqtt_probe";
      std::vector<char*> argv{const_cast<char*>(bin.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(bin.c_str(), argv.data());
      _exit(127);
    }
  }
  ~Probe() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      amb::testsupport::WaitChildExit(pid_, 10);
    }
  }
  std::string Output() const { return ReadFile(output_); }
  // Ends the probe's wait (SIGTERM) and returns its exit status.
  int Stop() {
    kill(pid_, SIGTERM);
    return amb::testsupport::WaitChildExit(pid_, 60);
  }
  int Wait() { return amb::testsupport::WaitChildExit(pid_, 60); }

 private:
  std::string output_;
  pid_t pid_ = -1;
};

}  // namespace amb::cloudtest
