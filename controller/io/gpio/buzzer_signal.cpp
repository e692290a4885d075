/*
 * Presents the PWM enable file as one digital control. GetControlValue and SetControlValue check
 * the request in HPI terms and leave the file to GetHwValue and SetHwValue. The file is opened
 * anew on each call and no copy of the state is kept, so a get reports what the file holds at that
 * moment.
 */
#include "controller/io/gpio/buzzer_signal.h"

#include <libintl.h>

#include <cstdio>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/io/gpio/mcb_device.h"

cAmbBuzzerSignal::cAmbBuzzerSignal(cAmbLocalDevice* owner) : cAmbLocalSignal(owner) {
  Rdr.RdrType = SAHPI_CTRL_RDR;
  if (owner != nullptr) Rdr.Entity = owner->RptEntry.ResourceEntity;
  SaHpiCtrlRecT& rec = CtrlRec();
  rec.OutputType = SAHPI_CTRL_AUDIBLE;
  rec.Type = SAHPI_CTRL_TYPE_DIGITAL;
  rec.TypeUnion.Digital.Default = SAHPI_CTRL_STATE_OFF;
  rec.DefaultMode.Mode = SAHPI_CTRL_MODE_MANUAL;
  // The mode is fixed: GetControlValue reports manual and SetControlValue refuses auto.
  rec.DefaultMode.ReadOnly = SAHPI_TRUE;
  rec.WriteOnly = SAHPI_FALSE;
  SetName(gettext("Buzzer"));
}

SaErrorT cAmbBuzzerSignal::GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) {
  if (IsControl() && CtrlRec().WriteOnly) return SA_ERR_HPI_INVALID_CMD;
  if (mode != nullptr) *mode = SAHPI_CTRL_MODE_MANUAL;
  // A caller that wants only the mode is answered before the file is touched, so an unreadable
  // file cannot fail it.
  if (state == nullptr) return SA_OK;
  bool on = false;
  if (!GetHwValue(&on)) {
    // An unreadable enable file says nothing about the tone: no state.
    eal_log(EAL_ZONE_ERROR, "GetControlValue: value is not accessible\n");
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  state->Type = SAHPI_CTRL_TYPE_DIGITAL;
  state->StateUnion.Digital = on ? SAHPI_CTRL_STATE_ON : SAHPI_CTRL_STATE_OFF;
  return SA_OK;
}

SaErrorT cAmbBuzzerSignal::SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) {
  if (!IsControl()) return SA_ERR_HPI_INVALID_CMD;
  if (mode == SAHPI_CTRL_MODE_AUTO) return SA_ERR_HPI_INVALID_DATA;
  // The pulse states are numbered above ON and are refused here.
  if (state.Type != SAHPI_CTRL_TYPE_DIGITAL || state.StateUnion.Digital > SAHPI_CTRL_STATE_ON) {
    return SA_ERR_HPI_INVALID_DATA;
  }
  // A failed write leaves the tone as it was: the caller must not be told it changed.
  if (!SetHwValue(state.StateUnion.Digital == SAHPI_CTRL_STATE_ON ? 1 : 0)) return SA_ERR_HPI_INTERNAL_ERROR;
  return SA_OK;
}

bool cAmbBuzzerSignal::GetHwValue(bool* on) {
  FILE* f = fopen(amb::SysPath(amb::buzzer::kEnable).c_str(), "re");
  if (f == nullptr) return false;
  char line[16] = {0};
  const bool got = fgets(line, sizeof line, f) != nullptr;
  fclose(f);
  // Only the first character counts, so "1\n" is on. An empty file or any other character fails
  // and leaves *on untouched.
  if (!got || (line[0] != '0' && line[0] != '1')) return false;
  if (on != nullptr) *on = line[0] == '1';
  return true;
}

bool cAmbBuzzerSignal::SetHwValue(int value) {
  std::lock_guard<std::recursive_mutex> g(m_writeLock);
  int error = 0;
  // Both tests are needed: WriteToSysFile returns true once the file was opened, and a failed
  // write shows only in `error`.
  return cAmbBuzzerDevice::WriteToSysFile(amb::SysPath(amb::buzzer::kEnable), value, &error) && error == 0;
}
