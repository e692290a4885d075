/*
 * Keeps the module devices in step with the kernel's 1-Wire tree and refreshes their signals from
 * one background thread. For stored resource ids to be honoured Init has to run before Discover,
 * whose first scan already looks them up in AddSlave. Each pass of the thread compares the tree
 * with the masters and slaves of the scan before, adds or removes devices for the differences,
 * then walks the signals. The device list and the id tables are guarded by m_lock, while
 * m_SleepMutex covers the thread's start and its pauses.
 */
#include "controller/io/w1/w1_subsystem.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "common/amb_platform.h"
#include "common/entity_path.h"
#include "common/eal_log.h"
#include "controller/config/config_store.h"
#include "controller/io/w1/w1_composite_device.h"

namespace {

constexpr const char* kDevicesDir = "/sys/bus/w1/devices/";
constexpr const char* kMasterPrefix = "w1_bus_master";
constexpr uint32_t kModuleFamily = 0x2D;
constexpr SaHpiEntityTypeT kEntityW1Root = 209;
constexpr int kSearchedIds = 500;
constexpr uint32_t kIdlePauseMs = 1000;
constexpr uint64_t kSerialMask = 0xFFFFFFFFFFFFull;

// "w1_bus_masterN" -> N; false for a suffix that is not a plain decimal int.
bool MasterNumber(const std::string& name, int* number) {
  const std::string digits = name.substr(std::char_traits<char>::length(kMasterPrefix));
  // Nine digits reach at most 999999999, which fits a 32-bit int, so atoi cannot overflow.
  if (digits.empty() || digits.size() > 9) return false;
  for (char c : digits) {
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  }
  *number = atoi(digits.c_str());
  return true;
}

// A "w1_master_slaves" line "2d-0001a2b3c4d5": family byte and 48-bit serial.
bool ParseSlaveLine(const char* line, uint32_t* family, uint64_t* serial) {
  // strtoul would skip leading blanks and accept a sign, so the first character has to be a hex
  // digit itself.
  if (!isxdigit(static_cast<unsigned char>(line[0]))) return false;
  char* end = nullptr;
  const unsigned long f = strtoul(line, &end, 16);
  if (*end != '-' || f > 0xFF || !isxdigit(static_cast<unsigned char>(end[1]))) return false;
  const char* s = end + 1;
  errno = 0;
  const unsigned long long v = strtoull(s, &end, 16);
  if (errno == ERANGE || v > kSerialMask) return false;
  while (*end == '\n' || *end == '\r' || *end == ' ') ++end;
  if (*end != '\0') return false;
  *family = static_cast<uint32_t>(f);
  *serial = v;
  return true;
}

// Byte 7 is shifted in first and ends up on top, so the log shows CRC, serial and family in that
// order: 28-000005E2FDC3-E9 prints as e9000005e2fdc328.
uint64_t RomAsNumber(const AmbW1RomId& rom) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | rom[i];
  return v;
}

// The persistent-resource name of a resource-map key.
std::string PersistentName(const std::string& key) {
  // A key starting with S keeps the text after that letter. A ROM text loses its CRC,
  // 28-000005E2FDC3-E9 becoming 28-000005E2FDC3, and a key without a second dash is returned
  // whole.
  if (!key.empty() && key[0] == 'S') return "1-wire Sensor " + key.substr(1);
  const size_t first = key.find('-');
  const size_t second = first == std::string::npos ? std::string::npos : key.find('-', first + 1);
  return second == std::string::npos ? key : key.substr(0, second);
}

}  // namespace

cAmbW1Subsystem::cAmbW1Subsystem() : cAmbLocalSubsystem("1Wire") { m_storeSettings = true; }

cAmbW1Subsystem::~cAmbW1Subsystem() { Terminate(); }

