// Discovery of Modbus devices and the remembered-device maps: probing an
// address with one driver or all of them, the probe thread's passes, the
// discovery requests of the API and the operations on remembered devices.
//
// Lock order: m_signal_entry_mutex, m_lock (the device lock), bus mutex.
// m_probeThreadMutex only guards the probe thread object and is never taken
// with m_signal_entry_mutex held.
#include <cctype>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "controller/config/config_store.h"
#include "controller/modbus/modbus_device.h"
#include "controller/modbus/modbus_subsystem.h"

namespace {

using Hold = std::lock_guard<std::recursive_mutex>;
using DeviceHold = std::lock_guard<amb::cAmbRecursiveLock>;

// Stored resource records of this subsystem's devices sit under these ids
// plus the local id (second registered low interface).
constexpr uint32_t kGlobalIdBase = 2000;
// Handed out as the next entry when a list has no more, so a caller stops there. Using it as an
// index would just give SA_ERR_HPI_NOT_PRESENT.
constexpr SaHpiUint32T kLastEntry = 0xFFFFFFFFu;
// The scan of the serial interfaces covers addresses 1 to 16. Devices above that are reached by an
// explicit request or because they are remembered.
constexpr uint32_t kScanLastAddress = 16;
constexpr int kScanPauseMs = 10;
// Longest driver name taken from a request.
constexpr size_t kMaxDriverName = 255;

const char* const kJsonSuffix = ".json";

bool EndsWithJson(const std::string& name) {
  const size_t n = strlen(kJsonSuffix);
  // The length is tested first because the start position would wrap below zero for a shorter name
  // and compare would throw. The match is case-sensitive: "pump.json" passes, "pump.JSON" is taken
  // for a driver name.
  return name.size() >= n && name.compare(name.size() - n, n, kJsonSuffix) == 0;
}

// A description name is used as a file name of the configuration
// directory: a bare name only, never a path, a hidden or special name.
bool IsBareFileName(const std::string& name) {
  // The test of the first character rules out "." and ".." as well as hidden files. A NUL inside
  // the string is refused because a C file call would stop there and open a different name than
  // the one checked.
  return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Outside text as it may appear in a log line: no control characters.
std::string Printable(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // The cast keeps bytes from 0x80 up out of the first test where char is signed, so UTF-8 text
    // passes unchanged. Characters are replaced, not dropped, so the logged text keeps its length.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

void SetPlainText(SaHpiTextBufferT* buffer, const std::string& text) {
  *buffer = SaHpiTextBufferT{};
  buffer->DataType = SAHPI_TL_TYPE_TEXT;
  buffer->Language = SAHPI_LANG_ENGLISH;
  // Longer text is cut. One byte is left free, and since the buffer was zeroed before, the text
  // also ends in NUL for readers that ignore DataLength.
  const size_t n = std::min<size_t>(text.size(), SAHPI_MAX_TEXT_BUFFER_LENGTH - 1);
  memcpy(buffer->Data, text.data(), n);
  buffer->DataLength = static_cast<SaHpiUint8T>(n);
}

// A decimal field of at most 10 digits that fits 32 bits.
bool ParseNumber(const std::string& text, size_t& pos, uint32_t& value) {
  const size_t start = pos;
  uint64_t v = 0;
  // The digit limit keeps the sum far below the 64-bit range, so the test against 32 bits
  // afterwards is reliable: 4294967295 passes, 4294967296 is refused, and a digit still waiting
  // after the loop is refused as well. `pos` moves even on failure, `value` changes only on
  // success.
  while (pos < text.size() && isdigit(static_cast<unsigned char>(text[pos])) && pos - start < 11) {
    v = v * 10 + static_cast<uint64_t>(text[pos] - '0');
    ++pos;
  }
  if (pos == start || v > 0xFFFFFFFFull || (pos < text.size() && isdigit(static_cast<unsigned char>(text[pos]))))
    return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// A driver-name field: the text up to the first white space.
std::string Word(const std::string& text, size_t pos) {
  size_t end = pos;
  while (end < text.size() && !isspace(static_cast<unsigned char>(text[end]))) ++end;
  // `pos` may equal the length of the text, which gives an empty word; a larger value would make
  // substr throw. The callers step at most one past a character they have just tested.
  return text.substr(pos, end - pos);
}

}  // namespace

// ---------------------------------------------------------------------------
// Probing
// ---------------------------------------------------------------------------
std::shared_ptr<cAmbModbusDevice> cAmbModbusSubsystem::FindBusDevice(uint32_t interfaceIndex, int32_t address) {
  // The lock can be taken again by a thread that holds it, as HasDisconnectedDevices does. The
  // returned pointer shares ownership, so the device stays alive after the lock is released.
  DeviceHold lock(m_lock);
  for (const auto& d : m_devices) {
    auto device = std::dynamic_pointer_cast<cAmbModbusDevice>(d);
    if (device && device->Interface == interfaceIndex && device->Address == address) return device;
  }
  return nullptr;
}

std::shared_ptr<cAmbModbusDevice> cAmbModbusSubsystem::ProbeWith(const cAmbModbusDriverRecord& driver,
                                                                 uint32_t interfaceIndex, int32_t address,
                                                                 bool explicitRequest, bool& timedOut) {
  if (driver.Probe == nullptr) return nullptr;
  std::shared_ptr<cAmbModbusDevice> device = driver.Probe(this, interfaceIndex, address, explicitRequest, timedOut);
  if (!device) return nullptr;
  eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::ProbeAddress: found a device at iface=%d, address=%d\n",
          static_cast<int>(interfaceIndex), address);
  // A name the driver set itself wins; the name from the driver table only fills a gap.
  if (device->DriverName.empty()) device->DriverName = driver.Name;
  return device;
}

bool cAmbModbusSubsystem::ProbeAddress(uint32_t interfaceIndex, int32_t address) {
  eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::ProbeAddress: if=%d, address=%d\n", static_cast<int>(interfaceIndex),
          address);
  // Held across all the driver probes of this address, so other users of the device lock wait
  // until the address is settled.
  DeviceHold lock(m_lock);
  // The order of the table matters: the first driver that accepts the device gets it and the rest
  // are not asked.
  for (const cAmbModbusDriverRecord& driver : m_Drivers) {
    if (m_probeTermination) {
      eal_log(EAL_ZONE_WARNING, "cAmbModbusSubsystem::ProbeAddress: termination requested, exiting\n");
      return false;
    }
    bool timedOut = false;
    std::shared_ptr<cAmbModbusDevice> device = ProbeWith(driver, interfaceIndex, address, false, timedOut);
    if (device) {
      // The empty name means that no driver is recorded for this address, so a later reconnection
      // tries the whole table again unless a name was stored earlier.
      AddDevice(device, "");
      return true;
    }
    // If the address is silent for one driver it would be for the others too, and each would cost
    // another time-out.
    if (timedOut) return false;
  }
  return false;
}

bool cAmbModbusSubsystem::ProbeAddress(uint32_t interfaceIndex, int32_t address, const std::string& driverName) {
  eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::ProbeAddress: if=%d, address=%d, driver=%s\n",
          static_cast<int>(interfaceIndex), address, Printable(driverName).c_str());
  DeviceHold lock(m_lock);
  // The suffix alone decides between a description file and a compiled-in driver, so a driver in
  // the table whose name ends in .json could not be reached here.
  if (EndsWithJson(driverName)) {
    // The name comes from a request or from the stored map: it may only
    // name a file of the configuration directory itself.
    if (!IsBareFileName(driverName)) {
      eal_log(EAL_ZONE_ERROR, "cAmbModbusSubsystem::ProbeAddress: refused description name \"%s\"\n",
              Printable(driverName).c_str());
      return false;
    }
    return ProbeJSONDevice(interfaceIndex, address, driverName);
  }
  if (m_probeTermination) {
    eal_log(EAL_ZONE_WARNING, "cAmbModbusSubsystem::ProbeAddress: termination requested, exiting\n");
    return false;
  }
  for (const cAmbModbusDriverRecord& driver : m_Drivers) {
    // Names are compared exactly. When the named driver does not accept the device the request
    // fails without trying another one, and an unknown name fails without any bus traffic.
    if (driver.Name != driverName) continue;
    bool timedOut = false;
    std::shared_ptr<cAmbModbusDevice> device = ProbeWith(driver, interfaceIndex, address, true, timedOut);
    if (!device) return false;
    // Passing the name records it for this address, so later reconnections use this driver alone.
    AddDevice(device, driverName);
    return true;
  }
  return false;
}

