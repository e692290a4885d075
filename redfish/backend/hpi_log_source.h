// The log source over the controller's event log of one resource: the log's
// state (size, entries, policy, clock), its entry numbers and each entry as
// a LogEntry with its message, severity, entry codes and sensor type.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/SaHpi.h"
#include "redfish/log_service.h"

class HpiRedfishBackend;
class LogEntry;

class HpiLogSource : public LogSource {
 public:
  HpiLogSource(HpiRedfishBackend& backend, SaHpiResourceIdT resource);

  // Re-reads the log's information with `force`; the counter grows when
  // it changed.
  uint64_t Update(bool force) override;
  bool IsServiceEnabled() override;
  uint64_t GetMaxNumberOfRecords() override;
  uint64_t GetNumberOfRecords() override;
  int GetOverWritePolicy() override;
  int64_t GetDateTime() override;
  int64_t GetDateTimeOffset() override { return 0; }
  // The numbers of the ring 1..entries from the oldest entry on (the
  // entries as the last Update read them); 500 when the oldest entry cannot
  // be read.
  std::vector<int64_t> GetEntryIds(uint64_t skip, uint64_t top) override;
  std::shared_ptr<LogEntry> GetLogEntry(int64_t number) override;
  bool ClearLog() override;

  // Fill an entry from a resource or sensor event of the log.
  virtual void ResourceEventToMessage(const SaHpiEventT& event, LogEntry& entry);
  virtual void SensorEventToMessage(const SaHpiEventT& event, LogEntry& entry);

 protected:
  HpiRedfishBackend& Backend() const { return backend_; }

 private:
  HpiRedfishBackend& backend_;
  const SaHpiResourceIdT resource_;
  std::mutex mutex_;  // guards info_ and counter_
  SaHpiEventLogInfoT info_{};
  uint64_t counter_ = 0;
};

// 100 ns units since 1601 of an HPI time (ns since 1970).
int64_t HpiTimeToTicks(SaHpiTimeT time);
// The EntryCode bits of a sensor event state set: "Assert" or "Deassert",
// then one bit per state of the category.
uint64_t EntryCodeBits(bool asserted, SaHpiEventCategoryT category, SaHpiEventStateT states);
// The LogEntry SensorType index of an HPI sensor type (0: none).
int16_t SensorTypeIndex(SaHpiSensorTypeT type);
// "{TYPE,location}" per element, the root first.
std::string EntityPathText(const SaHpiEntityPathT& path);
// The ring of `count` entry numbers 1..`entries` starting `skip` after
// `oldest`.
std::vector<int64_t> EntryIdRing(uint64_t oldest, uint64_t entries, uint64_t skip, uint64_t top);
