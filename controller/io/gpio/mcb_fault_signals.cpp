/*
 * Presents a fault manager to API clients as a status sensor and a reset control, which hold it
 * through a shared_ptr. A sensor read goes to GetState, which for a supply also advances its
 * supervision by one check, and an accepted control write ends in Reset. The constructors fill in
 * the records that describe the signals.
 */
#include "controller/io/gpio/mcb_fault_signals.h"

#include "controller/core/device/local_device.h"
#include "controller/io/gpio/mcb_fault_managers.h"

namespace {
constexpr SaHpiSensorTypeT kOperationalStateType = 0x102;
// Also paces the supply checks, as each read is one: at this interval alone, the 31 bad reads that
// cut USB power span 30 intervals, 90 s.
constexpr uint32_t kPollingMs = 3000;
}  // namespace

cAmbMcbFaultSignal::cAmbMcbFaultSignal(cAmbLocalDevice* owner, std::shared_ptr<cAmbMcbFaultManager> manager,
                                       const std::string& name, SaHpiSensorNumT number)
    : cAmbLocalSignal(owner), m_number(number), m_manager(std::move(manager)), m_name(name) {
  Rdr.RdrType = SAHPI_SENSOR_RDR;
  if (owner != nullptr) Rdr.Entity = owner->RptEntry.ResourceEntity;
  SaHpiSensorRecT& rec = SensorRec();
  rec.Num = number;
  rec.Type = kOperationalStateType;
  rec.Category = SAHPI_EC_SENSOR_SPECIFIC;
  // One bit each for kOk, kFault and kOff. The severities below are indexed by bit number, so 0x04
  // (bit 2) is major.
  rec.Events = 0x07;
  rec.DataFormat.IsSupported = SAHPI_FALSE;
  rec.ThresholdDefn.IsAccessible = SAHPI_FALSE;
  SetName(m_name);
  SetDefaultPollingInterval(kPollingMs);
  DeassertEventMask = 0;
  Severities[0] = SAHPI_OK;
  Severities[1] = SAHPI_MINOR;
  Severities[2] = SAHPI_MAJOR;
}

SaErrorT cAmbMcbFaultSignal::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  if (!m_manager) return SA_ERR_HPI_INTERNAL_ERROR;
  SaHpiEventStateT s = 0;
  m_manager->GetState(&s);
  if (reading != nullptr) reading->IsSupported = SAHPI_FALSE;
  if (state != nullptr) *state = s;
  return SA_OK;
}

void cAmbMcbFaultSignal::Initialize() {
  cAmbLocalSignal::Initialize();
  // Cleared after the base call, so that the mask ends up 0 whatever the base class puts there.
  DeassertEventMask = 0;
}

cAmbMcbFaultResetSignal::cAmbMcbFaultResetSignal(cAmbLocalDevice* owner, std::shared_ptr<cAmbMcbFaultManager> manager,
                                                 const std::string& name, SaHpiCtrlNumT number)
    : cAmbLocalSignal(owner), m_number(number), m_manager(std::move(manager)), m_name(name) {
  Rdr.RdrType = SAHPI_CTRL_RDR;
  if (owner != nullptr) Rdr.Entity = owner->RptEntry.ResourceEntity;
  SaHpiCtrlRecT& rec = CtrlRec();
  rec.Num = number;
  rec.OutputType = SAHPI_CTRL_ACTIVATE;
  rec.Type = SAHPI_CTRL_TYPE_DIGITAL;
  rec.TypeUnion.Digital.Default = SAHPI_CTRL_STATE_OFF;
  rec.DefaultMode.Mode = SAHPI_CTRL_MODE_MANUAL;
  rec.DefaultMode.ReadOnly = SAHPI_TRUE;
  rec.WriteOnly = SAHPI_TRUE;
  SetName(m_name);
}

SaErrorT cAmbMcbFaultResetSignal::GetControlValue(SaHpiCtrlModeT*, SaHpiCtrlStateT*) {
  return SA_ERR_HPI_INVALID_CMD;  // write-only
}

SaErrorT cAmbMcbFaultResetSignal::SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) {
  if (!IsControl()) return SA_ERR_HPI_INVALID_CMD;
  if (mode == SAHPI_CTRL_MODE_AUTO) return SA_ERR_HPI_INVALID_DATA;
  // Just ON and PULSE_ON trigger a reset; OFF is refused as invalid data.
  if (state.Type != SAHPI_CTRL_TYPE_DIGITAL ||
      (state.StateUnion.Digital != SAHPI_CTRL_STATE_ON && state.StateUnion.Digital != SAHPI_CTRL_STATE_PULSE_ON)) {
    return SA_ERR_HPI_INVALID_DATA;
  }
  if (!m_manager) return SA_ERR_HPI_INTERNAL_ERROR;
  // For the external +12 V this blocks for about a second, the length of its power cycle.
  m_manager->Reset();
  return SA_OK;
}
