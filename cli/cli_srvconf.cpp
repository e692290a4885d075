// srvconf: the device's network services: the web server's ports and HTTPS
// enforcement, telnet, SSH, mail, the SNMP agent, NTP, the BACnet server and
// the Redfish service. The controller stores the settings and reconfigures
// the services; a set prints nothing on success.
#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {

// Kept untranslated here; BooleanWord passes it through _() when it prints.
constexpr const char* kExpectedBoolean = "expected 'true' or 'false' for the command";
// The Redfish service's port, sent with every change of its switch.
constexpr SaHpiUint16T kRedfishPort = 4788;
// Sent as the BACnet device instance, keeps the stored one.
constexpr SaHpiUint32T kKeepDeviceInstance = 0x3FFFFF;

// The number is what goes to and comes from the controller, the second column is the word typed,
// and the third is the text ShowSsh prints. Changing a number changes what CmdSsh sends.
const std::vector<KeywordEntry> kSshMethods = {{0, "unspecified", "Unspecified"},
                                               {1, "password", "Password Only"},
                                               {2, "pubkey", "Public Key Only"},
                                               {3, "password_pubkey", "Password Or Public Key"}};

using TextGet = SaErrorT (*)(SaHpiSessionIdT, SaHpiTextBufferT*);
using TextSet = SaErrorT (*)(SaHpiSessionIdT, const SaHpiTextBufferT*);

const char* EnabledText(SaHpiUint8T on) { return on != 0 ? _("enabled") : _("disabled"); }

// A boolean keyword's value; false with the message naming `command` when
// the word is not one.
bool BooleanWord(const char* word, const char* command, SaHpiUint8T& value) {
  // On failure `value` is left as it was, so callers must go by the result and not by the value.
  const KeywordEntry* k = KeywordByKey(kBooleanKeywords, word);
  if (k == nullptr) {
    PrintBadArgument(_(kExpectedBoolean), command);
    return false;
  }
  value = k->value;
  return true;
}

// The next word as a boolean: missing or bad, false with its message.
bool RequiredBoolean(int argc, char** argv, int at, const char* missing, const char* command, SaHpiUint8T& value) {
  // A missing word and a wrong word get different messages. `at` counts from the item's own name,
  // so 1 is the first word after it.
  if (at >= argc) {
    PrintMissing(_(missing));
    return false;
  }
  return BooleanWord(argv[at], command, value);
}

// A port number (base 0). A number outside 1 to 65535 is refused like a word
// that is not a number: its low 16 bits would name another port.
bool PortWord(const char* word, const char* message, SaHpiUint16T& port) {
  // Parsed into 32 bits first so that the range can be checked before narrowing. For example,
  // 70000 cut to 16 bits would become 4464. With base 0, 0x50 is read as 80.
  int32_t number = 0;
  if (!ParseInt32(word, number) || number < 1 || number > 65535) {
    PrintBadArgument(_(message), word);
    return false;
  }
  port = static_cast<SaHpiUint16T>(number);
  return true;
}

// Turns an API result into a command status, 0 or -1. `function` is the name shown when the call
// failed.
int SetResult(SaErrorT rv, const char* function) { return ApiFailed(rv, function) ? -1 : 0; }

// A text value and its view line; false after a failed read.
bool ReadText(TextGet get, const char* name, std::string& text) {
  // `text` is changed only after a successful read.
  SaHpiTextBufferT buffer{};
  if (ApiFailed(get(g_SessionId, &buffer), name)) return false;
  text = TextOf(buffer);
  return true;
}

// The buffer is a local whose address is passed, so it has to live until the call returns, as it
// does here.
int SetText(TextSet set, const char* name, const char* value) {
  const SaHpiTextBufferT buffer = MakeTextBuffer(value);
  return SetResult(set(g_SessionId, &buffer), name);
}

