/*
 * Shows a sensor on the rack PDU in addition to what the base record does, and ties a power
 * module's sensor into the power tree. There it can fill a property of a circuit or outlet, a slot
 * of a branch circuit's source and, for an inlet module, one of the PDU's totals. Attach and
 * Detach share Link, which finds the places anew from the RDR each time. The circuits and outlets
 * must therefore exist before sensors attach, as a place that is not found is skipped without a
 * later retry.
 */
#include "redfish/backend/ambc_sensor_record.h"

#include <optional>

#include "common/AmbHpi.h"
#include "common/hpi_text.h"
#include "redfish/backend/aggregated_sensor.h"
#include "redfish/backend/ambc_backend.h"
#include "redfish/backend/ambc_circuit_source.h"
#include "redfish/backend/ambc_rack_pdu.h"
#include "redfish/backend/instrument_numbers.h"
#include "redfish/power_distribution_metrics.h"
#include "redfish/sensor_collection.h"

namespace {

// The measurements of the tree's elements and their sensor numbers.
const std::pair<Measurement, InstrumentOffsets> kMeasurementNumbers[] = {
    {Measurement::Voltage, kVoltageInstrument}, {Measurement::Current, kCurrentInstrument},
    {Measurement::Power, kPowerInstrument},     {Measurement::Energy, kEnergyInstrument},
    {Measurement::Frequency, kFrequencyInstrument}};

// Compares the sensor's number with the one each measurement would have on this entity. Sensors of
// other kinds match none and give an empty result.
std::optional<Measurement> MeasurementOf(const SaHpiRdrT& rdr) {
  for (const auto& [kind, offsets] : kMeasurementNumbers)
    if (rdr.RdrTypeUnion.SensorRec.Num == GetInstrumentNumber(rdr.Entity, offsets)) return kind;
  return std::nullopt;
}

// The property of the power tree that shows the sensor, with the resource
// that holds it; no slot when the element does not exist or shows no such
// measurement.
struct TreeSlot {
  // Keeps the element alive while slot, which points into it, is in use.
  std::shared_ptr<RedfishResource> element;
  std::weak_ptr<Sensor>* slot = nullptr;
};

TreeSlot FindTreeSlot(const PowerDistribution& pdu, const SaHpiRdrT& rdr) {
  const std::optional<Measurement> kind = MeasurementOf(rdr);
  if (!kind) return {};
  // Entry[0] of an HPI entity path is the innermost element, here the one measured; Entry[1] is
  // what contains it.
  const SaHpiEntityT& element = rdr.Entity.Entry[0];
  std::shared_ptr<Circuit> circuit;
  switch (element.EntityType) {
    case amb::power::kEntBranch:
      circuit = FindBranchCircuit(pdu, element.EntityLocation);
      return circuit ? TreeSlot{circuit, &circuit->MeasurementSensor(*kind)} : TreeSlot{};
    case amb::power::kEntPlug:
      circuit = FindMainsCircuit(pdu, element.EntityLocation);
      return circuit ? TreeSlot{circuit, &circuit->MeasurementSensor(*kind)} : TreeSlot{};
    case amb::power::kEntOutlet:
      if (const std::shared_ptr<Outlet> outlet = FindOutlet(pdu, element.EntityLocation))
        return TreeSlot{outlet, &outlet->MeasurementSensor(*kind)};
      return {};
    case amb::power::kEntPhase:
      // A phase has no circuit of its own: it is shown by its plug's. Phase 2 in plug 1 leads to
      // circuit "A" and the slot of phase 2.
      circuit = FindMainsCircuit(pdu, rdr.Entity.Entry[1].EntityLocation);
      return circuit ? TreeSlot{circuit, circuit->PhaseSensor(*kind, static_cast<int>(element.EntityLocation))}
                     : TreeSlot{};
    default: return {};
  }
}

// The source slot of a branch circuit that the sensor is: its breaker's
// state or its voltage detector.
std::optional<AmbcCircuitSource::SensorSlot> BranchSlotOf(const SaHpiRdrT& rdr) {
  const SaHpiEntityT& element = rdr.Entity.Entry[0];
  if (element.EntityType != amb::power::kEntBranch) return std::nullopt;
  const int64_t number = rdr.RdrTypeUnion.SensorRec.Num;
  // The breaker's number follows from the branch number alone, the detector's from the entity and
  // its instrument offsets.
  if (number == BranchBreakerNumber(element.EntityLocation)) return AmbcCircuitSource::BreakerSensor;
  if (number == GetInstrumentNumber(rdr.Entity, kBranchDetectorInstrument)) return AmbcCircuitSource::PowerSensor;
  return std::nullopt;
}

// The sum that a plug's active-power or energy sensor joins, or empty.
std::shared_ptr<AggregatedSensor> TotalOf(const PowerDistribution& pdu, const SaHpiRdrT& rdr) {
  // Only sensors of the plug itself join a sum; those of its phases do not.
  if (rdr.Entity.Entry[0].EntityType != amb::power::kEntPlug || !pdu.Metrics) return nullptr;
  const std::optional<Measurement> kind = MeasurementOf(rdr);
  // An empty kind equals neither measurement, so a sensor of another kind ends with a null total.
  const std::weak_ptr<Sensor>* total = kind == Measurement::Power    ? &pdu.Metrics->PowerWatts
                                       : kind == Measurement::Energy ? &pdu.Metrics->EnergykWh
                                                                     : nullptr;
  const std::shared_ptr<Sensor> sensor = total != nullptr ? total->lock() : nullptr;
  // The cast gives null when the total's source is not a sum, and then nothing is joined.
  return sensor ? std::dynamic_pointer_cast<AggregatedSensor>(sensor->GetSource()) : nullptr;
}

}  // namespace

