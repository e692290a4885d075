/*
 * Keeps the state of one controller resource and the records of its RDRs. Init is a mark and
 * sweep: it walks the RDRs, updates or creates a record for each, then detaches and erases those
 * the walk did not mark. OnUpdated stores a new RPT entry and runs that walk, while the failure
 * and restore events only change the status. stateMutex_ guards the entry, the status and the
 * inventory pointer, but not records_.
 */
#include "redfish/backend/hpi_resource.h"

#include <cstring>

#include "client/amb_client.h"
#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "redfish/backend/hpi_backend.h"
#include "redfish/backend/hpi_inventory_record.h"
#include "redfish/chassis.h"

// The number is half of the record key, with the RDR type as the other half. RDR types without a
// case give 0, so a resource keeps one record for each such type.
SaHpiInstrumentIdT RdrInstrumentNumber(const SaHpiRdrT& rdr) {
  const SaHpiRdrTypeUnionT& u = rdr.RdrTypeUnion;
  switch (rdr.RdrType) {
    case SAHPI_CTRL_RDR: return u.CtrlRec.Num;
    case SAHPI_SENSOR_RDR: return u.SensorRec.Num;
    case SAHPI_INVENTORY_RDR: return u.InventoryRec.IdrId;
    case SAHPI_WATCHDOG_RDR: return u.WatchdogRec.WatchdogNum;
    case SAHPI_ANNUNCIATOR_RDR: return u.AnnunciatorRec.AnnunciatorNum;
    case SAHPI_DIMI_RDR: return u.DimiRec.DimiNum;
    case SAHPI_FUMI_RDR: return u.FumiRec.Num;
    default: return 0;
  }
}

bool SameIdText(const SaHpiTextBufferT& a, const SaHpiTextBufferT& b) {
  // The lengths are compared first, so memcmp reads only bytes that both texts use. Text type and
  // language play no part.
  return a.DataLength == b.DataLength && std::memcmp(a.Data, b.Data, a.DataLength) == 0;
}

HpiResource::HpiResource(HpiRedfishBackend& backend, const SaHpiRptEntryT& entry)
    : backend_(backend), resourceId_(entry.ResourceId), entry_(entry) {}

HpiResource::~HpiResource() = default;

SaHpiRptEntryT HpiResource::GetRptEntry() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return entry_;
}

Status HpiResource::GetStatus() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return status_;
}

void HpiResource::SetInventory(HpiInventoryRecord* record) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  inventory_ = record;
}

void HpiResource::ClearInventory(const HpiInventoryRecord* record) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // A newer record may have registered itself before the old one is detached, as Init attaches
  // during the walk and drops afterwards; the newer one must stay.
  if (inventory_ == record) inventory_ = nullptr;
}

std::string HpiResource::GetInventoryText(SaHpiIdrFieldTypeT field) const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  // Text expects the state mutex to be held and does not lock it; locking there would deadlock on
  // this call.
  return inventory_ != nullptr ? inventory_->Text(field) : std::string();
}

void HpiResource::SetRptEntry(const SaHpiRptEntryT& entry) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  entry_ = entry;
}

// The map keeps ownership: the pointer is valid until Init or DropRecords erases the record.
HpiResourceRecord* HpiResource::FindRecord(SaHpiRdrTypeT type, SaHpiInstrumentIdT number) const {
  auto it = records_.find({type, number});
  return it == records_.end() ? nullptr : it->second.get();
}

std::unique_ptr<HpiResourceRecord> HpiResource::CreateRecord(const SaHpiRdrT& rdr) {
  return std::make_unique<HpiResourceRecord>(*this, rdr);
}

void HpiResource::Init() {
  SaHpiEntryIdT entry = SAHPI_FIRST_ENTRY;
  do {
    // Starts as the end marker, so the loop stops if the call leaves it unset.
    SaHpiEntryIdT next = SAHPI_LAST_ENTRY;
    SaHpiRdrT rdr{};
    if (backend_.Checked(saHpiRdrGet(backend_.SessionId(), resourceId_, entry, &next, &rdr)) != SA_OK) break;
    const SaHpiInstrumentIdT number = RdrInstrumentNumber(rdr);
    eal_log(EAL_ZONE_INFO, "RDR #%d, type #%d, %d (%s)\n", static_cast<int>(rdr.RecordId),
            static_cast<int>(rdr.RdrType), static_cast<int>(number), HpiTextBufferString(rdr.IdString).c_str());
    auto it = records_.find({rdr.RdrType, number});
    if (it != records_.end()) {
      it->second->seen = true;
      it->second->Update(rdr);
    } else if (std::unique_ptr<HpiResourceRecord> record = CreateRecord(rdr)) {
      // Stored before Attach, so the map already owns the record when it publishes its objects.
      // Its seen flag starts out true and protects it from the sweep below.
      HpiResourceRecord& added = *records_.emplace(RecordKey{rdr.RdrType, number}, std::move(record)).first->second;
      added.Attach();
    }
    entry = next;
  } while (entry != SAHPI_LAST_ENTRY);
  // A walk that ended early also drops the records it did not reach.
  for (auto it = records_.begin(); it != records_.end();) {
    if (it->second->seen) {
      // Cleared for the next walk, which has to mark the record again to keep it.
      it->second->seen = false;
      ++it;
    } else {
      // Detach must come before the erase: the destructor does not withdraw the published objects.
      it->second->Detach();
      it = records_.erase(it);
    }
  }
}

void HpiResource::Remove() { DropRecords(); }

void HpiResource::DropRecords() {
  // Every record is detached while all of them still exist; only then are they deleted.
  for (auto& [key, record] : records_) record->Detach();
  records_.clear();
}

void HpiResource::OnUpdated(const SaHpiRptEntryT& entry) {
  const SaHpiRptEntryT stored = GetRptEntry();
  // Compares raw bytes, so differing padding merely stores an equal entry again. The walk and the
  // chassis refresh below run in either case, since RDRs can change while the entry stays the
  // same.
  if (std::memcmp(&stored, &entry, sizeof entry) != 0) SetRptEntry(entry);
  Init();
  if (std::shared_ptr<Chassis> chassis = GetChassis()) chassis->Update(true);
}

// The lock ends before the chassis is called. The mutex is not recursive, so a chassis that asked
// for GetStatus or GetRptEntry from there would otherwise deadlock.
void HpiResource::SetStatus(const Status& status) {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    status_ = status;
  }
  if (std::shared_ptr<Chassis> chassis = GetChassis()) chassis->SetStatus(status);
}

void HpiResource::OnRestored() { SetStatus(Status(Status::Enabled, Status::OK)); }

void HpiResource::OnFailure() { SetStatus(Status(Status::UnavailableOffline, Status::Critical)); }

void HpiResource::OnInaccessible() { SetStatus(Status(Status::UnavailableOffline, Status::Critical)); }