bool cAmbW1Subsystem::Init(const cAmbW1ResourceMapConfig& resourceMap) {
  if (m_Initialized != 0) return false;
  {
    std::lock_guard<amb::cAmbRecursiveLock> lock(m_lock);
    m_ResourceMap.clear();
    m_UsedIds.clear();
    for (const auto& [stored, id] : resourceMap.Map) {
      eal_log(EAL_ZONE_INFO, "cAmbW1Subsystem::Init: loading from %s, %d\n", stored.c_str(), static_cast<int>(id));
      std::string key = stored;
      // ROM keys are parsed and written back in the one spelling AddSlave looks up, and entries
      // that do not parse are dropped; keys starting with S are taken as stored.
      if (key.empty() || key[0] != 'S') {
        AmbW1RomId rom{};
        if (!AmbW1ParseWithCrc(rom, key)) continue;
        key = AmbW1RomIdToText(rom);
      }
      m_ResourceMap[key] = static_cast<int>(id);
      eal_log(EAL_ZONE_INFO, "cAmbW1Subsystem::Init: adding %s, %d\n", key.c_str(), static_cast<int>(id));
      // The id is reserved even while its module is absent, so that AddSlave does not hand it to a
      // newcomer.
      m_UsedIds.insert(static_cast<int>(id));
    }
    PrependEntityPathElement(&m_rootEntityPath, kEntityW1Root, 0);
  }
  m_Initialized = 1;
  StartPolling();
  return true;
}

SaErrorT cAmbW1Subsystem::Discover() {
  // m_SleepMutex makes the check and the start one step for concurrent callers. It is held here
  // while the scan takes m_lock; the polling thread takes m_SleepMutex only after PollPass has
  // released m_lock, so the two orders do not cross.
  std::lock_guard<std::mutex> lock(m_SleepMutex);
  if (!m_W1ThreadStarted) {
    eal_log(EAL_ZONE_INFO, "cAmbW1Subsystem::Discover: starting device polling\n");
    // The modules present now are scanned before the caller lists the
    // resources, so that they are known from the registration on.
    UpdateW1BusStructure();
    m_W1Thread = std::thread(&cAmbW1Subsystem::W1PollingThread, this);
    m_W1ThreadStarted = true;
  }
  return SA_OK;
}

void cAmbW1Subsystem::StopW1Thread() {
  {
    std::lock_guard<std::mutex> lock(m_SleepMutex);
    // Set under the mutex so that the change cannot fall between the thread's check of m_Stop and
    // its going to sleep, where the notification would be lost.
    m_Stop = true;
  }
  m_SleepCondition.notify_all();
  // Not joinable means never started or already joined, so repeated calls pass through; a thread
  // cannot join itself.
  if (m_W1Thread.joinable() && m_W1Thread.get_id() != std::this_thread::get_id()) m_W1Thread.join();
}

void cAmbW1Subsystem::Terminate() {
  // The polling thread may run without Init (a test's Discover): it stops
  // either way.
  StopW1Thread();
  if (m_Initialized == 0) return;
  cAmbLocalSubsystem::Terminate();
  {
    std::lock_guard<amb::cAmbRecursiveLock> lock(m_lock);
    m_devices.clear();
  }
  m_Initialized = 0;
}

void cAmbW1Subsystem::W1PollingThread() {
  while (!m_Stop) {
    const int updated = PollPass();
    // A stored value beyond the API's range cannot stall the bus for days.
    const uint32_t delay = std::min(m_PollDelay.load(), kMaxPollDelay);
    // An interval of 0 runs the passes back to back, but an idle bus still
    // pauses a second per pass.
    const uint32_t pause = delay != 0 ? delay : (updated == 0 ? kIdlePauseMs : 0);
    // Examples: a delay of 250 pauses 250 ms and 60000 is cut to 10000; a delay of 0 gives no
    // pause after a pass with 12 updates and 1000 ms after one with none.
    if (pause != 0) {
      std::unique_lock<std::mutex> lock(m_SleepMutex);
      // The predicate resumes the wait after a spurious wakeup and ends it on a stop. SetPollDelay
      // does not notify, so a new delay counts from the next pause on.
      m_SleepCondition.wait_for(lock, std::chrono::milliseconds(pause), [this] { return m_Stop.load(); });
    }
  }
}

