#include "controller/events/event_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/config/config_store.h"

// The file layout is the in-memory layout of the three records on a
// little-endian machine with natural alignment.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(SaHpiEventT) == 296 && sizeof(SaHpiRdrT) == 720 && sizeof(SaHpiRptEntryT) == 448);
static_assert(cAmbEventLogEntry::kImageSize == 1464);

namespace {

const char kSelFile[] = "/var/nvdata/sel.log";
const char kCounterFile[] = "/var/nvdata/sel_cntr";

// fflush + fsync + fclose; false when any of them fails (the stream is
// closed in every case).
bool FlushSyncClose(FILE* f) {
  bool ok = fflush(f) == 0;
  ok = fsync(fileno(f)) == 0 && ok;
  ok = fclose(f) == 0 && ok;
  return ok;
}

int64_t SteadyNs() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// A record writer straight onto a descriptor (no stream buffer that could
// still hold part of a failed record): the count written.
cAmbEventLogEntry::Writer DescriptorWriter(int fd) {
  return [fd](const void* data, size_t n) {
    size_t done = 0;
    while (done < n) {
      const ssize_t w = write(fd, static_cast<const char*>(data) + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      done += static_cast<size_t>(w);
    }
    return done;
  };
}

}  // namespace

SaHpiTimeT GetTimeNs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() * 1000;
}

// ---------------------------------------------------------------------------
// cAmbEventLogEntry

bool cAmbEventLogEntry::Persist(const Writer& writer) const {
  cAmbStoredLogEntry stored;
  return stored.Store(*this) && stored.Persist(writer);
}

bool cAmbEventLogEntry::Restore(const Reader& reader) {
  cAmbStoredLogEntry stored;
  return stored.Restore(reader) && stored.Load(this);
}

// ---------------------------------------------------------------------------
// cAmbStoredLogEntry

namespace {
// Expands a compressed image into `image` (kImageSize bytes); a stream that
// expands to less than a whole image is damaged as well.
int Expand(const unsigned char* data, uint32_t size, unsigned char* image) {
  uLongf expanded = cAmbEventLogEntry::kImageSize;
  int rc = uncompress(image, &expanded, data, size);
  if (rc == Z_OK && expanded != cAmbEventLogEntry::kImageSize) rc = Z_DATA_ERROR;
  return rc;
}
}  // namespace

bool cAmbStoredLogEntry::Store(const cAmbEventLogEntry& entry) {
  constexpr size_t kImageSize = cAmbEventLogEntry::kImageSize;
  unsigned char image[kImageSize];
  std::memcpy(image, &entry.Event, sizeof entry.Event);
  std::memcpy(image + sizeof entry.Event, &entry.Rdr, sizeof entry.Rdr);
  std::memcpy(image + sizeof entry.Event + sizeof entry.Rdr, &entry.RptEntry, sizeof entry.RptEntry);
  // A window of 2 KB holds the whole image, and a small hash table does for
  // it: a few KB for the compressor instead of a quarter of a megabyte at
  // every entry. Any zlib reader expands the stream.
  z_stream z{};
  int rc = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 11, 4, Z_DEFAULT_STRATEGY);
  unsigned char out[kImageSize + 64];
  if (rc == Z_OK) {
    z.next_in = image;
    z.avail_in = kImageSize;
    z.next_out = out;
    z.avail_out = sizeof out;
    rc = deflate(&z, Z_FINISH);
    rc = rc == Z_STREAM_END ? Z_OK : (rc == Z_OK ? Z_BUF_ERROR : rc);
    deflateEnd(&z);
  }
  if (rc == Z_OK && z.total_out > kImageSize) rc = Z_BUF_ERROR;  // the file's readers take no more
  if (rc != Z_OK) {
    eal_log(EAL_ZONE_ERROR, "cAmbEventLogEntry::Persist: failed to compress data, rc=%d\n", rc);
    return false;
  }
  return Keep(out, static_cast<uint32_t>(z.total_out), entry.Timestamp,
              "cAmbEventLogEntry::Persist: failed to compress");
}

