// The cloud connection: the MQTT dispatcher with its sensor table, device
// shadow and job services.
//
// The dispatcher is the controller's one MQTT connection to AWS IoT Core, an
// AWS IoT Greengrass core or Azure IoT Hub (an "azure" user name in
// MQTT.cfg). Init reads the configuration and starts a thread that connects
// every 3 s until the first success, then subscribes to the device's request
// topics, posts user event 119 and stays connected (the client reconnects
// by itself). Every publication of the system goes through PublishAsync.
//
// Incoming messages (mqtt_routing.cpp) are routed by the family of their
// topic first: on AWS the shadow update topic and its "/accepted" and
// "/rejected" replies and the jobs replies below the jobs topic, on Azure
// the twin responses; every other message is a request, and only the part
// of its topic after the device's own levels chooses the API services'
// handler. A handler's non-zero result goes back as an error document on
// "response/error"; an Azure direct method is answered on its response
// topic. Topics and payloads come from outside: a payload over 128 KiB is
// refused unparsed (-1009), and the texts reach logs only as printable text.
//
// Locks: the dispatcher mutex (recursive) is held through Init, Subscribe's
// 3 s pause, PublishAsync with its queue-full retries (up to 2 s) and a
// whole direct method. Nobody may wait for it while holding a lock that a
// request handler takes (a device subsystem's, the API services'), and it
// is not held while the dispatcher waits for the broker (connect, SUBACK,
// UNSUBACK, disconnect, PUBACK): those answers come on the client's
// callback thread, where the handlers run and may wait for it. Topics,
// modes and the serial number are set by Init before the connection thread
// starts and never change: they are read without the mutex.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/SaHpi.h"
#include "common/eal_condvar.h"
#include "controller/cloud/aws_mqtt_client.h"
#include "controller/cloud/aws_job.h"
#include "controller/cloud/aws_network_connection.h"
#include "controller/cloud/cloud_service_links.h"
#include "controller/cloud/mqtt_sensor_table.h"
#include "controller/events/event_actions.h"

class cAmbMQTTDispatcher : public cAmbEventMqttPublisher {
 public:
  // Payloads longer than this are refused unread.
  static constexpr size_t kMaxPayload = 128 * 1024;

  // `services`: the API services whose handlers answer the requests and
  // which post the connection's user events.
  explicit cAmbMQTTDispatcher(cAmbCloudRequestServices& services);
  ~cAmbMQTTDispatcher() override;
  cAmbMQTTDispatcher(const cAmbMQTTDispatcher&) = delete;
  cAmbMQTTDispatcher& operator=(const cAmbMQTTDispatcher&) = delete;

  // Reads "MQTT.cfg" (or, when it cannot be opened, "MQTT.json") of the
  // configuration directory, selects the cloud service, creates the client
  // and starts the connection thread; true on success. Once per process.
  bool Init(const std::string& configDirectory, const std::string& serialNumber, bool useWebSockets);
  // Disconnects and joins the threads; harmless when never initialised.
  // Always true.
  bool Terminate();
  // Unsubscribes and disconnects (user event 120); true when not connected.
  bool Disconnect();
  bool Connected();
  // The thing name of the configuration (the client id it connects with).
  std::string ThingName();
  // Azure IoT Hub mode, and the AWS jobs topic prefix ("$aws/things/T/jobs").
  bool Azure() const { return m_Azure; }
  const std::string& JobsTopic() const { return m_JobsTopic; }
  // Where the device shadow's reported state goes.
  const std::string& ShadowUpdateTopic() const { return m_ShadowUpdateTopic; }
  // The API services that answer the requests.
  cAmbCloudRequestServices& Services() const { return m_Services; }

  // ---- publishing ----
  // Hands the message to the client's queue (QoS 0 or 1): true when it took
  // it. Azure: the topic's Azure form (MakeAzureTopic), and while a direct
  // method runs, its answer topic instead.
  bool PublishAsync(const std::string& topic, const std::string& payload, int qos) override;
  // QoS 1, waiting for the acknowledgement up to the command time-out.
  bool Publish(const std::string& topic, const std::string& payload);
  // The event topic with the device's serial number in place of its "/0/".
  std::string GetTopicPrefix() override;
  // The topic of a device document: the prefix cut at "event/json", "/",
  // then `path` ("response/error" gives ambc/1234/response/error).
  std::string DeviceTopic(const std::string& path);
  // ---- instrument population ----
  // Queues the publication of a resource's sensor and control lists (an
  // id), or of the resource list when the resource set changed (-1,
  // 0xFFFFFFFF), for the instrument-population thread. Returns at once;
  // requests made before the thread runs wait for it.
  void RequestInstrumentPopulationUpdate(uint32_t resourceId) override;
  // Drops every queued request: the thread republishes the resource list
  // with the lists.
  void RequestInstrumentPopulationUpdate();
  // Queues the general information (-2).
  void RequestGeneralInformationUpdate();
  // The Azure form of `topic`: "$iothub/..." as it is; a topic with more
  // after "/messages/events/" gets "subtopic=" and that rest with its "/"
  // turned into "."; one that ends there as it is; any other: empty.
  static std::string MakeAzureTopic(const std::string& topic);

