/*
 * Implements the sensors and the control that an inlet device exposes. Phase sensors ask the
 * device for a measurement, while plug sensors hold references to phase sensors and derive their
 * value from those readings, so they must be given their members before they can be read. Breaker
 * and detector sensors compare two independent sources and report event states without a numeric
 * reading. Numeric readings pass through the same steps: convert to a float reading, clamp to the
 * range in the record, then evaluate the thresholds.
 */
#include "controller/power/inlet_signals.h"

#include <libintl.h>

#include <cstdio>

#include "common/entity_path.h"
#include "controller/power/inlet_module_device.h"
#include "controller/power/inlet_outlet_subsystem.h"
#include "controller/power/outlet_module_signals.h"

namespace {
constexpr SaHpiSensorTypeT kBreakerSensorType = 0x140;
}  // namespace

cAmbIpduInletModuleSignal::cAmbIpduInletModuleSignal(cAmbInletModuleDevice* device)
    : cAmbLocalSignal(device), m_inlet(device) {}

// The path is built from the root outwards, so the most specific element ends up in front: branch
// 5 on phase 2 of plug 1 reads branch 5, phase 2, plug 1, root. A phase or branch of 0 leaves that
// element out, which is how plug-level signals are placed.
void cAmbIpduInletModuleSignal::SetEntity(int branch, int phase, int plug) {
  SaHpiEntityPathT& p = Rdr.Entity;
  p = SaHpiEntityPathT{};
  p.Entry[0].EntityType = SAHPI_ENT_ROOT;
  PrependEntityPathElement(&p, amb::power::kEntPlug, static_cast<SaHpiEntityLocationT>(plug));
  if (phase != 0) PrependEntityPathElement(&p, amb::power::kEntPhase, static_cast<SaHpiEntityLocationT>(phase));
  if (branch != 0) PrependEntityPathElement(&p, amb::power::kEntBranch, static_cast<SaHpiEntityLocationT>(branch));
}

// ---- phase measurement ----

cAmbInletEnergyMeterSignal::cAmbInletEnergyMeterSignal(cAmbInletModuleDevice* device, int plug, int phase, int kind,
                                                       const amb::power::MeasurementShape& shape,
                                                       const SaHpiSensorThresholdsT* defaults)
    : cAmbIpduInletModuleSignal(device), m_plug(plug), m_phase(phase), m_kind(kind) {
  amb::power::FillMeasurementRecord(*this, shape);
  SetEntity(0, phase, plug);
  // Without defaults the thresholds are not touched here. UpdateThresholds runs between the two
  // assignments so that any change it makes to m_defaults reaches Thresholds.
  if (defaults != nullptr) {
    m_defaults = *defaults;
    UpdateThresholds();
    Thresholds = m_defaults;
  }
}

// The thresholds are worked out again after the base class has initialised, and Thresholds is
// overwritten with the result, so a value put there earlier does not survive this call.
void cAmbInletEnergyMeterSignal::Initialize() {
  cAmbLocalSignal::Initialize();
  UpdateThresholds();
  Thresholds = m_defaults;
}

// Both pointers may be null; the plug sensors pass no state because they need the value alone. The
// state is cleared first, so a failed read does not leave old event bits with the caller.
SaErrorT cAmbInletEnergyMeterSignal::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  if (state != nullptr) *state = 0;
  double value = 0;
  if (!m_inlet->GetMeasurement(m_kind, m_plug, m_phase, &value)) return SA_ERR_HPI_NO_RESPONSE;
  SaHpiSensorReadingT r = FloatReading(value);
  r.Type = SensorRec().DataFormat.ReadingType;
  // The value is held as a double, so a record that declares another reading type is refused.
  if (r.Type != SAHPI_SENSOR_READING_TYPE_FLOAT64) return SA_ERR_HPI_INTERNAL_ERROR;
  // Clamping comes before the evaluation, so the event state always matches the value that is
  // returned.
  amb::power::ClampToRange(*this, r);
  if (state != nullptr) EvaluateReading(&r, state);
  if (reading != nullptr) *reading = r;
  return SA_OK;
}