int cAmbW1Subsystem::PollPass() {
  eal_log(EAL_ZONE_VERBOSE, "cAmbW1Subsystem::W1PollingThread: poll\n");
  std::unique_lock<amb::cAmbRecursiveLock> lock(m_lock);
  UpdateW1BusStructure();
  int count = 0;
  bool restart = true;
  // Walks by index because the list can change whenever the lock is dropped; a change starts the
  // walk again from the first device. The count starts again too, so the result covers the last
  // walk only.
  while (restart && !m_Stop) {
    restart = false;
    count = 0;
    for (size_t i = 0; i < m_devices.size() && !restart && !m_Stop; ++i) {
      // The shared pointers keep device and signal alive during the unlocked read, even if another
      // thread removes them from the list.
      const auto device = std::dynamic_pointer_cast<cAmbW1Device>(m_devices[i]);
      if (!device) continue;
      for (size_t k = 0; k < device->Signals.size() && !m_Stop; ++k) {
        const auto signal = std::dynamic_pointer_cast<cAmbW1Signal>(device->Signals[k]);
        if (!signal) continue;
        // Cleared just before unlocking, so that the flag seen after relocking reports changes
        // made during this one read.
        m_devicesChanged = false;
        lock.unlock();
        signal->UpdateReading();
        ++count;
        lock.lock();
        if (m_devicesChanged) {
          restart = true;
          break;
        }
      }
    }
  }
  return count;
}

bool cAmbW1Subsystem::UpdateW1BusStructure() {
  const std::string dir = amb::SysPath(kDevicesDir);
  DIR* d = opendir(dir.c_str());
  // An unreadable directory returns before anything is compared, so the known slaves and devices
  // stay as they were.
  if (d == nullptr) return false;
  std::lock_guard<amb::cAmbRecursiveLock> lock(m_lock);
  std::set<int> masters;
  std::set<SlaveEntry> slaves;
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    int master = 0;
    if (name.rfind(kMasterPrefix, 0) != 0 || !MasterNumber(name, &master)) continue;
    masters.insert(master);
    const std::string path = dir + name + "/w1_master_slaves";
    FILE* f = fopen(path.c_str(), "re");
    if (f == nullptr) {
      eal_log(EAL_ZONE_ERROR, "cAmbW1Subsystem::UpdateW1BusStructure(): failed to open %s\n", path.c_str());
      continue;
    }
    char line[100];
    while (fgets(line, sizeof line, f) != nullptr) {
      SlaveEntry e;
      e.Master = master;
      if (ParseSlaveLine(line, &e.Family, &e.Serial)) slaves.insert(e);  // the first master wins
    }
    fclose(f);
  }
  closedir(d);

  std::set<int> gone;
  for (int n : m_Masters) {
    if (masters.count(n) == 0) gone.insert(n);
  }
  for (int n : gone) {
    eal_log(EAL_ZONE_INFO, "Master %d deleted\n", n);
    m_Masters.erase(n);
    // The entries of a vanished master are forgotten as well. A chip that moved from master 1 to
    // master 2 while 1 disappeared then counts as new below and is added again under master 2.
    for (auto it = m_Slaves.begin(); it != m_Slaves.end();) {
      it = it->Master == n ? m_Slaves.erase(it) : std::next(it);
    }
    DeleteMasterSlaves(n);
  }
  for (int n : masters) {
    if (m_Masters.insert(n).second) eal_log(EAL_ZONE_INFO, "Master %d added\n", n);
  }
  for (const SlaveEntry& e : m_Slaves) {
    if (slaves.count(e) != 0) continue;
    eal_log(EAL_ZONE_INFO, "Slave %2.2x-%12.12llx deleted from master %d\n", e.Family,
            static_cast<unsigned long long>(e.Serial), e.Master);
    DeleteSlave(AmbW1RomIdFromSlave(e.Family, e.Serial));
  }
  for (const SlaveEntry& e : slaves) {
    if (m_Slaves.count(e) != 0) continue;
    eal_log(EAL_ZONE_INFO, "Slave %2.2x-%12.12llx added to master %d\n", e.Family,
            static_cast<unsigned long long>(e.Serial), e.Master);
    // The result is not needed: a slave refused for its family still enters m_Slaves below, so it
    // is not tried again at every scan.
    AddSlave(AmbW1RomIdFromSlave(e.Family, e.Serial), e.Master);
  }
  m_Slaves = std::move(slaves);
  return true;
}