  // ---- incoming messages (mqtt_routing.cpp) ----
  // The subscriptions of the service, in one SUBSCRIBE; then a 3 s pause.
  bool Subscribe();
  // Every subscription but the Azure direct methods.
  awsiotsdk::ResponseCode MessageCallback(std::string topic, std::string payload);
  // "$iothub/methods/POST/<method>/?$rid=<id>": -719 (no answer) for
  // another shape.
  awsiotsdk::ResponseCode DirectMethodCallback(std::string topic, std::string payload);
  // Runs the method ("sensor.3.1.get" is the request request/sensor/3/1/get)
  // and answers it: status 200 (204 without a document) from the handler's
  // publication, 400 with an error document for a non-zero result.
  SaErrorT DirectMethod(std::string method, const std::string& requestId, const std::string& payload);
  // True while a handler runs for an Azure direct method: what it publishes
  // is the method's answer. A handler that publishes nothing otherwise (a
  // subscribe) publishes its outcome then.
  bool InDirectMethod() const { return m_InDirectMethod.load(); }
  // Publishes the error document of a failed request on "response/error":
  // 0, or -1004 when it could not be sent.
  SaErrorT ReportError(const std::string& topic, const std::string& payload, SaErrorT code);

 private:
  bool InitializeTLS();
  void ConnectionThread();
  // Publishes the general information, the IPDU information and the
  // resource list with lists and values, then serves the queue until
  // Terminate. The queue's mutex is released around every publication.
  void InstrumentPopulationThread();
  // Waits 1.5 s (1-Wire) or 3 s (Modbus) for a new resource's instruments
  // to settle; ends early at Terminate.
  void DelayForNewResource(int32_t resourceId);
  bool Connect();
  // Mutex held: the connection state the API calls report.
  void PublishState();
  void PostUserEvent(uint32_t code, const std::string& text);
  // A request's handler, chosen by the words of `request` (the part of the
  // topic after the device's levels); `topic` is what the handler sees.
  // `direct`: a direct method (which tests "list" before "thresholds").
  // `unmatched`: the result when no handler takes the request.
  SaErrorT RouteRequest(const std::string& request, const std::string& topic, const std::string& payload,
                        bool direct, SaErrorT unmatched);
  // The AWS jobs replies: `rest` follows the jobs topic and "/". 0 with
  // `done` set (logged only), or -1009.
  SaErrorT RouteJobReply(const std::string& rest, const std::string& payload, bool* done);

  cAmbCloudRequestServices& m_Services;

  bool m_Connected = false;
  std::atomic<bool> m_Terminating{false};
  std::shared_ptr<awsiotsdk::MqttClient> m_Client;
  std::shared_ptr<awsiotsdk::NetworkConnection> m_NetworkConnection;
  std::string m_SerialNumber;
  std::string m_ThingName;
  std::string m_ShadowUpdateTopic;
  std::string m_JobsTopic;
  std::string m_EventTopic;
  std::string m_ConfigPath;
  std::string m_UserName;
  std::string m_Endpoint;
  std::vector<std::string> m_SubscribedTopics;
  std::recursive_mutex m_Mutex;
  std::thread m_ConnectionThread;
  int32_t m_LastConnectResult = 0;
  bool m_UseWebSockets = false;
  bool m_Azure = false;
  // Set (under the mutex) while a direct method runs; read without it by
  // the method's handlers on the same thread.
  std::atomic<bool> m_InDirectMethod{false};
  // A publication answered the running direct method.
  bool m_DirectMethodAnswered = false;
  bool m_Greengrass = false;
  std::string m_DirectMethodName;
  std::string m_DirectMethodRequestId;

  // Ends the connection thread's 3 s wait at Terminate.
  std::mutex m_WaitMutex;
  std::condition_variable m_Wake;

  // Instrument population: the queue of resource ids, -1 (resource list)
  // and -2 (general information), and its thread. The general-information
  // requests of the API setters are counted by the connection state, which
  // wakes the thread.
  std::thread m_instrument_population_thread;
  std::recursive_mutex m_instrument_population_mutex;
  condition_variable_with_handler m_instrument_population_wake;
  std::deque<int32_t> m_instrument_population_queue;
};
