// Incoming messages of the cloud connection: the subscriptions, the routing
// of a message or an Azure direct method to its handler, and the error
// answers of failed requests.
#include <algorithm>
#include <thread>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "common/hpi_text.h"
#include "controller/cloud/aws_config_common.h"
#include "controller/cloud/cloud_documents.h"
#include "controller/cloud/mqtt_dispatcher.h"

using awsiotsdk::ResponseCode;

namespace {

constexpr std::chrono::seconds kSubscribePause{3};
const std::string kTwinResponses = "$iothub/twin/res/";
const std::string kMethodTopic = "$iothub/methods/POST/";
const std::string kMethodRequestId = "/?$rid=";

// A text from the broker as it may stand in a log line.
std::string Shown(const std::string& text) { return eal_printable(text); }

// The error document of a request or a direct method ("ErrorString": the
// code's HPI name, empty when it has none).
AmbJson ErrorDocument(SaErrorT code) {
  const char* name = HpiErrorName(code);
  return AmbJson{{"ErrorCode", code}, {"ErrorString", name != nullptr ? name : ""}};
}

}  // namespace

bool cAmbMQTTDispatcher::Subscribe() {
  std::unique_lock<std::recursive_mutex> lock(m_Mutex);
  const std::string base = DeviceTopic("");
  struct Filter {
    std::string topic;
    bool directMethods;
  };
  std::vector<Filter> filters;
  if (m_Azure) {
    std::string messages = base;
    const size_t events = messages.find("events");
    if (events != std::string::npos) messages = messages.substr(0, events) + "devicebound/#";
    filters = {{messages, false}, {kMethodTopic + "#", true}, {kTwinResponses + "#", false}};
  } else {
    filters.push_back({base + "request/#", false});
    if (!m_ShadowUpdateTopic.empty()) {
      for (const char* reply : {"", "/accepted", "/rejected"}) filters.push_back({m_ShadowUpdateTopic + reply, false});
    }
    if (!m_JobsTopic.empty()) filters.push_back({m_JobsTopic + "/#", false});
  }

  std::vector<std::shared_ptr<awsiotsdk::mqtt::Subscription>> subscriptions;
  for (const Filter& filter : filters) {
    eal_log(EAL_ZONE_INFO, "Subscribing to %s\n", filter.topic.c_str());
    m_SubscribedTopics.push_back(filter.topic);
    awsiotsdk::mqtt::ApplicationCallbackHandlerPtr handler;
    if (filter.directMethods) {
      handler = [this](std::string topic, std::string payload) {
        return DirectMethodCallback(std::move(topic), std::move(payload));
      };
    } else {
      handler = [this](std::string topic, std::string payload) {
        return MessageCallback(std::move(topic), std::move(payload));
      };
    }
    auto subscription = awsiotsdk::mqtt::Subscription::Create(awsiotsdk::Utf8String::Create(filter.topic),
                                                              awsiotsdk::mqtt::QoS::QOS0, std::move(handler));
    if (subscription) subscriptions.push_back(std::move(subscription));
  }
  // The SUBACK comes on the client's callback thread, whose handlers may be
  // waiting for the mutex: it is not held for the round trip.
  const std::shared_ptr<awsiotsdk::MqttClient> client = m_Client;
  lock.unlock();
  const ResponseCode rc = client->Subscribe(std::move(subscriptions), awsiotsdk::ConfigCommon::mqtt_command_timeout_);
  lock.lock();
  eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::Subscribe: rc = %d\n", awsiotsdk::ToInt(rc));
  std::this_thread::sleep_for(kSubscribePause);
  return rc == ResponseCode::SUCCESS;
}

