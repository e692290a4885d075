// The data-link set-up from the environment:
//   BACNET_IFACE (default "eth0"), BACNET_IP_PORT (default 47808),
//   BACNET_IP_NAT_ADDR (the device's public IPv4 address behind NAT),
//   BACNET_APDU_TIMEOUT (milliseconds), BACNET_APDU_RETRIES,
//   BACNET_INVOKE_ID (first invoke id of the device's own requests),
//   BACNET_BBMD_ADDRESS, BACNET_BBMD_PORT (default 47808) and
//   BACNET_BBMD_TIMETOLIVE (seconds, default 60000): registration as a
//   foreign device, renewed by dlenv_maintenance_timer before it expires,
//   BACNET_BDT_ADDR_n, BACNET_BDT_PORT_n (default 47808) and
//   BACNET_BDT_MASK_n (default 255.255.255.255), n = 1, 2, ... up to the
//   first missing address: the broadcast distribution table.
// Addresses are dotted-quad IPv4 texts, numbers decimal; an empty variable
// counts as unset.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bacnet/stack/bip.h"
#include "bacnet/stack/bvlc.h"

struct DLENV_SETTINGS {
  std::string iface = "eth0";
  uint16_t port = BIP_PORT_DEFAULT;
  std::optional<uint32_t> nat_ip;
  std::optional<uint16_t> apdu_timeout;
  std::optional<uint8_t> apdu_retries;
  std::optional<uint8_t> invoke_id;
  std::optional<BIP_ADDRESS> bbmd;
  uint16_t bbmd_ttl = 60000;
  std::vector<BVLC_BDT_ENTRY> bdt;
};

using dlenv_lookup = std::function<const char*(const char* name)>;

// Reads the settings through `lookup` (getenv by default). A value that is
// not what its variable takes fails with a reason naming the variable.
bool dlenv_parse(const dlenv_lookup& lookup, DLENV_SETTINGS* settings, std::string* error);
// Applies the settings: opens the data link (closing one opened before),
// sets the APDU settings, the BDT, and registers with the BBMD.
bool dlenv_apply(const DLENV_SETTINGS& settings, std::string* error);
// Both from the process environment; when the data link cannot be opened
// the reason is logged and the process ends with status 1.
void dlenv_init();
// Renews the foreign-device registration when half its time to live has
// passed since the last one.
void dlenv_maintenance_timer(uint16_t elapsed_seconds);
// BACNET_INVOKE_ID, when it was given.
std::optional<uint8_t> dlenv_invoke_id();
