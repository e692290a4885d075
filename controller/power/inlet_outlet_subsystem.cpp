/*
 * Brings up the power side of the unit from its configuration record and keeps it running. A
 * successful LoadIpduConfiguration has to come before Init, which adds the inlet, outlet and
 * residual-current devices to the polled subsystem and then starts two threads: one brings the
 * outlets to their start-up states, the other periodically writes the accumulated energies to the
 * configuration store. The layout queries turn branch, plug and phase numbers into resource and
 * instrument numbers by fixed arithmetic over the same m_config. Terminate joins both threads
 * before the base class shuts down.
 */
#include "controller/power/inlet_outlet_subsystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/entity_path.h"
#include "controller/config/config_store.h"
#include "controller/core/hw/eeprom_24lc256.h"
#include "controller/core/inventory/idr_inventory.h"
#include "controller/power/inlet_module_device.h"
#include "controller/power/outlet.h"
#include "controller/power/outlet_module_device.h"
#include "controller/power/power_sensor_record.h"
#include "controller/power/rcm_device.h"

namespace {

constexpr uint32_t kUnitEepromBus = 6;
constexpr uint32_t kUnitEepromAddress = 0x50;
constexpr uint32_t kUnitFruOffset = 0x4000;
constexpr uint32_t kUnitFruSize = 0x8000;
// All ones fills the fields of an instrument the unit does not have, so that an absent one cannot
// be mistaken for a low instrument number.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kInletResource = 4000;

// The system FRU file's provider; its descriptor stays open for the life of
// the process.
cHpiIdrFileProvider& SystemFruFile() {
  static cHpiIdrFileProvider provider;
  return provider;
}

AmbHpiIpduInstrumentsT NoInstruments() { return {kNone, kNone, kNone, kNone, kNone}; }

}  // namespace

cAmbInletOutletSubsystem::cAmbInletOutletSubsystem() : cAmbLocalSubsystem("InletOutlet") { m_storeSettings = true; }

// Terminate joins both threads here at the latest; destroying a std::thread that is still joinable
// would end the process.
cAmbInletOutletSubsystem::~cAmbInletOutletSubsystem() { Terminate(); }

bool cAmbInletOutletSubsystem::LoadIpduConfiguration() {
  cHpiIdrFileProvider& file = SystemFruFile();
  // A repeated call opens the file again, and without this close the earlier descriptor would leak
  // when m_fd is overwritten.
  if (file.m_fd >= 0) {
    ::close(file.m_fd);
    file.m_fd = -1;
  }
  file.m_path = amb::SysPath("/var/nvdata/system_fru_info");
  file.m_fd = ::open(file.m_path.c_str(), O_RDWR | O_CLOEXEC);
  // Loading needs no more than read access, so a file that cannot be opened for writing is still
  // used.
  if (file.m_fd < 0) file.m_fd = ::open(file.m_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file.m_fd >= 0 && m_config.Load(&file)) {
    m_config.Dump();
    m_HaveConfiguration = true;
    return true;
  }
  // Reached when the file cannot be opened or holds no loadable record. The provider is static, so
  // its address stays valid after the call and its size setting carries over to the next one.
  static cHpiIdrEepromProvider eeprom(kUnitEepromBus, kUnitEepromAddress, kUnitFruOffset, kUnitFruSize);
  uint8_t byte = 0;
  uint32_t count = 0;
  // Reading one byte at the start of the area tests whether the EEPROM answers before a full load
  // is tried.
  if (eeprom.Accessor() == nullptr || !eeprom.Accessor()->ReadDeviceBuffer(&byte, kUnitFruOffset, 1, &count)) {
    eeprom.SetSize(0);
    eal_log(4, "cAmbInletOutletSubsystem::LoadIpduConfiguration: cannot access the EEPROM to load configuration\n");
    return false;
  }
  // An earlier call may have failed the test and left the size at 0, so it is set again before
  // loading.
  eeprom.SetSize(kUnitFruSize);
  if (!m_config.Load(&eeprom)) {
    eal_log(4, "cAmbInletOutletSubsystem::LoadIpduConfiguration: cannot load iPDU configuration from the EEPROM\n");
    return false;
  }
  m_config.Dump();
  m_HaveConfiguration = true;
  return true;
}

