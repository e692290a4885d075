// Sensor data log: buffers, ring and the log thread.
#include "controller/core/resource0/sensor_data_log.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>

#include "common/eal_log.h"
#include "controller/config/config_store.h"
#include "controller/core/resource0/managed_sensors.h"

namespace {

// Accumulates readings and event states per sensor, and at the end of each interval turns them
// into one record of average, spread, minimum and maximum. Readings enter through the buffers
// under the buffer lock alone, while the log thread takes the registry lock, advances the ring and
// has every buffer write the slot just closed. The queries walk the same ring, so one index means
// the same interval for every sensor. Buffers have to be created before intervals can yield sensor
// data, and the stop flag and the log condition are handled under the registry lock.
std::atomic<cAmbSensorLog::WallClockSource> g_wallClock{nullptr};

int64_t WallClockNs() {
  cAmbSensorLog::WallClockSource source = g_wallClock.load();
  if (source != nullptr) return source();
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace

// ---------------------------------------------------------------------------
// cAmbSensorLogBuffer

cAmbSensorLogBuffer::cAmbSensorLogBuffer(uint32_t sensorNumber, uint32_t capacity)
    : m_sensorNumber(sensorNumber), m_entries(capacity) {}

// The reading and the event state are counted separately, so a report with an unsupported reading
// or a type without a numeric value still contributes its state.
void cAmbSensorLogBuffer::AddReading(const SaHpiSensorReadingT* reading, const SaHpiEventStateT* eventState) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  if (reading != nullptr && reading->IsSupported) {
    double v = 0;
    bool usable = true;
    switch (reading->Type) {
      case SAHPI_SENSOR_READING_TYPE_INT64:
        v = static_cast<double>(reading->Value.SensorInt64);
        break;
      case SAHPI_SENSOR_READING_TYPE_UINT64:
        v = static_cast<double>(reading->Value.SensorUint64);
        break;
      case SAHPI_SENSOR_READING_TYPE_FLOAT64:
        v = reading->Value.SensorFloat64;
        break;
      default:
        usable = false;
        break;
    }
    if (usable) {
      // The first reading seeds minimum and maximum. Comparing against the zeros left by the reset
      // would report a minimum of 0 for readings of 20 and 22.
      if (m_readCount == 0) {
        m_sum = v;
        m_sumSquares = v * v;
        m_min = m_max = v;
      } else {
        m_sum += v;
        m_sumSquares += v * v;
        if (v < m_min) m_min = v;
        if (v > m_max) m_max = v;
      }
      ++m_readCount;
      const int n = static_cast<int>(m_sensorNumber);
      const double average = m_sum / m_readCount;
      const int rcnt = static_cast<int>(m_readCount);
      if (reading->Type == SAHPI_SENSOR_READING_TYPE_INT64) {
        eal_log(EAL_ZONE_VERBOSE, "%d: INT64 Reading added: %lld, min=%lf, max=%lf, average=%lf, rcnt=%d\n", n,
                static_cast<long long>(reading->Value.SensorInt64), m_min, m_max, average, rcnt);
      } else if (reading->Type == SAHPI_SENSOR_READING_TYPE_UINT64) {
        eal_log(EAL_ZONE_VERBOSE, "%d: UINT64 Reading added: %llu, min=%lf, max=%lf, average=%lf, rcnt=%d\n", n,
                static_cast<unsigned long long>(reading->Value.SensorUint64), m_min, m_max, average, rcnt);
      } else {
        eal_log(EAL_ZONE_VERBOSE, "%d: FLOAT Reading added: %lf, min=%lf, max=%lf, average=%lf, rcnt=%d\n", n, v,
                m_min, m_max, average, rcnt);
      }
    }
  }
  if (eventState != nullptr) {
    if (m_eventStateCount == 0) {
      m_eventState = *eventState;
    } else {
      // States are combined with OR, so the record shows each state seen during the interval, even
      // one that has ended since: 0x0001 followed by 0x0004 gives 0x0005.
      m_eventState |= *eventState;
    }
    ++m_eventStateCount;
  }
}

// One hold of the buffer lock covers the copy and the reset, so a reading from a polling thread
// counts in exactly one interval, either this one or the next.
void cAmbSensorLogBuffer::WriteLogEntry(int32_t index, int64_t timestamp) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  if (index >= 0 && static_cast<size_t>(index) < m_entries.size()) {
    cAmbSensorLogEntry& e = m_entries[static_cast<size_t>(index)];
    e.SensorNumber = m_sensorNumber;
    double d = 0;
    if (m_readCount != 0) {
      e.Average = m_sum / m_readCount;
      // Mean of the squares minus square of the mean. Readings 2 and 4 give 20 / 2 - 3 * 3 = 1,
      // hence a dispersion of 1. Rounding can push the difference of nearly equal readings
      // slightly below zero, and fabs keeps the square root from returning NaN.
      d = std::fabs(m_sumSquares / m_readCount - e.Average * e.Average);
    } else {
      e.Average = 0;
    }
    e.Dispersion = std::sqrt(d);
    e.Min = m_min;
    e.Max = m_max;
    e.ReadCount = m_readCount;
    e.EventStateCount = m_eventStateCount;
    e.EventState = m_eventState;
    e.Timestamp = timestamp;
    eal_log(EAL_ZONE_INFO,
            "WriteLogEntry %d: sensor=%d, min=%lf, max=%lf, average=%lf, rcnt=%d, ecnt=%d, ES=%04x\n", index,
            static_cast<int>(e.SensorNumber), e.Min, e.Max, e.Average, static_cast<int>(e.ReadCount),
            static_cast<int>(e.EventStateCount), static_cast<unsigned>(e.EventState));
  }
  m_sum = m_sumSquares = m_min = m_max = 0;
  m_readCount = m_eventStateCount = 0;
  m_eventState = 0;
}

