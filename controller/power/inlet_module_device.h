// One power inlet as one resource of the inlet/outlet subsystem (4000 or
// 4001): its ADE7868 meter per plug, plug and phase measurements, the
// plug energy reset, the phase detector self-checks and one circuit-breaker
// sensor per branch, with six persistent energy accumulators.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controller/core/device/local_device.h"
#include "controller/core/hw/hw_gpio.h"
#include "controller/power/ade7868.h"
#include "controller/power/calibration_data.h"
#include "controller/power/ipdu_config.h"

class cAmbInletOutletSubsystem;

class cAmbInletModuleDevice : public cAmbLocalDevice {
 public:
  // Measurement kinds.
  enum { kVoltage = 0, kCurrent = 1, kPowerFactor = 2, kApparentPower = 3, kActivePower = 4, kFrequency = 5,
         kActiveEnergy = 6, kCurrentImbalance = 7 };

  cAmbInletModuleDevice(cAmbInletOutletSubsystem* subsystem, int inletIndex, AmbIpduConfig* config);
  ~cAmbInletModuleDevice() override;

  void Init();
  bool GetMeasurement(int kind, int plug, int phase, double* value);
  bool ResetPlugEnergies(int plug);
  bool GetBranchVoltagePresent(int branch, int* value);
  bool GetPhaseVoltagePresent(int phase, int* value);
  void UpdateEnergiesInConfiguration(std::map<std::string, std::string>& energies);
  void SetDefaultPollingIntervals();

  cAmbInletOutletSubsystem* Subsystem() const { return m_subsystem; }

 private:
  void AddPlugSignals(int plug, int phaseCount, double v, double f, double imax);

  cAmbInletOutletSubsystem* m_subsystem;
  int m_inlet;
  int m_muxIndex = 0;
  int m_bus = 1;
  std::shared_ptr<cAmbADE7868> m_meters[2];
  std::atomic<int64_t> m_energy[6];
  std::shared_ptr<GpioHwAccessor> m_branchLines[16];
  std::vector<std::shared_ptr<cAmbLocalSignal>> m_signals;
  std::map<int, std::shared_ptr<GpioHwAccessor>> m_phaseLines;
  AmbIpduConfig* m_config;
  bool m_voltageDetection = false;
  std::string m_keyPrefix;
  AmbIpdu7868CalibrationData m_calibration;
};