// ---- plug measurement ----

cAmbInletPlugAggregatedSignal::cAmbInletPlugAggregatedSignal(cAmbInletModuleDevice* device, int plug, int kind,
                                                             const amb::power::MeasurementShape& shape,
                                                             const SaHpiSensorThresholdsT* defaults)
    : cAmbIpduInletModuleSignal(device), m_plug(plug), m_kind(kind) {
  amb::power::FillMeasurementRecord(*this, shape);
  SetEntity(0, 0, plug);
  if (defaults != nullptr) {
    m_defaults = *defaults;
    UpdateThresholds();
    Thresholds = m_defaults;
  }
}

void cAmbInletPlugAggregatedSignal::Initialize() {
  cAmbLocalSignal::Initialize();
  UpdateThresholds();
  Thresholds = m_defaults;
}

void cAmbInletPlugAggregatedSignal::AddMember(const std::shared_ptr<cAmbInletEnergyMeterSignal>& phase) {
  m_summed.push_back(phase);
}

// Sorts a phase sensor into the list that the plug formula needs. Plug voltage takes currents,
// voltages and apparent powers, and plug power factor takes apparent and active powers. False
// means the sensor was not taken; the summed kinds get their members through AddMember instead.
bool cAmbInletPlugAggregatedSignal::AddByKind(const std::shared_ptr<cAmbInletEnergyMeterSignal>& phase) {
  const int k = phase->Kind();
  if (m_kind == cAmbInletModuleDevice::kVoltage) {
    if (k == cAmbInletModuleDevice::kCurrent) m_current.push_back(phase);
    else if (k == cAmbInletModuleDevice::kVoltage) m_voltage.push_back(phase);
    else if (k == cAmbInletModuleDevice::kApparentPower) m_apparent.push_back(phase);
    else return false;
    return true;
  }
  if (m_kind == cAmbInletModuleDevice::kPowerFactor) {
    if (k == cAmbInletModuleDevice::kApparentPower) m_apparent.push_back(phase);
    else if (k == cAmbInletModuleDevice::kActivePower) m_active.push_back(phase);
    else return false;
    return true;
  }
  return false;
}

// One phase that cannot be read fails the whole sum, since a partial total would look like a valid
// lower value. On an error *sum holds a partial result and must not be used.
SaErrorT cAmbInletPlugAggregatedSignal::Sum(const List& list, double* sum) {
  *sum = 0;
  for (const auto& m : list) {
    SaHpiSensorReadingT r{};
    const SaErrorT err = m->GetSensorReading(&r, nullptr);
    if (err != SA_OK) return err;
    if (r.Type != SAHPI_SENSOR_READING_TYPE_FLOAT64) return SA_ERR_HPI_INTERNAL_ERROR;
    *sum += r.Value.SensorFloat64;
  }
  return SA_OK;
}

// An empty list returns SA_OK with *min unchanged, so the caller has to rule that out first.
SaErrorT cAmbInletPlugAggregatedSignal::Min(const List& list, double* min) {
  bool first = true;
  for (const auto& m : list) {
    SaHpiSensorReadingT r{};
    const SaErrorT err = m->GetSensorReading(&r, nullptr);
    if (err != SA_OK) return err;
    if (r.Type != SAHPI_SENSOR_READING_TYPE_FLOAT64) return SA_ERR_HPI_INTERNAL_ERROR;
    if (first || r.Value.SensorFloat64 < *min) *min = r.Value.SensorFloat64;
    first = false;
  }
  return SA_OK;
}

