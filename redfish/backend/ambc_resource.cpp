/*
 * Turns each controller resource into a chassis, and each module into a power supply too, and ties
 * them into the manager, the unit's chassis, the rack PDU and the chassis collection. Init makes
 * these objects once and then hands over to the base class; Remove lets the base class go first
 * and then takes links away. State changes and new RPT entries also pass through the base class
 * first and then force a chassis refresh. The RDR type selects the record class, and a null record
 * or source means that the RDR is not shown.
 */
#include "redfish/backend/ambc_resource.h"

#include "client/amb_client.h"
#include "common/AmbHpi.h"
#include "common/hpi_text.h"
#include "redfish/backend/ambc_backend.h"
#include "redfish/backend/ambc_effecter.h"
#include "redfish/backend/ambc_effecter_record.h"
#include "redfish/backend/ambc_rack_pdu.h"
#include "redfish/backend/ambc_sensor.h"
#include "redfish/backend/ambc_sensor_record.h"
#include "redfish/backend/hpi_backend.h"
#include "redfish/backend/hpi_inventory_record.h"
#include "redfish/backend/instrument_numbers.h"
#include "redfish/chassis_collection.h"
#include "redfish/manager.h"
#include "redfish/power.h"
#include "redfish/redfish_service.h"
#include "redfish/thermal.h"

namespace {

// The controller's own identity texts (resource 0).
struct IdentityCall {
  SaHpiIdrFieldTypeT field;
  SaErrorT (*get)(SaHpiSessionIdT, SaHpiTextBufferT*);
};
// Fields not listed here, such as the part number, are answered by the base class for resource 0
// too.
const IdentityCall kIdentityCalls[] = {
    {SAHPI_IDR_FIELDTYPE_MANUFACTURER, ambHpiGetManufacturer},
    {SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, ambHpiGetProductName},
    {SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION, ambHpiGetHardwareVersion},
    {SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER, ambHpiGetSerialNumber},
    {SAHPI_IDR_FIELDTYPE_ASSET_TAG, ambHpiAssetTagGet},
};

// Null when the backend has no service; Init and Remove then skip the collection.
std::shared_ptr<ChassisCollection> ChassisCollectionOf(const HpiRedfishBackend& backend) {
  return backend.Service() ? backend.Service()->GetService<ChassisCollection>() : nullptr;
}

}  // namespace

// Requests may still hold the chassis: it must not reach back into a
// resource that is gone.
AmbcResource::~AmbcResource() {
  if (chassis_) chassis_->ForgetResource();
}

std::shared_ptr<HpiChassis> AmbcResource::CreateChassis() {
  auto chassis = std::make_shared<HpiChassis>(*this);
  chassis->SetId(std::to_string(ResourceId()));
  return chassis;
}

// A resource that is discovered again keeps its chassis, which holds the
// sensors of its records: a second chassis would list the resource twice.
void AmbcResource::Init() {
  if (!chassis_) {
    chassis_ = CreateChassis();
    // An override of CreateChassis may return null. Init then ends here, and the base class's Init
    // does not run either.
    if (!chassis_) return;
    // The parts are set before the chassis is linked anywhere, so a request that reaches it
    // through a link finds it complete.
    chassis_->SetThermal(std::make_shared<Thermal>(chassis_));
    chassis_->SetPower(std::make_shared<Power>(chassis_));
    chassis_->SetSensors(std::make_shared<SensorCollection>(chassis_));
    chassis_->SetEffecters(std::make_shared<EffecterCollection>(chassis_));
    if (const std::shared_ptr<Manager>& manager = Backend().GetManager()) manager->AddManagedChassis(chassis_);
    if (const std::shared_ptr<Chassis>& top = Backend().GetTopChassis()) top->AddContained(chassis_);
    if (const std::shared_ptr<AmbcRackPDU> pdu = RackPDUOf(Backend())) pdu->AddChassis(chassis_);
    if (const std::shared_ptr<ChassisCollection> collection = ChassisCollectionOf(Backend()))
      collection->AddMember(chassis_);
  }
  // Outside the condition, so it runs on each discovery, and last, so the chassis has its
  // collections by then.
  HpiResource::Init();
}

// The chassis also leaves the rack PDU's links, which would otherwise keep a
// null entry (which the schema refuses) and list the module again when it
// comes back.
void AmbcResource::Remove() {
  // The base class goes first, while the chassis is still listed. chassis_ itself stays set, which
  // is how a later Init knows that it exists.
  HpiResource::Remove();
  if (!chassis_) return;
  if (const std::shared_ptr<ChassisCollection> collection = ChassisCollectionOf(Backend()))
    collection->RemoveMember(chassis_);
  if (const std::shared_ptr<AmbcRackPDU> pdu = RackPDUOf(Backend())) pdu->RemoveChassis(chassis_.get());
}

// The check covers a state change or RPT entry that arrives while there is no chassis.
void AmbcResource::RefreshChassis() {
  if (chassis_) chassis_->Update(true);
}

void AmbcResource::OnFailure() {
  // The base class goes first so that the refresh sees the new state; the other handlers below
  // keep the same order.
  HpiResource::OnFailure();
  RefreshChassis();
}

