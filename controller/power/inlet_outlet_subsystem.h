// The inlet/outlet device subsystem ("InletOutlet"): the inlet modules, the
// outlet modules with their relays, meters and LEDs, and the
// residual-current monitors, built from the unit's PDU configuration record;
// the start-up states of the outlets and the energy-accumulating thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/AmbHpi.h"
#include "common/eal_condvar.h"
#include "controller/core/device/local_subsystem.h"
#include "controller/power/ipdu_config.h"

class cAmbInletModuleDevice;
class cAmbOutlet;
class cAmbOutletModuleDevice;

class cAmbInletOutletSubsystem : public cAmbLocalSubsystem {
 public:
  static constexpr uint32_t kEnergySaveSeconds = 30;

  cAmbInletOutletSubsystem();
  ~cAmbInletOutletSubsystem() override;

  // Reads the PDU configuration record (system FRU file, else the unit
  // EEPROM); true when one was found.
  bool LoadIpduConfiguration();
  // Builds the modules, starts switching the outlets to their start-up
  // states (in a thread of its own: the sequence's delays hold up neither
  // the start nor a stop) and starts the energy thread; false when it had
  // already run.
  bool Init(bool firstStartAfterPowerOn);
  // Ends the start-up switching after its current outlet, stops the energy
  // thread (one last save), then the local subsystem.
  void Terminate();

  // ---- the unit's layout ----
  int GetPlugCount() const;
  int GetPhaseCount() const { return m_config.GetPhaseCount(); }
  int GetBranchCount() const { return static_cast<int>(m_config.GetBranchCount()); }
  int GetOutletCount() const { return static_cast<int>(m_config.GetOutletCount()); }
  // Type code of the outlet's record (0 unspecified, 1 C13, 2 C19,
  // 3 NEMA 5-20R); 0 without a record.
  int GetOutletType(int outlet) const;
  bool IsOutletMetered(int outlet) const;
  bool FindBranchInstruments(int branch, AmbHpiIpduInstrumentsT* out) const;
  bool FindPlugInstruments(AmbHpiIpduInstrumentsT* plug1, AmbHpiIpduInstrumentsT* plug2) const;
  bool GetPhaseInstrumentRanges(int plug, AmbHpiIpduInstrumentsT* p1, AmbHpiIpduInstrumentsT* p2,
                                AmbHpiIpduInstrumentsT* p3) const;
  int GetBranchModuleNumber(int branch) const;
  const AmbIpduConfig& Config() const { return m_config; }
  // Nominal values of the record before the user's settings.
  uint32_t RecordNominalVoltage() const { return m_config.GetNominalVoltage(); }
  uint32_t RecordNominalFrequency() const { return m_config.GetNominalFrequency(); }

  // ---- services for the devices ----
  bool ReadBranchVoltageDetector(int branch, int* value);
  void UpdateLedsForBranch(int branch, int branchState);
  bool WakeEnergyAccumulation();
  void RegisterOutlet(const std::shared_ptr<cAmbOutlet>& outlet);
  std::shared_ptr<cAmbOutlet> FindOutlet(int number) const;

 private:
  std::shared_ptr<cAmbOutletModuleDevice> FindModule(int bus, int index) const;
  int PutOutletsToInitialState(bool firstStart);
  // Sleeps `ms` unless a stop comes first; false on a stop.
  bool StartupPause(uint32_t ms);
  void StartEnergyThread();
  void EnergyAccumulatingThread();

  bool m_HaveConfiguration = false;
  bool m_initialised = false;
  AmbIpduConfig m_config;
  std::vector<std::shared_ptr<cAmbOutletModuleDevice>> m_outletModules;
  std::shared_ptr<cAmbInletModuleDevice> m_inletModules[2];
  std::map<int, std::shared_ptr<cAmbOutlet>> m_outletMap;
  std::thread m_startupThread;
  std::mutex m_startupMutex;
  std::condition_variable m_startupWake;
  bool m_startupStop = false;
  std::thread m_energyThread;
  std::mutex m_energyMutex;
  std::mutex m_energyWakeMutex;
  condition_variable_with_handler m_energyCondition;
  std::atomic<bool> m_energyRunning{false};
  bool m_energyStop = false;
};

// The controller's one inlet/outlet subsystem.
cAmbInletOutletSubsystem& AmbInletOutletSubsystem();
