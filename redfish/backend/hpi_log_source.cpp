/*
 * Presents a resource's controller event log as a log service source. Update(true) copies the log
 * information into info_ under mutex_, and the simple getters answer from that copy without a
 * controller call. GetEntryIds, GetLogEntry and ClearLog go to the controller; GetEntryIds
 * combines the oldest entry it reads with the stored entry count. GetLogEntry turns one HPI event
 * into a LogEntry, choosing the message by event type and using the free functions here for times,
 * entity paths, entry codes and sensor types.
 */
#include "redfish/backend/hpi_log_source.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "client/amb_client.h"
#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "redfish/backend/ambc_events.h"
#include "redfish/backend/hpi_backend.h"
#include "redfish/backend/hpi_resource.h"
#include "redfish/http_listener.h"
#include "redfish/log_entry.h"
#include "redfish/resource_events.h"
#include "redfish/status.h"

namespace {

// Ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochTicks = 116444736000000000LL;

// Indexed directly by the entity type value, so the order is fixed and a name may only be added at
// the end.
const char* const kEntityTypes[] = {
    "UNSPECIFIED", "OTHER", "UNKNOWN", "PROCESSOR", "DISK_BAY", "PERIPHERAL_BAY", "SYS_MGMNT_MODULE", "SYSTEM_BOARD",
    "MEMORY_MODULE", "PROCESSOR_MODULE", "POWER_SUPPLY", "ADD_IN_CARD", "FRONT_PANEL_BOARD", "BACK_PANEL_BOARD",
    "POWER_SYSTEM_BOARD", "DRIVE_BACKPLANE", "SYS_EXPANSION_BOARD", "OTHER_SYSTEM_BOARD", "PROCESSOR_BOARD",
    "POWER_UNIT", "POWER_MODULE", "POWER_MGMNT", "CHASSIS_BACK_PANEL_BOARD", "SYSTEM_CHASSIS", "SUB_CHASSIS",
    "OTHER_CHASSIS_BOARD", "DISK_DRIVE_BAY", "PERIPHERAL_BAY_2", "DEVICE_BAY", "COOLING_DEVICE", "COOLING_UNIT",
    "INTERCONNECT", "MEMORY_DEVICE", "SYS_MGMNT_SOFTWARE", "BIOS", "OPERATING_SYSTEM", "SYSTEM_BUS", "GROUP",
    "REMOTE", "EXTERNAL_ENVIRONMENT", "BATTERY", "RESERVED_1", "RESERVED_2", "RESERVED_3", "RESERVED_4",
    "RESERVED_5", "MC_FIRMWARE", "IPMI_CHANNEL", "PCI_BUS", "PCI_EXPRESS_BUS", "SCSI_BUS", "SATA_BUS", "PROC_FSB",
    "CLOCK", "SYSTEM_FIRMWARE"};
// Indexed by the entity type less 0x90: type 0x91 gives POWER_SLOT.
const char* const kChassisSpecificTypes[] = {
    "CHASSIS_SPECIFIC+0", "POWER_SLOT", "SHELF_FRU_DEVICE_SLOT", "SHELF_MANAGER_SLOT", "FAN_TRAY_SLOT",
    "FAN_FILTER_TRAY_SLOT", "ALARM_SLOT", "AMC_SLOT", "PMC_SLOT", "RTM_SLOT", "CARRIER_MANAGER_SLOT", "CARRIER_SLOT",
    "COM_E_SLOT"};
// Indexed by the entity type less 0x10000: type 0x10002 gives COMPACTPCI_CHASSIS.
const char* const kSafHpiTypes[] = {
    "RACK", "SUBRACK", "COMPACTPCI_CHASSIS", "ADVANCEDTCA_CHASSIS", "RACK_MOUNTED_SERVER", "SYSTEM_BLADE", "SWITCH",
    "SWITCH_BLADE", "SBC_BLADE", "IO_BLADE", "DISK_BLADE", "DISK_DRIVE", "FAN", "POWER_DISTRIBUTION_UNIT",
    "SPEC_PROC_BLADE", "IO_SUBBOARD", "SBC_SUBBOARD", "ALARM_MANAGER", "SHELF_MANAGER", "DISPLAY_PANEL",
    " SUBBOARD_CARRIER_BLADE", "PHYSICAL_SLOT", "PICMG_FRONT_BLADE", "SYSTEM_INVENTORY_DEVICE", "FILTRATION_UNIT",
    "AMC"};
// Indexed by the entity type less 0x10030: type 0x10031 gives IPMC.
const char* const kSafHpiDeviceTypes[] = {"BMC", "IPMC", "MMC", "SHMC", "CPLD", "EPLD", "FPGA",
                                          "DASD", "NIC", "DSP", "UCODE", "NPU", "OEM", "INTERFACE",
                                          "MICROTCA_CHASSIS", "CARRIER", "CARRIER_MANAGER", "CONFIG_DATA",
                                          "INDICATOR"};
// Indexed by the event type; GetLogEntry uses it for the events that have no case of their own.
const char* const kEventTypes[] = {"Resource", "Domain", "Sensor", "Sensor Enable Change", "Hot Swap", "Watchdog",
                                   "Software", "OEM", "User", "DIMI", "DIMI Update", "FUMI"};
const char* const kHotSwapStates[] = {"Inactive", "Insertion Pending", "Active", "Extraction Pending", "Not Present"};

// The name at `index` of a table, or null outside it.
template <size_t N>
const char* NameAt(const char* const (&names)[N], uint64_t index) {
  // The index is 64 bits and unsigned, so a value of any enum type can be checked by this single
  // comparison.
  return index < N ? names[index] : nullptr;
}

// Picks the table by range and subtracts the range's base. The tables do not fill their ranges, so
// a type past a table's end falls through to hex: 0x9d is index 13 of the 13 chassis-specific
// names and becomes "0x9d".
std::string EntityTypeName(SaHpiEntityTypeT type) {
  const char* name = nullptr;
  if (type < 0x90) name = NameAt(kEntityTypes, type);
  else if (type < 0x10000) name = NameAt(kChassisSpecificTypes, type - 0x90);
  else if (type < 0x10030) name = NameAt(kSafHpiTypes, type - 0x10000);
  else name = NameAt(kSafHpiDeviceTypes, type - 0x10030);
  if (name != nullptr) return name;
  char text[16];
  snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(type));
  return text;
}