void cAmbModbusSubsystem::AddDevice(const std::shared_ptr<cAmbModbusDevice>& device, const std::string& driverName) {
  if (!device) return;
  DeviceHold lock(m_lock);
  const uint32_t key = static_cast<uint32_t>(DeviceKey(device->Interface, device->Address));
  uint32_t id = 0;
  // A device that comes back at the same interface and address gets its earlier id, which keeps
  // the resource id stable across disconnections and restarts with a stored map.
  if (auto it = m_rememberedIds.find(key); it != m_rememberedIds.end()) {
    id = it->second;
  } else {
    std::vector<bool> used;
    for (const auto& [k, rid] : m_rememberedIds) {
      // Larger ids cannot collide with the search below, and leaving them out keeps a huge id from
      // the stored map from growing the vector to match. Ids of disconnected devices do count as
      // used. Ids 0, 1 and 3 give the new device 2; with 0, 1 and 2 the search runs off the end
      // and gives 3; an empty map gives 0.
      if (rid < kMaxDeviceIndex) {
        if (used.size() <= rid) used.resize(rid + 1);
        used[rid] = true;
      }
    }
    while (id < used.size() && used[id]) ++id;
  }
  eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::AddDevice: using resource ID=%d\n", static_cast<int>(id));
  // If the wanted index is refused, any free one is taken. That is why the lines below store the
  // device's ResourceId and not `id`.
  if (!cAmbLocalSubsystem::AddDevice(device, id)) cAmbLocalSubsystem::AddDevice(device, kAnyIndex);
  m_rememberedIds[key] = device->ResourceId;
  m_rememberedTags[key] = HpiTextBufferString(device->RptEntry.ResourceTag);
  if (!driverName.empty()) m_rememberedDrivers[key] = driverName;
  RestoreDeviceSensorsFromConfig(device);
  // A failed save is only logged: the device is in use and the maps in memory are complete, so the
  // next successful save writes this entry too.
  if (!SaveRememberedMaps()) {
    eal_log(EAL_ZONE_ERROR, "cAmbModbusSubsystem::AddDevice: failed to save the device map\n");
  }
  eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::AddDevice: exit\n");
}

