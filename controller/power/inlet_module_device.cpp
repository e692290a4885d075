/*
 * Brings up one inlet module and answers its measurements. Init registers the I2C expanders,
 * restores saved energy counts, creates a meter per plug and then builds the numbered signals that
 * sit on top of them. GetMeasurement turns a plug and phase into a meter register, and for energy
 * it adds the count it reads to a running total in m_energy. Those totals are atomics indexed by
 * plug and chip phase; UpdateEnergiesInConfiguration writes them out under the keys Init reads
 * them back from. Init has to run before the other methods can give useful results.
 */
#include "controller/power/inlet_module_device.h"

#include <libintl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/eal_log.h"
#include "controller/config/config_store.h"
#include "controller/core/hw/eeprom_24lc256.h"
#include "controller/core/hw/hw_led.h"
#include "controller/core/hw/hw_smbus.h"
#include "controller/core/inventory/idr_inventory.h"
#include "controller/power/inlet_outlet_subsystem.h"
#include "controller/power/inlet_signals.h"
#include "controller/power/power_sensor_record.h"

using amb::power::MeasurementShape;

namespace {

// The unit EEPROM from offset 0, one per process.
cHpiIdrEepromProvider& UnitEepromProvider() {
  static cHpiIdrEepromProvider provider(6, 0x50, 0, 32768);
  return provider;
}

// One kind of measurement, with the numbers its signals get. `offset` is added to the phase's
// base; a plug signal uses `plugNumber` as it stands for plug 1 and 10 more for plug 2, so Voltage
// RMS is 80 or 90.
struct PhaseRow {
  int kind;
  int offset;  // from the phase's base number
  int plugNumber;  // plug sensor number for plug 1 (-1: none)
  const char* name;
};
constexpr PhaseRow kPhaseRows[] = {
    {cAmbInletModuleDevice::kVoltage, 0, 80, "Voltage RMS"},
    {cAmbInletModuleDevice::kCurrent, 1, 81, "Current RMS"},
    {cAmbInletModuleDevice::kActivePower, 2, 82, "Active Power"},
    {cAmbInletModuleDevice::kApparentPower, 3, 83, "Apparent Power"},
    {cAmbInletModuleDevice::kPowerFactor, 4, 84, "Power Factor"},
    {cAmbInletModuleDevice::kActiveEnergy, 5, 85, "Active Energy"},
    {cAmbInletModuleDevice::kCurrentImbalance, 6, -1, "Current Imbalance"},
    {cAmbInletModuleDevice::kFrequency, 7, 87, "Frequency"},
};

// x: the largest power (kW) of one phase, or of the plug.
MeasurementShape ShapeOf(int kind, double v, double f, double imax, double x, bool plug, int phases) {
  const double n = plug ? phases : 1;
  switch (kind) {
    case cAmbInletModuleDevice::kVoltage:
      return {SAHPI_VOLTAGE, SAHPI_SU_VOLTS, SAHPI_SU_UNSPECIFIED, SAHPI_SMUU_NONE, true, 0, 1.5 * v, false, 1, 0, false};
    case cAmbInletModuleDevice::kCurrent:
      return {SAHPI_CURRENT, SAHPI_SU_AMPS, SAHPI_SU_UNSPECIFIED, SAHPI_SMUU_NONE, true, 0, 2 * imax * n, false, 0.01,
              0, false};
    case cAmbInletModuleDevice::kActivePower:
      return {SAHPI_OTHER_UNITS_BASED_SENSOR, SAHPI_SU_WATTS, SAHPI_SU_UNSPECIFIED, SAHPI_SMUU_NONE, true, -n * x,
              n * x, true, 0.001, 3, false};
    case cAmbInletModuleDevice::kApparentPower:
      return {SAHPI_OTHER_UNITS_BASED_SENSOR, SAHPI_SU_VA, SAHPI_SU_UNSPECIFIED, SAHPI_SMUU_NONE, true, 0, n * x, false,
              0.001, 3, false};
    case cAmbInletModuleDevice::kPowerFactor:
      return {SAHPI_OTHER_UNITS_BASED_SENSOR, SAHPI_SU_UNSPECIFIED, SAHPI_SU_UNSPECIFIED, SAHPI_SMUU_NONE, true, -1, 1,
              false, 0.01, 0, false};
    // Energy keeps growing, so it is the one shape with false and a 0 to 0 range where the others
    // give true and real limits.
    case cAmbInletModuleDevice::kActiveEnergy:
      return {SAHPI_OTHER_UNITS_BASED_SENSOR, SAHPI_SU_WATTS, SAHPI_SU_HOUR, SAHPI_SMUU_BASIC_TIMES_MODIFIER, false, 0,
              0, false, 0.001, 3, false};
    case cAmbInletModuleDevice::kCurrentImbalance:
      return {SAHPI_OTHER_UNITS_BASED_SENSOR, SAHPI_SU_UNSPECIFIED, SAHPI_SU_UNSPECIFIED, SAHPI_SMUU_NONE, true, -100,
              200, false, 0.1, 0, true};
    default:  // frequency
      return {SAHPI_OTHER_UNITS_BASED_SENSOR, SAHPI_SU_HZ, SAHPI_SU_UNSPECIFIED, SAHPI_SMUU_NONE, true, 0, f + 20,
              false, 0.1, 0, false};
  }
}

// Register parameter indexes of chip phase c (1..3) by kind.
int PhaseRegister(int kind, int c) {
  switch (kind) {
    case cAmbInletModuleDevice::kVoltage: return cAmbADE7868::kAVRMS + 2 * (c - 1);
    case cAmbInletModuleDevice::kCurrent: return cAmbADE7868::kAIRMS + 2 * (c - 1);
    case cAmbInletModuleDevice::kActivePower: return cAmbADE7868::kAWATT + (c - 1);
    case cAmbInletModuleDevice::kApparentPower: return cAmbADE7868::kAVA + (c - 1);
    case cAmbInletModuleDevice::kPowerFactor: return cAmbADE7868::kANGLE0 + (c - 1);
    case cAmbInletModuleDevice::kActiveEnergy: return cAmbADE7868::kAWATTHR + (c - 1);
    default: return -1;
  }
}

}  // namespace

