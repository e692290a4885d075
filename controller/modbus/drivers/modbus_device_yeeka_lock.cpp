/*
 * Drives an electronic door lock: sets its clock, offers controls for opening it and managing its
 * cards, and copies its access records into an event log kept in memory. Probe runs for explicit
 * requests and hands an answering lock to the constructor, which builds the resource. Afterwards
 * UpdateSignals decides whether a silent lock stays, and UpdateResourceEventLog drains records
 * through AddEventToEventLog. The log is a bounded queue whose entry ids are computed from the
 * position and an offset, so entries, offset and overflow flag must change together under the log
 * mutex. Card numbers are masked before they reach the system log.
 */
#include "controller/modbus/drivers/modbus_device_yeeka_lock.h"

#include <cerrno>
#include <ctime>

#include "common/eal_log.h"
#include "common/eal_string.h"
#include "controller/events/event_log.h"
#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/modbus_subsystem.h"
#include "controller/modbus/modbus_synthetic_fru.h"

namespace {

constexpr uint32_t kDescription = 0;  // 5 registers
constexpr uint32_t kIdentification = 12;  // 4 registers
constexpr uint32_t kClock = 60;  // 6 registers
constexpr uint32_t kAddCard = 0x43;
constexpr uint32_t kRemoveCard = 0x47;
// One register for two actions; the value written, kScanAdd or kScanRemove, tells them apart.
constexpr uint32_t kScan = 0x53;
constexpr uint32_t kState = 0x1800;
constexpr uint32_t kOpenTime = 0x2001;
constexpr uint32_t kOpen = 0x4002;
// Read repeatedly at the same address to drain the lock's records; the first byte of each answer
// tells how many are still waiting.
constexpr uint32_t kEventRecord = 0xC000;  // 6 registers
constexpr uint16_t kOpenCommand = 0x33;
constexpr uint16_t kScanAdd = 0x33;
constexpr uint16_t kScanRemove = 0x55;
constexpr int kRecordLength = 6;
// The two opening methods that get a name in the entry text; other codes are shown as "Unknown"
// with their number.
constexpr int kMethodCard = 1;
constexpr int kMethodOutput = 6;  // remote opening through the lock's digital output
// OEM output type with seconds as base units.
constexpr SaHpiCtrlOutputTypeT kSeconds = SAHPI_CTRL_OEM | (SAHPI_SU_SECOND << 8);
constexpr const char* kCtor = "cAmbModbusDeviceYeekaLock15xx::cAmbModbusDeviceYeekaLock15xx: ";

// The card number of two registers (least significant byte first, in the
// order the bytes arrive).
uint32_t CardNumber(uint16_t first, uint16_t second) {
  // Registers 0x1234 and 0x5678 arrive as bytes 12 34 56 78 and give 0x78563412. The card
  // controls' SetControlValue does the reverse, so the two must change together. The casts before
  // the shifts keep the top byte out of the sign bit of an int.
  return static_cast<uint32_t>(first >> 8) | (static_cast<uint32_t>(first & 0xFF) << 8) |
         (static_cast<uint32_t>(second >> 8) << 16) | (static_cast<uint32_t>(second & 0xFF) << 24);
}

// The log's copy of an entry text: the card number masked.
std::string MaskedText(const std::string& text) {
  // Has to match the format string in AddEventToEventLog; if the texts drift apart, the number is
  // no longer found and appears unmasked.
  static const std::string kMarker = "card_id:0x";
  const size_t at = text.find(kMarker);
  // Openings through the digital output carry no card number and pass unchanged.
  if (at == std::string::npos) return text;
  const size_t digits = at + kMarker.size();
  size_t end = digits;
  while (end < text.size() && isxdigit(static_cast<unsigned char>(text[end]))) ++end;
  // "card_id:0x78563412" becomes "card_id:0x****3412"; text after the digits is kept.
  return text.substr(0, digits) + AmbMaskCardNumber(text.substr(digits, end - digits)) + text.substr(end);
}

}  // namespace

