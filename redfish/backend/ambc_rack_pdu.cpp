/*
 * Fills the rack PDU's properties from the controller and builds the circuits and outlets below
 * it. AddCircuits has to run before AddOutlets, because each outlet is linked to a branch circuit
 * looked up among the members already appended. The lookups turn a plug, branch or outlet number
 * into the Id that the builders gave the member, so both sides must keep the same numbering.
 * Update works through the top resource pointer that ForgetResource clears, and both take the same
 * mutex.
 */
#include "redfish/backend/ambc_rack_pdu.h"

#include "client/amb_client.h"
#include "common/AmbHpi.h"
#include "common/hpi_text.h"
#include "redfish/backend/ambc_circuit_source.h"
#include "redfish/backend/ambc_outlet_source.h"
#include "redfish/backend/ambc_top_resource.h"
#include "redfish/backend/hpi_backend.h"
#include "redfish/circuit_collection.h"
#include "redfish/date_time.h"
#include "redfish/http_listener.h"
#include "redfish/outlet_collection.h"
#include "common/eal_log.h"

// Read at the end of a refresh: a new value does not move the deadline already stored, it counts
// from the next refresh on.
int64_t AmbcRackPDU::s_update_interval = 5;

namespace {

// The fixed description of a circuit: Total, AC, AlwaysOn, On, enabled;
// the rest by kind.
struct CircuitDescription {
  CircuitType type;
  PhaseWiringType wiring;
  PlugType plug;
  NominalVoltage voltage;
  double ratedAmps;
  BreakerState breaker;
};
// Chosen by AddCircuits when the phase count is exactly 1.
constexpr CircuitDescription kOnePhaseMains{CircuitType::Mains, PhaseWiringType::OnePhase3Wire,
                                            PlugType::IEC_60309_332P6, NominalVoltage::AC240V, 16.0,
                                            BreakerState::NotSet};
// Chosen for every phase count other than 1, so a count of 0 also ends up here.
constexpr CircuitDescription kPolyPhaseMains{CircuitType::Mains, PhaseWiringType::ThreePhase5Wire,
                                             PlugType::IEC_60309_532P6, NominalVoltage::AC400V, 32.0,
                                             BreakerState::NotSet};
// Unlike the mains descriptions, a branch has no plug type but starts with a breaker state.
constexpr CircuitDescription kBranch{CircuitType::Branch, PhaseWiringType::OnePhase3Wire, PlugType::NotSet,
                                     NominalVoltage::AC240V, 16.0, BreakerState::Normal};

// Only builds the circuit: the caller still has to append it to the collection.
std::shared_ptr<Circuit> MakeCircuit(const std::shared_ptr<CircuitCollection>& collection, std::string id,
                                     std::string name, std::string description, const CircuitDescription& d,
                                     HpiRedfishBackend& backend) {
  auto circuit = std::make_shared<Circuit>(collection);
  circuit->SetId(std::move(id));
  circuit->SetName(std::move(name));
  circuit->SetDescription(std::move(description));
  circuit->CircuitTypeValue = d.type;
  circuit->ElectricalContextValue = ElectricalContext::Total;
  circuit->PhaseWiringTypeValue = d.wiring;
  circuit->VoltageTypeValue = VoltageType::AC;
  circuit->PlugTypeValue = d.plug;
  circuit->NominalVoltageValue = d.voltage;
  circuit->RatedCurrentAmps = d.ratedAmps;
  circuit->BreakerStateValue = d.breaker;
  circuit->PowerRestorePolicyValue = PowerRestorePolicy::AlwaysOn;
  circuit->PowerStateValue = PowerState::On;
  circuit->PowerEnabled = true;
  // One source per circuit: breaker and detector sensors are linked into the source of a single
  // branch, and a shared source would mix the branches.
  circuit->SetSource(std::make_shared<AmbcCircuitSource>(backend));
  return circuit;
}

// An empty id is how MainsCircuitId reports a number out of range, so it counts as not found, as
// does a collection that does not exist.
std::shared_ptr<Circuit> FindIn(const std::shared_ptr<CircuitCollection>& collection, const std::string& id) {
  return collection && !id.empty() ? collection->FindMember(id) : nullptr;
}

}  // namespace

