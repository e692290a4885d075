#include "controller/cloud/mqtt_dispatcher.h"

bool cAmbMQTTDispatcher::Init(const std::string&, const std::string&, bool) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  // No cloud client on this build yet.
  m_Initialized = false;
  return false;
}

void cAmbMQTTDispatcher::Terminate() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  m_Initialized = false;
}

void cAmbAwsShadow::Start() {}
void cAmbAwsShadow::Stop() {}
void cAmbAwsJob::Start() {}
void cAmbAwsJob::Stop() {}

cAmbMQTTDispatcher& AmbMQTTDispatcher() {
  static cAmbMQTTDispatcher dispatcher;
  return dispatcher;
}
cAmbMQTTSensorTable& AmbMQTTSensorTable() {
  static cAmbMQTTSensorTable table;
  return table;
}
cAmbAwsShadow& AmbAwsShadow() {
  static cAmbAwsShadow shadow(AmbMQTTDispatcher());
  return shadow;
}
cAmbAwsJob& AmbAwsJob() {
  static cAmbAwsJob job(AmbMQTTDispatcher());
  return job;
}
