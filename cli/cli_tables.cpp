// The top-level command tables. Rows whose command family is not there yet
// keep their place and answer as unknown words.
#include "cli/cli_commands.h"

namespace ambcli {

// Pairs each command word with the handler that runs it, in one full table and one short table.
// Different words may share a handler, as modbus and modbus_parameters do. Both tables close with
// a not_found row naming CmdNotFound, the same shape as the tables that the command families pass
// to DispatchCommand.
const std::vector<CommandEntry> kTopLevelCommands = {
    {"help", CmdHelp},
    {"sensor", CmdSensor},
    {"filter", CmdFilter},
    {"periodic", CmdPeriodic},
    {"action", CmdAction},
    {"named_action", CmdNamedAction},
    {"expression", CmdExpression},
    {"reachability", CmdReachability},
    {"netconf", CmdNetconf},
    {"group", CmdGroup},
    {"control", CmdControl},
    {"role", CmdRole},
    {"user", CmdUser},
    {"device", CmdDevice},
    {"drivers", CmdDrivers},
    {"sel", CmdSel},
    {"ipdu", CmdIpdu},
    {"resource", CmdResource},
    {"inventory", CmdInventory},
    {"alarm", CmdAlarm},
    {"firewall", CmdFirewall},
    {"loginrestrictions", CmdLoginRestrictions},
    {"role_firewall", CmdRoleFirewall},
    {"restart", CmdRestart},
    {"reboot", CmdReboot},
    {"factory_reset", CmdFactoryReset},
    {"system", CmdSystem},
    {"discover", CmdDiscover},
    {"config_write", CmdConfigWrite},
    {"upgrade", CmdUpgrade},
    {"config", CmdConfig},
    {"restricted_service_agreement", CmdAgreement},
    {"syslog", CmdSyslog},
    {"srvconf", CmdSrvconf},
    {"ldap", CmdLdap},
    {"global", CmdGlobal},
    {"wlan", CmdWlan},
    {"sslcert", CmdSslcert},
    {"modbus", CmdModbus},
    {"modbus_parameters", CmdModbus},
    {"verify_expression", CmdVerifyExpression},
    {"verify_filter", CmdVerifyFilter},
    {"lua", CmdLua},
    {"not_found", CmdNotFound},
};

// Holds five of the words above with the same handlers. A handler changed in one table has to be
// changed in the other too, or the same word would act differently depending on the table in use.
const std::vector<CommandEntry> kSetuidCommands = {
    {"upgrade", CmdUpgrade},
    {"config", CmdConfig},
    {"restricted_service_agreement", CmdAgreement},
    {"syslog", CmdSyslog},
    {"lua", CmdLua},
    {"not_found", CmdNotFound},
};

}  // namespace ambcli
