// The top-level command tables. Rows whose command family is not there yet
// keep their place and answer as unknown words.
#include "cli/cli_commands.h"

namespace ambcli {

const std::vector<CommandEntry> kTopLevelCommands = {
    {"help", CmdHelp},
    {"sensor", CmdSensor},
    {"filter", CmdNotFound},
    {"periodic", CmdNotFound},
    {"action", CmdNotFound},
    {"named_action", CmdNotFound},
    {"expression", CmdNotFound},
    {"reachability", CmdNotFound},
    {"netconf", CmdNotFound},
    {"group", CmdGroup},
    {"control", CmdControl},
    {"role", CmdNotFound},
    {"user", CmdNotFound},
    {"device", CmdNotFound},
    {"drivers", CmdNotFound},
    {"sel", CmdNotFound},
    {"ipdu", CmdIpdu},
    {"resource", CmdNotFound},
    {"inventory", CmdNotFound},
    {"alarm", CmdNotFound},
    {"firewall", CmdNotFound},
    {"loginrestrictions", CmdNotFound},
    {"role_firewall", CmdNotFound},
    {"restart", CmdRestart},
    {"reboot", CmdReboot},
    {"factory_reset", CmdFactoryReset},
    {"system", CmdSystem},
    {"discover", CmdNotFound},
    {"config_write", CmdConfigWrite},
    {"upgrade", CmdUpgrade},
    {"config", CmdConfig},
    {"restricted_service_agreement", CmdAgreement},
    {"syslog", CmdSyslog},
    {"srvconf", CmdNotFound},
    {"ldap", CmdNotFound},
    {"global", CmdNotFound},
    {"wlan", CmdNotFound},
    {"sslcert", CmdNotFound},
    {"modbus", CmdNotFound},
    {"modbus_parameters", CmdNotFound},
    {"verify_expression", CmdNotFound},
    {"verify_filter", CmdNotFound},
    {"lua", CmdLua},
    {"not_found", CmdNotFound},
};

const std::vector<CommandEntry> kSetuidCommands = {
    {"upgrade", CmdUpgrade},
    {"config", CmdConfig},
    {"restricted_service_agreement", CmdAgreement},
    {"syslog", CmdSyslog},
    {"lua", CmdLua},
    {"not_found", CmdNotFound},
};

}  // namespace ambcli
