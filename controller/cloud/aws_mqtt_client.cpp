// The only user of Eclipse Paho MQTT C (the asynchronous client with TLS).
#include "controller/cloud/aws_mqtt_client.h"

#include <MQTTAsync.h>

#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "controller/cloud/aws_keepalive_runner.h"
#include "controller/cloud/aws_logging.h"
#include "controller/cloud/aws_tls_diagnosis.h"
// Last: the libraries' functions are called through the loaded table.
#include "controller/cloud/cloud_libraries.h"

namespace awsiotsdk {

namespace {

using util::Logging::Log;
using util::Logging::LogLevel;

constexpr const char* kTag = "[MQTT Client]";
constexpr size_t kResubscribeBatch = 8;
// Paho ends a connect attempt itself after its time-out; this is how much
// later the caller stops waiting for its answer.
constexpr std::chrono::seconds kConnectAnswerMargin{5};

// Set while Paho runs one of this file's callbacks on its thread: a call
// that waits for an answer would wait for this very thread.
thread_local bool t_on_callback_thread = false;

struct CallbackScope {
  CallbackScope() { t_on_callback_thread = true; }
  ~CallbackScope() { t_on_callback_thread = false; }
};

// What Paho answered to one request.
struct Outcome {
  int code = 0;  // Paho's failure code; 0: success
  std::string message;
  std::vector<int> granted;  // SUBACK return codes
};

// One request whose answer a caller waits for. Paho is handed the call's
// number as the context, never a pointer: Paho may answer a request late,
// after its caller stopped waiting, or more than once, and an answer for a
// number no longer known is dropped. A caller that stopped waiting leaves
// its call to the late answer, which releases it (or the client's end does).
struct Call {
  std::condition_variable done_cv;
  bool done = false;
  bool abandoned = false;
  Outcome outcome;
  size_t filters = 0;           // filters of a SUBSCRIBE
  const void* owner = nullptr;  // the client's Impl
};

using CallId = uint64_t;

// Every call of the process; never destroyed, Paho's threads may answer
// while the program ends.
std::mutex g_calls_mutex;
std::map<CallId, std::unique_ptr<Call>>& Calls() {
  static auto* calls = new std::map<CallId, std::unique_ptr<Call>>;
  return *calls;
}

CallId NewCall(const void* owner, size_t filters = 0) {
  static CallId next = 0;
  auto call = std::make_unique<Call>();
  call->owner = owner;
  call->filters = filters;
  std::lock_guard<std::mutex> lock(g_calls_mutex);
  Calls().emplace(++next, std::move(call));
  return next;
}

void* ContextOf(CallId id) { return reinterpret_cast<void*>(static_cast<uintptr_t>(id)); }

void ReleaseCall(CallId id) {
  std::lock_guard<std::mutex> lock(g_calls_mutex);
  Calls().erase(id);
}

// At a client's end: its calls that are still waiting for an answer.
void ReleaseCallsOf(const void* owner) {
  std::lock_guard<std::mutex> lock(g_calls_mutex);
  std::erase_if(Calls(), [owner](const auto& entry) { return entry.second->owner == owner; });
}

// The answer, when it came before `deadline`. The call is released now,
// or else by its late answer.
std::optional<Outcome> WaitCall(CallId id, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(g_calls_mutex);
  Call* call = Calls().at(id).get();
  if (!call->done_cv.wait_until(lock, deadline, [call] { return call->done; })) {
    call->abandoned = true;
    return std::nullopt;
  }
  Outcome outcome = std::move(call->outcome);
  Calls().erase(id);
  return outcome;
}

void Finish(void* context, int code, const char* message, const MQTTAsync_successData* success) {
  std::lock_guard<std::mutex> lock(g_calls_mutex);
  const auto found = Calls().find(static_cast<CallId>(reinterpret_cast<uintptr_t>(context)));
  if (found == Calls().end() || found->second->done) return;
  Call* call = found->second.get();
  call->done = true;
  call->outcome.code = code;
  if (message != nullptr) call->outcome.message = message;
  if (success != nullptr && call->filters > 1 && success->alt.qosList != nullptr)
    call->outcome.granted.assign(success->alt.qosList, success->alt.qosList + call->filters);
  else if (success != nullptr && call->filters == 1)
    call->outcome.granted.assign(1, success->alt.qos);
  if (call->abandoned)
    Calls().erase(found);
  else
    call->done_cv.notify_all();
}

void OnSuccess(void* context, MQTTAsync_successData* response) {
  CallbackScope scope;
  Finish(context, 0, nullptr, response);
}

void OnFailure(void* context, MQTTAsync_failureData* response) {
  CallbackScope scope;
  const int code = response != nullptr && response->code != 0 ? response->code : MQTTASYNC_FAILURE;
  Finish(context, code, response != nullptr ? response->message : nullptr, nullptr);
}

// The result of a request that Paho refused at once.
ResponseCode RequestResult(int paho_rc) {
  switch (paho_rc) {
    case MQTTASYNC_SUCCESS:
      return ResponseCode::SUCCESS;
    case MQTTASYNC_DISCONNECTED:
      return ResponseCode::NETWORK_DISCONNECTED_ERROR;
    case MQTTASYNC_MAX_BUFFERED_MESSAGES:
    case MQTTASYNC_MAX_MESSAGES_INFLIGHT:
      return ResponseCode::ACTION_QUEUE_FULL;
    case MQTTASYNC_BAD_UTF8_STRING:
    case MQTTASYNC_NULL_PARAMETER:
    case MQTTASYNC_BAD_QOS:
      return ResponseCode::MQTT_INVALID_DATA_ERROR;
    default:
      return ResponseCode::MQTT_REQUEST_FAILED_ERROR;
  }
}

std::chrono::steady_clock::time_point After(std::chrono::milliseconds timeout) {
  return std::chrono::steady_clock::now() + timeout;
}

// One request of `owner` that waits for its answer: `send` hands Paho the
// request with the given options. The answer, or none with `rc` set to the
// code of an immediate refusal or of the time-out.
std::optional<Outcome> Ask(const void* owner, size_t filters, std::chrono::milliseconds timeout,
                           const std::function<int(MQTTAsync_responseOptions*)>& send, ResponseCode& rc) {
  const CallId call = NewCall(owner, filters);
  MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
  options.onSuccess = OnSuccess;
  options.onFailure = OnFailure;
  options.context = ContextOf(call);
  rc = RequestResult(send(&options));
  if (rc != ResponseCode::SUCCESS) {
    ReleaseCall(call);
    return std::nullopt;
  }
  auto outcome = WaitCall(call, After(timeout));
  if (!outcome) rc = ResponseCode::MQTT_REQUEST_TIMEOUT_ERROR;
  return outcome;
}

// Paho's error trace is mirrored at the error level (zone 1).
void Trace(enum MQTTASYNC_TRACE_LEVELS level, char* message) {
  if (level >= MQTTASYNC_TRACE_ERROR && message != nullptr) Log(LogLevel::Error, kTag, "%s", message);
}

// OpenSSL's errors of a TLS connection, as Paho hands them over: the reason
// of each ("certificate verify failed").
int SslError(const char* text, size_t length, void*) {
  if (text != nullptr) {
    Log(LogLevel::Error, kTag, "TLS error: %s", network::OpenSslErrorReason(std::string(text, length)).c_str());
  }
  return 0;
}

// How long the check after a failed TLS connect may take.
constexpr std::chrono::seconds kTlsCheckLimit{5};

// The result of a connect attempt that Paho answered with `outcome`: a
// CONNACK return code (0 accepted, 1 to 5 refusals), or a failure of its own.
ResponseCode ConnectResult(const Outcome& outcome) {
  static constexpr ResponseCode kRefusals[] = {
      ResponseCode::MQTT_CONNACK_UNACCEPTABLE_PROTOCOL_VERSION_ERROR,
      ResponseCode::MQTT_CONNACK_IDENTIFIER_REJECTED_ERROR, ResponseCode::MQTT_CONNACK_SERVER_UNAVAILABLE_ERROR,
      ResponseCode::MQTT_CONNACK_BAD_USERDATA_ERROR, ResponseCode::MQTT_CONNACK_NOT_AUTHORIZED_ERROR};
  if (outcome.code == 0) return ResponseCode::MQTT_CONNACK_CONNECTION_ACCEPTED;
  if (outcome.code >= 1 && outcome.code <= 5) return kRefusals[outcome.code - 1];
  if (outcome.code > 5) return ResponseCode::MQTT_CONNACK_UNKNOWN_ERROR;
  if (outcome.message.find("timeout") != std::string::npos) return ResponseCode::MQTT_REQUEST_TIMEOUT_ERROR;
  return ResponseCode::NETWORK_CONNECT_ERROR;
}

bool IsValidUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    uint32_t code = 0;
    if (c == 0) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (code < kMinimum[extra] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::unique_ptr<Utf8String> Utf8String::Create(std::string text) {
  if (text.size() > 65535 || !IsValidUtf8(text)) return nullptr;
  return std::unique_ptr<Utf8String>(new Utf8String(std::move(text)));
}

namespace mqtt {

std::shared_ptr<Subscription> Subscription::Create(std::unique_ptr<Utf8String> p_topic_name, QoS max_qos,
                                                   ApplicationCallbackHandlerPtr p_app_handler) {
  if (!p_topic_name || p_topic_name->Length() == 0 || !p_app_handler) return nullptr;
  return std::shared_ptr<Subscription>(
      new Subscription(p_topic_name->ToStdString(), max_qos, std::move(p_app_handler)));
}

bool IsTopicMatch(const std::string& filter, const std::string& topic) {
  if (filter == topic) return true;
  if (filter.find_first_of("#+") == std::string::npos) return false;
  eal_log(EAL_ZONE_INFO, "AWS_LIB: Matching wildcards: %s to %s: ", eal_printable(topic).c_str(),
          eal_printable(filter).c_str());
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    if (i == filter.size() && j == topic.size()) {
      eal_log(EAL_ZONE_INFO, "AWS_LIB: Matched\n");
      return true;
    }
    if (i < filter.size() && filter[i] == '#') {
      ++i;
      j = topic.size();
    } else if (i < filter.size() && filter[i] == '+') {
      ++i;
      const size_t slash = topic.find('/', j);
      j = slash == std::string::npos ? topic.size() : slash;
    } else if (i < filter.size() && j < topic.size() && filter[i] == topic[j]) {
      ++i;
      ++j;
    } else {
      eal_log(EAL_ZONE_INFO, "AWS_LIB: Not matched\n");
      return false;
    }
  }
}

}  // namespace mqtt

struct MqttClient::Impl : public mqtt::KeepaliveActionRunner::Client {
  // The options of the last Connect, used again by every reconnect.
  struct StoredConnect {
    bool clean_session = true;
    std::chrono::seconds keepalive{0};
    std::string client_id;
    std::optional<std::string> username;
    std::optional<std::string> password;
  };

