// The sensors and reset controls of an outlet module: outlet and branch
// measurements, energy and peak-current resets, the relay status of a
// switched outlet and the voltage-detector status of a branch.
#pragma once

#include <memory>

#include "controller/power/outlet.h"
#include "controller/power/power_sensor_record.h"

class cAmbEnergyMeterChannel;

// Measurement of an outlet (with the off-outlet voltage and frequency rule)
// or of a branch (outlet null).
class cAmbEnergyMeterSignal : public cAmbIpduOutletModuleSignal {
 public:
  cAmbEnergyMeterSignal(cAmbOutletModuleDevice* device, std::shared_ptr<cAmbOutlet> outlet,
                        std::shared_ptr<cAmbEnergyMeterChannel> channel, int code,
                        const amb::power::MeasurementShape& shape, const SaHpiSensorThresholdsT* defaults);
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;
  void EvaluateReading(const SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;
  void Initialize() override;

 private:
  std::shared_ptr<cAmbOutlet> m_outlet;
  std::shared_ptr<cAmbEnergyMeterChannel> m_channel;
  bool m_switchedOff = false;  // the last reading is the 0 of an outlet switched off
  int m_code;
  SaHpiSensorThresholdsT m_defaults{};
};

// Energy (kind 0) or peak-current (kind 1) reset of an outlet or a branch
// channel.
class cAmbMeterResetSignal : public cAmbIpduOutletModuleSignal {
 public:
  enum { kEnergy = 0, kPeak = 1 };
  cAmbMeterResetSignal(cAmbOutletModuleDevice* device, std::shared_ptr<cAmbEnergyMeterChannel> channel, int kind,
                       SaHpiUint32T oem);
  SaErrorT GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) override;
  SaErrorT SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) override;

 private:
  std::shared_ptr<cAmbEnergyMeterChannel> m_channel;
  int m_kind;
};

// "Outlet %d: Relay Status".
class cAmbOutlRelayFaultSignal : public cAmbIpduOutletModuleSignal {
 public:
  cAmbOutlRelayFaultSignal(cAmbOutletModuleDevice* device, std::shared_ptr<cAmbOutlet> outlet, int branchSlot);
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;

 private:
  std::shared_ptr<cAmbOutlet> m_outlet;
  int m_branchSlot;
};

// "Branch %d: Voltage Detector Status".
class cAmbBrVoltagePresentDetectorFaultSignal : public cAmbIpduOutletModuleSignal {
 public:
  cAmbBrVoltagePresentDetectorFaultSignal(cAmbOutletModuleDevice* device,
                                          std::shared_ptr<cAmbEnergyMeterChannel> channel, int branch, int phase,
                                          int plug, int branchSlot);
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;

 private:
  std::shared_ptr<cAmbEnergyMeterChannel> m_channel;
  int m_branch;
  int m_branchSlot;
  int m_last = -1;
};

// The state-sensor type of the relay and detector status sensors.
constexpr SaHpiSensorTypeT kAmbSensorTypeBusState = 0x102;
