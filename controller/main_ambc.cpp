// ambc: the controller daemon.
#include "common/eal_log.h"

int main() {
  eal_log(4, "ambc: started\n");
  return 0;
}
