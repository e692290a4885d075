/*
 * Supplies the default behaviour of a local device and numbers its signals. The power state reads
 * as on, while setting it and the event log calls report an unsupported API unless a subclass
 * overrides them. Controls and other signals draw from separate counters, and each added signal
 * goes to the end of the list.
 */
#include "controller/core/device/local_device.h"

#include <cstdint>

cAmbLocalDevice::cAmbLocalDevice(cAmbLocalSubsystem* owner) : Owner(owner) {}

cAmbLocalDevice::~cAmbLocalDevice() = default;

SaErrorT cAmbLocalDevice::PowerStateGet(SaHpiPowerStateT* state) {
  if (state != nullptr) *state = SAHPI_POWER_ON;
  return SA_OK;
}

SaErrorT cAmbLocalDevice::PowerStateSet(SaHpiPowerStateT) { return SA_ERR_HPI_UNSUPPORTED_API; }
SaErrorT cAmbLocalDevice::EventLogInfoGet(SaHpiEventLogInfoT*) { return SA_ERR_HPI_UNSUPPORTED_API; }
SaErrorT cAmbLocalDevice::EventLogCapabilitiesGet(SaHpiEventLogCapabilitiesT*) { return SA_ERR_HPI_UNSUPPORTED_API; }
SaErrorT cAmbLocalDevice::EventLogEntryGet(SaHpiEventLogEntryIdT, SaHpiEventLogEntryIdT*, SaHpiEventLogEntryIdT*,
                                           SaHpiEventLogEntryT*, SaHpiRdrT*, SaHpiRptEntryT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}
SaErrorT cAmbLocalDevice::EventLogEntryAdd(const SaHpiEventT*) { return SA_ERR_HPI_UNSUPPORTED_API; }
SaErrorT cAmbLocalDevice::EventLogClear() { return SA_ERR_HPI_UNSUPPORTED_API; }
SaErrorT cAmbLocalDevice::EventLogTimeGet(SaHpiTimeT*) { return SA_ERR_HPI_UNSUPPORTED_API; }
SaErrorT cAmbLocalDevice::EventLogTimeSet(SaHpiTimeT) { return SA_ERR_HPI_UNSUPPORTED_API; }
SaErrorT cAmbLocalDevice::EventLogStateGet(SaHpiBoolT*) { return SA_ERR_HPI_UNSUPPORTED_API; }
SaErrorT cAmbLocalDevice::EventLogStateSet(SaHpiBoolT) { return SA_ERR_HPI_UNSUPPORTED_API; }
SaErrorT cAmbLocalDevice::EventLogOverflowReset() { return SA_ERR_HPI_UNSUPPORTED_API; }

namespace {
// The number lives both in the signal and in its RDR; the two must agree, because lookups and
// events may use either.
void StoreNumber(cAmbLocalSignal& s, uint32_t number) {
  s.Number = number;
  if (s.IsControl()) {
    s.CtrlRec().Num = number;
  } else if (s.IsSensor()) {
    s.SensorRec().Num = number;
  }
}
}  // namespace

void cAmbLocalDevice::AddSignal(const std::shared_ptr<cAmbLocalSignal>& signal) {
  if (!signal) return;
  uint32_t number;
  if (signal->IsControl()) {
    number = NextControlNumber++;
  } else {
    number = NextSensorNumber++;
  }
  StoreNumber(*signal, number);
  Signals.push_back(signal);
}

void cAmbLocalDevice::AddSignalWithNumber(const std::shared_ptr<cAmbLocalSignal>& signal, uint32_t number) {
  if (!signal) return;
  for (const auto& s : Signals) {
    // A number already taken by the same RDR type is not refused: the signal gets the next counter
    // value. With sensors 0 and 5 present the counter is 6, so a second request for 5 yields 6.
    if (s && s->Rdr.RdrType == signal->Rdr.RdrType && s->Number == number) {
      AddSignal(signal);
      return;
    }
  }
  uint32_t& counter = signal->IsControl() ? NextControlNumber : NextSensorNumber;
  // Moves the counter past an explicit number so that AddSignal does not hand it out again;
  // UINT32_MAX is left out because adding 1 would wrap to 0.
  if (number >= counter && number != UINT32_MAX) counter = number + 1;
  StoreNumber(*signal, number);
  Signals.push_back(signal);
}

SaHpiRptEntryT cAmbLocalDevice::CompletedRptEntry() const {
  SaHpiRptEntryT e = RptEntry;
  e.ResourceId = ResourceId;
  if (Inventory) {
    e.ResourceCapabilities |= SAHPI_CAPABILITY_INVENTORY_DATA;
  } else {
    // Cleared as well as set, so the bit follows Inventory whatever the stored entry says.
    e.ResourceCapabilities &= ~SAHPI_CAPABILITY_INVENTORY_DATA;
  }
  return e;
}