// Does no hardware access and builds no signals; that is left to Init.
cAmbInletModuleDevice::cAmbInletModuleDevice(cAmbInletOutletSubsystem* subsystem, int inletIndex,
                                             AmbIpduConfig* config)
    : cAmbLocalDevice(subsystem), m_subsystem(subsystem), m_inlet(inletIndex), m_config(config) {
  for (auto& e : m_energy) e = 0;
}

cAmbInletModuleDevice::~cAmbInletModuleDevice() {
  eal_log(4, "Destructor for Inlet Module device %d(%p)\n", static_cast<int>(ResourceId), static_cast<void*>(this));
}

// Order matters here: calibration has to be loaded before the meters are made, and the meters'
// signals need the nominal voltage and frequency worked out in between. Most hardware failures are
// logged and skipped, so a module can come up with part of its signals.
void cAmbInletModuleDevice::Init() {
  if (m_inlet == 0) {
    eal_log(4, "cAmbInletModuleDevice::cAmbInletModuleDevice: trying to load configuration from EEPROM\n");
    cHpiIdrEepromProvider& eeprom = UnitEepromProvider();
    uint8_t byte = 0;
    uint32_t count = 0;
    // A one-byte read tests whether the EEPROM answers before the inventory and calibration are
    // built on it.
    if (eeprom.Accessor() != nullptr && eeprom.Accessor()->ReadDeviceBuffer(&byte, eeprom.BaseOffset(), 1, &count)) {
      Inventory = std::make_shared<cHpiIdrFruInfo>(&eeprom, ResourceId, true);
      if (m_calibration.Load(&eeprom))
        eal_log(4, "cAmbInletModuleDevice::Init: Calibration loaded\n");
      else
        eal_log(2, "cAmbInletModuleDevice::Init: Calibration data hasn't been loaded\n");
    } else {
      // Marks the shared provider as empty when the EEPROM does not answer.
      eeprom.SetSize(0);
    }
    m_bus = 1;
    m_muxIndex = 0;
  } else {
    // The second inlet's bus and multiplexer index come from the configuration, while the first
    // inlet's are fixed.
    m_bus = m_config->GetInlet2Bus();
    m_muxIndex = m_config->GetInlet2Index();
  }
  m_voltageDetection = m_config->HasInletVoltageDetection(m_inlet);
  const int mux = 0x70 + m_muxIndex;
  // 0 means success. A failed registration is logged and Init carries on.
  if (RegisterI2CDeviceDriver(m_bus, mux, "pca9548") == 0)
    eal_log(4, "cAmbInletModuleDevice::Init: mux registered at %d:%d\n", m_bus, mux);
  else
    eal_log(1, "cAmbInletModuleDevice::Init: failed to register mux %d:%d\n", m_bus, mux);
  AmbInletModuleI2CAddresses own{};
  TranslateInletModuleI2CAddresses(m_bus, m_muxIndex, &own);
  if (m_voltageDetection) {
    if (RegisterI2CDeviceDriver(m_bus, 0x18 + m_muxIndex, "pca9557") == 0)
      eal_log(4, "cAmbInletModuleDevice::Init: voltage_pres GPIO (PCA9557) registered at  %d:%d\n", m_bus,
              0x18 + m_muxIndex);
    else
      eal_log(1, "cAmbInletModuleDevice::Init: failed to register voltage_pres GPIO (PCA9557) %d:%d\n", m_bus,
              0x18 + m_muxIndex);
  }
  const bool twoInlets = m_config->HasSecondInlet();
  RptEntry.ResourceEntity.Entry[0].EntityType = amb::power::kEntInletModule;
  RptEntry.ResourceEntity.Entry[0].EntityLocation = static_cast<SaHpiEntityLocationT>(m_inlet);
  RptEntry.ResourceEntity.Entry[1].EntityType = SAHPI_ENT_ROOT;
  RptEntry.ResourceCapabilities = SAHPI_CAPABILITY_RESOURCE | SAHPI_CAPABILITY_CONTROL |
                                  SAHPI_CAPABILITY_INVENTORY_DATA | SAHPI_CAPABILITY_RDR | SAHPI_CAPABILITY_SENSOR;
  RptEntry.ResourceInfo.FirmwareMajorRev = 1;
  RptEntry.ResourceInfo.FirmwareMinorRev = 1;
  char tag[64];
  // The tag is numbered, from 1, only when there are two inlets to tell apart.
  if (twoInlets)
    snprintf(tag, sizeof tag, gettext("InletModule%d"), m_inlet + 1);
  else
    snprintf(tag, sizeof tag, "%s", gettext("InletModule"));
  AmbSetTextBuffer(RptEntry.ResourceTag, tag);

  double v = 0, f = 0;
  {
    // The lock covers the reads of g_AmbConfig. What is needed later is copied into v, f and
    // m_energy, so the meters are set up without holding it.
    std::lock_guard<std::recursive_mutex> g(cAmbConfig::Mutex());
    const cAmbIpduParametersConfig& user = g_AmbConfig.IpduParameters;
    // A user setting of 0 counts as not set and falls back to the model's nominal value.
    v = user.NominalVoltage != 0 ? user.NominalVoltage : m_config->GetNominalVoltage();
    f = user.Frequency != 0 ? user.Frequency : m_config->GetNominalFrequency();
    // The prefix ties saved energies to the module's place on the bus. Bus 1 with multiplexer 0
    // gives "1_0_", and "1_0_4" is plug 2, chip phase 2. Changing this format would orphan the
    // counts already saved.
    m_keyPrefix = std::to_string(m_bus) + "_" + std::to_string(m_muxIndex) + "_";
    const auto& map = g_AmbConfig.AccumulatedEnergies.Map;
    for (int i = 0; i < 6; ++i) {
      auto it = map.find(m_keyPrefix + std::to_string(i));
      if (it == map.end()) continue;
      char* end = nullptr;
      // strtoll sets errno on overflow but never clears it, so an older error would otherwise look
      // like a bad number.
      errno = 0;
      const long long count = strtoll(it->second.c_str(), &end, 10);
      // Refuses text without digits, text with trailing characters such as "12x", and numbers
      // beyond 64 bits. The total then stays at the constructor's 0.
      if (end == it->second.c_str() || *end != '\0' || errno != 0)
        eal_log(2, "cAmbInletModuleDevice::Init: stored energy of %s is no number, starting from 0\n",
                (m_keyPrefix + std::to_string(i)).c_str());
      else
        m_energy[i] = count;
    }
  }
  AmbInletModuleI2CAddresses meters{};
  TranslateInletModuleI2CAddresses(1, 0, &meters);
  const double imax = m_config->GetMaxCurrent();
  const int phases = m_config->GetPhaseCount();

  if (m_config->IsInletMetered(m_inlet)) {
    m_meters[0].reset();
    m_meters[1].reset();
    std::vector<int> plugs;
    // Fills the slot of `plug` (1 or 2) with the meter on `channel`. Without a usable bus number
    // the slot stays empty, and GetMeasurement then returns false for that plug although its
    // signals are still created.
    auto makeMeter = [&](int channel, int plug) {
      const int bus = meters.meter_buses[channel];
      if (bus <= 0 || bus == 255) return;
      AmbAde7868Parameters p;
      // Needed before the calibration overlay, which leaves p untouched when the channel has no
      // entry; the meter then runs on these defaults.
      p.SetDefaults();
      if (!m_calibration.GetChannelCalibration(p, channel))
        eal_log(1, "cAmbInletModuleDevice::Init: failed to load calibration data for channel %d\n", channel);
      m_meters[plug - 1] = std::make_shared<cAmbADE7868>(bus, 0x38, p);
    };
    if (m_config->HasInletSecondPlug()) {
      if (m_inlet == 1) {
        eal_log(1,
                "cAmbInletModuleDevice::Init(): There is should be only one inlet when the fisrst one has two plugs\n");
        // Leaves Init altogether, so this device gets no breaker signals either.
        return;
      }
      makeMeter(0, 1);
      makeMeter(1, 2);
      plugs = {1, 2};
    } else {
      const int plug = m_config->GetInletPlug(m_inlet);
      makeMeter(m_config->GetInletMuxChannel(m_inlet), plug);
      plugs = {plug};
    }
    for (int plug : plugs) AddPlugSignals(plug, phases, v, f, imax);
  }

  // With two single-plug inlets each device takes the branches of its own plug. In other layouts
  // the device takes them all.
  const bool onlyOwnPlug = twoInlets && !m_config->HasInletSecondPlug();
  for (const AmbIpduBranch& b : m_config->Branches()) {
    if (onlyOwnPlug && b.plug != m_config->GetInletPlug(m_inlet)) continue;
    if (b.number > 16) {
      eal_log(1, "cAmbInletModuleDevice::Init: too big Brnach# %d, max=%d\n", b.number, 16);
      continue;
    }
    if (!m_voltageDetection) continue;
    // Channels 0 to 7 count from the first input base and 8 upwards from the second: channel 10 is
    // input_base2 + 2. A base of -1 means there are no such inputs.
    const int base = b.gpio_channel < 8 ? meters.input_base1 : meters.input_base2;
    if (base == -1) {
      eal_log(2, "cAmbInletModuleDevice::Init: Voltage detection supported for inlet, but related branch %d doesn't\n",
              b.number);
      continue;
    }
    const int gpio = base + (b.gpio_channel < 8 ? b.gpio_channel : b.gpio_channel - 8);
    std::shared_ptr<GpioHwAccessor> line;
    // Branches wired to the same GPIO share one accessor, so the line is created and configured
    // once.
    for (const auto& l : m_branchLines)
      if (l && l->Number() == gpio) line = l;
    if (!line) {
      line = std::make_shared<GpioHwAccessor>(gpio);
      line->GpioConfig(true);
      // Set only for a newly created line, so a phase ends up with the line created last among its
      // branches.
      m_phaseLines[b.phase] = line;
    }
    m_branchLines[b.number - 1] = line;
    auto breaker = std::make_shared<cAmbCircuitBreakerStateSignal>(this, b.plug, b.phase, b.number);
    // Branch 3 gets number 301. Starting at 101, these stay clear of the phase numbers (10 to 68)
    // and the plug numbers (80 to 97).
    AddSignalWithNumber(breaker, 100u * b.number + 1u);
    m_signals.push_back(breaker);
  }
}