// Replaces all but the last four characters with asterisks, keeping the length. Four characters or
// fewer are returned as they are, which also keeps the subtraction below from wrapping around.
std::string AmbMaskCardNumber(const std::string& hexDigits) {
  if (hexDigits.size() <= 4) return hexDigits;
  return std::string(hexDigits.size() - 4, '*') + hexDigits.substr(hexDigits.size() - 4);
}

// Atomic, so that the time source can be exchanged while other threads read the pointer.
std::atomic<cAmbModbusDeviceYeekaLock15xx::ClockFunction> cAmbModbusDeviceYeekaLock15xx::Clock{&GetTimeNs};

// Does nothing without an explicit request, so an ordinary bus scan does not find the lock. The
// contents of the description are only logged: five registers in the answer are enough to accept
// the device.
std::shared_ptr<cAmbModbusDevice> cAmbModbusDeviceYeekaLock15xx::Probe(cAmbModbusSubsystem* subsystem,
                                                                       uint32_t interfaceIndex, int32_t address,
                                                                       bool explicitRequest, bool& timedOut) {
  if (!explicitRequest) return nullptr;
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceYeekaLock15xx::Probe: Probing interface %d, address %d\n",
          static_cast<int>(interfaceIndex), address);
  if (interfaceIndex >= cAmbModbusSubsystem::kFirstTcpInterface) return nullptr;
  timedOut = false;
  // 1 to 247 is the Modbus range for single devices; 0 is broadcast, which nobody answers. The
  // check also makes the narrowing to 8 bits below lossless.
  if (subsystem == nullptr || address < 1 || address > 247) return nullptr;
  uint16_t d[5] = {};
  int32_t got = 0, error = 0;
  if (subsystem->ReadRegisters(interfaceIndex, address, kDescription, 5, d, &got, cAmbModbusSubsystem::kNoRetry,
                               &error) &&
      got == 5) {
    eal_log(EAL_ZONE_INFO,
            "cAmbModbusDeviceYeekaLock15xx::Probe: Prot.ver:%04X, SW.ver:%04X, HW.ver:%04X,dev:%04X,manuf:%04X\n", d[0],
            d[1], d[2], d[3], d[4]);
    eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceYeekaLock15xx::Probe: calling constructor\n");
    return std::make_shared<cAmbModbusDeviceYeekaLock15xx>(subsystem, interfaceIndex, static_cast<uint8_t>(address));
  }
  // A short or refused answer is not a timeout, so the flag depends on the error code and not on
  // the failure as such.
  timedOut = error == ETIMEDOUT;
  return nullptr;
}

