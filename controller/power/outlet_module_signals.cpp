/*
 * Turns meter channels and detector inputs of an outlet module into HPI sensor readings, and reset
 * requests into calls on a meter channel. Measurements are read from the channel, clamped to the
 * record's range and only then judged against thresholds. The two status sensors have no numeric
 * reading: they compare two independent sources and report state bit 0x0001 for good or 0x0002 for
 * a fault. Failed hardware reads come back as SA_ERR_HPI_NO_RESPONSE instead of a made-up value.
 */
#include "controller/power/outlet_module_signals.h"

#include <libintl.h>

#include <cstdio>

#include "common/eal_log.h"
#include "common/reading_value.h"
#include "controller/power/inlet_outlet_subsystem.h"
#include "controller/power/outlet_module_device.h"

cAmbEnergyMeterSignal::cAmbEnergyMeterSignal(cAmbOutletModuleDevice* device, std::shared_ptr<cAmbOutlet> outlet,
                                             std::shared_ptr<cAmbEnergyMeterChannel> channel, int code,
                                             const amb::power::MeasurementShape& shape,
                                             const SaHpiSensorThresholdsT* defaults)
    : cAmbIpduOutletModuleSignal(device), m_outlet(std::move(outlet)), m_channel(std::move(channel)), m_code(code) {
  // The record has to be filled first, because the thresholds set below belong to the sensor type
  // and range it describes. With defaults null, m_defaults stays zeroed, so its thresholds are
  // marked unsupported.
  amb::power::FillMeasurementRecord(*this, shape);
  if (defaults != nullptr) m_defaults = *defaults;
  UpdateThresholds();
  Thresholds = m_defaults;
}

// Puts the defaults back after the base initialization. The assignment to Thresholds comes last so
// that it overrides whatever the two calls before it have left there.
void cAmbEnergyMeterSignal::Initialize() {
  cAmbLocalSignal::Initialize();
  UpdateThresholds();
  Thresholds = m_defaults;
}

// Depends on m_switchedOff from the latest GetSensorReading. Without this override the 0 V of an
// outlet that is off would be compared with the low voltage limits and raise a critical state.
void cAmbEnergyMeterSignal::EvaluateReading(const SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  // An outlet switched off has no voltage to judge: no threshold state.
  if (m_switchedOff && state != nullptr) {
    CurrentEventState = FilteredEventState = 0;
    *state = 0;
    return;
  }
  cAmbLocalSignal::EvaluateReading(reading, state);
}

SaErrorT cAmbEnergyMeterSignal::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  if (state != nullptr) *state = 0;
  // Cleared on each read, so an outlet that has been switched on again is judged by its thresholds
  // from the next reading.
  m_switchedOff = false;
  // Only voltage and frequency take the detour over the detector. Current, power and energy go
  // straight to the meter even when the outlet is off.
  const bool readsDetector = m_code == cAmbEnergyMeterChannel::kVoltage || m_code == cAmbEnergyMeterChannel::kFrequency;
  if (m_outlet && readsDetector && m_outlet->GetState() == cAmbOutlet::kOff) {
    int voltage = 0;
    // An unreadable detector is no reading; a detector that sees voltage
    // sends the question on to the meter.
    if (!m_outlet->ReadVoltagePresent(&voltage)) return SA_ERR_HPI_NO_RESPONSE;
    if (voltage == 0) {
      // Both codes report 0.0 here and return before ClampToRange, so a range minimum above zero
      // does not lift the value. The state stays at the 0 set on entry.
      m_switchedOff = true;
      if (reading == nullptr) return SA_OK;
      *reading = FloatReading(0.0);
      reading->Type = SensorRec().DataFormat.ReadingType;
      if (reading->Type != SAHPI_SENSOR_READING_TYPE_FLOAT64) return SA_ERR_HPI_INTERNAL_ERROR;
      return SA_OK;
    }
  }
  double value = 0;
  if (!m_channel || !m_channel->Read(&value, m_code)) return SA_ERR_HPI_NO_RESPONSE;
  SaHpiSensorReadingT r = FloatReading(value);
  r.Type = SensorRec().DataFormat.ReadingType;
  if (r.Type != SAHPI_SENSOR_READING_TYPE_FLOAT64) return SA_ERR_HPI_INTERNAL_ERROR;
  // Clamping precedes the evaluation, so the event state matches the value handed to the caller.
  // With a maximum of 300, a raw 320 is both judged and returned as 300.
  amb::power::ClampToRange(*this, r);
  if (state != nullptr) EvaluateReading(&r, state);
  if (reading != nullptr) *reading = r;
  return SA_OK;
}

cAmbMeterResetSignal::cAmbMeterResetSignal(cAmbOutletModuleDevice* device,
                                           std::shared_ptr<cAmbEnergyMeterChannel> channel, int kind,
                                           SaHpiUint32T oem)
    : cAmbIpduOutletModuleSignal(device), m_channel(std::move(channel)), m_kind(kind) {
  amb::power::FillResetControlRecord(*this, oem);
}