// The first EntryCode bit of each category's state bit 0 (threshold bits
// are not consecutive).
int CategoryBase(SaHpiEventCategoryT category, int& count) {
  // Indexed by category. Each row from {15, 3} on starts where the one before ends: 15 + 3 = 18,
  // 18 + 2 = 20, and so on up to 48 + 8 = 56. The first two rows have no consecutive bits;
  // EntryCodeBits handles the threshold category before it gets here.
  static const struct {
    int base, count;
  } kCategories[] = {{0, 0},  {0, 0},  {15, 3}, {18, 2}, {20, 2}, {22, 2},
                     {24, 2}, {26, 9}, {35, 2}, {37, 2}, {39, 9}, {48, 8}};
  // A category past the table yields no state bits, which leaves only the assert or deassert bit
  // in the result.
  if (category >= std::size(kCategories)) {
    count = 0;
    return 0;
  }
  count = kCategories[category].count;
  return kCategories[category].base;
}

}  // namespace

// One tick is 100 ns, hence the division; the rest below 100 ns is dropped. One second after 1970,
// 1000000000 ns, becomes 10000000 ticks plus the epoch offset.
int64_t HpiTimeToTicks(SaHpiTimeT time) { return time / 100 + kUnixEpochTicks; }

// Bit 1 or bit 2 is set in every result, so it is never 0. Deasserted, category 3 and states 0x2
// give bit 2 and bit 18 + 1 = 19.
uint64_t EntryCodeBits(bool asserted, SaHpiEventCategoryT category, SaHpiEventStateT states) {
  uint64_t bits = asserted ? 1ULL << 1 : 1ULL << 2;
  if (category == SAHPI_EC_THRESHOLD) {
    // Position i is the bit for state bit i. Asserted with states 0x03 gives bits 1, 3 and 5,
    // which is 0x2A.
    static const int kThresholdBits[] = {3, 5, 7, 10, 12, 14};
    for (int i = 0; i < 6; ++i)
      if (states & (1u << i)) bits |= 1ULL << kThresholdBits[i];
    return bits;
  }
  int count = 0;
  const int base = CategoryBase(category, count);
  // States beyond the category's count are ignored; otherwise they would land on the bits of the
  // next category.
  for (int i = 0; i < count; ++i)
    if (states & (1u << i)) bits |= 1ULL << (base + i);
  return bits;
}