bool cAmbStoredLogEntry::Keep(const unsigned char* data, uint32_t size, SaHpiTimeT timestamp, const char* failure) {
  m_Data.reset(new (std::nothrow) unsigned char[size]);
  if (m_Data == nullptr) {
    m_Size = 0;
    eal_log(EAL_ZONE_ERROR, "%s data, rc=%d\n", failure, Z_MEM_ERROR);
    return false;
  }
  std::memcpy(m_Data.get(), data, size);
  m_Size = size;
  m_Timestamp = timestamp;
  return true;
}

bool cAmbStoredLogEntry::Load(cAmbEventLogEntry* entry) const {
  unsigned char image[cAmbEventLogEntry::kImageSize];
  const int rc = m_Data == nullptr ? Z_DATA_ERROR : Expand(m_Data.get(), m_Size, image);
  if (rc != Z_OK) {
    eal_log(EAL_ZONE_ERROR, "cAmbEventLogEntry::Restore: failed to uncompress data, rc=%d\n", rc);
    return false;
  }
  std::memcpy(&entry->Event, image, sizeof entry->Event);
  std::memcpy(&entry->Rdr, image + sizeof entry->Event, sizeof entry->Rdr);
  std::memcpy(&entry->RptEntry, image + sizeof entry->Event + sizeof entry->Rdr, sizeof entry->RptEntry);
  entry->Timestamp = m_Timestamp;
  return true;
}

bool cAmbStoredLogEntry::Persist(const cAmbEventLogEntry::Writer& writer) const {
  constexpr size_t kHeaderSize = cAmbEventLogEntry::kHeaderSize;
  unsigned char record[kHeaderSize + cAmbEventLogEntry::kImageSize];
  const int64_t timestamp = m_Timestamp;
  std::memcpy(record, &timestamp, 8);
  std::memcpy(record + 8, &m_Size, 4);
  if (m_Size != 0) std::memcpy(record + kHeaderSize, m_Data.get(), m_Size);
  const size_t expected = kHeaderSize + m_Size;
  const size_t written = writer(record, expected);
  if (written != expected) {
    eal_log(EAL_ZONE_ERROR, "cAmbEventLogEntry::Persist: failed to write data, result=%d (expected %d)\n",
            static_cast<int>(written), static_cast<int>(expected));
    return false;
  }
  return true;
}

bool cAmbStoredLogEntry::Restore(const cAmbEventLogEntry::Reader& reader) {
  constexpr size_t kHeaderSize = cAmbEventLogEntry::kHeaderSize;
  constexpr size_t kImageSize = cAmbEventLogEntry::kImageSize;
  unsigned char header[kHeaderSize];
  size_t got = reader(header, kHeaderSize);
  // Nothing at all is the clean end of the file: the caller reports it.
  if (got == 0) return false;
  if (got != kHeaderSize) {
    eal_log(EAL_ZONE_ERROR, "cAmbEventLogEntry::Restore: failed to read the header, result=%d (expected %d)\n",
            static_cast<int>(got), static_cast<int>(kHeaderSize));
    return false;
  }
  int64_t timestamp = 0;
  uint32_t length = 0;
  std::memcpy(&timestamp, header, 8);
  std::memcpy(&length, header + 8, 4);
  if (length < 1 || length > kImageSize) {
    eal_log(EAL_ZONE_ERROR,
            "cAmbEventLogEntry::Restore: incorrect compressed data length: %d, expected > 0 and <= %d\n",
            static_cast<int>(length), static_cast<int>(kImageSize));
    return false;
  }
  unsigned char compressed[kImageSize];
  got = reader(compressed, length);
  if (got != length) {
    eal_log(EAL_ZONE_ERROR, "cAmbEventLogEntry::Restore: failed to read compressed data, result=%d (expected %d)\n",
            static_cast<int>(got), static_cast<int>(length));
    return false;
  }
  unsigned char image[kImageSize];
  const int rc = Expand(compressed, length, image);
  if (rc != Z_OK) {
    eal_log(EAL_ZONE_ERROR, "cAmbEventLogEntry::Restore: failed to uncompress data, rc=%d\n", rc);
    return false;
  }
  return Keep(compressed, length, timestamp, "cAmbEventLogEntry::Restore: failed to uncompress");
}

