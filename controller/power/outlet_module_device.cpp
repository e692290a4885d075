/*
 * Builds an outlet module from its configuration entry and publishes its sensors and controls
 * under fixed signal numbers. Init reads calibration from the EEPROM, registers the I2C drivers,
 * then creates the branches and after them the outlets, which reuse the meter channels already
 * made for their slots. Measurements run from a meter chip through a cAmbEnergyMeterChannel to the
 * signals. Each channel also keeps a running energy total, taken from the stored configuration at
 * construction and written back by UpdateEnergiesInConfiguration.
 */
#include "controller/power/outlet_module_device.h"

#include <libintl.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "common/eal_log.h"
#include "controller/config/config_store.h"
#include "controller/core/hw/eeprom_24lc256.h"
#include "controller/core/hw/hw_led.h"
#include "controller/core/hw/hw_smbus.h"
#include "controller/power/inlet_outlet_subsystem.h"
#include "controller/power/outlet.h"
#include "controller/power/outlet_module_signals.h"
#include "controller/power/power_sensor_record.h"

using amb::power::MeasurementShape;

namespace {

constexpr uint32_t kModuleEepromSize = 4096;

// One measurement of a branch or an outlet: the quantity code, the offset of
// its number (branch base + n, outlet 100o + 100 + n) and its name.
struct MeasurementRow {
  int code;
  int branchOffset;
  int outletOffset;
  const char* name;
};
// Voltage of branch 2 has number 20 + 1 = 21, and voltage of outlet 3 has 400 + 12 = 412.
// AddBranch relies on the row with branch offset 10 to place the breaker signal, so that row must
// stay even if others change.
constexpr MeasurementRow kMeasurements[] = {
    {cAmbEnergyMeterChannel::kVoltage, 1, 12, "Voltage RMS"},
    {cAmbEnergyMeterChannel::kCurrent, 2, 13, "Current RMS"},
    {cAmbEnergyMeterChannel::kActivePower, 3, 14, "Active Power"},
    {cAmbEnergyMeterChannel::kApparentPower, 4, 15, "Apparent Power"},
    {cAmbEnergyMeterChannel::kFrequency, 5, 16, "Frequency"},
    {cAmbEnergyMeterChannel::kPowerFactor, 6, 17, "Power Factor"},
    {cAmbEnergyMeterChannel::kActiveEnergy, 7, 18, "Active Energy"},
    {cAmbEnergyMeterChannel::kPeakCurrent, 10, 19, "Peak Current RMS"},
};

// The sensor shape of quantity `code` for rated current r, nominal voltage
// v and frequency f.
MeasurementShape ShapeOf(int code, double r, double v, double f) {
  // Upper power limit in thousands: twice the rated current times 1.5 times the nominal voltage.
  // For 16 A and 230 V this is 2 x 16 x 1.5 x 230 / 1000 = 11.04. Active power ranges from -11.04
  // to 11.04, apparent power from 0.
  const double pm = 2 * r * 1.5 * v / 1000;
  // Active energy has no case of its own, so a new quantity without a case would silently take the
  // energy shape.
  switch (code) {
    case cAmbEnergyMeterChannel::kVoltage:
      return {SAHPI_VOLTAGE, SAHPI_SU_VOLTS, SAHPI_SU_UNSPECIFIED, SAHPI_SMUU_NONE, true, 0, 1.5 * v, false, 1, 0, false};
    case cAmbEnergyMeterChannel::kCurrent:
    case cAmbEnergyMeterChannel::kPeakCurrent:
      return {SAHPI_CURRENT, SAHPI_SU_AMPS, SAHPI_SU_UNSPECIFIED, SAHPI_SMUU_NONE, true, 0, 2 * r, false, 0.01, 0, false};
    case cAmbEnergyMeterChannel::kActivePower:
      return {SAHPI_OTHER_UNITS_BASED_SENSOR, SAHPI_SU_WATTS, SAHPI_SU_UNSPECIFIED, SAHPI_SMUU_NONE, true, -pm, pm,
              true, 0.001, 3, false};
    case cAmbEnergyMeterChannel::kApparentPower:
      return {SAHPI_OTHER_UNITS_BASED_SENSOR, SAHPI_SU_VA, SAHPI_SU_UNSPECIFIED, SAHPI_SMUU_NONE, true, 0, pm, false,
              0.001, 3, false};
    case cAmbEnergyMeterChannel::kFrequency:
      return {SAHPI_OTHER_UNITS_BASED_SENSOR, SAHPI_SU_HZ, SAHPI_SU_UNSPECIFIED, SAHPI_SMUU_NONE, true, 0, f + 20,
              false, 0.1, 0, false};
    case cAmbEnergyMeterChannel::kPowerFactor:
      return {SAHPI_OTHER_UNITS_BASED_SENSOR, SAHPI_SU_UNSPECIFIED, SAHPI_SU_UNSPECIFIED, SAHPI_SMUU_NONE, true, -1, 1,
              false, 0.01, 0, false};
    default:  // active energy: kWh, no range
      return {SAHPI_OTHER_UNITS_BASED_SENSOR, SAHPI_SU_WATTS, SAHPI_SU_HOUR, SAHPI_SMUU_BASIC_TIMES_MODIFIER, false, 0,
              0, false, 0.001, 3, false};
  }
}

// Format and name are translated separately, so each translated format must keep %d before %s.
// Text beyond 255 characters is cut.
std::string Named(const char* format, int number, const char* what) {
  char text[256];
  snprintf(text, sizeof text, gettext(format), number, gettext(what));
  return text;
}

}  // namespace

