// One controller resource (RPT entry) of the HPI backend, and the base of the
// records that stand for its RDRs. A resource walks its RDRs and keeps one
// record per (RDR type, instrument number); records publish and withdraw the
// Redfish objects of their RDR. The product classes decide which chassis
// shows the resource and which record an RDR gets.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "common/SaHpi.h"
#include "redfish/status.h"

class Chassis;
class HpiInventoryRecord;
class HpiRedfishBackend;
class HpiResource;

// The instrument number of an RDR: the first field of its type-specific part
// (sensor, control, IDR, ... number).
SaHpiInstrumentIdT RdrInstrumentNumber(const SaHpiRdrT& rdr);
// Whether two id texts have the same length and bytes.
bool SameIdText(const SaHpiTextBufferT& a, const SaHpiTextBufferT& b);
// The entity type of a path: that of its first element.
inline SaHpiEntityTypeT EntityTypeOf(const SaHpiEntityPathT& path) { return path.Entry[0].EntityType; }

class HpiResourceRecord {
 public:
  HpiResourceRecord(HpiResource& resource, const SaHpiRdrT& rdr) : resource_(resource), rdr_(rdr) {}
  virtual ~HpiResourceRecord() = default;

  // Creates and publishes the Redfish objects of the RDR.
  virtual void Attach() {}
  // Withdraws them.
  virtual void Detach() {}
  // A new RDR for the same key.
  virtual void Update(const SaHpiRdrT& rdr) { rdr_ = rdr; }

  HpiResource& Resource() const { return resource_; }
  const SaHpiRdrT& Rdr() const { return rdr_; }

  // Set by every RDR walk that reports the record (and when it is made).
  bool seen = true;

 protected:
  HpiResource& resource_;
  SaHpiRdrT rdr_;
};

class HpiResource {
 public:
  HpiResource(HpiRedfishBackend& backend, const SaHpiRptEntryT& entry);
  virtual ~HpiResource();
  HpiResource(const HpiResource&) = delete;
  HpiResource& operator=(const HpiResource&) = delete;

  // The chassis that shows this resource, or empty.
  virtual std::shared_ptr<Chassis> GetChassis() const = 0;
  // The RDR walk: records are made, updated, and removed when the
  // controller no longer reports their RDR.
  virtual void Init();
  // Detaches and deletes every record (before the resource is deleted).
  virtual void Remove();
  // Detaches and deletes every record, the resource and its chassis stay
  // (the next Init makes them anew).
  void DropRecords();
  // A new RPT entry: stored when it differs, then the RDR walk and a forced
  // refresh of the chassis.
  virtual void OnUpdated(const SaHpiRptEntryT& entry);
  virtual void OnFailure();
  virtual void OnRestored();
  virtual void OnInaccessible();
  // The inventory text of an IDR field type (chassis type, manufacture
  // date, manufacturer, product name and version, serial and part number,
  // asset tag) from the current inventory record; empty without one.
  virtual std::string GetInventoryText(SaHpiIdrFieldTypeT field) const;
  virtual void SetRptEntry(const SaHpiRptEntryT& entry);
  // The record for an RDR, or none to ignore it (base: a record that
  // shows nothing).
  virtual std::unique_ptr<HpiResourceRecord> CreateRecord(const SaHpiRdrT& rdr);

  HpiRedfishBackend& Backend() const { return backend_; }
  SaHpiResourceIdT ResourceId() const { return resourceId_; }
  // Copies taken under the state lock: the event thread changes them while
  // request threads refresh the chassis.
  SaHpiRptEntryT GetRptEntry() const;
  Status GetStatus() const;
  // The record whose texts the inventory getters answer; the record writes
  // its texts under StateMutex.
  void SetInventory(HpiInventoryRecord* record);
  // No inventory texts any more, when `record` is the one answering them.
  void ClearInventory(const HpiInventoryRecord* record);
  std::mutex& StateMutex() const { return stateMutex_; }
  HpiResourceRecord* FindRecord(SaHpiRdrTypeT type, SaHpiInstrumentIdT number) const;

 protected:
  // Stores the status and copies it into the chassis.
  void SetStatus(const Status& status);

 private:
  using RecordKey = std::pair<SaHpiRdrTypeT, SaHpiInstrumentIdT>;

  HpiRedfishBackend& backend_;
  const SaHpiResourceIdT resourceId_;
  SaHpiRptEntryT entry_;
  std::map<RecordKey, std::unique_ptr<HpiResourceRecord>> records_;
  Status status_;
  HpiInventoryRecord* inventory_ = nullptr;
  mutable std::mutex stateMutex_;
};
