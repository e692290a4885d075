// Server reachability calls (159-164). Entry numbers count from 1; 0 names
// the first entry as 1 does.
#include "controller/api/hpi_global.h"
#include "controller/events/server_reachability.h"

namespace {

// The four calls that change the table ask for this right first; reading the count or one entry
// does not need it.
constexpr uint64_t kPrivNetwork = 0x100;  // net

// Numbers 0 and 1 both give index 0, and 5 gives 4. Without the special case, 0 - 1 would wrap to
// a huge unsigned index. No upper bound is checked here: the table itself answers false for an
// index it does not have.
size_t IndexOf(SaHpiUint32T number) { return number == 0 ? 0 : static_cast<size_t>(number) - 1; }

// Shared by Add and Set, so both read their arguments in the same order. Only the destination is
// checked, for being present and being plain text; the counts and seconds are taken as given. On
// false, `item` has not been touched.
bool ItemOf(const SaHpiTextBufferT* destination, SaHpiUint32T successes, SaHpiUint32T failures,
            SaHpiUint32T waitSuccess, SaHpiUint32T waitFailure, SaHpiUint32T resume, SaHpiUint8T enabled,
            cAmbReachabilityConfig& item) {
  if (destination == nullptr || destination->DataType != SAHPI_TL_TYPE_TEXT) return false;
  item.Destination = cAmbHpiGlobal::TextOf(*destination);
  item.SuccessfulPingsCount = successes;
  item.UnsuccessfulPingsCount = failures;
  item.SecondsWaitAfterSuccessful = waitSuccess;
  item.SecondsWaitAfterUnsuccessful = waitFailure;
  item.SecondsBeforeResuming = resume;
  item.Enabled = enabled != 0;
  return true;
}

// A change that is in memory but could not be stored is reported.
SaErrorT SavedResult(bool saved) { return saved ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR; }

}  // namespace

SaErrorT cAmbHpiGlobal::ambServerReachabilityAdd(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                 SaHpiUint32T In2, SaHpiUint32T In3, SaHpiUint32T In4,
                                                 SaHpiUint32T In5, SaHpiUint32T In6, SaHpiUint8T In7,
                                                 SaHpiUint32T* Out1) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  cAmbReachabilityConfig item;
  // Both refusals come before the table is called, so a call without a place for the new number
  // adds nothing.
  if (!ItemOf(In1, In2, In3, In4, In5, In6, In7, item) || Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_Reachability == nullptr) return SA_ERR_HPI_UNSUPPORTED_API;
  // Starts as false, so success is reported only when the table says it stored the entry. The
  // entry number (table index 0 is returned as 1) is written in either case, because after a
  // failed save the entry is still in memory and the caller may need to address it.
  bool saved = false;
  *Out1 = static_cast<SaHpiUint32T>(m_Reachability->AddEntry(item, true, &saved) + 1);
  return SavedResult(saved);
}

SaErrorT cAmbHpiGlobal::ambServerReachabilitySet(SaHpiSessionIdT SessionId, SaHpiUint32T In1,
                                                 const SaHpiTextBufferT* In2, SaHpiUint32T In3, SaHpiUint32T In4,
                                                 SaHpiUint32T In5, SaHpiUint32T In6, SaHpiUint32T In7,
                                                 SaHpiUint8T In8) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  cAmbReachabilityConfig item;
  if (!ItemOf(In2, In3, In4, In5, In6, In7, In8, item)) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_Reachability == nullptr) return SA_ERR_HPI_UNSUPPORTED_API;
  bool saved = false;
  // Two failures are kept apart: false from the table means that there is no such entry and
  // becomes INVALID_PARAMS, while an entry that was changed but not stored becomes INTERNAL_ERROR
  // through SavedResult.
  if (!m_Reachability->SetEntry(IndexOf(In1), item, &saved)) return SA_ERR_HPI_INVALID_PARAMS;
  return SavedResult(saved);
}

SaErrorT cAmbHpiGlobal::ambServerReachabilityGetCount(SaHpiSessionIdT, SaHpiUint32T* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_Reachability == nullptr) return SA_ERR_HPI_UNSUPPORTED_API;
  *Out1 = static_cast<SaHpiUint32T>(m_Reachability->GetCount());
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambServerReachabilityDelete(SaHpiSessionIdT SessionId, SaHpiUint32T In1) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (m_Reachability == nullptr) return SA_ERR_HPI_UNSUPPORTED_API;
  bool saved = false;
  // Callers that hold entry numbers should read the table again after a delete, since a number is
  // only a position in it.
  if (!m_Reachability->DeleteEntry(IndexOf(In1), &saved)) return SA_ERR_HPI_INVALID_PARAMS;
  return SavedResult(saved);
}

SaErrorT cAmbHpiGlobal::ambServerReachabilitySetEnabled(SaHpiSessionIdT SessionId, SaHpiUint32T In1,
                                                        SaHpiUint8T In2) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  if (m_Reachability == nullptr) return SA_ERR_HPI_UNSUPPORTED_API;
  bool saved = false;
  // Changes the one flag and leaves the destination and the timings alone, so the caller need not
  // send the whole entry as it must for Set.
  if (!m_Reachability->SetEntryEnabled(IndexOf(In1), In2 != 0, &saved)) return SA_ERR_HPI_INVALID_PARAMS;
  return SavedResult(saved);
}

SaErrorT cAmbHpiGlobal::ambServerReachabilityGet(SaHpiSessionIdT, SaHpiUint32T In1, SaHpiTextBufferT* Out1,
                                                 SaHpiUint32T* Out2, SaHpiUint32T* Out3, SaHpiUint32T* Out4,
                                                 SaHpiUint32T* Out5, SaHpiUint32T* Out6, SaHpiUint8T* Out7,
                                                 SaHpiUint8T* Out8, SaHpiUint8T* Out9) {
  if (m_Reachability == nullptr) return SA_ERR_HPI_UNSUPPORTED_API;
  cAmbServerReachabilityTable::Entry entry;
  // Works on a copy of the entry, so that all the values below belong to the same moment. Each
  // output is optional: a null pointer just skips that value.
  if (!m_Reachability->GetEntry(IndexOf(In1), entry)) return SA_ERR_HPI_INVALID_PARAMS;
  const cAmbReachabilityConfig& c = entry.Config;
  if (Out1 != nullptr) SetText(Out1, c.Destination);
  if (Out2 != nullptr) *Out2 = c.SuccessfulPingsCount;
  if (Out3 != nullptr) *Out3 = c.UnsuccessfulPingsCount;
  if (Out4 != nullptr) *Out4 = c.SecondsWaitAfterSuccessful;
  if (Out5 != nullptr) *Out5 = c.SecondsWaitAfterUnsuccessful;
  if (Out6 != nullptr) *Out6 = c.SecondsBeforeResuming;
  if (Out7 != nullptr) *Out7 = c.Enabled ? 1 : 0;
  // Out8 and Out9 split one state into two flags. They are never both 1, and a state that is
  // neither reachable nor unreachable gives 0 in both.
  if (Out8 != nullptr) *Out8 = entry.EntryState == cAmbServerReachabilityTable::kReachable ? 1 : 0;
  if (Out9 != nullptr) *Out9 = entry.EntryState == cAmbServerReachabilityTable::kUnreachable ? 1 : 0;
  return SA_OK;
}
