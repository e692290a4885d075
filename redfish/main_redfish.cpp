// redfish: the Redfish service of the rack PDU (see redfish/redfish_main.h).
#include "redfish/redfish_main.h"

int main(int argc, char** argv) { return RedfishMain(argc, argv); }
