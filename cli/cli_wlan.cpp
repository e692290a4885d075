// wlan: the device's wireless LAN: its state and connection, scans, and the
// supplicant's stored networks (add and connect, enable, disable, remove).
// The pass phrase travels as typed and is never printed.
#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {

// Names of the flag bits from bit 0 up.
const char* const kScanFlagNames[] = {"WPA_PSK_CCMP", "WPA_PSK_TKIP", "WPA2_PSK_CCMP", "WPA2_PSK_TKIP",
                                      "ESS",          "P2P",          "WPS",           "WPS_AUTH"};
// Position is meaning: entry n names bit n, so a new name may only go at the end unless the bits
// move too.
const char* const kNetworkFlagNames[] = {"CURRENT", "DISABLED", "TEMP_DISABLED"};

// " (NAME,NAME)" for the named bits that are set; "" when none is.
template <size_t N>
std::string FlagNames(SaHpiUint32T flags, const char* const (&names)[N], bool translated) {
  std::string text;
  // N comes from the array, so bits beyond the last name are skipped; callers print the number in
  // hex as well, which still shows them. With the network names, flags 5 has bits 0 and 2 set and
  // gives " (CURRENT,TEMP_DISABLED)".
  for (size_t bit = 0; bit < N; ++bit) {
    if ((flags & (1u << bit)) == 0) continue;
    // The first name found opens the bracket and later ones get a comma. An empty text therefore
    // means that no bracket was opened, which the return below relies on.
    text += text.empty() ? " (" : ",";
    text += translated ? _(names[bit]) : names[bit];
  }
  return text.empty() ? text : text + ")";
}

// The connection is asked for only when the subsystem is enabled. The SSID line needs a
// connection, but the WPA state is printed either way.
int CmdWlanStatus(int, char**) {
  SaHpiUint8T enabled = 0;
  if (ApiFailed(ambHpiWlanEnableGet(g_SessionId, &enabled), "ambHpiWlanEnableGet")) return -1;
  if (enabled == 0) {
    printf("%s", _("WLAN state: Disabled\n"));
    return 0;
  }
  SaHpiUint8T connected = 0;
  SaHpiTextBufferT ssid{}, state{};
  if (ApiFailed(ambHpiWlanCurrentGet(g_SessionId, &connected, &ssid, &state), "ambHpiWlanCurrentGet")) return -1;
  printf(_("WLAN state: Enabled, %s\n"), connected != 0 ? _("Connected") : _("Disconnected"));
  if (connected != 0) printf(_("SSID: %s\n"), TextOf(ssid).c_str());
  printf(_("WPA State: %s\n"), TextOf(state).c_str());
  return 0;
}

// enable / disable: the subsystem, or with a word that stored network.
int SetEnable(int argc, char** argv, SaHpiUint8T enable) {
  // The word count picks the target: `wlan enable` arrives here with argc 0 and switches the whole
  // subsystem, while `wlan enable home` switches only the stored network "home".
  if (argc == 0) return ApiFailed(ambHpiWlanEnableSet(g_SessionId, enable), "ambHpiWlanEnableSet") ? -1 : 0;
  const SaHpiTextBufferT ssid = MakeTextBuffer(argv[0]);
  return ApiFailed(ambHpiWlanSsidEnableSet(g_SessionId, &ssid, enable), "ambHpiWlanSsidEnableSet") ? -1 : 0;
}

int CmdWlanEnable(int argc, char** argv) { return SetEnable(argc, argv, 1); }
int CmdWlanDisable(int argc, char** argv) { return SetEnable(argc, argv, 0); }

// A refused scan request returns -1 before the heading. After that the results are read by index
// from 0, with no count known in advance.
int CmdWlanScan(int, char**) {
  if (ApiFailed(ambHpiWlanScanRequest(g_SessionId), "ambHpiWlanScanRequest")) return -1;
  printf("%s", _("Wireless Network Scan Results:\n"));
  for (SaHpiUint32T i = 0;; ++i) {
    SaHpiTextBufferT ssid{}, bssid{};
    SaHpiUint32T flags = 0;
    SaHpiInt32T level = 0;
    // Past the last result the controller answers -1011.
    if (Api(ambHpiWlanScanResultGet(g_SessionId, i, &ssid, &bssid, &flags, &level)) != SA_OK) break;
    printf(_("%1$d: bssid:%2$s  ssid:\"%3$s\"\tlevel:%4$d  flags:%5$x%6$s\n"), static_cast<int>(i),
           TextOf(bssid).c_str(), TextOf(ssid).c_str(), static_cast<int>(level), static_cast<unsigned>(flags),
           FlagNames(flags, kScanFlagNames, false).c_str());
  }
  return 0;
}