// ---- meter channel ----

cAmbEnergyMeterChannel::cAmbEnergyMeterChannel(cAmbOutletModuleDevice* device, std::shared_ptr<cAmbADE7953> chip,
                                               int channel, int bus, int index, int slot)
    : m_device(device), m_chip(std::move(chip)), m_channel(channel), m_bus(bus), m_index(index), m_slot(slot) {
  // Bus 3, index 1 and slot 5 give "3_1_5". The stored total is found by this key, so changing its
  // form, or moving a module to another bus or index, detaches the channel from its saved energy.
  m_key = std::to_string(bus) + "_" + std::to_string(index) + "_" + std::to_string(slot);
  std::lock_guard<std::recursive_mutex> g(cAmbConfig::Mutex());
  const auto& map = g_AmbConfig.AccumulatedEnergies.Map;
  auto it = map.find(m_key);
  if (it == map.end()) return;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would make a
  // good number look bad.
  errno = 0;
  const long long v = strtoll(it->second.c_str(), &end, 10);
  // Refuses a text without digits, one with trailing characters such as "12a", and a number too
  // large for the type. A half-read total is never used.
  if (end == it->second.c_str() || *end != '\0' || errno != 0) {
    eal_log(2, "cAmbEnergyMeterChannel: stored energy of %s is no number, starting from 0\n", m_key.c_str());
    return;
  }
  m_energy = v;
}

// Voltage and frequency are read without a channel, as both channels of the chip share them.
// Without a chip every read fails, which is how a channel on an unusable bus behaves.
bool cAmbEnergyMeterChannel::Read(double* value, int code) {
  if (!m_chip || value == nullptr) return false;
  switch (code) {
    case kVoltage: return m_chip->GetVoltageRms(value);
    case kCurrent: return m_chip->GetCurrentRms(m_channel, value);
    case kPowerFactor: return m_chip->GetPowerFactor(m_channel, value);
    case kApparentPower: return m_chip->GetApparentPower(m_channel, value);
    case kActivePower: return m_chip->GetActivePower(m_channel, value);
    case kFrequency: return m_chip->GetFrequency(value);
    case kPeakCurrent: return m_chip->GetPeakCurrent(m_channel, value);
    // Reading energy changes state: the register is taken as the count since the last read and
    // added to the total, so every caller moves the total forward.
    case kActiveEnergy: {
      int32_t count = 0;
      if (!m_chip->ReadParameter(m_channel == 0 ? cAmbADE7953::kAENERGYA : cAmbADE7953::kAENERGYB, &count))
        return false;
      // fetch_add returns the old total, so the count is added once more to get the new one
      // without a second load. A total of 1000 and a count of 25 store and report 1025.
      const int64_t total = m_energy.fetch_add(count) + count;
      *value = m_chip->EnergyToKwh(total);
      return true;
    }
    default: return false;
  }
}