// The control is write-only, so there is no state to report.
SaErrorT cAmbMeterResetSignal::GetControlValue(SaHpiCtrlModeT*, SaHpiCtrlStateT*) { return SA_ERR_HPI_INVALID_CMD; }

SaErrorT cAmbMeterResetSignal::SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) {
  // The request is checked before the channel is touched, so a malformed one cannot clear a
  // counter.
  const SaErrorT err = amb::power::CheckResetRequest(*this, mode, state);
  if (err != SA_OK) return err;
  if (!m_channel) return SA_ERR_HPI_INTERNAL_ERROR;
  // Any kind other than kEnergy resets the peak current.
  const bool done = m_kind == kEnergy ? m_channel->ResetEnergy() : m_channel->ResetPeakCurrent();
  return done ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}

cAmbOutlRelayFaultSignal::cAmbOutlRelayFaultSignal(cAmbOutletModuleDevice* device, std::shared_ptr<cAmbOutlet> outlet,
                                                   int branchSlot)
    : cAmbIpduOutletModuleSignal(device), m_outlet(std::move(outlet)), m_branchSlot(branchSlot) {
  amb::power::FillStateRecord(*this, kAmbSensorTypeBusState);
  SetEntity(m_outlet->Number(), m_outlet->Branch(), m_outlet->Phase(), m_outlet->Plug());
  char name[128];
  snprintf(name, sizeof name, gettext("Outlet %d: Relay Status"), m_outlet->Number());
  SetName(name);
}

SaErrorT cAmbOutlRelayFaultSignal::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  if (reading != nullptr) reading->IsSupported = SAHPI_FALSE;
  if (state == nullptr) return SA_OK;
  int branch = 0;
  // The branch detector is read first because an outlet without supply shows no voltage whatever
  // its relay does. With the branch dead, the sensor reports good instead of a false relay fault.
  if (!m_module->ReadInputGpio(m_branchSlot, &branch)) return SA_ERR_HPI_NO_RESPONSE;
  if (branch == 0) {
    *state = 0x0001;
    return SA_OK;
  }
  int first = 0, second = 0;
  // The detector is sampled on both sides of GetState to catch a switch in progress. If it goes
  // from 1 to 0 around a state of kOn, the state is read again; a new value of kOff then agrees
  // with the second sample and no fault is reported.
  if (!m_module->ReadInputGpio(m_outlet->Slot(), &first)) return SA_ERR_HPI_NO_RESPONSE;
  int s = m_outlet->GetState();
  if (!m_module->ReadInputGpio(m_outlet->Slot(), &second)) return SA_ERR_HPI_NO_RESPONSE;
  if (first != second) s = m_outlet->GetState();
  bool fault;
  if (s == cAmbOutlet::kStuckOn || s == cAmbOutlet::kStuckOff)
    fault = true;  // the last switch failed: the relay does not follow
  else
    fault = (second != 0 && s == cAmbOutlet::kOff) || (second == 0 && s == cAmbOutlet::kOn);
  *state = fault ? 0x0002 : 0x0001;
  return SA_OK;
}

cAmbBrVoltagePresentDetectorFaultSignal::cAmbBrVoltagePresentDetectorFaultSignal(
    cAmbOutletModuleDevice* device, std::shared_ptr<cAmbEnergyMeterChannel> channel, int branch, int phase, int plug,
    int branchSlot)
    : cAmbIpduOutletModuleSignal(device), m_channel(std::move(channel)), m_branch(branch), m_branchSlot(branchSlot) {
  amb::power::FillStateRecord(*this, kAmbSensorTypeBusState);
  SetEntity(0, branch, phase, plug);
  char name[128];
  snprintf(name, sizeof name, gettext("Branch %d: Voltage Detector Status"), branch);
  SetName(name);
}

SaErrorT cAmbBrVoltagePresentDetectorFaultSignal::GetSensorReading(SaHpiSensorReadingT* reading,
                                                                   SaHpiEventStateT* state) {
  double volts = 0;
  // Meter and detector must both answer before anything is compared, and a failure of either also
  // leaves the LEDs and m_last as they were.
  if (!m_channel || !m_channel->Read(&volts, cAmbEnergyMeterChannel::kVoltage)) return SA_ERR_HPI_NO_RESPONSE;
  int detector = 0;
  if (!m_module->ReadInputGpio(m_branchSlot, &detector)) return SA_ERR_HPI_NO_RESPONSE;
  // LEDs are updated only on a change. Because m_last starts at -1, a first detector value of 0
  // also counts as a change and sets them.
  if (detector != m_last) {
    m_module->Subsystem()->UpdateLedsForBranch(m_branch, detector ? 2 : 1);
    m_last = detector;
  }
  if (reading != nullptr) reading->IsSupported = SAHPI_FALSE;
  if (state != nullptr) {
    // Between 4.5 and 13.0 V either detector value is accepted, which keeps a voltage near the
    // detector's switching point from raising a fault. For example, 230 V with detector 0 is a
    // fault, 2 V with detector 1 is a fault, and 9 V is not.
    const bool fault = (volts > 13.0 && detector == 0) || (volts < 4.5 && detector != 0);
    *state = fault ? 0x0002 : 0x0001;
  }
  return SA_OK;
}
