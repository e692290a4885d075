// amb_apply: runs one whole-section applier of the system integration on
// the configuration directory under the platform root (AMB_ROOT) and
// prints its result. A test and diagnostics aid; the applier the board
// runs after a restore is a maintenance tool of its own.
//
//   amb_apply [-v MASK] SECTION
//
// SECTION is "snmpv3_users" (the SNMPv3 users of the SNMP agent),
// "network_services" (the service files), "ldap" (the LDAP login),
// "users" (the system's accounts from the users section), "security" (the packet filters, the login restrictions and the
// role-based firewall files) or "ssl_certificate" (the web server's
// certificate). The
// applier's log goes to standard output (MASK: the zones shown, default 3,
// errors and warnings); the last line is "true" or "false", and the exit
// status 0 or 1 (2 for a usage error).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "common/eal_log.h"
#include "controller/config/config_store.h"
#include "controller/system/section_appliers.h"

namespace {

int Usage() {
  fprintf(stderr, "usage: amb_apply [-v MASK] snmpv3_users|network_services|ldap|users|security|ssl_certificate\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  dbg_prog_name = "amb_apply";
  int mask = EAL_ZONE_ERROR | EAL_ZONE_WARNING;
  int opt;
  while ((opt = getopt(argc, argv, "v:")) != -1) {
    if (opt != 'v') return Usage();
    mask = static_cast<int>(strtol(optarg, nullptr, 0));
  }
  if (optind + 1 != argc) return Usage();
  dbg_print_mask_console = mask;
  dbg_print_mask = 0;

  const AmbSectionApplier* applier = AmbFindSectionApplier(argv[optind]);
  if (applier == nullptr) return Usage();
  g_AmbConfig.Load(amb::DefaultConfigDir());
  const bool ok = applier->apply();
  printf("%s\n", ok ? "true" : "false");
  return ok ? 0 : 1;
}
