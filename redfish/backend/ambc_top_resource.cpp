/*
 * Makes the controller's resource the root of the chassis tree and, once, of the power tree. Init
 * runs the base class's Init first, hands the chassis to the backend and calls BuildPowerTree,
 * which reads the unit counts and fills the rack PDU, ending with AddRackSensors. rackPdu_ stays
 * null when the counts can't be read, so the destructor and RefreshRackPDU test it. Each state
 * handler lets the base class act before it forces the refresh.
 */
#include "redfish/backend/ambc_top_resource.h"

#include "client/amb_client.h"
#include "redfish/backend/aggregated_sensor.h"
#include "redfish/backend/ambc_backend.h"
#include "redfish/backend/ambc_rack_pdu.h"
#include "redfish/backend/hpi_backend.h"
#include "redfish/backend/ambc_outlet_group.h"
#include "redfish/backend/ambc_pid_effecter.h"
#include "redfish/circuit_collection.h"
#include "redfish/outlet_group_collection.h"
#include "redfish/manager.h"
#include "redfish/power_distribution_metrics.h"
#include "redfish/power_equipment.h"
#include "redfish/redfish_service.h"
#include "redfish/sensor_collection.h"

AmbcTopResource::~AmbcTopResource() {
  if (rackPdu_) rackPdu_->ForgetResource();
}

// The chassis keeps a plain pointer to this resource until HpiChassis::ForgetResource clears it.
std::shared_ptr<HpiChassis> AmbcTopResource::CreateChassis() {
  auto chassis = std::make_shared<HpiChassis>(*this);
  chassis->SetId("IPDU");
  return chassis;
}

void AmbcTopResource::Init() {
  AmbcResource::Init();
  const std::shared_ptr<Manager>& manager = Backend().GetManager();
  // Init can run again for a resource already in the map (HpiRedfishBackend::AddResource);
  // treeTried_ keeps that from linking the manager twice.
  if (manager && chassis_ && !treeTried_) manager->SetManagerInChassis(chassis_);
  Backend().SetTopChassis(chassis_);
  if (treeTried_) return;
  // Set before the work starts, so that an exception from it does not lead to a second build
  // either.
  treeTried_ = true;
  // The loops are rebuilt once every resource is there (OnDiscovered).
  if (chassis_) AttachVirtualEffecters(Backend(), *chassis_);
  BuildPowerTree();
}

void AmbcTopResource::RefreshRackPDU() {
  if (rackPdu_) rackPdu_->Update(true);
}

void AmbcTopResource::OnFailure() {
  AmbcResource::OnFailure();
  RefreshRackPDU();
}

void AmbcTopResource::OnRestored() {
  AmbcResource::OnRestored();
  RefreshRackPDU();
}

void AmbcTopResource::OnInaccessible() {
  AmbcResource::OnInaccessible();
  RefreshRackPDU();
}

// Without the unit counts nothing is built; the rest of the service works.
void AmbcTopResource::BuildPowerTree() {
  HpiRedfishBackend& backend = Backend();
  SaHpiUint32T inlets = 0, plugs = 0, phases = 0, branches = 0, outlets = 0, monitors = 0;
  // An error leaves before the first object is made, so no empty service is added.
  if (backend.Checked(ambHpiIpduCountsGet(backend.SessionId(), &inlets, &plugs, &phases, &branches, &outlets,
                                          &monitors)) != SA_OK)
    return;
  const std::shared_ptr<PowerEquipment> equipment = PowerEquipment::Instance();
  if (RedfishService* service = backend.Service()) service->AddService(equipment);
  auto rackPdus = std::make_shared<PowerDistributionCollection>("RackPDUs");
  equipment->RackPDUs = rackPdus;
  // Stays empty without a manager; the same list serves the equipment and the rack PDU.
  std::vector<std::shared_ptr<RedfishEntity>> managers;
  if (const std::shared_ptr<Manager>& manager = backend.GetManager()) managers.push_back(manager);
  equipment->GetLinks().SetManagedBy(managers);

  rackPdu_ = std::make_shared<AmbcRackPDU>(rackPdus, *this);
  rackPdu_->SetId("IPDU");
  rackPdu_->SetDescription("IPDU");
  rackPdu_->EquipmentType = PowerDistribution::RackPDU;
  rackPdu_->Sensors = std::make_shared<SensorCollection>(rackPdu_);
  rackPdu_->Mains = std::make_shared<CircuitCollection>(rackPdu_, "Mains");
  rackPdu_->Branches = std::make_shared<CircuitCollection>(rackPdu_, "Branches");
  rackPdu_->Metrics = std::make_shared<PowerDistributionMetrics>(rackPdu_);
  if (chassis_) rackPdu_->AddChassis(chassis_);
  rackPdu_->SetManagedBy(managers);
  rackPdus->AppendMember(rackPdu_);
  AddCircuits(*rackPdu_, plugs, phases, branches, backend);
  AddOutlets(*rackPdu_, outlets, backend);
  rackPdu_->OutletGroups =
      std::make_shared<OutletGroupCollection>(rackPdu_, std::make_shared<AmbcOutletGroupFactory>(backend));
  // Uses the Sensors and Metrics objects set above, so it has to follow them.
  AddRackSensors();
  // SetRackPDU is called on the product class: for another kind of backend the cast gives null and
  // the step is skipped.
  if (auto* product = dynamic_cast<AmbcRedfishBackend*>(&backend)) product->SetRackPDU(rackPdu_);
}

// The unit's total power and energy: sensors over sums that the inlet
// module's plug sensors join as they are attached.
void AmbcTopResource::AddRackSensors() {
  std::shared_ptr<Sensor> totals[2];
  const char* const ids[] = {"PduPowerWatts", "PduEnergykWh"};
  // Entry 0 is power and entry 1 energy, in ids as in the Metrics fields set after the loop.
  for (size_t i = 0; i < 2; ++i) {
    totals[i] = std::make_shared<Sensor>(rackPdu_);
    totals[i]->SetId(ids[i]);
    totals[i]->SetName(ids[i]);
    totals[i]->SetSource(std::make_shared<AggregatedSensor>());
    rackPdu_->Sensors->AppendMember(totals[i]);
  }
  rackPdu_->Metrics->PowerWatts = totals[0];
  rackPdu_->Metrics->EnergykWh = totals[1];
}