// http and https.
struct PortRow {
  // Each function pointer is paired with its name, because the name can't be recovered from the
  // pointer for the error message. Change the two together.
  SaErrorT (*get)(SaHpiSessionIdT, SaHpiUint16T*);
  const char* getName;
  SaErrorT (*set)(SaHpiSessionIdT, SaHpiUint16T);
  const char* setName;
  // Used as a printf format with one int argument, so it, and any translation of it, must hold
  // exactly one %d.
  const char* line;
};
const PortRow kHttp = {ambHpiHTTPPortGet, "ambHpiHTTPPortGet", ambHpiHTTPPortSet, "ambHpiHTTPPortSet",
                       "HTTP port: %d\n"};
const PortRow kHttps = {ambHpiHTTPSPortGet, "ambHpiHTTPSPortGet", ambHpiHTTPSPortSet, "ambHpiHTTPSPortSet",
                        "HTTPS port: %d\n"};

int ShowPort(const PortRow& row) {
  SaHpiUint16T port = 0;
  if (ApiFailed(row.get(g_SessionId, &port), row.getName)) return -1;
  printf(_(row.line), static_cast<int>(port));
  return 0;
}

// Without a word the port is shown, with one it is set. The word is checked in full before the
// controller is called, so a bad number changes nothing.
int PortSetting(const PortRow& row, int argc, char** argv) {
  if (argc == 0) return ShowPort(row);
  SaHpiUint16T port = 0;
  if (!PortWord(argv[0], "numeric value expected:", port)) return -1;
  return SetResult(row.set(g_SessionId, port), row.setName);
}

int CmdHttp(int argc, char** argv) { return PortSetting(kHttp, argc, argv); }
int CmdHttps(int argc, char** argv) { return PortSetting(kHttps, argc, argv); }

int ShowEnforceHttps() {
  SaHpiUint8T on = 0;
  if (ApiFailed(ambHpiEnforceHTTPSGet(g_SessionId, &on), "ambHpiEnforceHTTPSGet")) return -1;
  // The keyword table gives the display text, so the view and the words BooleanWord accepts come
  // from the same table.
  printf(_("Enforce HTTPS: %s\n"), KeywordDisplayByValue(kBooleanKeywords, on));
  return 0;
}

// Confirms a change with a success line, unlike the port settings above, which go through
// SetResult and stay silent.
int CmdEnforceHttps(int argc, char** argv) {
  if (argc == 0) return ShowEnforceHttps();
  SaHpiUint8T on = 0;
  if (!BooleanWord(argv[0], "enforce_https", on)) return -1;
  if (ApiFailed(ambHpiEnforceHTTPSSet(g_SessionId, on), "ambHpiEnforceHTTPSSet")) return -1;
  PrintSuccess();
  return 0;
}

int ShowTelnet() {
  SaHpiUint8T on = 0;
  SaHpiUint16T port = 0;
  if (ApiFailed(ambHpiTelnetEnableAndPortGet(g_SessionId, &on, &port), "ambHpiTelnetEnableAndPortGet")) return -1;
  // The port is shown only while telnet is on.
  if (on == 0) {
    printf("%s", _("Telnet: disabled\n"));
  } else {
    printf(_("Telnet: enabled\n   Telnet Port: %d\n"), static_cast<int>(port));
  }
  return 0;
}

int CmdTelnet(int argc, char** argv) {
  if (argc == 0) return ShowTelnet();
  SaHpiUint8T on = 0;
  if (!BooleanWord(argv[0], "srvconf telnet", on)) return -1;
  // The port is required only for switching on. Switching off sends port 0 and ignores any port
  // typed; "true 23" sends 1 and 23, while "false" sends 0 and 0.
  SaHpiUint16T port = 0;
  if (on != 0) {
    if (argc < 2) {
      PrintMissing(_("port number"));
      return -1;
    }
    if (!PortWord(argv[1], "numeric value expected:", port)) return -1;
  }
  return SetResult(ambHpiTelnetEnableAndPortSet(g_SessionId, on, port), "ambHpiTelnetEnableAndPortSet");
}