// Reads once first to collect the count still waiting in the chip, then drops it with the total;
// otherwise it would turn up in the new total. If that read fails, nothing is reset. False can
// also come from the wake call, when the total is already 0.
bool cAmbEnergyMeterChannel::ResetEnergy() {
  double ignored = 0;
  if (!Read(&ignored, kActiveEnergy)) return false;
  m_energy = 0;
  return m_device->Subsystem()->WakeEnergyAccumulation();
}

bool cAmbEnergyMeterChannel::ResetPeakCurrent() { return m_chip && m_chip->ResetPeak(m_channel); }

// ---- module ----

cAmbOutletModuleDevice::cAmbOutletModuleDevice(cAmbInletOutletSubsystem* subsystem, int moduleNumber,
                                               AmbIpduConfig* config, int bus, int index,
                                               const AmbIpduOutletModule* entry)
    : cAmbLocalDevice(subsystem),
      m_subsystem(subsystem),
      m_number(moduleNumber),
      m_bus(bus),
      m_index(index),
      m_entry(entry),
      m_config(config) {}

cAmbOutletModuleDevice::~cAmbOutletModuleDevice() {
  eal_log(4, "Destructor for Outlet Module device %d(%p)\n", static_cast<int>(ResourceId), static_cast<void*>(this));
}

// Two neighbouring slots share a chip: slots 0 and 1 use chip 0, slots 4 and 5 use chip 2. The
// first call with a usable bus creates it and later calls return it whatever bus they pass. For
// bus 0, a negative bus or 255 the result is null unless the chip exists. Callers must keep the
// slot below kSlots.
std::shared_ptr<cAmbADE7953> cAmbOutletModuleDevice::ChipFor(int slot, int meterBus) {
  const int k = slot / 2;
  if (!m_chips[k] && meterBus > 0 && meterBus != 255) {
    // Failed calibration is only logged, and the chip is still created with the parameters at
    // hand. Init must therefore set the defaults and load the calibration before the first call.
    if (!m_calibration.GetChannelCalibration(m_parameters[k], k))
      eal_log(1, "cAmbOutletModuleDevice::Init: failed to load calibration data for channel %d\n", k);
    m_chips[k] = std::make_shared<cAmbADE7953>(meterBus, 0x38, m_parameters[k]);
    eal_log(4, "cAmbOutletModuleDevice::Init: creation ADE7953 at bus %d\n", meterBus);
  }
  return m_chips[k];
}

// Signals added here also get the polling interval from SetDefaultPollingIntervals. Controls and
// resets are added directly, as they have no reading to poll.
void cAmbOutletModuleDevice::AddPolled(const std::shared_ptr<cAmbLocalSignal>& signal, uint32_t number) {
  AddSignalWithNumber(signal, number);
  m_polled.push_back(signal);
}

