// Bus-device calls: the devices that the bus subsystems remember (listed and
// forgotten by global resource id, also while they are absent) and the
// 1-Wire poll interval. Subsystems that keep no such devices answer -1002
// and are skipped by the listing.
#include <strings.h>

#include <mutex>

#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "controller/api/hpi_global.h"
#include "controller/config/config_store.h"
#include "controller/io/w1/w1_subsystem.h"

namespace {

// Entry value that marks the end of a listing, both in what the subsystems return and in what the
// callers here receive.
constexpr SaHpiUint32T kLastEntry = 0xFFFFFFFFu;
// Width of the global id range that belongs to one subsystem. Subsystem number 3 covers 3000 to
// 3999, so its local id 25 is global id 3025.
constexpr uint32_t kIdsPerSubsystem = 1000;
constexpr const char* kW1InterfaceName = "1Wire";

}  // namespace

// Turns a global id into interface, low session and local id. The resource map is asked first; an
// id it does not resolve falls back to the number ranges of the subsystems, which is how a
// remembered but absent device can still be addressed.
SaErrorT cAmbHpiGlobal::ResolveBusResource(SaHpiResourceIdT GlobalId, cAmbLowInterface** Interface,
                                           SaHpiSessionIdT* LowSession, SaHpiResourceIdT* LocalId) {
  SaHpiEntityPathT root{};
  if (MapResourceId(GlobalId, Interface, LowSession, &root, LocalId) == SA_OK && *Interface != nullptr) return SA_OK;
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  for (const auto& [iface, record] : m_LowInterfaces) {
    // Computed in 64 bits so that neither the product nor the range end below can wrap. For
    // GlobalId 3025 and subsystem number 3, first is 3000 and the local id becomes 25.
    const uint64_t first = static_cast<uint64_t>(record.SubsystemNumber) * kIdsPerSubsystem;
    if (GlobalId < first || GlobalId >= first + kIdsPerSubsystem) continue;
    *Interface = iface;
    *LowSession = record.LowSession;
    *LocalId = static_cast<SaHpiResourceIdT>(GlobalId - first);
    return SA_OK;
  }
  return SA_ERR_HPI_NOT_PRESENT;
}

SaErrorT cAmbHpiGlobal::ambHpiPersistentResourcesGet(SaHpiSessionIdT, SaHpiUint32T In1, SaHpiUint32T* Out1,
                                                     SaHpiUint32T* Out2, SaHpiTextBufferT* Out3) {
  // The entry id: interface position in the upper 16 bits, that
  // interface's own entry in the lower 16.
  size_t position = In1 >> 16;
  SaHpiUint32T entry = In1 & 0xFFFF;
  // Each pass tries one interface. A pass ends in a returned entry, in a step to the next
  // interface, or in SA_ERR_HPI_NOT_PRESENT once the positions run out, which is also the answer
  // when no interface has an entry.
  for (;;) {
    cAmbLowInterface* iface = nullptr;
    LowInterfaceRecord record;
    size_t count = 0;
    {
      // The lock covers only the copying of the pointer and the record; it is released before the
      // subsystem is called.
      std::lock_guard<std::recursive_mutex> lock(m_Mutex);
      count = m_LowInterfaceOrder.size();
      if (position >= count) return SA_ERR_HPI_NOT_PRESENT;
      iface = m_LowInterfaceOrder[position];
      record = m_LowInterfaces[iface];
    }
    SaHpiUint32T next = kLastEntry;
    SaHpiUint32T localId = 0;
    SaHpiTextBufferT name{};
    // Any error counts as "nothing more here", not just -1002. The entry goes back to 0 because
    // its old value was a position within the interface being left.
    if (iface->ambHpiPersistentResourcesGet(record.LowSession, entry, &next, &localId, &name) != SA_OK) {
      ++position;
      entry = 0;
      continue;
    }
    SaHpiResourceIdT globalId;
    // A device without a mapped global id gets one from its subsystem's range, the same arithmetic
    // that ResolveBusResource reverses, so the listed id can be passed to the delete and driver
    // name calls.
    if (FindGlobalResourceId(localId, iface, &globalId) != SA_OK) {
      globalId = record.SubsystemNumber * kIdsPerSubsystem + localId;
    }
    cAmbResourceConfig cfg;
    // A configured, non-empty resource name replaces the one the subsystem reported.
    if (g_AmbConfig.GetResourceConfig(globalId, cfg) && !cfg.ResourceName.empty()) {
      SetText(&name, cfg.ResourceName);
    }
    if (Out1 != nullptr) {
      // Packs the continuation for the next call: position 2 with next entry 5 gives 0x00020005.
      if (next != kLastEntry) {
        *Out1 = static_cast<SaHpiUint32T>(position << 16) | (next & 0xFFFF);
      } else {
        // The next interface that has an entry, so that the listing ends
        // with the end marker and not with an error after the last entry.
        *Out1 = kLastEntry;
        for (size_t later = position + 1; later < count; ++later) {
          cAmbLowInterface* other = nullptr;
          LowInterfaceRecord otherRecord;
          {
            std::lock_guard<std::recursive_mutex> lock(m_Mutex);
            // The order list may have shrunk since count was read, because the lock is not held
            // between passes, so the index is checked again.
            if (later >= m_LowInterfaceOrder.size()) break;
            other = m_LowInterfaceOrder[later];
            otherRecord = m_LowInterfaces[other];
          }
          SaHpiUint32T n = 0, id = 0;
          SaHpiTextBufferT ignored{};
          // Probes entry 0 only to learn whether this interface has anything to list; the id and
          // name are discarded and fetched again by the call that follows.
          if (other->ambHpiPersistentResourcesGet(otherRecord.LowSession, 0, &n, &id, &ignored) == SA_OK) {
            *Out1 = static_cast<SaHpiUint32T>(later << 16);
            break;
          }
        }
      }
    }
    if (Out2 != nullptr) *Out2 = globalId;
    if (Out3 != nullptr) *Out3 = name;
    return SA_OK;
  }
}