// Talks to the lock four times: three reads and the clock write. Each failure is logged and passed
// over, so the object is created even if the lock falls silent after Probe.
cAmbModbusDeviceYeekaLock15xx::cAmbModbusDeviceYeekaLock15xx(cAmbModbusSubsystem* subsystem,
                                                             uint32_t interfaceIndex, uint8_t address)
    : cAmbModbusDevice(subsystem, interfaceIndex, address, false) {
  const int ifc = static_cast<int>(interfaceIndex), addr = address;
  m_updateTimestamp = Now();
  // Starts the silence period at construction; a lock that never answers an update is then given
  // the same time as one that stops answering.
  m_lastResponse = NowSeconds();
  int32_t got = 0;
  uint16_t d[5] = {};
  // Each revision word holds major and minor in its two bytes: 0x0203 is 2.3.
  if (ReadWords(kDescription, 5, d, &got, 0) && got == 5) {
    eal_log(EAL_ZONE_INFO, "%sprotocol rev=%d.%d\n", kCtor, d[0] >> 8, d[0] & 0xFF);
    eal_log(EAL_ZONE_INFO, "%ssoftware rev=%d.%d\n", kCtor, d[1] >> 8, d[1] & 0xFF);
    eal_log(EAL_ZONE_INFO, "%shardware rev=%d.%d\n", kCtor, d[2] >> 8, d[2] & 0xFF);
    eal_log(EAL_ZONE_INFO, "%sdevice type=%.4X, manufacturer=%.4X\n", kCtor, d[3], d[4]);
  } else {
    // Only the software revision is used after this block, so it is the one word that must be zero
    // after a failed or partial read; the resource then shows 0.0.
    d[1] = 0;
    eal_log(EAL_ZONE_ERROR, "%sFailed to read description registers\n", kCtor);
  }
  const int major = d[1] >> 8, minor = d[1] & 0xFF;
  uint16_t id[4] = {};
  // The identification goes to the log and nowhere else; the inventory below has no serial number
  // field.
  if (ReadWords(kIdentification, 4, id, &got, 0) && got == 4) {
    eal_log(EAL_ZONE_INFO, "%sID: %.4X %.4X %.4X %.4X\n", kCtor, id[0], id[1], id[2], id[3]);
  } else {
    eal_log(EAL_ZONE_ERROR, "%sFailed to read ID registers\n", kCtor);
  }
  uint16_t state = 0;
  if (ReadWords(kState, 1, &state, &got, 0) && got == 1) {
    eal_log(EAL_ZONE_INFO, "%sState: %.4X\n", kCtor, state);
  } else {
    eal_log(EAL_ZONE_ERROR, "%sFailed to read State register, ret_count=%d\n", kCtor, static_cast<int>(got));
  }
  // The lock's clock, in the controller's local time.
  const time_t now = static_cast<time_t>(NowSeconds());
  struct tm local {};
  localtime_r(&now, &local);
  // One register per field, unlike the event record, which packs two into each. The lock counts
  // years from 2000 while tm_year counts from 1900, so 125 is sent as 25; tm_mon starts at 0 and
  // is raised by one.
  const uint16_t clock[6] = {static_cast<uint16_t>(local.tm_year + 1900 - 2000), static_cast<uint16_t>(local.tm_mon + 1),
                             static_cast<uint16_t>(local.tm_mday),           static_cast<uint16_t>(local.tm_hour),
                             static_cast<uint16_t>(local.tm_min),            static_cast<uint16_t>(local.tm_sec)};
  int32_t status = 0;
  // All six registers must be confirmed. The record timestamps are later read as local time, which
  // relies on this setting.
  if (Subsystem != nullptr && Subsystem->WriteRegisters(Interface, BusAddress(), kClock, 6, clock, &status) &&
      status == 6) {
    eal_log(EAL_ZONE_INFO, "%swrite date_time:%.4X%.4X%.4X%.4X%.4X%.4X\n", kCtor, clock[0], clock[1], clock[2],
            clock[3], clock[4], clock[5]);
  } else {
    eal_log(EAL_ZONE_ERROR, "%sFailed to write date_time\n", kCtor);
  }

  // Besides the usual flags this resource announces an event log, served by the EventLog methods
  // below.
  RptEntry.ResourceCapabilities = SAHPI_CAPABILITY_RESOURCE | SAHPI_CAPABILITY_CONTROL |
                                  SAHPI_CAPABILITY_INVENTORY_DATA | SAHPI_CAPABILITY_EVENT_LOG |
                                  SAHPI_CAPABILITY_RDR | SAHPI_CAPABILITY_SENSOR;
  RptEntry.ResourceInfo.FirmwareMajorRev = static_cast<SaHpiUint8T>(major);
  RptEntry.ResourceInfo.FirmwareMinorRev = static_cast<SaHpiUint8T>(minor);
  RptEntry.ResourceEntity = SaHpiEntityPathT{};
  RptEntry.ResourceEntity.Entry[0] = {SAHPI_ENT_OTHER, interfaceIndex * 256 + address};
  RptEntry.ResourceEntity.Entry[1] = {SAHPI_ENT_ROOT, 0};
  RptEntry.ResourceSeverity = SAHPI_INFORMATIONAL;
  AmbSetTextBuffer(RptEntry.ResourceTag, eal_string_format("Yeeka Lock 15xx/%d:%d", ifc, addr));

  // A two-state sensor on the lowest bit of the state register, as bits count from 1.
  AddSignalWithNumber(std::make_shared<cAmbModbusBitmaskSensorSignal>(*this, "Abnormal Handle State", kState, 1, true,
                                                                      1, 1, SAHPI_OTHER_FRU, SAHPI_EC_STATE,
                                                                      SAHPI_MAJOR),
                      1);
  // Control number 1, independent of the sensor with the same number.
  AddSignalWithNumber(std::make_shared<cAmbModbusPulseOnControlYeeka>(*this, "Open Lock", kOpen, kOpenCommand), 1);
  AddSignal(std::make_shared<cAmbModbusControlYeekaICCardID>(*this, "Add card ID", kAddCard));
  AddSignal(std::make_shared<cAmbModbusControlYeekaICCardID>(*this, "Remove card ID", kRemoveCard));
  // This control and the next write to the same register and differ only in the value they send.
  AddSignal(std::make_shared<cAmbModbusPulseOnControlYeeka>(*this, "Add card by scan", kScan, kScanAdd));
  AddSignal(std::make_shared<cAmbModbusPulseOnControlYeeka>(*this, "Remove card by scan", kScan, kScanRemove));
  // In seconds, from 0 to 25, with a register step of a tenth of a second.
  auto openTime = std::make_shared<cAmbModbusControlSignal>(*this, "Lock Open Time", kOpenTime, SAHPI_CTRL_TYPE_ANALOG,
                                                            0, 25, 0.1, kSeconds, 15, false);
  // Marked before the signal is added.
  openTime->SetWriteOnly(true);
  AddSignal(openTime);

  auto inventory = std::make_shared<cAmbSyntheticFruInfo>(ResourceId);
  auto area = std::make_shared<cHpiIdrArea>(SAHPI_IDR_AREATYPE_PRODUCT_INFO, true);
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_MANUFACTURER, "Yeeka");
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, "Yeeka Lock 15xx");
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION,
                                     eal_string_format("Software Revision: %d.%d", major, minor));
  cAmbSyntheticFruInfo::AddTextField(*area, SAHPI_IDR_FIELDTYPE_ASSET_TAG, eal_string_format("%d:%d", ifc, addr));
  inventory->AddArea(area);
  Inventory = inventory;
}

