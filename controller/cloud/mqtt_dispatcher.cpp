/*
 * Runs the MQTT connection to AWS IoT, Greengrass or Azure IoT Hub. Init reads the configuration,
 * builds the transport and the client, and starts a connection thread that retries until a connect
 * succeeds; that success subscribes, posts a user event and starts the instrument-population
 * thread. Publishing and disconnecting copy the shared client pointer under m_Mutex and then call
 * the library after giving it up, since the library's threads may need the same mutex. Terminate
 * joins both threads before it gives up the client and marks the connection as absent.
 */
#include "controller/cloud/mqtt_dispatcher.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "common/hpi_text.h"
#include "controller/cloud/aws_config_common.h"
#include "controller/cloud/aws_logging.h"
#include "controller/cloud/aws_shadow.h"
#include "controller/cloud/mqtt_connection_state.h"

using awsiotsdk::ConfigCommon;
using awsiotsdk::ResponseCode;
using awsiotsdk::Utf8String;

namespace {

constexpr std::chrono::seconds kConnectRetryPause{3};
constexpr int kPublishAttempts = 3;

}  // namespace

cAmbMQTTDispatcher::cAmbMQTTDispatcher(cAmbCloudRequestServices& services) : m_Services(services) {}

// Destroying a std::thread that is still joinable ends the process, so a dispatcher nobody
// terminated is shut down here. After a failed Init no thread exists and there is nothing to do.
cAmbMQTTDispatcher::~cAmbMQTTDispatcher() {
  if (m_ConnectionThread.joinable() || m_instrument_population_thread.joinable()) Terminate();
}

// Returns false at once when a client already exists. A later failure leaves no thread running and
// the shared connection state untouched, because both come last, when the client and the topics
// are complete.
bool cAmbMQTTDispatcher::Init(const std::string& configDirectory, const std::string& serialNumber,
                              bool useWebSockets) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (m_Client) return false;
  m_SerialNumber = serialNumber;
  m_UseWebSockets = useWebSockets;
  awsiotsdk::util::Logging::InitializeAWSLogging(
      std::make_shared<awsiotsdk::util::Logging::ConsoleLogSystem>(awsiotsdk::util::Logging::LogLevel::Info));
  srand(static_cast<unsigned>(time(nullptr)));

  // A readable MQTT.cfg with errors still counts: its keys up to the
  // failing one are used.
  m_ConfigPath = configDirectory + "/MQTT.cfg";
  ResponseCode rc = ConfigCommon::InitializeCommon(m_ConfigPath);
  // Only an MQTT.cfg that cannot be opened leads to MQTT.json. The second file is held to a
  // stricter rule: any result but SUCCESS ends Init.
  if (rc == ResponseCode::FILE_OPEN_ERROR) {
    m_ConfigPath = configDirectory + "/MQTT.json";
    rc = ConfigCommon::InitializeCommon(m_ConfigPath);
    if (rc != ResponseCode::SUCCESS) {
      eal_log(EAL_ZONE_ERROR, "cAmbMQTTDispatcher::Init: Failed to initialize configuration from %s with rc : %d\n",
              m_ConfigPath.c_str(), awsiotsdk::ToInt(rc));
      return false;
    }
  }

  m_Azure = false;
  if (ConfigCommon::is_username_specified_) {
    m_UserName = ConfigCommon::username_;
    // Azure is recognised by the lower-case text "azure" anywhere in the user name. Without a
    // configured user name the AWS topics are used.
    if (m_UserName.find("azure") != std::string::npos) {
      m_Azure = true;
      eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::Init: Azure configuration!\n");
    }
  }
  m_Greengrass = ConfigCommon::greengrass_;
  m_Endpoint = ConfigCommon::endpoint_;
  eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::Init: Setting Greengrass flag to %d, endpoint to %s\n",
          m_Greengrass ? 1 : 0, eal_printable(m_Endpoint).c_str());
  if (!InitializeTLS()) return false;

  m_ThingName = ConfigCommon::thing_name_;
  // On Azure the reported properties of the device twin take the place of the AWS shadow. The
  // request id in that topic is fixed at 1.
  m_ShadowUpdateTopic =
      m_Azure ? "$iothub/twin/PATCH/properties/reported/?$rid=1" : "$aws/things/" + m_ThingName + "/shadow/update";
  m_JobsTopic = "$aws/things/" + m_ThingName + "/jobs";

  m_Client = awsiotsdk::MqttClient::Create(m_NetworkConnection, ConfigCommon::mqtt_command_timeout_);
  if (!m_Client) {
    eal_log(EAL_ZONE_ERROR, "cAmbMQTTDispatcher::Init: Failed to create pIotClient\n");
    return false;
  }

  // The segment "0" holds the place of the serial number, which GetTopicPrefix puts in. The
  // prefixes "site" and "site/" both give "site/0/event/json".
  const std::string& prefix = ConfigCommon::mqtt_prefix_;
  if (prefix.empty()) {
    m_EventTopic = m_Azure ? "devices/0/messages/events/" : "ambc/0/event/json";
  } else {
    m_EventTopic = prefix + (prefix.back() == '/' ? "" : "/") + "0/event/json";
  }
  // Comes before the thread starts, so that whatever the thread reports through PublishState can
  // already be read with Get.
  AmbMQTTConnectionState().SetPresent(true);
  // The lambda keeps a plain pointer to this dispatcher. SetPresent(false) at the end of Terminate
  // is what removes it from the shared state.
  AmbMQTTConnectionState().SetGeneralInformationWaker([this] {
    std::lock_guard<std::recursive_mutex> lock(m_instrument_population_mutex);
    m_instrument_population_wake.notify_all();
  });
  PublishState();
  m_ConnectionThread = std::thread(&cAmbMQTTDispatcher::ConnectionThread, this);
  return true;
}