// Creates the plug signals first so that phase signals can join them as they are made, but
// registers them last, once their members are complete. Plug letters appear in names only when the
// subsystem has more than one plug.
void cAmbInletModuleDevice::AddPlugSignals(int plug, int phaseCount, double v, double f, double imax) {
  const bool onePlug = m_subsystem->GetPlugCount() == 1;
  const char* letter = onePlug ? "" : plug == 1 ? "A" : "B";
  const char* suffix = onePlug ? "" : plug == 1 ? " A" : " B";
  // Largest power of one phase in kW, from 1.5 times the voltage and twice the current: 230 V and
  // 32 A give 345 * 64 / 1000 = 22.08.
  const double x = 1.5 * v * 2 * imax / 1000;
  const SaHpiSensorThresholdsT volts = amb::power::VoltageThresholds(v);
  const SaHpiSensorThresholdsT amps = amb::power::CurrentThresholds(imax);
  const SaHpiSensorThresholdsT hertz = amb::power::FrequencyThresholds(f);
  AddSignalWithNumber(std::make_shared<cAmbInletEnergyResetSignal>(this, plug, suffix), plug == 1 ? 1 : 3);
  std::vector<std::pair<uint32_t, std::shared_ptr<cAmbInletPlugAggregatedSignal>>> plugSignals;
  for (const PhaseRow& row : kPhaseRows) {
    if (row.plugNumber < 0) continue;
    // Points at locals of this call, so the pointer is valid only until the method returns. Kinds
    // without default thresholds pass null.
    const SaHpiSensorThresholdsT* defaults = row.kind == kVoltage ? &volts : row.kind == kFrequency ? &hertz : nullptr;
    auto s = std::make_shared<cAmbInletPlugAggregatedSignal>(this, plug, row.kind,
                                                             ShapeOf(row.kind, v, f, imax, x, true, phaseCount),
                                                             defaults);
    char name[128];
    snprintf(name, sizeof name, gettext("Plug%s: %s"), suffix, gettext(row.name));
    s->SetName(name);
    plugSignals.emplace_back(static_cast<uint32_t>(row.plugNumber + (plug == 2 ? 10 : 0)), s);
  }
  for (int p = 1; p <= 3; ++p) {
    if (p > phaseCount) continue;
    if (m_inlet == 1 && !m_config->HasSecondInlet()) continue;
    // Plug 1 uses bases 10, 20 and 30 and plug 2 uses 40, 50 and 60, so the frequency of plug 2,
    // phase 3 is 60 + 7 = 67. Each base leaves room for ten numbers.
    const uint32_t b = 10u + 10u * (p - 1) + (plug == 2 ? 30u : 0u);
    for (const PhaseRow& row : kPhaseRows) {
      // Imbalance is offered only on a three-phase inlet.
      if (row.kind == kCurrentImbalance && phaseCount != 3) continue;
      const SaHpiSensorThresholdsT* defaults =
          row.kind == kVoltage ? &volts : row.kind == kCurrent ? &amps : row.kind == kFrequency ? &hertz : nullptr;
      auto s = std::make_shared<cAmbInletEnergyMeterSignal>(this, plug, p, row.kind,
                                                            ShapeOf(row.kind, v, f, imax, x, false, phaseCount),
                                                            defaults);
      char name[128];
      snprintf(name, sizeof name, gettext("Phase %s%d: %s"), letter, p, gettext(row.name));
      s->SetName(name);
      AddSignalWithNumber(s, b + static_cast<uint32_t>(row.offset));
      m_signals.push_back(s);
      for (auto& [number, aggregate] : plugSignals) {
        const int k = aggregate->Kind();
        // Plug signals of these five kinds take the phase signals of their own kind. Those for
        // voltage and power factor are instead given each phase signal, whatever its kind, through
        // AddByKind.
        const bool summed = (k == kCurrent && row.kind == kCurrent) || (k == kActivePower && row.kind == kActivePower) ||
                            (k == kApparentPower && row.kind == kApparentPower) ||
                            (k == kActiveEnergy && row.kind == kActiveEnergy) ||
                            (k == kFrequency && row.kind == kFrequency);
        if (summed) aggregate->AddMember(s);
        if (k == kVoltage || k == kPowerFactor) aggregate->AddByKind(s);
      }
    }
    auto status = std::make_shared<cAmbPhaseVoltagePresentDetectorFaultSignal>(this, plug, p, letter);
    // Offset 8 is the first one after the rows of kPhaseRows, which use 0 to 7. A new row must not
    // take it.
    AddSignalWithNumber(status, b + 8);
    m_signals.push_back(status);
  }
  for (auto& [number, aggregate] : plugSignals) {
    AddSignalWithNumber(aggregate, number);
    m_signals.push_back(aggregate);
  }
}

