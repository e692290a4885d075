// One outlet module: a board of switched and metered outlets behind its own
// I2C multiplexer, presented as one resource of the inlet/outlet subsystem
// (4001 + module number). Built once in Init from the PDU configuration.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controller/core/device/local_device.h"
#include "controller/core/hw/hw_gpio.h"
#include "controller/core/inventory/idr_inventory.h"
#include "controller/power/ade7953.h"
#include "controller/power/calibration_data.h"
#include "controller/power/ipdu_config.h"

class cAmbInletOutletSubsystem;
class cAmbOutlet;
class cAmbOutletModuleDevice;

// One channel (A or B) of an ADE7953 with its accumulated energy count.
class cAmbEnergyMeterChannel {
 public:
  // Quantity codes of Read.
  enum { kVoltage = 0, kCurrent = 1, kPowerFactor = 2, kApparentPower = 3, kActivePower = 4, kFrequency = 5,
         kActiveEnergy = 6, kPeakCurrent = 7 };

  // The channel keeps device as a raw pointer while the module holds its channels through
  // shared_ptr, so no ownership cycle arises. A channel that outlives its module is left with a
  // dangling m_device.
  cAmbEnergyMeterChannel(cAmbOutletModuleDevice* device, std::shared_ptr<cAmbADE7953> chip, int channel, int bus,
                         int index, int slot);

  // The signals turn a false return into SA_ERR_HPI_NO_RESPONSE, so false has to mean that value
  // holds no usable measurement.
  bool Read(double* value, int code);
  bool ResetEnergy();
  bool ResetPeakCurrent();
  const std::string& Key() const { return m_key; }
  // Loads the atomic count without going to the chip.
  int64_t EnergyCount() const { return m_energy.load(); }

 private:
  cAmbOutletModuleDevice* m_device;
  std::shared_ptr<cAmbADE7953> m_chip;
  int m_channel;
  std::atomic<int64_t> m_energy{0};
  int m_bus, m_index, m_slot;
  std::string m_key;
};

// The module passes itself as a raw pointer to its signals, which call back into ReadInputGpio for
// the voltage detectors and into Subsystem for the branch LEDs.
class cAmbOutletModuleDevice : public cAmbLocalDevice {
 public:
  static constexpr int kSlots = 16;

  cAmbOutletModuleDevice(cAmbInletOutletSubsystem* subsystem, int moduleNumber, AmbIpduConfig* config, int bus,
                         int index, const AmbIpduOutletModule* entry);
  ~cAmbOutletModuleDevice() override;

  void Init();
  // The outlet and branch status sensors share this call and pass either an outlet's slot or a
  // branch's slot. They treat a nonzero value as voltage present and a false return as no
  // response.
  bool ReadInputGpio(int slot, int* value);
  void SetDefaultPollingIntervals();
  void UpdateEnergiesInConfiguration(std::map<std::string, std::string>& energies);

  cAmbInletOutletSubsystem* Subsystem() const { return m_subsystem; }
  const AmbIpduConfig* Config() const { return m_config; }
  int ModuleNumber() const { return m_number; }
  int Bus() const { return m_bus; }
  int Index() const { return m_index; }
  const std::vector<std::shared_ptr<cAmbOutlet>>& Outlets() const { return m_outlets; }

 private:
  std::shared_ptr<cAmbADE7953> ChipFor(int slot, int meterBus);
  void AddBranch(const AmbIpduBranch& branch, int slot);
  void AddOutletInstruments(const std::shared_ptr<cAmbOutlet>& outlet);
  void AddPolled(const std::shared_ptr<cAmbLocalSignal>& signal, uint32_t number);

  cAmbInletOutletSubsystem* m_subsystem;
  int m_number;
  int m_bus;
  int m_index;
  // Plain pointer into the configuration, not owned here; the entry has to stay valid as long as
  // the module uses it.
  const AmbIpduOutletModule* m_entry;
  AmbIpduConfig* m_config;
  std::vector<std::shared_ptr<cAmbOutlet>> m_outlets;
  // Eight chips with two channels each, A and B, give 16 channels, which matches kSlots.
  std::shared_ptr<cAmbADE7953> m_chips[8];
  AmbAde7953Parameters m_parameters[8];
  // Switching on and switching off have separate GPIO accessors per slot.
  std::shared_ptr<GpioHwAccessor> m_inputs[kSlots], m_relayOn[kSlots], m_relayOff[kSlots];
  std::shared_ptr<cAmbEnergyMeterChannel> m_channels[kSlots];
  std::vector<std::shared_ptr<cAmbLocalSignal>> m_polled;
  std::shared_ptr<cHpiIdrEepromProvider> m_eeprom;
  AmbIpdu7953CalibrationData m_calibration;
  double m_nominalVoltage = 0, m_nominalFrequency = 0;
};