ResponseCode cAmbMQTTDispatcher::MessageCallback(std::string topic, std::string payload) {
  eal_log(EAL_ZONE_INFO, "Received message on topic: %s; payload_length=%d\n", Shown(topic).c_str(),
          static_cast<int>(payload.size()));
  // What the handlers and the error report see: on Azure a cloud-to-device
  // message's "subtopic=request.sensor.3.1.get" is request/sensor/3/1/get.
  std::string seen = topic;
  bool mapped = false;
  if (m_Azure && topic.starts_with("devices/")) {
    const size_t at = topic.find("subtopic=");
    if (at != std::string::npos) {
      seen = topic.substr(at + 9);
      std::replace(seen.begin(), seen.end(), '.', '/');
      mapped = true;
      eal_log(EAL_ZONE_INFO, "Azure subtopic: %s\n", Shown(seen).c_str());
    }
  }

  // The family of the topic first, so that no word of the device's own
  // levels (a thing name "rack-sensor-1", a prefix) chooses a handler.
  SaErrorT result = SA_OK;
  bool done = false;
  const std::string jobs = m_JobsTopic + "/";
  if (payload.size() > kMaxPayload) {
    // Unread; the report does not carry it back either.
    payload.clear();
    result = SA_ERR_HPI_INVALID_PARAMS;
  } else if (m_Azure && topic.starts_with(kTwinResponses)) {
    done = true;
  } else if (!m_Azure && topic == m_ShadowUpdateTopic) {
    done = true;  // the device's own report, received back
  } else if (!m_Azure && topic == m_ShadowUpdateTopic + "/accepted") {
    result = m_Services.MQTTProcessShadowUpdateAccepted(seen, payload);
  } else if (!m_Azure && topic == m_ShadowUpdateTopic + "/rejected") {
    eal_log(EAL_ZONE_INFO, "Update rejected, payload: %s\n", Shown(payload).c_str());
    done = true;
  } else if (!m_Azure && topic.starts_with(jobs)) {
    result = RouteJobReply(topic.substr(jobs.size()), payload, &done);
  } else {
    // A request: only the part after the device's levels names it.
    const std::string base = DeviceTopic("");
    std::string request;
    bool found = true;
    if (mapped) {
      request = seen;
    } else if (m_Azure && topic.find("devicebound/") != std::string::npos) {
      request = topic.substr(topic.find("devicebound/") + 12);
    } else if (!m_Azure && topic.starts_with(base)) {
      request = topic.substr(base.size());
    } else {
      found = false;
    }
    result = found ? RouteRequest(request, seen, payload, false, SA_ERR_HPI_INVALID_PARAMS)
                   : SA_ERR_HPI_INVALID_PARAMS;
  }

  eal_log(EAL_ZONE_INFO, "Callback result: %d\n", done ? 0 : static_cast<int>(result));
  if (!done && result != SA_OK) ReportError(seen, payload, result);
  return ResponseCode::SUCCESS;
}

SaErrorT cAmbMQTTDispatcher::RouteRequest(const std::string& request, const std::string& topic,
                                          const std::string& payload, bool direct, SaErrorT unmatched) {
  const auto has = [&request](const char* word) { return request.find(word) != std::string::npos; };
  cAmbCloudRequestServices& s = m_Services;
  if (has("sensor")) {
    if (has("unsubscribe")) return s.MQTTUnsubscribe(topic, payload);
    if (has("subscribe")) return s.MQTTSubscribe(topic, payload);
    if (has("subscription_list")) return s.MQTTPublishSensorSubscriptionList();
    if (direct && has("list")) return s.MQTTListSensors(topic, payload);
    if (has("thresholds")) {
      if (has("get")) return s.MQTTGetSensorThresholds(topic, payload);
      if (has("set")) return s.MQTTSetSensorThresholds(topic, payload);
      return unmatched;
    }
    if (has("list")) return s.MQTTListSensors(topic, payload);
    if (has("bulkread")) return s.MQTTBulkReadSensors(topic, payload);
    return s.MQTTGetSensorReading(topic);
  }
  if (has("control")) {
    if (has("get")) return s.MQTTGetControl(topic, payload);
    if (has("set")) return s.MQTTSetControl(topic, payload);
    if (has("list")) return s.MQTTListControls(topic, payload);
    if (has("bulkread")) return s.MQTTBulkReadControls(topic, payload);
    return unmatched;
  }
  if (has("resource")) return has("list") ? s.MQTTListResources(topic, payload) : unmatched;
  if (has("general_information")) {
    const SaErrorT err = s.MQTTPublishGeneralInformation();
    eal_log(EAL_ZONE_INFO, "MQTTPublishGeneralInformation: err=%d\n", static_cast<int>(err));
    return err;
  }
  if (has("ipdu_information")) return s.MQTTPublishIPDUInformation();
  if (has("job_information")) {
    const SaErrorT err = s.MQTTPublishJobInformation();
    eal_log(EAL_ZONE_INFO, "MQTTPublishJobInformation: err=%d\n", static_cast<int>(err));
    return err;
  }
  return unmatched;
}

