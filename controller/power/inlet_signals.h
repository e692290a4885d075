// The signals of an inlet module: phase and plug measurements, the plug
// energy reset, branch circuit breakers and phase detector self-checks.
#pragma once

#include <memory>
#include <vector>

#include "controller/core/device/local_signal.h"
#include "controller/power/power_sensor_record.h"

class cAmbInletModuleDevice;

class cAmbIpduInletModuleSignal : public cAmbLocalSignal {
 public:
  explicit cAmbIpduInletModuleSignal(cAmbInletModuleDevice* device);

 protected:
  // {220 branch} (when nonzero), {221 phase} (when nonzero), {222 plug}, root.
  void SetEntity(int branch, int phase, int plug);
  cAmbInletModuleDevice* m_inlet;
};

class cAmbInletEnergyMeterSignal : public cAmbIpduInletModuleSignal {
 public:
  cAmbInletEnergyMeterSignal(cAmbInletModuleDevice* device, int plug, int phase, int kind,
                             const amb::power::MeasurementShape& shape, const SaHpiSensorThresholdsT* defaults);
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;
  void Initialize() override;
  int Kind() const { return m_kind; }

 private:
  int m_plug, m_phase, m_kind;
  SaHpiSensorThresholdsT m_defaults{};
};

class cAmbInletPlugAggregatedSignal : public cAmbIpduInletModuleSignal {
 public:
  cAmbInletPlugAggregatedSignal(cAmbInletModuleDevice* device, int plug, int kind,
                                const amb::power::MeasurementShape& shape, const SaHpiSensorThresholdsT* defaults);
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;
  void Initialize() override;
  void AddMember(const std::shared_ptr<cAmbInletEnergyMeterSignal>& phase);
  bool AddByKind(const std::shared_ptr<cAmbInletEnergyMeterSignal>& phase);
  int Kind() const { return m_kind; }

 private:
  using List = std::vector<std::shared_ptr<cAmbInletEnergyMeterSignal>>;
  static SaErrorT Sum(const List& list, double* sum);
  static SaErrorT Min(const List& list, double* min);

  int m_plug, m_kind;
  SaHpiSensorThresholdsT m_defaults{};
  List m_summed, m_apparent, m_active, m_current, m_voltage;
};

class cAmbInletEnergyResetSignal : public cAmbIpduInletModuleSignal {
 public:
  cAmbInletEnergyResetSignal(cAmbInletModuleDevice* device, int plug, const char* plugSuffix);
  SaErrorT GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) override;
  SaErrorT SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) override;

 private:
  int m_plug;
};

class cAmbCircuitBreakerStateSignal : public cAmbIpduInletModuleSignal {
 public:
  cAmbCircuitBreakerStateSignal(cAmbInletModuleDevice* device, int plug, int phase, int branch);
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;

 private:
  int m_branch;
};

class cAmbPhaseVoltagePresentDetectorFaultSignal : public cAmbIpduInletModuleSignal {
 public:
  cAmbPhaseVoltagePresentDetectorFaultSignal(cAmbInletModuleDevice* device, int plug, int phase,
                                             const char* plugLetter);
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;

 private:
  int m_plug, m_phase;
};