bool cAmbSensorLogBuffer::GetEntry(int32_t index, cAmbSensorLogEntry& entry) {
  std::lock_guard<std::recursive_mutex> g(m_lock);
  if (index < 0 || static_cast<size_t>(index) >= m_entries.size()) {
    entry = cAmbSensorLogEntry{};
    return false;
  }
  entry = m_entries[static_cast<size_t>(index)];
  // False also for a slot that was never written or whose interval brought no report; the caller
  // then still receives the copied entry.
  return entry.HoldsData();
}

// ---------------------------------------------------------------------------
// cAmbSensorLog

int32_t cAmbSensorLog::SanitizeCapacity(int32_t capacity) {
  // The capacity is a divisor in the ring arithmetic and the size of the timestamps, so it must be
  // at least 1. An oversized value falls back to the default instead of the limit: 200000 becomes
  // 16, not 100000.
  if (capacity < 1) {
    eal_log(EAL_ZONE_WARNING, "cAmbSensorLog: stored size %d is below 1, using %d\n", capacity, kDefaultCapacity);
    return kDefaultCapacity;
  }
  if (capacity > kMaxCapacity) {
    eal_log(EAL_ZONE_WARNING, "cAmbSensorLog: stored size %d is above %d, using %d\n", capacity, kMaxCapacity,
            kDefaultCapacity);
    return kDefaultCapacity;
  }
  return capacity;
}

int32_t cAmbSensorLog::SanitizeInterval(int32_t interval) {
  // With an interval of 0 the deadline would already have passed, and the log thread would close
  // records without ever waiting or releasing the registry lock.
  if (interval <= 0) {
    eal_log(EAL_ZONE_WARNING, "cAmbSensorLog: stored interval %d is not positive, using %d\n", interval,
            kDefaultInterval);
    return kDefaultInterval;
  }
  return interval;
}

cAmbSensorLog::cAmbSensorLog(cAmbSensorList& registry, int32_t capacity, int32_t interval)
    : m_registry(registry),
      m_capacity(SanitizeCapacity(capacity)),
      m_interval(static_cast<uint32_t>(SanitizeInterval(interval))),
      m_timestamps(static_cast<size_t>(m_capacity), 0) {}

// Destroying a std::thread that is still joinable terminates the process, so the thread is joined
// first. The registry has to outlive this object, because the thread and Stop use its lock.
cAmbSensorLog::~cAmbSensorLog() { Stop(); }

void cAmbSensorLog::SetWallClockSource(WallClockSource source) { g_wallClock.store(source); }

// Both steps run under one hold of the registry lock, so the log thread cannot close a record
// while only some of the sensors have their new buffer.
void cAmbSensorLog::CreateSensorBuffers() {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_registry.Lock());
  m_registry.SetLogCapacity(static_cast<uint32_t>(m_capacity));
  for (const auto& sensor : m_registry.Sensors()) sensor->ResetLogBuffer(static_cast<uint32_t>(m_capacity));
}