int ShowSsh() {
  SaHpiUint8T on = 0, method = 0;
  SaHpiUint16T port = 0;
  if (ApiFailed(ambHpiSSHEnableAndPortGet(g_SessionId, &on, &port), "ambHpiSSHEnableAndPortGet")) return -1;
  // When SSH is off the view ends here, and the authorization method is not even read.
  if (on == 0) {
    printf("%s", _("SSH: disabled\n"));
    return 0;
  }
  if (ApiFailed(ambHpiSSHAuthMethodGet(g_SessionId, &method), "ambHpiSSHAuthMethodGet")) return -1;
  printf(_("SSH: enabled\n   SSH Port: %d\n   Authorization Method: %s\n"), static_cast<int>(port),
         KeywordDisplayByValue(kSshMethods, method));
  return 0;
}

int CmdSsh(int argc, char** argv) {
  if (argc == 0) return ShowSsh();
  SaHpiUint8T on = 0;
  if (!BooleanWord(argv[0], "srvconf ssh", on)) return -1;
  // The set call takes the switch and the port together, so the current port has to be read first
  // to be sent back with the switch.
  if (on == 0) {
    // Disabling keeps the port; an unreadable one is sent as 0.
    SaHpiUint8T wasOn = 0;
    SaHpiUint16T port = 0;
    if (Api(ambHpiSSHEnableAndPortGet(g_SessionId, &wasOn, &port)) != SA_OK) port = 0;
    return SetResult(ambHpiSSHEnableAndPortSet(g_SessionId, 0, port), "ambHpiSSHEnableAndPortSet");
  }
  if (argc < 2) {
    PrintMissing(_("port number"));
    return -1;
  }
  SaHpiUint16T port = 0;
  if (!PortWord(argv[1], "numeric port number expected:", port)) return -1;
  // Stays null when no third word is given. The word is looked up before anything is sent, so a
  // misspelt method leaves the switch and the port unchanged too.
  const KeywordEntry* method = nullptr;
  if (argc > 2 && (method = KeywordByKey(kSshMethods, argv[2])) == nullptr) {
    PrintBadArgument(_("expected SSH authorization method ('password', 'pubkey' or 'password_pubkey') for the command"),
                     "srvconf ssh");
    return -1;
  }
  // Switch and port go first, the method in a second call. If the second call fails, the first
  // change remains in force although the command returns -1.
  if (ApiFailed(ambHpiSSHEnableAndPortSet(g_SessionId, 1, port), "ambHpiSSHEnableAndPortSet")) return -1;
  // Without a method word the stored method is not touched.
  if (method == nullptr) return 0;
  return SetResult(ambHpiSSHAuthMethodSet(g_SessionId, method->value), "ambHpiSSHAuthMethodSet");
}

// The items of smtp and snmp whose value is one text.
struct TextItem {
  // One row carries all that is needed to show and set a text: the word typed, the name used when
  // its value is missing, and both API calls with their names.
  const char* item;
  const char* missing;
  TextGet get;
  const char* getName;
  TextSet set;
  const char* setName;
  // A printf format that takes the text as its one %s.
  const char* line;
};

// The order is shared with the word list in CmdSmtp, whose index selects the row here, and it is
// also the order of the view.
const std::vector<TextItem> kSmtpItems = {
    {"address", "own e-mail address", ambHpiSMTPOwnAddressGet, "ambHpiSMTPOwnAddressGet", ambHpiSMTPOwnAddressSet,
     "ambHpiSMTPOwnAddressSet", "   Own Address: %s\n"},
    {"server", "SMTP server", ambHpiSMTPServerGet, "ambHpiSMTPServerGet", ambHpiSMTPServerSet, "ambHpiSMTPServerSet",
     "   Server: %s\n"},
    {"recipients", "Default recipients", ambHpiSMTPDefaultRecipientsGet, "ambHpiSMTPDefaultRecipientsGet",
     ambHpiSMTPDefaultRecipientsSet, "ambHpiSMTPDefaultRecipientsSet", "   Default Recipients: %s\n"},
};

