// A controller control as the panel knows it: its RDR, and its digital
// state read from and written to the controller on every call (not cached).
#pragma once

#include "panel/data/hpi_instrument.h"

class HpiControl final : public HpiInstrument {
 public:
  HpiControl(SaHpiResourceIdT rid, const SaHpiRdrT& rdr);

  int updateAll(const SaHpiRdrT& rdr) override;
  int updateState() override { return 0; }

  // True only when the controller answers that the control is ON.
  bool getDigitalState();
  // Switches the control to `state` in manual mode; 0 or -1.
  int setDigitalState(SaHpiCtrlStateDigitalT state);
};
