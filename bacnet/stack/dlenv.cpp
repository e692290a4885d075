// Data-link set-up from the stack's environment variables.
#include "bacnet/stack/dlenv.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bacnet/stack/apdu.h"
#include "bacnet/stack/tsm.h"
#include "common/eal_log.h"

namespace {

// Reads the data-link settings from environment variables and brings up BACnet/IP with them.
// Parsing fills a local record and hands it over only on success; applying resets the BVLC layer,
// opens the link and then passes on the optional values. The variables here keep what must outlive
// that step: the configured invoke id and the progress of the foreign-device registration. The
// timer does nothing until an apply with a BBMD address has started that registration.
std::optional<uint8_t> g_invoke_id;
bool g_registering = false;
uint16_t g_ttl = 0;
uint32_t g_since_registration = 0;

// The variable's value, or null when it is unset or empty.
const char* Value(const dlenv_lookup& lookup, const std::string& name) {
  const char* value = lookup(name.c_str());
  return value && *value ? value : nullptr;
}

// Returns false in every case, so a caller can give the reason and fail in one statement. A null
// error drops the text.
bool Bad(std::string* error, const std::string& name, const char* value, const char* what) {
  if (error) *error = name + "=\"" + value + "\" is not " + what;
  return false;
}

// An unset variable is a success that leaves *out alone, so the caller tells absent from given by
// the optional. The bounds must fit T, since the cast would cut off a larger value.
template <typename T>
bool Number(const dlenv_lookup& lookup, const std::string& name, unsigned long low, unsigned long high,
            std::optional<T>* out, std::string* error) {
  const char* text = Value(lookup, name);
  if (!text) return true;
  unsigned long v;
  if (!bip_parse_number(text, low, high, &v)) {
    return Bad(error, name, text, ("a number from " + std::to_string(low) + " to " + std::to_string(high)).c_str());
  }
  *out = static_cast<T>(v);
  return true;
}

bool Address(const dlenv_lookup& lookup, const std::string& name, bool host, std::optional<uint32_t>* out,
             std::string* error) {
  const char* text = Value(lookup, name);
  if (!text) return true;
  uint32_t ip;
  if (!bip_parse_ipv4(text, &ip) || (host && !bip_host_address(ip))) {
    return Bad(error, name, text, host ? "an IPv4 host address" : "an IPv4 address");
  }
  *out = ip;
  return true;
}

// Entries must be numbered from 1 without gaps: with addresses 1, 2 and 4 set, the loop stops at 3
// and never reads 4. Entries before a bad one stay in bdt, so the caller has to discard it on
// failure, as dlenv_parse does with its local record.
bool ParseBdt(const dlenv_lookup& lookup, std::vector<BVLC_BDT_ENTRY>* bdt, std::string* error) {
  for (unsigned n = 1; n <= BVLC_BDT_MAX; ++n) {
    const std::string suffix = std::to_string(n);
    std::optional<uint32_t> ip, mask;
    std::optional<uint16_t> port;
    if (!Address(lookup, "BACNET_BDT_ADDR_" + suffix, true, &ip, error)) return false;
    if (!ip) break;
    if (!Number(lookup, "BACNET_BDT_PORT_" + suffix, 1, 65535, &port, error) ||
        !Address(lookup, "BACNET_BDT_MASK_" + suffix, false, &mask, error)) {
      return false;
    }
    bdt->push_back(BVLC_BDT_ENTRY{BIP_ADDRESS{*ip, port.value_or(BIP_PORT_DEFAULT)}, mask.value_or(0xFFFFFFFF)});
  }
  return true;
}

}  // namespace