// The order of the steps matters: calibration and parameter defaults come before any chip, nominal
// values before any sensor shape or threshold, and branches before outlets. Hardware that does not
// answer is logged and the remaining steps still run.
void cAmbOutletModuleDevice::Init() {
  RptEntry.ResourceCapabilities = SAHPI_CAPABILITY_RESOURCE | SAHPI_CAPABILITY_CONTROL |
                                  SAHPI_CAPABILITY_INVENTORY_DATA | SAHPI_CAPABILITY_RDR | SAHPI_CAPABILITY_SENSOR;
  RptEntry.ResourceEntity.Entry[0].EntityType = amb::power::kEntOutletModule;
  RptEntry.ResourceEntity.Entry[0].EntityLocation = static_cast<SaHpiEntityLocationT>(m_number);
  RptEntry.ResourceEntity.Entry[1].EntityType = SAHPI_ENT_ROOT;
  RptEntry.ResourceInfo.FirmwareMajorRev = 1;
  RptEntry.ResourceInfo.FirmwareMinorRev = 1;
  char tag[64];
  snprintf(tag, sizeof tag, gettext("OutletModule%d"), m_number);
  AmbSetTextBuffer(RptEntry.ResourceTag, tag);

  // The module index picks the address of every device on the module: index 2 gives EEPROM 0x52,
  // mux 0x72, relay GPIO 0x22 and voltage GPIO 0x1A.
  m_eeprom = std::make_shared<cHpiIdrEepromProvider>(m_bus, 0x50 + m_index, 0, kModuleEepromSize);
  uint8_t byte = 0;
  uint32_t count = 0;
  // A one-byte read serves as the presence test, so a provider that exists but whose EEPROM stays
  // silent counts as absent.
  const bool present = m_eeprom->Accessor() != nullptr && m_eeprom->Accessor()->ReadDeviceBuffer(&byte, 0, 1, &count);
  if (present) {
    Inventory = std::make_shared<cHpiIdrFruInfo>(m_eeprom.get(), ResourceId, true);
    eal_log(4, "cAmbOutletModuleDevice::Init: EEPROM inventory has been associated\n");
    if (m_calibration.Load(m_eeprom.get())) eal_log(4, "cAmbOutletModuleDevice::Init: Calibration loaded\n");
  } else {
    // The module is still built without an EEPROM, but it has no inventory and loads no
    // calibration.
    m_eeprom->SetSize(0);
    eal_log(1, "cAmbOutletModuleDevice::Init: cannot access the EEPROM to load configuration\n");
  }

  const int mux = 0x70 + m_index;
  // A failed registration, here or for the two GPIO expanders below, does not stop Init.
  if (RegisterI2CDeviceDriver(m_bus, mux, "pca9548") != 0)
    eal_log(1, "cAmbOutletModuleDevice::Init: failed to register mux %d:%d\n", m_bus, mux);
  else
    eal_log(4, "cAmbOutletModuleDevice::Init: mux registered at %d:%d\n", m_bus, mux);
  AmbOutletModuleI2CAddresses addresses{};
  TranslateOutletModuleI2CAddresses(m_bus, m_index, &addresses);
  if (RegisterI2CDeviceDriver(m_bus, 0x20 + m_index, "pca9535") != 0)
    eal_log(1, "cAmbOutletModuleDevice::Init: failed to register relay GPIO (PCA9535) %d:%d\n", m_bus, 0x20 + m_index);
  else
    eal_log(4, "cAmbOutletModuleDevice::Init: relay GPIO (PCA9535) registered at %d:%d\n", m_bus, 0x20 + m_index);
  if (RegisterI2CDeviceDriver(m_bus, 0x18 + m_index, "pca9557") != 0)
    eal_log(1, "cAmbOutletModuleDevice::Init: failed to register voltage_pres GPIO (PCA9557) %d:%x\n", m_bus,
            0x18 + m_index);
  else
    eal_log(4, "cAmbOutletModuleDevice::Init: voltage_pres GPIO (PCA9557) registered at  %d:%x\n", m_bus,
            0x18 + m_index);

  // Must stay ahead of the branch and outlet loops. ChipFor puts the calibration into these
  // parameters, and setting defaults afterwards would wipe it out.
  for (auto& p : m_parameters) p.SetDefaults();
  {
    std::lock_guard<std::recursive_mutex> g(cAmbConfig::Mutex());
    const cAmbIpduParametersConfig& user = g_AmbConfig.IpduParameters;
    // A user value of 0 means not set, so the value of the unit's own configuration applies. A
    // user voltage of 0 with 230 in the unit configuration gives 230.
    m_nominalVoltage = user.NominalVoltage != 0 ? user.NominalVoltage : m_config->GetNominalVoltage();
    m_nominalFrequency = user.Frequency != 0 ? user.Frequency : m_config->GetNominalFrequency();
  }

  // Only metered branches get channel and signals here, but the input GPIO is created for
  // unmetered ones too, as ReadInputGpio serves them by slot.
  for (const AmbIpduBranch& b : m_entry->branches) {
    AmbOutletAddresses a{};
    TranslateOutletAddresses(addresses, b.slot, &a);
    eal_log(4, "cAmbOutletModuleDevice::Init: m_id=%d, creation branch %d: slot=%d\n", m_number, b.number, b.slot);
    if (a.input_gpio != -1 && b.slot < kSlots) m_inputs[b.slot] = std::make_shared<GpioHwAccessor>(a.input_gpio);
    if (b.metering && b.slot < kSlots) {
      auto chip = ChipFor(b.slot, a.meter_bus);
      if (!m_channels[b.slot])
        m_channels[b.slot] =
            std::make_shared<cAmbEnergyMeterChannel>(this, chip, a.meter_channel, m_bus, m_index, b.slot);
      AddBranch(b, b.slot);
    }
  }

  // Collects the outlets so that their signals are added after all outlets exist, first the
  // instruments of each one and then the LED controls.
  std::vector<std::shared_ptr<cAmbOutlet>> created;
  for (const AmbIpduOutlet& o : m_entry->outlets) {
    AmbOutletAddresses a{};
    TranslateOutletAddresses(addresses, o.slot, &a);
    eal_log(4, "cAmbOutletModuleDevice::Init: m_id=%d, creation outlet %d: slot=%d, gpios(in=%d,on=%d,off=%d)\n",
            m_number, o.number, o.slot, a.input_gpio, a.on_gpio, a.off_gpio);
    const AmbIpduBranch* branch = nullptr;
    for (const auto& b : m_entry->branches)
      if (b.number == o.branch) branch = &b;
    // Rating, plug and phase come from the branch, so an outlet without one cannot be built and is
    // skipped. The slot test guards the per-slot arrays used below.
    if (branch == nullptr || o.slot >= kSlots) {
      eal_log(1, "cAmbOutletModuleDevice::Init(): there is no branch(%d) for the outlet %d\n", o.branch, o.number);
      continue;
    }
    const double r = branch->rated_current;
    // A GPIO of -1 means there is none and leaves the pointer null, which cAmbOutlet checks before
    // use. Without a relay, the slot keeps the input the branch loop may have put there.
    if (o.relay) {
      if (a.input_gpio != -1) m_inputs[o.slot] = std::make_shared<GpioHwAccessor>(a.input_gpio);
      if (a.on_gpio != -1) m_relayOn[o.slot] = std::make_shared<GpioHwAccessor>(a.on_gpio);
      if (a.off_gpio != -1) m_relayOff[o.slot] = std::make_shared<GpioHwAccessor>(a.off_gpio);
    }
    // If a metered branch has the same slot, its channel is reused. A second channel would keep
    // its own total and split the energy counts between the two.
    if (o.metering && !m_channels[o.slot]) {
      auto chip = ChipFor(o.slot, a.meter_bus);
      m_channels[o.slot] = std::make_shared<cAmbEnergyMeterChannel>(this, chip, a.meter_channel, m_bus, m_index, o.slot);
    }
    // The values are matched by position, so they must follow the field order of
    // cAmbOutlet::Wiring. An unmetered outlet gets no channel even if its slot has one for the
    // branch.
    cAmbOutlet::Wiring wiring{m_relayOn[o.slot], m_relayOff[o.slot], m_inputs[o.slot],
                              o.metering ? m_channels[o.slot] : nullptr, a.led_index, a.led_base};
    cAmbOutlet::Place place;
    place.number = o.number;
    place.plug = branch->plug;
    place.phase = branch->phase;
    place.branch = branch->number;
    place.slot = o.slot;
    place.ratedCurrent = r;
    // Same formula as the power limit in ShapeOf: 10 A at 230 V gives 2 x 10 x 1.5 x 230 / 1000 =
    // 6.9. Change both together.
    place.maxPower = 2 * r * 1.5 * m_nominalVoltage / 1000;
    place.metered = o.metering;
    place.switchable = o.relay;
    place.hasLeds = o.led;
    auto outlet = std::make_shared<cAmbOutlet>(this, wiring, place, cAmbOutlet::kUnknown);
    m_outlets.push_back(outlet);
    m_subsystem->RegisterOutlet(outlet);
    created.push_back(outlet);
    // Must come before the LED update, which compares the voltage with the requested position set
    // here. In the other order an outlet that is on would blink instead of showing a steady light.
    if (o.relay) outlet->GetVoltagePresentStateCombined();
    if (o.led) {
      eal_log(4, "cAmbOutletModuleDevice::Init:calling UpdateLedsState for outlet %d\n", o.number);
      outlet->UpdateLedsState(0, 0);
    }
  }
  for (const auto& outlet : created) AddOutletInstruments(outlet);
  for (const auto& outlet : created) {
    if (!outlet->HasLeds()) continue;
    // Outlet 1 gets 10000 for red and 11000 for green. The instrument block of outlet 98 starts at
    // 9900, so it still lies below the LED numbers.
    AddSignalWithNumber(std::make_shared<cAmbOutletLedSignal>(this, outlet, true), 9999 + outlet->Number());
    AddSignalWithNumber(std::make_shared<cAmbOutletLedSignal>(this, outlet, false), 10999 + outlet->Number());
  }
}