// ---------------------------------------------------------------------------
// Presence: a silent lock is kept until 45 s after its last answer
// ---------------------------------------------------------------------------
bool cAmbModbusDeviceYeekaLock15xx::UpdateSignals(amb::cAmbRecursiveLock& lock) {
  // The base class does the actual polling; this override only changes what a missing answer leads
  // to. A true result keeps the device, so true does not prove that the lock has answered.
  const bool answered = cAmbModbusDevice::UpdateSignals(lock);
  const int64_t now = NowSeconds();
  const int id = static_cast<int>(ResourceId), ifc = static_cast<int>(Interface), addr = Address;
  if (answered) {
    m_lastResponse = now;
    // Logs the cancellation once per silent period, as the flag is cleared with it.
    if (m_deletePending) {
      eal_log(EAL_ZONE_INFO,
              "cAmbModbusDeviceYeekaLock15xx::UpdateSignals: resource %d (%d:%d) device deleting has been canceled\n",
              id, ifc, addr);
      m_deletePending = false;
    }
    return true;
  }
  // With a last answer at second 1000 the lock is kept up to second 1044, when the message shows 1
  // second left; from 1045 on the result is false.
  if (now <= m_lastResponse + kSilenceSeconds - 1) {
    eal_log(EAL_ZONE_INFO,
            "cAmbModbusDeviceYeekaLock15xx::UpdateSignals: no response from device (%d:%d), deleting postponed, "
            "wait.. %d seconds left\n",
            ifc, addr, static_cast<int>(m_lastResponse + kSilenceSeconds - now));
    m_deletePending = true;
    return true;
  }
  eal_log(EAL_ZONE_INFO,
          "cAmbModbusDeviceYeekaLock15xx::UpdateSignals: resource %d (%d:%d), no response from device, delete device\n",
          id, ifc, addr);
  return false;
}