bool cAmbModbusSubsystem::SaveRememberedMaps() {
  // AddDevice and ForgetKey call this with m_lock held, so the configuration mutex comes after
  // m_lock. Code that holds the configuration mutex must not then wait for m_lock, or the two
  // could block each other.
  std::lock_guard<std::recursive_mutex> config(cAmbConfig::Mutex());
  cAmbModbusDeviceMapConfig& stored = g_AmbConfig.ModbusDeviceMap;
  stored.Devices = m_rememberedIds;
  stored.Names = m_rememberedTags;
  stored.Types = m_rememberedDrivers;
  // Without a configuration directory there is nowhere to write, and that counts as success; the
  // maps are still copied into the configuration in memory.
  return g_AmbConfig.Directory().empty() || g_AmbConfig.SaveModbusDeviceMap();
}

bool cAmbModbusSubsystem::ForgetKey(uint32_t key, uint32_t resourceId) {
  // `key` and `resourceId` must be passed by value: ambHpiPersistentResourceDelete hands over
  // references into the very map entry that is erased here.
  m_rememberedIds.erase(key);
  m_rememberedTags.erase(key);
  m_rememberedDrivers.erase(key);
  const bool saved = SaveRememberedMaps();
  std::lock_guard<std::recursive_mutex> config(cAmbConfig::Mutex());
  // Stored records use the global id, so local id 5 is deleted as 2005. This happens even when
  // saving the maps failed; the return value speaks for the maps only.
  g_AmbConfig.DeleteResourceConfig(resourceId + kGlobalIdBase);
  return saved;
}