// The jobs replies go to the job service when there is one; the others
// are logged. They are told by the levels below the jobs topic, never by a
// word inside a level: the job ids ("notify-fw", "start-next-1", "update")
// are the cloud's choice.
SaErrorT cAmbMQTTDispatcher::RouteJobReply(const std::string& rest, const std::string& payload, bool* done) {
  // Every level counts, an empty one too: "start-next/accepted/" is no
  // answer (SplitTopicLevels would drop its last, empty level).
  std::vector<std::string> levels;
  for (size_t start = 0;;) {
    const size_t slash = rest.find('/', start);
    levels.push_back(rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  const size_t n = levels.size();
  // The answer word of a reply: "accepted" or "rejected" as its last level.
  const bool answer = n >= 2 && (levels[n - 1] == "accepted" || levels[n - 1] == "rejected");
  const bool accepted = answer && levels[n - 1] == "accepted";
  // The levels before the answer word: "start-next", "get", "<id>/update"
  // or "<id>/get"; the device's own requests come back without it.
  const size_t request = answer ? n - 1 : n;
  const bool jobLevel = request == 2 && cAmbAwsJob::ValidJobId(levels[0]);
  const std::string shown = cAmbAwsJob::WithoutQueries(payload);
  cAmbAwsJob* job = m_Services.GetAwsJob();
  *done = true;
  if (n == 1 && (levels[0] == "notify" || levels[0] == "notify-next")) {
    eal_log(EAL_ZONE_INFO, "Notify received, payload: %s\n", shown.c_str());
    if (job != nullptr) job->Notify();
  } else if (request == 1 && levels[0] == "start-next") {
    if (accepted) {
      eal_log(EAL_ZONE_INFO, "Start-Next Job accepted, payload: %s\n", shown.c_str());
      if (job != nullptr) job->UpdateJobFromNotification(m_JobsTopic + "/" + rest, payload);
    } else if (answer) {
      eal_log(EAL_ZONE_INFO, "Start-Next Job rejected, payload: %s\n", shown.c_str());
    }
  } else if (jobLevel && levels[1] == "update") {
    if (accepted) {
      eal_log(EAL_ZONE_INFO, "Update Job accepted, payload: %s\n", shown.c_str());
      if (job != nullptr) job->SetUpdateAccepted(levels[0]);
    } else if (answer) {
      eal_log(EAL_ZONE_INFO, "Update Job rejected, payload: %s\n", shown.c_str());
      if (job != nullptr) job->SetUpdateRejected(levels[0]);
    }
  } else if (answer && ((request == 1 && levels[0] == "get") || (jobLevel && levels[1] == "get"))) {
    eal_log(EAL_ZONE_INFO, accepted ? "Get Job accepted, payload: %s\n" : "Get Job rejected, payload: %s\n",
            shown.c_str());
  } else {
    *done = false;
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  return SA_OK;
}

namespace {

// The firmware-upgrade direct methods of the job service.
using FirmwareMethod = void (*)(cAmbAwsJob&, AmbJson&, int&, const std::string&, const std::string&);
struct FirmwareMethodRow {
  const char* name;
  int presetStatus;
  FirmwareMethod run;
};
const FirmwareMethodRow kFirmwareMethods[] = {
    {"request/firmware_upgrade/start", 204,
     [](cAmbAwsJob& job, AmbJson& response, int& status, const std::string& rid, const std::string& payload) {
       job.UpdateJobAzureFirmwareUpgrade(response, status, rid, payload);
     }},
    {"request/firmware_upgrade/status", 200,
     [](cAmbAwsJob& job, AmbJson& response, int& status, const std::string&, const std::string&) {
       job.GetAzureFirmwareUpgradeStatus(response, status);
     }},
    {"request/firmware_upgrade/cancel", 200,
     [](cAmbAwsJob& job, AmbJson& response, int& status, const std::string&, const std::string&) {
       job.CancelAzureFirmwareUpgrade(response, status);
     }},
};

}  // namespace

ResponseCode cAmbMQTTDispatcher::DirectMethodCallback(std::string topic, std::string payload) {
  eal_log(EAL_ZONE_INFO, "Received direct message call on topic: %s, payload_length=%d\n", Shown(topic).c_str(),
          static_cast<int>(payload.size()));
  const size_t post = topic.find("/POST/");
  if (post == std::string::npos || post + 6 == topic.size()) return ResponseCode::MQTT_INVALID_DATA_ERROR;
  const size_t start = post + 6;
  const size_t rid = topic.find(kMethodRequestId, start);
  if (rid == std::string::npos || rid + kMethodRequestId.size() == topic.size()) {
    return ResponseCode::MQTT_INVALID_DATA_ERROR;
  }
  std::string method = topic.substr(start, rid - start);
  const std::string requestId = topic.substr(rid + kMethodRequestId.size());
  // The job service's methods run without the dispatcher's mutex: the job
  // lock is taken before it.
  std::string request = method;
  std::replace(request.begin(), request.end(), '.', '/');
  if (!request.starts_with("request/")) request = "request/" + request;
  cAmbAwsJob* job = m_Services.GetAwsJob();
  for (const FirmwareMethodRow& row : kFirmwareMethods) {
    if (job == nullptr || request != row.name || payload.size() > kMaxPayload) continue;
    AmbJson response = AmbJson::object();
    int status = row.presetStatus;
    row.run(*job, response, status, requestId, payload);
    const std::string text = response.empty() ? std::string() : CloudDocumentText(response);
    if (!PublishAsync("$iothub/methods/res/" + std::to_string(status) + kMethodRequestId + requestId, text, 0)) {
      eal_log(EAL_ZONE_ERROR, "cAmbMQTTDispatcher::DirectMethodCallback: failed to send the answer\n");
    }
    return ResponseCode::SUCCESS;
  }
  const SaErrorT result = DirectMethod(std::move(method), requestId, payload);
  return result == SA_OK ? ResponseCode::SUCCESS : ResponseCode::MQTT_INVALID_DATA_ERROR;
}

SaErrorT cAmbMQTTDispatcher::DirectMethod(std::string method, const std::string& requestId,
                                          const std::string& payload) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  std::replace(method.begin(), method.end(), '.', '/');
  if (!method.starts_with("request/")) method = "request/" + method;
  m_InDirectMethod = true;
  m_DirectMethodAnswered = false;
  m_DirectMethodName = method;
  m_DirectMethodRequestId = requestId;
  eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::DirectMethod: medthod=%s, rid=%s\n", Shown(method).c_str(),
          Shown(requestId).c_str());
  // Without a job service the firmware-upgrade methods answer -1011, as
  // every unknown method.
  const SaErrorT result = payload.size() > kMaxPayload
                              ? SA_ERR_HPI_INVALID_PARAMS
                              : RouteRequest(method, method, payload, true, SA_ERR_HPI_NOT_PRESENT);
  m_InDirectMethod = false;
  eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::DirectMethod: Callback result: %d\n", static_cast<int>(result));
  // Every method gets an answer, or its caller waits for its own time-out:
  // a handler that published nothing (an unsubscribe) answers "no content".
  if (result == SA_OK && !m_DirectMethodAnswered &&
      !PublishAsync("$iothub/methods/res/204/?$rid=" + requestId, std::string(), 0)) {
    eal_log(EAL_ZONE_ERROR, "cAmbMQTTDispatcher::DirectMethod: failed to send the response\n");
  }
  if (result == SA_OK) return SA_OK;
  if (!PublishAsync("$iothub/methods/res/400/?$rid=" + requestId, CloudDocumentText(ErrorDocument(result)), 0)) {
    eal_log(EAL_ZONE_ERROR, "cAmbMQTTDispatcher::DirectMethod: failed to send the error message\n");
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  return result;
}

SaErrorT cAmbMQTTDispatcher::ReportError(const std::string& topic, const std::string& payload, SaErrorT code) {
  AmbJson document = ErrorDocument(code);
  document["Payload"] = payload;
  document["Topic"] = topic;
  if (!PublishAsync(DeviceTopic("response/error"), CloudDocumentText(document), 0)) {
    eal_log(EAL_ZONE_ERROR, "cAmbMQTTDispatcher::ReportError: failed to send the error message\n");
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  return SA_OK;
}