// The SNMP text items in their matching order after "enable".
const std::vector<TextItem> kSnmpTextItems = {
    {"readcommunity", "SNMP read community", ambHpiSNMPReadCommunityGet, "ambHpiSNMPReadCommunityGet",
     ambHpiSNMPReadCommunitySet, "ambHpiSNMPReadCommunitySet", "   Read Community: %s\n"},
    {"writecommunity", "SNMP write community", ambHpiSNMPWriteCommunityGet, "ambHpiSNMPWriteCommunityGet",
     ambHpiSNMPWriteCommunitySet, "ambHpiSNMPWriteCommunitySet", "   Write Community: %s\n"},
    {"sysname", "SNMP SysName", ambHpiSNMPSysNameGet, "ambHpiSNMPSysNameGet", ambHpiSNMPSysNameSet,
     "ambHpiSNMPSysNameSet", "   Sys Name: %s\n"},
    {"syscontact", "SNMP SysContact", ambHpiSNMPSysContactGet, "ambHpiSNMPSysContactGet", ambHpiSNMPSysContactSet,
     "ambHpiSNMPSysContactSet", "   Sys Contact: %s\n"},
    {"syslocation", "SNMP SysLocation", ambHpiSNMPSysLocationGet, "ambHpiSNMPSysLocationGet",
     ambHpiSNMPSysLocationSet, "ambHpiSNMPSysLocationSet", "   Sys Location: %s\n"},
    {"trapdestination", "SNMP Trap Destinations", ambHpiSNMPTrapDestinationGet, "ambHpiSNMPTrapDestinationGet",
     ambHpiSNMPTrapDestinationSet, "ambHpiSNMPTrapDestinationSet", "   Trap Destination: %s\n"},
};

// Reads the items in order; false at the first failure (message printed).
bool ReadTexts(const std::vector<TextItem>& items, std::vector<std::string>& texts) {
  // An empty entry is added first and then filled in place. After a failure the last entry is
  // therefore empty, and the caller should not print the list.
  for (const TextItem& item : items) {
    texts.emplace_back();
    if (!ReadText(item.get, item.getName, texts.back())) return false;
  }
  return true;
}

// Reads and prints one item's line; false after a failed read.
bool ShowTextItem(const TextItem& item) {
  // Reads and prints in one step, so a view built from it can stop after some lines are already
  // out. ReadTexts is the choice when a view must be complete or absent.
  std::string text;
  if (!ReadText(item.get, item.getName, text)) return false;
  printf(_(item.line), text.c_str());
  return true;
}

// Sets the item's text from the word after it.
int SetTextItem(const TextItem& item, int argc, char** argv) {
  // argv[0] is the item's name and argv[1] its value, so two words are needed. Further words are
  // ignored.
  if (argc < 2) {
    PrintMissing(_(item.missing));
    return -1;
  }
  return SetText(item.set, item.setName, argv[1]);
}

int ShowSmtp() {
  std::vector<std::string> texts;
  // Everything is read before the heading is printed, so a failed read leaves no half view. After
  // success `texts` has one entry per row, which lets one index serve both lists.
  if (!ReadTexts(kSmtpItems, texts)) return -1;
  printf("%s", _("SMTP:\n"));
  for (size_t i = 0; i < texts.size(); ++i) printf(_(kSmtpItems[i].line), texts[i].c_str());
  return 0;
}

int CmdSmtp(int argc, char** argv) {
  if (argc == 0) return ShowSmtp();
  // The list must keep the order of kSmtpItems: "recipients" gives 2, which is the third row
  // there. A negative index means no match.
  const int item = AbbreviationIndex(argv[0], {"address", "server", "recipients"});
  if (item < 0) {
    PrintBadArgument(_("expected 'address', 'server' or 'recipients' for the command"), "srvconf smtp");
    return -1;
  }
  return SetTextItem(kSmtpItems[static_cast<size_t>(item)], argc, argv);
}

