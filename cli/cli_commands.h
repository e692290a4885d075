// Every command handler of the interpreter and the tables that reach them.
// Handlers take the words after their command word and return 0 or -1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli_core.h"

namespace ambcli {

// Language tables: HPI code, key and name shown, key and locale name.
struct LanguageEntry {
  uint32_t code;
  const char* displayKey;
  const char* displayName;
  const char* localeKey;
  const char* localeName;
};
extern const std::vector<LanguageEntry> kLanguages;
const LanguageEntry* LanguageByCode(uint32_t code);
// A language word: the display keys first, then the locale keys; null when
// neither has it.
const LanguageEntry* LanguageByWord(const char* word);
// The display name of `code`, else its HPI name, else the number.
std::string LanguageDisplay(uint32_t code);

// The top-level table of `ambcli` and the reduced one of the setuid build.
extern const std::vector<CommandEntry> kTopLevelCommands;
extern const std::vector<CommandEntry> kSetuidCommands;

// Built-ins (taken by the command loop before the table).
int CmdTerminate(int argc, char** argv);
int CmdDebug(int argc, char** argv);
int CmdTestflags(int argc, char** argv);
int CmdSession(int argc, char** argv);

int CmdHelp(int argc, char** argv);
int CmdReboot(int argc, char** argv);
int CmdRestart(int argc, char** argv);
int CmdFactoryReset(int argc, char** argv);
int CmdSystem(int argc, char** argv);
int CmdLanguage(int argc, char** argv);
// The system family's IoT words (cli_iot.cpp).
int CmdIot(int argc, char** argv);
int CmdAwsConfig(int argc, char** argv);
int CmdAzureConfig(int argc, char** argv);
int CmdGreengrass(int argc, char** argv);
int CmdIotConfig(int argc, char** argv);
int CmdConfigWrite(int argc, char** argv);
int CmdSensor(int argc, char** argv);

// Controls, the power unit, groups.
int CmdControl(int argc, char** argv);
int CmdIpdu(int argc, char** argv);
int CmdGroup(int argc, char** argv);

// Privileged commands (run by the setuid build in the interactive mode).
int CmdConfig(int argc, char** argv);
int CmdUpgrade(int argc, char** argv);
int CmdLua(int argc, char** argv);
int CmdSyslog(int argc, char** argv);
int CmdAgreement(int argc, char** argv);

// Configuration sections: key, mask bit.
struct ConfigSection {
  const char* key;
  int32_t bit;
};
extern const std::vector<ConfigSection> kConfigSections;
constexpr int32_t kAllSections = 0xFFFFFF;
const ConfigSection* ConfigSectionByKey(const char* key);

// The USB file listing shared by `config list` and `upgrade` alone.
enum class UsbListKind { kConfiguration, kUpgrade };
int ListUsbFiles(UsbListKind kind);

// The agreement files.
extern const char* const kAgreementTextFile;
extern const char* const kAgreementEnforcedFile;

// Event log, alarms, rules, resources, device identity, inventory and the
// field-bus words.
int CmdSel(int argc, char** argv);
int CmdAlarm(int argc, char** argv);
int CmdFilter(int argc, char** argv);
int CmdPeriodic(int argc, char** argv);
int CmdAction(int argc, char** argv);
int CmdNamedAction(int argc, char** argv);
int CmdExpression(int argc, char** argv);
int CmdVerifyExpression(int argc, char** argv);
int CmdVerifyFilter(int argc, char** argv);
int CmdResource(int argc, char** argv);
int CmdDevice(int argc, char** argv);
int CmdInventory(int argc, char** argv);
int CmdDiscover(int argc, char** argv);
int CmdDrivers(int argc, char** argv);
int CmdModbus(int argc, char** argv);

// The wireless LAN.
int CmdWlan(int argc, char** argv);

// The network configuration, the network services and server reachability.
int CmdNetconf(int argc, char** argv);
int CmdSrvconf(int argc, char** argv);
int CmdReachability(int argc, char** argv);

// The packet filter, the role-based firewall, the login restrictions and
// the web server's certificate.
int CmdFirewall(int argc, char** argv);
int CmdRoleFirewall(int argc, char** argv);
int CmdLoginRestrictions(int argc, char** argv);
int CmdSslcert(int argc, char** argv);

// Users and their preferences, roles, the LDAP directory and the global
// settings.
int CmdUser(int argc, char** argv);
int CmdRole(int argc, char** argv);
int CmdLdap(int argc, char** argv);
int CmdGlobal(int argc, char** argv);
// The handlers behind the user table's preference rows (cli_user_prefs.cpp).
int UserSnmp(int argc, char** argv);
int UserSshKey(int argc, char** argv);
int UserMeasure(int argc, char** argv);
int UserWebSession(int argc, char** argv);
int UserLanguage(int argc, char** argv);

}  // namespace ambcli