  Impl(std::shared_ptr<NetworkConnection> network_connection, std::chrono::milliseconds command_timeout)
      : network(std::move(network_connection)), command_timeout(command_timeout), runner(state, *this) {}

  ~Impl() override {
    runner.Stop();
    std::lock_guard<std::mutex> lock(connect_mutex);
    MQTTAsync h = handle.load();
    if (h == nullptr) return;
    if (state.is_connected) DisconnectLocked(std::chrono::milliseconds(1000));
    MQTTAsync_destroy(&h);
    ReleaseCallsOf(this);
  }

  // Connect, disconnect and resubscription run one at a time (connect_mutex).
  // A connect with the stored options that waits `timeout` for the CONNACK.
  // The first failed TLS connect of a streak of failures leaves its target
  // in `check`, for the TLS check that the caller runs once it has
  // released connect_mutex (RunTlsCheck).
  ResponseCode ConnectLocked(std::chrono::milliseconds timeout, std::optional<ConnectTarget>* check);
  static void RunTlsCheck(const std::optional<ConnectTarget>& check);
  ResponseCode DisconnectLocked(std::chrono::milliseconds timeout);
  ResponseCode EnsureHandle(const std::string& uri);

  ResponseCode PerformConnect() override {
    std::unique_lock<std::mutex> lock(connect_mutex);
    if (!state.is_auto_reconnect_enabled || !stored) return ResponseCode::NETWORK_DISCONNECTED_ERROR;
    // A Connect that ran while this attempt waited for the mutex brought
    // the connection back: replacing it would drop its subscriptions.
    if (state.is_connected && !state.is_auto_reconnect_required) return ResponseCode::SUCCESS;
    std::optional<ConnectTarget> check;
    const ResponseCode rc = ConnectLocked(command_timeout, &check);
    lock.unlock();
    RunTlsCheck(check);
    return rc;
  }
  ResponseCode Resubscribe() override;
  bool HasSubscriptions() override {
    std::lock_guard<std::mutex> lock(table_mutex);
    return !table.empty();
  }