bool cAmbInletOutletSubsystem::Init(bool firstStart) {
  eal_log(4, "cAmbInletOutletSubsystem:Init entry\n");
  // A second call is refused, and so is a call without a loaded record. Terminate does not clear
  // m_initialised, so the subsystem cannot be started again after a stop.
  if (m_initialised || !m_HaveConfiguration) return false;
  {
    std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
    PrependEntityPathElement(&m_rootEntityPath, amb::power::kEntPdu, 0);
  }
  StartPolling();
  m_initialised = true;
  eal_log(4, "cAmbInletOutletSubsystem:Init OK\n");

  const bool secondInlet = m_config.HasSecondInlet();
  for (int i = 0; i < (secondInlet ? 2 : 1); ++i) {
    m_inletModules[i] = std::make_shared<cAmbInletModuleDevice>(this, i, &m_config);
    // The polling thread runs already: a device is built under the lock.
    std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
    AddDevice(m_inletModules[i], static_cast<uint32_t>(i));
    m_inletModules[i]->Init();
  }
  int number = 1;
  for (const AmbIpduOutletModule& entry : m_config.OutletModules()) {
    auto module =
        std::make_shared<cAmbOutletModuleDevice>(this, number, &m_config, entry.bus, entry.index, &entry);
    std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
    m_outletModules.push_back(module);
    // Indexes 0 and 1 are kept for the inlets even when there is one inlet, so module 1 goes in at
    // 2. FindBranchInstruments depends on this offset: it reports module 1 as resource 4001 + 1 =
    // 4002.
    AddDevice(module, static_cast<uint32_t>(number + 1));
    module->Init();
    eal_log(4, "cAmbInletOutletSubsystem::Init: outlet_module=%p \n", static_cast<void*>(module.get()));
    ++number;
  }
  int rcmBus = 0, rcmIndex = 0;
  for (int r = 0; r < 2; ++r) {
    if (!m_config.GetRcm(r, &rcmBus, &rcmIndex)) continue;
    std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
    AddDevice(std::make_shared<cAmbRcmDevice>(this, r, rcmBus, 0x30 + rcmIndex), static_cast<uint32_t>(10 + r));
  }
  eal_log(4, "cAmbInletOutletSubsystem: After addDevices\n");
  // The settings are applied in a second pass, once the devices have been added. Defaults go in
  // before the stored settings are restored; the other way round they could overwrite what the
  // user had saved.
  for (auto& inlet : m_inletModules) {
    if (!inlet) continue;
    {
      std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
      inlet->SetDefaultPollingIntervals();
    }
    RestoreDeviceSensorsFromConfig(inlet);
    NotifyWakeUp();
  }
  for (auto& module : m_outletModules) {
    eal_log(4, "cAmbInletOutletSubsystem::Init: outl_mdl=%p \n", static_cast<void*>(module.get()));
    {
      std::lock_guard<amb::cAmbRecursiveLock> g(m_lock);
      module->SetDefaultPollingIntervals();
    }
    RestoreDeviceSensorsFromConfig(module);
    NotifyWakeUp();
  }
  // Started after the modules are built, because the thread looks its outlets up in m_outletMap
  // and skips those it does not find.
  m_startupThread = std::thread([this, firstStart] { PutOutletsToInitialState(firstStart); });
  if (!m_energyRunning) StartEnergyThread();
  return true;
}

void cAmbInletOutletSubsystem::Terminate() {
  {
    // The flag is set under the mutex that StartupPause waits with. Otherwise the thread could
    // test the flag, miss the notification and sleep out its whole delay while the join below
    // waits for it.
    std::lock_guard<std::mutex> g(m_startupMutex);
    m_startupStop = true;
  }
  m_startupWake.notify_all();
  if (m_startupThread.joinable()) m_startupThread.join();
  // The energy thread tests m_energyStop before it waits and saves once more after seeing it, so
  // the join returns after the last totals are written. Clearing m_energyRunning makes a second
  // Terminate, such as the destructor's, skip this block.
  if (m_initialised && m_energyRunning) {
    {
      std::lock_guard<std::mutex> g(m_energyWakeMutex);
      m_energyStop = true;
      m_energyCondition.notify_all();
    }
    if (m_energyThread.joinable()) m_energyThread.join();
    m_energyRunning = false;
  }
  cAmbLocalSubsystem::Terminate();
}

// The map has no lock of its own, so outlets must be registered before the start-up thread begins
// to look them up. A second outlet with the same number replaces the first.
void cAmbInletOutletSubsystem::RegisterOutlet(const std::shared_ptr<cAmbOutlet>& outlet) {
  m_outletMap[outlet->Number()] = outlet;
}