// The subsystem forgets the device first and the configured tag is cleared afterwards, so a
// refused deletion leaves the tag as it was.
SaErrorT cAmbHpiGlobal::ambHpiPersistentResourceDelete(SaHpiSessionIdT SessionId, SaHpiUint32T In1) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  cAmbLowInterface* iface = nullptr;
  SaHpiSessionIdT lowSession = 0;
  SaHpiResourceIdT localId = 0;
  SaErrorT err = ResolveBusResource(In1, &iface, &lowSession, &localId);
  if (err != SA_OK) return err;
  err = iface->ambHpiPersistentResourceDelete(lowSession, localId);
  if (err != SA_OK) return err;
  cAmbResourceConfig cfg;
  // The tag is touched only where a configuration exists for the id. An error here means that
  // clearing the tag failed after the subsystem had already accepted the deletion.
  if (g_AmbConfig.GetResourceConfig(In1, cfg) && !g_AmbConfig.SetResourceTag(In1, "")) return SA_ERR_HPI_ERROR;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiPersistentResourceDriverNameGet(SaHpiSessionIdT, SaHpiUint32T In1,
                                                              SaHpiTextBufferT* Out1, SaHpiUint8T* Out2) {
  cAmbLowInterface* iface = nullptr;
  SaHpiSessionIdT lowSession = 0;
  SaHpiResourceIdT localId = 0;
  const SaErrorT err = ResolveBusResource(In1, &iface, &lowSession, &localId);
  if (err != SA_OK) return err;
  return iface->ambHpiPersistentResourceDriverNameGet(lowSession, localId, Out1, Out2);
}

SaErrorT cAmbHpiGlobal::ambHpiSupportedDriverListGet(SaHpiSessionIdT, const SaHpiTextBufferT* In1, SaHpiUint32T In2,
                                                      SaHpiUint32T* Out1, SaHpiTextBufferT* Out2) {
  if (In1 == nullptr || Out2 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  const std::string bus = HpiTextBufferString(*In1);
  cAmbLowInterface* found = nullptr;
  SaHpiSessionIdT lowSession = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (cAmbLowInterface* iface : m_LowInterfaceOrder) {
      // c_str() comparison stops at the first zero byte, so "1Wire" followed by a zero and more
      // text would match "1Wire". Names with an embedded zero are therefore refused first. Letter
      // case does not matter.
      if (bus.find('\0') == std::string::npos && strcasecmp(iface->GetName(), bus.c_str()) == 0) {
        found = iface;
        lowSession = m_LowInterfaces[iface].LowSession;
        break;
      }
    }
  }
  if (found == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  return found->ambHpiSupportedDriverListGet(lowSession, In1, In2, Out1, Out2);
}

namespace {

// Returns null both when no interface has the name and when the one found is of another type; the
// callers report either case as not present.
cAmbW1Subsystem* W1Interface(cAmbHpiGlobal& services) {
  cAmbLowInterface* iface = nullptr;
  if (!services.FindLowInterfaceByName(kW1InterfaceName, &iface, nullptr)) return nullptr;
  return dynamic_cast<cAmbW1Subsystem*>(iface);
}

}  // namespace

SaErrorT cAmbHpiGlobal::ambHpiW1PollIntervalGet(SaHpiSessionIdT, SaHpiUint32T* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  cAmbW1Subsystem* w1 = W1Interface(*this);
  if (w1 == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  *Out1 = w1->PollDelay();
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiW1PollIntervalSet(SaHpiSessionIdT SessionId, SaHpiUint32T In1) {
  if (!HasPrivilege(SessionId, kAmbPrivExtSensors)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  // Only the upper limit is checked here; 0 is passed on to the subsystem.
  if (In1 > cAmbW1Subsystem::kMaxPollDelay) return SA_ERR_HPI_INVALID_PARAMS;
  cAmbW1Subsystem* w1 = W1Interface(*this);
  if (w1 == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  // The subsystem gets the new delay before it is stored, so a failed save returns an error
  // although the delay has already been handed over.
  w1->SetPollDelay(In1);
  // Held across the assignment and the save, so that other holders of the configuration mutex do
  // not come between the two.
  std::lock_guard<std::recursive_mutex> config(cAmbConfig::Mutex());
  g_AmbConfig.Global.W1PollDelay = static_cast<int32_t>(In1);
  return g_AmbConfig.SaveGlobal() ? SA_OK : SA_ERR_HPI_ERROR;
}