// ---------------------------------------------------------------------------
// cAmbEventLog

cAmbEventLog::cAmbEventLog() { m_UpdateTimestamp = GetTimeNs(); }

void cAmbEventLog::UpdateCapacityFromConfig() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  const uint32_t configured = static_cast<uint32_t>(g_AmbConfig.EventLog.Size);
  if (configured > m_Capacity) m_Capacity = configured;
}

int64_t cAmbEventLog::Wrap(int64_t c) const {
  const int64_t size = static_cast<int64_t>(m_Entries.size());
  if (c < 0) return c + size;
  if (c > size - 1) return c - size;
  return c;
}

SaHpiEventLogEntryIdT cAmbEventLog::IdOfPosition(int64_t position) const {
  return static_cast<SaHpiEventLogEntryIdT>(Wrap(position + m_IdOffset) + 1);
}

SaErrorT cAmbEventLog::GetInfo(SaHpiEventLogInfoT* info, uint32_t* totalCounter) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (info != nullptr) {
    *info = SaHpiEventLogInfoT{};
    info->Entries = static_cast<SaHpiUint32T>(m_Entries.size());
    info->Size = m_Capacity;
    info->UserEventMaxSize = kUserEventMaxSize;
    info->UpdateTimestamp = m_UpdateTimestamp;
    info->CurrentTime = GetTime();
    info->Enabled = m_Enabled;
    info->OverflowFlag = m_OverflowFlag;
    info->OverflowResetable = (kCapabilities & SAHPI_EVTLOG_CAPABILITY_OVERFLOW_RESET) != 0;
    info->OverflowAction = m_OverflowAction;
  }
  if (totalCounter != nullptr) *totalCounter = m_TotalCounter;
  return SA_OK;
}

bool cAmbEventLog::GetState() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_Enabled;
}

SaErrorT cAmbEventLog::SetState(bool enabled) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  m_Enabled = enabled;
  return SA_OK;
}

SaHpiTimeT cAmbEventLog::GetTime() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return GetTimeNs() - m_TimeOffset;
}

SaErrorT cAmbEventLog::SetTime(SaHpiTimeT time) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  m_TimeOffset = GetTimeNs() - time;
  return SA_OK;
}

SaErrorT cAmbEventLog::ResetOverflow() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  m_OverflowFlag = false;
  return SA_OK;
}

SaErrorT cAmbEventLog::GetLogEntry(SaHpiEventLogEntryIdT entryId, SaHpiEventLogEntryIdT* prevId,
                                   SaHpiEventLogEntryIdT* nextId, SaHpiEventLogEntryT* entry, SaHpiRdrT* rdr,
                                   SaHpiRptEntryT* rpt) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  const int64_t size = static_cast<int64_t>(m_Entries.size());
  int64_t c;
  if (entryId == SAHPI_OLDEST_ENTRY) {
    c = 0;
  } else if (entryId == SAHPI_NEWEST_ENTRY) {
    c = size - 1;
  } else {
    c = static_cast<int64_t>(entryId) - m_IdOffset - 1;
    if (m_Capacity != 0 && size == static_cast<int64_t>(m_Capacity) && c > size - 1) c -= size;
  }
  eal_log(EAL_ZONE_VERBOSE, "cAmbEventLog::GetLogEntry: rq_entry_id=%d, calc index=%d\n", static_cast<int>(entryId),
          static_cast<int>(c));
  // Ids above the entries fold back onto a full log's positions; only the
  // id a position really has may name it.
  if (c < 0 || c > size - 1 ||
      (entryId != SAHPI_OLDEST_ENTRY && entryId != SAHPI_NEWEST_ENTRY && IdOfPosition(c) != entryId)) {
    eal_log(EAL_ZONE_ERROR, "cAmbEventLog::GetLogEntry: index out of range\n");
    return SA_ERR_HPI_NOT_PRESENT;
  }
  cAmbEventLogEntry item;
  if (!m_Entries[static_cast<size_t>(c)].Load(&item)) return SA_ERR_HPI_INTERNAL_ERROR;
  const SaHpiEventLogEntryIdT id = IdOfPosition(c);
  const SaHpiEventLogEntryIdT prev = c == 0 ? SAHPI_NO_MORE_ENTRIES : IdOfPosition(c - 1);
  const SaHpiEventLogEntryIdT next = c == size - 1 ? SAHPI_NO_MORE_ENTRIES : IdOfPosition(c + 1);
  if (prevId != nullptr) *prevId = prev;
  if (nextId != nullptr) *nextId = next;
  if (entry != nullptr) {
    entry->EntryId = id;
    entry->Timestamp = item.Timestamp;
    entry->Event = item.Event;
  }
  if (rdr != nullptr) *rdr = item.Rdr;
  if (rpt != nullptr) *rpt = item.RptEntry;
  eal_log(EAL_ZONE_VERBOSE, "GetLogEntry: EntryId, rq:%d, nxt:%d, prev:%d, rtn:%d, offset:%d\n",
          static_cast<int>(entryId), static_cast<int>(next), static_cast<int>(prev), static_cast<int>(id),
          static_cast<int>(m_IdOffset));
  return SA_OK;
}