// Chooses the transport: WebSockets to the HTTPS port, or plain TLS to the MQTT port. Over
// WebSockets, Azure gets the client certificate and key, while AWS gets the region, access key,
// secret and session token. Only the TLS branch can fail here, and it sets m_NetworkConnection
// only after its initialization succeeded.
bool cAmbMQTTDispatcher::InitializeTLS() {
  using C = ConfigCommon;
  if (m_UseWebSockets) {
    if (m_Azure) {
      m_NetworkConnection = std::make_shared<awsiotsdk::network::WebSocketConnection>(
          C::endpoint_, C::endpoint_https_port_, C::root_ca_path_, C::client_cert_path_, C::client_key_path_,
          C::tls_handshake_timeout_, C::tls_read_timeout_, C::tls_write_timeout_, true, true);
    } else {
      m_NetworkConnection = std::make_shared<awsiotsdk::network::WebSocketConnection>(
          C::endpoint_, C::endpoint_https_port_, C::root_ca_path_, C::aws_region_, C::aws_access_key_id_,
          C::aws_secret_access_key_, C::aws_session_token_, C::tls_handshake_timeout_, C::tls_read_timeout_,
          C::tls_write_timeout_, true, false);
    }
    eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::InitializeTLS(): create WebSocketConnection, verify_server=%d, is_azure=%d\n",
            1, m_Azure ? 1 : 0);
    return true;
  }
  auto tls = std::make_shared<awsiotsdk::network::OpenSSLConnection>(
      C::endpoint_, C::endpoint_mqtt_port_, C::root_ca_path_, C::client_cert_path_, C::client_key_path_,
      C::tls_handshake_timeout_, C::tls_read_timeout_, C::tls_write_timeout_, true);
  const ResponseCode rc = tls->Initialize();
  if (rc != ResponseCode::SUCCESS) {
    eal_log(EAL_ZONE_ERROR, "cAmbMQTTDispatcher::InitializeTLS: Failed to initialize Network Connection with rc : %d\n",
            awsiotsdk::ToInt(rc));
    return false;
  }
  m_NetworkConnection = tls;
  eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::InitializeTLS(): verify_server=%d\n", 1);
  return true;
}

bool cAmbMQTTDispatcher::Connected() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_Connected;
}

std::string cAmbMQTTDispatcher::ThingName() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_ThingName;
}

// ---------------------------------------------------------------------------
// Connecting
// ---------------------------------------------------------------------------
void cAmbMQTTDispatcher::ConnectionThread() {
  eal_log(EAL_ZONE_INFO, "Starting MQTT connection thread\n");
  // The thread ends with the first accepted connect; it does not stay to watch the link.
  while (!m_Terminating) {
    if (Connect()) return;
    std::unique_lock<std::mutex> lock(m_WaitMutex);
    // The predicate lets Terminate cut the pause short and sends a spurious wake-up back to
    // waiting for the rest of the time.
    m_Wake.wait_for(lock, kConnectRetryPause, [this] { return m_Terminating.load(); });
  }
}

