// Wireless-LAN calls: the interface's enable, scans, the current connection
// and the supplicant's stored networks, through cAmbWlanConfig.
//
// Order of checks: the privilege (setters need `net`), the wireless LAN
// present and (except for the two enable calls) enabled (-1022), then the
// arguments. An SSID or a pass phrase that the supplicant's command line
// cannot carry is refused (-1009) before any program runs.
#include <string>

#include "controller/api/hpi_global.h"
#include "controller/system/wlan_config.h"

namespace {

constexpr uint64_t kPrivNetwork = 0x100;  // net

}  // namespace

// Stores the pointer in *wlan even when it refuses, so a caller may use it only after SA_OK. The
// enable calls pass `enabled` as false: with true, an interface that is off could not be switched
// on again through this API.
SaErrorT cAmbHpiGlobal::WlanFor(bool enabled, cAmbWlanConfig** wlan) {
  *wlan = m_Wlan;
  // The null test has to come first, because GetEnabled is called through the same pointer.
  if (m_Wlan == nullptr || (enabled && !m_Wlan->GetEnabled())) return SA_ERR_HPI_INVALID_STATE;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiWlanEnableGet(SaHpiSessionIdT, SaHpiUint8T* Out1) {
  cAmbWlanConfig* wlan = nullptr;
  if (SaErrorT rv = WlanFor(false, &wlan); rv != SA_OK) return rv;
  // The argument is tested after the interface, so a null Out1 on a device without wireless LAN
  // gives the state error, not the parameter error.
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  *Out1 = wlan->GetEnabled() ? 1 : 0;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiWlanEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T In1) {
  // Tested before WlanFor, so a session without the privilege gets the same answer whether or not
  // the device has a wireless LAN.
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  cAmbWlanConfig* wlan = nullptr;
  if (SaErrorT rv = WlanFor(false, &wlan); rv != SA_OK) return rv;
  // Any nonzero value switches the interface on: 1 and 255 do the same.
  return wlan->SetEnabled(In1 != 0) ? SA_OK : SA_ERR_HPI_ERROR;
}

// Hands back success or failure only; the networks are read one at a time with
// ambHpiWlanScanResultGet. It needs an enabled interface but no privilege.
SaErrorT cAmbHpiGlobal::ambHpiWlanScanRequest(SaHpiSessionIdT) {
  cAmbWlanConfig* wlan = nullptr;
  if (SaErrorT rv = WlanFor(true, &wlan); rv != SA_OK) return rv;
  return wlan->ScanNetworks() ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
}

// Reads one scan result by index without asking for a new scan. A caller counts In1 up from 0
// until SA_ERR_HPI_NOT_PRESENT. Only the SSID buffer is required; the BSSID, flags and signal
// outputs may each be null.
SaErrorT cAmbHpiGlobal::ambHpiWlanScanResultGet(SaHpiSessionIdT, SaHpiUint32T In1, SaHpiTextBufferT* Out1,
                                                SaHpiTextBufferT* Out2, SaHpiUint32T* Out3, SaHpiInt32T* Out4) {
  cAmbWlanConfig* wlan = nullptr;
  if (SaErrorT rv = WlanFor(true, &wlan); rv != SA_OK) return rv;
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // The result goes into locals first, so the caller's outputs stay untouched when the index has
  // no entry.
  std::string ssid, bssid;
  uint32_t flags = 0;
  int32_t signal = 0;
  if (!wlan->GetScanResultByIndex(In1, ssid, flags, bssid, signal)) return SA_ERR_HPI_NOT_PRESENT;
  SetText(Out1, ssid);
  if (Out2 != nullptr) SetText(Out2, bssid);
  if (Out3 != nullptr) *Out3 = flags;
  if (Out4 != nullptr) *Out4 = signal;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiWlanCurrentGet(SaHpiSessionIdT, SaHpiUint8T* Out1, SaHpiTextBufferT* Out2,
                                             SaHpiTextBufferT* Out3) {
  cAmbWlanConfig* wlan = nullptr;
  if (SaErrorT rv = WlanFor(true, &wlan); rv != SA_OK) return rv;
  if (Out1 == nullptr || Out2 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // Having no connection is not an error: *Out1 becomes 0 and the call still returns SA_OK. The
  // texts are written in both cases, with whatever GetStatus left in these strings, which start
  // empty.
  std::string ssid, state;
  *Out1 = wlan->GetStatus(ssid, state) ? 1 : 0;
  SetText(Out2, ssid);
  if (Out3 != nullptr) SetText(Out3, state);
  return SA_OK;
}

// Walks the stored networks by index. A walk has to begin at 0: a caller that starts at 1 reads
// from the list as it was last loaded.
SaErrorT cAmbHpiGlobal::ambHpiWlanStoredNetworkGet(SaHpiSessionIdT, SaHpiUint32T In1, SaHpiTextBufferT* Out1,
                                                   SaHpiUint32T* Out2) {
  cAmbWlanConfig* wlan = nullptr;
  if (SaErrorT rv = WlanFor(true, &wlan); rv != SA_OK) return rv;
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // The first index reads the supplicant's list again; later ones walk it.
  if (In1 == 0 && !wlan->ListNetworks()) return SA_ERR_HPI_INTERNAL_ERROR;
  std::string ssid;
  uint32_t state = 0;
  // With indexes 0, 1, 2 the list is loaded once, at 0, and the later two calls only read entries.
  if (!wlan->GetNetworkByIndex(In1, ssid, state)) return SA_ERR_HPI_NOT_PRESENT;
  SetText(Out1, ssid);
  if (Out2 != nullptr) *Out2 = state;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiWlanStoredInfoGet(SaHpiSessionIdT, const SaHpiTextBufferT* In1, SaHpiUint32T* Out1) {
  cAmbWlanConfig* wlan = nullptr;
  if (SaErrorT rv = WlanFor(true, &wlan); rv != SA_OK) return rv;
  if (In1 == nullptr || Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  uint32_t state = 0;
  // Looks the network up by its SSID and does not call ListNetworks first, unlike the walk by
  // index.
  if (!wlan->FindStoredNetwork(TextOf(*In1), state)) return SA_ERR_HPI_NOT_PRESENT;
  *Out1 = state;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiWlanSsidAddConnect(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                 const SaHpiTextBufferT* In2) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  cAmbWlanConfig* wlan = nullptr;
  if (SaErrorT rv = WlanFor(true, &wlan); rv != SA_OK) return rv;
  if (In1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  const std::string ssid = TextOf(*In1);
  // A null In2 counts as an empty pass phrase and passes through the same ValidPassPhrase check as
  // one that was given.
  const std::string passPhrase = In2 != nullptr ? TextOf(*In2) : std::string();
  if (!cAmbWlanConfig::ValidSsid(ssid) || !cAmbWlanConfig::ValidPassPhrase(passPhrase)) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  return wlan->AddAndConnectNetwork(ssid, passPhrase) ? SA_OK : SA_ERR_HPI_ERROR;
}

SaErrorT cAmbHpiGlobal::ambHpiWlanSsidEnableSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                SaHpiUint8T In2) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  cAmbWlanConfig* wlan = nullptr;
  if (SaErrorT rv = WlanFor(true, &wlan); rv != SA_OK) return rv;
  // The SSID reaches the log.
  if (In1 == nullptr || !cAmbWlanConfig::ValidSsid(TextOf(*In1))) return SA_ERR_HPI_INVALID_PARAMS;
  // A false from SetNetworkEnabled is reported as a network that is not stored, where
  // ambHpiWlanSsidAddConnect reports a general error.
  return wlan->SetNetworkEnabled(TextOf(*In1), In2 != 0) ? SA_OK : SA_ERR_HPI_NOT_PRESENT;
}

SaErrorT cAmbHpiGlobal::ambHpiWlanSsidRemove(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1) {
  if (!HasPrivilege(SessionId, kPrivNetwork)) return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  cAmbWlanConfig* wlan = nullptr;
  if (SaErrorT rv = WlanFor(true, &wlan); rv != SA_OK) return rv;
  // The null test must stay on the left: TextOf dereferences In1.
  if (In1 == nullptr || !cAmbWlanConfig::ValidSsid(TextOf(*In1))) return SA_ERR_HPI_INVALID_PARAMS;
  return wlan->RemoveNetwork(TextOf(*In1)) ? SA_OK : SA_ERR_HPI_NOT_PRESENT;
}