void cAmbModbusSubsystem::RestoreRememberedDevices(const cAmbModbusDeviceMapConfig& deviceMap) {
  DeviceHold lock(m_lock);
  // Fills the maps without creating devices. They appear when a probe pass finds them, and the ids
  // set here are then reused, so this has to come before the first pass.
  m_rememberedIds = deviceMap.Devices;
  m_rememberedTags = deviceMap.Names;
  m_rememberedDrivers = deviceMap.Types;
}

std::map<uint32_t, uint32_t> cAmbModbusSubsystem::RememberedIds() {
  DeviceHold lock(m_lock);
  // Returns a copy, so a caller can loop over it without the lock while AddDevice changes the map
  // itself.
  return m_rememberedIds;
}

std::map<uint32_t, std::string> cAmbModbusSubsystem::RememberedDrivers() {
  DeviceHold lock(m_lock);
  return m_rememberedDrivers;
}

// ---------------------------------------------------------------------------
// Probe passes
// ---------------------------------------------------------------------------
void cAmbModbusSubsystem::ProbeAllAddresses(bool onlyKnown) {
  eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::ProbeAllAddresses: started, probe_only_known_addresses=%s\n",
          onlyKnown ? "true" : "false");
  {
    // Held for the whole pass over the remembered addresses, so API calls that need this mutex
    // wait until it ends. It is taken before m_lock, as the lock order demands.
    Hold entry(m_signal_entry_mutex);
    // Works on copies because a successful ProbeAddress goes through AddDevice, which writes to
    // the same maps while this loop runs.
    const std::map<uint32_t, uint32_t> known = RememberedIds();
    const std::map<uint32_t, std::string> drivers = RememberedDrivers();
    for (const auto& [key, id] : known) {
      if (m_probeTermination) {
        eal_log(EAL_ZONE_WARNING, "cAmbModbusSubsystem::ProbeAllAddresses: termination requested, exiting\n");
        return;
      }
      // The key holds the address in its low 8 bits and the interface above them: 0x0205 is
      // interface 2, address 5, and 0x10701 is TCP interface 263, address 1.
      const uint32_t interfaceIndex = key >> 8;
      const int32_t address = static_cast<int32_t>(key & 0xFF);
      if (FindBusDevice(interfaceIndex, address)) {
        eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::ProbeAllAddresses: device exists at %d:%d, no need to probe\n",
                static_cast<int>(interfaceIndex), address);
        continue;
      }
      auto driver = drivers.find(key);
      // With a remembered driver only that one is tried; without one, the whole driver table is.
      if (driver != drivers.end() && !driver->second.empty()) {
        ProbeAddress(interfaceIndex, address, driver->second);
      } else {
        ProbeAddress(interfaceIndex, address);
      }
    }
  }
  if (onlyKnown) {
    eal_log(EAL_ZONE_INFO,
            "cAmbModbusSubsystem::ProbeAllAddresses: completed, probed addresses from occupied_map only\n");
    return;
  }
  for (uint32_t address = 1; address <= kScanLastAddress; ++address) {
    // Counts 3, 2, 1 and stops when the unsigned counter reaches 0, before it could wrap. Only the
    // serial interfaces are scanned; TCP devices come from the remembered map or from DiscoverAt.
    for (uint32_t interfaceIndex = 3; interfaceIndex >= 1; --interfaceIndex) {
      {
        // Taken anew for each address, unlike in the first pass, so that waiting requests can get
        // in between two probes.
        Hold entry(m_signal_entry_mutex);
        if (m_probeTermination) {
          eal_log(EAL_ZONE_WARNING, "cAmbModbusSubsystem::ProbeAllAddresses: termination requested, exiting\n");
          return;
        }
        bool known = false;
        {
          DeviceHold lock(m_lock);
          known = m_rememberedIds.count((interfaceIndex << 8) + address) != 0;
        }
        // Remembered addresses had their turn in the first pass, whether they answered or not.
        // They also skip the pause below.
        if (known) continue;
        ProbeAddress(interfaceIndex, static_cast<int32_t>(address));
      }
      // Sleeps after the mutex is released, which gives other threads a real chance to take it.
      // With 3 interfaces and 16 addresses the pauses add up to 480 ms at most.
      std::this_thread::sleep_for(std::chrono::milliseconds(kScanPauseMs));
    }
  }
  eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::ProbeAllAddresses: completed\n");
}