// Makes one attempt and tells whether the broker accepted it. The arguments are gathered under
// m_Mutex, the blocking call runs without it, and the result is recorded under it again.
bool cAmbMQTTDispatcher::Connect() {
  using C = ConfigCommon;
  std::shared_ptr<awsiotsdk::MqttClient> client;
  std::unique_ptr<Utf8String> clientId, userName, password;
  {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_ThingName = C::thing_name_;
    eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::Connect: client ID=\"%s\"\n",
            eal_printable(C::base_client_id_).c_str());
    clientId = Utf8String::Create(C::base_client_id_);
    // Without a configured user name or password the pointer stays null, and that is what the
    // client is given.
    if (C::is_username_specified_) userName = Utf8String::Create(C::username_);
    if (C::is_password_specified_) password = Utf8String::Create(C::password_);
    client = m_Client;
  }
  // Blocks up to the command time-out: the mutex stays free meanwhile.
  const ResponseCode rc =
      client->Connect(C::mqtt_command_timeout_, C::is_clean_session_, awsiotsdk::mqtt::Version::MQTT_3_1_1,
                      C::keep_alive_timeout_secs_, std::move(clientId), std::move(userName), std::move(password));

  std::unique_lock<std::recursive_mutex> lock(m_Mutex);
  // Success is the broker's CONNACK acceptance code here, not ResponseCode::SUCCESS as in the
  // other client calls.
  if (rc == ResponseCode::MQTT_CONNACK_CONNECTION_ACCEPTED) {
    m_Connected = true;
    eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::Connect: connected\n");
    // Subscribe runs without the mutex so that handlers on the library's threads can take it.
    // m_Connected is already true, so a handler set off by a new subscription can publish straight
    // away.
    lock.unlock();
    Subscribe();
    lock.lock();
    eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::Connect: subscribed\n");
    PublishState();
    PostUserEvent(119, "MQTT: connected as " + m_ThingName);
    // A population thread that was started before is left alone, and none is started once
    // Terminate has raised its flag.
    if (!m_instrument_population_thread.joinable() && !m_Terminating) {
      m_instrument_population_thread = std::thread(&cAmbMQTTDispatcher::InstrumentPopulationThread, this);
    }
    return true;
  }
  eal_log(EAL_ZONE_ERROR, "cAmbMQTTDispatcher::Connect: Failed to connect with rc: %d\n", awsiotsdk::ToInt(rc));
  m_LastConnectResult = awsiotsdk::ToInt(rc);
  m_Connected = false;
  PublishState();
  return false;
}

// The caller holds m_Mutex, as the members are read here without locking. The status is built
// whole and replaced in one step, so a reader never sees old and new fields mixed.
void cAmbMQTTDispatcher::PublishState() {
  AmbMQTTConnectionStatus status;
  status.Connected = m_Connected;
  status.Azure = m_Azure;
  status.Greengrass = m_Greengrass;
  status.GreengrassCoreAddress = m_Endpoint;
  status.WebSockets = m_UseWebSockets;
  status.Endpoint = m_Endpoint;
  status.LastConnectResult = m_LastConnectResult;
  AmbMQTTConnectionState().Update(status);
}

// The text buffer lives only until the call returns. Connect and Disconnect call this with m_Mutex
// held, so the service must not wait for another thread that needs that mutex.
void cAmbMQTTDispatcher::PostUserEvent(uint32_t code, const std::string& text) {
  const SaHpiTextBufferT buffer = HpiTextBufferOf(text);
  m_Services.ambHpiGenerateUserEvent(0, code, SAHPI_INFORMATIONAL, &buffer);
}

// Returns true with nothing done when there is no connection, and false when there is no client or
// the library's disconnect fails. After such a failure m_Connected stays true, so a later call
// tries again, as Terminate does once its threads have ended.
bool cAmbMQTTDispatcher::Disconnect() {
  const auto timeout = ConfigCommon::mqtt_command_timeout_;
  std::shared_ptr<awsiotsdk::MqttClient> client;
  std::vector<std::unique_ptr<Utf8String>> topics;
  {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (!m_Client) return false;
    if (!m_Connected) return true;
    client = m_Client;
    for (const std::string& topic : m_SubscribedTopics) {
      if (auto text = Utf8String::Create(topic)) topics.push_back(std::move(text));
    }
    m_SubscribedTopics.clear();
  }
  // Not under the mutex: the answers come on the thread whose handlers may
  // be waiting for it.
  client->Unsubscribe(std::move(topics), timeout);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const ResponseCode rc = client->Disconnect(timeout);
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (rc != ResponseCode::SUCCESS) {
    eal_log(EAL_ZONE_ERROR, "cAmbMQTTDispatcher::Disconnect failed with return code : %d\n", awsiotsdk::ToInt(rc));
    return false;
  }
  m_Connected = false;
  m_LastConnectResult = 0;
  PublishState();
  PostUserEvent(120, "MQTT: disconnected as " + m_ThingName);
  return true;
}