// The result has no gap where the HPI numbering skips 17: 16 stays 16, 18 becomes 17 and 43
// becomes 42. Type 17 and everything above 43 give 0.
int16_t SensorTypeIndex(SaHpiSensorTypeT type) {
  if (type >= 1 && type <= 16) return static_cast<int16_t>(type);
  if (type >= 18 && type <= 43) return static_cast<int16_t>(type - 1);
  return 0;
}

// HPI stores the path from the entity itself up towards the root, so each element is put in front
// of the text. Entry 0 {SYSTEM_BLADE,3} followed by entry 1 {RACK,1} gives
// "{RACK,1}{SYSTEM_BLADE,3}". The root element ends the walk and is not printed; a path that uses
// all the entries ends at the array bound.
std::string EntityPathText(const SaHpiEntityPathT& path) {
  std::string text;
  for (int i = 0; i < SAHPI_MAX_ENTITY_PATH && path.Entry[i].EntityType != SAHPI_ENT_ROOT; ++i)
    text = "{" + EntityTypeName(path.Entry[i].EntityType) + "," + std::to_string(path.Entry[i].EntityLocation) + "}" +
           text;
  return text;
}

// With oldest 4, entries 5, skip 3 and top 4 the ring runs 4, 5, 1, 2, 3. Two entries are left
// after the skip, so count is 2 and the result is 2, 3. An empty log or a skip of the whole ring
// gives an empty list.
std::vector<int64_t> EntryIdRing(uint64_t oldest, uint64_t entries, uint64_t skip, uint64_t top) {
  std::vector<int64_t> ids;
  if (entries == 0 || skip >= entries) return ids;
  // Cannot underflow, because skip is below entries here. The list never holds an id twice, as
  // count is at most entries.
  const uint64_t count = std::min(entries - skip, top);
  // The position in the ring, so that a skip past the ring's end wraps
  // like the ids that follow it.
  uint64_t id = (oldest >= 1 && oldest <= entries ? oldest - 1 : 0);
  // The id is zero-based up to this point, so that the modulo works, and one-based after it. An
  // oldest outside 1..entries was taken as position 0, which starts the ring at 1.
  id = (id + skip) % entries + 1;
  for (uint64_t i = 0; i < count; ++i) {
    ids.push_back(static_cast<int64_t>(id));
    id = id == entries ? 1 : id + 1;
  }
  return ids;
}

HpiLogSource::HpiLogSource(HpiRedfishBackend& backend, SaHpiResourceIdT resource)
    : backend_(backend), resource_(resource) {}

