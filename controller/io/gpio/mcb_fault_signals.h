// The fault managers as seen through the API: a status sensor per manager
// (sensor type 258, one state bit) and, for the supplies, a write-only reset
// control that clears the fault.
#pragma once

#include <memory>
#include <string>

#include "controller/core/device/local_signal.h"

class cAmbMcbFaultManager;

class cAmbMcbFaultSignal : public cAmbLocalSignal {
 public:
  cAmbMcbFaultSignal(cAmbLocalDevice* owner, std::shared_ptr<cAmbMcbFaultManager> manager, const std::string& name,
                     SaHpiSensorNumT number);

  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;
  void Initialize() override;

 private:
  SaHpiSensorNumT m_number;
  std::shared_ptr<cAmbMcbFaultManager> m_manager;
  std::string m_name;
};

class cAmbMcbFaultResetSignal : public cAmbLocalSignal {
 public:
  cAmbMcbFaultResetSignal(cAmbLocalDevice* owner, std::shared_ptr<cAmbMcbFaultManager> manager,
                          const std::string& name, SaHpiCtrlNumT number);

  SaErrorT GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) override;
  SaErrorT SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) override;

 private:
  SaHpiCtrlNumT m_number;
  std::shared_ptr<cAmbMcbFaultManager> m_manager;
  std::string m_name;
};