bool cAmbMQTTDispatcher::Terminate() {
  eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::Terminate started\n");
  {
    // The flag is set under the mutex of the wait. Otherwise the connection thread could test it,
    // miss the notification that follows and sleep through its whole pause.
    std::lock_guard<std::mutex> lock(m_WaitMutex);
    m_Terminating = true;
  }
  m_Wake.notify_all();
  Disconnect();
  eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::Disconnect complete\n");
  // The connection thread may start the population thread until it ends.
  if (m_ConnectionThread.joinable()) m_ConnectionThread.join();
  {
    std::lock_guard<std::recursive_mutex> lock(m_instrument_population_mutex);
    m_instrument_population_wake.notify_all();
  }
  if (m_instrument_population_thread.joinable()) m_instrument_population_thread.join();
  eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::m_instrument_population_thread finished\n");
  // A connect that was under way when Disconnect ran has succeeded since.
  if (Connected()) Disconnect();
  // The last client gone, the MQTT library stops its own threads (and
  // the TLS library frees what it keeps for each of them) before exit. The
  // client is destroyed outside the dispatcher mutex: its destructor takes
  // the client's connect lock, which is held while the library's lock is
  // taken, and the library's callbacks take the dispatcher mutex.
  std::shared_ptr<awsiotsdk::MqttClient> client;
  std::shared_ptr<awsiotsdk::NetworkConnection> network;
  {
    // From here on Publish and PublishAsync find no client and return false. A call that copied
    // the pointer earlier keeps the client alive until it returns.
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    client = std::move(m_Client);
    network = std::move(m_NetworkConnection);
  }
  client.reset();
  network.reset();
  AmbMQTTConnectionState().SetPresent(false);
  eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::Terminate completed\n");
  return true;
}

// ---------------------------------------------------------------------------
// Publishing
// ---------------------------------------------------------------------------
std::string cAmbMQTTDispatcher::MakeAzureTopic(const std::string& topic) {
  // An Azure device can send events only to its events path, so the rest of the topic travels as a
  // message property: "devices/d1/messages/events/sensor/5" becomes
  // "devices/d1/messages/events/subtopic=sensor.5". Topics under "$iothub/" and the bare events
  // path pass unchanged. A topic without the events path gives an empty string, on which
  // PublishAsync refuses to send.
  static const std::string kEvents = "/messages/events/";
  if (topic.starts_with("$iothub/")) return topic;
  const size_t at = topic.find(kEvents);
  if (at == std::string::npos) return std::string();
  const size_t rest = at + kEvents.size();
  if (rest == topic.size()) return topic;
  std::string subtopic = topic.substr(rest);
  std::replace(subtopic.begin(), subtopic.end(), '/', '.');
  return topic.substr(0, rest) + "subtopic=" + subtopic;
}