void cAmbSensorLog::DropSensorBuffers() {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_registry.Lock());
  m_registry.SetLogCapacity(0);
  for (const auto& sensor : m_registry.Sensors()) sensor->ResetLogBuffer(0);
}

// A joinable thread is the mark of a running log, so a second call does nothing. Stop takes the
// thread mutex before the registry lock; a caller already holding the registry lock would reverse
// that order and could deadlock.
void cAmbSensorLog::Start() {
  std::lock_guard<std::mutex> t(m_threadMutex);
  if (m_thread.joinable()) return;
  m_stop.store(false);
  m_thread = std::thread(&cAmbSensorLog::ThreadProc, this);
}

void cAmbSensorLog::Stop() {
  std::lock_guard<std::mutex> t(m_threadMutex);
  if (!m_thread.joinable()) return;
  {
    // Setting the flag under the registry lock means the thread either sees
    // it before it waits or is already waiting and gets the notification.
    std::lock_guard<amb::cAmbRecursiveLock> g(m_registry.Lock());
    m_stop.store(true);
    m_registry.LogCondition().notify_all();
  }
  // The registry lock must be released by now: the thread needs it to return from its wait, and
  // joining while holding it would never end. The interval in progress is not closed, and its
  // accumulated values stay in the buffers.
  m_thread.join();
  m_stop.store(false);
}

bool cAmbSensorLog::IsRunning() {
  std::lock_guard<std::mutex> t(m_threadMutex);
  return m_thread.joinable();
}

void cAmbSensorLog::SetEnabled(bool enabled) {
  if (enabled) {
    Start();
  } else {
    Stop();
  }
  // The configuration mutex is taken only after the thread has been started or stopped. Elsewhere
  // it is acquired inside the registry lock, so holding it across Stop would invert the order.
  cAmbConfig& cfg = m_registry.Config();
  std::lock_guard<std::recursive_mutex> c(cAmbConfig::Mutex());
  cfg.SensorDataLog.DefaultEnableAllSensors = enabled;
  cfg.SaveSensorDataLog();
}

SaErrorT cAmbSensorLog::SetInterval(uint32_t seconds) {
  // The upper bound exists because the configuration stores the interval as a signed 32-bit
  // number.
  if (seconds == 0 || seconds > static_cast<uint32_t>(INT32_MAX)) {
    eal_log(EAL_ZONE_ERROR, "cAmbSensorLog::SetInterval: invalid interval %u refused\n", seconds);
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  std::lock_guard<amb::cAmbRecursiveLock> g(m_registry.Lock());
  // The thread reads the interval when it begins a wait and is not woken here. Changing 30 to 5
  // ten seconds into an interval still closes that record at 30 seconds; the next one takes 5.
  m_interval = seconds;
  {
    std::lock_guard<std::recursive_mutex> c(cAmbConfig::Mutex());
    m_registry.Config().SensorDataLog.Interval = static_cast<int32_t>(seconds);
    m_registry.Config().SaveSensorDataLog();
  }
  eal_log(EAL_ZONE_INFO, "cAmbSensorLog::SetInterval: set to %d\n", static_cast<int>(seconds));
  return SA_OK;
}

uint32_t cAmbSensorLog::GetInterval() {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_registry.Lock());
  return m_interval;
}

void cAmbSensorLog::WriteNewLogEntries() {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_registry.Lock());
  const int64_t now = WallClockNs();
  m_timestamps[static_cast<size_t>(m_last)] = now;
  m_empty = false;
  const int32_t old = m_last;
  m_last = (m_last + 1) % m_capacity;
  // The slot at m_last is the one to be written next and never counts as complete, so a ring of 16
  // keeps at most 15 records. Closing slot 15 with first at 0 moves last to 0 and first to 1,
  // which gives up the oldest record.
  if (m_last == m_first) m_first = (m_last + 1) % m_capacity;
  eal_log(EAL_ZONE_VERBOSE, "WriteNewLogEntries: last=%d, new first=%d, new last=%d, interval=%d\n", old, m_first,
          m_last, static_cast<int>(m_interval));
  for (const auto& sensor : m_registry.Sensors()) {
    std::shared_ptr<cAmbSensorLogBuffer> buffer = sensor->LogBuffer();
    if (buffer) buffer->WriteLogEntry(old, now);
  }
}

