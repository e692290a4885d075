// The dispatcher's instrument-population thread: after the first connection
// it tells the cloud what the device is and measures (general information,
// IPDU information, every resource's sensor and control lists with their
// values, the resource list), then keeps that picture current from a queue
// that the event dispatch (resources added, restored, updated, removed) and
// the API setters (location, asset tag, network settings) fill.
#include "common/eal_log.h"
#include "controller/cloud/mqtt_connection_state.h"
#include "controller/cloud/mqtt_dispatcher.h"

namespace {

constexpr int32_t kResourceListEntry = -1;
constexpr int32_t kGeneralInformationEntry = -2;

// A new module's instruments appear some time after its resource: 1-Wire
// modules (1000 to 1999) and Modbus devices (2000 to 2999) get a pause
// before their lists are read.
struct NewResourceDelay {
  int32_t first, last;
  std::chrono::milliseconds pause;
  const char* waiting;
  const char* done;
};
constexpr NewResourceDelay kNewResourceDelays[] = {
    {1000, 1999, std::chrono::milliseconds(1500), "One wire resource %d, delaying 1.5 seconds\n",
     "One wire resource %d, delay complete\n"},
    {2000, 2999, std::chrono::milliseconds(3000), "Modbus resource %d, delaying 3 seconds\n",
     "Modbus resource %d, delay complete\n"},
};

}  // namespace

void cAmbMQTTDispatcher::RequestInstrumentPopulationUpdate(uint32_t resourceId) {
  std::lock_guard<std::recursive_mutex> lock(m_instrument_population_mutex);
  eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::RequestInstrumentPopulationUpdate: resource=%d, lock taken\n",
          static_cast<int>(resourceId));
  m_instrument_population_queue.push_back(static_cast<int32_t>(resourceId));
  m_instrument_population_wake.notify_all();
}

void cAmbMQTTDispatcher::RequestInstrumentPopulationUpdate() {
  std::lock_guard<std::recursive_mutex> lock(m_instrument_population_mutex);
  eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::RequestInstrumentPopulationUpdate: general, lock taken\n");
  m_instrument_population_queue.clear();
  m_instrument_population_wake.notify_all();
}

void cAmbMQTTDispatcher::RequestGeneralInformationUpdate() {
  std::lock_guard<std::recursive_mutex> lock(m_instrument_population_mutex);
  eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::RequestGeneralInformationUpdate: lock taken\n");
  m_instrument_population_queue.push_back(kGeneralInformationEntry);
  m_instrument_population_wake.notify_all();
}

void cAmbMQTTDispatcher::DelayForNewResource(int32_t resourceId) {
  for (const NewResourceDelay& delay : kNewResourceDelays) {
    if (resourceId < delay.first || resourceId > delay.last) continue;
    eal_log(EAL_ZONE_INFO, delay.waiting, static_cast<int>(resourceId));
    std::unique_lock<std::recursive_mutex> lock(m_instrument_population_mutex);
    m_instrument_population_wake.wait_for(lock, delay.pause, [this] { return m_Terminating.load(); });
    eal_log(EAL_ZONE_INFO, delay.done, static_cast<int>(resourceId));
    return;
  }
}

void cAmbMQTTDispatcher::InstrumentPopulationThread() {
  eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::InstrumentPopulationThread: starting\n");
  if (m_Terminating) return;
  // An Azure firmware upgrade left active by the restart into the new image.
  if (m_Azure) {
    if (cAmbAwsJob* job = m_Services.GetAwsJob()) job->CheckAzureFirmwareUpgradeCompletion();
  }
  m_Services.MQTTPublishGeneralInformation();
  m_Services.MQTTPublishIPDUInformation();
  m_Services.MQTTPublishResourceList(true, true);
  eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::InstrumentPopulationThread: started\n");

  std::unique_lock<std::recursive_mutex> lock(m_instrument_population_mutex);
  // The API setters' general-information requests are counted by the
  // connection state; they join the queue when the thread wakes.
  const auto takeGeneralInformation = [this] {
    if (AmbMQTTConnectionState().TakeGeneralInformationRequests() > 0) {
      m_instrument_population_queue.push_back(kGeneralInformationEntry);
    }
  };
  // A request made while the thread published is served before it waits.
  const auto waitForWork = [&] {
    takeGeneralInformation();
    if (!m_Terminating && m_instrument_population_queue.empty()) m_instrument_population_wake.wait(lock);
    takeGeneralInformation();
  };
  waitForWork();
  while (true) {
    eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::InstrumentPopulationThread: waking up, terminate=%d\n",
            m_Terminating ? 1 : 0);
    if (m_Terminating) return;
    if (m_instrument_population_queue.empty()) {
      // A wake-up without a request: the argument-less request or a step
      // of the wall clock.
      eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::InstrumentPopulationThread: general update requested\n");
      lock.unlock();
      m_Services.MQTTPublishResourceList(true, false);
      lock.lock();
    } else {
      bool changed = false;
      while (!m_instrument_population_queue.empty()) {
        if (m_Terminating) return;
        const int32_t entry = m_instrument_population_queue.front();
        m_instrument_population_queue.pop_front();
        eal_log(EAL_ZONE_INFO, "cAmbMQTTDispatcher::InstrumentPopulationThread: update requested for resource %d\n",
                static_cast<int>(entry));
        lock.unlock();
        if (entry == kGeneralInformationEntry) {
          eal_log(EAL_ZONE_INFO,
                  "cAmbMQTTDispatcher::InstrumentPopulationThread: general information update requested\n");
          m_Services.MQTTPublishGeneralInformation();
        } else if (entry == kResourceListEntry) {
          changed = true;
        } else if (entry >= 0) {
          DelayForNewResource(entry);
          if (!m_Terminating) {
            m_Services.MQTTPublishSensorList(static_cast<uint32_t>(entry), true);
            m_Services.MQTTPublishControlList(static_cast<uint32_t>(entry), true);
          }
          changed = true;
        }
        lock.lock();
      }
      if (changed && !m_Terminating) {
        lock.unlock();
        m_Services.MQTTPublishResourceList(false, false);
        lock.lock();
      }
    }
    if (m_Terminating) return;
    waitForWork();
  }
}