int ShowSnmp() {
  SaHpiUint8T on = 0, v12 = 0;
  // Checked by hand and not through ApiFailed, because the unsupported result is an expected
  // answer here and should not print an error.
  const SaErrorT rv = Api(ambHpiSNMPEnablesGet(g_SessionId, &on, &v12));
  if (rv != SA_OK && rv != SA_ERR_HPI_UNSUPPORTED_API) {
    PrintApiError("ambHpiSNMPEnablesGet");
    return -1;
  }
  printf("%s", _("SNMP:\n"));
  // Without an SNMP service only the trap settings remain.
  if (rv == SA_OK) {
    printf(_("   state: %s\n"), EnabledText(on));
    if (on != 0) {
      printf(_("   V1/V2: %s\n"), EnabledText(v12));
      // Stops one short of the end: with six rows it prints rows 0 to 4. The last row, the trap
      // destination, is printed below whatever the SNMP state is, so a new text item must be added
      // before it.
      for (size_t i = 0; i + 1 < kSnmpTextItems.size(); ++i) {
        if (!ShowTextItem(kSnmpTextItems[i])) return -1;
      }
    }
  }
  if (!ShowTextItem(kSnmpTextItems.back())) return -1;
  SaHpiUint8T v2 = 0;
  if (ApiFailed(ambHpiSNMPTrapV2EnableGet(g_SessionId, &v2), "ambHpiSNMPTrapV2EnableGet")) return -1;
  printf(_("   V2 Traps: %s\n"), EnabledText(v2));
  return 0;
}

int CmdSnmp(int argc, char** argv) {
  if (argc == 0) return ShowSnmp();
  // Index 0 is the enable pair, 1 to 6 are the text items and 7 is the V2 trap switch. A word
  // added to this list shifts the numbers tested below.
  const int item = AbbreviationIndex(argv[0], {"enable", "readcommunity", "writecommunity", "sysname", "syscontact",
                                               "syslocation", "trapdestination", "v2traps"});
  if (item < 0) {
    PrintBadArgument(_("expected snmp configuration item name for the command"), "srvconf snmp");
    return -1;
  }
  SaHpiUint8T on = 0, v12 = 0;
  if (item == 0) {
    // Both flags are required because they travel in one call, so the V1/V2 flag must be given
    // even when only the main switch is to change. Nothing is sent unless both are valid.
    if (!RequiredBoolean(argc, argv, 1, "enable flag", "srvconf snmp enable", on) ||
        !RequiredBoolean(argc, argv, 2, "enable V1/V2 flag", "srvconf snmp enable", v12)) {
      return -1;
    }
    return SetResult(ambHpiSNMPEnablesSet(g_SessionId, on, v12), "ambHpiSNMPEnablesSet");
  }
  if (item == 7) {
    if (!RequiredBoolean(argc, argv, 1, "V2 Traps enable flag", "srvconf snmp v2traps", on)) return -1;
    return SetResult(ambHpiSNMPTrapV2EnableSet(g_SessionId, on), "ambHpiSNMPTrapV2EnableSet");
  }
  // The text table has no row for "enable", hence the minus one: "sysname" is index 3 here and row
  // 2 in kSnmpTextItems.
  return SetTextItem(kSnmpTextItems[static_cast<size_t>(item - 1)], argc, argv);
}

int ShowNtp() {
  SaHpiUint8T on = 0, fromDhcp = 0;
  if (ApiFailed(ambHpiNTPEnableGet(g_SessionId, &on), "ambHpiNTPEnableGet")) return -1;
  // A disabled client has its view cut to one line, and the DHCP flag and servers are not read.
  if (on == 0) {
    printf("%s", _("NTP: disabled\n"));
    return 0;
  }
  SaHpiTextBufferT primary{}, secondary{};
  // Both reads finish before the enabled view is printed, and the second is skipped when the first
  // fails.
  if (ApiFailed(ambHpiNTPFromDHCPEnableGet(g_SessionId, &fromDhcp), "ambHpiNTPFromDHCPEnableGet") ||
      ApiFailed(ambHpiNTPServersGet(g_SessionId, &primary, &secondary), "ambHpiNTPServersGet")) {
    return -1;
  }
  printf(_("NTP: enabled\n   NTP From DHCP: %s\n   Primary Server: %s\n   Secondary Server: %s\n"),
         EnabledText(fromDhcp), TextOf(primary).c_str(), TextOf(secondary).c_str());
  return 0;
}