bool cAmbModbusSubsystem::HasDisconnectedDevices() {
  DeviceHold lock(m_lock);
  for (const auto& [key, id] : m_rememberedIds) {
    // The key is split as in ProbeAllAddresses. FindBusDevice takes m_lock again, which the
    // recursive lock allows.
    if (!FindBusDevice(key >> 8, static_cast<int32_t>(key & 0xFF))) return true;
  }
  return false;
}

void cAmbModbusSubsystem::StartProbeThread(bool onlyKnown) {
  // The old thread must have been joined, since assigning to a joinable std::thread ends the
  // program; Discover and TryToReconnectDisconnectedDevices do so under m_probeThreadMutex. Both
  // flags are set before the thread starts: a termination request left over would end the pass at
  // once, and a late running flag could overwrite the false the thread sets when it is done.
  m_probeTermination = false;
  m_probingRunning = true;
  m_probeThread = std::thread([this, onlyKnown] {
    ProbeAllAddresses(onlyKnown);
    // From here the pass counts as finished, but the thread object stays joinable until someone
    // joins it.
    m_probingRunning = false;
  });
}

SaErrorT cAmbModbusSubsystem::Discover() {
  // Nothing to probe before the bus is open.
  if (!m_initOk) return SA_OK;
  // The join below waits for a thread that itself takes m_signal_entry_mutex. A caller holding
  // that mutex would wait forever, hence the rule at the top of the file.
  std::lock_guard<std::mutex> probe(m_probeThreadMutex);
  if (m_probeThread.joinable()) {
    eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::Discover: started\n");
    // Stops a pass that is still running; for one that has finished the join returns at once. The
    // probe thread looks at the flag between drivers and addresses, so the wait can last as long
    // as the probe in progress.
    m_probeTermination = true;
    m_probeThread.join();
    eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::Discover: probe thread completed\n");
  }
  // Tested after the join so that no new thread is started once the subsystem is stopping. SA_OK
  // from this method means that a scan was started, not that it found anything.
  if (m_stop) return SA_OK;
  StartProbeThread(false);
  eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::Discover: probe thread restarted\n");
  return SA_OK;
}

void cAmbModbusSubsystem::TryToReconnectDisconnectedDevices() {
  std::lock_guard<std::mutex> probe(m_probeThreadMutex);
  // A running pass is left to finish, unlike in Discover, because it begins with the remembered
  // addresses anyway.
  if (m_probingRunning) {
    eal_log(EAL_ZONE_INFO,
            "cAmbModbusSubsystem::TryToReconnectDisconnectedDevices: probing thread already running, exit\n");
    return;
  }
  // The earlier pass is over, but its thread must still be joined before the object can take a new
  // one.
  if (m_probeThread.joinable()) {
    eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::TryToReconnectDisconnectedDevices: stopping thread\n");
    m_probeTermination = true;
    m_probeThread.join();
    eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::TryToReconnectDisconnectedDevices: probe thread completed\n");
  }
  if (m_stop) return;
  StartProbeThread(true);
  eal_log(EAL_ZONE_INFO,
          "cAmbModbusSubsystem::TryToReconnectDisconnectedDevices: probe thread started for reconnect\n");
}

