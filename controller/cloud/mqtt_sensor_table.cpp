/*
 * Paces sensor readings down to the intervals the cloud subscribed to. Subscribing and
 * unsubscribing only change stored intervals, which take effect when the sensor's next reading
 * arrives. HandleSensorReading asks IsPublishDue about a reading and puts a due one in the queue
 * that PublisherThread empties. m_Mutex guards the intervals and publication times; m_QueueMutex
 * guards the queue, the services pointer and the stop flag. Nothing is queued before Start or
 * after Stop, and Stop keeps the subscriptions, so the table can be started again.
 */
#include "controller/cloud/mqtt_sensor_table.h"

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "controller/cloud/cloud_service_links.h"

// Destroying a std::thread that is still joinable ends the process through std::terminate, so the
// publisher has to be joined first.
cAmbMQTTSensorTable::~cAmbMQTTSensorTable() { Stop(); }

void cAmbMQTTSensorTable::SubscribeAll(int32_t interval) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_AllInterval = interval;
}

void cAmbMQTTSensorTable::SubscribeResource(uint32_t resourceId, int32_t interval) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_ResourceSubscriptions[resourceId] = interval;
  eal_log(EAL_ZONE_INFO, "cAmbMQTTSensorTable::SubscribeResource: subscribed %d with interval %d seconds\n",
          static_cast<int>(resourceId), static_cast<int>(interval));
}

void cAmbMQTTSensorTable::SubscribeSensor(uint32_t resourceId, uint32_t sensorNum, int32_t interval) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_SensorSubscriptions[{resourceId, sensorNum}] = interval;
}

// The entry stays with interval 0, which IsPublishDue treats like a missing one: the sensor falls
// back to its resource's interval or the one for all, and may still be published. A second call
// finds the 0 and returns false.
bool cAmbMQTTSensorTable::UnsubscribeSensor(uint32_t resourceId, uint32_t sensorNum) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  auto it = m_SensorSubscriptions.find({resourceId, sensorNum});
  if (it == m_SensorSubscriptions.end() || it->second <= 0) return false;
  it->second = 0;
  return true;
}

bool cAmbMQTTSensorTable::UnsubscribeResource(uint32_t resourceId) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  bool changed = false;
  auto it = m_ResourceSubscriptions.find(resourceId);
  if (it != m_ResourceSubscriptions.end() && it->second > 0) {
    it->second = 0;
    changed = true;
  }
  for (auto& [key, interval] : m_SensorSubscriptions) {
    eal_log(EAL_ZONE_INFO, "cAmbMQTTSensorTable::UnsubscribeResource: res=%d, processing (%d,%d)\n",
            static_cast<int>(resourceId), static_cast<int>(key.first), static_cast<int>(key.second));
    if (key.first != resourceId) continue;
    interval = 0;
    changed = true;
  }
  return changed;
}

bool cAmbMQTTSensorTable::UnsubscribeAll() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (m_AllInterval < 1 && m_SensorSubscriptions.empty() && m_ResourceSubscriptions.empty()) return false;
  m_AllInterval = 0;
  m_SensorSubscriptions.clear();
  m_ResourceSubscriptions.clear();
  return true;
}

void cAmbMQTTSensorTable::GetSubscriptionList(std::vector<std::pair<std::string, int32_t>>& list) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  list.clear();
  for (const auto& [key, interval] : m_SensorSubscriptions) {
    if (interval != 0) list.emplace_back(eal_string_format("%d/%d", static_cast<int>(key.first), static_cast<int>(key.second)), interval);
  }
  for (const auto& [resource, interval] : m_ResourceSubscriptions) {
    if (interval != 0) list.emplace_back(eal_string_format("%d/all", static_cast<int>(resource)), interval);
  }
  if (m_AllInterval != 0) list.emplace_back("all", m_AllInterval);
}

