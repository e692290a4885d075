// The iPDU configuration record (the maker's OEM record 0x40 in the unit's
// FRU image): phases, inlets and plugs, residual-current monitors, outlet
// modules, branches and outlets of the unit. Loaded once at start, then only
// read through the accessors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <utility>
#include <vector>

class cHpiIdrProvider;

struct AmbIpduBranch {
  uint8_t number, bus, module, slot, plug, phase, gpio_channel, rated_current, metering, circuit_breaker;
};

struct AmbIpduOutlet {
  uint8_t number, bus, module, slot, branch, type, metering, relay, led;
};

struct AmbIpduOutletModule {
  AmbIpduOutletModule(int bus_, int index_) : bus(bus_), index(index_) {}
  int bus;
  int index;
  std::list<int> branch_numbers;
  std::list<int> outlet_numbers;
  std::list<AmbIpduBranch> branches;
  std::list<AmbIpduOutlet> outlets;
};

class AmbIpduConfig {
 public:
  // Outlet numbers run from 1 to this; at most this many outlet modules.
  static constexpr int kMaxOutlet = 64;
  static constexpr size_t kMaxOutletModules = 8;

  AmbIpduConfig() = default;
  explicit AmbIpduConfig(cHpiIdrProvider* provider);

  // Reads and parses record 0x40; true when it loaded. A failed load leaves
  // the object empty; a loaded object is never loaded again.
  bool Load(cHpiIdrProvider* provider);
  void Dump() const;

  bool IsLoaded() const { return m_Loaded; }
  bool IsInletMetered(int inlet) const;
  bool HasInletRelayControl(int inlet) const;
  bool HasInletVoltageDetection(int inlet) const;
  bool HasInletPhase(int inlet, int phase) const;
  int GetInletPhaseOrder(int inlet_number, int position) const;
  int GetInletPlug(int inlet) const;
  int GetInletByPlug(int plug) const;
  size_t GetBranchCount() const { return m_Branches.size(); }
  size_t GetOutletCount() const { return m_Outlets.size(); }
  bool FindBranch(int number, int* bus, int* module, int* slot) const;
  // A second inlet is configured (nonzero inlet 2 index).
  bool HasSecondInlet() const { return m_Inlet2Index != 0; }
  bool HasInletSecondPlug() const { return m_Inlet1SecondPlug; }
  uint8_t GetInlet2Bus() const { return m_Inlet2Bus; }
  uint8_t GetInlet2Index() const { return m_Inlet2Index; }
  int GetInletMuxChannel(int inlet) const { return inlet == 0 ? m_Inlet1MuxChannel : m_Inlet2MuxChannel; }
  // Residual-current monitor 0 or 1: true with its bus and index when present.
  bool GetRcm(int rcm, int* bus, int* index) const;
  static std::string OutletTypeName(int code);

  uint8_t GetPhaseCount() const { return m_PhaseCount; }
  bool IsPowerOnLedGreen() const { return m_PowerOnLedGreen; }
  uint8_t GetMaxCurrent() const { return m_MaxCurrent; }
  uint16_t GetNominalVoltage() const { return m_NominalVoltage; }
  uint8_t GetNominalFrequency() const { return m_NominalFrequency; }
  const std::vector<AmbIpduBranch>& Branches() const { return m_Branches; }
  const std::vector<AmbIpduOutlet>& Outlets() const { return m_Outlets; }
  const std::list<AmbIpduOutletModule>& OutletModules() const { return m_Modules; }

 private:
  // Decodes `m_RawData`; false (with the reason logged) on a length error.
  bool Parse();
  // The module of (bus, index), made when first named; null when it would
  // be a module beyond the last one allowed.
  AmbIpduOutletModule* ModuleFor(int bus, int index);

  std::vector<uint8_t> m_RawData;
  bool m_Loaded = false;
  std::set<std::pair<int, int>> m_ModuleKeys;
  std::list<AmbIpduOutletModule> m_Modules;
  uint8_t m_PhaseCount = 0;
  uint8_t m_Inlet1Plug = 0, m_Inlet1MuxChannel = 0;
  uint8_t m_Inlet1PhaseOrder[3] = {0, 0, 0};
  uint8_t m_Inlet2Plug = 0, m_Inlet2MuxChannel = 0;
  uint8_t m_Inlet2PhaseOrder[3] = {0, 0, 0};
  uint8_t m_Inlet2Bus = 0, m_Inlet2Index = 0;
  uint8_t m_Rcm1Bus = 0, m_Rcm1Index = 0, m_Rcm2Bus = 0, m_Rcm2Index = 0;
  uint8_t m_MaxCurrent = 0;
  uint16_t m_NominalVoltage = 0;
  uint8_t m_NominalFrequency = 0;
  bool m_Inlet1Metering = false, m_Inlet1RelayControl = false, m_Inlet1VoltageDetection = false,
       m_Inlet1SecondPlug = false;
  bool m_PowerOnLedGreen = false;
  bool m_Inlet2Metering = false, m_Inlet2RelayControl = false, m_Inlet2VoltageDetection = false;
  bool m_Rcm1Present = false, m_Rcm2Present = false;
  std::vector<AmbIpduBranch> m_Branches;
  std::vector<AmbIpduOutlet> m_Outlets;
};