  // Paho's callbacks for the client's life (context: this).
  static void ConnectionLost(void* context, char* cause);
  static int MessageArrived(void* context, char* topic_name, int topic_length, MQTTAsync_message* message);

  std::shared_ptr<NetworkConnection> network;
  const std::chrono::milliseconds command_timeout;
  std::atomic<MQTTAsync> handle{nullptr};
  std::mutex connect_mutex;
  std::string handle_client_id;         // connect_mutex
  std::optional<StoredConnect> stored;  // connect_mutex
  ConnectTarget target;                 // connect_mutex; Paho reads it during a connect
  bool tls_checked = false;             // connect_mutex; the current streak of failures was checked
  // Never held while Paho is called: Paho's threads take it in callbacks.
  std::mutex table_mutex;
  std::map<std::string, std::shared_ptr<mqtt::Subscription>> table;
  mqtt::ClientState state;
  mqtt::KeepaliveActionRunner runner;
};

ResponseCode MqttClient::Impl::EnsureHandle(const std::string& uri) {
  if (handle.load() != nullptr) return ResponseCode::SUCCESS;
  std::string unavailable;
  if (!::amb::LoadCloudLibraries(&unavailable)) {
    Log(LogLevel::Error, kTag, "Unable to create the MQTT client: %s", unavailable.c_str());
    return ResponseCode::MQTT_REQUEST_FAILED_ERROR;
  }
  static std::once_flag trace_once;
  std::call_once(trace_once, [] {
    MQTTAsync_setTraceCallback(Trace);
    MQTTAsync_setTraceLevel(MQTTASYNC_TRACE_ERROR);
  });
  MQTTAsync_createOptions options = MQTTAsync_createOptions_initializer;
  options.MQTTVersion = MQTTVERSION_3_1_1;
  options.sendWhileDisconnected = 0;
  options.maxBufferedMessages = kMaxQueuedMessages;
  MQTTAsync h = nullptr;
  int rc = MQTTAsync_createWithOptions(&h, uri.c_str(), stored->client_id.c_str(), MQTTCLIENT_PERSISTENCE_NONE, nullptr,
                                       &options);
  if (rc == MQTTASYNC_SUCCESS) rc = MQTTAsync_setCallbacks(h, this, ConnectionLost, MessageArrived, nullptr);
  if (rc != MQTTASYNC_SUCCESS) {
    if (h != nullptr) MQTTAsync_destroy(&h);
    Log(LogLevel::Error, kTag, "Unable to create the MQTT client, rc=%d", rc);
    return ResponseCode::MQTT_REQUEST_FAILED_ERROR;
  }
  handle_client_id = stored->client_id;
  handle.store(h);
  return ResponseCode::SUCCESS;
}

ResponseCode MqttClient::Impl::ConnectLocked(std::chrono::milliseconds timeout,
                                             std::optional<ConnectTarget>* check) {
  ResponseCode rc = network->PrepareConnect(target);
  if (rc == ResponseCode::SUCCESS) rc = EnsureHandle(target.uri);
  if (rc != ResponseCode::SUCCESS) return rc;
  MQTTAsync h = handle.load();
  // A connect replaces a connection that is up.
  if (state.is_connected) DisconnectLocked(timeout);

  MQTTAsync_SSLOptions ssl = MQTTAsync_SSLOptions_initializer;
  ssl.trustStore = target.root_ca_path.c_str();
  ssl.disableDefaultTrustStore = 1;
  if (!target.device_cert_path.empty()) {
    ssl.keyStore = target.device_cert_path.c_str();
    ssl.privateKey = target.device_key_path.c_str();
  }
  ssl.enableServerCertAuth = target.verify_server ? 1 : 0;
  ssl.verify = target.verify_server ? 1 : 0;
  ssl.ssl_error_cb = SslError;
  ssl.ssl_error_context = nullptr;

  const CallId call = NewCall(this);
  char* uris[] = {target.uri.data()};
  MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer;
  options.keepAliveInterval = static_cast<int>(stored->keepalive.count());
  options.cleansession = stored->clean_session ? 1 : 0;
  options.MQTTVersion = MQTTVERSION_3_1_1;
  options.username = stored->username ? stored->username->c_str() : nullptr;
  options.password = stored->password ? stored->password->c_str() : nullptr;
  options.will = nullptr;
  // Paho counts whole seconds: a part of one is one more.
  options.connectTimeout = std::max<int>(1, static_cast<int>((timeout.count() + 999) / 1000));
  options.ssl = &ssl;
  options.serverURIs = uris;
  options.serverURIcount = 1;
  options.automaticReconnect = 0;
  options.onSuccess = OnSuccess;
  options.onFailure = OnFailure;
  options.context = ContextOf(call);

  Log(LogLevel::Info, kTag, "Connecting to %s", target.uri.c_str());
  const int paho_rc = MQTTAsync_connect(h, &options);
  if (paho_rc != MQTTASYNC_SUCCESS) {
    ReleaseCall(call);
    Log(LogLevel::Error, kTag, "Connect refused by the library, rc=%d", paho_rc);
    return ResponseCode::NETWORK_CONNECT_ERROR;
  }
  const auto outcome = WaitCall(call, After(std::chrono::seconds(options.connectTimeout)) + kConnectAnswerMargin);
  if (!outcome) {
    Log(LogLevel::Error, kTag, "No answer to the connect in time");
    return ResponseCode::MQTT_REQUEST_TIMEOUT_ERROR;
  }
  rc = ConnectResult(*outcome);
  // A CONNACK came: the CONNECT went out, so the next loss restarts the
  // reconnect back-off.
  if (outcome->code >= 0) state.trigger_disconnect_callback = true;
  if (rc == ResponseCode::MQTT_CONNACK_CONNECTION_ACCEPTED) {
    state.is_connected = true;
    state.is_auto_reconnect_required = false;
    tls_checked = false;
    runner.Notify();
  } else {
    Log(LogLevel::Error, kTag, "Connect failed: %s", outcome->message.c_str());
    // Paho says "TCP/TLS connect failure" for a dead broker and a refused
    // certificate alike: OpenSSL tells which, once for a streak of failed
    // attempts.
    if (rc == ResponseCode::NETWORK_CONNECT_ERROR && !tls_checked) {
      tls_checked = true;
      *check = target;
    }
  }
  return rc;
}

void MqttClient::Impl::RunTlsCheck(const std::optional<ConnectTarget>& check) {
  if (!check) return;
  const std::string reason = network::DiagnoseTlsConnection(*check, kTlsCheckLimit);
  if (!reason.empty()) Log(LogLevel::Error, kTag, "%s", reason.c_str());
}

ResponseCode MqttClient::Impl::DisconnectLocked(std::chrono::milliseconds timeout) {
  MQTTAsync h = handle.load();
  if (h != nullptr && MQTTAsync_isConnected(h)) {
    const CallId call = NewCall(this);
    MQTTAsync_disconnectOptions options = MQTTAsync_disconnectOptions_initializer;
    options.timeout = static_cast<int>(timeout.count());
    options.onSuccess = OnSuccess;
    options.onFailure = OnFailure;
    options.context = ContextOf(call);
    if (MQTTAsync_disconnect(h, &options) == MQTTASYNC_SUCCESS)
      WaitCall(call, After(timeout) + kConnectAnswerMargin);
    else
      ReleaseCall(call);
  }
  state.is_connected = false;
  return ResponseCode::SUCCESS;
}

ResponseCode MqttClient::Impl::Resubscribe() {
  std::lock_guard<std::mutex> lock(connect_mutex);
  Log(LogLevel::Info, "[KeepAlive]", "Trying to resubscribe");
  std::vector<std::string> filters;
  std::vector<int> qos;
  {
    std::lock_guard<std::mutex> table_lock(table_mutex);
    for (const auto& [filter, subscription] : table) {
      filters.push_back(filter);
      qos.push_back(static_cast<int>(subscription->GetMaxQos()));
    }
  }
  MQTTAsync h = handle.load();
  ResponseCode rc = ResponseCode::SUCCESS;
  // One SUBSCRIBE for the filters [first, first + count); the SUBACK is not
  // waited for.
  const auto send = [&](size_t first, size_t count, int batch_kind) {
    std::vector<char*> names;
    for (size_t k = first; k < first + count; ++k) names.push_back(filters[k].data());
    MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
    const int paho_rc = h == nullptr
                            ? MQTTASYNC_DISCONNECTED
                            : MQTTAsync_subscribeMany(h, static_cast<int>(count), names.data(), &qos[first], &options);
    rc = RequestResult(paho_rc);
    Log(LogLevel::Info, "[KeepAlive]", "subscribe: WriteToNetworkBuffer[%d], pkid=%d", batch_kind, options.token);
    if (rc != ResponseCode::SUCCESS)
      Log(LogLevel::Error, "[KeepAlive]", "Resubscribe attempt returned unhandled error. \n%s",
          ResponseHelper::ToString(rc).c_str());
    return rc == ResponseCode::SUCCESS;
  };
  size_t first = 0;
  while (filters.size() - first >= kResubscribeBatch) {
    if (!send(first, kResubscribeBatch, 1)) break;
    first += kResubscribeBatch;
  }
  // The rest, or the batch whose write failed.
  if (first < filters.size()) send(first, std::min(kResubscribeBatch, filters.size() - first), 2);
  return rc;
}

void MqttClient::Impl::ConnectionLost(void* context, char*) {
  CallbackScope scope;
  auto* impl = static_cast<Impl*>(context);
  impl->state.is_connected = false;
  if (impl->state.is_auto_reconnect_enabled) impl->state.is_auto_reconnect_required = true;
  Log(LogLevel::Info, kTag, "Connection lost");
  impl->runner.Notify();
}

int MqttClient::Impl::MessageArrived(void* context, char* topic_name, int topic_length, MQTTAsync_message* message) {
  CallbackScope scope;
  auto* impl = static_cast<Impl*>(context);
  const std::string topic =
      topic_length > 0 ? std::string(topic_name, static_cast<size_t>(topic_length)) : std::string(topic_name);
  std::string payload = message->payloadlen > 0 ? std::string(static_cast<const char*>(message->payload),
                                                              static_cast<size_t>(message->payloadlen))
                                                : std::string();
  MQTTAsync_freeMessage(&message);
  MQTTAsync_free(topic_name);

  mqtt::ApplicationCallbackHandlerPtr handler;
  {
    std::lock_guard<std::mutex> lock(impl->table_mutex);
    for (const auto& [filter, subscription] : impl->table) {
      if (mqtt::IsTopicMatch(filter, topic)) {
        handler = subscription->GetHandler();
        break;
      }
    }
  }
  if (handler) {
    try {
      handler(topic, std::move(payload));
    } catch (const std::exception& e) {
      Log(LogLevel::Error, kTag, "Message handler failed: %s", e.what());
    }
  }
  return 1;
}

MqttClient::MqttClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MqttClient::~MqttClient() = default;

std::unique_ptr<MqttClient> MqttClient::Create(std::shared_ptr<NetworkConnection> p_network_connection,
                                               std::chrono::milliseconds mqtt_command_timeout) {
  if (!p_network_connection) return nullptr;
  auto client = std::unique_ptr<MqttClient>(
      new MqttClient(std::make_unique<Impl>(std::move(p_network_connection), mqtt_command_timeout)));
  client->impl_->runner.Start();
  return client;
}

ResponseCode MqttClient::Connect(std::chrono::milliseconds action_response_timeout, bool is_clean_session,
                                 mqtt::Version, std::chrono::seconds keepalive_interval,
                                 std::unique_ptr<Utf8String> p_client_id, std::unique_ptr<Utf8String> p_username,
                                 std::unique_ptr<Utf8String> p_password) {
  if (t_on_callback_thread) return ResponseCode::MQTT_CALL_ON_CALLBACK_THREAD_ERROR;
  if (!p_client_id) return ResponseCode::MQTT_INVALID_DATA_ERROR;
  std::unique_lock<std::mutex> lock(impl_->connect_mutex);
  if (impl_->handle.load() != nullptr && p_client_id->ToStdString() != impl_->handle_client_id)
    return ResponseCode::MQTT_INVALID_DATA_ERROR;
  Impl::StoredConnect stored;
  stored.clean_session = is_clean_session;
  stored.keepalive = keepalive_interval;
  stored.client_id = p_client_id->ToStdString();
  if (p_username) stored.username = p_username->ToStdString();
  if (p_password) stored.password = p_password->ToStdString();
  impl_->stored = std::move(stored);
  impl_->state.is_auto_reconnect_enabled = true;
  std::optional<ConnectTarget> check;
  const ResponseCode rc = impl_->ConnectLocked(action_response_timeout, &check);
  lock.unlock();
  Impl::RunTlsCheck(check);
  return rc;
}

ResponseCode MqttClient::Disconnect(std::chrono::milliseconds action_response_timeout) {
  if (t_on_callback_thread) return ResponseCode::MQTT_CALL_ON_CALLBACK_THREAD_ERROR;
  std::lock_guard<std::mutex> lock(impl_->connect_mutex);
  impl_->state.is_auto_reconnect_enabled = false;
  impl_->state.is_auto_reconnect_required = false;
  impl_->runner.Notify();
  return impl_->DisconnectLocked(action_response_timeout);
}

ResponseCode MqttClient::Subscribe(std::vector<std::shared_ptr<mqtt::Subscription>> subscription_list,
                                   std::chrono::milliseconds action_response_timeout) {
  if (t_on_callback_thread) return ResponseCode::MQTT_CALL_ON_CALLBACK_THREAD_ERROR;
  if (subscription_list.empty()) return ResponseCode::MQTT_INVALID_DATA_ERROR;
  for (const auto& subscription : subscription_list)
    if (!subscription) return ResponseCode::MQTT_INVALID_DATA_ERROR;
  MQTTAsync h = impl_->handle.load();
  if (h == nullptr || !impl_->state.is_connected) return ResponseCode::NETWORK_DISCONNECTED_ERROR;

  // Entered before the SUBSCRIBE goes out, so that no message that follows
  // the SUBACK finds the table without them; taken back on a refusal.
  std::map<std::string, std::shared_ptr<mqtt::Subscription>> replaced;
  std::vector<std::string> filters;
  std::vector<int> qos;
  {
    std::lock_guard<std::mutex> lock(impl_->table_mutex);
    for (const auto& subscription : subscription_list) {
      auto& entry = impl_->table[subscription->GetTopic()];
      if (!replaced.count(subscription->GetTopic())) replaced[subscription->GetTopic()] = entry;
      entry = subscription;
      filters.push_back(subscription->GetTopic());
      qos.push_back(static_cast<int>(subscription->GetMaxQos()));
    }
  }
  const auto take_back = [&] {
    std::lock_guard<std::mutex> lock(impl_->table_mutex);
    for (const auto& [filter, before] : replaced) {
      if (before)
        impl_->table[filter] = before;
      else
        impl_->table.erase(filter);
    }
  };

  std::vector<char*> names;
  for (auto& filter : filters) names.push_back(filter.data());
  ResponseCode rc;
  const auto outcome = Ask(
      impl_.get(), filters.size(), action_response_timeout,
      [&](MQTTAsync_responseOptions* options) {
        return MQTTAsync_subscribeMany(h, static_cast<int>(names.size()), names.data(), qos.data(), options);
      },
      rc);
  // Without an answer in time the server may still have taken the filters.
  if (rc == ResponseCode::MQTT_REQUEST_TIMEOUT_ERROR) return rc;
  if (!outcome) {
    take_back();
    return rc;
  }
  bool refused = outcome->code != 0;
  for (const int granted : outcome->granted) refused = refused || granted == 0x80;
  if (refused) {
    take_back();
    Log(LogLevel::Error, kTag, "Subscription refused by the server");
    return ResponseCode::MQTT_REQUEST_FAILED_ERROR;
  }
  return ResponseCode::SUCCESS;
}

ResponseCode MqttClient::Unsubscribe(std::vector<std::unique_ptr<Utf8String>> topic_list,
                                     std::chrono::milliseconds action_response_timeout) {
  if (t_on_callback_thread) return ResponseCode::MQTT_CALL_ON_CALLBACK_THREAD_ERROR;
  if (topic_list.empty()) return ResponseCode::MQTT_INVALID_DATA_ERROR;
  std::vector<std::string> filters;
  for (const auto& topic : topic_list) {
    if (!topic) return ResponseCode::MQTT_INVALID_DATA_ERROR;
    filters.push_back(topic->ToStdString());
  }
  {
    std::lock_guard<std::mutex> lock(impl_->table_mutex);
    for (const auto& filter : filters) impl_->table.erase(filter);
  }
  MQTTAsync h = impl_->handle.load();
  if (h == nullptr || !impl_->state.is_connected) return ResponseCode::NETWORK_DISCONNECTED_ERROR;
  std::vector<char*> names;
  for (auto& filter : filters) names.push_back(filter.data());
  ResponseCode rc;
  const auto outcome = Ask(
      impl_.get(), 0, action_response_timeout,
      [&](MQTTAsync_responseOptions* options) {
        return MQTTAsync_unsubscribeMany(h, static_cast<int>(names.size()), names.data(), options);
      },
      rc);
  return !outcome ? rc : outcome->code == 0 ? ResponseCode::SUCCESS : ResponseCode::MQTT_REQUEST_FAILED_ERROR;
}

namespace {
MQTTAsync_message MessageOf(mqtt::QoS qos, const std::string& payload) {
  MQTTAsync_message message = MQTTAsync_message_initializer;
  message.payload = const_cast<char*>(payload.data());
  message.payloadlen = static_cast<int>(payload.size());
  message.qos = static_cast<int>(qos);
  message.retained = 0;
  return message;
}
}  // namespace

ResponseCode MqttClient::Publish(std::unique_ptr<Utf8String> p_topic_name, mqtt::QoS qos, const std::string& payload,
                                 std::chrono::milliseconds action_response_timeout) {
  if (t_on_callback_thread) return ResponseCode::MQTT_CALL_ON_CALLBACK_THREAD_ERROR;
  if (!p_topic_name || payload.size() > INT32_MAX) return ResponseCode::MQTT_INVALID_DATA_ERROR;
  MQTTAsync h = impl_->handle.load();
  if (h == nullptr || !impl_->state.is_connected) return ResponseCode::NETWORK_DISCONNECTED_ERROR;
  MQTTAsync_message message = MessageOf(qos, payload);
  ResponseCode rc;
  const auto outcome = Ask(
      impl_.get(), 0, action_response_timeout,
      [&](MQTTAsync_responseOptions* options) {
        return MQTTAsync_sendMessage(h, p_topic_name->ToStdString().c_str(), &message, options);
      },
      rc);
  return !outcome ? rc : outcome->code == 0 ? ResponseCode::SUCCESS : ResponseCode::MQTT_REQUEST_FAILED_ERROR;
}

ResponseCode MqttClient::PublishAsync(std::unique_ptr<Utf8String> p_topic_name, mqtt::QoS qos,
                                      const std::string& payload, uint16_t& packet_id_out) {
  if (!p_topic_name || payload.size() > INT32_MAX) return ResponseCode::MQTT_INVALID_DATA_ERROR;
  MQTTAsync h = impl_->handle.load();
  if (h == nullptr || !impl_->state.is_connected) return ResponseCode::NETWORK_DISCONNECTED_ERROR;
  MQTTAsync_message message = MessageOf(qos, payload);
  MQTTAsync_responseOptions options = MQTTAsync_responseOptions_initializer;
  const ResponseCode rc =
      RequestResult(MQTTAsync_sendMessage(h, p_topic_name->ToStdString().c_str(), &message, &options));
  if (rc == ResponseCode::SUCCESS) packet_id_out = static_cast<uint16_t>(options.token);
  return rc;
}

bool MqttClient::IsConnected() const { return impl_->state.is_connected; }

}  // namespace awsiotsdk
