// The cloud's sensor subscriptions: which sensor readings the cloud asked
// to receive by themselves (one sensor, every sensor of a resource, or every
// sensor) and at which interval, and when each sensor was last published.
//
// The polling threads of the device subsystems hand every reading to
// HandleSensorReading while they hold their subsystem's lock. It only
// decides (IsPublishDue, under the table's mutex) and queues a due reading
// for the table's publisher thread, which publishes it as the sensor
// reading document: a polling thread never waits for the cloud connection,
// whose publications may wait for the dispatcher's mutex and that, in turn,
// for a request handler reading sensors of that very subsystem. A reading
// still waiting in the queue is replaced by the sensor's next due one, so
// the queue holds at most one reading per sensor.
//
// Subscriptions are not persisted: the table starts empty with every
// controller start.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/SaHpi.h"

class cAmbCloudSensorPublisher;

class cAmbMQTTSensorTable {
 public:
  using TimeSource = std::chrono::steady_clock::time_point (*)();
  // `now`: the clock the intervals are measured with (tests pass their own).
  explicit cAmbMQTTSensorTable(TimeSource now = &std::chrono::steady_clock::now) : m_Now(now) {}
  ~cAmbMQTTSensorTable();
  cAmbMQTTSensorTable(const cAmbMQTTSensorTable&) = delete;
  cAmbMQTTSensorTable& operator=(const cAmbMQTTSensorTable&) = delete;

  // Intervals in seconds; 0 ends a subscription.
  void SubscribeAll(int32_t interval);
  void SubscribeResource(uint32_t resourceId, int32_t interval);
  void SubscribeSensor(uint32_t resourceId, uint32_t sensorNum, int32_t interval);
  // True when a subscription in force was ended.
  bool UnsubscribeSensor(uint32_t resourceId, uint32_t sensorNum);
  // Ends the resource's subscription and those of each of its sensors
  // (true when anything was set, ended entries included).
  bool UnsubscribeResource(uint32_t resourceId);
  // Forgets every subscription (the publication times stay); false when
  // there was none.
  bool UnsubscribeAll();
  // The subscriptions in force: sensors ("1001/3"), then resources
  // ("2001/all"), then "all", each with its interval.
  void GetSubscriptionList(std::vector<std::pair<std::string, int32_t>>& list);

  // Whether a reading of the sensor is to be published now (and, when it
  // is, now counts as its last publication).
  bool IsPublishDue(uint32_t resourceId, uint32_t sensorNum);
  // Queues the reading for publication when it is due; returns at once
  // (0). A non-zero `readError` publishes an error document instead.
  SaErrorT HandleSensorReading(uint32_t resourceId, uint32_t sensorNum, const SaHpiSensorReadingT& reading,
                               SaHpiEventStateT eventState, SaErrorT readError);

  // Starts the publisher thread, which publishes through `services`.
  void Start(cAmbCloudSensorPublisher& services);
  // Ends it; readings still queued are dropped. Harmless when not started.
  void Stop();

 private:
  using Key = std::pair<uint32_t, uint32_t>;
  struct Pending {
    Key key;
    SaHpiSensorReadingT reading;
    SaHpiEventStateT eventState;
    SaErrorT readError;
  };
  void PublisherThread();

  const TimeSource m_Now;
  std::mutex m_Mutex;
  std::map<Key, std::chrono::steady_clock::time_point> m_LastPublication;
  std::map<Key, int32_t> m_SensorSubscriptions;
  std::map<uint32_t, int32_t> m_ResourceSubscriptions;
  int32_t m_AllInterval = 0;

  // The publisher thread's queue, under its own mutex (taken after the
  // table's is released).
  std::mutex m_QueueMutex;
  std::condition_variable m_QueueWake;
  std::deque<Pending> m_Queue;
  cAmbCloudSensorPublisher* m_Services = nullptr;
  bool m_Stopping = false;
  std::thread m_Publisher;
};