uint64_t HpiLogSource::Update(bool force) {
  const std::unique_lock<std::mutex> lock = LockOrDefer(mutex_);
  // Without force no controller call is made, and the caller gets the counter of the last refresh.
  if (!force) return counter_;
  LeaveIoThread();
  SaHpiEventLogInfoT info{};
  const SaErrorT rv = backend_.Checked(saHpiEventLogInfoGet(backend_.SessionId(), resource_, &info));
  if (rv != SA_OK) {
    eal_log(EAL_ZONE_ERROR, "Failed on saHpiEventLogTimeGet for resource %d, error=%d\n", static_cast<int>(resource_),
            static_cast<int>(rv));
    return counter_;
  }
  // Copied before the comparison and left out of it: the clock moves between any two reads and
  // would otherwise count as a change each time.
  info_.CurrentTime = info.CurrentTime;
  if (info.Entries == info_.Entries && info.Size == info_.Size && info.UpdateTimestamp == info_.UpdateTimestamp &&
      info.Enabled == info_.Enabled && info.OverflowFlag == info_.OverflowFlag &&
      info.OverflowAction == info_.OverflowAction)
    return counter_;
  info_ = info;
  // The counter only grows, so a caller can detect a change by comparing it with the value it saw
  // before.
  return ++counter_;
}

bool HpiLogSource::IsServiceEnabled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return info_.Enabled != SAHPI_FALSE;
}

uint64_t HpiLogSource::GetMaxNumberOfRecords() {
  std::lock_guard<std::mutex> lock(mutex_);
  return info_.Size;
}

uint64_t HpiLogSource::GetNumberOfRecords() {
  std::lock_guard<std::mutex> lock(mutex_);
  return info_.Entries;
}

// Returns 1 for a log that overwrites when full, 2 for one that drops new entries and 0 for any
// other action.
int HpiLogSource::GetOverWritePolicy() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (info_.OverflowAction == SAHPI_EL_OVERFLOW_OVERWRITE) return 1;
  if (info_.OverflowAction == SAHPI_EL_OVERFLOW_DROP) return 2;
  return 0;
}

// The controller's clock as of the last successful forced Update, not a running time.
int64_t HpiLogSource::GetDateTime() {
  std::lock_guard<std::mutex> lock(mutex_);
  return HpiTimeToTicks(info_.CurrentTime);
}

std::vector<int64_t> HpiLogSource::GetEntryIds(uint64_t skip, uint64_t top) {
  SaHpiEventLogEntryIdT previous = 0, next = 0;
  SaHpiEventLogEntryT entry{};
  SaHpiRdrT rdr{};
  SaHpiRptEntryT rpt{};
  const SaErrorT rv = backend_.Checked(saHpiEventLogEntryGet(backend_.SessionId(), resource_, SAHPI_OLDEST_ENTRY,
                                                             &previous, &next, &entry, &rdr, &rpt));
  if (rv != SA_OK) {
    eal_log(EAL_ZONE_ERROR, "Failed on saHpiEventLogEntryGet for resource %d, entry 0, error=%d\n",
            static_cast<int>(resource_), static_cast<int>(rv));
    throw Http::InternalGenericError();
  }
  // GetNumberOfRecords locks mutex_, which is not recursive, so this method must be called without
  // that lock.
  return EntryIdRing(entry.EntryId, GetNumberOfRecords(), skip, top);
}

