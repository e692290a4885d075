// The low-interface operations that every local subsystem answers for its
// own resources: RPT and RDR tables, sensors, controls, names, inventory,
// event logs, power state and the product's sensor extensions.
#include <libintl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include "common/hpi_text.h"
#include "common/entity_path.h"
#include "common/eal_log.h"
#include "controller/config/config_store.h"
#include "controller/core/device/local_subsystem.h"

using Guard = std::lock_guard<amb::cAmbRecursiveLock>;

namespace {

// Tells a caller that a walk has ended. The resource and record walks refuse the same value as an
// EntryId, and saHpiGetIdByEntityPath refuses it as a cursor, so a caller that misses the end gets
// an error and does not start again.
constexpr SaHpiUint32T kNoMore = 0xFFFFFFFFu;

// Multiplies and stops at the largest 32-bit value where a plain product would wrap to a short
// delay. With b = 1000 the limit kMax / b is 4294967: a = 3 gives 3000, while a = 5000000 is above
// the limit and gives 4294967295. Testing b first avoids a division by zero; the product is then
// 0.
uint32_t MulSat(uint64_t a, uint64_t b) {
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>((b != 0 && a > kMax / b) ? kMax : a * b);
}

// The configuration keeps these values as signed 32-bit numbers. Anything above 2147483647 is cut
// to that value, so 3000000000 is stored as 2147483647 and not as a negative number.
int32_t ToI32(uint64_t v) {
  return v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                         : static_cast<int32_t>(v);
}

// Per-state delays: `current` with those of the states whose bits are set
// in `mask` taken from `from`, and the same as the configuration stores
// them.
struct MaskedDelays {
  // The complete set the signal will take, built before anything is changed. A failed save can
  // therefore simply drop it.
  uint32_t ms[cAmbLocalSignal::kStates];
  int32_t stored[cAmbLocalSignal::kStates];

