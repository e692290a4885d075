// Cloud requests for sensor subscriptions (members of the API services
// object): .../sensor/subscribe (every sensor), .../sensor/R/subscribe (the
// sensors of a resource) and .../sensor/R/N/subscribe (one sensor) with the
// payload {"Interval": seconds}, the same layouts ending in unsubscribe, and
// the list of the subscriptions in force. The sensor table then publishes
// the subscribed readings by itself.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/eal_log.h"
#include "controller/api/hpi_global.h"
#include "controller/cloud/cloud_documents.h"
#include "controller/cloud/mqtt_dispatcher.h"
#include "controller/cloud/mqtt_sensor_table.h"

namespace {

// Publications closer together than this would flood the cloud.
constexpr int32_t kMinimumInterval = 10;

// The interval of a subscribe payload: a number of seconds (a fraction cut
// toward zero) of at least 10 in an object; false for anything else.
bool SubscribeInterval(const AmbJson& payload, int32_t* interval) {
  if (!payload.is_object()) return false;
  const auto it = payload.find("Interval");
  double seconds = 0;  // a missing interval is too short
  if (it != payload.end()) {
    if (!it->is_number()) return false;
    seconds = std::trunc(it->get<double>());
  }
  if (!(seconds >= kMinimumInterval && seconds <= INT32_MAX)) return false;
  *interval = static_cast<int32_t>(seconds);
  return true;
}

// Which subscription a topic ending in `keyword` names: every sensor, a
// resource's sensors or one sensor. Needs a level in front of "sensor".
struct SubscriptionTarget {
  enum Kind { kAll, kResource, kSensor } kind;
  uint32_t resource = 0;
  uint32_t sensor = 0;
};

bool ReadTarget(const std::vector<std::string>& levels, const char* keyword, SubscriptionTarget* target) {
  const size_t n = levels.size();
  if (n < 3 || levels[n - 1] != keyword) return false;
  if (levels[n - 2] == "sensor") {
    target->kind = SubscriptionTarget::kAll;
    return true;
  }
  if (n >= 4 && levels[n - 3] == "sensor") {
    target->kind = SubscriptionTarget::kResource;
    return TopicLevelNumber(levels[n - 2], &target->resource);
  }
  if (n >= 5 && levels[n - 4] == "sensor") {
    target->kind = SubscriptionTarget::kSensor;
    return TopicLevelNumber(levels[n - 3], &target->resource) && TopicLevelNumber(levels[n - 2], &target->sensor);
  }
  return false;
}

}  // namespace

SaErrorT cAmbHpiGlobal::MQTTSubscribe(const std::string& Topic, const std::string& Payload) {
  cAmbMQTTSensorTable* table = GetMQTTSensorTable();
  if (table == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  const auto levels = LoggedTopicLevels("cAmbHpiGlobal::MQTTSubscribe", Topic);
  if (levels.size() < 2 || levels.back() != "subscribe") return SA_ERR_HPI_INVALID_PARAMS;
  int32_t interval = 0;
  SubscriptionTarget target{};
  if (!SubscribeInterval(ParsedPayload(Payload), &interval) || !ReadTarget(levels, "subscribe", &target)) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  std::string sensor;
  switch (target.kind) {
    case SubscriptionTarget::kAll:
      table->SubscribeAll(interval);
      sensor = "all";
      break;
    case SubscriptionTarget::kResource:
      table->SubscribeResource(target.resource, interval);
      sensor = std::to_string(static_cast<int>(target.resource)) + "/all";
      break;
    case SubscriptionTarget::kSensor:
      table->SubscribeSensor(target.resource, target.sensor, interval);
      sensor = std::to_string(static_cast<int>(target.resource)) + "/" + std::to_string(static_cast<int>(target.sensor));
      break;
  }
  // A direct method is answered with the subscription (as the list shows
  // it); over MQTT the readings themselves are the answer. The subscription
  // is saved either way: an answer that cannot be sent is only logged.
  cAmbMQTTDispatcher* dispatcher = GetMQTTDispatcher();
  if (dispatcher != nullptr && dispatcher->InDirectMethod()) {
    PublishCloudDocument(dispatcher, "MQTTSubscribe", "subscription", "response/sensor/subscription",
                         AmbJson{{"Sensor", sensor}, {"Interval", interval}});
  }
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::MQTTUnsubscribe(const std::string& Topic, const std::string&) {
  cAmbMQTTSensorTable* table = GetMQTTSensorTable();
  if (table == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  const auto levels = LoggedTopicLevels("cAmbHpiGlobal::MQTTUnsubscribe", Topic);
  SubscriptionTarget target{};
  if (!ReadTarget(levels, "unsubscribe", &target)) return SA_ERR_HPI_INVALID_PARAMS;
  switch (target.kind) {
    case SubscriptionTarget::kAll: table->UnsubscribeAll(); break;
    case SubscriptionTarget::kResource: table->UnsubscribeResource(target.resource); break;
    case SubscriptionTarget::kSensor: table->UnsubscribeSensor(target.resource, target.sensor); break;
  }
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::MQTTPublishSensorSubscriptionList() {
  eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::MQTTPublishSensorSubscriptionList: enter\n");
  std::vector<std::pair<std::string, int32_t>> subscriptions;
  if (cAmbMQTTSensorTable* table = GetMQTTSensorTable()) table->GetSubscriptionList(subscriptions);
  AmbJson list = AmbJson::array();
  for (const auto& [sensor, interval] : subscriptions) list.push_back({{"Sensor", sensor}, {"Interval", interval}});
  AmbJson document = AmbJson::object();
  document["SubscriptionList"] = list.empty() ? AmbJson() : std::move(list);
  const SaErrorT err = PublishCloudDocument(GetMQTTDispatcher(), "MQTTPublishSensorSubscriptionList",
                                            "sensor subscription list", "response/sensor/subscription_list", document);
  if (err == SA_OK) eal_log(EAL_ZONE_INFO, "cAmbHpiGlobal::MQTTPublishSensorSubscriptionList: exit\n");
  return err;
}
