// netconf: the network configuration the controller keeps: the interfaces
// with their addresses, routes and link settings, the name service (host
// name, domain, search path, DNS servers and preference) and the rejected
// DHCP servers. The controller checks and applies every value; this file
// parses words, calls it and prints.
#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "client/amb_client.h"

namespace ambcli {

namespace {

// The controller's answer for an interface, address or route that is not
// there.
constexpr SaErrorT kNotPresent = SA_ERR_HPI_NOT_PRESENT;

using TextGet = SaErrorT (*)(SaHpiSessionIdT, SaHpiTextBufferT*);
using TextSet = SaErrorT (*)(SaHpiSessionIdT, const SaHpiTextBufferT*);
using IndexTextGet = SaErrorT (*)(SaHpiSessionIdT, SaHpiUint32T, SaHpiTextBufferT*);

// A device-wide text setting: how it is read and written, and its line.
struct TextSetting {
  // The getter and setter are kept beside their names because the name is what the error message
  // prints; a pair that does not match would blame the wrong call.
  TextGet get;
  const char* getName;
  TextSet set;
  const char* setName;
  // Holds exactly one %s for the text and is translated when printed, not here.
  const char* line;  // format of the show line
};

const TextSetting kHostName = {ambHpiHostNameGet, "ambHpiHostNameGet", ambHpiHostNameSet, "ambHpiHostNameSet",
                               "Host name: %s\n"};
const TextSetting kDomain = {ambHpiDefaultDomainGet, "ambHpiDefaultDomainGet", ambHpiDefaultDomainSet,
                             "ambHpiDefaultDomainSet", "Default domain: %s\n"};
const TextSetting kSearchPath = {ambHpiDomainSearchPathGet, "ambHpiDomainSearchPathGet", ambHpiDomainSearchPathSet,
                                 "ambHpiDomainSearchPathSet", "Domain search path: %s\n"};
const TextSetting kDns4 = {ambHpiIPv4DNSServersGet, "ambHpiIPv4DNSServersGet", ambHpiIPv4DNSServersSet,
                           "ambHpiIPv4DNSServersSet", "DNS IPv4: %s\n"};
const TextSetting kDns6 = {ambHpiIPv6DNSServersGet, "ambHpiIPv6DNSServersGet", ambHpiIPv6DNSServersSet,
                           "ambHpiIPv6DNSServersSet", "DNS IPv6:       %s\n"};
const TextSetting kDhcpReject = {ambHpiIPv4DHCPRejectedServersGet, "ambHpiIPv4DHCPRejectedServersGet",
                                 ambHpiIPv4DHCPRejectedServersSet, "ambHpiIPv4DHCPRejectedServersSet",
                                 "Rejected DHCP Servers: %s\n"};
const TextSetting kDhcp6Reject = {ambHpiIPv6DHCPRejectedServersGet, "ambHpiIPv6DHCPRejectedServersGet",
                                  ambHpiIPv6DHCPRejectedServersSet, "ambHpiIPv6DHCPRejectedServersSet",
                                  "Rejected DHCPv6 Servers: %s\n"};

// Reads a setting: true with its text, false with the message printed.
bool ReadText(const TextSetting& setting, std::string& text) {
  SaHpiTextBufferT buffer{};
  // On failure the caller's string is left untouched, so it may be used only after a true result.
  if (ApiFailed(setting.get(g_SessionId, &buffer), setting.getName)) return false;
  text = TextOf(buffer);
  return true;
}

// Prints the setting's line (also when empty): 0, or -1 after a failed read.
int ShowText(const TextSetting& setting) {
  std::string text;
  if (!ReadText(setting, text)) return -1;
  printf(_(setting.line), text.c_str());
  return 0;
}

// Prints the line only when the text is not empty; a failed read prints its
// message.
void ShowTextIfSet(const TextSetting& setting) {
  std::string text;
  // The read is tested first, so the text is looked at only when there is one. The failure is not
  // passed on, which lets the general listing go on with its next line.
  if (ReadText(setting, text) && !text.empty()) printf(_(setting.line), text.c_str());
}

// Writes the value in one call and does not read it back. The reject lists pass false for
// reportSuccess and so stay silent on success.
int SetText(const TextSetting& setting, const std::string& value, bool reportSuccess) {
  const SaHpiTextBufferT buffer = MakeTextBuffer(value);
  if (ApiFailed(setting.set(g_SessionId, &buffer), setting.setName)) return -1;
  if (reportSuccess) PrintSuccess();
  return 0;
}

// The DNS preference line: 0, or -1 after a failed read.
int ShowDnsPreference() {
  SaHpiUint8T preference = 0;
  if (ApiFailed(ambHpiDNSPreferenceGet(g_SessionId, &preference), "ambHpiDNSPreferenceGet")) return -1;
  printf(_("DNS preference: %s\n"), preference != 0 ? _("IPv6") : _("IPv4"));
  return 0;
}

// The IPv6 DNS servers and, when they were read, the preference.
void ShowDns6() {
  // A failed server read has already printed its message, and the preference line is then left
  // out.
  if (ShowText(kDns6) == 0) ShowDnsPreference();
}

// Host name, domain and search path are left out when empty, while the DNS lines are printed even
// without a value. A failed read prints its message and the remaining settings still follow.
void ShowGeneralInformation() {
  ShowTextIfSet(kHostName);
  ShowTextIfSet(kDomain);
  ShowTextIfSet(kSearchPath);
  ShowText(kDns4);
  ShowDns6();
}

// An interface word: a number (base 0) is the index itself, anything else a
// name the controller resolves. False with the message printed.
bool ResolveInterface(int argc, char** argv, SaHpiUint32T& index) {
  // The handlers below share this convention: argv[0] is the interface and their own values start
  // at argv[1]. After a true result argc is at least 1.
  if (argc == 0) {
    PrintMissing(_("interface"));
    return false;
  }
  int32_t number = 0;
  // The number is tried first: "2" is index 2 and "0x10" is index 16, while "eth0" does not parse
  // and goes to the controller as a name. A number is not checked here, so an index without an
  // interface shows up only in the caller's next call.
  if (ParseInt32(argv[0], number)) {
    index = static_cast<SaHpiUint32T>(number);
    return true;
  }
  const SaHpiTextBufferT name = MakeTextBuffer(argv[0]);
  return !ApiFailed(ambHpiAdapterIndexGet(g_SessionId, &name, &index), "ambHpiAdapterIndexGet");
}

// A per-interface text; "not present" for the controller's -1011. False with
// the message printed for any other failure.
bool ReadInterfaceText(IndexTextGet get, const char* name, SaHpiUint32T index, std::string& text) {
  SaHpiTextBufferT buffer{};
  // The raw result is kept instead of using ApiFailed, because one of the error codes is an
  // ordinary answer here and must not print an error.
  const SaErrorT rv = Api(get(g_SessionId, index, &buffer));
  if (rv == kNotPresent) {
    text = _("not present");
    return true;
  }
  if (rv != SA_OK) {
    PrintApiError(name);
    return false;
  }
  text = TextOf(buffer);
  return true;
}

void ShowInterfaceList() {
  // There is no count to ask for: the walk starts at index 1 and ends at the first index the
  // controller does not know, so it relies on the indexes having no gaps.
  for (SaHpiUint32T n = 1;; ++n) {
    SaHpiTextBufferT name{}, mac{};
    const SaErrorT rv = Api(ambHpiAdapterNameGet(g_SessionId, n, &name));
    if (rv == kNotPresent) return;
    if (rv != SA_OK) return PrintApiError("ambHpiAdapterNameGet");
    if (ApiFailed(ambHpiMACAddressGet(g_SessionId, n, &mac), "ambHpiMACAddressGet")) return;
    std::string ipv6, ipv4;
    // A missing address comes back as the text "not present" and the row is still printed; only a
    // real failure ends the list.
    if (!ReadInterfaceText(ambHpiIPv6AddressesPrefixesGet, "ambHpiIPv6AddressesPrefixesGet", n, ipv6)) return;
    if (!ReadInterfaceText(ambHpiIPv4AddressGet, "ambHpiIPv4AddressGet", n, ipv4)) return;
    // The numbered arguments let a translation put the values in another order.
    printf(_("%1$d: \"%2$s\" (MAC:%3$s, IPv6:%4$s, IPv4:%5$s)\n"), static_cast<int>(n), TextOf(name).c_str(),
           TextOf(mac).c_str(), ipv6.c_str(), ipv4.c_str());
  }
}

// The two listings print their own errors, and the command answers 0 whatever they met.
int CmdInfo(int, char**) {
  ShowGeneralInformation();
  ShowInterfaceList();
  return 0;
}

int CmdList(int, char**) {
  ShowInterfaceList();
  return 0;
}

int ShowMac(SaHpiUint32T index) {
  SaHpiTextBufferT mac{};
  if (ApiFailed(ambHpiMACAddressGet(g_SessionId, index, &mac), "ambHpiMACAddressGet")) return -1;
  printf(_("MAC Address:         %s\n"), TextOf(mac).c_str());
  return 0;
}

int CmdMac(int argc, char** argv) {
  SaHpiUint32T index = 0;
  return ResolveInterface(argc, argv, index) ? ShowMac(index) : -1;
}

int ShowRoutes(SaHpiUint32T index) {
  for (SaHpiUint32T k = 1;; ++k) {
    SaHpiTextBufferT destination{}, gateway{};
    const SaErrorT rv = Api(ambHpiIPv6RoutesGet(g_SessionId, index, k, &destination, &gateway));
    // The same code has two meanings: at k = 1 there are no routes at all, at a later k the list
    // has simply ended. Both are a success.
    if (rv == kNotPresent) {
      if (k == 1) printf("%s", _("Routes are not defined\n"));
      return 0;
    }
    if (rv != SA_OK) {
      PrintApiError("ambHpiIPv6RoutesGet");
      return -1;
    }
    // The heading waits for the first route that was really read, so it never stands above an
    // empty list or an error.
    if (k == 1) printf("%s", _("Routes:\n"));
    printf("%d: %s: %s\n", static_cast<int>(k), TextOf(destination).c_str(), TextOf(gateway).c_str());
  }
}

int CmdRoute(int argc, char** argv) {
  SaHpiUint32T index = 0;
  return ResolveInterface(argc, argv, index) ? ShowRoutes(index) : -1;
}

// Reads and prints in turn, so a failure part way leaves the earlier lines on the screen and
// answers -1. A value that is merely absent does not stop it, except for the name and the MAC
// address, which an interface must have.
int CmdShow(int argc, char** argv) {
  SaHpiUint32T index = 0;
  if (!ResolveInterface(argc, argv, index)) return -1;
  SaHpiTextBufferT name{};
  if (ApiFailed(ambHpiAdapterNameGet(g_SessionId, index, &name), "ambHpiAdapterNameGet")) return -1;
  printf("%s:\n", TextOf(name).c_str());
  if (ShowMac(index) != 0) return -1;
  std::string ipv6;
  if (!ReadInterfaceText(ambHpiIPv6AddressesPrefixesGet, "ambHpiIPv6AddressesPrefixesGet", index, ipv6)) return -1;
  printf(_("IPv6 Address & Prefix: %s\n"), ipv6.c_str());
  if (ShowRoutes(index) != 0) return -1;

  SaHpiTextBufferT address{};
  // These texts stand when the interface has no IPv4 address; gateway and DHCP are then not asked
  // for, and the mode shows as static.
  std::string addressText = _("not present"), gateway = _("not present");
  SaHpiUint8T dhcp = 0;
  const SaErrorT rv = Api(ambHpiIPv4AddressGet(g_SessionId, index, &address));
  if (rv != SA_OK && rv != kNotPresent) {
    PrintApiError("ambHpiIPv4AddressGet");
    return -1;
  }
  if (rv == SA_OK) {
    addressText = TextOf(address);
    if (!ReadInterfaceText(ambHpiIPv4GatewayGet, "ambHpiIPv4GatewayGet", index, gateway)) return -1;
    const SaErrorT dhcpRv = Api(ambHpiIPv4DHCPGet(g_SessionId, index, &dhcp));
    // No DHCP answer for an interface with an address counts as a static one.
    if (dhcpRv == kNotPresent) dhcp = 0;
    if (dhcpRv != SA_OK && dhcpRv != kNotPresent) {
      PrintApiError("ambHpiIPv4DHCPGet");
      return -1;
    }
  }
  // The three IPv4 lines are printed only after all their reads, so an error above prints none of
  // them.
  printf(_("DHCP:                %s\n"), dhcp == 1 ? _("auto") : _("static"));
  printf(_("IP Address & Mask:   %s\n"), addressText.c_str());
  printf(_("Gateway:             %s\n"), gateway.c_str());

  SaHpiTextBufferT dns{};
  // The DNS servers belong to the whole device, so the call takes no interface index. When none
  // are present the line is left out.
  const SaErrorT dnsRv = Api(ambHpiIPv4DNSServersGet(g_SessionId, &dns));
  if (dnsRv == SA_OK) printf(_("DNS:                 %s\n"), TextOf(dns).c_str());
  if (dnsRv != SA_OK && dnsRv != kNotPresent) {
    PrintApiError("ambHpiIPv4DNSServersGet");
    return -1;
  }

  SaHpiUint8T autoneg = 0, duplex = 0;
  SaHpiInt16T speed = 0;
  const SaErrorT modeRv = Api(ambHpiInterfaceModeAndSpeedGet(g_SessionId, index, &autoneg, &duplex, &speed));
  // An interface without link settings is a normal end of the listing, not an error.
  if (modeRv == kNotPresent) return 0;
  if (modeRv != SA_OK) {
    PrintApiError("ambHpiInterfaceModeAndSpeedGet");
    return -1;
  }
  printf(_("Auto Negotiate:      %1$s\nDuplex:              %2$u\nSpeed:               %3$d\n"),
         KeywordDisplayByValue(kBooleanKeywords, autoneg), static_cast<unsigned>(duplex), static_cast<int>(speed));
  return 0;
}

// Link settings: the rows read the three values, change the ones they name
// and send the three back.
enum class LinkValue { kSpeed, kDuplex, kAutoneg };

// The three values are kept together because the controller reads and writes them in one call
// each; none can be sent alone.
struct LinkMode {
  SaHpiUint8T autoneg = 0;
  SaHpiUint8T duplex = 0;
  SaHpiInt16T speed = 0;
};

// Parses `word` into its place in `mode`; false with the message printed.
bool ParseLinkValue(LinkValue value, const char* word, LinkMode& mode) {
  int32_t number = 0;
  switch (value) {
    case LinkValue::kSpeed:
      // A number that does not parse leaves the switch and reaches the shared message at the end.
      // The auto-negotiation case has its own message and returns by itself.
      if (!ParseInt32(word, number)) break;
      mode.speed = static_cast<SaHpiInt16T>(number);
      return true;
    case LinkValue::kDuplex:
      if (!ParseInt32(word, number)) break;
      mode.duplex = static_cast<SaHpiUint8T>(number);
      return true;
    case LinkValue::kAutoneg:
      if (const KeywordEntry* k = KeywordByKey(kBooleanKeywords, word)) {
        // The field is written only after the word was recognised, so a refused word leaves mode
        // as it was read.
        mode.autoneg = k->value;
        return true;
      }
      PrintBadArgument(_("expected 'true' or 'false' for the command"), "netconf autonegotiation");
      return false;
  }
  PrintBadArgument(value == LinkValue::kSpeed ? _("number speed value expected:") : _("number duplex value expected:"),
                   word);
  return false;
}

// The row's lines, in the order auto-negotiation, duplex, speed; `mode`'s
// row aligns its values.
void PrintLink(const std::vector<LinkValue>& values, const LinkMode& mode) {
  // Only the mode command asks for more than one value, and only then are the values padded into a
  // column.
  const bool aligned = values.size() > 1;
  auto has = [&](LinkValue v) {
    for (LinkValue x : values) {
      if (x == v) return true;
    }
    return false;
  };
  // The lines come in this fixed order whatever the order of the list, which for the mode command
  // is speed, duplex, auto-negotiation.
  if (has(LinkValue::kAutoneg)) {
    printf(_("Auto Negotiate: %s\n"), KeywordDisplayByValue(kBooleanKeywords, mode.autoneg));
  }
  if (has(LinkValue::kDuplex)) {
    printf(aligned ? _("Duplex:         %u\n") : _("Duplex: %u\n"), static_cast<unsigned>(mode.duplex));
  }
  if (has(LinkValue::kSpeed)) {
    printf(aligned ? _("Speed:          %d\n") : _("Speed: %d\n"), static_cast<int>(mode.speed));
  }
}

// The list of values does two jobs: it says what the words after the interface mean, in order, and
// which lines are printed at the end.
int LinkSetting(int argc, char** argv, const std::vector<LinkValue>& values) {
  SaHpiUint32T index = 0;
  if (!ResolveInterface(argc, argv, index)) return -1;
  LinkMode mode;
  // The current values are read even for a set, because the set call sends all three. Without
  // this, "speed 1 100" would send the zeros of a fresh LinkMode as duplex and auto-negotiation.
  if (ApiFailed(ambHpiInterfaceModeAndSpeedGet(g_SessionId, index, &mode.autoneg, &mode.duplex, &mode.speed),
                "ambHpiInterfaceModeAndSpeedGet")) {
    return -1;
  }
  if (argc > 1) {
    // Fewer words than values are allowed. For "mode 1 100" argc is 2, so the loop runs once and
    // changes the speed; duplex and auto-negotiation go back as they were read.
    for (size_t i = 0; i < values.size() && static_cast<int>(i) + 1 < argc; ++i) {
      // A bad word returns before the set call, so a line that is partly right changes nothing.
      if (!ParseLinkValue(values[i], argv[i + 1], mode)) return -1;
    }
    if (ApiFailed(ambHpiInterfaceModeAndSpeedSet(g_SessionId, index, mode.autoneg, mode.duplex, mode.speed),
                  "ambHpiInterfaceModeAndSpeedSet")) {
      return -1;
    }
  }
  // After a set these are the values that were sent; they are not read again from the controller.
  PrintLink(values, mode);
  return 0;
}

int CmdMode(int argc, char** argv) {
  // The order here is the order of the words typed after the interface.
  return LinkSetting(argc, argv, {LinkValue::kSpeed, LinkValue::kDuplex, LinkValue::kAutoneg});
}
int CmdSpeed(int argc, char** argv) { return LinkSetting(argc, argv, {LinkValue::kSpeed}); }
int CmdAutoneg(int argc, char** argv) { return LinkSetting(argc, argv, {LinkValue::kAutoneg}); }
int CmdDuplex(int argc, char** argv) { return LinkSetting(argc, argv, {LinkValue::kDuplex}); }

int CmdIp(int argc, char** argv) {
  SaHpiUint32T index = 0;
  if (!ResolveInterface(argc, argv, index)) return -1;
  SaHpiTextBufferT current{};
  SaHpiUint8T dhcp = 0;
  if (ApiFailed(ambHpiIPv4AddressGet(g_SessionId, index, &current), "ambHpiIPv4AddressGet")) return -1;
  if (ApiFailed(ambHpiIPv4DHCPGet(g_SessionId, index, &dhcp), "ambHpiIPv4DHCPGet")) return -1;
  std::string address = TextOf(current);
  if (argc > 1) {
    // Any spelling of "auto" in upper or lower case turns DHCP on. Every other word is taken as a
    // static address and left for the controller to judge.
    dhcp = SameWord(argv[1], "auto") ? 1 : 0;
    // With DHCP the address is sent as an empty text, and this also replaces the old address that
    // was read above.
    address = dhcp == 1 ? "" : argv[1];
    const SaHpiTextBufferT addressBuffer = MakeTextBuffer(address);
    // When the gateway word is left out an empty text is sent, not the gateway in use before.
    const SaHpiTextBufferT gateway = MakeTextBuffer(argc > 2 ? argv[2] : "");
    if (ApiFailed(ambHpiIPv4AddressSet(g_SessionId, index, dhcp, &addressBuffer, &gateway), "ambHpiIPv4AddressSet")) {
      return -1;
    }
  }
  printf(_("DHCP:              %s\n"), dhcp == 1 ? _("auto") : _("static"));
  // After a switch to DHCP the address is the empty text set above, so there is nothing useful to
  // print. Without a new value the command goes on and shows the current address, even under DHCP.
  if (argc > 1 && dhcp == 1) return 0;
  SaHpiTextBufferT gateway{};
  // An unreadable gateway shows as unknown; it is not an error of the row.
  const bool gatewayRead = Api(ambHpiIPv4GatewayGet(g_SessionId, index, &gateway)) == SA_OK;
  printf(_("IP Address & Mask: %s\n"), address.c_str());
  printf(_("Gateway:           %s\n"), gatewayRead ? TextOf(gateway).c_str() : _("unknown"));
  return 0;
}

// With only the interface the gateway is shown; a further word sets it. The DHCP state is read in
// both cases, so a failure there ends the display as well.
int CmdGw(int argc, char** argv) {
  SaHpiUint32T index = 0;
  if (!ResolveInterface(argc, argv, index)) return -1;
  SaHpiUint8T dhcp = 0;
  if (ApiFailed(ambHpiIPv4DHCPGet(g_SessionId, index, &dhcp), "ambHpiIPv4DHCPGet")) return -1;
  if (argc == 1) {
    SaHpiTextBufferT gateway{};
    if (ApiFailed(ambHpiIPv4GatewayGet(g_SessionId, index, &gateway), "ambHpiIPv4GatewayGet")) return -1;
    printf(_("Gateway: %s\n"), TextOf(gateway).c_str());
    return 0;
  }
  // The set call below passes 0 for DHCP, so going on would quietly turn DHCP off along with the
  // change of gateway.
  if (dhcp == 1) {
    PrintBadArgument(_("Illegal command: "), _("DHCP is used"));
    return -1;
  }
  // Address and gateway can only be written together, so the present address is read and sent back
  // unchanged beside the new gateway.
  SaHpiTextBufferT address{};
  if (ApiFailed(ambHpiIPv4AddressGet(g_SessionId, index, &address), "ambHpiIPv4AddressGet")) return -1;
  const SaHpiTextBufferT gateway = MakeTextBuffer(argv[1]);
  if (ApiFailed(ambHpiIPv4AddressSet(g_SessionId, index, 0, &address, &gateway), "ambHpiIPv4AddressSet")) return -1;
  printf(_("Gateway: %s\n"), argv[1]);
  return 0;
}

int ShowIp6(SaHpiUint32T index) {
  SaHpiUint8T autoconf = 0, dhcp6 = 0;
  if (ApiFailed(ambHpiIPv6AutoDHCPGet(g_SessionId, index, &autoconf, &dhcp6), "ambHpiIPv6AutoDHCPGet")) return -1;
  // Autoconfiguration is tested first: when both flags are set the line says Auto, and Static
  // needs both to be zero.
  printf(_("Addressing: %s\n"), autoconf != 0 ? "Auto" : dhcp6 != 0 ? "DHCP" : "Static");
  for (SaHpiUint32T k = 1;; ++k) {
    SaHpiTextBufferT address{};
    const SaErrorT rv = Api(ambHpiIPv6AddressPrefixGet(g_SessionId, index, k, &address));
    // Reached at k = 1 this means that there is no address; later it marks the end of the list.
    // The result is 0 either way.
    if (rv == kNotPresent) {
      if (k == 1) printf("%s", _("IPv6 address is not defined\n"));
      return 0;
    }
    if (rv != SA_OK) {
      PrintApiError("ambHpiIPv6AddressPrefixGet");
      return -1;
    }
    printf("%u: %s\n", static_cast<unsigned>(k), TextOf(address).c_str());
  }
}

int CmdIp6(int argc, char** argv) {
  SaHpiUint32T index = 0;
  if (!ResolveInterface(argc, argv, index)) return -1;
  // ResolveInterface has ensured at least one word, so a count of 1 means the interface alone and
  // asks for the display.
  if (argc == 1) return ShowIp6(index);
  // The two mode words are lower case only: "AUTO" is an address list.
  const std::string word = argv[1];
  if (word == "auto" || word == "dhcp") {
    // The flag sent is 1 for "dhcp" and 0 for "auto"; there is no further form, since other words
    // have to go down the address path.
    return ApiFailed(ambHpiIPv6AutoDHCPSet(g_SessionId, index, word == "dhcp" ? 1 : 0), "ambHpiIPv6AutoDHCPSet") ? -1
                                                                                                                  : 0;
  }
  // The whole address list must be one word of the command line, because the next word is taken as
  // the gateway. Without that word the gateway is sent as an empty text.
  const SaHpiTextBufferT addresses = MakeTextBuffer(word);
  const SaHpiTextBufferT gateway = MakeTextBuffer(argc > 2 ? argv[2] : "");
  return ApiFailed(ambHpiIPv6AddressesPrefixesGatewaySet(g_SessionId, index, &addresses, &gateway),
                   "ambHpiIPv6AddressesPrefixesGatewaySet")
             ? -1
             : 0;
}

int CmdGw6(int argc, char** argv) {
  SaHpiUint32T index = 0;
  if (!ResolveInterface(argc, argv, index)) return -1;
  if (argc == 1) {
    // IPv6 has no gateway call of its own here: the default gateway is the route whose destination
    // is "::/0". The search ends at the first such route, at the end of the routes or on an error.
    for (SaHpiUint32T k = 1;; ++k) {
      SaHpiTextBufferT destination{}, gateway{};
      const SaErrorT rv = Api(ambHpiIPv6RoutesGet(g_SessionId, index, k, &destination, &gateway));
      // Unlike in ShowRoutes, the end of the list means the same at any k: routes may exist, but
      // none of them is the default one.
      if (rv == kNotPresent) {
        printf("%s", _("Gateway not defined\n"));
        return 0;
      }
      if (rv != SA_OK) {
        PrintApiError("ambHpiIPv6RoutesGet");
        return -1;
      }
      if (TextOf(destination) == "::/0") {
        printf(_("Default Gateway: %s\n"), TextOf(gateway).c_str());
        return 0;
      }
    }
  }
  // The gateway is written in the same call as the address list, so the present list is read first
  // and sent back with it.
  SaHpiTextBufferT addresses{};
  const SaErrorT rv = Api(ambHpiIPv6AddressesPrefixesGet(g_SessionId, index, &addresses));
  if (rv != SA_OK) {
    printf(_("Failed to obtain the list of IPv6 addresses, error=%d\n"), static_cast<int>(rv));
    addresses = MakeTextBuffer("");
  }
  const SaHpiTextBufferT gateway = MakeTextBuffer(argv[1]);
  return ApiFailed(ambHpiIPv6AddressesPrefixesGatewaySet(g_SessionId, index, &addresses, &gateway),
                   "ambHpiIPv6AddressesPrefixesGatewaySet")
             ? -1
             : 0;
}

// Name service rows: the value with no word, the first word sets it.
int CmdHostname(int argc, char** argv) {
  // The set path returns at once, so the fully qualified name is printed only for a plain display.
  if (argc > 0) return SetText(kHostName, argv[0], true);
  // A failed read answers 1.
  if (ShowText(kHostName) != 0) return 1;
  SaHpiTextBufferT fqdn{};
  const SaErrorT rv = Api(ambHpiFQDNGet(g_SessionId, &fqdn));
  // A name the controller does not have is a normal answer and prints as "not available"; only
  // other errors end the command with 1.
  if (rv != SA_OK && rv != kNotPresent) {
    PrintApiError("ambHpiFQDNGet");
    return 1;
  }
  printf(_("Fully Qualified Domain Name: %s\n"), rv == SA_OK ? TextOf(fqdn).c_str() : _("not available"));
  return 0;
}

int CmdDomain(int argc, char** argv) { return argc > 0 ? SetText(kDomain, argv[0], true) : ShowText(kDomain); }

int CmdSearch(int argc, char** argv) {
  return argc > 0 ? SetText(kSearchPath, argv[0], true) : ShowText(kSearchPath);
}

int CmdDns4(int argc, char** argv) {
  if (argc > 0) return SetText(kDns4, argv[0], true);
  // The result of the display is dropped on purpose of the next line: a failed read prints its
  // message, yet the command answers 0.
  ShowText(kDns4);
  return 0;
}

// With a value this is the same as the dns4 command; without one it shows the host name, domain,
// search path and both DNS lists.
int CmdDns(int argc, char** argv) {
  if (argc > 0) return CmdDns4(argc, argv);
  ShowGeneralInformation();
  return 0;
}

int CmdDns6(int argc, char** argv) {
  if (argc > 0) return SetText(kDns6, argv[0], true);
  // As in CmdDns4 a failed display still answers 0, while a failed set answers -1.
  ShowDns6();
  return 0;
}

// The value means "prefer IPv6": "true" makes ShowDnsPreference print IPv6 and "false" makes it
// print IPv4.
int CmdDns6Pref(int argc, char** argv) {
  if (argc == 0) return ShowDnsPreference();
  const KeywordEntry* k = KeywordByKey(kBooleanKeywords, argv[0]);
  if (k == nullptr) {
    PrintBadArgument(_("expected 'true' or 'false' for the command"), "netconf dns6pref");
    return -1;
  }
  if (ApiFailed(ambHpiDNSPreferenceSet(g_SessionId, k->value), "ambHpiDNSPreferenceSet")) return -1;
  PrintSuccess();
  return 0;
}

// The reject lists: "clear" (any case) empties the list; a set prints
// nothing.
int RejectList(const TextSetting& setting, int argc, char** argv) {
  if (argc == 0) return ShowText(setting);
  // An empty text is how a list is emptied, so "clear" is turned into one and cannot itself be
  // stored as a server. Any other word goes unchanged to the controller as the complete new list.
  return SetText(setting, SameWord(argv[0], "clear") ? "" : argv[0], false);
}

int CmdDhcpReject(int argc, char** argv) { return RejectList(kDhcpReject, argc, argv); }
int CmdDhcp6Reject(int argc, char** argv) { return RejectList(kDhcp6Reject, argc, argv); }

// Some handlers stand under two words, such as "an" and "autoneg" or "search" and "search_path". A
// change to such a handler therefore shows under both.
const std::vector<CommandEntry> kNetconfCommands = {
    {"info", CmdInfo},
    {"ifaces", CmdList},
    {"list", CmdList},
    {"dns", CmdDns},
    {"dns4", CmdDns4},
    {"dns6", CmdDns6},
    {"dns6pref", CmdDns6Pref},
    {"show", CmdShow},
    {"mac", CmdMac},
    {"route", CmdRoute},
    {"mode", CmdMode},
    {"speed", CmdSpeed},
    {"an", CmdAutoneg},
    {"autoneg", CmdAutoneg},
    {"duplex", CmdDuplex},
    {"ip", CmdIp},
    {"gw", CmdGw},
    {"ip6", CmdIp6},
    {"gw6", CmdGw6},
    {"hostname", CmdHostname},
    {"domain", CmdDomain},
    {"search", CmdSearch},
    {"search_path", CmdSearch},
    {"dhcp_reject", CmdDhcpReject},
    {"dhcp6_reject", CmdDhcp6Reject},
    {"dhcpv6_reject", CmdDhcp6Reject},
    {"not_found", CmdNotFound},
};

}  // namespace

int CmdNetconf(int argc, char** argv) {
  // No subcommand at all acts like "info".
  if (argc == 0) return CmdInfo(0, argv);
  // The subcommand is dropped from the words handed on: for "netconf gw 1 ADDR" CmdGw gets a count
  // of 2, with "1" as argv[0] and ADDR as argv[1].
  return DispatchCommand(argv[0], kNetconfCommands, argc - 1, argv + 1);
}

}  // namespace ambcli