// ---------------------------------------------------------------------------
// Discovery requests
// ---------------------------------------------------------------------------
SaErrorT cAmbModbusSubsystem::DiscoverAt(SaHpiSessionIdT, const SaHpiTextBufferT*, const SaHpiTextBufferT* Address) {
  return DiscoverAt(Address);
}

SaErrorT cAmbModbusSubsystem::DiscoverAt(const SaHpiTextBufferT* request) {
  if (request == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // The text is its DataLength bytes; it need not end in NUL.
  const std::string text = HpiTextBufferString(*request);
  const std::string shown = Printable(text);
  // Address 1 and an empty driver are the defaults. "2" probes interface 2 at address 1 with all
  // drivers, "2:5" does so at address 5, "2:5:name" uses one driver, and "9::name" uses one driver
  // at address 1.
  uint32_t interfaceIndex = 0, address = 1;
  std::string driver;
  size_t pos = 0;
  bool parsed = ParseNumber(text, pos, interfaceIndex);
  // Text after the interface that does not begin with a colon is ignored, so "2 rest" is read as
  // "2".
  if (parsed && pos < text.size() && text[pos] == ':') {
    ++pos;
    // "2::" with no name after it fails this test and the digit test, and is refused further down
    // because the remaining ":" counts as a word.
    if (pos < text.size() && text[pos] == ':' && !Word(text, pos + 1).empty()) {
      driver = Word(text, pos + 1);  // "%u::%s"
      eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::Discover: using iface=%u, address=%u (default), driver=%s\n",
              interfaceIndex, address, Printable(driver).c_str());
    } else if (pos < text.size() && isdigit(static_cast<unsigned char>(text[pos]))) {
      parsed = ParseNumber(text, pos, address);
      // An empty name after the second colon is accepted: "2:5:" means the same as "2:5" and tries
      // all drivers.
      if (parsed && pos < text.size() && text[pos] == ':' && !Word(text, pos + 1).empty()) {
        driver = Word(text, pos + 1);  // "%u:%u:%s"
        eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::Discover: using iface=%u, address=%u, driver=%s\n",
                interfaceIndex, address, Printable(driver).c_str());
      }
    } else if (!Word(text, pos).empty()) {
      // "%u:%s" names a driver without an address.
      eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::Discover: error in format: using iface=%u, driver=%s\n",
              interfaceIndex, Printable(Word(text, pos)).c_str());
      return SA_ERR_HPI_INVALID_PARAMS;
    } else {
      // Nothing usable follows the colon, as in "2:".
      parsed = false;
    }
  }
  if (!parsed) {
    eal_log(EAL_ZONE_ERROR, "cAmbModbusSubsystem::Discover: cannot parse address: %s\n", shown.c_str());
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  // Address 0 is the broadcast address in Modbus; no slave answers to it, so it cannot be probed.
  if (address == 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbModbusSubsystem::Discover: modbus address==0 when parsing %s\n", shown.c_str());
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  // Slave addresses end at 247 and only bus interfaces are probed: any
  // other number would land on another device's key or on no bus.
  const bool serial = interfaceIndex >= 1 && interfaceIndex <= 3;
  const bool tcp = interfaceIndex >= kFirstTcpInterface && interfaceIndex <= kLastTcpInterface;
  // The upper limit also keeps the address within the low 8 bits of the device key; 256 and above
  // would spill into the interface part.
  if (address > 247 || !(serial || tcp) || driver.size() > kMaxDriverName) {
    eal_log(EAL_ZONE_ERROR, "cAmbModbusSubsystem::Discover: cannot parse address: %s\n", shown.c_str());
    return SA_ERR_HPI_INVALID_PARAMS;
  }

  Hold entry(m_signal_entry_mutex);
  const int32_t slave = static_cast<int32_t>(address);
  if (FindBusDevice(interfaceIndex, slave)) {
    eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::DiscoverAt: device exists at %d:%d, no need to probe\n",
            static_cast<int>(interfaceIndex), slave);
    return SA_OK;
  }
  auto probe = [&] { return driver.empty() ? ProbeAddress(interfaceIndex, slave) : ProbeAddress(interfaceIndex, slave, driver); };
  bool found = probe();
  // A TCP connection may have gone stale, so one reconnection and a second probe are worth trying.
  // Serial interfaces have no connection to renew.
  if (!found && interfaceIndex >= kFirstTcpInterface) {
    bool anyOnInterface = false;
    {
      DeviceHold lock(m_lock);
      for (const auto& d : m_devices) {
        auto device = std::dynamic_pointer_cast<cAmbModbusDevice>(d);
        anyOnInterface = anyOnInterface || (device && device->Interface == interfaceIndex);
      }
    }
    // Resetting the connection would disturb devices that are working over it, so this is done
    // only when the interface has none.
    if (!anyOnInterface) {
      if (!ResetTcpConnection(interfaceIndex)) return SA_ERR_HPI_NOT_PRESENT;
      found = probe();
    }
  }
  return found ? SA_OK : SA_ERR_HPI_NOT_PRESENT;
}

