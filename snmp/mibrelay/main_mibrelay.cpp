// mibrelay: the SNMP agent of the product MIB (an AgentX subagent of the
// system's SNMP daemon by default).
#include "snmp/mibrelay/agx_agent.h"

int main(int argc, char** argv) { return AgxMain(argc, argv, __DATE__ " " __TIME__); }