bool cAmbSensorLog::IsCompleteRecord(int32_t index) const {
  // Equal indices mean that there is no complete record, which is also the lasting state of a ring
  // with capacity 1. Callers hold the registry lock.
  if (m_empty || m_first == m_last) return false;
  if (m_last >= m_first) return index >= m_first && index < m_last;
  // The range wraps past the end: with capacity 16, first 5 and last 4, the slots 5 to 15 and 0 to
  // 3 are complete and 4 is not.
  return (index >= m_first && index < m_capacity) || (index >= 0 && index < m_last);
}

bool cAmbSensorLog::GetFirstLastEntry(int32_t* first, int32_t* last) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_registry.Lock());
  if (m_empty || m_first == m_last) return false;
  if (first != nullptr) *first = m_first;
  // Reports the newest complete record, one slot before m_last; when m_last is 0 that is slot 15
  // of 16.
  if (last != nullptr) *last = m_last == 0 ? m_capacity - 1 : m_last - 1;
  return true;
}

int32_t cAmbSensorLog::GetEntryTimestamp(int32_t index, int64_t* timestamp, int32_t* next) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_registry.Lock());
  if (!IsCompleteRecord(index)) return -1;
  if (timestamp != nullptr) *timestamp = m_timestamps[static_cast<size_t>(index)];
  if (next != nullptr) {
    // Reaching m_last ends the walk, so the newest record yields -1 as its successor.
    const int32_t n = (index + 1) % m_capacity;
    *next = n == m_last ? -1 : n;
  }
  return index;
}

int32_t cAmbSensorLog::GetLogEntryForSensor(int32_t index, uint32_t sensorNumber, cAmbSensorLogEntry* entry) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_registry.Lock());
  bool ok = false;
  // A complete record can still lack this sensor, for instance when it has no buffer or reported
  // nothing in that interval; the result is then -1 and `entry` stays untouched.
  if (IsCompleteRecord(index)) {
    std::shared_ptr<cAmbSensor> sensor = m_registry.FindByNumber(sensorNumber);
    std::shared_ptr<cAmbSensorLogBuffer> buffer = sensor ? sensor->LogBuffer() : nullptr;
    cAmbSensorLogEntry e;
    if (buffer && buffer->GetEntry(index, e)) {
      ok = true;
      if (entry != nullptr) *entry = e;
    }
  }
  eal_log(EAL_ZONE_INFO, "cAmbSensorLog::GetLogEntryForSensor: ent=%d, first=%d, last=%d, ok=%d", index, m_first,
          m_last, ok ? 1 : 0);
  return ok ? index : -1;
}

int32_t cAmbSensorLog::GetLogEntries(int32_t index, std::vector<cAmbSensorLogEntry>& entries, int32_t* next) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_registry.Lock());
  // Checked before the vector is cleared, so a refused index leaves the caller's entries as they
  // were.
  if (m_empty || index < 0 || index >= m_capacity) return -1;
  entries.clear();
  for (const auto& sensor : m_registry.Sensors()) {
    std::shared_ptr<cAmbSensorLogBuffer> buffer = sensor->LogBuffer();
    cAmbSensorLogEntry e;
    // Sensors without data are left out, so a position in the vector says nothing about the
    // sensor; use the entry's SensorNumber.
    if (buffer && buffer->GetEntry(index, e)) entries.push_back(e);
  }
  if (next != nullptr) *next = index == m_last ? -1 : (index + 1) % m_capacity;
  return index;
}

void cAmbSensorLog::ThreadProc() {
  std::unique_lock<amb::cAmbRecursiveLock> lock(m_registry.Lock());
  for (;;) {
    if (m_stop.load()) return;
    // The steady clock keeps the interval length independent of changes to the system time, which
    // affect only the stored timestamps.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_interval);
    // A wait can end early, so it is repeated until the deadline; otherwise a stray wake-up would
    // close a shortened record.
    while (std::chrono::steady_clock::now() < deadline) {
      m_registry.LogCondition().wait_until(lock, deadline);
      if (m_stop.load()) return;
    }
    if (m_stop.load()) return;
    WriteNewLogEntries();
  }
}