// ---------------------------------------------------------------------------
// The event log
// ---------------------------------------------------------------------------
void cAmbModbusDeviceYeekaLock15xx::UpdateResourceEventLog() {
  // Fetches records until none is waiting, a read fails or the limit per cycle is reached. The
  // limit keeps a lock with a long backlog from holding up the update cycle.
  for (int records = 0;;) {
    uint16_t record[kRecordLength] = {};
    int32_t got = 0;
    // The bus exchange happens before the log mutex is taken.
    if (!ReadWords(kEventRecord, kRecordLength, record, &got, cAmbModbusSubsystem::kNoRetry) || got != kRecordLength) {
      eal_log(EAL_ZONE_VERBOSE,
              "cAmbModbusDeviceYeekaLock15xx::UpdateResourceEventLog: Failed to read Event Record registers\n");
      return;
    }
    // Stores the record and returns the number still waiting in the lock.
    const int remaining = AddEventToEventLog(record, kRecordLength);
    eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceYeekaLock15xx::UpdateResourceEventLog: remaining records=%d\n", remaining);
    // Counted after storing, so the record that reaches the limit is already in the log and the
    // next cycle goes on with the following one.
    if (++records >= kRecordsPerCycle) {
      eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceYeekaLock15xx::UpdateResourceEventLog: Too many records, read later..\n");
      return;
    }
    if (remaining == 0) return;
  }
}

// Turns one raw record into a log entry and returns how many records the lock still holds.
// Register 0 has the waiting count and the method, 1 and 2 the card number, 3 year and month, 4
// day and hour, 5 minute and second, each pair with the first item in the high byte.
int cAmbModbusDeviceYeekaLock15xx::AddEventToEventLog(const uint16_t* registers, int count) {
  std::lock_guard<std::recursive_mutex> g(m_logMutex);
  if (registers == nullptr || count != kRecordLength) {
    eal_log(EAL_ZONE_ERROR, "cAmbModbusDeviceYeekaLock15xx::AddEventToEventLog: wrong length %d\n", count);
    // Zero reads as "nothing waiting" and so ends the caller's loop.
    return 0;
  }
  const int pending = registers[0] >> 8;
  const int method = registers[0] & 0xFF;
  const std::string text =
      method == kMethodOutput
          ? eal_string_format("Unlock method:DO (%d)", method)
          : eal_string_format("Unlock method:%s (%d), card_id:0x%.8X", method == kMethodCard ? "IC_Card" : "Unknown",
                              method, CardNumber(registers[1], registers[2]));
  // The record's date and time are the controller's local time; the C
  // library decides daylight saving time.
  struct tm when {};
  // 0x1903 in register 3 is year 25 and month 3: tm_year becomes 125 and tm_mon 2.
  when.tm_year = (registers[3] >> 8) + 2000 - 1900;
  when.tm_mon = (registers[3] & 0xFF) - 1;
  when.tm_mday = registers[4] >> 8;
  when.tm_hour = registers[4] & 0xFF;
  when.tm_min = registers[5] >> 8;
  when.tm_sec = registers[5] & 0xFF;
  when.tm_isdst = -1;
  const time_t recordTime = mktime(&when);

  SaHpiEventLogEntryT entry{};
  // A placeholder. The valid id depends on the position in the queue and is filled in by
  // EventLogEntryGet.
  entry.EntryId = 0;
  // When the controller stored the entry; the event's own timestamp below is when the lock
  // recorded the opening. After a backlog the two can lie far apart.
  entry.Timestamp = Now();
  SaHpiEventT& event = entry.Event;
  event.Source = ResourceId;
  event.EventType = SAHPI_ET_OEM;
  // mktime returns -1 for a time it cannot represent. Otherwise seconds become nanoseconds,
  // widened to the 64-bit HPI type before the multiplication.
  event.Timestamp = recordTime == static_cast<time_t>(-1) ? SAHPI_TIME_UNSPECIFIED
                                                          : static_cast<SaHpiTimeT>(recordTime) * 1000000000;
  event.Severity = SAHPI_INFORMATIONAL;
  event.EventDataUnion.OemEvent.MId = AMB_MANUFACTURER_ID;
  AmbSetTextBuffer(event.EventDataUnion.OemEvent.OemEventData, text);
  // The entry holds the full text; masking applies to this system log line.
  eal_log(EAL_ZONE_INFO, "cAmbModbusDeviceYeekaLock15xx::AddEventToEventLog: source=%d, ev_type=%d, MId=%d,str=%s\n",
          static_cast<int>(event.Source), static_cast<int>(event.EventType),
          static_cast<int>(event.EventDataUnion.OemEvent.MId), MaskedText(text).c_str());

  // At capacity the oldest entry makes room first, so the queue never grows past m_capacity here.
  if (static_cast<int32_t>(m_entries.size()) >= m_capacity) {
    // The dropped entry's id passes to the new one.
    m_overflow = true;
    m_entries.pop_front();
    // The offset stays between 1 - m_capacity and 0. With capacity 4 the first overflow turns 0
    // into -3 and the ids from oldest to newest read 2, 3, 4, 1; the next gives -2 and 3, 4, 1, 2.
    // After four overflows it is back at 0.
    if (++m_idOffset > 0) m_idOffset = 1 - m_capacity;
  }
  m_entries.push_back(entry);
  m_updateTimestamp = Now();
  return pending;
}

