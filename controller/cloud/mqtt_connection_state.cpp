/*
 * Holds the cloud link's state behind one mutex and copies it in and out, so no reader keeps a
 * reference into it. Requests for general information are only counted here, and the publishing
 * side later takes the whole count at once. Get and RequestGeneralInformationUpdate are refused
 * until SetPresent(true) has been called.
 */
#include "controller/cloud/mqtt_connection_state.h"

#include "common/eal_log.h"

void cAmbMQTTConnectionState::SetPresent(bool present) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Present = present;
  if (!present) {
    m_Status = AmbMQTTConnectionStatus{};
    m_GeneralInformationRequests = 0;
    m_Waker = nullptr;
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
  std::function<void()> waker;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Present) return false;
    eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::RequestGeneralInformationUpdate: lock taken\n");
    // Stops at UINT32_MAX instead of wrapping to 0, which would look like no request at all.
    if (m_GeneralInformationRequests < UINT32_MAX) ++m_GeneralInformationRequests;
    waker = m_Waker;
  }
  // Runs on a copy after the mutex is released, because the dispatcher's waker takes a lock of its
  // own.
  if (waker) waker();
  return true;
}

void cAmbMQTTConnectionState::SetGeneralInformationWaker(std::function<void()> waker) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Waker = std::move(waker);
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
