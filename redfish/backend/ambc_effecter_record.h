// The control record of a power module's control. Besides the chassis-level
// Effecter it hands the circuit's meter resets to the circuit's source in
// the unit's power tree: a plug's energy reset to its mains circuit, a
// branch's energy and peak-current resets to its branch circuit, an
// outlet's relay and meter resets to the outlet's source. Detach takes them
// back.
#pragma once

#include "redfish/backend/hpi_effecter_record.h"

class AmbcEffecterRecord : public HpiEffecterRecord {
 public:
  using HpiEffecterRecord::HpiEffecterRecord;

  void Attach() override;
  void Detach() override;

 private:
  void Link(bool attach);
};