std::shared_ptr<cAmbOutlet> cAmbInletOutletSubsystem::FindOutlet(int number) const {
  auto it = m_outletMap.find(number);
  return it == m_outletMap.end() ? nullptr : it->second;
}

// Builds the switching order first, the configured sequence followed by the remaining outlets in
// number order without delay, then switches them one by one. With four outlets and a sequence of
// 3, 1 the order is 3, 1, 2, 4. The settings are copied under the configuration lock, so the lock
// is not held during the delays.
int cAmbInletOutletSubsystem::PutOutletsToInitialState(bool firstStart) {
  const size_t n = m_config.GetOutletCount();
  std::vector<std::pair<int, uint32_t>> sequence;
  // Outlet numbers start at 1, so the entry at 0 stays unused.
  std::vector<bool> taken(n + 1, false);
  cAmbOutletInitialDispositionConfig disposition;
  std::map<int32_t, std::string> lastStates;
  {
    std::lock_guard<std::recursive_mutex> g(cAmbConfig::Mutex());
    for (const auto& e : g_AmbConfig.OutletStartupSequence) {
      if (sequence.size() >= n) break;
      // A number outside 1 to n ends the configured sequence; outlets listed after it are picked
      // up by the loop that fills in the rest, and lose their delays.
      if (e.OutletNumber > n || e.OutletNumber == 0) {
        eal_log(1, "cAmbcAmbInletOutletSubsystem::PutOutletsToInitialState: wrong Outlet number %d\n",
                static_cast<int>(e.OutletNumber));
        break;
      }
      // An outlet named twice would be switched twice and push another out.
      if (taken[e.OutletNumber]) continue;
      taken[e.OutletNumber] = true;
      sequence.emplace_back(static_cast<int>(e.OutletNumber), e.DelayMs);
    }
    disposition = g_AmbConfig.OutletInitialDisposition;
    lastStates = g_AmbConfig.OutletState.Map;
  }
  for (size_t o = 1; o <= n && sequence.size() < n; ++o)
    if (!taken[o]) sequence.emplace_back(static_cast<int>(o), 0);

  // A sequence stored before its delays were bounded is cut to the limit.
  uint64_t budget = 0;
  {
    std::lock_guard<std::recursive_mutex> g(cAmbConfig::Mutex());
    budget = g_AmbConfig.IpduParameters.StartupDelayLimitMs;
  }
  // The budget covers the sum of the delays: with a limit of 1000 ms and two delays of 600 ms, the
  // first pause lasts 600 ms and the second 400 ms. An outlet that is absent, not switchable or
  // already switched takes the next turn at once and uses up none of it.
  for (const auto& [number, delay] : sequence) {
    {
      std::lock_guard<std::mutex> g(m_startupMutex);
      // Tested for each outlet, because those without a delay do not reach StartupPause and would
      // otherwise be switched after a stop was requested.
      if (m_startupStop) break;
    }
    std::shared_ptr<cAmbOutlet> outlet = FindOutlet(number);
    if (!outlet) {
      eal_log(1, "cAmbcAmbInletOutletSubsystem::PutOutletsToInitialState: outlet %d isn't present\n", number);
      continue;
    }
    if (!outlet->Switchable()) continue;
    auto last = lastStates.find(number);
    // An outlet without a stored state counts as off.
    const bool lastOn = last != lastStates.end() && last->second == "on";
    bool on = false;
    if (firstStart) {
      uint32_t d = disposition.IpduDefault;
      auto own = disposition.Outlets.find(number);
      // The outlet's own setting wins unless it refers back to the unit's default.
      if (own != disposition.Outlets.end() && own->second != AMB_OUTLET_INITIAL_IPDU_DEFAULT) d = own->second;
      switch (d) {
        case AMB_OUTLET_INITIAL_ON: on = true; break;
        case AMB_OUTLET_INITIAL_OFF: on = false; break;
        case AMB_OUTLET_INITIAL_LAST_KNOWN: on = lastOn; break;
        default:
          eal_log(2, "cAmbcAmbInletOutletSubsystem::PutOutletsToInitialState: unknown outlet %d initial state: %d\n",
                  number, static_cast<int>(d));
          on = false;
      }
    } else {
      const int state = outlet->GetState();
      // When this is not the first start, the relay keeps the state it reports, and the stored
      // state decides if it reports neither on nor off.
      on = state == cAmbOutlet::kOff ? false : state == cAmbOutlet::kOn ? true : lastOn;
    }
    // On false the stored state is left alone, so the start-up choice does not replace the one
    // made in the meantime.
    if (!outlet->SwitchAtStartup(on)) {
      eal_log(4, "cAmbcAmbInletOutletSubsystem::PutOutletsToInitialState: outlet %d was switched meanwhile\n", number);
      continue;
    }
    {
      std::lock_guard<std::recursive_mutex> g(cAmbConfig::Mutex());
      g_AmbConfig.OutletState.Map[number] = on ? "on" : "off";
    }
    if (delay == 0) continue;
    const uint32_t pause = static_cast<uint32_t>(std::min<uint64_t>(delay, budget));
    if (pause < delay)
      eal_log(2, "cAmbcAmbInletOutletSubsystem::PutOutletsToInitialState: delay after outlet %d cut to %u ms\n", number,
              pause);
    budget -= pause;
    if (!StartupPause(pause)) break;
  }
  // Saved once after the loop, which is also reached after a stop, so the states of the outlets
  // switched so far are kept.
  g_AmbConfig.SaveOutletState();
  eal_log(4, "cAmbcAmbInletOutletSubsystem::PutOutletsToInitialState: done\n");
  return 1;
}