SaErrorT cAmbEventLog::AddEntry(const SaHpiEventT& event, const SaHpiRdrT& rdr, const SaHpiRptEntryT& rpt) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (!m_Enabled) return SA_OK;
  const bool full = m_Capacity != 0 && m_Entries.size() >= m_Capacity;
  if (full) {
    m_OverflowFlag = true;
    if (m_OverflowAction == SAHPI_EL_OVERFLOW_DROP) return SA_ERR_HPI_OUT_OF_SPACE;
    if (m_OverflowAction != SAHPI_EL_OVERFLOW_OVERWRITE) return SA_ERR_HPI_INVALID_STATE;
  }
  cAmbStoredLogEntry stored;
  if (!stored.Store(cAmbEventLogEntry(event, rdr, rpt, GetTime()))) return SA_ERR_HPI_OUT_OF_MEMORY;
  if (full) {
    const int64_t before = static_cast<int64_t>(m_Entries.size());
    m_Entries.pop_front();
    m_IdOffset = m_IdOffset + 1 > 0 ? static_cast<int32_t>(1 - before) : m_IdOffset + 1;
  }
  // The counter never returns to 0 once something was logged.
  m_TotalCounter = m_TotalCounter == 0xFFFFFFFFu ? 1 : m_TotalCounter + 1;
  m_Entries.push_back(std::move(stored));
  m_UpdateTimestamp = GetTime();
  PersistNewest();
  return SA_OK;
}

void cAmbEventLog::PersistNewest() {
  const bool rewrite = m_FileBehind || m_FileBroken || static_cast<uint64_t>(m_RecordsInFile) >= 2ull * m_Capacity;
  // A rewrite that failed is not tried again at every add: on a full
  // partition each try would write the whole log in vain. Meanwhile (and
  // when the rewrite fails, which leaves the file as it was) the file takes
  // appends, which keep it valid.
  if (rewrite && SteadyNs() >= m_NextRewriteNs) {
    SaveWholeToPersistent();
    // Replaced (whatever became of the counter file): the entry is in it.
    if (m_NextRewriteNs == 0) return;
  }
  if (!m_FileBroken) AppendToPersistent(m_Entries.back());
}

SaErrorT cAmbEventLog::Clear(const SaHpiEventT* head) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  m_Entries.clear();
  m_OverflowFlag = false;
  m_UpdateTimestamp = GetTime();
  // A file that stays would bring the cleared entries back at the next start.
  bool removed = true;
  for (const char* file : {kSelFile, kCounterFile}) {
    if (unlink(amb::SysPath(file).c_str()) != 0 && errno != ENOENT) removed = false;
  }
  m_IdOffset = 0;
  m_RecordsInFile = 0;
  if (!removed) return SA_ERR_HPI_INTERNAL_ERROR;
  m_FileBehind = m_FileBroken = false;
  m_NextRewriteNs = 0;
  if (head != nullptr) AddEntry(*head, SaHpiRdrT{}, SaHpiRptEntryT{});
  return SA_OK;
}