bool cAmbMQTTSensorTable::IsPublishDue(uint32_t resourceId, uint32_t sensorNum) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  const Key key{resourceId, sensorNum};
  int32_t interval = m_AllInterval;
  const auto sensor = m_SensorSubscriptions.find(key);
  const auto resource = m_ResourceSubscriptions.find(resourceId);
  // The narrowest positive interval wins, even when it is the longer one. With all at 60, resource
  // 2001 at 10 and sensor 2001/3 at 300, that sensor gets 300, the resource's others 10 and the
  // rest 60.
  if (sensor != m_SensorSubscriptions.end() && sensor->second >= 1) {
    interval = sensor->second;
  } else if (resource != m_ResourceSubscriptions.end() && resource->second > 0) {
    interval = resource->second;
  }
  if (interval == 0) return false;
  const auto now = m_Now();
  const auto last = m_LastPublication.find(key);
  if (last == m_LastPublication.end()) {
    m_LastPublication.emplace(key, now);
    eal_log(EAL_ZONE_INFO, "new entry for %d,%d\n", static_cast<int>(resourceId), static_cast<int>(sensorNum));
    return true;
  }
  // The time of the last publication is stored, not a deadline, so a changed interval applies at
  // once. With interval 10 and a publication at 100 s, a reading at 109 s is not due; one at 112 s
  // is, and the next wait counts from 112.
  if (now < last->second + std::chrono::seconds(interval)) return false;
  eal_log(EAL_ZONE_INFO, "expired entry for %d,%d, interval=%d\n", static_cast<int>(resourceId),
          static_cast<int>(sensorNum), static_cast<int>(interval));
  last->second = now;
  return true;
}

SaErrorT cAmbMQTTSensorTable::HandleSensorReading(uint32_t resourceId, uint32_t sensorNum,
                                                  const SaHpiSensorReadingT& reading, SaHpiEventStateT eventState,
                                                  SaErrorT readError) {
  if (!IsPublishDue(resourceId, sensorNum)) return SA_OK;
  eal_log(EAL_ZONE_INFO, "Time to Update Reading on %d,%d\n", static_cast<int>(resourceId),
          static_cast<int>(sensorNum));
  {
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    if (m_Services == nullptr || m_Stopping) return SA_OK;
    const Pending pending{{resourceId, sensorNum}, reading, eventState, readError};
    bool replaced = false;
    for (Pending& queued : m_Queue) {
      if (queued.key != pending.key) continue;
      // Overwriting in place keeps the sensor's turn in the queue.
      queued = pending;
      replaced = true;
      break;
    }
    if (!replaced) m_Queue.push_back(pending);
  }
  m_QueueWake.notify_one();
  return SA_OK;
}

void cAmbMQTTSensorTable::Start(cAmbCloudSensorPublisher& services) {
  std::lock_guard<std::mutex> lock(m_QueueMutex);
  // A second Start changes nothing: the running thread keeps its first services object, which must
  // live until Stop returns.
  if (m_Publisher.joinable()) return;
  m_Services = &services;
  // Cleared before the thread exists; left over from an earlier Stop, it would end the new thread
  // at once.
  m_Stopping = false;
  m_Publisher = std::thread(&cAmbMQTTSensorTable::PublisherThread, this);
}

void cAmbMQTTSensorTable::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    m_Stopping = true;
  }
  m_QueueWake.notify_all();
  // Joined without m_QueueMutex, which the publisher needs to leave its wait. This also waits for
  // a publication in progress, so calling Stop from inside one would make the thread join itself.
  if (m_Publisher.joinable()) m_Publisher.join();
  std::lock_guard<std::mutex> lock(m_QueueMutex);
  m_Queue.clear();
  m_Services = nullptr;
}

void cAmbMQTTSensorTable::PublisherThread() {
  std::unique_lock<std::mutex> lock(m_QueueMutex);
  while (true) {
    m_QueueWake.wait(lock, [this] { return m_Stopping || !m_Queue.empty(); });
    if (m_Stopping) return;
    // Copied and removed before unlocking, because HandleSensorReading may change the queue during
    // the publication; a newer reading of the same sensor then gets an entry of its own.
    const Pending pending = m_Queue.front();
    m_Queue.pop_front();
    cAmbCloudSensorPublisher* services = m_Services;
    lock.unlock();
    services->MQTTPublishSensorReading(pending.key.first, pending.key.second, pending.reading, pending.eventState,
                                       pending.readError);
    lock.lock();
  }
}
