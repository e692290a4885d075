/*
 * Ties a control's record to the outlet or circuit it serves, so that the source there can switch
 * or reset through it. Attach and Detach both run Link, which finds the source from the entity's
 * type and location. LinkInto then picks the slot by comparing control numbers.
 */
#include "redfish/backend/ambc_effecter_record.h"

#include "common/AmbHpi.h"
#include "redfish/backend/ambc_backend.h"
#include "redfish/backend/ambc_circuit_source.h"
#include "redfish/backend/ambc_outlet_source.h"
#include "redfish/backend/ambc_rack_pdu.h"
#include "redfish/backend/instrument_numbers.h"

namespace {

const std::pair<AmbcCircuitSource::ControlSlot, InstrumentOffsets> kResetControls[] = {
    {AmbcCircuitSource::FirstResetControl, kFirstResetControl},
    {AmbcCircuitSource::SecondResetControl, kSecondResetControl}};
const std::pair<AmbcOutletSource::ControlSlot, InstrumentOffsets> kOutletControls[] = {
    {AmbcOutletSource::SwitchControl, kSwitchControl},
    {AmbcOutletSource::FirstResetControl, kFirstResetControl},
    {AmbcOutletSource::SecondResetControl, kSecondResetControl}};

// Links (or unlinks) `record` into the slot of `source` whose kind of
// control it is.
template <class Source, class Slot, size_t N>
void LinkInto(Source& source, const std::pair<Slot, InstrumentOffsets> (&slots)[N], const SaHpiEntityT& element,
              int64_t number, const HpiResourceRecord& record, bool attach) {
  // A slot fits when the number computed from the element's type, its location and the slot's
  // offsets equals the record's own. A control that matches none is left unlinked.
  for (const auto& [slot, offsets] : slots) {
    if (number != GetControlNumber(element.EntityType, element.EntityLocation, offsets)) continue;
    if (attach)
      source.LinkControl(slot, record);
    else
      source.UnlinkControl(slot, record);
  }
}

}  // namespace

void AmbcEffecterRecord::Attach() {
  HpiEffecterRecord::Attach();
  Link(true);
}

void AmbcEffecterRecord::Detach() {
  HpiEffecterRecord::Detach();
  Link(false);
}

void AmbcEffecterRecord::Link(bool attach) {
  // Without a rack PDU there is nothing to link to, so a control attached before the PDU is set
  // stays unlinked by this call.
  const std::shared_ptr<AmbcRackPDU> pdu = RackPDUOf(resource_.Backend());
  if (!pdu || !IsPowerModule(resource_)) return;
  const SaHpiEntityT& element = rdr_.Entity.Entry[0];
  const int64_t number = rdr_.RdrTypeUnion.CtrlRec.Num;
  if (element.EntityType == amb::power::kEntOutlet) {
    if (const std::shared_ptr<AmbcOutletSource> source = OutletSourceOf(FindOutlet(*pdu, element.EntityLocation)))
      LinkInto(*source, kOutletControls, element, number, *this, attach);
    // An outlet's control ends here even when no source was found; it is never tried as a
    // circuit's control.
    return;
  }
  // Plugs lead to a mains circuit and branches to a branch circuit. Other elements give a null
  // circuit, which CircuitSourceOf turns into an empty source.
  const std::shared_ptr<Circuit> circuit =
      element.EntityType == amb::power::kEntPlug     ? FindMainsCircuit(*pdu, element.EntityLocation)
      : element.EntityType == amb::power::kEntBranch ? FindBranchCircuit(*pdu, element.EntityLocation)
                                                     : nullptr;
  const std::shared_ptr<AmbcCircuitSource> source = CircuitSourceOf(circuit);
  if (source) LinkInto(*source, kResetControls, element, number, *this, attach);
}