bool cAmbEventLog::SaveCounters() {
  const std::string path = amb::SysPath(kCounterFile);
  const std::string temp = path + "~";
  FILE* f = fopen(temp.c_str(), "w");
  if (f == nullptr) return false;
  const bool written = fprintf(f, "%d\n", static_cast<int>(m_IdOffset)) > 0 &&
                       fprintf(f, "%d\n", static_cast<int>(m_TotalCounter)) > 0;
  if (!FlushSyncClose(f) || !written || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

bool cAmbEventLog::AppendToPersistent(const cAmbStoredLogEntry& entry) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  const std::string path = amb::SysPath(kSelFile);
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbEventLog::AppendToPersistent: failed to open persistent SEL file %s for append\n",
            path.c_str());
    m_FileBehind = true;
    return false;
  }
  struct stat st {};
  const off_t before = fstat(fd, &st) == 0 ? st.st_size : -1;
  bool written = entry.Persist(DescriptorWriter(fd));
  if (written) {
    ++m_RecordsInFile;
  } else {
    eal_log(EAL_ZONE_ERROR,
            "cAmbEventLog::AppendToPersistent: failed to append an event log entry to the persistent file %s\n",
            path.c_str());
    // The file lacks this entry now; what reached it of the record is cut
    // off again, so that later appends still follow whole records.
    m_FileBehind = true;
    if (before < 0 || ftruncate(fd, before) != 0) m_FileBroken = true;
  }
  close(fd);
  if (!SaveCounters()) {
    eal_log(EAL_ZONE_WARNING, "cAmbEventLog::AppendToPersistent: cannot open counter file %s\n",
            amb::SysPath(kCounterFile).c_str());
    return false;
  }
  return written;
}

bool cAmbEventLog::SaveWholeToPersistent() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  const std::string path = amb::SysPath(kSelFile);
  const std::string temp = path + "~";
  // Until this rewrite succeeds, the next one waits.
  m_NextRewriteNs = SteadyNs() + m_RewriteRetryNs;
  FILE* f = fopen(temp.c_str(), "w");
  if (f == nullptr) {
    eal_log(EAL_ZONE_WARNING, "cAmbEventLog::SaveWholeToPersistent: cannot open SEL file %s\n", temp.c_str());
    return false;
  }
  int item = 0;
  for (const cAmbStoredLogEntry& entry : m_Entries) {
    ++item;
    if (!entry.Persist([f](const void* data, size_t n) { return fwrite(data, 1, n, f); })) {
      eal_log(EAL_ZONE_ERROR, "cAmbEventLog::SaveWholeToPersistent: cannot save item #%d from the SEL file %s!\n",
              item, path.c_str());
      fclose(f);
      unlink(temp.c_str());
      return false;
    }
  }
  if (!FlushSyncClose(f) || rename(temp.c_str(), path.c_str()) != 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbEventLog::SaveWholeToPersistent: cannot replace SEL file %s\n", path.c_str());
    unlink(temp.c_str());
    return false;
  }
  m_NextRewriteNs = 0;
  m_FileBehind = m_FileBroken = false;
  m_RecordsInFile = static_cast<uint32_t>(m_Entries.size());
  if (!SaveCounters()) {
    eal_log(EAL_ZONE_WARNING, "cAmbEventLog::SaveWholeToPersistent: cannot open counter file %s\n",
            amb::SysPath(kCounterFile).c_str());
    return false;
  }
  return true;
}