void AmbcSensorRecord::Attach() {
  HpiSensorRecord::Attach();
  const std::shared_ptr<AmbcRackPDU> pdu = RackPDUOf(resource_.Backend());
  if (!pdu) return;
  rackSensor_ = std::make_shared<Sensor>(pdu);
  // HPI sensor numbers are unique only within a resource, so the Id needs both: sensor 17 of
  // resource 5 becomes "5_17".
  rackSensor_->SetId(std::to_string(resource_.ResourceId()) + "_" + std::to_string(rdr_.RdrTypeUnion.SensorRec.Num));
  rackSensor_->SetName(HpiTextBufferString(rdr_.IdString));
  // The rack sensor is a second Sensor over the record's own source, so it needs no source of its
  // own.
  rackSensor_->SetSource(source_);
  if (pdu->Sensors) pdu->Sensors->AddMember(rackSensor_);
  // Sensors of other modules are listed on the PDU but get no place in the power tree.
  if (IsPowerModule(resource_)) Link(*pdu, true);
}

void AmbcSensorRecord::Detach() {
  HpiSensorRecord::Detach();
  const std::shared_ptr<AmbcRackPDU> pdu = RackPDUOf(resource_.Backend());
  if (!pdu) return;
  if (rackSensor_ && pdu->Sensors) pdu->Sensors->RemoveMember(rackSensor_);
  if (IsPowerModule(resource_)) Link(*pdu, false);
}

void AmbcSensorRecord::Link(AmbcRackPDU& pdu, bool attach) {
  if (const TreeSlot tree = FindTreeSlot(pdu, rdr_); tree.slot != nullptr && sensor_) {
    // Detaching clears the property only while it still shows this sensor, so one that has taken
    // the place since then stays.
    if (attach)
      *tree.slot = sensor_;
    else if (tree.slot->lock() == sensor_)
      tree.slot->reset();
    // The element's own content changes with the link, so the element is marked and not only the
    // sensor.
    tree.element->SetModifyFlag(false, false);
  }
  // Independent of the property above: a breaker or detector sensor can have a slot here without
  // being one of the measurements.
  if (const std::optional<AmbcCircuitSource::SensorSlot> slot = BranchSlotOf(rdr_)) {
    if (const std::shared_ptr<AmbcCircuitSource> source =
            CircuitSourceOf(FindBranchCircuit(pdu, rdr_.Entity.Entry[0].EntityLocation))) {
      if (attach)
        source->LinkSensor(*slot, *this);
      else
        source->UnlinkSensor(*slot, *this);
    }
  }
  // Only what enters through the inlet modules counts towards the totals; sensors of an outlet
  // module are finished here.
  if (EntityTypeOf(resource_.GetRptEntry().ResourceEntity) != amb::power::kEntInletModule) return;
  // Adding and removing pass the same source pointer, so source_ must not be replaced while the
  // sensor is attached.
  if (const std::shared_ptr<AggregatedSensor> total = TotalOf(pdu, rdr_)) {
    if (attach)
      total->AddSource(source_);
    else
      total->RemoveSource(source_);
  }
}

void AmbcSensorRecord::SetName(const std::string& name) {
  HpiSensorRecord::SetName(name);
  // The rack sensor is an object of its own and has to be renamed separately. There is none before
  // Attach or when the backend has no rack PDU.
  if (!rackSensor_) return;
  rackSensor_->SetName(name);
  rackSensor_->SetModifyFlag(false, false);
}
