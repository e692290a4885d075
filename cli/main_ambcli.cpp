// ambcli, and with AMB_CLI_SETUID_BUILD the setuid build ambcli.setuid.
#include "cli/cli_shell.h"

#ifndef AMB_CLI_SETUID_BUILD
#define AMB_CLI_SETUID_BUILD 0
#endif

int main(int argc, char** argv) { return ambcli::RunAmbcli(argc, argv, AMB_CLI_SETUID_BUILD != 0); }
