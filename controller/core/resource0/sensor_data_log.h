// Sensor data log: per-interval statistics of the managed sensors, kept in a
// ring of records in memory. Each managed sensor that logs owns one
// cAmbSensorLogBuffer (its accumulators and its entry per ring slot); the one
// cAmbSensorLog owns the ring indices, the closing timestamps and the log
// thread that closes one record per interval.
//
// Locking: the managed-sensor registry's lock guards the ring (first, last,
// capacity, empty, interval, timestamps); each buffer has its own lock, taken
// after the registry lock. Readings arrive on the polling threads and take
// only their buffer's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/SaHpi.h"

class cAmbSensorList;

// One sensor in one record.
struct cAmbSensorLogEntry {
  double Average = 0;
  double Min = 0;
  double Max = 0;
  double Dispersion = 0;
  uint32_t SensorNumber = 0;
  uint32_t ReadCount = 0;
  uint32_t EventStateCount = 0;
  uint16_t EventState = 0;
  int64_t Timestamp = 0;

  bool HoldsData() const { return ReadCount != 0 || EventStateCount != 0; }
};

class cAmbSensorLogBuffer {
 public:
  cAmbSensorLogBuffer(uint32_t sensorNumber, uint32_t capacity);

  // Adds one report; either argument may be null. Constant time, no
  // allocation, only the buffer's own lock.
  void AddReading(const SaHpiSensorReadingT* reading, const SaHpiEventStateT* eventState);
  // Closes the accumulated interval into slot `index` and resets the
  // accumulators (also when the index is outside the buffer).
  void WriteLogEntry(int32_t index, int64_t timestamp);
  // The entry at `index`; true when it holds data. Outside the buffer: an
  // all-zero entry and false.
  bool GetEntry(int32_t index, cAmbSensorLogEntry& entry);

  uint32_t SensorNumber() const { return m_sensorNumber; }

 private:
  uint32_t m_sensorNumber;
  std::vector<cAmbSensorLogEntry> m_entries;
  double m_sum = 0;
  double m_sumSquares = 0;
  double m_min = 0;
  double m_max = 0;
  uint32_t m_readCount = 0;
  uint32_t m_eventStateCount = 0;
  uint16_t m_eventState = 0;
  std::recursive_mutex m_lock;
};

class cAmbSensorLog {
 public:
  static constexpr int32_t kDefaultCapacity = 16;
  static constexpr int32_t kMaxCapacity = 100000;
  static constexpr int32_t kDefaultInterval = 30;

  // A stored size below 1 or above kMaxCapacity and a stored interval of 0
  // or less are replaced by the defaults (logged).
  cAmbSensorLog(cAmbSensorList& registry, int32_t capacity, int32_t interval);
  ~cAmbSensorLog();
  cAmbSensorLog(const cAmbSensorLog&) = delete;
  cAmbSensorLog& operator=(const cAmbSensorLog&) = delete;

  // The sizes the constructor keeps for stored values.
  static int32_t SanitizeCapacity(int32_t capacity);
  static int32_t SanitizeInterval(int32_t interval);

  void CreateSensorBuffers();
  void DropSensorBuffers();

  // Start and Stop are serialised: concurrent callers never start two
  // threads. Neither may be called with the registry lock held.
  void Start();
  void Stop();
  bool IsRunning();
  // Starts or stops the thread, stores "DefaultEnableAllSensors" and saves
  // the section.
  void SetEnabled(bool enabled);
  // 0 and -1009 for 0 or a value above the signed 32-bit range (the interval
  // stays as it was); on success stores "Interval" and saves the section.
  SaErrorT SetInterval(uint32_t seconds);
  uint32_t GetInterval();
  int32_t GetCapacity() const { return m_capacity; }

  // Closes the current record; the caller holds the registry lock.
  void WriteNewLogEntries();

  bool GetFirstLastEntry(int32_t* first, int32_t* last);
  int32_t GetEntryTimestamp(int32_t index, int64_t* timestamp, int32_t* next);
  int32_t GetLogEntryForSensor(int32_t index, uint32_t sensorNumber, cAmbSensorLogEntry* entry);
  int32_t GetLogEntries(int32_t index, std::vector<cAmbSensorLogEntry>& entries, int32_t* next);

  // Test hook: the wall-clock source of the closing timestamps (ns since
  // the epoch); null returns to the system clock.
  using WallClockSource = int64_t (*)();
  static void SetWallClockSource(WallClockSource source);

 private:
  void ThreadProc();
  bool IsCompleteRecord(int32_t index) const;

  cAmbSensorList& m_registry;
  int32_t m_first = 0;
  int32_t m_last = 0;
  int32_t m_capacity;
  bool m_empty = true;
  uint32_t m_interval;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::mutex m_threadMutex;  // serialises Start, Stop and SetEnabled
  std::vector<int64_t> m_timestamps;
};