// Once this returns, the caller may destroy the resource: later calls of Update find null and
// leave at their first check.
void AmbcRackPDU::ForgetResource() {
  std::lock_guard<std::mutex> lock(propertiesMutex_);
  resource_ = nullptr;
}

// The refresh runs under the properties lock, as the chassis' does.
void AmbcRackPDU::Update(bool force) {
  const std::unique_lock<std::mutex> lock = LockOrDefer(propertiesMutex_);
  const auto now = std::chrono::steady_clock::now();
  // A forgotten resource stops even a forced refresh. Otherwise an unforced call before the
  // deadline keeps the values as they are.
  if (resource_ == nullptr || (!force && now < nextRefresh_)) return;
  // Comes after the early return, so calls that need no refresh skip it, and before the first call
  // to the controller.
  LeaveIoThread();
  AmbcTopResource& resource = *resource_;
  HpiRedfishBackend& backend = resource.Backend();
  SaHpiTextBufferT firmware{};
  const bool firmwareRead = backend.Checked(ambHpiGetFirmwareVersion(backend.SessionId(), &firmware)) == SA_OK;
  auto inventory = [&](SaHpiIdrFieldTypeT field) { return UpToNul(resource.GetInventoryText(field)); };
  bool changed = AssignChanged(Name, UpToNul(HpiTextBufferString(resource.GetRptEntry().ResourceTag)));
  // The |= evaluates its right side even when changed is already true. With || the fields after
  // the first change would keep their old texts.
  changed |= AssignChanged(Model, inventory(SAHPI_IDR_FIELDTYPE_PRODUCT_NAME));
  changed |= AssignChanged(Manufacturer, inventory(SAHPI_IDR_FIELDTYPE_MANUFACTURER));
  changed |= AssignChanged(SerialNumber, inventory(SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER));
  changed |= AssignChanged(PartNumber, inventory(SAHPI_IDR_FIELDTYPE_PART_NUMBER));
  changed |= AssignChanged(Version, inventory(SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION));
  // A failed read empties the version instead of keeping the text of an earlier refresh.
  changed |= AssignChanged(FirmwareVersion, firmwareRead ? UpToNul(HpiTextBufferString(firmware)) : std::string());
  changed |= AssignChanged(ProductionDate, InventoryDateToDateTime(inventory(SAHPI_IDR_FIELDTYPE_MFG_DATETIME)));
  changed |= AssignChanged(AssetTag, inventory(SAHPI_IDR_FIELDTYPE_ASSET_TAG));
  // Only a change renews the ETag, as the chassis' refresh does.
  if (changed) SetModifyFlag(false, false);
  // Set on each refresh, whether or not one of the texts has changed.
  status_.Set(*this, resource.GetStatus());
  // Counts from the time taken before the controller was asked: with an interval of 5, a refresh
  // that starts at second 100 and takes 2 seconds allows the next at 105, not 107.
  nextRefresh_ = now + std::chrono::seconds(s_update_interval);
}

// '@' is the character before 'A', so 1 gives "A" and 26 gives "Z"; 0 and 27 give the empty
// string.
std::string MainsCircuitId(int64_t number) {
  return number >= 1 && number <= 26 ? std::string(1, static_cast<char>('@' + number)) : std::string();
}

std::shared_ptr<Circuit> FindMainsCircuit(const PowerDistribution& pdu, int64_t number) {
  return FindIn(pdu.Mains, MainsCircuitId(number));
}

// Needs no range check: 0 or a negative number becomes an Id such as "0" or "-1", which
// AddCircuits does not hand out.
std::shared_ptr<Circuit> FindBranchCircuit(const PowerDistribution& pdu, int64_t number) {
  return FindIn(pdu.Branches, std::to_string(number));
}