std::shared_ptr<LogEntry> HpiLogSource::GetLogEntry(int64_t number) {
  SaHpiEventLogEntryIdT previous = 0, next = 0;
  SaHpiEventLogEntryT logged{};
  SaHpiRdrT rdr{};
  SaHpiRptEntryT rpt{};
  const SaErrorT rv =
      backend_.Checked(saHpiEventLogEntryGet(backend_.SessionId(), resource_, static_cast<SaHpiEventLogEntryIdT>(number),
                                             &previous, &next, &logged, &rdr, &rpt));
  if (rv != SA_OK) {
    eal_log(EAL_ZONE_ERROR, "Failed on saHpiEventLogEntryGet for resource %d, entry %d, error=%d\n",
            static_cast<int>(resource_), static_cast<int>(number), static_cast<int>(rv));
    return nullptr;
  }
  eal_log(EAL_ZONE_INFO, "HpiLogSource::GetLogEntry (1): resource %d, reading entry %d, next entry %d\n",
          static_cast<int>(resource_), static_cast<int>(logged.EntryId), static_cast<int>(next));
  const SaHpiEventT& event = logged.Event;
  auto entry = std::make_shared<LogEntry>();
  // The id is the number asked for, so it matches the one in the list from GetEntryIds.
  entry->SetId(std::to_string(number));
  entry->EntryType = 0;
  eal_log(EAL_ZONE_INFO, "Entry timestamp = %llx\n", static_cast<unsigned long long>(logged.Timestamp));
  entry->Created = HpiTimeToTicks(logged.Timestamp);
  eal_log(EAL_ZONE_VERBOSE, "Log entry %d event severity = %d\n", static_cast<int>(number),
          static_cast<int>(event.Severity));
  entry->Severity = MessageSeverityOf(event.Severity);
  entry->EventTimestamp = HpiTimeToTicks(event.Timestamp);
  entry->links.OriginOfCondition = ChassisUriOf(event.Source);
  const std::string path = EntityPathText(rpt.ResourceEntity);
  // Shared by the cases below; snprintf cuts a longer message at 511 characters, so a deep entity
  // path cannot overrun it.
  char text[512];
  switch (event.EventType) {
    // The two handlers are virtual, so a derived source can word resource and sensor events
    // differently.
    case SAHPI_ET_RESOURCE: ResourceEventToMessage(event, *entry); break;
    case SAHPI_ET_SENSOR: SensorEventToMessage(event, *entry); break;
    case SAHPI_ET_SENSOR_ENABLE_CHANGE: {
      const SaHpiSensorEnableChangeEventT& e = event.EventDataUnion.SensorEnableChangeEvent;
      entry->SensorType = SensorTypeIndex(e.SensorType);
      entry->SensorNumber = e.SensorNum;
      // The current state is optional in this event; without it EntryCode keeps its default. When
      // present it is encoded as asserted.
      if (e.OptionalDataPresent & SAHPI_SEOD_CURRENT_STATE)
        entry->EntryCode = EntryCodeBits(true, e.EventCategory, e.CurrentState);
      snprintf(text, sizeof text,
               "Resource %s: Sensor enable change event: Sensor type %d, Category %d, Enable=%d, Event Enable=%d, "
               "Assertion mask=%04X, Deassertion mask=%04X",
               path.c_str(), static_cast<int>(e.SensorType), static_cast<int>(e.EventCategory),
               static_cast<int>(e.SensorEnable), static_cast<int>(e.SensorEventEnable),
               static_cast<unsigned>(e.AssertEventMask), static_cast<unsigned>(e.DeassertEventMask));
      entry->Message = text;
      break;
    }
    case SAHPI_ET_HOTSWAP: {
      const SaHpiHotSwapEventT& e = event.EventDataUnion.HotSwapEvent;
      // A state outside the table gives null, which must not reach %s, hence the empty string in
      // its place.
      const char* from = NameAt(kHotSwapStates, e.PreviousHotSwapState);
      const char* to = NameAt(kHotSwapStates, e.HotSwapState);
      snprintf(text, sizeof text, "Resource %s: Hot Swap transition: %s -> %s", path.c_str(), from ? from : "",
               to ? to : "");
      entry->Message = text;
      break;
    }
    case SAHPI_ET_HPI_SW:
      entry->Message = "Software event: " + HpiTextBufferString(event.EventDataUnion.HpiSwEvent.EventData) + "\n";
      break;
    case SAHPI_ET_FUMI: {
      const SaHpiFumiEventT& e = event.EventDataUnion.FumiEvent;
      const char* status = HpiFumiUpgradeStatusName(e.UpgradeStatus);
      snprintf(text, sizeof text, "Resource %d: FUMI event: FumiNum=%d, BankNum=%d, Upgrade status=%s",
               static_cast<int>(event.Source), static_cast<int>(e.FumiNum), static_cast<int>(e.BankNum),
               status ? status : "Unknown");
      entry->Message = text;
      break;
    }
    // Events without a case of their own get only the path and the type's name, for example "HPI
    // Watchdog event" for type 5.
    default: {
      const char* type = NameAt(kEventTypes, event.EventType);
      snprintf(text, sizeof text, "Resource %s: HPI %s event", path.c_str(), type ? type : "Unknown");
      entry->Message = text;
      break;
    }
  }
  return entry;
}