// Walks the stored networks by index until an answer other than SA_OK, which ends the list without
// a message. With nothing stored, only the heading is printed and the result is 0.
int CmdWlanList(int, char**) {
  printf("%s", _("Stored Network List:\n"));
  for (SaHpiUint32T i = 0;; ++i) {
    SaHpiTextBufferT ssid{};
    SaHpiUint32T flags = 0;
    if (Api(ambHpiWlanStoredNetworkGet(g_SessionId, i, &ssid, &flags)) != SA_OK) break;
    // Flag names are passed through translation here, while the scan listing prints its names
    // untranslated.
    printf(_("%1$d: ssid:\"%2$s\"\tflags: %3$x%4$s\n"), static_cast<int>(i), TextOf(ssid).c_str(),
           static_cast<unsigned>(flags), FlagNames(flags, kNetworkFlagNames, true).c_str());
  }
  return 0;
}

// The SSID word of `info`, `add`, `connect` and `remove`; null (message
// printed) when it is missing.
const char* SsidWord(int argc, char** argv) {
  if (argc > 0) return argv[0];
  PrintMissing(_("SSID"));
  return nullptr;
}

// Looks up one stored network by name instead of walking the list. The SSID printed is the word as
// typed, since the call returns only the flags.
int CmdWlanInfo(int argc, char** argv) {
  const char* word = SsidWord(argc, argv);
  if (word == nullptr) return -1;
  const SaHpiTextBufferT ssid = MakeTextBuffer(word);
  SaHpiUint32T flags = 0;
  if (ApiFailed(ambHpiWlanStoredInfoGet(g_SessionId, &ssid, &flags), "ambHpiWlanStoredInfoGet")) return -1;
  printf(_("SSID:\"%1$s\"\tflags: %2$x%3$s\n"), word, static_cast<unsigned>(flags),
         FlagNames(flags, kNetworkFlagNames, true).c_str());
  return 0;
}

// Serves both `add` and `connect`. The pass phrase is optional: without a second word an empty
// text is sent. An SSID containing spaces must be quoted, or its second part would be taken as the
// pass phrase.
int CmdWlanAdd(int argc, char** argv) {
  const char* word = SsidWord(argc, argv);
  if (word == nullptr) return -1;
  const SaHpiTextBufferT ssid = MakeTextBuffer(word);
  const SaHpiTextBufferT passPhrase = MakeTextBuffer(argc > 1 ? argv[1] : "");
  return ApiFailed(ambHpiWlanSsidAddConnect(g_SessionId, &ssid, &passPhrase), "ambHpiWlanSsidAddConnect") ? -1 : 0;
}

// The SSID is required, so a bare `remove` prints the missing-word message and changes nothing.
int CmdWlanRemove(int argc, char** argv) {
  const char* word = SsidWord(argc, argv);
  if (word == nullptr) return -1;
  const SaHpiTextBufferT ssid = MakeTextBuffer(word);
  return ApiFailed(ambHpiWlanSsidRemove(g_SessionId, &ssid), "ambHpiWlanSsidRemove") ? -1 : 0;
}

// Handlers see argv without the subcommand, so their first word is the SSID where they take one.
const std::vector<CommandEntry> kWlanCommands = {
    {"status", CmdWlanStatus}, {"enable", CmdWlanEnable}, {"disable", CmdWlanDisable},
    {"scan", CmdWlanScan},     {"list", CmdWlanList},     {"info", CmdWlanInfo},
    {"add", CmdWlanAdd},       {"connect", CmdWlanAdd},   {"remove", CmdWlanRemove},
    {"not_found", CmdNotFound},
};

}  // namespace

// A bare `wlan` shows the status. That case must be handled before the dispatch, which reads
// argv[0]; CmdWlanStatus ignores its arguments, so passing argv on is harmless.
int CmdWlan(int argc, char** argv) {
  if (argc == 0) return CmdWlanStatus(0, argv);
  return DispatchCommand(argv[0], kWlanCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