SaErrorT cAmbModbusSubsystem::SupportedDriverListGet(SaHpiUint32T index, SaHpiUint32T* nextIndex,
                                                     SaHpiTextBufferT* name) {
  if (name == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (index >= m_Drivers.size()) return SA_ERR_HPI_NOT_PRESENT;
  SetPlainText(name, m_Drivers[index].Name);
  // A caller starts at 0 and follows the next index: with three drivers 0 leads to 1, 1 to 2, and
  // 2 to kLastEntry.
  if (nextIndex != nullptr) *nextIndex = index + 1 < m_Drivers.size() ? index + 1 : kLastEntry;
  return SA_OK;
}

SaErrorT cAmbModbusSubsystem::ambHpiSupportedDriverListGet(SaHpiSessionIdT, const SaHpiTextBufferT*,
                                                           SaHpiUint32T EntryId, SaHpiUint32T* NextEntryId,
                                                           SaHpiTextBufferT* DriverName) {
  return SupportedDriverListGet(EntryId, NextEntryId, DriverName);
}

// ---------------------------------------------------------------------------
// Remembered devices
// ---------------------------------------------------------------------------
SaErrorT cAmbModbusSubsystem::ambHpiPersistentResourcesGet(SaHpiSessionIdT, SaHpiUint32T EntryId,
                                                           SaHpiUint32T* NextEntryId, SaHpiUint32T* ResourceId,
                                                           SaHpiTextBufferT* Description) {
  Hold entry(m_signal_entry_mutex);
  DeviceHold lock(m_lock);
  eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::ambHpiPersistentResourcesGet: entry, entryId=%d, %d items\n",
          static_cast<int>(EntryId), static_cast<int>(m_rememberedIds.size()));
  // EntryId is a position in the map, which is sorted by interface and address; it is not a
  // resource id. Positions shift when a device is added or forgotten between two calls.
  if (EntryId >= m_rememberedIds.size()) {
    eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::ambHpiPersistentResourcesGet: not present\n");
    return SA_ERR_HPI_NOT_PRESENT;
  }
  auto it = m_rememberedIds.begin();
  std::advance(it, EntryId);
  const uint32_t key = it->first;
  std::string name;
  if (auto tag = m_rememberedTags.find(key); tag != m_rememberedTags.end()) name = tag->second;
  // A device stored without a tag is shown by its place on the bus: key 0x0205 becomes "2:5", the
  // form DiscoverAt accepts.
  if (name.empty()) name = std::to_string(key >> 8) + ":" + std::to_string(key & 0xFF);
  if (Description != nullptr) SetPlainText(Description, name);
  if (ResourceId != nullptr) *ResourceId = it->second;
  if (NextEntryId != nullptr) *NextEntryId = EntryId + 1 < m_rememberedIds.size() ? EntryId + 1 : kLastEntry;
  return SA_OK;
}