// Missing members count as an internal error rather than as zero. A kind without a plug formula,
// such as kCurrentImbalance, ends in the default case with the same error.
SaErrorT cAmbInletPlugAggregatedSignal::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  if (state != nullptr) *state = 0;
  double value = 0;
  SaErrorT err = SA_OK;
  switch (m_kind) {
    case cAmbInletModuleDevice::kVoltage: {
      if (m_apparent.empty() || m_current.empty()) return SA_ERR_HPI_INTERNAL_ERROR;
      double s = 0, i = 0;
      if ((err = Sum(m_apparent, &s)) != SA_OK || (err = Sum(m_current, &i)) != SA_OK) return err;
      // Total apparent power over total current gives a voltage weighted by the load; the factor
      // 1000 brings the power to the scale of the current. Three phases of 2.3 at 10 A each give
      // 6.9 * 1000 / 30 = 230 V. With almost no current the quotient would be mostly noise or a
      // division by zero, so the lowest phase voltage is reported instead.
      if (i > 0.05) {
        value = s * 1000 / i;
      } else {
        if (m_voltage.empty()) return SA_ERR_HPI_INTERNAL_ERROR;
        if ((err = Min(m_voltage, &value)) != SA_OK) return err;
      }
      break;
    }
    case cAmbInletModuleDevice::kPowerFactor: {
      if (m_apparent.empty() || m_active.empty()) return SA_ERR_HPI_INTERNAL_ERROR;
      double s = 0, p = 0;
      if ((err = Sum(m_apparent, &s)) != SA_OK || (err = Sum(m_active, &p)) != SA_OK) return err;
      // For example 5.52 active over 6.9 apparent gives 0.8. An unloaded plug has no ratio to form
      // and reports 1.0, which also avoids dividing by zero.
      value = s == 0 ? 1.0 : p / s;
      break;
    }
    case cAmbInletModuleDevice::kCurrent:
    case cAmbInletModuleDevice::kApparentPower:
    case cAmbInletModuleDevice::kActivePower:
    case cAmbInletModuleDevice::kActiveEnergy:
    case cAmbInletModuleDevice::kFrequency:
      if (m_summed.empty()) return SA_ERR_HPI_INTERNAL_ERROR;
      if ((err = Sum(m_summed, &value)) != SA_OK) return err;
      // Frequencies are averaged, not added: 50.0, 50.0 and 49.7 give 149.7 / 3 = 49.9. The list
      // was found to be non-empty above.
      if (m_kind == cAmbInletModuleDevice::kFrequency) value /= static_cast<double>(m_summed.size());
      break;
    default:
      return SA_ERR_HPI_INTERNAL_ERROR;
  }
  SaHpiSensorReadingT r = FloatReading(value);
  r.Type = SensorRec().DataFormat.ReadingType;
  if (r.Type != SAHPI_SENSOR_READING_TYPE_FLOAT64) return SA_ERR_HPI_INTERNAL_ERROR;
  amb::power::ClampToRange(*this, r);
  if (state != nullptr) EvaluateReading(&r, state);
  if (reading != nullptr) *reading = r;
  return SA_OK;
}

// ---- plug energy reset ----

cAmbInletEnergyResetSignal::cAmbInletEnergyResetSignal(cAmbInletModuleDevice* device, int plug,
                                                       const char* plugSuffix)
    : cAmbIpduInletModuleSignal(device), m_plug(plug) {
  amb::power::FillResetControlRecord(*this, 0);
  SetEntity(0, 0, plug);
  char name[128];
  // The translated text is used as the format, so a translation must keep the %s. This holds for
  // the other names built in this way too.
  snprintf(name, sizeof name, gettext("Plug%s: Active Energy Reset"), plugSuffix);
  SetName(name);
}

// The control is write-only: there is no state to read back after a reset.
SaErrorT cAmbInletEnergyResetSignal::GetControlValue(SaHpiCtrlModeT*, SaHpiCtrlStateT*) {
  return SA_ERR_HPI_INVALID_CMD;
}

// The request is checked before the device is touched, so a wrong mode or state resets nothing.
SaErrorT cAmbInletEnergyResetSignal::SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) {
  const SaErrorT err = amb::power::CheckResetRequest(*this, mode, state);
  if (err != SA_OK) return err;
  return m_inlet->ResetPlugEnergies(m_plug) ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}