// True means that the client took the message, not that the broker has acknowledged it. Without a
// client or a connection nothing is queued for later and the result is false.
bool cAmbMQTTDispatcher::PublishAsync(const std::string& topic, const std::string& payload, int qos) {
  eal_log(EAL_ZONE_VERBOSE, "cAmbMQTTDispatcher::PublishAsync: T=%d, entering with topic=\"%s\"\n",
          m_Terminating ? 1 : 0, eal_printable(topic).c_str());
  // The topic is decided under the dispatcher mutex; the client is called
  // after it is released (unless the caller holds it, as a direct method
  // does on the library's own thread): the library's receive thread holds
  // its lock while a handler publishes, so a publish under the dispatcher
  // mutex would take the two locks in the other order.
  std::unique_lock<std::recursive_mutex> lock(m_Mutex);
  if (!m_Client || !m_Connected) return false;
  const std::shared_ptr<awsiotsdk::MqttClient> client = m_Client;
  std::string sent = topic;
  if (m_Azure) {
    // During a direct method a publication becomes the method's response, and the caller's topic
    // is dropped. With request id 7, a payload goes to "$iothub/methods/res/200/?$rid=7" and an
    // empty one to "$iothub/methods/res/204/?$rid=7".
    if (m_InDirectMethod) {
      m_DirectMethodAnswered = true;
      sent = (payload.empty() ? "$iothub/methods/res/204/?$rid=" : "$iothub/methods/res/200/?$rid=") +
             m_DirectMethodRequestId;
    } else {
      sent = MakeAzureTopic(topic);
      if (sent.empty()) return false;
    }
    printf("Azure topic: %s\n", eal_printable(sent).c_str());
    fflush(stdout);
  } else if (m_Greengrass && qos == 1) {
    eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::PublishAsync: disabling QOS 1 for Greengrass\n");
    qos = 0;
  }
  // A level other than 1 goes out as QoS 0, even if the caller asked for 2.
  const auto level = qos == 1 ? awsiotsdk::mqtt::QoS::QOS1 : awsiotsdk::mqtt::QoS::QOS0;
  lock.unlock();
  // This value remains when no topic string can be created, so that the call then returns false.
  ResponseCode rc = ResponseCode::MQTT_INVALID_DATA_ERROR;
  for (int attempt = 1; attempt <= kPublishAttempts; ++attempt) {
    uint16_t packetId = 0;
    // Created anew for each attempt, because the previous one was moved into the client.
    auto name = Utf8String::Create(sent);
    if (!name) break;
    rc = client->PublishAsync(std::move(name), level, payload, packetId);
    eal_log(EAL_ZONE_VERBOSE,
            "cAmbMQTTDispatcher::PublishAsync: T=%d, topic=\"%s\", payload: %zd bytes, packet_id=%d, rc=%d\n",
            m_Terminating ? 1 : 0, eal_printable(sent).c_str(), static_cast<ssize_t>(payload.size()),
            static_cast<int>(packetId), awsiotsdk::ToInt(rc));
    // Only a full queue is worth another try; success and other errors end the loop. The last
    // attempt leaves before the pause, so three attempts sleep for two seconds at most.
    if (rc != ResponseCode::ACTION_QUEUE_FULL || attempt == kPublishAttempts) break;
    eal_log(EAL_ZONE_WARNING, "cAmbMQTTDispatcher::PublishAsync: queue full, retrying!\n");
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  return rc == ResponseCode::SUCCESS;
}

// The blocking counterpart of PublishAsync: it sends at QoS 1 and waits for the result up to the
// command time-out. It makes a single attempt and has no special case for direct methods or
// Greengrass. A caller must not hold m_Mutex or be on the client's callback thread, which has to
// deliver the acknowledgement.
bool cAmbMQTTDispatcher::Publish(const std::string& topic, const std::string& payload) {
  std::shared_ptr<awsiotsdk::MqttClient> client;
  std::string sent;
  {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (!m_Client || !m_Connected) return false;
    client = m_Client;
    sent = m_Azure ? MakeAzureTopic(topic) : topic;
  }
  auto name = Utf8String::Create(sent);
  if (!name) return false;
  // The acknowledgement comes on the client's callback thread: waited for
  // without the mutex.
  const ResponseCode rc =
      client->Publish(std::move(name), awsiotsdk::mqtt::QoS::QOS1, payload, ConfigCommon::mqtt_command_timeout_);
  eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::Publish: topic=\"%s\", payload: %zd bytes, rc=%d\n",
          eal_printable(sent).c_str(), static_cast<ssize_t>(payload.size()), awsiotsdk::ToInt(rc));
  return rc == ResponseCode::SUCCESS;
}

// Puts the serial number in place of the "0" segment: with serial number 1234, "ambc/0/event/json"
// becomes "ambc/1234/event/json". The three characters replaced include both slashes, which the
// new text brings back. Without a serial number the "0" stays.
std::string cAmbMQTTDispatcher::GetTopicPrefix() {
  std::string topic = m_EventTopic;
  if (!m_SerialNumber.empty()) {
    const size_t at = topic.find("/0/");
    if (at != std::string::npos) topic.replace(at, 3, "/" + m_SerialNumber + "/");
  }
  return topic;
}

// Swaps the "event/json" ending for the given path, so "ambc/1234/event/json" and "sensor/5" give
// "ambc/1234/sensor/5". The default Azure topic has no such ending and is kept whole, giving
// "devices/1234/messages/events/sensor/5", whose tail MakeAzureTopic later turns into the
// subtopic.
std::string cAmbMQTTDispatcher::DeviceTopic(const std::string& path) {
  std::string base = GetTopicPrefix();
  const size_t at = base.find("event/json");
  if (at != std::string::npos) base.erase(at);
  if (base.empty() || base.back() != '/') base += '/';
  return base + path;
}