// Returns false for an unmetered inlet, a plug or phase out of range, or a plug without a meter.
// `phase` is the inlet's phase; the configuration maps it to the chip phase c that is actually
// wired to it, and registers and energy totals go by c.
bool cAmbInletModuleDevice::GetMeasurement(int kind, int plug, int phase, double* value) {
  if (!m_config->IsInletMetered(m_inlet) || (plug != 1 && plug != 2) || value == nullptr) return false;
  // Frequency may be asked for the plug as a whole, as phase 0, and is then read through phase 1.
  if (phase == 0 && kind == kFrequency) phase = 1;
  if (phase < 1 || phase > 3) return false;
  const int c = m_config->GetInletPhaseOrder(plug, phase);
  if (c < 1 || c > 3) return false;
  const std::shared_ptr<cAmbADE7868>& meter = m_meters[plug - 1];
  if (!meter) return false;
  switch (kind) {
    case kVoltage: return meter->GetVoltageRms(PhaseRegister(kind, c), value);
    case kCurrent: return meter->GetCurrentRms(PhaseRegister(kind, c), value);
    case kPowerFactor: return meter->GetPowerFactor(PhaseRegister(kind, c), value);
    case kApparentPower: return meter->GetApparentPower(PhaseRegister(kind, c), value);
    case kActivePower: return meter->GetActivePower(PhaseRegister(kind, c), value);
    case kFrequency: return meter->GetFrequency(value);
    case kCurrentImbalance: return meter->GetCurrentImbalance(c, value);
    case kActiveEnergy: {
      int32_t count = 0;
      // The count read is treated as the energy since the previous read, so reading this register
      // elsewhere would take counts away from the total.
      if (!meter->ReadParameter(PhaseRegister(kind, c), &count)) return false;
      // Slots 0 to 2 belong to plug 1 and 3 to 5 to plug 2: plug 2 with c = 3 uses slot 5.
      std::atomic<int64_t>& acc = m_energy[(plug == 1 ? 0 : 3) + c - 1];
      // fetch_add returns the total before the addition, so adding count again gives this call's
      // own result even if another thread adds in between.
      const int64_t total = acc.fetch_add(count) + count;
      *value = meter->EnergyToKwh(total);
      return true;
    }
    default: return false;
  }
}