bool dlenv_parse(const dlenv_lookup& lookup, DLENV_SETTINGS* settings, std::string* error) {
  DLENV_SETTINGS s;
  if (const char* iface = Value(lookup, "BACNET_IFACE")) s.iface = iface;
  std::optional<uint16_t> port, bbmd_port, ttl;
  std::optional<uint32_t> bbmd_ip;
  // The chain stops at the first bad value, so the error names that one variable.
  if (!Number(lookup, "BACNET_IP_PORT", 1, 65535, &port, error) ||
      !Address(lookup, "BACNET_IP_NAT_ADDR", true, &s.nat_ip, error) ||
      !Number(lookup, "BACNET_APDU_TIMEOUT", 0, 65535, &s.apdu_timeout, error) ||
      !Number(lookup, "BACNET_APDU_RETRIES", 0, 255, &s.apdu_retries, error) ||
      !Number(lookup, "BACNET_INVOKE_ID", 0, 255, &s.invoke_id, error) ||
      !Address(lookup, "BACNET_BBMD_ADDRESS", true, &bbmd_ip, error) ||
      !Number(lookup, "BACNET_BBMD_PORT", 1, 65535, &bbmd_port, error) ||
      !Number(lookup, "BACNET_BBMD_TIMETOLIVE", 1, 65535, &ttl, error) || !ParseBdt(lookup, &s.bdt, error)) {
    return false;
  }
  s.port = port.value_or(BIP_PORT_DEFAULT);
  // A BBMD port without an address is still range-checked above, but has no effect.
  if (bbmd_ip) s.bbmd = BIP_ADDRESS{*bbmd_ip, bbmd_port.value_or(BIP_PORT_DEFAULT)};
  if (ttl) s.bbmd_ttl = *ttl;
  *settings = s;
  return true;
}

bool dlenv_apply(const DLENV_SETTINGS& settings, std::string* error) {
  bvlc_reset();
  // Cleared before bip_init can fail, so that the timer sends no renewals after a failed
  // reopening.
  g_registering = false;
  if (!bip_init(settings.iface.c_str(), settings.port, error)) return false;
  if (settings.apdu_timeout) apdu_timeout_set(*settings.apdu_timeout);
  if (settings.apdu_retries) apdu_retries_set(*settings.apdu_retries);
  // Stored even when empty, so a second apply without the variable clears the value of the first.
  g_invoke_id = settings.invoke_id;
  if (settings.invoke_id) tsm_invoke_id_set(*settings.invoke_id);
  // The public address is paired with the device's own port; no variable gives a separate one.
  if (settings.nat_ip) bvlc_set_global_address(BIP_ADDRESS{*settings.nat_ip, settings.port});
  bvlc_set_bdt(settings.bdt);
  eal_log(EAL_ZONE_INFO, "BACnet/IP: %s on %s, broadcast %s\n", bip_address_text(bip_my_address()).c_str(),
          settings.iface.c_str(), bip_address_text(bip_broadcast_address()).c_str());
  if (settings.bbmd) {
    bvlc_set_foreign_bbmd(*settings.bbmd, settings.bbmd_ttl);
    g_registering = true;
    g_ttl = settings.bbmd_ttl;
    g_since_registration = 0;
    // Takes no arguments, so the BBMD and its time to live must be set before it.
    bvlc_register_with_bbmd();
  }
  return true;
}

void dlenv_init() {
  DLENV_SETTINGS settings;
  std::string error;
  if (!dlenv_parse([](const char* name) { return getenv(name); }, &settings, &error) ||
      !dlenv_apply(settings, &error)) {
    eal_log(EAL_ZONE_ERROR, "BACnet/IP: cannot open the data link: %s\n", error.c_str());
    exit(1);
  }
}

// With the default time to live of 60000, a renewal goes out once 30000 seconds have added up. A
// time to live of 1 halves to 0; the lower bound of 1 keeps a call with no elapsed time from
// registering again.
void dlenv_maintenance_timer(uint16_t elapsed_seconds) {
  if (!g_registering) return;
  g_since_registration += elapsed_seconds;
  // Half the time to live leaves the BBMD's entry a margin for a lost
  // registration and its retry.
  if (g_since_registration >= std::max<uint32_t>(1, g_ttl / 2)) {
    // Starting again from zero drops any excess, so one long step causes one renewal, not several.
    g_since_registration = 0;
    bvlc_register_with_bbmd();
  }
}

std::optional<uint8_t> dlenv_invoke_id() { return g_invoke_id; }
