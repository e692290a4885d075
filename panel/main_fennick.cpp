// fennick: the front panel of the PDU, on its touch screen.
//
//   fennick [-v] [-p] [-d] [-P plugs:phases:branches:outlets]
//
// -v shows the panel's debug messages on standard error; -p writes the
// API-call profile to /tmp/.fennick_prof every 10 s; -d turns the
// developer's debug hooks on; -P replaces the metering counts read from the
// controller. FENNICK_SCREEN=WxH shows a window of that size at (0, 0)
// instead of full screen (a desktop, or QT_QPA_PLATFORM=offscreen).
#include "panel/ui/fennick_start.h"

int main(int argc, char** argv) { return fennickMain(argc, argv); }
