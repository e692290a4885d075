#include "controller/power/ipdu_config.h"

#include <string>

#include "common/eal_log.h"
#include "controller/power/oem_record.h"

namespace {

constexpr uint8_t kPhaseOrders[8][3] = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1},
                                        {3, 1, 2}, {3, 2, 1}, {0, 0, 0}, {0, 0, 0}};

void SetPhaseOrder(uint8_t* order, int code) {
  for (int i = 0; i < 3; ++i) order[i] = kPhaseOrders[code & 7][i];
}

uint8_t TwoOrOne(uint8_t byte, int bit) { return (byte >> bit) & 1 ? 2 : 1; }
bool Bit(uint8_t byte, int bit) { return (byte >> bit) & 1; }
const char* YesNo(bool b) { return b ? "Yes" : "No"; }

template <typename List>
std::string NumberList(const List& numbers) {
  std::string s;
  for (int n : numbers) s += std::to_string(n) + ",";
  return s;
}

}  // namespace

AmbIpduConfig::AmbIpduConfig(cHpiIdrProvider* provider) { Load(provider); }

bool AmbIpduConfig::Load(cHpiIdrProvider* provider) {
  if (m_Loaded) return false;
  // Parsed into a fresh object and taken over only when complete, so that a
  // failed load never leaves half a configuration behind.
  AmbIpduConfig fresh;
  uint8_t version = 0;
  if (!ReadOemRecord(provider, kAmbOemIpduConfig, fresh.m_RawData, version) || version != 1) return false;
  if (!fresh.Parse()) return false;
  fresh.m_Loaded = true;
  *this = std::move(fresh);
  return true;
}

AmbIpduOutletModule* AmbIpduConfig::ModuleFor(int bus, int index) {
  if (!m_ModuleKeys.count({bus, index})) {
    if (m_Modules.size() >= kMaxOutletModules) return nullptr;
    m_ModuleKeys.insert({bus, index});
    m_Modules.emplace_back(bus, index);
  }
  for (auto& m : m_Modules)
    if (m.bus == bus && m.index == index) return &m;
  return nullptr;
}

