// ostrel: the BACnet/IP server. "ostrel -v" (or "--version", any letter
// case) prints its version; any other command line starts the server.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "bacnet/server.h"
#include "common/eal_log.h"

int main(int argc, char** argv) {
  if (argc == 2 && (strcasecmp(argv[1], "-v") == 0 || strcasecmp(argv[1], "--version") == 0)) {
    printf("\nBACnet KTR Server Version %s\n\n", kOstrelVersion);
    return 0;
  }
  const char* slash = strrchr(argv[0], '/');
  dbg_prog_name = slash ? slash + 1 : argv[0];
  dbg_print_mask_console = 0;
  return RunServer();
}