int CmdNtp(int argc, char** argv) {
  if (argc == 0) return ShowNtp();
  // A word that matches nothing gives a negative index and lands in the default case.
  const int item = AbbreviationIndex(argv[0], {"enable", "fromdhcp", "servers"});
  SaHpiUint8T value = 0;
  switch (item) {
    case 0:
      if (!RequiredBoolean(argc, argv, 1, "enable flag", "srvconf ntp enable", value)) return -1;
      return SetResult(ambHpiNTPEnableSet(g_SessionId, value), "ambHpiNTPEnableSet");
    case 1:
      if (!RequiredBoolean(argc, argv, 1, "'enable from DHCP' flag", "srvconf ntp fromdhcp", value)) return -1;
      return SetResult(ambHpiNTPFromDHCPEnableSet(g_SessionId, value), "ambHpiNTPFromDHCPEnableSet");
    case 2: {
      // The override flag comes first and is required.
      if (!RequiredBoolean(argc, argv, 1, "override flag", "srvconf ntp servers", value)) return -1;
      if (argc < 3) {
        PrintMissing(_("NTP primary server"));
        return -1;
      }
      const SaHpiTextBufferT primary = MakeTextBuffer(argv[2]);
      // A missing secondary server is sent as an empty text and not left out, since the call takes
      // both servers. In "servers true a b" the flag is argv[1], the primary a is argv[2] and the
      // secondary b is argv[3].
      const SaHpiTextBufferT secondary = MakeTextBuffer(argc > 3 ? argv[3] : "");
      return SetResult(ambHpiNTPServersSet(g_SessionId, &primary, &secondary, value), "ambHpiNTPServersSet");
    }
    default:
      PrintBadArgument(_("expected 'enable', 'fromdhcp' or 'servers' for the command"), "srvconf ntp");
      return -1;
  }
}

int ShowBacnetCounts() {
  SaHpiUint32T counts[4] = {};
  // The four counts come back in the order of the labels below, and CmdBacnet sends them in that
  // order as well. Reordering one place alone would put numbers under the wrong names.
  if (ApiFailed(ambHpiBACnetMaxCountsGet(g_SessionId, &counts[0], &counts[1], &counts[2], &counts[3]),
                "ambHpiBACnetMaxCountsGet")) {
    return -1;
  }
  const char* const labels[4] = {"   Calendars: ", "   Schedules: ", "   Notification Classes: ", "   Trendlogs: "};
  printf("%s", _("BACnet Object Maximum Counts:\n"));
  for (int i = 0; i < 4; ++i) {
    // A count of 0 stands for the default and is shown as that word; 20 is shown as 20.
    const std::string count = counts[i] == 0 ? _("Default") : std::to_string(counts[i]);
    printf("%s%s\n", _(labels[i]), count.c_str());
  }
  return 0;
}

int ShowBacnet() {
  SaHpiUint8T on = 0;
  SaHpiUint32T instance = 0;
  if (ApiFailed(ambHpiBACnetEnableAndDeviceIdGet(g_SessionId, &on, &instance), "ambHpiBACnetEnableAndDeviceIdGet")) {
    return -1;
  }
  // The same number is printed in decimal and in hex, so an instance of 1234 reads 1234 (0x4d2).
  printf(_("BACnet: %s\n   BACnet device ID: %d (0x%x)\n"), EnabledText(on), static_cast<int>(instance),
         static_cast<unsigned>(instance));
  return ShowBacnetCounts();
}