// Computes the id of the entry at a queue position, counted from 0 at the oldest. Until the first
// overflow the offset is 0 and the id is position + 1. With four entries and offset -3, position 1
// gives -2, wrapped to 2, hence id 3. The position must exist and the caller must hold the log
// mutex.
SaHpiEventLogEntryIdT cAmbModbusDeviceYeekaLock15xx::IdAt(size_t position) const {
  const int64_t n = static_cast<int64_t>(m_entries.size());
  int64_t r = static_cast<int64_t>(position) + m_idOffset;
  if (r < 0) r += n;
  if (r > n - 1) r -= n;
  return static_cast<SaHpiEventLogEntryIdT>(r + 1);
}

// Finds an entry by id or by the HPI markers for oldest and newest, and returns its neighbours'
// ids so that a client can walk the log. Each output pointer may be null. As ids are reused after
// an overflow, an id kept by a client may later name a newer entry.
SaErrorT cAmbModbusDeviceYeekaLock15xx::EventLogEntryGet(SaHpiEventLogEntryIdT entryId,
                                                         SaHpiEventLogEntryIdT* prevEntryId,
                                                         SaHpiEventLogEntryIdT* nextEntryId, SaHpiEventLogEntryT* entry,
                                                         SaHpiRdrT* rdr, SaHpiRptEntryT* rptEntry) {
  std::lock_guard<std::recursive_mutex> g(m_logMutex);
  const int64_t n = static_cast<int64_t>(m_entries.size());
  int64_t position = 0;
  // On an empty log the oldest becomes position 0 and the newest -1; both fail the range check
  // below and yield SA_ERR_HPI_NOT_PRESENT.
  if (entryId == SAHPI_OLDEST_ENTRY) {
    position = 0;
  } else if (entryId == SAHPI_NEWEST_ENTRY) {
    position = n - 1;
  } else {
    // The reverse of IdAt. With four entries and offset -3, id 1 gives position 3, the newest, and
    // id 2 gives 4, wrapped to 0, the oldest.
    position = static_cast<int64_t>(entryId) - m_idOffset - 1;
    if (position >= n) position -= n;
  }
  eal_log(EAL_ZONE_VERBOSE, "cAmbEventLog::GetLogEntry: rq_entry_id=%d, calc index=%d\n", static_cast<int>(entryId),
          static_cast<int>(position));
  // An id that no entry carries is not served by another entry's wrap.
  const bool named = entryId != SAHPI_OLDEST_ENTRY && entryId != SAHPI_NEWEST_ENTRY;
  // The wrap alone would accept too much: in the same log id 5 gives 7 and then 3, where the entry
  // has id 1. Comparing the id back refuses it. The range test must stay first, as IdAt needs an
  // existing position.
  if (position < 0 || position >= n || (named && IdAt(static_cast<size_t>(position)) != entryId)) {
    eal_log(EAL_ZONE_ERROR, "cAmbEventLog::GetLogEntry: index out of range\n");
    return SA_ERR_HPI_NOT_PRESENT;
  }
  const size_t p = static_cast<size_t>(position);
  // The ends of the queue report SAHPI_NO_MORE_ENTRIES instead of wrapping, although the ids
  // themselves do wrap.
  if (prevEntryId != nullptr) *prevEntryId = p == 0 ? SAHPI_NO_MORE_ENTRIES : IdAt(p - 1);
  if (nextEntryId != nullptr) *nextEntryId = position == n - 1 ? SAHPI_NO_MORE_ENTRIES : IdAt(p + 1);
  const SaHpiEventLogEntryIdT id = IdAt(p);
  if (entry != nullptr) {
    *entry = m_entries[p];
    // Overwrites the placeholder 0 in the caller's copy; the stored entry stays as it is.
    entry->EntryId = id;
  }
  // Cleared, so that the caller does not see old contents; the entries are not tied to an RDR.
  if (rdr != nullptr) *rdr = SaHpiRdrT{};
  if (rptEntry != nullptr) *rptEntry = CompletedRptEntry();
  eal_log(EAL_ZONE_VERBOSE,
          "cAmbModbusDeviceYeekaLock15xx::EventLogEntryGet: EntryId, rq:%d, nxt:%d, prev:%d, rtn:%d, offset:%d\n",
          static_cast<int>(entryId), nextEntryId != nullptr ? static_cast<int>(*nextEntryId) : 0,
          prevEntryId != nullptr ? static_cast<int>(*prevEntryId) : 0, static_cast<int>(id),
          static_cast<int>(m_idOffset));
  return SA_OK;
}