bool cAmbInletOutletSubsystem::StartupPause(uint32_t ms) {
  std::unique_lock<std::mutex> lk(m_startupMutex);
  // wait_for returns the value of the predicate, true when a stop was requested, hence the
  // negation. A stop set before the call ends the wait at once.
  return !m_startupWake.wait_for(lk, std::chrono::milliseconds(ms), [this] { return m_startupStop; });
}

void cAmbInletOutletSubsystem::StartEnergyThread() {
  m_energyStop = false;
  m_energyThread = std::thread(&cAmbInletOutletSubsystem::EnergyAccumulatingThread, this);
  m_energyRunning = true;
}

// A timeout, a call to WakeEnergyAccumulation and a spurious wake-up are treated alike: each leads
// to a save. The stop flag is copied under the wake mutex and acted on after the save, which gives
// the final write on shutdown.
void cAmbInletOutletSubsystem::EnergyAccumulatingThread() {
  for (;;) {
    bool stop;
    {
      std::unique_lock<std::mutex> wake(m_energyWakeMutex);
      if (!m_energyStop)
        m_energyCondition.wait_until(wake, std::chrono::system_clock::now() + std::chrono::seconds(kEnergySaveSeconds));
      stop = m_energyStop;
    }
    std::lock_guard<std::mutex> g(m_energyMutex);
    eal_log(4, "EnergyAccumulatingThread: Saving values to persistent memory\n");
    {
      // The configuration lock covers the update of the shared map and is released before the
      // save.
      std::lock_guard<std::recursive_mutex> c(cAmbConfig::Mutex());
      auto& energies = g_AmbConfig.AccumulatedEnergies.Map;
      for (auto& inlet : m_inletModules)
        if (inlet) inlet->UpdateEnergiesInConfiguration(energies);
      for (auto& module : m_outletModules) module->UpdateEnergiesInConfiguration(energies);
    }
    g_AmbConfig.SaveAccumulatedEnergies();
    if (stop) break;
  }
}

bool cAmbInletOutletSubsystem::WakeEnergyAccumulation() {
  if (!m_energyRunning) return false;
  std::lock_guard<std::mutex> g(m_energyWakeMutex);
  m_energyCondition.notify_all();
  return true;
}

int cAmbInletOutletSubsystem::GetPlugCount() const {
  // The second plug may belong to a second inlet or be an extra plug on the first one.
  return m_config.HasSecondInlet() || m_config.HasInletSecondPlug() ? 2 : 1;
}

int cAmbInletOutletSubsystem::GetOutletType(int outlet) const {
  for (const auto& o : m_config.Outlets())
    if (o.number == outlet) return o.type;
  return 0;
}

bool cAmbInletOutletSubsystem::IsOutletMetered(int outlet) const {
  for (const auto& o : m_config.Outlets())
    if (o.number == outlet) return o.metering;
  return false;
}

