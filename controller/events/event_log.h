// The persistent event log (the HPI domain event log): a bounded list of
// event records in memory, mirrored in "/var/nvdata/sel.log" (one
// zlib-compressed record per entry, oldest first) and "/var/nvdata/sel_cntr"
// (the id offset and the total counter, one "%d\n" line each).
//
// Entry ids: position i (0 = oldest) has id wrap(i + id offset) + 1, so ids
// run from 1 to the capacity and an entry keeps its id while older entries
// are overwritten.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/SaHpi.h"

// Now on the system clock, microsecond resolution, in nanoseconds.
SaHpiTimeT GetTimeNs();

// One entry: the event record and its timestamp (log time).
class cAmbEventLogEntry {
 public:
  // Size of the uncompressed image: the event, the RDR and the RPT entry.
  static constexpr size_t kImageSize = sizeof(SaHpiEventT) + sizeof(SaHpiRdrT) + sizeof(SaHpiRptEntryT);
  static constexpr size_t kHeaderSize = 12;

  // (bytes, count) -> count written / (buffer, count) -> count read.
  using Writer = std::function<size_t(const void*, size_t)>;
  using Reader = std::function<size_t(void*, size_t)>;

  cAmbEventLogEntry() = default;
  cAmbEventLogEntry(const SaHpiEventT& event, const SaHpiRdrT& rdr, const SaHpiRptEntryT& rpt, SaHpiTimeT timestamp)
      : Event(event), Rdr(rdr), RptEntry(rpt), Timestamp(timestamp) {}

  // Writes the 12-byte header (timestamp, compressed length) and the
  // compressed image in one call.
  bool Persist(const Writer& writer) const;
  // Reads one record; false (logged) on a short read or damaged data.
  bool Restore(const Reader& reader);

  SaHpiEventT Event{};
  SaHpiRdrT Rdr{};
  SaHpiRptEntryT RptEntry{};
  SaHpiTimeT Timestamp = 0;
};

// One entry as the log keeps it in memory: its log time and its records
// compressed as the file holds them, in a block of their own length (a user
// event with a long text takes a few hundred bytes rather than the records'
// 1464, an event without RDR or RPT entry less than a hundred).
class cAmbStoredLogEntry {
 public:
  // False (logged) when the records cannot be compressed.
  bool Store(const cAmbEventLogEntry& entry);
  // The records back; false (logged) for damaged data.
  bool Load(cAmbEventLogEntry* entry) const;
  // The file's record: the 12-byte header (timestamp, compressed length)
  // and the compressed image, in one call.
  bool Persist(const cAmbEventLogEntry::Writer& writer) const;
  // Reads one record of the file; false (logged) on a short read or data
  // that does not expand to whole records. Nothing at all is the clean end
  // of the file: false without a line.
  bool Restore(const cAmbEventLogEntry::Reader& reader);
  SaHpiTimeT Timestamp() const { return m_Timestamp; }

 private:
  // Keeps a copy of the compressed image; false (logged with `failure`)
  // without the memory for it.
  bool Keep(const unsigned char* data, uint32_t size, SaHpiTimeT timestamp, const char* failure);

  SaHpiTimeT m_Timestamp = 0;
  uint32_t m_Size = 0;
  std::unique_ptr<unsigned char[]> m_Data;
};

class cAmbEventLog {
 public:
  static constexpr uint32_t kDefaultCapacity = 500;
  static constexpr uint32_t kCapabilities = 0x1F;  // add, clear, time set, state set, overflow reset
  static constexpr uint32_t kUserEventMaxSize = 255;

  cAmbEventLog();
  virtual ~cAmbEventLog() = default;

  // Raises the capacity to the configured size (it never shrinks).
  void UpdateCapacityFromConfig();
  // Loads the persistent log and its counters; false when sel.log is
  // missing or a record in its middle is damaged.
  bool RestoreFromPersistent();

  // The log's information and the total counter.
  SaErrorT GetInfo(SaHpiEventLogInfoT* info, uint32_t* totalCounter);
  uint32_t GetCapabilities() const { return kCapabilities; }
  bool GetState();
  SaErrorT SetState(bool enabled);
  SaHpiTimeT GetTime();
  SaErrorT SetTime(SaHpiTimeT time);
  SaErrorT ResetOverflow();
  // The entry of an id (0: oldest, 0xFFFFFFFF: newest) with its neighbours'
  // ids; rdr and rpt may be null. -1011 when there is no such entry.
  SaErrorT GetLogEntry(SaHpiEventLogEntryIdT entryId, SaHpiEventLogEntryIdT* prevId, SaHpiEventLogEntryIdT* nextId,
                       SaHpiEventLogEntryT* entry, SaHpiRdrT* rdr, SaHpiRptEntryT* rpt);
  // 0, -1007 (full, overflow action drop) or -1022.
  SaErrorT AddEntry(const SaHpiEventT& event, const SaHpiRdrT& rdr, const SaHpiRptEntryT& rpt);
  // Empties the log and removes its files. `head`, when given, becomes the
  // new log's first entry in the same step, so that no event on its way to
  // the log can come before it.
  SaErrorT Clear(const SaHpiEventT* head = nullptr);

  // The two ways of writing sel.log: whole (through "sel.log~" and a
  // rename) or one appended record.
  bool SaveWholeToPersistent();
  bool AppendToPersistent(const cAmbStoredLogEntry& entry);

  uint32_t Capacity() const { return m_Capacity; }
  uint32_t RecordsInFile();
  // Test hooks: a capacity below the configurable minimum; the overflow
  // action; the total counter; the pause after a failed whole rewrite.
  void SetCapacityForTest(uint32_t capacity);
  void SetOverflowActionForTest(SaHpiEventLogOverflowActionT action);
  void SetTotalCounterForTest(uint32_t counter);
  void SetRewriteRetryForTest(int64_t ns);

  // After a whole rewrite failed (a full partition, mostly), the next one is
  // tried only this much later: each try writes every entry.
  static constexpr int64_t kRewriteRetryNs = 60LL * 1000000000LL;

 private:
  int64_t Wrap(int64_t c) const;
  SaHpiEventLogEntryIdT IdOfPosition(int64_t position) const;
  bool SaveCounters();
  // Writes the newest entry to the file: appended, or the file rewritten
  // whole when it is due for that.
  void PersistNewest();

  std::recursive_mutex m_Mutex;
  uint32_t m_Capacity = kDefaultCapacity;
  uint32_t m_RecordsInFile = 0;
  SaHpiTimeT m_UpdateTimestamp = 0;
  int64_t m_TimeOffset = 0;
  bool m_Enabled = true;
  SaHpiEventLogOverflowActionT m_OverflowAction = SAHPI_EL_OVERFLOW_OVERWRITE;
  bool m_OverflowFlag = false;
  uint32_t m_TotalCounter = 0;
  int32_t m_IdOffset = 0;
  std::deque<cAmbStoredLogEntry> m_Entries;
  // The file lacks entries of the log (an append failed): a whole rewrite is
  // due. The file ends in part of a record: nothing may be appended to it
  // before that rewrite.
  bool m_FileBehind = false;
  bool m_FileBroken = false;
  // Steady-clock time before which no whole rewrite is tried again; 0 once
  // a rewrite has replaced the file.
  int64_t m_NextRewriteNs = 0;
  int64_t m_RewriteRetryNs = kRewriteRetryNs;
};

// The controller's one event log.
cAmbEventLog& AmbEventLog();
