#include "controller/cloud/mqtt_connection_state.h"

#include "common/eal_log.h"

void cAmbMQTTConnectionState::SetPresent(bool present) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Present = present;
  if (!present) {
    m_Status = AmbMQTTConnectionStatus{};
    m_GeneralInformationRequests = 0;
  }
}

bool cAmbMQTTConnectionState::Present() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Present;
}

void cAmbMQTTConnectionState::Update(const AmbMQTTConnectionStatus& status) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Status = status;
}

bool cAmbMQTTConnectionState::Get(AmbMQTTConnectionStatus* status) const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (!m_Present) return false;
  if (status != nullptr) *status = m_Status;
  return true;
}

bool cAmbMQTTConnectionState::RequestGeneralInformationUpdate() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (!m_Present) return false;
  eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::RequestGeneralInformationUpdate: lock taken\n");
  if (m_GeneralInformationRequests < UINT32_MAX) ++m_GeneralInformationRequests;
  return true;
}

uint32_t cAmbMQTTConnectionState::TakeGeneralInformationRequests() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  const uint32_t n = m_GeneralInformationRequests;
  m_GeneralInformationRequests = 0;
  return n;
}

cAmbMQTTConnectionState& AmbMQTTConnectionState() {
  static cAmbMQTTConnectionState state;
  return state;
}