// Takes one consistent snapshot under the log mutex.
SaErrorT cAmbModbusDeviceYeekaLock15xx::EventLogInfoGet(SaHpiEventLogInfoT* info) {
  if (info == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::lock_guard<std::recursive_mutex> g(m_logMutex);
  *info = SaHpiEventLogInfoT{};
  info->Entries = static_cast<SaHpiUint32T>(m_entries.size());
  info->Size = static_cast<SaHpiUint32T>(m_capacity);
  info->UserEventMaxSize = SAHPI_MAX_TEXT_BUFFER_LENGTH;
  info->UpdateTimestamp = m_updateTimestamp;
  info->CurrentTime = Now();
  info->Enabled = SAHPI_TRUE;
  info->OverflowFlag = m_overflow ? SAHPI_TRUE : SAHPI_FALSE;
  info->OverflowResetable = SAHPI_TRUE;
  // Tells clients that new entries displace the oldest, which is what AddEventToEventLog does.
  info->OverflowAction = SAHPI_EL_OVERFLOW_OVERWRITE;
  return SA_OK;
}

// Announces the two operations implemented below, clearing and resetting the overflow flag. The
// answer is constant and needs no lock.
SaErrorT cAmbModbusDeviceYeekaLock15xx::EventLogCapabilitiesGet(SaHpiEventLogCapabilitiesT* capabilities) {
  if (capabilities == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  *capabilities = SAHPI_EVTLOG_CAPABILITY_CLEAR | SAHPI_EVTLOG_CAPABILITY_OVERFLOW_RESET;
  return SA_OK;
}

// Empties the controller's copy without contacting the lock.
SaErrorT cAmbModbusDeviceYeekaLock15xx::EventLogClear() {
  std::lock_guard<std::recursive_mutex> g(m_logMutex);
  m_entries.clear();
  m_overflow = false;
  // Must go with the entries: ids start again at 1 only with offset 0. A leftover -3 with a single
  // new entry would compute -1 as its id.
  m_idOffset = 0;
  m_updateTimestamp = Now();
  return SA_OK;
}

// Clears the flag alone; entries and ids stay, and the next displaced entry sets it again.
SaErrorT cAmbModbusDeviceYeekaLock15xx::EventLogOverflowReset() {
  std::lock_guard<std::recursive_mutex> g(m_logMutex);
  m_overflow = false;
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Controls
// ---------------------------------------------------------------------------
cAmbModbusPulseOnControlYeeka::cAmbModbusPulseOnControlYeeka(cAmbModbusDevice& device, const std::string& name,
                                                             uint32_t registerId, uint16_t pulseValue)
    : cAmbModbusControlSignal(device, name, registerId, SAHPI_CTRL_TYPE_DIGITAL, 0, 0, 1, SAHPI_CTRL_GENERIC, 0,
                              false),
      PulseValue(pulseValue) {
  // Opening or starting a scan is an action without a state to read back.
  SetWriteOnly(true);
}

// Answers with the default value and no bus access, since the register is for writing.
SaErrorT cAmbModbusPulseOnControlYeeka::GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) {
  return DefaultValue(SAHPI_CTRL_TYPE_DIGITAL, mode, state);
}

// Sends the value fixed at construction; the caller's state serves only to request the pulse. A
// request that CheckPulseOn refuses is returned before anything goes onto the bus.
SaErrorT cAmbModbusPulseOnControlYeeka::SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) {
  const SaErrorT checked = CheckPulseOn(mode, state);
  if (checked != SA_OK) return checked;
  // Just for the log texts; the write below passes the full register id.
  const unsigned reg = RegisterId & 0xFFFF;
  int32_t error = 0;
  if (Device == nullptr || Device->Subsystem == nullptr ||
      !Device->Subsystem->WriteSingleRegister(Device->Interface, Device->BusAddress(), static_cast<int32_t>(RegisterId),
                                              PulseValue, &error)) {
    eal_log(EAL_ZONE_ERROR,
            "cAmbModbusPulseOnControlYeeka::SetControlValue: failed to WriteSingleRegister reg=0x%.4X, val=0x%.4X\n",
            reg, static_cast<unsigned>(PulseValue));
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  eal_log(EAL_ZONE_INFO, "cAmbModbusPulseOnControlYeeka::SetControlValue: WriteSingleRegister reg=0x%.4X, val=0x%.4X, ok!\n",
          reg, static_cast<unsigned>(PulseValue));
  return SA_OK;
}

// A discrete control whose 32-bit value is the card number itself, which is why it is given no
// real range.
cAmbModbusControlYeekaICCardID::cAmbModbusControlYeekaICCardID(cAmbModbusDevice& device, const std::string& name,
                                                               uint32_t registerId)
    : cAmbModbusControlSignal(device, name, registerId, SAHPI_CTRL_TYPE_DISCRETE, 0, 0, 1, SAHPI_CTRL_GENERIC, 0,
                              false) {
  SetWriteOnly(true);
}

SaErrorT cAmbModbusControlYeekaICCardID::GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) {
  return DefaultValue(SAHPI_CTRL_TYPE_DISCRETE, mode, state);
}

SaErrorT cAmbModbusControlYeekaICCardID::SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) {
  // The mode is fixed: a request for any other than the default one is refused before the state is
  // examined.
  if (mode != CtrlRec().DefaultMode.Mode) return SA_ERR_HPI_INVALID_DATA;
  if (state.Type != SAHPI_CTRL_TYPE_DISCRETE) return SA_ERR_HPI_INTERNAL_ERROR;
  const uint32_t card = state.StateUnion.Discrete;
  // Puts the least significant byte first on the wire: card 0x78563412 is sent as 0x1234 and
  // 0x5678, the order in which CardNumber reads it back from a record. The masked text below is
  // built from these register values and therefore ends in 5678 for this card.
  const uint16_t values[2] = {static_cast<uint16_t>(((card & 0xFF) << 8) | ((card >> 8) & 0xFF)),
                              static_cast<uint16_t>((((card >> 16) & 0xFF) << 8) | ((card >> 24) & 0xFF))};
  const unsigned reg = RegisterId & 0xFFFF;
  // The system log shows only the last four digits of a card number.
  const std::string shown = AmbMaskCardNumber(eal_string_format("%.4X%.4X", values[0], values[1]));
  // Stays -1 in the error message when the write is never attempted because there is no device or
  // subsystem.
  int32_t status = -1;
  if (Device == nullptr || Device->Subsystem == nullptr ||
      !Device->Subsystem->WriteRegisters(Device->Interface, Device->BusAddress(), static_cast<int32_t>(RegisterId), 2,
                                         values, &status)) {
    eal_log(EAL_ZONE_ERROR,
            "cAmbModbusControlYeekaICCardID::SetControlValue: failed to WriteRegisters reg=0x%.4X, len=2, "
            "ret_count=%d, ID: %s\n",
            reg, static_cast<int>(status), shown.c_str());
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  eal_log(EAL_ZONE_INFO, "cAmbModbusControlYeekaICCardID::SetControlValue: WriteRegisters reg=0x%.4X, ID: %s\n", reg,
          shown.c_str());
  return SA_OK;
}