SaErrorT cAmbModbusSubsystem::ambHpiPersistentResourceDelete(SaHpiSessionIdT, SaHpiUint32T ResourceId) {
  Hold entry(m_signal_entry_mutex);
  DeviceHold lock(m_lock);
  eal_log(EAL_ZONE_INFO, "cAmbModbusSubsystem::ambHpiPersistentResourceDelete: resId = %d\n",
          static_cast<int>(ResourceId));
  // Only a device that is absent can be forgotten this way. One that is present has to go through
  // ambHpiResourceRemove, which takes it out first.
  if (std::dynamic_pointer_cast<cAmbModbusDevice>(FindDevice(ResourceId))) return SA_ERR_HPI_INVALID_STATE;
  for (const auto& [key, id] : m_rememberedIds) {
    if (id != ResourceId) continue;
    // Must return at once: ForgetKey erases the entry that `key` and `id` refer to, so the loop
    // could not go on from it.
    return ForgetKey(key, id) ? SA_OK : SA_ERR_HPI_ERROR;
  }
  eal_log(EAL_ZONE_ERROR, "cAmbModbusSubsystem::ambHpiPersistentResourceDelete: resource %d not found\n",
          static_cast<int>(ResourceId));
  return SA_ERR_HPI_NOT_PRESENT;
}

SaErrorT cAmbModbusSubsystem::ambHpiPersistentResourceDriverNameGet(SaHpiSessionIdT, SaHpiUint32T ResourceId,
                                                                    SaHpiTextBufferT* DriverName, SaHpiUint8T* Flag) {
  if (DriverName == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Hold entry(m_signal_entry_mutex);
  DeviceHold lock(m_lock);
  for (const auto& [key, id] : m_rememberedIds) {
    if (id != ResourceId) continue;
    if (auto driver = m_rememberedDrivers.find(key); driver != m_rememberedDrivers.end() && !driver->second.empty()) {
      SetPlainText(DriverName, driver->second);
      // Flag 1 means the name was recorded for the address and will be used alone at the next
      // reconnection; 0 below means it was only taken from the device now present.
      if (Flag != nullptr) *Flag = 1;
      return SA_OK;
    }
    auto device = std::dynamic_pointer_cast<cAmbModbusDevice>(FindDevice(ResourceId));
    // No driver was recorded and no device is there to ask, so the name of a disconnected device
    // that was found by a scan is not available.
    if (!device) return SA_ERR_HPI_NOT_PRESENT;
    SetPlainText(DriverName, device->DriverName);
    if (Flag != nullptr) *Flag = 0;
    return SA_OK;
  }
  eal_log(EAL_ZONE_ERROR, "cAmbModbusSubsystem::ambHpiPersistentResourceDriverNameGet: resource %d not found\n",
          static_cast<int>(ResourceId));
  return SA_ERR_HPI_NOT_PRESENT;
}

SaErrorT cAmbModbusSubsystem::ambHpiResourceRemove(SaHpiSessionIdT, SaHpiResourceIdT ResourceId) {
  Hold entry(m_signal_entry_mutex);
  // The shared pointer keeps the device alive past RemoveDevice, because its interface and address
  // are still needed for the key. m_lock is released before RemoveDevice and taken again for the
  // maps, while the entry mutex spans the whole removal.
  auto device = std::dynamic_pointer_cast<cAmbModbusDevice>([&] {
    DeviceHold lock(m_lock);
    return FindDevice(ResourceId);
  }());
  if (!device) return SA_ERR_HPI_NOT_PRESENT;
  RemoveDevice(ResourceId);
  DeviceHold lock(m_lock);
  // With the key gone, a later discovery that finds the device treats it as new and may give it
  // another resource id.
  return ForgetKey(static_cast<uint32_t>(DeviceKey(device->Interface, device->Address)), ResourceId)
             ? SA_OK
             : SA_ERR_HPI_ERROR;
}