void cAmbOutletModuleDevice::AddBranch(const AmbIpduBranch& b, int slot) {
  // Branch numbers start at 1, and each has 20 signal numbers: branch 3 starts at 40. Branch 10
  // ends with 180 + 16 = 196, just below the block of outlet 1 at 200.
  const uint32_t base = 20u * (b.number - 1u);
  auto channel = m_channels[slot];
  // The last argument is the outlet number; 0 makes this a reset for the branch.
  auto reset = std::make_shared<cAmbMeterResetSignal>(this, channel, cAmbMeterResetSignal::kEnergy, 0);
  auto peak = std::make_shared<cAmbMeterResetSignal>(this, channel, cAmbMeterResetSignal::kPeak, 0);
  reset->SetEntity(0, b.number, b.phase, b.plug);
  peak->SetEntity(0, b.number, b.phase, b.plug);
  reset->SetName(Named("Branch %d: %s", b.number, "Active Energy Reset"));
  peak->SetName(Named("Branch %d: %s", b.number, "Peak Current Reset"));
  AddSignalWithNumber(reset, base + 15);
  AddSignalWithNumber(peak, base + 16);
  const double r = b.rated_current;
  const SaHpiSensorThresholdsT volts = amb::power::VoltageThresholds(m_nominalVoltage);
  const SaHpiSensorThresholdsT amps = amb::power::CurrentThresholds(r);
  const SaHpiSensorThresholdsT hertz = amb::power::FrequencyThresholds(m_nominalFrequency);
  for (const MeasurementRow& row : kMeasurements) {
    // Adds the breaker signal ahead of the peak current row, so the polled signals are added in
    // rising order: 7, 8, 10.
    if (row.branchOffset == 10 && b.circuit_breaker) {
      auto status = std::make_shared<cAmbBrVoltagePresentDetectorFaultSignal>(this, channel, b.number, b.phase, b.plug,
                                                                              slot);
      AddPolled(status, base + 8);
    }
    // Voltage, current and frequency have default thresholds; the other quantities are passed
    // null.
    const SaHpiSensorThresholdsT* defaults = row.code == cAmbEnergyMeterChannel::kVoltage   ? &volts
                                             : row.code == cAmbEnergyMeterChannel::kCurrent ? &amps
                                             : row.code == cAmbEnergyMeterChannel::kFrequency ? &hertz
                                                                                              : nullptr;
    // The null outlet marks a branch sensor; AddOutletInstruments passes the outlet in this place.
    auto s = std::make_shared<cAmbEnergyMeterSignal>(this, nullptr, channel, row.code,
                                                     ShapeOf(row.code, r, m_nominalVoltage, m_nominalFrequency),
                                                     defaults);
    s->SetEntity(0, b.number, b.phase, b.plug);
    s->SetName(Named("Branch %d: %s", b.number, row.name));
    AddPolled(s, base + static_cast<uint32_t>(row.branchOffset));
  }
}