bool cAmbW1Subsystem::AddSlave(const AmbW1RomId& romId, int master) {
  eal_log(EAL_ZONE_INFO, "cAmbW1Subsystem::AddSlave: %x, %x, %llx\n", romId[0], static_cast<unsigned>(master),
          static_cast<unsigned long long>(RomAsNumber(romId)));
  std::lock_guard<amb::cAmbRecursiveLock> lock(m_lock);
  for (const auto& d : m_devices) {
    const auto* w1 = dynamic_cast<const cAmbW1Device*>(d.get());
    if (w1 != nullptr && AmbW1SameChip(w1->m_RomId, romId)) return false;
  }
  if (romId[0] != kModuleFamily) return false;
  auto device = std::make_shared<cAmbW1CompositeDevice>(this, romId, master);
  const std::string moduleKey = device->ModuleKey();
  const std::string romText = AmbW1RomIdToText(romId);
  // The ROM text takes precedence; the module key is tried only when the ROM is not in the map.
  auto found = m_ResourceMap.find(romText);
  if (found == m_ResourceMap.end() && !moduleKey.empty()) found = m_ResourceMap.find(moduleKey);
  int wanted;
  if (found != m_ResourceMap.end()) {
    wanted = found->second;
    eal_log(EAL_ZONE_INFO, "w1:AddDevice: found res=%d\n", wanted);
  } else {
    wanted = kSearchedIds;
    // Takes the lowest id not in use: with 0, 1 and 3 reserved the result is 2, and with 0 to 499
    // all taken it stays at 500.
    for (int m = 0; m < kSearchedIds; ++m) {
      if (m_UsedIds.count(m) == 0) {
        wanted = m;
        break;
      }
    }
    eal_log(EAL_ZONE_INFO, "w1:AddDevice: not found, using res=%d\n", wanted);
  }
  if (wanted < 0 || !AddDevice(device, static_cast<uint32_t>(wanted))) {
    AppendDevice(device);
    eal_log(EAL_ZONE_INFO, "w1:AddDevice: adding with default res\n");
  }
  RestoreDeviceSensorsFromConfig(device);
  // Read back from the device, since after the fallback it may differ from the wanted id.
  const int actual = static_cast<int>(device->ResourceId);
  m_UsedIds.insert(actual);
  const std::string key = moduleKey.empty() ? romText : moduleKey;
  // Recorded under the module key when there is one. An entry found by ROM text stays beside it,
  // so two keys can carry the same id.
  m_ResourceMap[key] = actual;
  {
    // The config mutex is taken inside m_lock, as in ambHpiPersistentResourceDelete; the reverse
    // order elsewhere could deadlock.
    std::lock_guard<std::recursive_mutex> config(cAmbConfig::Mutex());
    g_AmbConfig.W1ResourceMap.Map[key] = static_cast<uint32_t>(actual);
    if (!g_AmbConfig.SaveW1ResourceMap()) eal_log(EAL_ZONE_ERROR, "cAmbW1Subsystem::AddSlave: cannot save the map\n");
  }
  eal_log(EAL_ZONE_INFO, "After w1:AddDevice, device=%d, ok=%d\n", wanted, 1);
  return true;
}

bool cAmbW1Subsystem::DeleteSlave(const AmbW1RomId& romId) {
  eal_log(EAL_ZONE_INFO, "cAmbW1Subsystem::DeleteSlave before lock\n");
  std::lock_guard<amb::cAmbRecursiveLock> lock(m_lock);
  eal_log(EAL_ZONE_INFO, "cAmbW1Subsystem::DeleteSlave after lock\n");
  bool removed = false;
  // RemoveDevice changes m_devices and so breaks the iteration; the search leaves the loop and
  // starts over until a full walk finds no match. The id stays in m_ResourceMap for the module's
  // return.
  for (bool again = true; again;) {
    again = false;
    for (const auto& d : m_devices) {
      const auto* w1 = dynamic_cast<const cAmbW1Device*>(d.get());
      if (w1 == nullptr || !AmbW1SameChip(w1->m_RomId, romId)) continue;
      RemoveDevice(w1->ResourceId);
      removed = again = true;
      break;
    }
  }
  return removed;
}