// Reads the meter first so that counts still waiting in it are not carried into the new total. If
// a phase cannot be read, nothing is zeroed. The final result is that of the wake call, by which
// time the totals are already 0.
bool cAmbInletModuleDevice::ResetPlugEnergies(int plug) {
  double ignored = 0;
  for (int p = 1; p <= 3; ++p)
    if (!GetMeasurement(kActiveEnergy, plug, p, &ignored)) return false;
  const int first = plug == 1 ? 0 : 3;
  for (int i = first; i < first + 3; ++i) m_energy[i] = 0;
  return m_subsystem->WakeEnergyAccumulation();
}

// False also covers a branch for which Init set up no line; `value` is then not written.
bool cAmbInletModuleDevice::GetBranchVoltagePresent(int branch, int* value) {
  if (branch < 1 || branch > 16 || !m_branchLines[branch - 1]) return false;
  return m_branchLines[branch - 1]->GpioGet(value);
}

bool cAmbInletModuleDevice::GetPhaseVoltagePresent(int phase, int* value) {
  auto it = m_phaseLines.find(phase);
  // The lookup is tested first, so a phase without a line gives false instead of following an end
  // iterator.
  return it != m_phaseLines.end() && it->second->GpioGet(value);
}

// Stores raw counts, not kWh, as decimal text that Init can parse back. Other keys in the map are
// left alone. Each total is loaded atomically by itself, so the six are not one common snapshot.
void cAmbInletModuleDevice::UpdateEnergiesInConfiguration(std::map<std::string, std::string>& energies) {
  eal_log(8, "UpdateEnergiesInConfiguration: InletModuleDevice, id=%d\n", m_inlet);
  for (int i = 0; i < 6; ++i) energies[m_keyPrefix + std::to_string(i)] = std::to_string(m_energy[i].load());
}

// Covers the signals collected in m_signals, so it has an effect only after Init. The energy reset
// signal is not among them.
void cAmbInletModuleDevice::SetDefaultPollingIntervals() {
  for (auto& s : m_signals) s->SetDefaultPollingInterval(amb::power::kPollingMs);
}