// Outlet 3 has base 400: power control 400, resets 401 and 402, relay fault 411 and measurements
// 412 to 419. Numbers of parts the outlet lacks stay unused, so the others never shift.
void cAmbOutletModuleDevice::AddOutletInstruments(const std::shared_ptr<cAmbOutlet>& outlet) {
  const int o = outlet->Number();
  const uint32_t base = 100u * static_cast<uint32_t>(o) + 100u;
  auto entity = [&](cAmbIpduOutletModuleSignal& s) { s.SetEntity(o, outlet->Branch(), outlet->Phase(), outlet->Plug()); };
  if (outlet->Switchable()) AddSignalWithNumber(std::make_shared<cAmbOutletControlSignal>(this, outlet), base);
  if (outlet->Metered()) {
    auto reset = std::make_shared<cAmbMeterResetSignal>(this, outlet->Channel(), cAmbMeterResetSignal::kEnergy, o);
    auto peak = std::make_shared<cAmbMeterResetSignal>(this, outlet->Channel(), cAmbMeterResetSignal::kPeak, o);
    entity(*reset);
    entity(*peak);
    reset->SetName(Named("Outlet %d: %s", o, "Active Energy Reset"));
    peak->SetName(Named("Outlet %d: %s", o, "Peak Current RMS Reset"));
    AddSignalWithNumber(reset, base + 1);
    AddSignalWithNumber(peak, base + 2);
  }
  int bus = 0, module = 0, branchSlot = 0;
  // Only the branch slot is used of what FindBranch fills in. If the branch is not found, the
  // outlet goes without a relay fault signal.
  if (outlet->Switchable() && m_config->FindBranch(outlet->Branch(), &bus, &module, &branchSlot))
    AddPolled(std::make_shared<cAmbOutlRelayFaultSignal>(this, outlet, branchSlot), base + 11);
  if (!outlet->Metered()) return;
  // Init skips outlets without a matching branch, so the loop below finds the rating and r does
  // not stay 0 for want of a branch.
  double r = 0;
  for (const auto& b : m_entry->branches)
    if (b.number == outlet->Branch()) r = b.rated_current;
  const SaHpiSensorThresholdsT volts = amb::power::VoltageThresholds(m_nominalVoltage);
  const SaHpiSensorThresholdsT amps = amb::power::CurrentThresholds(r);
  const SaHpiSensorThresholdsT hertz = amb::power::FrequencyThresholds(m_nominalFrequency);
  for (const MeasurementRow& row : kMeasurements) {
    const SaHpiSensorThresholdsT* defaults = row.code == cAmbEnergyMeterChannel::kVoltage   ? &volts
                                             : row.code == cAmbEnergyMeterChannel::kCurrent ? &amps
                                             : row.code == cAmbEnergyMeterChannel::kFrequency ? &hertz
                                                                                              : nullptr;
    auto s = std::make_shared<cAmbEnergyMeterSignal>(this, outlet, outlet->Channel(), row.code,
                                                     ShapeOf(row.code, r, m_nominalVoltage, m_nominalFrequency),
                                                     defaults);
    entity(*s);
    s->SetName(Named("Outlet %d: %s", o, row.name));
    AddPolled(s, base + static_cast<uint32_t>(row.outletOffset));
  }
}