  // `from` is indexed by state number, not packed. With mask 0x0005, entries 0 and 2 come from
  // from[0] and from[2] and the other states keep their current delay. Entries outside the mask
  // are not read, and a mask of 0 reproduces the current set.
  MaskedDelays(const uint32_t (&current)[cAmbLocalSignal::kStates], SaHpiUint16T mask, const SaHpiUint32T* from) {
    for (int i = 0; i < cAmbLocalSignal::kStates; ++i) {
      ms[i] = (mask & (1u << i)) ? from[i] : current[i];
      stored[i] = ToI32(ms[i]);
    }
  }
};

// What a setter answers when the configuration store could not save the
// new value: the setting is saved before the signal takes it, so such a
// call has changed nothing.
constexpr SaErrorT kNotSaved = SA_ERR_HPI_INTERNAL_ERROR;

// Saves an instrument's name in its sensor or control record.
bool StoreName(const cAmbInstrumentKey& key, SaHpiRdrTypeT type, const std::string& name) {
  // Any type but a sensor goes to the control record. The callers have already refused everything
  // except sensors and controls.
  return type == SAHPI_SENSOR_RDR ? g_AmbConfig.SetSensorName(key, name) : g_AmbConfig.SetControlName(key, name);
}

bool IsValidSeverity(SaHpiSeverityT s) {
  // The values are listed one by one because they are not contiguous in the HPI standard, so a
  // range test would let undefined numbers through. The standard's "all severities" value is left
  // out: it is a filter for searches and not a severity that a state can have.
  return s == SAHPI_CRITICAL || s == SAHPI_MAJOR || s == SAHPI_MINOR || s == SAHPI_INFORMATIONAL || s == SAHPI_OK ||
         s == SAHPI_DEBUG;
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------
void cAmbLocalSubsystem::RaiseCounters(cAmbLocalSignal& signal) {
  // Two levels are counted: the signal's own counter, which saHpiInstrumentUpdateCountGet returns,
  // and that of its device, which saHpiRdrUpdateCountGet returns. A client can compare the device
  // counter first and read single records again only when it has moved. A signal without an owner
  // counts just for itself.
  ++signal.UpdateCounter;
  if (signal.Owner != nullptr) ++signal.Owner->RdrUpdateCounter;
}

SaErrorT cAmbLocalSubsystem::LookupSensor(SaHpiResourceIdT rid, SaHpiSensorNumT num,
                                          std::shared_ptr<cAmbLocalDevice>& device,
                                          std::shared_ptr<cAmbLocalSignal>& signal) {
  // The device is looked up separately because callers need it as well, for the configuration key
  // and the capabilities. On a missing sensor `device` is already set while `signal` is null, so
  // the outputs are to be used only after SA_OK.
  device = FindDevice(rid);
  if (!device) return SA_ERR_HPI_NOT_PRESENT;
  signal = FindSensorSignal(rid, num);
  return signal ? SA_OK : SA_ERR_HPI_NOT_PRESENT;
}

SaErrorT cAmbLocalSubsystem::LookupControl(SaHpiResourceIdT rid, SaHpiCtrlNumT num,
                                           std::shared_ptr<cAmbLocalDevice>& device,
                                           std::shared_ptr<cAmbLocalSignal>& signal) {
  device = FindDevice(rid);
  if (!device) return SA_ERR_HPI_NOT_PRESENT;
  signal = FindControlSignal(rid, num);
  return signal ? SA_OK : SA_ERR_HPI_NOT_PRESENT;
}

SaErrorT cAmbLocalSubsystem::LookupInstrument(SaHpiResourceIdT rid, SaHpiRdrTypeT type, SaHpiInstrumentIdT id,
                                              std::shared_ptr<cAmbLocalSignal>& signal) {
  // Only the signal is handed out; the device found on the way is dropped. Callers therefore build
  // their configuration key from the resource id they were given.
  std::shared_ptr<cAmbLocalDevice> device;
  return type == SAHPI_SENSOR_RDR ? LookupSensor(rid, id, device, signal) : LookupControl(rid, id, device, signal);
}

SaErrorT cAmbLocalSubsystem::LookupInventory(SaHpiResourceIdT rid, SaHpiIdrIdT idrId, std::shared_ptr<cHpiIdr>& idr) {
  std::shared_ptr<cAmbLocalDevice> device = FindDevice(rid);
  if (!device) return SA_ERR_HPI_NOT_PRESENT;
  // The order of the tests decides the error: a device without inventory answers
  // SA_ERR_HPI_CAPABILITY whatever id was asked for, and a wrong id is reported only when there is
  // an inventory.
  if (!device->Inventory) return SA_ERR_HPI_CAPABILITY;
  if (idrId != 0) return SA_ERR_HPI_NOT_PRESENT;
  // Sharing ownership keeps the inventory alive for the caller independently of the device's own
  // pointer.
  idr = device->Inventory;
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::LookupEventLogDevice(SaHpiResourceIdT rid, std::shared_ptr<cAmbLocalDevice>& device) {
  device = FindDevice(rid);
  if (!device) return SA_ERR_HPI_NOT_PRESENT;
  // The capability bits come from the resource entry stored in the device, so a log becomes
  // reachable through this interface only when that bit is set there.
  if (!(device->RptEntry.ResourceCapabilities & SAHPI_CAPABILITY_EVENT_LOG)) return SA_ERR_HPI_CAPABILITY;
  return SA_OK;
}

SaHpiRdrT cAmbLocalSubsystem::InventoryRdr(const cAmbLocalDevice& device) const {
  SaHpiRdrT rdr{};
  // The record id is one past the last signal position. A device with 5 signal slots, numbered 0
  // to 4, has its inventory at 5, and saHpiRdrGet recognises exactly that number. The id moves
  // when the signal table grows, so it should not be kept for long.
  rdr.RecordId = static_cast<SaHpiEntryIdT>(device.Signals.size());
  rdr.RdrType = SAHPI_INVENTORY_RDR;
  rdr.Entity = device.RptEntry.ResourceEntity;
  rdr.IsFru = SAHPI_TRUE;
  rdr.RdrTypeUnion.InventoryRec.IdrId = 0;
  rdr.RdrTypeUnion.InventoryRec.Persistent = SAHPI_TRUE;
  rdr.RdrTypeUnion.InventoryRec.Oem = 0;
  // The name goes through gettext, so it follows the language of the running process and should
  // not be used as an identifier.
  AmbSetTextBuffer(rdr.IdString, gettext("Inventory"));
  return rdr;
}

// ---------------------------------------------------------------------------
// RPT, RDR and update counters
// ---------------------------------------------------------------------------
SaErrorT cAmbLocalSubsystem::saHpiRptEntryGet(SaHpiSessionIdT, SaHpiEntryIdT EntryId, SaHpiEntryIdT* NextEntryId,
                                              SaHpiRptEntryT* RptEntry) {
  if (EntryId == SAHPI_LAST_ENTRY || NextEntryId == nullptr || RptEntry == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  // An EntryId that points at a hole moves on to the next device. With devices at 0 and 3, EntryId
  // 1 returns device 3, so a walk survives the removal of the entry it was about to ask for. An id
  // past the end skips the loop and gives SA_ERR_HPI_NOT_PRESENT.
  for (size_t i = EntryId; i < m_devices.size(); ++i) {
    if (!m_devices[i]) continue;
    *RptEntry = m_devices[i]->CompletedRptEntry();
    // The position is written into the caller's copy, because the entry returned may be a later
    // one than the caller asked for.
    RptEntry->EntryId = static_cast<SaHpiEntryIdT>(i);
    *NextEntryId = kNoMore;
    // Looks ahead for the next occupied position. In the example, EntryId 0 returns 3 as the next
    // id and EntryId 3 returns kNoMore, so a caller need not make a last call that fails.
    for (size_t j = i + 1; j < m_devices.size(); ++j) {
      if (m_devices[j]) {
        *NextEntryId = static_cast<SaHpiEntryIdT>(j);
        break;
      }
    }
    return SA_OK;
  }
  return SA_ERR_HPI_NOT_PRESENT;
}

SaErrorT cAmbLocalSubsystem::saHpiRptEntryGetByResourceId(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                          SaHpiRptEntryT* RptEntry) {
  if (RptEntry == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  // Compares the id that each device carries and does not use ResourceId as an index, so an id
  // beyond the table is simply not found.
  for (size_t i = 0; i < m_devices.size(); ++i) {
    if (m_devices[i] && m_devices[i]->ResourceId == ResourceId) {
      *RptEntry = m_devices[i]->CompletedRptEntry();
      RptEntry->EntryId = static_cast<SaHpiEntryIdT>(i);
      return SA_OK;
    }
  }
  return SA_ERR_HPI_NOT_PRESENT;
}

SaErrorT cAmbLocalSubsystem::saHpiGetIdByEntityPath(SaHpiSessionIdT, const SaHpiEntityPathT& EntityPath,
                                                    SaHpiRdrTypeT InstrumentType, SaHpiUint32T* InstanceId,
                                                    SaHpiResourceIdT* ResourceId, SaHpiInstrumentIdT* InstrumentId,
                                                    SaHpiUint32T* RptUpdateCount) {
  if (InstanceId == nullptr || ResourceId == nullptr || RptUpdateCount == nullptr ||
      (InstrumentId == nullptr && InstrumentType != SAHPI_NO_RECORD) || *InstanceId == kNoMore) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  Guard g(m_lock);
  // The cursor packs two positions: the device in the upper 16 bits and the signal in the lower
  // 16. 0x00020003 resumes at signal 3 of device 2, and 0 starts at the very beginning.
  size_t dev = *InstanceId >> 16;
  size_t sig = *InstanceId & 0xFFFF;
  if (dev >= m_devices.size()) return SA_ERR_HPI_NOT_PRESENT;
  // The signal position applies to the first device visited only. Later devices must be searched
  // from signal 0, or their first signals would be missed.
  for (; dev < m_devices.size(); ++dev, sig = 0) {
    const auto& device = m_devices[dev];
    if (!device) continue;
    if (InstrumentType == SAHPI_NO_RECORD) {
      // A device matches when its own path or the path of any signal from the cursor on is equal.
      // The type of those signals does not matter here, and InstrumentId is left untouched.
      bool found = CompareEntityPaths(&device->RptEntry.ResourceEntity, &EntityPath) != 0;
      for (size_t k = sig; !found && k < device->Signals.size(); ++k) {
        const auto& s = device->Signals[k];
        if (s && CompareEntityPaths(&s->Rdr.Entity, &EntityPath)) found = true;
      }
      // The next search starts at the following device, so one device is reported once even if
      // several of its signals have the path. A match in the last table position returns kNoMore.
      if (found) {
        *ResourceId = device->ResourceId;
        *InstanceId = dev + 1 < m_devices.size() ? static_cast<SaHpiUint32T>((dev + 1) << 16) : kNoMore;
        *RptUpdateCount = 0;
        return SA_OK;
      }
      continue;
    }
    for (size_t k = sig; k < device->Signals.size(); ++k) {
      const auto& s = device->Signals[k];
      if (!s || s->Rdr.RdrType != InstrumentType || !CompareEntityPaths(&s->Rdr.Entity, &EntityPath)) continue;
      *ResourceId = device->ResourceId;
      *InstrumentId = s->Number;
      // The cursor moves one signal on, and to the next device after the last signal. Take device
      // 2 with 4 signals: a match at signal 1 gives 0x00020002, a match at signal 3 gives
      // 0x00030000, or kNoMore when the table ends with device 2. Positions that do not fit into
      // 16 bits also end the search, as they could not be packed.
      size_t nd = dev, ns = k + 1;
      if (ns >= device->Signals.size()) {
        nd = dev + 1;
        ns = 0;
      }
      *InstanceId = nd >= m_devices.size() || nd > 0xFFFF || ns > 0xFFFF
                        ? kNoMore
                        : static_cast<SaHpiUint32T>((nd << 16) | ns);
      *RptUpdateCount = 0;
      return SA_OK;
    }
  }
  return SA_ERR_HPI_NOT_PRESENT;
}

SaErrorT cAmbLocalSubsystem::saHpiRdrGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId, SaHpiEntryIdT EntryId,
                                         SaHpiEntryIdT* NextEntryId, SaHpiRdrT* Rdr) {
  if (EntryId == SAHPI_LAST_ENTRY || NextEntryId == nullptr || Rdr == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  std::shared_ptr<cAmbLocalDevice> device = FindDevice(ResourceId);
  if (!device) return SA_ERR_HPI_NOT_PRESENT;
  const size_t n = device->Signals.size();
  // The inventory's id lies outside the signal table, so it is handled before the loop. On a
  // device with no signals n is 0, and the first call with EntryId 0 already returns the
  // inventory.
  if (EntryId == n && device->Inventory) {
    *Rdr = InventoryRdr(*device);
    *NextEntryId = kNoMore;
    return SA_OK;
  }
  for (size_t i = EntryId; i < n; ++i) {
    if (!device->Signals[i]) continue;
    *Rdr = device->Signals[i]->Rdr;
    // Record ids are positions in the signal table. The number is set in the copy, so the stored
    // record needs no change.
    Rdr->RecordId = static_cast<SaHpiEntryIdT>(i);
    *NextEntryId = device->Inventory ? static_cast<SaHpiEntryIdT>(n) : kNoMore;
    // A later signal replaces the value set just above. The inventory, or the end of the walk,
    // remains as the next entry only when no signal follows.
    for (size_t j = i + 1; j < n; ++j) {
      if (device->Signals[j]) {
        *NextEntryId = static_cast<SaHpiEntryIdT>(j);
        break;
      }
    }
    return SA_OK;
  }
  return SA_ERR_HPI_NOT_PRESENT;
}

SaErrorT cAmbLocalSubsystem::saHpiRdrGetByInstrumentId(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                       SaHpiRdrTypeT RdrType, SaHpiInstrumentIdT InstrumentId,
                                                       SaHpiRdrT* Rdr) {
  // Every record type of the standard passes this test. Types this subsystem does not hold, such
  // as watchdogs, find no signal and end in SA_ERR_HPI_NOT_PRESENT.
  if (RdrType < SAHPI_CTRL_RDR || RdrType > SAHPI_FUMI_RDR || Rdr == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  std::shared_ptr<cAmbLocalDevice> device = FindDevice(ResourceId);
  if (!device) return SA_ERR_HPI_NOT_PRESENT;
  if (RdrType == SAHPI_INVENTORY_RDR) {
    // The inventory is not among the signals, so the search below would miss it.
    if (InstrumentId != 0 || !device->Inventory) return SA_ERR_HPI_NOT_PRESENT;
    *Rdr = InventoryRdr(*device);
    return SA_OK;
  }
  for (size_t i = 0; i < device->Signals.size(); ++i) {
    const auto& s = device->Signals[i];
    // Type and number must both match, since a sensor and a control may carry the same number.
    if (s && s->Rdr.RdrType == RdrType && s->Number == InstrumentId) {
      *Rdr = s->Rdr;
      Rdr->RecordId = static_cast<SaHpiEntryIdT>(i);
      return SA_OK;
    }
  }
  return SA_ERR_HPI_NOT_PRESENT;
}

SaErrorT cAmbLocalSubsystem::saHpiRdrUpdateCountGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                    SaHpiUint32T* UpdateCount) {
  Guard g(m_lock);
  std::shared_ptr<cAmbLocalDevice> device = FindDevice(ResourceId);
  // An unknown resource is reported here as SA_ERR_HPI_INVALID_RESOURCE, where the record
  // functions above say SA_ERR_HPI_NOT_PRESENT. Callers that test for a particular code must tell
  // them apart.
  if (!device) return SA_ERR_HPI_INVALID_RESOURCE;
  if (UpdateCount != nullptr) *UpdateCount = device->RdrUpdateCounter;
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::saHpiInstrumentUpdateCountGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                           SaHpiRdrTypeT RdrType, SaHpiInstrumentIdT InstrumentId,
                                                           SaHpiUint32T* UpdateCount) {
  // The range covers controls, sensors and inventories. With the inventory dealt with below,
  // LookupInstrument receives just the two types it can tell apart.
  if (UpdateCount == nullptr || RdrType < SAHPI_CTRL_RDR || RdrType > SAHPI_INVENTORY_RDR) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  Guard g(m_lock);
  std::shared_ptr<cAmbLocalDevice> device = FindDevice(ResourceId);
  if (!device) return SA_ERR_HPI_NOT_PRESENT;
  if (RdrType == SAHPI_INVENTORY_RDR) {
    if (InstrumentId != 0 || !device->Inventory) return SA_ERR_HPI_NOT_PRESENT;
    // The inventory keeps its own counter, so it is asked for its info. The output is written only
    // after that call has succeeded.
    SaHpiIdrInfoT info{};
    SaErrorT err = device->Inventory->HpiIdrInfoGet(&info);
    if (err != SA_OK) return err;
    *UpdateCount = info.UpdateCount;
    return SA_OK;
  }
  std::shared_ptr<cAmbLocalSignal> signal;
  SaErrorT err = LookupInstrument(ResourceId, RdrType, InstrumentId, signal);
  if (err != SA_OK) return err;
  *UpdateCount = signal->UpdateCounter;
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::ambHpiExtendedSensorRdrGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                        SaHpiSensorNumT SensorNum, SaHpiUint32T BufferSize,
                                                        void* Buffer, SaHpiUint32T* RecordSize) {
  if (Buffer == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // The record's own size field needs four bytes.
  if (BufferSize != 0 && BufferSize < sizeof(SaHpiUint32T)) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  std::shared_ptr<cAmbLocalDevice> device;
  std::shared_ptr<cAmbLocalSignal> signal;
  SaErrorT err = LookupSensor(ResourceId, SensorNum, device, signal);
  if (err != SA_OK) return err;
  // `full` is the size of the record as built here and `n` is what fits the caller's buffer. A
  // caller built with a shorter record thus gets the leading part it knows, and one with a larger
  // buffer gets no more than `full`.
  const SaHpiUint32T full = sizeof(AmbHpiExtendedSensorRdrT);
  const SaHpiUint32T n = (BufferSize != 0 && BufferSize < full) ? BufferSize : full;
  std::memcpy(Buffer, &signal->Extended, n);
  // Must follow the record copy, which has just filled the same four bytes. The size field then
  // tells how many bytes are valid: with a BufferSize of 4 the buffer holds the size field alone,
  // and it reads 4.
  std::memcpy(Buffer, &n, sizeof(n));
  if (RecordSize != nullptr) *RecordSize = full;
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Sensors
// ---------------------------------------------------------------------------
#define AMB_CHECK_T()                                 \
  do {                                                \
    if (m_terminating) return SA_ERR_HPI_INVALID_STATE; \
  } while (0)
// Used after the lock is taken, like the termination test above. Poll intervals and delays are
// worked out by the polling thread, so they can be read or changed only while it runs.
#define AMB_CHECK_P()                                  \
  do {                                                 \
    if (!m_pollingRunning) return SA_ERR_HPI_INVALID_CMD; \
  } while (0)
// Declares `device` and `signal` in the calling function and returns from it on failure. The
// function must therefore hold the lock, have parameters named ResourceId and SensorNum, and use
// the macro just once in a scope.
#define AMB_SENSOR()                                                \
  std::shared_ptr<cAmbLocalDevice> device;                          \
  std::shared_ptr<cAmbLocalSignal> signal;                          \
  do {                                                              \
    SaErrorT lookupErr = LookupSensor(ResourceId, SensorNum, device, signal); \
    if (lookupErr != SA_OK) return lookupErr;                       \
  } while (0)
// The counterpart for controls; it expects the parameter CtrlNum instead of SensorNum.
#define AMB_CONTROL()                                               \
  std::shared_ptr<cAmbLocalDevice> device;                          \
  std::shared_ptr<cAmbLocalSignal> signal;                          \
  do {                                                              \
    SaErrorT lookupErr = LookupControl(ResourceId, CtrlNum, device, signal); \
    if (lookupErr != SA_OK) return lookupErr;                       \
  } while (0)
// Relies on a local `device`, so it works only after AMB_SENSOR or AMB_CONTROL. Subsystem name,
// resource id and number make up the key, so settings stay with a sensor as long as those three
// do.
#define AMB_KEY(signal) cAmbInstrumentKey{m_name, device->ResourceId, (signal)->Number}

SaErrorT cAmbLocalSubsystem::saHpiSensorReadingGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                   SaHpiSensorNumT SensorNum, SaHpiSensorReadingT* Reading,
                                                   SaHpiEventStateT* EventState) {
  Guard g(m_lock);
  AMB_CHECK_T();
  AMB_SENSOR();
  // Comes before the enable test on purpose of the contract: asking for nothing succeeds for a
  // disabled sensor too.
  if (Reading == nullptr && EventState == nullptr) return SA_OK;
  // A disabled sensor is not read at all, so no value from before it was disabled is passed off as
  // current.
  if (!signal->Enabled) return SA_ERR_HPI_INVALID_REQUEST;
  if (Reading != nullptr) {
    *Reading = SaHpiSensorReadingT{};
    // With a reading asked for, the signal's ReadValue delivers value and state together, so both
    // come from one call. EventState may still be null here.
    return signal->ReadValue(Reading, EventState);
  }
  // Only the state asked for: the driver's read without evaluation.
  SaHpiSensorReadingT scratch{};
  return signal->GetSensorReading(&scratch, EventState);
}

SaErrorT cAmbLocalSubsystem::saHpiSensorThresholdsGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                      SaHpiSensorNumT SensorNum, SaHpiSensorThresholdsT* Thresholds) {
  if (Thresholds == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  AMB_CHECK_T();
  AMB_SENSOR();
  const SaHpiSensorThdDefnT& defn = signal->SensorRec().ThresholdDefn;
  if (!defn.IsAccessible) return SA_ERR_HPI_INVALID_CMD;
  // Works on a copy. Thresholds that the sensor does not let clients read are marked unsupported
  // in it, while the signal keeps its own set complete for its evaluation.
  SaHpiSensorThresholdsT t = signal->Thresholds;
  const SaHpiSensorThdMaskT r = defn.ReadThold;
  if (!(r & SAHPI_STM_LOW_CRIT)) t.LowCritical.IsSupported = SAHPI_FALSE;
  if (!(r & SAHPI_STM_LOW_MAJOR)) t.LowMajor.IsSupported = SAHPI_FALSE;
  if (!(r & SAHPI_STM_LOW_MINOR)) t.LowMinor.IsSupported = SAHPI_FALSE;
  if (!(r & SAHPI_STM_UP_CRIT)) t.UpCritical.IsSupported = SAHPI_FALSE;
  if (!(r & SAHPI_STM_UP_MAJOR)) t.UpMajor.IsSupported = SAHPI_FALSE;
  if (!(r & SAHPI_STM_UP_MINOR)) t.UpMinor.IsSupported = SAHPI_FALSE;
  *Thresholds = t;
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::saHpiSensorThresholdsSet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                      SaHpiSensorNumT SensorNum,
                                                      const SaHpiSensorThresholdsT* Thresholds) {
  if (Thresholds == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  AMB_CHECK_T();
  AMB_SENSOR();
  const SaHpiSensorThdDefnT& defn = signal->SensorRec().ThresholdDefn;
  // A sensor with accessible thresholds of which none can be written is refused as a command,
  // before the single members are looked at.
  if (!defn.IsAccessible || defn.WriteThold == 0) return SA_ERR_HPI_INVALID_CMD;
  const SaHpiSensorThdMaskT w = defn.WriteThold;
  const SaHpiSensorThresholdsT& t = *Thresholds;
  // One member outside the write mask refuses the whole set. If the mask has the UpMinor and
  // UpMajor bits only, a set that also marks UpCritical as supported returns
  // SA_ERR_HPI_INVALID_PARAMS, and neither store nor signal changes.
  if ((t.LowCritical.IsSupported && !(w & SAHPI_STM_LOW_CRIT)) ||
      (t.LowMajor.IsSupported && !(w & SAHPI_STM_LOW_MAJOR)) ||
      (t.LowMinor.IsSupported && !(w & SAHPI_STM_LOW_MINOR)) ||
      (t.UpCritical.IsSupported && !(w & SAHPI_STM_UP_CRIT)) ||
      (t.UpMajor.IsSupported && !(w & SAHPI_STM_UP_MAJOR)) || (t.UpMinor.IsSupported && !(w & SAHPI_STM_UP_MINOR))) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  // A set of no supported member leaves the store as it is.
  if (m_storeSettings && AnyThresholdStored(t) && !g_AmbConfig.SetSensorThresholds(AMB_KEY(signal), t)) {
    return kNotSaved;
  }
  signal->Thresholds = t;
  RaiseCounters(*signal);
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::saHpiSensorTypeGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                SaHpiSensorNumT SensorNum, SaHpiSensorTypeT* Type,
                                                SaHpiEventCategoryT* Category) {
  if (Type == nullptr || Category == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  AMB_CHECK_T();
  eal_log(EAL_ZONE_INFO, "cAmbLocalSubsystem::saHpiSensorTypeGet: sensor=%d\n", static_cast<int>(SensorNum));
  // The lookup is written out here instead of using AMB_SENSOR so that a failure can be logged
  // before the return.
  std::shared_ptr<cAmbLocalDevice> device;
  std::shared_ptr<cAmbLocalSignal> signal;
  SaErrorT err = LookupSensor(ResourceId, SensorNum, device, signal);
  if (err != SA_OK) {
    eal_log(EAL_ZONE_INFO, "cAmbLocalSubsystem::saHpiSensorTypeGet: not found sensor=%d\n",
            static_cast<int>(SensorNum));
    return err;
  }
  eal_log(EAL_ZONE_INFO, "cAmbLocalSubsystem::saHpiSensorTypeGet: found sensor=%d\n", static_cast<int>(SensorNum));
  *Type = signal->SensorRec().Type;
  *Category = signal->SensorRec().Category;
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::ambHpiSensorTypeSet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                 SaHpiSensorNumT SensorNum, SaHpiSensorTypeT Type,
                                                 SaHpiEventCategoryT Category) {
  Guard g(m_lock);
  AMB_CHECK_T();
  AMB_SENSOR();
  if (m_storeSettings && !g_AmbConfig.SetSensorType(AMB_KEY(signal), Type, Category)) return kNotSaved;
  // Type and category are part of the sensor's record, so clients see the change in the next
  // record they read. The raised counters tell them to read it again.
  signal->SensorRec().Type = Type;
  signal->SensorRec().Category = Category;
  RaiseCounters(*signal);
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::saHpiSensorEnableGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                  SaHpiSensorNumT SensorNum, SaHpiBoolT* Enabled) {
  if (Enabled == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  AMB_CHECK_T();
  AMB_SENSOR();
  *Enabled = signal->Enabled ? SAHPI_TRUE : SAHPI_FALSE;
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::saHpiSensorEnableSet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                  SaHpiSensorNumT SensorNum, SaHpiBoolT Enabled) {
  Guard g(m_lock);
  AMB_CHECK_T();
  AMB_SENSOR();
  // Whether clients may switch the sensor is a property of its record, so the test comes before
  // the comparison: a fixed sensor answers SA_ERR_HPI_READ_ONLY even when the requested value is
  // the current one.
  if (!signal->SensorRec().EnableCtrl) return SA_ERR_HPI_READ_ONLY;
  const bool value = Enabled != SAHPI_FALSE;
  // Setting the current value is a success without effect: nothing is saved, no counter moves and
  // no event is posted. The request was reduced to true or false above, so any non-zero value
  // counts as enabled.
  if (value == signal->Enabled) return SA_OK;
  if (m_storeSettings && !g_AmbConfig.SetSensorEnable(AMB_KEY(signal), value)) return kNotSaved;
  signal->SetEnable(value);
  RaiseCounters(*signal);
  // Posted last, so the event is created from a signal that already has its new setting.
  PostSensorEnableChangeEvent(signal);
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::saHpiSensorEventEnableGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                       SaHpiSensorNumT SensorNum, SaHpiBoolT* Enabled) {
  if (Enabled == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  AMB_CHECK_T();
  AMB_SENSOR();
  *Enabled = signal->EventsEnabled ? SAHPI_TRUE : SAHPI_FALSE;
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::saHpiSensorEventEnableSet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                       SaHpiSensorNumT SensorNum, SaHpiBoolT Enabled) {
  Guard g(m_lock);
  AMB_CHECK_T();
  AMB_SENSOR();
  // SAHPI_SEC_READ_ONLY fixes both the enable flag and the masks. A sensor with read-only masks
  // passes here, because its flag may still be switched; saHpiSensorEventMasksSet refuses it.
  if (signal->SensorRec().EventCtrl == SAHPI_SEC_READ_ONLY) return SA_ERR_HPI_READ_ONLY;
  const bool value = Enabled != SAHPI_FALSE;
  if (value == signal->EventsEnabled) return SA_OK;
  if (m_storeSettings && !g_AmbConfig.SetSensorEventEnable(AMB_KEY(signal), value)) return kNotSaved;
  signal->EventsEnabled = value;
  RaiseCounters(*signal);
  PostSensorEnableChangeEvent(signal);
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::saHpiSensorEventMasksGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                      SaHpiSensorNumT SensorNum, SaHpiEventStateT* AssertEventMask,
                                                      SaHpiEventStateT* DeassertEventMask) {
  if (AssertEventMask == nullptr || DeassertEventMask == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  AMB_CHECK_T();
  AMB_SENSOR();
  *AssertEventMask = signal->AssertEventMask;
  *DeassertEventMask = signal->DeassertEventMask;
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::saHpiSensorEventMasksSet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                      SaHpiSensorNumT SensorNum, SaHpiSensorEventMaskActionT Action,
                                                      SaHpiEventStateT A, SaHpiEventStateT D) {
  Guard g(m_lock);
  AMB_CHECK_T();
  AMB_SENSOR();
  const SaHpiSensorRecT& rec = signal->SensorRec();
  if (rec.EventCtrl == SAHPI_SEC_READ_ONLY_MASKS || rec.EventCtrl == SAHPI_SEC_READ_ONLY) return SA_ERR_HPI_READ_ONLY;
  const SaHpiEventStateT prevA = signal->AssertEventMask, prevD = signal->DeassertEventMask;
  // The new masks are worked out beside the old ones, so that a refused or unsaved request leaves
  // the signal alone and a request without effect can be recognised.
  SaHpiEventStateT nextA = prevA, nextD = prevD;
  const bool add = Action == SAHPI_SENS_ADD_EVENTS_TO_MASKS;
  if (add) {
    // States the sensor does not support cannot be added. If Events is 0x0007, adding 0x0008 gives
    // SA_ERR_HPI_INVALID_DATA, while adding 0x0002 to a mask of 0x0001 gives 0x0003. All sixteen
    // bits set is accepted as a request for every state.
    if (A != 0xFFFF && (A & ~rec.Events)) return SA_ERR_HPI_INVALID_DATA;
    if (D != 0xFFFF && !(device->RptEntry.ResourceCapabilities & SAHPI_CAPABILITY_EVT_DEASSERTS) &&
        (D & ~rec.Events)) {
      return SA_ERR_HPI_INVALID_DATA;
    }
    nextA |= A;
    nextD |= D;
  } else if (Action == SAHPI_SENS_REMOVE_EVENTS_FROM_MASKS) {
    // Removing needs no test against the supported states, since clearing a bit that is not set
    // does nothing. Taking 0x0001 from 0x0003 leaves 0x0002.
    nextA &= static_cast<SaHpiEventStateT>(~A);
    nextD &= static_cast<SaHpiEventStateT>(~D);
  } else {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  // Adding bits that are set or removing bits that are clear ends here, without a save, a counter
  // or an event.
  if (prevA == nextA && prevD == nextD) return SA_OK;
  // The store is given the bits to add and the bits to remove, not the finished masks. The
  // arguments are assert add, assert remove, deassert add, deassert remove, so the two zeros
  // change places with the action.
  if (m_storeSettings && !(add ? g_AmbConfig.SetSensorEventMasks(AMB_KEY(signal), A, 0, D, 0)
                               : g_AmbConfig.SetSensorEventMasks(AMB_KEY(signal), 0, A, 0, D))) {
    return kNotSaved;
  }
  signal->AssertEventMask = nextA;
  signal->DeassertEventMask = nextD;
  eal_log(EAL_ZONE_INFO,
          "!!! cAmbLocalSubsystem::saHpiSensorEventMasksSet: action=%d, %x, %x; prev assert=%x, assert=%x, prev "
          "deassert=%x, deassert=%x\n",
          static_cast<int>(Action), A, D, prevA, nextA, prevD, nextD);
  RaiseCounters(*signal);
  PostSensorEnableChangeEvent(signal);
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Controls
// ---------------------------------------------------------------------------
SaErrorT cAmbLocalSubsystem::saHpiControlTypeGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId, SaHpiCtrlNumT CtrlNum,
                                                 SaHpiCtrlTypeT* Type) {
  if (Type == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  AMB_CHECK_T();
  AMB_CONTROL();
  *Type = signal->CtrlRec().Type;
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::saHpiControlGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId, SaHpiCtrlNumT CtrlNum,
                                             SaHpiCtrlModeT* Mode, SaHpiCtrlStateT* State) {
  // A unique_lock and not a Guard, because the lock is given up during a bus read. It also
  // releases correctly on each return, whichever state it is in.
  std::unique_lock<amb::cAmbRecursiveLock> g(m_lock);
  AMB_CHECK_T();
  AMB_CONTROL();
  // This test comes before the one for null outputs, so a write-only control reports
  // SA_ERR_HPI_INVALID_CMD even if the caller wants neither mode nor state.
  if (signal->CtrlRec().WriteOnly) return SA_ERR_HPI_INVALID_CMD;
  if (Mode == nullptr && State == nullptr) return SA_OK;
  SaHpiCtrlModeT mode = 0;
  SaHpiCtrlStateT state{};
  if (State != nullptr) state = *State;
  SaErrorT err;
  const int words = signal->ControlBusWords();
  // The lock may be dropped only if this call is its sole holder. At depth 2 the unlock below
  // would release one level, the mutex would stay with this thread, and the others would still
  // wait. Such calls, and controls whose words do not fit the array, are read under the lock
  // instead.
  if (words > 0 && words <= cAmbLocalSignal::kMaxBusWords && m_lock.Depth() == 1) {
    // A bus read takes up to a response time-out (and its retries): every
    // other call on this subsystem goes on meanwhile. `device` and `signal`
    // keep the two alive if the device is removed in between.
    uint16_t read[cAmbLocalSignal::kMaxBusWords] = {};
    g.unlock();
    const bool ok = signal->ReadControlBusWords(read, words);
    g.lock();
    // Termination may have begun while the lock was free, so the earlier test no longer counts.
    // The words already read are then thrown away.
    AMB_CHECK_T();
    // Turning the words into a mode and state uses the signal's data and therefore waits until the
    // lock is held again. A failed read is passed on through `ok`, and the signal chooses the
    // error code.
    err = signal->ControlValueFromRead(ok, read, &mode, &state);
  } else {
    err = signal->GetControlValue(&mode, &state);
  }
  if (Mode != nullptr) *Mode = mode;
  if (State != nullptr) *State = state;
  return err;
}

SaErrorT cAmbLocalSubsystem::saHpiControlSet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId, SaHpiCtrlNumT CtrlNum,
                                             SaHpiCtrlModeT Mode, const SaHpiCtrlStateT* State) {
  eal_log(EAL_ZONE_INFO, "cAmbLocalSubsystem::saHpiControlSet: num=%d, mode=%d, state.type=%d, state.analog=%d\n",
          static_cast<int>(CtrlNum), static_cast<int>(Mode), State ? static_cast<int>(State->Type) : 0,
          State ? static_cast<int>(State->StateUnion.Analog) : 0);
  if (Mode > SAHPI_CTRL_MODE_MANUAL) return SA_ERR_HPI_INVALID_PARAMS;
  // Manual mode needs a state to set. In automatic mode State may be null, and an empty state is
  // then passed on to the signal.
  if (Mode == SAHPI_CTRL_MODE_MANUAL && State == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  AMB_CHECK_T();
  AMB_CONTROL();
  const SaHpiCtrlRecT& rec = signal->CtrlRec();
  // Where the default mode is read-only, only that very mode is accepted. A control fixed to
  // manual can still be given new states, but it cannot be switched to automatic.
  if (rec.DefaultMode.ReadOnly && Mode != rec.DefaultMode.Mode) return SA_ERR_HPI_INVALID_DATA;
  // State is not null here, as manual mode without one was refused at the top. In automatic mode
  // the type is not compared.
  if (Mode == SAHPI_CTRL_MODE_MANUAL && State->Type != rec.Type) return SA_ERR_HPI_INVALID_DATA;
  // Raised for each request that has passed the checks, before the result of the write is known.
  RaiseCounters(*signal);
  SaHpiCtrlStateT state{};
  if (State != nullptr) state = *State;
  return signal->SetControlValue(Mode, state);
}

SaErrorT cAmbLocalSubsystem::ambHpiControlDiscreteStatesGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                            SaHpiCtrlNumT CtrlNum, SaHpiUint32T* Count,
                                                            SaHpiTextBufferT* Names, SaHpiTextBufferT* Names2) {
  Guard g(m_lock);
  AMB_CHECK_T();
  AMB_CONTROL();
  if (signal->CtrlRec().Type != SAHPI_CTRL_TYPE_DISCRETE) return SA_ERR_HPI_INVALID_CMD;
  if (signal->StateNames.empty()) return SA_ERR_HPI_INVALID_DATA;
  // Set before Names is looked at, so a caller can ask for the count alone.
  if (Count != nullptr) *Count = static_cast<SaHpiUint32T>(signal->StateNames.size());
  if (Names == nullptr) return SA_OK;
  // All names travel as one text with a line feed between them. The names "Off" and "On" become
  // "Off", a line feed and "On", 6 characters together. A reader splits at line feeds and gets the
  // states in their order.
  std::string joined;
  for (size_t i = 0; i < signal->StateNames.size(); ++i) {
    if (i != 0) joined += '\n';
    joined += signal->StateNames[i];
  }
  // Short lists use the first buffer alone, and a second one is emptied so that a caller can join
  // the two without checking. A longer list needs both.
  if (joined.size() <= 254) {
    AmbSetTextBuffer(*Names, joined);
    if (Names2 != nullptr) AmbSetTextBuffer(*Names2, "");
    return SA_OK;
  }
  if (Names2 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // The cut is made at a fixed length, not at a name: the text must be joined again before it is
  // split. A text of 300 bytes fills Names with 255 and leaves 45 for Names2; the two together
  // carry at most 510.
  AmbSetTextBuffer(*Names, joined.substr(0, SAHPI_MAX_TEXT_BUFFER_LENGTH));
  AmbSetTextBuffer(*Names2, joined.substr(SAHPI_MAX_TEXT_BUFFER_LENGTH, SAHPI_MAX_TEXT_BUFFER_LENGTH));
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Inventory
// ---------------------------------------------------------------------------
#define AMB_IDR()                                                   \
  Guard g(m_lock);                                                  \
  std::shared_ptr<cHpiIdr> idr;                                     \
  do {                                                              \
    SaErrorT lookupErr = LookupInventory(ResourceId, IdrId, idr);   \
    if (lookupErr != SA_OK) return lookupErr;                       \
  } while (0)

SaErrorT cAmbLocalSubsystem::saHpiIdrInfoGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                                             SaHpiIdrInfoT* Info) {
  if (Info == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  AMB_IDR();
  // Guard and `idr` come from the macro, so the subsystem lock stays held during the inventory's
  // work. Code reached from the inventory must not wait for another thread that needs this lock.
  return idr->HpiIdrInfoGet(Info);
}

SaErrorT cAmbLocalSubsystem::saHpiIdrAreaHeaderGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                                                   SaHpiIdrAreaTypeT AreaType, SaHpiEntryIdT AreaId,
                                                   SaHpiEntryIdT* NextAreaId, SaHpiIdrAreaHeaderT* Header) {
  if (NextAreaId == nullptr || Header == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  AMB_IDR();
  // The area type and id select the area, and NextAreaId lets a client walk on. Both outputs are
  // required, so the inventory never sees a null pointer from here.
  return idr->HpiIdrAreaHeaderGet(AreaType, AreaId, NextAreaId, Header);
}

SaErrorT cAmbLocalSubsystem::saHpiIdrAreaAdd(SaHpiSessionIdT, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                                             SaHpiIdrAreaTypeT AreaType, SaHpiEntryIdT* AreaId) {
  if (AreaId == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  AMB_IDR();
  // AreaId is an output: the inventory picks the id of the new area. In saHpiIdrAreaAddById the
  // caller chooses it.
  return idr->HpiIdrAreaAdd(AreaType, AreaId);
}

SaErrorT cAmbLocalSubsystem::saHpiIdrAreaAddById(SaHpiSessionIdT, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                                                 SaHpiIdrAreaTypeT AreaType, SaHpiEntryIdT AreaId) {
  AMB_IDR();
  return idr->HpiIdrAreaAddById(AreaType, AreaId);
}

SaErrorT cAmbLocalSubsystem::saHpiIdrAreaDelete(SaHpiSessionIdT, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                                                SaHpiEntryIdT AreaId) {
  AMB_IDR();
  return idr->HpiIdrAreaDelete(AreaId);
}

SaErrorT cAmbLocalSubsystem::saHpiIdrFieldGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                                              SaHpiEntryIdT AreaId, SaHpiIdrFieldTypeT FieldType,
                                              SaHpiEntryIdT FieldId, SaHpiEntryIdT* NextFieldId,
                                              SaHpiIdrFieldT* Field) {
  eal_log(EAL_ZONE_INFO, "saHpiIdrFieldGet: Area=%d, FieldType=%d, FieldId=%d\n", static_cast<int>(AreaId),
          static_cast<int>(FieldType), static_cast<int>(FieldId));
  if (NextFieldId == nullptr || Field == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  AMB_IDR();
  // The result is kept so that it can be logged before it is returned. The two log lines surround
  // the call, and a refused argument or failed lookup leaves just the first.
  SaErrorT err = idr->HpiIdrFieldGet(AreaId, FieldType, FieldId, NextFieldId, Field);
  eal_log(EAL_ZONE_INFO, "saHpiIdrFieldGet: inventory returned %d\n", err);
  return err;
}

SaErrorT cAmbLocalSubsystem::saHpiIdrFieldAdd(SaHpiSessionIdT, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                                              SaHpiIdrFieldT* Field) {
  if (Field == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  AMB_IDR();
  // Field is not const because it works in both directions: it brings the area, type and text, and
  // takes back the id given to the new field.
  return idr->HpiIdrFieldAdd(Field);
}

SaErrorT cAmbLocalSubsystem::saHpiIdrFieldAddById(SaHpiSessionIdT, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                                                  SaHpiIdrFieldT* Field) {
  if (Field == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  AMB_IDR();
  return idr->HpiIdrFieldAddById(Field);
}

SaErrorT cAmbLocalSubsystem::saHpiIdrFieldSet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                                              SaHpiIdrFieldT* Field) {
  if (Field == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  AMB_IDR();
  return idr->HpiIdrFieldSet(Field);
}

SaErrorT cAmbLocalSubsystem::saHpiIdrFieldDelete(SaHpiSessionIdT, SaHpiResourceIdT ResourceId, SaHpiIdrIdT IdrId,
                                                 SaHpiEntryIdT AreaId, SaHpiEntryIdT FieldId) {
  AMB_IDR();
  // A field is named by its area and its own id together, so both are passed on.
  return idr->HpiIdrFieldDelete(AreaId, FieldId);
}

// ---------------------------------------------------------------------------
// Event logs and power
// ---------------------------------------------------------------------------
#define AMB_EVENT_LOG()                                             \
  Guard g(m_lock);                                                  \
  std::shared_ptr<cAmbLocalDevice> device;                          \
  do {                                                              \
    SaErrorT lookupErr = LookupEventLogDevice(ResourceId, device);  \
    if (lookupErr != SA_OK) return lookupErr;                       \
  } while (0)

SaErrorT cAmbLocalSubsystem::saHpiEventLogInfoGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                  SaHpiEventLogInfoT* Info) {
  if (Info == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  AMB_EVENT_LOG();
  // The macro has already checked the capability and keeps the lock until the return. The log
  // itself belongs to the device; this layer only guards the arguments and finds the owner.
  return device->EventLogInfoGet(Info);
}

SaErrorT cAmbLocalSubsystem::saHpiEventLogCapabilitiesGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                          SaHpiEventLogCapabilitiesT* Capabilities) {
  if (Capabilities == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  AMB_EVENT_LOG();
  return device->EventLogCapabilitiesGet(Capabilities);
}

SaErrorT cAmbLocalSubsystem::saHpiEventLogEntryGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                   SaHpiEventLogEntryIdT EntryId, SaHpiEventLogEntryIdT* PrevEntryId,
                                                   SaHpiEventLogEntryIdT* NextEntryId,
                                                   SaHpiEventLogEntryT* EventLogEntry, SaHpiRdrT* Rdr,
                                                   SaHpiRptEntryT* RptEntry) {
  // The neighbouring ids and the entry are required outputs. Rdr and RptEntry are optional and
  // handed on as they are. The end marker of a log walk is refused, so passing it back by mistake
  // yields an error and not an entry.
  if (PrevEntryId == nullptr || NextEntryId == nullptr || EventLogEntry == nullptr ||
      EntryId == SAHPI_NO_MORE_ENTRIES) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  AMB_EVENT_LOG();
  return device->EventLogEntryGet(EntryId, PrevEntryId, NextEntryId, EventLogEntry, Rdr, RptEntry);
}

SaErrorT cAmbLocalSubsystem::saHpiEventLogEntryAdd(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                   const SaHpiEventT* EvtEntry) {
  if (EvtEntry == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  AMB_EVENT_LOG();
  return device->EventLogEntryAdd(EvtEntry);
}

SaErrorT cAmbLocalSubsystem::saHpiEventLogClear(SaHpiSessionIdT, SaHpiResourceIdT ResourceId) {
  AMB_EVENT_LOG();
  return device->EventLogClear();
}

SaErrorT cAmbLocalSubsystem::saHpiEventLogTimeGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId, SaHpiTimeT* Time) {
  if (Time == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  AMB_EVENT_LOG();
  return device->EventLogTimeGet(Time);
}

SaErrorT cAmbLocalSubsystem::saHpiEventLogTimeSet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId, SaHpiTimeT Time) {
  AMB_EVENT_LOG();
  return device->EventLogTimeSet(Time);
}

SaErrorT cAmbLocalSubsystem::saHpiEventLogStateGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                   SaHpiBoolT* EnableState) {
  if (EnableState == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  AMB_EVENT_LOG();
  return device->EventLogStateGet(EnableState);
}

SaErrorT cAmbLocalSubsystem::saHpiEventLogStateSet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                   SaHpiBoolT EnableState) {
  AMB_EVENT_LOG();
  return device->EventLogStateSet(EnableState);
}

SaErrorT cAmbLocalSubsystem::saHpiEventLogOverflowReset(SaHpiSessionIdT, SaHpiResourceIdT ResourceId) {
  AMB_EVENT_LOG();
  return device->EventLogOverflowReset();
}

SaErrorT cAmbLocalSubsystem::saHpiResourcePowerStateGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                        SaHpiPowerStateT* State) {
  if (State == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  AMB_CHECK_T();
  std::shared_ptr<cAmbLocalDevice> device = FindDevice(ResourceId);
  if (!device) return SA_ERR_HPI_NOT_PRESENT;
  // There is no capability test at this level as there is for event logs; the device itself
  // answers for a resource without power control.
  return device->PowerStateGet(State);
}

SaErrorT cAmbLocalSubsystem::saHpiResourcePowerStateSet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                        SaHpiPowerStateT State) {
  Guard g(m_lock);
  AMB_CHECK_T();
  std::shared_ptr<cAmbLocalDevice> device = FindDevice(ResourceId);
  if (!device) return SA_ERR_HPI_NOT_PRESENT;
  return device->PowerStateSet(State);
}

// ---------------------------------------------------------------------------
// Polling interval and delays
// ---------------------------------------------------------------------------
SaErrorT cAmbLocalSubsystem::ambHpiSensorPollIntervalGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                         SaHpiSensorNumT SensorNum, SaHpiUint32T* IntervalMs) {
  if (IntervalMs == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  AMB_CHECK_P();
  AMB_SENSOR();
  *IntervalMs = static_cast<SaHpiUint32T>(signal->PollingInterval);
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::ambHpiSensorPollIntervalSet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                         SaHpiSensorNumT SensorNum, SaHpiUint32T IntervalMs) {
  Guard g(m_lock);
  AMB_CHECK_P();
  AMB_SENSOR();
  // The interval is cut to the signed range for the store, while the signal is given the value as
  // requested.
  if (m_storeSettings && !g_AmbConfig.SetSensorPollInterval(AMB_KEY(signal), ToI32(IntervalMs))) return kNotSaved;
  signal->SetPollingInterval(IntervalMs);
  // Delays that were derived from a count follow the interval. With a count of 3, going from 1000
  // ms to 2000 ms changes each delay from 3000 to 6000 ms. Explicit delays, which go with a count
  // of 0, stay as they are. The interval is read back from the signal, so it is the one actually
  // in force.
  if (signal->AssertionDelayCount != 0) {
    for (uint32_t& d : signal->AssertionDelays) d = MulSat(signal->AssertionDelayCount, signal->PollingInterval);
  }
  // The polling thread may be asleep until a time worked out from the old interval. Without the
  // wake-up a shorter one would take effect only after that wait.
  NotifyWakeUp();
  RaiseCounters(*signal);
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::ambHpiSensorAssertionDelayCountGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                                SaHpiSensorNumT SensorNum, SaHpiUint32T* Count) {
  if (Count == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  AMB_CHECK_P();
  AMB_SENSOR();
  *Count = signal->AssertionDelayCount;
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::ambHpiSensorAssertionDelayCountSet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                                SaHpiSensorNumT SensorNum, SaHpiUint32T Count) {
  Guard g(m_lock);
  AMB_CHECK_P();
  AMB_SENSOR();
  // The store receives the interval together with the count, because the count has a meaning in
  // time only with it.
  if (m_storeSettings &&
      !g_AmbConfig.SetSensorAssertionDelayCount(AMB_KEY(signal), ToI32(Count), ToI32(signal->PollingInterval))) {
    return kNotSaved;
  }
  signal->AssertionDelayCount = Count;
  // Every state gets the same delay, replacing any explicit ones. A count of 4 at an interval of
  // 500 ms makes 2000 ms, and a count of 0 sets all assertion delays to 0. A product too large for
  // 32 bits stays at the maximum.
  for (uint32_t& d : signal->AssertionDelays) d = MulSat(Count, signal->PollingInterval);
  // A count of 0 does not by itself switch the delay filter off: deassertion delays are not
  // touched here, so the signal is asked whether any delay remains.
  signal->DelaysActive = Count != 0 || signal->HasStateDelays();
  NotifyWakeUp();
  RaiseCounters(*signal);
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::ambHpiSensorAssertionDelayGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                           SaHpiSensorNumT SensorNum, SaHpiUint32T* DelaysMs) {
  if (DelaysMs == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  AMB_CHECK_P();
  AMB_SENSOR();
  std::copy(std::begin(signal->AssertionDelays), std::end(signal->AssertionDelays), DelaysMs);
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::ambHpiSensorAssertionDelaySet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                           SaHpiSensorNumT SensorNum, SaHpiUint16T Mask,
                                                           const SaHpiUint32T* DelaysMs) {
  if (DelaysMs == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  AMB_CHECK_P();
  AMB_SENSOR();
  // The complete next set is built first, because the store takes all states and not just those in
  // Mask.
  const MaskedDelays next(signal->AssertionDelays, Mask, DelaysMs);
  if (m_storeSettings && !g_AmbConfig.SetSensorAssertionDelays(AMB_KEY(signal), next.stored)) return kNotSaved;
  // Explicit delays replace the count. If it stayed set, the next change of the poll interval
  // would overwrite the delays given here with count times interval.
  signal->AssertionDelayCount = 0;
  std::copy(std::begin(next.ms), std::end(next.ms), signal->AssertionDelays);
  // The count has just become 0, so it need not be tested as in the other two setters. This must
  // follow the copy, since the answer depends on the new delays.
  signal->DelaysActive = signal->HasStateDelays();
  NotifyWakeUp();
  RaiseCounters(*signal);
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::ambHpiSensorDeassertionDelayGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                             SaHpiSensorNumT SensorNum, SaHpiUint32T* DelaysMs) {
  if (DelaysMs == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  AMB_CHECK_P();
  AMB_SENSOR();
  std::copy(std::begin(signal->DeassertionDelays), std::end(signal->DeassertionDelays), DelaysMs);
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::ambHpiSensorDeassertionDelaySet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                             SaHpiSensorNumT SensorNum, SaHpiUint16T Mask,
                                                             const SaHpiUint32T* DelaysMs) {
  if (DelaysMs == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  AMB_CHECK_P();
  AMB_SENSOR();
  const MaskedDelays next(signal->DeassertionDelays, Mask, DelaysMs);
  if (m_storeSettings && !g_AmbConfig.SetSensorDeassertionDelays(AMB_KEY(signal), next.stored)) return kNotSaved;
  std::copy(std::begin(next.ms), std::end(next.ms), signal->DeassertionDelays);
  // The assertion count is kept here, so it still has a say: clearing the last deassertion delay
  // must not turn off a filter that the count needs.
  signal->DelaysActive = signal->AssertionDelayCount != 0 || signal->HasStateDelays();
  NotifyWakeUp();
  RaiseCounters(*signal);
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Severities, names, descriptions, offset, reset
// ---------------------------------------------------------------------------
SaErrorT cAmbLocalSubsystem::ambHpiSensorStateSeverityGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                          SaHpiSensorNumT SensorNum, SaHpiUint16T Mask,
                                                          SaHpiSeverityT* Severities) {
  // A mask of 0 selects no state and is refused as a mistake instead of returning an array with
  // nothing written.
  if (Mask == 0 || Severities == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  AMB_SENSOR();
  // `k` counts the entries written, `i` the states. With mask 0x0006, Severities[0] receives state
  // 1 and Severities[1] state 2. The array needs room for as many entries as the mask has bits.
  size_t k = 0;
  for (int i = 0; i < cAmbLocalSignal::kStates; ++i) {
    if (Mask & (1u << i)) Severities[k++] = signal->Severities[i];
  }
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::ambHpiSensorStateSeveritySet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                          SaHpiSensorNumT SensorNum, SaHpiUint16T Mask,
                                                          const SaHpiSeverityT* Severities) {
  if (Mask == 0 || Severities == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  AMB_SENSOR();
  // The number of entries the caller must have supplied. All of them are checked before anything
  // is saved, so one invalid severity leaves the whole set as it was.
  const int count = __builtin_popcount(Mask);
  for (int k = 0; k < count; ++k) {
    if (!IsValidSeverity(Severities[k])) return SA_ERR_HPI_INVALID_PARAMS;
  }
  // Mask has 16 bits, so `count` cannot exceed the size of this array.
  int32_t packed[16];
  for (int k = 0; k < count; ++k) packed[k] = static_cast<int32_t>(Severities[k]);
  if (!g_AmbConfig.SetSensorStateSeverities(AMB_KEY(signal),
                                            std::span<const int32_t>(packed, static_cast<size_t>(count)), Mask)) {
    return kNotSaved;
  }
  // Unpacks in the same order as the getter: `k` moves on for selected states alone, so the entry
  // taken always belongs to state `i`.
  int k = 0;
  for (int i = 0; i < cAmbLocalSignal::kStates; ++i) {
    if (!(Mask & (1u << i))) continue;
    const SaHpiSeverityT v = Severities[k++];
    // The comparison has to come before the assignment below, which overwrites the old severity.
    // Bits are only added, so states marked by an earlier call remain marked.
    if (v != signal->Severities[i]) signal->SeverityChangedMask |= static_cast<SaHpiEventStateT>(1u << i);
    signal->Severities[i] = v;
  }
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::ambHpiInstrumentNameSet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                     SaHpiRdrTypeT InstrumentType, SaHpiInstrumentIdT InstrumentId,
                                                     const SaHpiTextBufferT* Name) {
  // An empty name is refused because in the store it means that the default name applies. Going
  // back to the default has its own operation below.
  if ((InstrumentType != SAHPI_SENSOR_RDR && InstrumentType != SAHPI_CTRL_RDR) || Name == nullptr ||
      Name->DataLength == 0) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  Guard g(m_lock);
  std::shared_ptr<cAmbLocalSignal> signal;
  SaErrorT err = LookupInstrument(ResourceId, InstrumentType, InstrumentId, signal);
  if (err != SA_OK) return err;
  const std::string name = HpiTextBufferString(*Name);
  if (!StoreName({m_name, ResourceId, signal->Number}, InstrumentType, name)) return kNotSaved;
  // The signal takes the very string that was saved, so a name read now and one restored later
  // come from the same text.
  signal->SetName(name);
  RaiseCounters(*signal);
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::ambHpiInstrumentNameSetDefault(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                            SaHpiRdrTypeT InstrumentType,
                                                            SaHpiInstrumentIdT InstrumentId, SaHpiTextBufferT* Name) {
  if (InstrumentType != SAHPI_SENSOR_RDR && InstrumentType != SAHPI_CTRL_RDR) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  std::shared_ptr<cAmbLocalSignal> signal;
  SaErrorT err = LookupInstrument(ResourceId, InstrumentType, InstrumentId, signal);
  if (err != SA_OK) return err;
  // Tested before the store is touched: without a default there is nothing to go back to, and the
  // present name stays in both places.
  if (signal->DefaultName.empty()) return SA_ERR_HPI_NOT_PRESENT;
  // An empty stored name: the default applies after a restart too.
  if (!StoreName({m_name, ResourceId, signal->Number}, InstrumentType, "")) return kNotSaved;
  signal->SetName(signal->DefaultName);
  RaiseCounters(*signal);
  // Read back from the record after the change, so the caller gets the name in the form clients
  // will see.
  if (Name != nullptr) *Name = signal->Rdr.IdString;
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::ambHpiInstrumentDescriptionSet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                            SaHpiRdrTypeT InstrumentType,
                                                            SaHpiInstrumentIdT InstrumentId,
                                                            const SaHpiTextBufferT* Description) {
  // Unlike a name, a description may be empty. It must be plain text, since the store keeps it as
  // a string.
  if ((InstrumentType != SAHPI_SENSOR_RDR && InstrumentType != SAHPI_CTRL_RDR) || Description == nullptr ||
      Description->DataType != SAHPI_TL_TYPE_TEXT) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  Guard g(m_lock);
  std::shared_ptr<cAmbLocalSignal> signal;
  SaErrorT err = LookupInstrument(ResourceId, InstrumentType, InstrumentId, signal);
  if (err != SA_OK) return err;
  const cAmbInstrumentKey key{m_name, ResourceId, signal->Number};
  const std::string text = HpiTextBufferString(*Description);
  // The signal holds no copy of the description; the configuration is its only home. That is why
  // it is saved whatever m_storeSettings says, and why nothing is set on the signal afterwards.
  if (!(InstrumentType == SAHPI_SENSOR_RDR ? g_AmbConfig.SetSensorDescription(key, text)
                                           : g_AmbConfig.SetControlDescription(key, text))) {
    return kNotSaved;
  }
  RaiseCounters(*signal);
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::ambHpiInstrumentDescriptionGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                            SaHpiRdrTypeT InstrumentType,
                                                            SaHpiInstrumentIdT InstrumentId,
                                                            SaHpiTextBufferT* Description) {
  if ((InstrumentType != SAHPI_SENSOR_RDR && InstrumentType != SAHPI_CTRL_RDR) || Description == nullptr) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  Guard g(m_lock);
  std::shared_ptr<cAmbLocalSignal> signal;
  SaErrorT err = LookupInstrument(ResourceId, InstrumentType, InstrumentId, signal);
  if (err != SA_OK) return err;
  const cAmbInstrumentKey key{m_name, ResourceId, signal->Number};
  // Stays empty if there is no record for the instrument. A description that was never set is
  // therefore returned as empty text with SA_OK and not as an error.
  std::string text;
  if (InstrumentType == SAHPI_SENSOR_RDR) {
    cAmbSensorConfig cfg;
    if (g_AmbConfig.GetSensorConfig(key, cfg)) text = cfg.Description;
  } else {
    cAmbControlConfig cfg;
    if (g_AmbConfig.GetControlConfig(key, cfg)) text = cfg.Description;
  }
  AmbSetTextBuffer(*Description, text);
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::ambHpiSensorOffsetGet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                   SaHpiSensorNumT SensorNum, SaHpiFloat64T* Offset) {
  if (Offset == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  AMB_SENSOR();
  *Offset = signal->ReadingOffset;
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::ambHpiSensorOffsetSet(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                   SaHpiSensorNumT SensorNum, SaHpiFloat64T Offset) {
  // A value that is not a finite number would spoil every later reading.
  if (!std::isfinite(Offset)) return SA_ERR_HPI_INVALID_PARAMS;
  Guard g(m_lock);
  AMB_SENSOR();
  if (m_storeSettings && !g_AmbConfig.SetSensorOffset(AMB_KEY(signal), Offset)) return kNotSaved;
  // Kept beside the reading and not applied here, so a value obtained before this call is not
  // corrected afterwards.
  signal->ReadingOffset = Offset;
  RaiseCounters(*signal);
  return SA_OK;
}

SaErrorT cAmbLocalSubsystem::ambHpiSensorResetEraseConfiguration(SaHpiSessionIdT, SaHpiResourceIdT ResourceId,
                                                                 SaHpiSensorNumT SensorNum) {
  Guard g(m_lock);
  AMB_SENSOR();
  if (m_storeSettings) {
    cAmbSensorConfig stored;
    // Asks for the record first, so a sensor that never had stored settings can be reset too:
    // there is nothing to erase, and that is no failure. If an existing record cannot be erased,
    // the signal keeps its settings and still agrees with the store.
    if (g_AmbConfig.GetSensorConfig(AMB_KEY(signal), stored) && !g_AmbConfig.EraseSensorConfig(AMB_KEY(signal))) {
      return kNotSaved;
    }
  }
  // Comes after the erase, so that the signal returns to its initial settings only once the stored
  // ones are gone. In the other order a failed erase would bring the old settings back at the next
  // restore.
  signal->Initialize();
  RaiseCounters(*signal);
  // The reset may have changed when the sensor is due, so the polling thread must work out its
  // waiting time again.
  NotifyWakeUp();
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Operations of particular subsystems
// ---------------------------------------------------------------------------
SaErrorT cAmbLocalSubsystem::DiscoverAt(SaHpiSessionIdT, const SaHpiTextBufferT*, const SaHpiTextBufferT*) {
  // Default answer for subsystems that cannot search at a given address. The function is virtual,
  // so a subsystem that can do it overrides it. This and the following defaults take no lock and
  // leave their output arguments unwritten, so a caller must look at the return code first.
  return SA_ERR_HPI_UNSUPPORTED_API;
}
SaErrorT cAmbLocalSubsystem::ambHpiResourceRemove(SaHpiSessionIdT, SaHpiResourceIdT) {
  // The base refuses removal on request, although it has RemoveDevice for its own use. A subsystem
  // whose devices clients may remove must override this.
  return SA_ERR_HPI_UNSUPPORTED_API;
}
SaErrorT cAmbLocalSubsystem::SetSerialAttributes(SaHpiSessionIdT, SaHpiUint32T, const SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}
SaErrorT cAmbLocalSubsystem::GetSerialAttributes(SaHpiSessionIdT, SaHpiUint32T, SaHpiTextBufferT*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}
SaErrorT cAmbLocalSubsystem::ambHpiPersistentResourcesGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiUint32T*,
                                                          SaHpiUint32T*, SaHpiTextBufferT*) {
  // No entry and no next id are delivered, so a client walking the persistent resources must stop
  // on this error and not wait for an end marker.
  return SA_ERR_HPI_UNSUPPORTED_API;
}
SaErrorT cAmbLocalSubsystem::ambHpiPersistentResourceDelete(SaHpiSessionIdT, SaHpiUint32T) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}
SaErrorT cAmbLocalSubsystem::ambHpiPersistentResourceDriverNameGet(SaHpiSessionIdT, SaHpiUint32T, SaHpiTextBufferT*,
                                                                   SaHpiUint8T*) {
  return SA_ERR_HPI_UNSUPPORTED_API;
}
SaErrorT cAmbLocalSubsystem::ambHpiSupportedDriverListGet(SaHpiSessionIdT, const SaHpiTextBufferT*, SaHpiUint32T,
                                                          SaHpiUint32T*, SaHpiTextBufferT*) {
  // The same holds for the driver list: the error ends the walk at its first call.
  return SA_ERR_HPI_UNSUPPORTED_API;
}