bool AmbIpduConfig::Parse() {
  const std::vector<uint8_t>& d = m_RawData;
  const size_t len = d.size();
  if (len < 13) {
    eal_log(1, "AmbIpduConfig::AmbIpduConfig: Wrong length, len=%d\n", static_cast<int>(len));
    return false;
  }
  m_PhaseCount = static_cast<uint8_t>(((d[0] >> 6) + 1) & 3);
  m_PowerOnLedGreen = Bit(d[0], 5);
  m_Inlet1Plug = TwoOrOne(d[0], 4);
  m_Inlet1MuxChannel = Bit(d[0], 3);
  SetPhaseOrder(m_Inlet1PhaseOrder, d[0] & 7);
  m_Inlet1Metering = Bit(d[1], 7);
  m_Inlet1RelayControl = Bit(d[1], 6);
  m_Inlet1VoltageDetection = Bit(d[1], 5);
  m_Inlet1SecondPlug = Bit(d[1], 4);
  m_Inlet2Bus = TwoOrOne(d[1], 3);
  m_Inlet2Index = d[1] & 7;
  m_Inlet2Metering = Bit(d[2], 7);
  m_Inlet2RelayControl = Bit(d[2], 6);
  m_Inlet2VoltageDetection = Bit(d[2], 5);
  m_Inlet2Plug = Bit(d[2], 4) ? 2 : 1;
  m_Inlet2MuxChannel = Bit(d[2], 4) ? 1 : 0;
  SetPhaseOrder(m_Inlet2PhaseOrder, d[2] & 7);
  m_MaxCurrent = d[3];
  m_NominalVoltage = static_cast<uint16_t>(d[4] | d[5] << 8);
  m_NominalFrequency = d[8];
  m_Rcm1Present = Bit(d[9], 7);
  m_Rcm1Bus = TwoOrOne(d[9], 3);
  m_Rcm1Index = d[9] & 7;
  m_Rcm2Present = Bit(d[10], 7);
  m_Rcm2Bus = TwoOrOne(d[10], 3);
  m_Rcm2Index = d[10] & 7;

  const int m = d[11];
  if (len < 13 + 5 * static_cast<size_t>(m)) {
    eal_log(1, "AmbIpduConfig::AmbIpduConfig: Wrong length, M=%d, len=%d\n", m, static_cast<int>(len));
    return false;
  }
  for (int i = 0; i < m; ++i) {
    const uint8_t* e = &d[12 + 5 * i];
    AmbIpduBranch b{};
    b.number = e[0];
    b.bus = TwoOrOne(e[1], 7);
    b.module = (e[1] >> 4) & 7;
    b.slot = e[1] & 0x0F;
    b.plug = TwoOrOne(e[2], 7);
    b.phase = static_cast<uint8_t>((((e[2] >> 5) & 3) + 1) & 3);
    b.gpio_channel = e[2] & 0x0F;
    b.metering = Bit(e[3], 7);
    b.circuit_breaker = Bit(e[3], 6);
    b.rated_current = e[4];
    if (b.number == 0) {  // branch outlets are numbered from 20 (b - 1)
      eal_log(1, "AmbIpduConfig::Load: branch 0, entry skipped\n");
      continue;
    }
    AmbIpduOutletModule* module = ModuleFor(b.bus, b.module);
    if (!module) {
      eal_log(1, "AmbIpduConfig::Load: outlet module %d:%d exceeds 8 modules, entry skipped\n", b.bus, b.module);
      continue;
    }
    m_Branches.push_back(b);
    module->branch_numbers.push_back(b.number);
    module->branches.push_back(b);
    eal_log(4, "AmbIpduConfig::Load: add branch %d for module %d\n", b.number, b.module);
  }

  const size_t base = 12 + 5 * static_cast<size_t>(m);
  const int n = d[base];
  if (len < 13 + 5 * static_cast<size_t>(m) + 4 * static_cast<size_t>(n)) {
    eal_log(1, "AmbIpduConfig::AmbIpduConfig: Wrong length, N=%d, len=%d\n", n, static_cast<int>(len));
    return false;
  }
  for (int i = 0; i < n; ++i) {
    const uint8_t* e = &d[base + 1 + 4 * i];
    AmbIpduOutlet o{};
    o.number = e[0];
    o.bus = TwoOrOne(e[1], 7);
    o.module = (e[1] >> 4) & 7;
    o.slot = e[1] & 0x0F;
    o.branch = e[2];
    o.metering = Bit(e[3], 7);
    o.relay = Bit(e[3], 6);
    o.led = Bit(e[3], 5);
    o.type = e[3] & 0x0F;
    if (o.number == 0 || o.number > kMaxOutlet) {
      eal_log(1, "AmbIpduConfig::Load: outlet %d out of range, entry skipped\n", o.number);
      continue;
    }
    AmbIpduOutletModule* module = ModuleFor(o.bus, o.module);
    if (!module) {
      eal_log(1, "AmbIpduConfig::Load: outlet module %d:%d exceeds 8 modules, entry skipped\n", o.bus, o.module);
      continue;
    }
    m_Outlets.push_back(o);
    module->outlet_numbers.push_back(o.number);
    module->outlets.push_back(o);
  }
  return true;
}

bool AmbIpduConfig::IsInletMetered(int inlet) const {
  return inlet == 0 ? m_Inlet1Metering : inlet == 1 ? m_Inlet2Metering : false;
}

bool AmbIpduConfig::HasInletRelayControl(int inlet) const {
  return inlet == 0 ? m_Inlet1RelayControl : inlet == 1 ? m_Inlet2RelayControl : false;
}

bool AmbIpduConfig::HasInletVoltageDetection(int inlet) const {
  return inlet == 0 ? m_Inlet1VoltageDetection : inlet == 1 ? m_Inlet2VoltageDetection : false;
}

bool AmbIpduConfig::HasInletPhase(int inlet, int phase) const {
  if (phase < 1 || phase > 3) return false;
  if (inlet != 0 && !(inlet == 1 && m_Inlet2Index != 0)) return false;
  return phase <= m_PhaseCount;
}

int AmbIpduConfig::GetInletPhaseOrder(int inlet_number, int position) const {
  if (position < 1 || position > 3) return 0;
  if (inlet_number == 1) return m_Inlet1PhaseOrder[position - 1];
  if (inlet_number == 2) return m_Inlet2PhaseOrder[position - 1];
  return 0;
}

int AmbIpduConfig::GetInletPlug(int inlet) const {
  return inlet == 0 ? m_Inlet1Plug : inlet == 1 ? m_Inlet2Plug : 0;
}

int AmbIpduConfig::GetInletByPlug(int plug) const {
  if (plug != 1 && plug != 2) return -1;
  if (m_Inlet1SecondPlug) return 0;
  if (plug == m_Inlet1Plug) return 0;
  if (m_Inlet2Index != 0 && plug == m_Inlet2Plug) return 1;
  return -1;
}

bool AmbIpduConfig::FindBranch(int number, int* bus, int* module, int* slot) const {
  for (const auto& b : m_Branches) {
    if (b.number != number) continue;
    if (bus) *bus = b.bus;
    if (module) *module = b.module;
    if (slot) *slot = b.slot;
    return true;
  }
  return false;
}

