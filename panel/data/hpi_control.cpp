/*
 * Keeps a copy of a control's RDR, while its digital state goes straight to and from the
 * controller on the calling thread's session.
 */
#include "panel/data/hpi_control.h"

#include "client/amb_client.h"
#include "panel/data/hpi_session.h"

HpiControl::HpiControl(SaHpiResourceIdT rid, const SaHpiRdrT& rdr)
    : HpiInstrument(rid, rdr.RdrTypeUnion.CtrlRec.Num) {
  HpiControl::updateAll(rdr);
}

int HpiControl::updateAll(const SaHpiRdrT& rdr) {
  PANEL_DEBUG() << "updateAll called for control <" << rid << "," << num << ">";
  this->rdr = rdr;
  // No state is fetched here, so a new RDR alone makes the control valid again.
  valid = true;
  return 0;
}

bool HpiControl::getDigitalState() {
  ReadLocker locker(lock);
  SaHpiCtrlModeT mode{};
  SaHpiCtrlStateT state{};
  return HPI_CALL(saHpiControlGet, rid, num, &mode, &state) == SA_OK &&
         state.StateUnion.Digital == SAHPI_CTRL_STATE_ON;
}

int HpiControl::setDigitalState(SaHpiCtrlStateDigitalT state) {
  // Reading suffices: the call changes the controller, not the cached members.
  ReadLocker locker(lock);
  SaHpiCtrlStateT st{};
  st.Type = SAHPI_CTRL_TYPE_DIGITAL;
  st.StateUnion.Digital = state;
  if (HPI_CALL(saHpiControlSet, rid, num, SAHPI_CTRL_MODE_MANUAL, &st) != SA_OK) {
    PANEL_DEBUG() << "failed to set control state for ctrl " << num;
    return -1;
  }
  return 0;
}
