// cAmbLocalDevice: one attached device of a local subsystem, presented as one
// HPI resource. Its signals are its sensors and controls; their position in
// the signal list is their RDR record id (removed signals leave holes).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/SaHpi.h"
#include "controller/core/inventory/idr_inventory.h"
#include "controller/core/device/local_signal.h"

class cAmbLocalSubsystem;

class cAmbLocalDevice {
 public:
  explicit cAmbLocalDevice(cAmbLocalSubsystem* owner);
  virtual ~cAmbLocalDevice();
  cAmbLocalDevice(const cAmbLocalDevice&) = delete;
  cAmbLocalDevice& operator=(const cAmbLocalDevice&) = delete;

  virtual SaErrorT PowerStateGet(SaHpiPowerStateT* state);
  virtual SaErrorT PowerStateSet(SaHpiPowerStateT state);
  virtual SaErrorT EventLogInfoGet(SaHpiEventLogInfoT* info);
  virtual SaErrorT EventLogCapabilitiesGet(SaHpiEventLogCapabilitiesT* capabilities);
  virtual SaErrorT EventLogEntryGet(SaHpiEventLogEntryIdT entryId, SaHpiEventLogEntryIdT* prevEntryId,
                                    SaHpiEventLogEntryIdT* nextEntryId, SaHpiEventLogEntryT* entry, SaHpiRdrT* rdr,
                                    SaHpiRptEntryT* rptEntry);
  virtual SaErrorT EventLogEntryAdd(const SaHpiEventT* event);
  virtual SaErrorT EventLogClear();
  virtual SaErrorT EventLogTimeGet(SaHpiTimeT* time);
  virtual SaErrorT EventLogTimeSet(SaHpiTimeT time);
  virtual SaErrorT EventLogStateGet(SaHpiBoolT* enable);
  virtual SaErrorT EventLogStateSet(SaHpiBoolT enable);
  virtual SaErrorT EventLogOverflowReset();

  // Called by device constructors, before the device is added to a
  // subsystem: the signal gets the next number of its kind, or `number`.
  void AddSignal(const std::shared_ptr<cAmbLocalSignal>& signal);
  void AddSignalWithNumber(const std::shared_ptr<cAmbLocalSignal>& signal, uint32_t number);

  // The RPT entry as handed out: ResourceId and the inventory capability bit
  // filled in; EntryId as stored.
  SaHpiRptEntryT CompletedRptEntry() const;

  cAmbLocalSubsystem* Owner;
  std::vector<std::shared_ptr<cAmbLocalSignal>> Signals;
  uint32_t ResourceId = 0;
  uint32_t RdrUpdateCounter = 0;
  SaHpiRptEntryT RptEntry{};
  uint32_t NextControlNumber = 0;
  uint32_t NextSensorNumber = 0;
  std::shared_ptr<cHpiIdr> Inventory;
};