bool cAmbEventLog::RestoreFromPersistent() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  m_Entries.clear();
  m_OverflowFlag = false;
  m_FileBehind = m_FileBroken = false;
  m_NextRewriteNs = 0;
  const std::string path = amb::SysPath(kSelFile);
  // What a write cut short by a crash left of its temporary files.
  for (const char* file : {kSelFile, kCounterFile}) unlink((amb::SysPath(file) + "~").c_str());
  FILE* f = fopen(path.c_str(), "r");
  if (f == nullptr) {
    eal_log(EAL_ZONE_WARNING, "cAmbEventLog::RestoreFromPersistent: SEL file %s not found\n", path.c_str());
    return false;
  }
  bool result = true;
  long goodEnd = 0;  // file offset after the last record read
  for (int item = 1;; ++item) {
    cAmbStoredLogEntry entry;
    if (!entry.Restore([f](void* data, size_t n) { return fread(data, 1, n, f); })) {
      if (feof(f)) {
        eal_log(EAL_ZONE_INFO, "cAmbEventLog::RestoreFromPersistent: end-of-file reached on item #%d from the SEL file %s!\n",
                item, path.c_str());
      } else {
        eal_log(EAL_ZONE_ERROR, "cAmbEventLog::RestoreFromPersistent: cannot restore item #%d from the SEL file %s!\n",
                item, path.c_str());
        result = false;
      }
      break;
    }
    m_Entries.push_back(std::move(entry));
    goodEnd = ftell(f);
  }
  struct stat st {};
  const bool stoppedEarly = fstat(fileno(f), &st) == 0 && st.st_size > goodEnd;
  fclose(f);

  eal_log(EAL_ZONE_INFO, "cAmbEventLog::RestoreFromPersistent: size=%d, capacity=%d\n",
          static_cast<int>(m_Entries.size()), static_cast<int>(m_Capacity));
  m_RecordsInFile = static_cast<uint32_t>(m_Entries.size());
  if (m_Capacity != 0 && m_Entries.size() > m_Capacity) {
    while (m_Entries.size() > m_Capacity) m_Entries.pop_front();
    m_OverflowFlag = true;
  }

  m_UpdateTimestamp = GetTime();
  m_IdOffset = 0;
  m_TotalCounter = 0;
  const std::string counterPath = amb::SysPath(kCounterFile);
  if (FILE* c = fopen(counterPath.c_str(), "r")) {
    int offset = 0, total = 0;
    if (fscanf(c, "%d\n", &offset) == 1) {
      m_IdOffset = offset;
      if (fscanf(c, "%d\n", &total) == 1) m_TotalCounter = static_cast<uint32_t>(total);
    }
    fclose(c);
  } else {
    eal_log(EAL_ZONE_WARNING, "cAmbEventLog::RestoreFromPersistent: counter file %s not found\n",
            counterPath.c_str());
  }
  // The counters are written after the records and may outlive them (a log
  // file emptied or lost, a size raised over a wrapped log). Ids turn only
  // in a full log, within its size: any other offset would give the
  // entries ids that no look-up finds.
  const int64_t size = static_cast<int64_t>(m_Entries.size());
  const bool full = m_Capacity != 0 && size == static_cast<int64_t>(m_Capacity);
  if (m_IdOffset != 0 && (!full || m_IdOffset > 0 || m_IdOffset <= -size)) {
    eal_log(EAL_ZONE_WARNING,
            "cAmbEventLog::RestoreFromPersistent: id offset %d does not fit %d entries of %d, reset\n",
            static_cast<int>(m_IdOffset), static_cast<int>(size), static_cast<int>(m_Capacity));
    m_IdOffset = 0;
  }

  // Records appended after a cut-short or damaged record would be lost at
  // the next restore: the file is cut back to its last whole record (in
  // place, so no room is needed for it). When that fails, nothing is
  // appended before a whole rewrite.
  if (stoppedEarly && truncate(path.c_str(), goodEnd) != 0) m_FileBroken = true;
  return result;
}

uint32_t cAmbEventLog::RecordsInFile() {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_RecordsInFile;
}

void cAmbEventLog::SetCapacityForTest(uint32_t capacity) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  m_Capacity = capacity;
}

void cAmbEventLog::SetOverflowActionForTest(SaHpiEventLogOverflowActionT action) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  m_OverflowAction = action;
}

void cAmbEventLog::SetTotalCounterForTest(uint32_t counter) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  m_TotalCounter = counter;
}

void cAmbEventLog::SetRewriteRetryForTest(int64_t ns) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  m_RewriteRetryNs = ns;
  if (m_NextRewriteNs != 0) m_NextRewriteNs = SteadyNs() + ns;
}

cAmbEventLog& AmbEventLog() {
  static cAmbEventLog log;
  return log;
}