bool cAmbW1Subsystem::DeleteMasterSlaves(int master) {
  eal_log(EAL_ZONE_WARNING, "cAmbW1Subsystem::DeleteMasterSlaves %d\n", master);
  std::lock_guard<amb::cAmbRecursiveLock> lock(m_lock);
  eal_log(EAL_ZONE_WARNING, "cAmbW1Subsystem::DeleteMasterSlaves after lock\n");
  bool removed = false;
  // Starts over after each removal for the same reason as DeleteSlave.
  for (bool again = true; again;) {
    again = false;
    for (const auto& d : m_devices) {
      const auto* w1 = dynamic_cast<const cAmbW1Device*>(d.get());
      if (w1 == nullptr || w1->m_Master != master) continue;
      const uint32_t id = w1->ResourceId;
      eal_log(EAL_ZONE_WARNING, "cAmbW1Subsystem::DeleteMasterSlaves removing device %d\n", static_cast<int>(id));
      RemoveDevice(id);
      removed = again = true;
      break;
    }
  }
  eal_log(EAL_ZONE_WARNING, "cAmbW1Subsystem::DeleteMasterSlaves complete\n");
  return removed;
}

SaErrorT cAmbW1Subsystem::ambHpiPersistentResourcesGet(SaHpiSessionIdT, SaHpiUint32T EntryId,
                                                       SaHpiUint32T* NextEntryId, SaHpiUint32T* ResourceId,
                                                       SaHpiTextBufferT* Description) {
  std::lock_guard<amb::cAmbRecursiveLock> lock(m_lock);
  eal_log(EAL_ZONE_INFO, "cAmbW1Subsystem::ambHpiPersistentResourcesGet: entry, entryId=%d, %d items\n",
          static_cast<int>(EntryId), static_cast<int>(m_ResourceMap.size()));
  // EntryId is a position in the map's key order, so an empty map refuses even 0, and adding or
  // deleting a resource between calls shifts the positions.
  if (EntryId >= m_ResourceMap.size()) {
    eal_log(EAL_ZONE_INFO, "cAmbW1Subsystem::ambHpiPersistentResourcesGet: not present\n");
    return SA_ERR_HPI_NOT_PRESENT;
  }
  auto it = std::next(m_ResourceMap.begin(), static_cast<long>(EntryId));
  const std::string name = PersistentName(it->first);
  if (Description != nullptr) AmbSetTextBuffer(*Description, name);
  if (ResourceId != nullptr) *ResourceId = static_cast<SaHpiUint32T>(it->second);
  // With three entries the calls return 1, then 2, then 0xFFFFFFFF as the end mark.
  const SaHpiUint32T next = std::next(it) == m_ResourceMap.end() ? 0xFFFFFFFFu : EntryId + 1;
  if (NextEntryId != nullptr) *NextEntryId = next;
  eal_log(EAL_ZONE_INFO, "cAmbW1Subsystem::ambHpiPersistentResourcesGet: exit, nextEntryId=%d, name=%s\n",
          static_cast<int>(next), name.c_str());
  return SA_OK;
}

SaErrorT cAmbW1Subsystem::ambHpiPersistentResourceDelete(SaHpiSessionIdT, SaHpiUint32T ResourceId) {
  std::lock_guard<amb::cAmbRecursiveLock> lock(m_lock);
  eal_log(EAL_ZONE_INFO, "cAmbW1Subsystem::ambHpiPersistentResourceDelete: resId = %d\n",
          static_cast<int>(ResourceId));
  if (FindDevice(ResourceId)) return SA_ERR_HPI_INVALID_STATE;  // a present module cannot be forgotten
  const int id = static_cast<int>(ResourceId);
  m_UsedIds.erase(id);
  bool removed = false;
  std::lock_guard<std::recursive_mutex> config(cAmbConfig::Mutex());
  // The whole map is walked, since a ROM text and a module key can share one id. The config entry
  // goes first because it->first is gone after the erase.
  for (auto it = m_ResourceMap.begin(); it != m_ResourceMap.end();) {
    if (it->second != id) {
      ++it;
      continue;
    }
    g_AmbConfig.W1ResourceMap.Map.erase(it->first);
    it = m_ResourceMap.erase(it);
    removed = true;
  }
  if (!removed) return SA_ERR_HPI_NOT_PRESENT;
  return g_AmbConfig.SaveW1ResourceMap() ? SA_OK : SA_ERR_HPI_ERROR;
}

cAmbW1Subsystem& AmbW1Subsystem() {
  // Constructed on the first call, which C++ makes exclusive between threads; its destructor stops
  // the polling at program exit.
  static cAmbW1Subsystem subsystem;
  return subsystem;
}
