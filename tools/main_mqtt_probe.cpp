// amb_mqtt_probe: a test and diagnostics aid for the cloud connection's MQTT
// client.
//
//   amb_mqtt_probe presign REGION KEY-ID SECRET HOST AMZDATE [TOKEN]
//     prints the presigned WebSocket path ("/mqtt?...") for HOST at AMZDATE
//     (as 20261212T183359Z), alone on a line.
//   amb_mqtt_probe connect [--wss] [--sub FILTER]... [--pub TOPIC PAYLOAD]... [--wait SECONDS]
//     reads /var/nvdata/config/MQTT.cfg under AMB_ROOT and prints
//     "config: CODE"; connects over TLS (or a secure WebSocket with --wss:
//     certificates for an Azure user name, else the AWS keys) and prints
//     "connect: CODE"; subscribes ("subscribe: CODE"), publishes at QoS 0
//     ("publish: CODE"), prints "message: FILTER TOPIC PAYLOAD" for each
//     delivered message, stays connected SECONDS (a SIGINT or SIGTERM ends
//     the wait), disconnects and ends once the client's threads have ended.
//     Exits 0 only after a connect answered 100.
//     The client's log goes to standard output.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/cloud/aws_config_common.h"
#include "controller/cloud/aws_logging.h"
#include "controller/cloud/aws_mqtt_client.h"
#include "controller/cloud/aws_network_connection.h"

namespace {

using namespace awsiotsdk;

std::mutex g_output_mutex;

void PrintLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_output_mutex);
  fputs((line + "\n").c_str(), stdout);
  fflush(stdout);
}

int Usage() {
  fprintf(stderr,
          "usage: amb_mqtt_probe presign REGION KEY-ID SECRET HOST AMZDATE [TOKEN]\n"
          "       amb_mqtt_probe connect [--wss] [--sub FILTER]... [--pub TOPIC PAYLOAD]... [--wait SECONDS]\n");
  return 2;
}

int Presign(int argc, char** argv) {
  if (argc < 7 || argc > 8) return Usage();
  std::string path;
  const ResponseCode rc = network::WebSocketConnection::PresignedPath(argv[2], argv[3], argv[4],
                                                                      argc == 8 ? argv[7] : "", argv[5], argv[6], path);
  if (rc != ResponseCode::SUCCESS) {
    fprintf(stderr, "amb_mqtt_probe: %s\n", ResponseHelper::ToString(rc).c_str());
    return 2;
  }
  PrintLine(path);
  return 0;
}

struct ConnectOptions {
  bool wss = false;
  std::vector<std::string> filters;
  std::vector<std::pair<std::string, std::string>> publications;
  long wait_seconds = 0;
};

bool ParseConnect(int argc, char** argv, ConnectOptions& options) {
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--wss") {
      options.wss = true;
    } else if (arg == "--sub" && i + 1 < argc) {
      options.filters.push_back(argv[++i]);
    } else if (arg == "--pub" && i + 2 < argc) {
      options.publications.emplace_back(argv[i + 1], argv[i + 2]);
      i += 2;
    } else if (arg == "--wait" && i + 1 < argc) {
      char* end = nullptr;
      options.wait_seconds = strtol(argv[++i], &end, 10);
      if (*end != '\0' || options.wait_seconds < 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

std::shared_ptr<NetworkConnection> MakeConnection(bool wss) {
  using C = ConfigCommon;
  if (!wss) {
    auto tls = std::make_shared<network::OpenSSLConnection>(
        C::endpoint_, C::endpoint_mqtt_port_, C::root_ca_path_, C::client_cert_path_, C::client_key_path_,
        C::tls_handshake_timeout_, C::tls_read_timeout_, C::tls_write_timeout_, true);
    if (tls->Initialize() != ResponseCode::SUCCESS) return nullptr;
    return tls;
  }
  if (C::is_username_specified_ && C::username_.find("azure") != std::string::npos)
    return std::make_shared<network::WebSocketConnection>(
        C::endpoint_, C::endpoint_https_port_, C::root_ca_path_, C::client_cert_path_, C::client_key_path_,
        C::tls_handshake_timeout_, C::tls_read_timeout_, C::tls_write_timeout_, true, true);
  return std::make_shared<network::WebSocketConnection>(
      C::endpoint_, C::endpoint_https_port_, C::root_ca_path_, C::aws_region_, C::aws_access_key_id_,
      C::aws_secret_access_key_, C::aws_session_token_, C::tls_handshake_timeout_, C::tls_read_timeout_,
      C::tls_write_timeout_, true, false);
}

// Waits `seconds`, or until SIGINT or SIGTERM (blocked in every thread).
void WaitOrSignal(const sigset_t& signals, long seconds) {
  timespec limit{seconds, 0};
  while (sigtimedwait(&signals, nullptr, &limit) < 0 && errno == EINTR) {
  }
}

// Whether a thread of Paho's ("MQTTAsync_send", "MQTTAsync_rcv") is still
// there.
bool PahoThreadsRunning() {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name.starts_with("MQTTAsync_")) return true;
  }
  return false;
}