void AmbcResource::OnRestored() {
  HpiResource::OnRestored();
  RefreshChassis();
}

void AmbcResource::OnInaccessible() {
  HpiResource::OnInaccessible();
  RefreshChassis();
}

void AmbcResource::SetRptEntry(const SaHpiRptEntryT& entry) {
  HpiResource::SetRptEntry(entry);
  RefreshChassis();
}

std::string AmbcResource::GetInventoryText(SaHpiIdrFieldTypeT field) const {
  if (ResourceId() == 0) {
    for (const IdentityCall& call : kIdentityCalls) {
      if (call.field != field) continue;
      SaHpiTextBufferT text{};
      // A call that fails or gives an empty text does not settle the answer: no other entry has
      // the same field, so the loop runs out and the base class's text is used.
      if (Backend().Checked(call.get(Backend().SessionId(), &text)) == SA_OK && text.DataLength > 0)
        return HpiTextBufferString(text);
    }
  }
  return HpiResource::GetInventoryText(field);
}

std::shared_ptr<SensorSource> AmbcResource::CreateSensorSource(const SaHpiRdrT& rdr) const {
  const int64_t number = rdr.RdrTypeUnion.SensorRec.Num;
  const SaHpiSessionIdT session = Backend().SessionId();
  // The expected number depends on the RDR's entity, so the same number can be a power sensor on
  // one kind of element and an ordinary sensor on another.
  if (number == GetInstrumentNumber(rdr.Entity, kPowerInstrument))
    return std::make_shared<AmbcPowerSensor>(session, ResourceId(), rdr);
  // These get no source of their own, and so no record, because AmbcPowerSensor reads them by
  // their sensor numbers.
  if (number == GetInstrumentNumber(rdr.Entity, kApparentPowerInstrument) ||
      number == GetInstrumentNumber(rdr.Entity, kPowerFactorInstrument))
    return nullptr;
  return std::make_shared<AmbcSensor>(session, ResourceId(), rdr);
}

std::shared_ptr<HpiEffecter> AmbcResource::CreateEffecterSource(const SaHpiRdrT& rdr) const {
  return std::make_shared<AmbcEffecter>(Backend().SessionId(), ResourceId(), rdr);
}

std::unique_ptr<HpiResourceRecord> AmbcResource::CreateRecord(const SaHpiRdrT& rdr) {
  switch (rdr.RdrType) {
    case SAHPI_CTRL_RDR: return std::make_unique<HpiEffecterRecord>(*this, rdr, CreateEffecterSource(rdr));
    case SAHPI_SENSOR_RDR: {
      std::shared_ptr<SensorSource> source = CreateSensorSource(rdr);
      if (!source) return nullptr;
      return std::make_unique<HpiSensorRecord>(*this, rdr, std::move(source));
    }
    case SAHPI_INVENTORY_RDR: return std::make_unique<HpiInventoryRecord>(*this, rdr);
    default: return nullptr;
  }
}

bool AmbcModule::IsInletModule() const {
  return EntityTypeOf(GetRptEntry().ResourceEntity) == amb::power::kEntInletModule;
}

// A module discovered again keeps its supply.
void AmbcModule::Init() {
  // The resource's part comes first because it makes the chassis and the Power that the supply
  // goes into.
  AmbcResource::Init();
  if (powerSupply_ || !chassis_ || !chassis_->GetPower()) return;
  const std::shared_ptr<Power>& power = chassis_->GetPower();
  auto supply = std::make_shared<PowerSupply>(power);
  supply->PowerSupplyType = PowerSupply::AC;
  supply->LineInputVoltageType = PowerSupply::AC240V;
  supply->AddRelatedItem(chassis_);
  // An inlet module's supply is related to the unit's chassis in both directions; Remove has to
  // undo both.
  if (const std::shared_ptr<Chassis>& top = Backend().GetTopChassis(); top && IsInletModule()) {
    supply->AddRelatedItem(top);
    top->AddPoweredBy(supply);
  }
  power->AddPowerSupply(supply);
  powerSupply_ = std::move(supply);
}

void AmbcModule::Remove() {
  AmbcResource::Remove();
  const std::shared_ptr<Chassis>& top = Backend().GetTopChassis();
  // Undoes only what Init did for an inlet module. The supply stays in powerSupply_, so a later
  // Init does not make a second one.
  if (!powerSupply_ || !top || !IsInletModule()) return;
  powerSupply_->RemoveRelatedItem(top.get());
  top->RemovePoweredBy(powerSupply_.get());
}

std::unique_ptr<HpiResourceRecord> AmbcModule::CreateRecord(const SaHpiRdrT& rdr) {
  switch (rdr.RdrType) {
    case SAHPI_SENSOR_RDR: {
      std::shared_ptr<SensorSource> source = CreateSensorSource(rdr);
      if (!source) return nullptr;
      return std::make_unique<AmbcSensorRecord>(*this, rdr, std::move(source));
    }
    case SAHPI_CTRL_RDR: return std::make_unique<AmbcEffecterRecord>(*this, rdr, CreateEffecterSource(rdr));
    // Inventory RDRs get the same record as on any other resource.
    default: return AmbcResource::CreateRecord(rdr);
  }
}