// ---- circuit breaker ----

cAmbCircuitBreakerStateSignal::cAmbCircuitBreakerStateSignal(cAmbInletModuleDevice* device, int plug, int phase,
                                                             int branch)
    : cAmbIpduInletModuleSignal(device), m_branch(branch) {
  amb::power::FillStateRecord(*this, kBreakerSensorType);
  SetEntity(branch, phase, plug);
  char name[128];
  snprintf(name, sizeof name, gettext("Branch %d: Circuit Breaker"), branch);
  SetName(name);
}

// Compares the voltage before the breaker, read by the inlet, with the voltage behind it, read by
// the outlet module. Voltage behind it gives 0x0001, voltage before it alone gives 0x0002, and no
// voltage on either side gives 0, as nothing can then be said about the breaker.
SaErrorT cAmbCircuitBreakerStateSignal::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  if (m_branch < 1 || m_branch > 16) return SA_ERR_HPI_NO_RESPONSE;
  int inlet1 = 0, outlet = 0, inlet2 = 0;
  cAmbInletOutletSubsystem* subsystem = m_inlet->Subsystem();
  if (!m_inlet->GetBranchVoltagePresent(m_branch, &inlet1) || !subsystem->ReadBranchVoltageDetector(m_branch, &outlet) ||
      !m_inlet->GetBranchVoltagePresent(m_branch, &inlet2))
    return SA_ERR_HPI_NO_RESPONSE;
  // The inlet side is read before and after the outlet side. If it changed in between, the outlet
  // side is read again to match the later value. Were power to arrive between the reads (0, 0, 1),
  // the old outlet value would report 0x0002 for a closed breaker.
  if (inlet1 != inlet2 && !subsystem->ReadBranchVoltageDetector(m_branch, &outlet)) return SA_ERR_HPI_NO_RESPONSE;
  if (state != nullptr) *state = outlet ? 0x0001 : inlet2 ? 0x0002 : 0;
  if (reading != nullptr) reading->IsSupported = SAHPI_FALSE;
  return SA_OK;
}

// ---- phase detector self-check ----

cAmbPhaseVoltagePresentDetectorFaultSignal::cAmbPhaseVoltagePresentDetectorFaultSignal(cAmbInletModuleDevice* device,
                                                                                       int plug, int phase,
                                                                                       const char* plugLetter)
    : cAmbIpduInletModuleSignal(device), m_plug(plug), m_phase(phase) {
  amb::power::FillStateRecord(*this, kAmbSensorTypeBusState);
  SetEntity(0, phase, plug);
  char name[128];
  // A plugLetter of "A" and phase 2 give "Phase A2".
  snprintf(name, sizeof name, gettext("Phase %s%d: Voltage Detector Status"), plugLetter, phase);
  SetName(name);
}

SaErrorT cAmbPhaseVoltagePresentDetectorFaultSignal::GetSensorReading(SaHpiSensorReadingT* reading,
                                                                      SaHpiEventStateT* state) {
  double v = 0;
  if (!m_inlet->GetMeasurement(cAmbInletModuleDevice::kVoltage, m_plug, m_phase, &v)) return SA_ERR_HPI_NO_RESPONSE;
  int d = 0;
  if (m_phase < 1 || m_phase > 3 || !m_inlet->GetPhaseVoltagePresent(m_phase, &d)) return SA_ERR_HPI_NO_RESPONSE;
  // The metered voltage checks the detector. 230 V with the detector at 0, or 0.5 V with it set,
  // gives the fault state 0x0002. From 4.5 V to 13 V either detector value is accepted, so a
  // voltage near the switching point raises no fault.
  if (state != nullptr) *state = ((v > 13.0 && d == 0) || (v < 4.5 && d != 0)) ? 0x0002 : 0x0001;
  if (reading != nullptr) reading->IsSupported = SAHPI_FALSE;
  return SA_OK;
}