// A module is identified by bus and index together; the result is null when no module was built
// for the pair.
std::shared_ptr<cAmbOutletModuleDevice> cAmbInletOutletSubsystem::FindModule(int bus, int index) const {
  for (const auto& m : m_outletModules)
    if (m->Bus() == bus && m->Index() == index) return m;
  return nullptr;
}

int cAmbInletOutletSubsystem::GetBranchModuleNumber(int branch) const {
  int bus = 0, module = 0, slot = 0;
  if (!m_config.FindBranch(branch, &bus, &module, &slot)) return -1;
  auto m = FindModule(bus, module);
  return m ? m->ModuleNumber() : -1;
}

bool cAmbInletOutletSubsystem::FindBranchInstruments(int branch, AmbHpiIpduInstrumentsT* out) const {
  const int number = GetBranchModuleNumber(branch);
  if (number < 0 || out == nullptr) return false;
  // Every branch owns a block of 20 instrument numbers on its module's resource. Branch 3 has base
  // 40, which gives 55, 56, 41 and 50.
  const uint32_t base = 20u * static_cast<uint32_t>(branch - 1);
  *out = {4001u + static_cast<uint32_t>(number), base + 15, base + 16, base + 1, base + 10};
  return true;
}

bool cAmbInletOutletSubsystem::FindPlugInstruments(AmbHpiIpduInstrumentsT* plug1,
                                                   AmbHpiIpduInstrumentsT* plug2) const {
  // Plug 2 has numbers of its own (3, 90 to 97) because both plugs can sit on one inlet and then
  // share a resource. An absent plug shows as kNone fields, not in the return value.
  const int inlet1 = m_config.GetInletByPlug(1);
  *plug1 = inlet1 < 0 ? NoInstruments() : AmbHpiIpduInstrumentsT{kInletResource + inlet1, 1, 1, 80, 87};
  const int inlet2 = m_config.GetInletByPlug(2);
  if (GetPlugCount() == 1 || inlet2 < 0)
    *plug2 = NoInstruments();
  else
    *plug2 = {kInletResource + inlet2, 3, 3, 90, 97};
  return true;
}

bool cAmbInletOutletSubsystem::GetPhaseInstrumentRanges(int plug, AmbHpiIpduInstrumentsT* p1,
                                                        AmbHpiIpduInstrumentsT* p2,
                                                        AmbHpiIpduInstrumentsT* p3) const {
  eal_log(4, "cAmbInletOutletSubsystem::GetPhaseInstrumentRanges: plug=%d\n", plug);
  // On false the three outputs are left unwritten.
  if (plug != 1 && plug != 2) return false;
  const int inlet = m_config.GetInletByPlug(plug);
  if (inlet < 0) return false;
  AmbHpiIpduInstrumentsT* out[3] = {p1, p2, p3};
  for (int k = 1; k <= 3; ++k) {
    // Each phase starts a new block of ten, and plug 2 follows 30 higher: phase 2 covers 20 to 27
    // on plug 1 and 50 to 57 on plug 2.
    const uint32_t first = 10u * static_cast<uint32_t>(k) + (plug == 2 ? 30u : 0u);
    if (m_config.HasInletPhase(inlet, k))
      *out[k - 1] = {kInletResource + inlet, kNone, kNone, first, first + 7};
    else
      *out[k - 1] = NoInstruments();
  }
  eal_log(4, "r1=%d, r2=%d, r3=%d\n", static_cast<int>(p1->ResourceId), static_cast<int>(p2->ResourceId),
          static_cast<int>(p3->ResourceId));
  return true;
}

// The detector is an input of the outlet module that carries the branch, at the branch's slot.
// False means an unknown branch, a module that was not built or a failed read, and *value is then
// not to be used.
bool cAmbInletOutletSubsystem::ReadBranchVoltageDetector(int branch, int* value) {
  int bus = 0, index = 0, slot = 0;
  if (!m_config.FindBranch(branch, &bus, &index, &slot)) return false;
  auto m = FindModule(bus, index);
  return m && m->ReadInputGpio(slot, value);
}

void cAmbInletOutletSubsystem::UpdateLedsForBranch(int branch, int branchState) {
  for (auto& [number, outlet] : m_outletMap)
    if (outlet->Branch() == branch) outlet->UpdateLedsState(0, branchState);
}

// Built on the first call; its destructor runs at process exit and stops the threads.
cAmbInletOutletSubsystem& AmbInletOutletSubsystem() {
  static cAmbInletOutletSubsystem subsystem;
  return subsystem;
}