bool AmbIpduConfig::GetRcm(int rcm, int* bus, int* index) const {
  const bool present = rcm == 0 ? m_Rcm1Present : rcm == 1 ? m_Rcm2Present : false;
  if (!present) return false;
  *bus = rcm == 0 ? m_Rcm1Bus : m_Rcm2Bus;
  *index = rcm == 0 ? m_Rcm1Index : m_Rcm2Index;
  return true;
}

std::string AmbIpduConfig::OutletTypeName(int code) {
  switch (code) {
    case 0: return "Unspec";
    case 1: return "C13";
    case 2: return "C19";
    case 3: return "NEMA5-20R";
    default: return "Unknwn";
  }
}

void AmbIpduConfig::Dump() const {
  eal_log(4, "------------------------------- iPDU configuration --------------------------------------------------\n");
  eal_log(4, "Common:\n");
  eal_log(4, "  Phases: %d, Power on: %s\n", m_PhaseCount, m_PowerOnLedGreen ? "GREEN" : "RED");
  eal_log(4, "  Nominal Voltage: %dV, Maximum Current: %dA, Nominal Frequency: %dHz\n", m_NominalVoltage, m_MaxCurrent,
          m_NominalFrequency);
  eal_log(4, "Inlet 1:\n");
  eal_log(4, "  Plug: %d, MuxCh: %d, Phases order: %d,%d,%d,\n", m_Inlet1Plug, m_Inlet1MuxChannel,
          m_Inlet1PhaseOrder[0], m_Inlet1PhaseOrder[1], m_Inlet1PhaseOrder[2]);
  eal_log(4, "  Metering: %s, Relay control: %s, Voltage Detection: %s, Second Plug: %s\n", YesNo(m_Inlet1Metering),
          YesNo(m_Inlet1RelayControl), YesNo(m_Inlet1VoltageDetection), YesNo(m_Inlet1SecondPlug));
  eal_log(4, "Inlet 2: %s\n", m_Inlet2Index != 0 ? "" : "ABSENT");
  if (m_Inlet2Index != 0) {
    eal_log(4, "  Plug: %d, MuxCh: %d, Index: %d, Phases order: %d %d %d\n", m_Inlet2Plug, m_Inlet2MuxChannel,
            m_Inlet2Index, m_Inlet2PhaseOrder[0], m_Inlet2PhaseOrder[1], m_Inlet2PhaseOrder[2]);
    eal_log(4, "  Metering: %s, Relay control: %s, Voltage Detection: %s\n", YesNo(m_Inlet2Metering),
            YesNo(m_Inlet2RelayControl), YesNo(m_Inlet2VoltageDetection));
  }
  eal_log(4, "RCM_1: %s\n", m_Rcm1Present ? "" : "ABSENT");
  if (m_Rcm1Present) eal_log(4, "  Bus: %d, Index: %d \n", m_Rcm1Bus, m_Rcm1Index);
  eal_log(4, "RCM_2: %s\n", m_Rcm2Present ? "" : "ABSENT");
  if (m_Rcm2Present) eal_log(4, "  Bus: %d, Index: %d \n", m_Rcm2Bus, m_Rcm2Index);
  eal_log(4, "Outlet modules (%zd):\n", m_Modules.size());
  for (const auto& m : m_Modules)
    eal_log(4, "  Bus: %d, Index: %2d, Branches(%zd): %s Outlets(%zd): %s\n", m.bus, m.index, m.branch_numbers.size(),
            NumberList(m.branch_numbers).c_str(), m.outlet_numbers.size(), NumberList(m.outlet_numbers).c_str());
  eal_log(4, "Branches (%zd):\n", m_Branches.size());
  for (const auto& b : m_Branches)
    eal_log(4,
            "  Number: %2d, Bus: %d, Mdl: %d, Slot: %2d, Plug: %d, Phase: %d, GPIO_ch: %d, Mtr: %s, CBr: %s, "
            "Current:%dA\n",
            b.number, b.bus, b.module, b.slot, b.plug, b.phase, b.gpio_channel, YesNo(b.metering),
            YesNo(b.circuit_breaker), b.rated_current);
  eal_log(4, "Outlets (%zd):\n", m_Outlets.size());
  for (const auto& o : m_Outlets)
    eal_log(4, "  Number: %2d, Bus: %d, Module: %d, Slot: %2d, Branch: %2d, Mtr: %s, Relay: %s, LED: %s, Type: %d(%s)\n",
            o.number, o.bus, o.module, o.slot, o.branch, YesNo(o.metering), YesNo(o.relay), YesNo(o.led), o.type,
            OutletTypeName(o.type).c_str());
  eal_log(4, "-----------------------------------------------------------------------------------------------------\n");
}