// info_ is not touched here; the getters show the new entry count after the next forced Update.
bool HpiLogSource::ClearLog() {
  const SaErrorT rv = backend_.Checked(saHpiEventLogClear(backend_.SessionId(), resource_));
  if (rv != SA_OK) {
    eal_log(EAL_ZONE_ERROR, "Failed on saHpiEventLogClear for resource %d, error=%d\n", static_cast<int>(resource_),
            static_cast<int>(rv));
    return false;
  }
  eal_log(EAL_ZONE_INFO, "Event log cleared on resource %d\n", static_cast<int>(resource_));
  return true;
}

void HpiLogSource::ResourceEventToMessage(const SaHpiEventT& event, LogEntry& entry) {
  // The resource's tag, or its number when the backend does not know the resource, as can happen
  // for an old entry whose resource has gone. Only the status messages use it.
  std::string name;
  if (const HpiResource* resource = backend_.FindResource(event.Source))
    name = HpiTextBufferString(resource->GetRptEntry().ResourceTag);
  else
    name = std::to_string(event.Source);
  switch (event.EventDataUnion.ResourceEvent.ResourceEventType) {
    case SAHPI_RESE_RESOURCE_FAILURE:
    case SAHPI_RESE_RESOURCE_INACCESSIBLE:
      entry.SetMessage(MakeResourceStatusChangedMessage(name, Http::Message::Critical, Status::UnavailableOffline));
      break;
    case SAHPI_RESE_RESOURCE_RESTORED:
      entry.SetMessage(MakeResourceStatusChangedMessage(name, Http::Message::OK, Status::Enabled));
      break;
    case SAHPI_RESE_RESOURCE_ADDED: entry.SetMessage(MakeResourceCreatedMessage(Http::Message::OK)); break;
    case SAHPI_RESE_RESOURCE_REMOVED: entry.SetMessage(MakeResourceRemovedMessage(Http::Message::OK)); break;
    case SAHPI_RESE_RESOURCE_UPDATED: entry.SetMessage(MakeResourceChangedMessage(Http::Message::OK)); break;
    default: break;
  }
  // Set after SetMessage so that the entry ends up with the event's own severity, whatever the
  // message brought with it.
  entry.Severity = MessageSeverityOf(event.Severity);
}

void HpiLogSource::SensorEventToMessage(const SaHpiEventT& event, LogEntry& entry) {
  const SaHpiSensorEventT& e = event.EventDataUnion.SensorEvent;
  // Unlike the enable change event, this one carries its direction, so Assertion chooses between
  // bit 1 and bit 2.
  entry.EntryCode = EntryCodeBits(e.Assertion != SAHPI_FALSE, e.EventCategory, e.EventState);
  entry.SensorType = SensorTypeIndex(e.SensorType);
  entry.SensorNumber = e.SensorNum;
  char text[256];
  snprintf(text, sizeof text, "Resource %d: Sensor event: Sensor type %d, Category %d, Event State %04x, %s",
           static_cast<int>(event.Source), static_cast<int>(e.SensorType), static_cast<int>(e.EventCategory),
           static_cast<unsigned>(e.EventState), e.Assertion != SAHPI_FALSE ? "asserted" : "deasserted");
  entry.Message = text;
  entry.Severity = MessageSeverityOf(event.Severity);
}