// False covers a slot out of range, a slot without an input and a failed read; callers must not
// take it for a low input.
bool cAmbOutletModuleDevice::ReadInputGpio(int slot, int* value) {
  if (slot < 0 || slot >= kSlots || !m_inputs[slot]) return false;
  return m_inputs[slot]->GpioGet(value);
}

// Reaches only signals added so far through AddPolled, so it has to run after Init.
void cAmbOutletModuleDevice::SetDefaultPollingIntervals() {
  for (auto& s : m_polled) s->SetDefaultPollingInterval(amb::power::kPollingMs);
}

// Writes only the keys of this module's channels and leaves other entries of the map alone, so
// several modules can fill the same map in turn.
void cAmbOutletModuleDevice::UpdateEnergiesInConfiguration(std::map<std::string, std::string>& energies) {
  eal_log(8, "UpdateEnergiesInConfiguration: OutletModuleDevice, id=%d\n", m_number);
  for (int slot = 0; slot < kSlots; ++slot) {
    if (!m_channels[slot]) continue;
    const auto& c = m_channels[slot];
    eal_log(8, "cAmbOutletModuleDevice::UpdateEnergiesInConfiguration: bus=%d, index=%d, slot=%d, key=%s\n", m_bus,
            m_index, slot, c->Key().c_str());
    // The total is stored as a plain decimal count, the form the channel constructor parses. Any
    // unit or separator added here would make it refuse the value at the next start.
    energies[c->Key()] = std::to_string(c->EnergyCount());
  }
}