// Paho's threads end a moment after the last client is destroyed: the
// receive thread reports itself stopped and only then releases its OpenSSL
// state, which must not meet exit() freeing OpenSSL's locks. They are
// detached, so they are waited for by name (at most 10 s).
void WaitForPahoThreads() {
  for (int i = 0; i < 1000 && PahoThreadsRunning(); ++i) usleep(10000);
}

// Connects with the configuration read, subscribes, publishes and waits:
// the exit status.
int RunClient(const ConnectOptions& options, const sigset_t& signals) {
  using C = ConfigCommon;
  const auto connection = MakeConnection(options.wss);
  auto client = connection ? MqttClient::Create(connection, C::mqtt_command_timeout_) : nullptr;
  if (!client) {
    PrintLine("connect: " + std::to_string(ToInt(ResponseCode::NETWORK_INVALID_ENDPOINT_ERROR)));
    return 1;
  }
  const ResponseCode connected = client->Connect(
      C::mqtt_command_timeout_, C::is_clean_session_, mqtt::Version::MQTT_3_1_1, C::keep_alive_timeout_secs_,
      Utf8String::Create(C::base_client_id_), C::is_username_specified_ ? Utf8String::Create(C::username_) : nullptr,
      C::is_password_specified_ ? Utf8String::Create(C::password_) : nullptr);
  PrintLine("connect: " + std::to_string(ToInt(connected)));
  if (connected != ResponseCode::MQTT_CONNACK_CONNECTION_ACCEPTED) return 1;

  if (!options.filters.empty()) {
    std::vector<std::shared_ptr<mqtt::Subscription>> subscriptions;
    for (const auto& filter : options.filters)
      subscriptions.push_back(mqtt::Subscription::Create(
          Utf8String::Create(filter), mqtt::QoS::QOS0, [filter](std::string topic, std::string payload) {
            PrintLine("message: " + filter + " " + topic + " " + payload);
            return ResponseCode::SUCCESS;
          }));
    PrintLine("subscribe: " + std::to_string(ToInt(client->Subscribe(subscriptions, C::mqtt_command_timeout_))));
  }
  for (const auto& [topic, payload] : options.publications) {
    uint16_t packet_id = 0;
    const ResponseCode rc = client->PublishAsync(Utf8String::Create(topic), mqtt::QoS::QOS0, payload, packet_id);
    PrintLine("publish: " + std::to_string(ToInt(rc)));
  }
  WaitOrSignal(signals, options.wait_seconds);
  client->Disconnect(C::mqtt_command_timeout_);
  return 0;
}

int Connect(int argc, char** argv) {
  ConnectOptions options;
  if (!ParseConnect(argc, argv, options)) return Usage();
  // Signals are taken by the wait below, never by the client's threads.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  dbg_prog_name = "amb_mqtt_probe";
  dbg_print_mask = 0;
  dbg_print_mask_console = EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO | EAL_ZONE_VERBOSE;
  util::Logging::InitializeAWSLogging(std::make_shared<util::Logging::ConsoleLogSystem>(util::Logging::LogLevel::Info));

  using C = ConfigCommon;
  const ResponseCode config = C::InitializeCommon(amb::SysPath("/var/nvdata/config/MQTT.cfg"));
  // A key's report on standard output ends without a line break.
  if (config == ResponseCode::JSON_PARSE_KEY_NOT_FOUND_ERROR ||
      config == ResponseCode::JSON_PARSE_KEY_UNEXPECTED_TYPE_ERROR)
    PrintLine("");
  PrintLine("config: " + std::to_string(ToInt(config)));
  if (config == ResponseCode::FILE_OPEN_ERROR || config == ResponseCode::JSON_PARSING_ERROR) return 1;

  const int status = RunClient(options, signals);
  WaitForPahoThreads();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "presign") == 0) return Presign(argc, argv);
  if (argc >= 2 && strcmp(argv[1], "connect") == 0) return Connect(argc, argv);
  return Usage();
}