// Decides by the resource's own entity, not by its class: an AmbcModule of another entity type is
// not counted, and its sensors stay out of the circuits and outlets.
bool IsPowerModule(const HpiResource& resource) {
  const SaHpiEntityTypeT type = EntityTypeOf(resource.GetRptEntry().ResourceEntity);
  return type == amb::power::kEntOutletModule || type == amb::power::kEntInletModule;
}

void AddCircuits(PowerDistribution& pdu, uint32_t plugs, uint32_t phases, uint32_t branches,
                 HpiRedfishBackend& backend) {
  const CircuitDescription& mains = phases == 1 ? kOnePhaseMains : kPolyPhaseMains;
  // Plug numbers start at 1. Without a Mains collection the loop does not run, and the branches
  // are still added.
  for (uint32_t n = 1; n <= plugs && pdu.Mains; ++n) {
    const std::string id = MainsCircuitId(n);
    // The letters end at 26: with 30 plugs, "A" to "Z" are added and the loop stops at 27.
    if (id.empty()) break;
    pdu.Mains->AppendMember(MakeCircuit(pdu.Mains, id, "Plug" + id, "Main input plug", mains, backend));
  }
  for (uint32_t n = 1; n <= branches && pdu.Branches; ++n) {
    const std::string id = std::to_string(n);
    pdu.Branches->AppendMember(MakeCircuit(pdu.Branches, id, "Branch" + id, "Branch circuit", kBranch, backend));
  }
}

// The cast gives null while Outlets is unset, so a lookup before AddOutlets finds nothing instead
// of failing.
std::shared_ptr<Outlet> FindOutlet(const PowerDistribution& pdu, int64_t number) {
  const auto outlets = std::dynamic_pointer_cast<OutletCollection>(pdu.Outlets);
  return outlets && number > 0 ? outlets->FindMember(std::to_string(number)) : nullptr;
}

void AddOutlets(PowerDistribution& pdu, uint32_t outlets, HpiRedfishBackend& backend) {
  // shared_from_this needs a PDU that a shared_ptr already owns, so this cannot run from the PDU's
  // constructor.
  const auto parent = std::static_pointer_cast<RedfishEntity>(pdu.shared_from_this());
  auto collection = std::make_shared<OutletCollection>(parent);
  // Each call puts a new collection in place, so outlets of an earlier call are no longer found
  // through the PDU.
  pdu.Outlets = collection;
  for (uint32_t n = 1; n <= outlets; ++n) {
    // The outlet is constructed with the PDU, whereas a circuit is constructed with its
    // collection.
    auto outlet = std::make_shared<Outlet>(parent);
    const std::string id = std::to_string(n);
    outlet->SetId(id);
    outlet->SetName(id);
    outlet->SetDescription("Power outlet");
    outlet->ElectricalContextValue = ElectricalContext::Total;
    outlet->PhaseWiringTypeValue = PhaseWiringType::OnePhase3Wire;
    outlet->VoltageTypeValue = VoltageType::AC;
    outlet->NominalVoltageValue = NominalVoltage::AC240V;
    outlet->RatedCurrentAmps = 16.0;
    outlet->PowerRestorePolicyValue = PowerRestorePolicy::AlwaysOn;
    outlet->PowerStateValue = PowerState::On;
    outlet->PowerEnabled = true;
    SaHpiUint32T branch = 0;
    const SaErrorT rv = backend.Checked(ambHpiFindBranchForOutlet(backend.SessionId(), n, &branch));
    // An outlet whose branch cannot be read is still added, only without the link. A branch number
    // without a circuit leaves the link null as well.
    if (rv == SA_OK)
      outlet->GetLinks().BranchCircuit = FindBranchCircuit(pdu, branch);
    else
      eal_log(EAL_ZONE_INFO, "Error getting branch for outlet %d : %d\n", static_cast<int>(n), static_cast<int>(rv));
    outlet->SetSource(std::make_shared<AmbcOutletSource>(backend));
    collection->AppendMember(outlet);
  }
}