int CmdBacnet(int argc, char** argv) {
  if (argc == 0) return ShowBacnet();
  // The boolean words are tried first, and only a word that is not one of them is compared with
  // "max_counts".
  if (const KeywordEntry* k = KeywordByKey(kBooleanKeywords, argv[0])) {
    // Used as is when no instance is typed, so "true" alone changes the switch and keeps the
    // stored instance. Typing 4194303, the same number in decimal, has the same effect.
    int32_t instance = static_cast<int32_t>(kKeepDeviceInstance);
    if (argc > 1 && !ParseInt32(argv[1], instance)) {
      PrintBadArgument(_("numeric value expected:"), argv[1]);
      return -1;
    }
    return SetResult(ambHpiBACnetEnableAndDeviceIdSet(g_SessionId, k->value, static_cast<SaHpiUint32T>(instance)),
                     "ambHpiBACnetEnableAndDeviceIdSet");
  }
  if (AbbreviationIndex(argv[0], {"max_counts"}) != 0) {
    PrintBadArgument(_("expected 'true' or 'false' or 'max_counts' for the command"), "srvconf bacnet");
    return -1;
  }
  if (argc == 1) return ShowBacnetCounts();
  // All four counts are needed and are parsed before the one call that sends them, so a missing or
  // bad third count leaves the stored ones unchanged.
  uint32_t counts[4] = {};
  for (int i = 0; i < 4; ++i) {
    // argv[0] is "max_counts" itself, so count i is in argv[i + 1] and a full command has five
    // words.
    if (i + 1 >= argc) {
      PrintMissing(_("BACnet count"));
      return -1;
    }
    if (!ParseUint32(argv[i + 1], counts[i])) {
      PrintBadArgument(_("numeric value expected:"), argv[i + 1]);
      return -1;
    }
  }
  return SetResult(ambHpiBACnetMaxCountsSet(g_SessionId, counts[0], counts[1], counts[2], counts[3]),
                   "ambHpiBACnetMaxCountsSet");
}

int ShowRedfish() {
  SaHpiUint8T on = 0;
  SaHpiUint16T port = 0;
  if (ApiFailed(ambHpiRedFishEnableGet(g_SessionId, &on, &port), "ambHpiRedFishEnableGet")) return -1;
  // The port is printed even when the service is disabled, unlike the telnet and SSH views.
  printf(_("Redfish: %s\n   Redfish Port: %d\n"), EnabledText(on), static_cast<int>(port));
  return 0;
}

// The user chooses only the switch. The port always comes from kRedfishPort, and words after the
// first are ignored.
int CmdRedfish(int argc, char** argv) {
  if (argc == 0) return ShowRedfish();
  SaHpiUint8T on = 0;
  if (!BooleanWord(argv[0], "srvconf redfish", on)) return -1;
  return SetResult(ambHpiRedFishEnableSet(g_SessionId, on, kRedfishPort), "ambHpiRedFishEnableSet");
}

// Shows every service in turn. A failed port read does not stop the list, but a failed HTTPS
// enforcement read ends it with -1.
int CmdInfo(int, char**) {
  ShowPort(kHttp);
  ShowPort(kHttps);
  if (ShowEnforceHttps() != 0) return -1;
  // The views run in the order listed and their results are dropped, so one service that can't be
  // read does not hide those after it, and the command still returns 0.
  for (int (*view)() : {ShowTelnet, ShowSsh, ShowSmtp, ShowSnmp, ShowNtp, ShowBacnet, ShowRedfish}) view();
  return 0;
}

// A new service needs its row here for the command and its view in CmdInfo for the summary;
// neither follows from the other.
const std::vector<CommandEntry> kSrvconfCommands = {
    {"info", CmdInfo},   {"http", CmdHttp}, {"https", CmdHttps}, {"enforce_https", CmdEnforceHttps},
    {"telnet", CmdTelnet}, {"ssh", CmdSsh},   {"smtp", CmdSmtp},   {"snmp", CmdSnmp},
    {"ntp", CmdNtp},     {"bacnet", CmdBacnet}, {"redfish", CmdRedfish}, {"not_found", CmdNotFound},
};

}  // namespace

// Without a word this does the same as "info". Otherwise the service's name is taken off, so that
// a handler sees its own first argument as argv[0] and an argc of 0 means show.
int CmdSrvconf(int argc, char** argv) {
  if (argc == 0) return CmdInfo(0, argv);
  return DispatchCommand(argv[0], kSrvconfCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
