/*
 * Keeps a process-wide registry of subsystems by name and, for each subsystem, its device table,
 * its stored sensor and control settings and its polling thread. Adding or removing a device
 * changes the table under m_lock, marks it as changed and posts an event; the lookups then go by
 * the ResourceId assigned at insertion. Stored settings are looked up by that id too, so a device
 * needs its final id before they are restored. StartPolling and Terminate form a pair that can be
 * repeated, and the destructor calls Terminate before it leaves the registry.
 */
#include "controller/core/device/local_subsystem.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "common/eal_log.h"
#include "common/eal_run.h"
#include "controller/config/config_store.h"

// ---------------------------------------------------------------------------
// Lock with a recorded owner
// ---------------------------------------------------------------------------
namespace amb {

// Owner and depth are written after the mutex is taken, so a waiting thread cannot overwrite the
// holder's entry. They are atomic because AddDevice reads them before it holds the lock; the mutex
// itself orders the protected data, so relaxed access is enough.
void cAmbRecursiveLock::lock() {
  m_mutex.lock();
  m_owner.store(eal_gettid(), std::memory_order_relaxed);
  m_depth.fetch_add(1, std::memory_order_relaxed);
}

bool cAmbRecursiveLock::try_lock() {
  // A failed attempt must leave the holder's owner and depth as they are.
  if (!m_mutex.try_lock()) return false;
  m_owner.store(eal_gettid(), std::memory_order_relaxed);
  m_depth.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void cAmbRecursiveLock::unlock() {
  // fetch_sub returns the old depth: at depth 2 the owner stays, at depth 1 this is the outermost
  // unlock and it is cleared. This must happen before the mutex is released, or it could wipe the
  // next holder's id.
  if (m_depth.fetch_sub(1, std::memory_order_relaxed) == 1) m_owner.store(0, std::memory_order_relaxed);
  m_mutex.unlock();
}

}  // namespace amb

// ---------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------
namespace {

// The mutex guards byName. The pointers are not owned; each subsystem takes its own entry out in
// its destructor.
struct Registry {
  std::mutex mutex;
  std::map<std::string, cAmbLocalSubsystem*> byName;
};

// Stays null until the first registration, so lookups and destructors can check for a registry
// without creating one.
std::atomic<Registry*> g_registry{nullptr};
std::atomic<cAmbLowInterfaceOwner*> g_lowInterfaceOwner{nullptr};

Registry& RegistryInstance() {
  // Created on first use and never destroyed: subsystems are globals whose
  // destruction order is not known.
  static Registry* instance = [] {
    Registry* r = new Registry();
    // Published once the object is complete. The static initializer runs a single time, even when
    // several threads arrive together.
    g_registry.store(r);
    return r;
  }();
  return *instance;
}

// A plain cast would turn -1 into 4294967295 ms; here a negative delay becomes 0.
uint32_t ClampToU32(int32_t v) { return v < 0 ? 0u : static_cast<uint32_t>(v); }

}  // namespace

// The registry mutex is released on return, so it does not keep the subsystem alive for the
// caller.
cAmbLocalSubsystem* cAmbLocalSubsystem::FindByName(const std::string& name) {
  Registry* r = g_registry.load();
  if (r == nullptr) return nullptr;
  std::lock_guard<std::mutex> g(r->mutex);
  auto it = r->byName.find(name);
  return it == r->byName.end() ? nullptr : it->second;
}

void cAmbLocalSubsystem::SetLowInterfaceOwner(cAmbLowInterfaceOwner* owner) { g_lowInterfaceOwner.store(owner); }

cAmbLowInterfaceOwner* cAmbLocalSubsystem::LowInterfaceOwner() { return g_lowInterfaceOwner.load(); }

void cAmbLocalSubsystem::Register() {
  Registry& r = RegistryInstance();
  std::lock_guard<std::mutex> g(r.mutex);
  // A later subsystem with the same name replaces the earlier entry, which is why the destructor
  // checks whose entry it erases.
  r.byName[m_name] = this;
}

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------
cAmbLocalSubsystem::cAmbLocalSubsystem(const char* name) : m_name(name != nullptr ? name : "") {
  m_rootEntityPath.Entry[0].EntityType = SAHPI_ENT_ROOT;
  m_rootEntityPath.Entry[0].EntityLocation = 0;
  // Comes last, so the name and root path are set before the subsystem can be found.
  Register();
}

cAmbLocalSubsystem::~cAmbLocalSubsystem() {
  // Stops polling while the members that the thread uses still exist.
  Terminate();
  // A subsystem that goes away (only in tests; the controller's live until
  // exit) must not stay reachable by name.
  if (Registry* r = g_registry.load()) {
    std::lock_guard<std::mutex> g(r->mutex);
    auto it = r->byName.find(m_name);
    // The entry may by now belong to another subsystem of the same name, which must stay
    // registered.
    if (it != r->byName.end() && it->second == this) r->byName.erase(it);
  }
}

const char* cAmbLocalSubsystem::GetName() { return m_name.c_str(); }

SaErrorT cAmbLocalSubsystem::Discover() { return SA_OK; }

SaErrorT cAmbLocalSubsystem::GetRootEntityPath(SaHpiSessionIdT, SaHpiEntityPathT* Path) {
  if (Path == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  *Path = m_rootEntityPath;
  return SA_OK;
}

// Wakes all waiters, because the polling thread and event waiters share one condition variable and
// a single notification could reach the wrong one. It does not take m_lock.
void cAmbLocalSubsystem::NotifyWakeUp() { m_wakeUp.notify_all(); }

// ---------------------------------------------------------------------------
// Device table
// ---------------------------------------------------------------------------
bool cAmbLocalSubsystem::AddDevice(const std::shared_ptr<cAmbLocalDevice>& device, uint32_t index) {
  // Taken before locking, so that if the call blocks, the log already names the holder. The two
  // values are read separately and may be out of date by the time they are printed.
  struct {
    int owner;
    int depth;
  } snapshot{m_lock.Owner(), m_lock.Depth()};
  eal_log(EAL_ZONE_INFO, "cAmbLocalSubsystem::AddDevice: before lock (%d), %s\n", static_cast<int>(index),
          eal_hex_string(&snapshot, sizeof(snapshot)));
  eal_log(EAL_ZONE_INFO, "cAmbLocalSubsystem::AddDevice: lock owner: %d\n", snapshot.owner);
  if (!device) return false;
  // The limit bounds how far the table can be padded below. kAnyIndex is let through, as it asks
  // for the first free slot.
  if (index != kAnyIndex && index >= kMaxDeviceIndex) {
    eal_log(EAL_ZONE_ERROR, "cAmbLocalSubsystem::AddDevice: %s: index %u out of range, device not added\n",
            m_name.c_str(), index);
    return false;
  }
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  snapshot = {m_lock.Owner(), m_lock.Depth()};
  eal_log(EAL_ZONE_INFO, "cAmbLocalSubsystem::AddDevice: after lock (%d), %s\n", static_cast<int>(index),
          eal_hex_string(&snapshot, sizeof(snapshot)));
  eal_log(EAL_ZONE_INFO, "cAmbLocalSubsystem::AddDevice: lock owner: %d\n", snapshot.owner);

  if (index == kAnyIndex) {
    // Assumes a full table until a hole is found: slots {A, empty, C} give index 1, while {A, B}
    // give 2 and append.
    index = static_cast<uint32_t>(m_devices.size());
    for (size_t i = 0; i < m_devices.size(); ++i) {
      if (!m_devices[i]) {
        index = static_cast<uint32_t>(i);
        break;
      }
    }
    if (index == m_devices.size()) {
      m_devices.push_back(device);
    } else {
      m_devices[index] = device;
    }
  } else if (index < m_devices.size()) {
    // An occupied slot is not replaced; the caller has to remove the old device first.
    if (m_devices[index]) return false;
    m_devices[index] = device;
  } else {
    // With two slots and index 5, slots 2 to 4 become empty and the device lands in slot 5.
    m_devices.resize(index);  // pads with holes up to the index
    m_devices.push_back(device);
  }
  // The id equals the slot number and is set before the device is handed to the event.
  device->ResourceId = index;
  m_devicesChanged = true;
  m_tableChanged = true;
  PostResourceAddedEvent(device);
  NotifyWakeUp();
  return true;
}

// Unlike AddDevice with kAnyIndex, this does not fill holes: with slots {A, empty} the device gets
// id 2, not 1.
bool cAmbLocalSubsystem::AppendDevice(const std::shared_ptr<cAmbLocalDevice>& device) {
  if (!device) return false;
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  device->ResourceId = static_cast<uint32_t>(m_devices.size());
  m_devices.push_back(device);
  m_devicesChanged = true;
  m_tableChanged = true;
  PostResourceAddedEvent(device);
  NotifyWakeUp();
  return true;
}

bool cAmbLocalSubsystem::RemoveDevice(uint32_t resourceId) {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  for (auto& d : m_devices) {
    if (d && d->ResourceId == resourceId) {
      // Read before the reset, which may destroy the device.
      SaHpiSeverityT severity = d->RptEntry.ResourceSeverity;
      // Empties the slot without erasing it, so the other devices keep index and ResourceId in
      // step. Anyone still holding the shared pointer keeps the device alive.
      d.reset();
      m_devicesChanged = true;
      m_tableChanged = true;
      PostResourceRemovedEvent(resourceId, severity);
      return true;
    }
  }
  return false;
}

// Takes no lock, so the caller must hold m_lock while the table is searched. The returned shared
// pointer stays valid even if the device is removed afterwards.
std::shared_ptr<cAmbLocalDevice> cAmbLocalSubsystem::FindDevice(uint32_t resourceId) {
  for (const auto& d : m_devices) {
    if (d && d->ResourceId == resourceId) return d;
  }
  return nullptr;
}

namespace {
// Sensors and controls are told apart by type, so both may use the same number. A null device
// gives null, which lets the callers pass on FindDevice's result unchecked.
std::shared_ptr<cAmbLocalSignal> FindSignal(const std::shared_ptr<cAmbLocalDevice>& device, SaHpiRdrTypeT type,
                                            uint32_t number) {
  if (!device) return nullptr;
  for (const auto& s : device->Signals) {
    if (s && s->Rdr.RdrType == type && s->Number == number) return s;
  }
  return nullptr;
}
}  // namespace

std::shared_ptr<cAmbLocalSignal> cAmbLocalSubsystem::FindSensorSignal(uint32_t resourceId, uint32_t number) {
  return FindSignal(FindDevice(resourceId), SAHPI_SENSOR_RDR, number);
}

std::shared_ptr<cAmbLocalSignal> cAmbLocalSubsystem::FindControlSignal(uint32_t resourceId, uint32_t number) {
  return FindSignal(FindDevice(resourceId), SAHPI_CTRL_RDR, number);
}

// Records the driver's values as defaults first and then lays the stored settings over them. The
// order matters, and so does running it before other changes: a second run would record configured
// values as the defaults.
void cAmbLocalSubsystem::RestoreDeviceSensorsFromConfig(const std::shared_ptr<cAmbLocalDevice>& device) {
  if (!device) return;
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  for (const auto& sp : device->Signals) {
    if (!sp) continue;
    cAmbLocalSignal& s = *sp;
    if (s.IsSensor()) {
      SaHpiSensorRecT& rec = s.SensorRec();
      s.DefaultSensorType = rec.Type;
      s.DefaultEventCategory = rec.Category;
      s.DefaultName = s.Name();
      std::memcpy(s.DefaultSeverities, s.Severities, sizeof(s.Severities));

      cAmbSensorConfig cfg;
      if (!g_AmbConfig.GetSensorConfig({m_name, device->ResourceId, s.Number}, cfg)) continue;
      eal_log(EAL_ZONE_INFO, "cAmbLocalSubsystem::RestoreDeviceSensorsFromConfig: got configuration for %s,%d,%d\n",
              m_name.c_str(), static_cast<int>(device->ResourceId), static_cast<int>(s.Number));
      if (cfg.EnabledSet) s.SetEnable(cfg.Enabled);
      if (cfg.EventsEnabledSet) s.EventsEnabled = cfg.EventsEnabled;
      // Clearing comes after setting, so a bit in both masks ends up off. Mask 0x0003 with set
      // 0x0004 and clear 0x0001 gives 0x0006.
      s.AssertEventMask = static_cast<SaHpiEventStateT>((s.AssertEventMask | cfg.AssertionMaskSet) &
                                                        ~cfg.AssertionMaskClear);
      s.DeassertEventMask = static_cast<SaHpiEventStateT>((s.DeassertEventMask | cfg.DeassertionMaskSet) &
                                                          ~cfg.DeassertionMaskClear);
      const SaHpiSensorThdMaskT write = rec.ThresholdDefn.WriteThold;
      struct Row {
        SaHpiSensorReadingT SaHpiSensorThresholdsT::*member;
        SaHpiSensorThdMaskT bit;
      };
      static constexpr Row kRows[] = {{&SaHpiSensorThresholdsT::LowCritical, SAHPI_STM_LOW_CRIT},
                                      {&SaHpiSensorThresholdsT::LowMajor, SAHPI_STM_LOW_MAJOR},
                                      {&SaHpiSensorThresholdsT::LowMinor, SAHPI_STM_LOW_MINOR},
                                      {&SaHpiSensorThresholdsT::UpCritical, SAHPI_STM_UP_CRIT},
                                      {&SaHpiSensorThresholdsT::UpMajor, SAHPI_STM_UP_MAJOR},
                                      {&SaHpiSensorThresholdsT::UpMinor, SAHPI_STM_UP_MINOR}};
      for (const Row& row : kRows) {
        const SaHpiSensorReadingT& stored = cfg.Thresholds.*row.member;
        // A stored threshold is used only where the sensor allows writing it; the others keep the
        // values they had.
        if (stored.IsSupported && (write & row.bit)) s.Thresholds.*row.member = stored;
      }
      if (cfg.Thresholds.PosThdHysteresis.IsSupported) s.Thresholds.PosThdHysteresis = cfg.Thresholds.PosThdHysteresis;
      if (cfg.Thresholds.NegThdHysteresis.IsSupported) s.Thresholds.NegThdHysteresis = cfg.Thresholds.NegThdHysteresis;
      // A negative interval is skipped, since the cast would make it a huge one.
      if (cfg.PollingIntervalSet && cfg.PollingInterval >= 0) {
        s.SetPollingInterval(static_cast<uint32_t>(cfg.PollingInterval));
      }
      if (cfg.HasAnyAssertionDelay()) {
        // A count-based delay follows the interval the sensor runs with now,
        // which may be the driver's default rather than a stored one.
        const uint64_t live = s.PollingInterval;
        // Has to follow SetPollingInterval above. The 64-bit interval is capped at 2147483647
        // instead of being cut to its low bits.
        cfg.RecomputeAssertionDelays(
            live > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                               : static_cast<int32_t>(live));
        // From here on EvaluateReading returns FilteredEventState instead of evaluating thresholds
        // itself.
        s.DelaysActive = true;
        s.AssertionDelayCount = ClampToU32(cfg.AssertionDelay);
        for (int i = 0; i < cAmbLocalSignal::kStates; ++i) {
          s.AssertionDelays[i] = ClampToU32(cfg.AssertionDelays[i]);
          s.DeassertionDelays[i] = ClampToU32(cfg.DeassertionDelays[i]);
        }
      }
      for (int i = 0; i < cAmbLocalSignal::kStates; ++i) {
        // States without a mask bit keep the severity set by the driver.
        if (cfg.SeveritiesMask & (1u << i)) s.Severities[i] = static_cast<SaHpiSeverityT>(cfg.Severities[i]);
      }
      if (!cfg.SensorName.empty()) s.SetName(cfg.SensorName);
      // Zero means that nothing is stored. rec refers to the signal's own RDR, so the change takes
      // effect there.
      if (cfg.SensorType != 0) rec.Type = cfg.SensorType;
      if (cfg.EventCategory != 0) rec.Category = cfg.EventCategory;
      // A NaN or infinite offset would spoil every FLOAT64 reading in ReadValue, so it becomes 0,
      // which adds nothing.
      s.ReadingOffset = std::isfinite(cfg.Offset) ? cfg.Offset : 0.0;
    } else if (s.IsControl()) {
      s.DefaultName = s.Name();
      cAmbControlConfig cfg;
      if (!g_AmbConfig.GetControlConfig({m_name, device->ResourceId, s.Number}, cfg)) continue;
      eal_log(EAL_ZONE_INFO,
              "cAmbLocalSubsystem::RestoreDeviceSensorsFromConfig: got control configuration for %s,%d,%d\n",
              m_name.c_str(), static_cast<int>(device->ResourceId), static_cast<int>(s.Number));
      if (!cfg.ControlName.empty()) s.SetName(cfg.ControlName);
    }
  }
}

// ---------------------------------------------------------------------------
// Start and stop
// ---------------------------------------------------------------------------
void cAmbLocalSubsystem::StartPolling() {
  std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
  if (m_pollingStarted) return;
  // Reset before the thread starts, or after an earlier Terminate the new thread would find the
  // old stop request.
  m_terminating = false;
  m_pollingThread = std::thread(&cAmbLocalSubsystem::SensorPollingThread, this);
  // Set after the thread exists: if creating it throws, m_pollingStarted stays false and a later
  // call can try again.
  m_pollingRunning = true;
  m_pollingStarted = true;
}

// The caller must not hold m_lock when another thread does the polling. The lock is recursive, so
// the brief locking below would succeed, and join would then wait for a thread that may itself be
// waiting for the lock.
void cAmbLocalSubsystem::Terminate() {
  eal_log(EAL_ZONE_INFO, "%s terminating\n", m_name.c_str());
  if (m_pollingStarted) {
    m_terminating = true;
    NotifyWakeUp();
    // Passing through the lock once makes sure that the polling thread and
    // every event waiter either sees the flag at its next check or is already
    // inside its wait and gets the second notification.
    { std::lock_guard<amb::cAmbRecursiveLock> g(m_lock); }
    NotifyWakeUp();
    if (m_pollingThread.joinable()) {
      if (m_pollingThread.get_id() == std::this_thread::get_id()) {
        m_pollingThread.detach();  // asked from a reading callback: the loop ends on its own
      } else {
        m_pollingThread.join();
      }
    }
    m_pollingRunning = false;
    // Lets StartPolling start a new thread, and makes a repeated Terminate do nothing but log.
    m_pollingStarted = false;
  }
  eal_log(EAL_ZONE_INFO, "%s terminated\n", m_name.c_str());
}
