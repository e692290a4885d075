// The cloud connection: the MQTT dispatcher with its sensor table, device
// shadow and job services. So far: what the controller's start-up and
// shutdown use.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

class cAmbMQTTDispatcher {
 public:
  // Reads the MQTT configuration, selects the cloud service and creates the
  // client; true on success.
  bool Init(const std::string& configDirectory, const std::string& serialNumber, bool useWebSockets);
  // Disconnects and joins the threads; harmless when never initialised.
  void Terminate();
  bool Initialized() const { return m_Initialized; }

 private:
  std::recursive_mutex m_Mutex;
  bool m_Initialized = false;
};

// Sensor subscriptions through which readings are published to the cloud.
class cAmbMQTTSensorTable {};

class cAmbAwsShadow {
 public:
  explicit cAmbAwsShadow(cAmbMQTTDispatcher& dispatcher) : m_Dispatcher(dispatcher) {}
  void SetInterval(uint32_t seconds) { m_IntervalSeconds = seconds; }
  void Start();
  void Stop();

 private:
  cAmbMQTTDispatcher& m_Dispatcher;
  uint32_t m_IntervalSeconds = 300;
};

class cAmbAwsJob {
 public:
  explicit cAmbAwsJob(cAmbMQTTDispatcher& dispatcher) : m_Dispatcher(dispatcher) {}
  void Start();
  void Stop();

 private:
  cAmbMQTTDispatcher& m_Dispatcher;
  std::string m_ClientName = "AMBC_CLIENT";
};

// The controller's one cloud connection objects.
cAmbMQTTDispatcher& AmbMQTTDispatcher();
cAmbMQTTSensorTable& AmbMQTTSensorTable();
cAmbAwsShadow& AmbAwsShadow();
cAmbAwsJob& AmbAwsJob();
