// Network and service settings calls of the API client library.
#include <algorithm>
#include <cstring>

#include "client/amb_client.h"
#include "client/client_call.h"
#include "client/client_checks.h"
#include "common/hpi_validate.h"

// 352
SaErrorT ambHpiHostNameGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* HostName) {
  // The session is the sole input, so the name is not tied to an adapter. The return code of
  // ClientCall goes straight back and should be checked before HostName is used.
  return amb::ClientCall(352, {&SessionId}, {HostName});
}

// 353
SaErrorT ambHpiHostNameSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* HostName) {
  return amb::ClientCall(353, {&SessionId, HostName}, {});
}

// 354
SaErrorT ambHpiFQDNGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* FullyQualifiedDomainName) {
  return amb::ClientCall(354, {&SessionId}, {FullyQualifiedDomainName});
}

// 178
SaErrorT ambHpiAdapterNameGet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiTextBufferT* InterfaceName) {
  // Goes from index to name; ambHpiAdapterIndexGet does the reverse. The other adapter calls in
  // this group take the index, so a caller that knows just the name has to look up the index
  // first.
  return amb::ClientCall(178, {&SessionId, &AdapterIndex}, {InterfaceName});
}

// 398
SaErrorT ambHpiAdapterIndexGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* InterfaceName, SaHpiUint32T* AdapterIndex) {
  // The text is the input and the index the output, so InterfaceName is passed as it is and
  // AdapterIndex is a pointer to the caller's variable.
  return amb::ClientCall(398, {&SessionId, InterfaceName}, {AdapterIndex});
}

// 179
SaErrorT ambHpiMACAddressGet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiTextBufferT* MACAddress) {
  return amb::ClientCall(179, {&SessionId, &AdapterIndex}, {MACAddress});
}

// 180
SaErrorT ambHpiInterfaceModeAndSpeedGet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiUint8T* AutoNegotiation, SaHpiUint8T* Duplex, SaHpiInt16T* Speed) {
  // The tests are joined with &&, so the call is refused just when all three outputs are null.
  // Asking for Speed alone is valid: the first two conditions hold, the third does not, and the
  // function goes on.
  if (AutoNegotiation == nullptr && Duplex == nullptr && Speed == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // Missing outputs are decoded into locals and dropped.
  SaHpiUint8T autoneg = 0;
  SaHpiUint8T duplex = 0;
  SaHpiInt16T speed = 0;
  // The choice is made per output. With only Speed given, the list becomes &autoneg, &duplex,
  // Speed: still three entries in the same order, so the speed lands in its own slot.
  return amb::ClientCall(180, {&SessionId, &AdapterIndex},
                         {AutoNegotiation != nullptr ? AutoNegotiation : &autoneg, Duplex != nullptr ? Duplex : &duplex, Speed != nullptr ? Speed : &speed});
}

// 181
SaErrorT ambHpiInterfaceModeAndSpeedSet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiUint8T AutoNegotiation, SaHpiUint8T Duplex, SaHpiInt16T Speed) {
  // Unlike the matching get, nothing is optional: all three settings are plain values and are sent
  // together. To change the duplex mode alone, read the other two first and pass them back. Speed
  // is a signed 16-bit value, the two before it are single bytes.
  return amb::ClientCall(181, {&SessionId, &AdapterIndex, &AutoNegotiation, &Duplex, &Speed}, {});
}

// 182
SaErrorT ambHpiIPv4DHCPGet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiUint8T* DHCPOn) {
  return amb::ClientCall(182, {&SessionId, &AdapterIndex}, {DHCPOn});
}

// 183
SaErrorT ambHpiIPv4AddressGet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiTextBufferT* AddressWithPrefixLength) {
  // Address and prefix length share one text buffer, so a caller that needs them apart has to
  // split the text. The gateway is not included and has its own call, ambHpiIPv4GatewayGet.
  return amb::ClientCall(183, {&SessionId, &AdapterIndex}, {AddressWithPrefixLength});
}

// 184
SaErrorT ambHpiIPv4AddressSet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiUint8T DHCPOn, const SaHpiTextBufferT* AddressPrefix, const SaHpiTextBufferT* Gateway) {
  // An address may be left out just when DHCP is on. DHCPOn 0 with a null address is refused here,
  // DHCPOn 1 with a null address goes on, and any nonzero DHCPOn counts as on.
  if (DHCPOn == 0 && AddressPrefix == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // The gateway is required even with DHCP on, and its buffer must be marked as plain text. The
  // null test has to come first, since the second half reads through the pointer. Length and
  // content are not looked at here.
  if (Gateway == nullptr || Gateway->DataType != SAHPI_TL_TYPE_TEXT) return SA_ERR_HPI_INVALID_PARAMS;
  // With DHCP on and no address an empty text goes in its place.
  SaHpiTextBufferT empty;
  // Clearing the whole structure sets the length to 0 and wipes the data bytes, so no leftover
  // stack content can end up in the request.
  std::memset(&empty, 0, sizeof empty);
  // The type and language are set after the clearing, which would otherwise wipe them. The
  // substitute is thus marked as text, the same type that is demanded of Gateway.
  empty.DataType = SAHPI_TL_TYPE_TEXT;
  empty.Language = SAHPI_LANG_ENGLISH;
  // An address the caller did supply is sent even with DHCP on; the empty text replaces a null
  // pointer only. The buffer is a local variable, so it has to stay in scope until ClientCall
  // returns.
  return amb::ClientCall(184, {&SessionId, &AdapterIndex, &DHCPOn, AddressPrefix != nullptr ? AddressPrefix : &empty, Gateway}, {});
}

// 185
SaErrorT ambHpiIPv4GatewayGet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiTextBufferT* Gateway) {
  // Reading is split in two while writing is not: ambHpiIPv4AddressSet takes address and gateway
  // together. To change just the gateway, fetch the DHCP flag and the address first and send them
  // along.
  return amb::ClientCall(185, {&SessionId, &AdapterIndex}, {Gateway});
}

// 186
SaErrorT ambHpiIPv4DNSServersGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* ServerList) {
  return amb::ClientCall(186, {&SessionId}, {ServerList});
}

// 187
SaErrorT ambHpiIPv4DNSServersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* ServerList) {
  // The servers travel as one text and there is no input for a single entry. To add one server,
  // read the list, extend the text and send all of it. No AdapterIndex is involved, so the list is
  // not per adapter.
  return amb::ClientCall(187, {&SessionId, ServerList}, {});
}

// 401
SaErrorT ambHpiIPv6AutoDHCPGet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiUint8T* AutoconfigurationOn, SaHpiUint8T* DHCPv6On) {
  // Two separate flags are returned here, while ambHpiIPv6AutoDHCPSet accepts one byte for both.
  return amb::ClientCall(401, {&SessionId, &AdapterIndex}, {AutoconfigurationOn, DHCPv6On});
}

// 402
SaErrorT ambHpiIPv6AutoDHCPSet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiUint8T DHCPv6OrAutoconfiguration) {
  // One byte covers autoconfiguration and DHCPv6 together, so the pair read by
  // ambHpiIPv6AutoDHCPGet cannot be passed back as it is.
  return amb::ClientCall(402, {&SessionId, &AdapterIndex, &DHCPv6OrAutoconfiguration}, {});
}

// 188
SaErrorT ambHpiIPv6AddressPrefixGet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiUint32T AddressNumber, SaHpiTextBufferT* AddressWithPrefixLength) {
  // AddressNumber picks one address of the adapter. ambHpiIPv6AddressesPrefixesGet leaves that
  // input out and returns the list in one text.
  return amb::ClientCall(188, {&SessionId, &AdapterIndex, &AddressNumber}, {AddressWithPrefixLength});
}

// 189
SaErrorT ambHpiIPv6AddressesPrefixesGet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiTextBufferT* AddressList) {
  return amb::ClientCall(189, {&SessionId, &AdapterIndex}, {AddressList});
}

// 190
SaErrorT ambHpiIPv6AddressesPrefixesGatewaySet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, const SaHpiTextBufferT* AddressList, const SaHpiTextBufferT* Gateway) {
  // Address list and gateway go out in one call, so changing either means supplying both. No test
  // or substitute is applied to the two texts here, in contrast to ambHpiIPv4AddressSet.
  return amb::ClientCall(190, {&SessionId, &AdapterIndex, AddressList, Gateway}, {});
}

// 191
SaErrorT ambHpiIPv6RoutesGet(SaHpiSessionIdT SessionId, SaHpiUint32T AdapterIndex, SaHpiUint32T RouteNumber, SaHpiTextBufferT* DestinationWithPrefixLength, SaHpiTextBufferT* Gateway) {
  // Routes are read one at a time, selected by RouteNumber within the adapter. Destination and
  // gateway are separate texts, with the prefix length inside the first.
  return amb::ClientCall(191, {&SessionId, &AdapterIndex, &RouteNumber}, {DestinationWithPrefixLength, Gateway});
}

// 192
SaErrorT ambHpiIPv6DNSServersGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* ServerList) {
  return amb::ClientCall(192, {&SessionId}, {ServerList});
}

// 193
SaErrorT ambHpiIPv6DNSServersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* ServerList) {
  return amb::ClientCall(193, {&SessionId, ServerList}, {});
}

// 194
SaErrorT ambHpiDNSPreferenceGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Preference) {
  return amb::ClientCall(194, {&SessionId}, {Preference});
}

// 195
SaErrorT ambHpiDNSPreferenceSet(SaHpiSessionIdT SessionId, SaHpiUint8T Preference) {
  // Preference is a by-value byte, so its address is sent; the get above passes the caller's
  // pointer directly. The value is not range checked here.
  return amb::ClientCall(195, {&SessionId, &Preference}, {});
}

// 355
SaErrorT ambHpiDefaultDomainGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Domain) {
  return amb::ClientCall(355, {&SessionId}, {Domain});
}

// 356
SaErrorT ambHpiDefaultDomainSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Domain) {
  return amb::ClientCall(356, {&SessionId, Domain}, {});
}

// 357
SaErrorT ambHpiDomainSearchPathGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* SearchPath) {
  return amb::ClientCall(357, {&SessionId}, {SearchPath});
}

// 358
SaErrorT ambHpiDomainSearchPathSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* SearchPath) {
  return amb::ClientCall(358, {&SessionId, SearchPath}, {});
}

// 196
SaErrorT ambHpiHTTPPortGet(SaHpiSessionIdT SessionId, SaHpiUint16T* Port) {
  return amb::ClientCall(196, {&SessionId}, {Port});
}

// 197
SaErrorT ambHpiHTTPPortSet(SaHpiSessionIdT SessionId, SaHpiUint16T Port) {
  // The type limits Port to 0 through 65535, and no further test is made here, so 0 is passed on
  // like any other number.
  return amb::ClientCall(197, {&SessionId, &Port}, {});
}

// 198
SaErrorT ambHpiHTTPSPortGet(SaHpiSessionIdT SessionId, SaHpiUint16T* Port) {
  return amb::ClientCall(198, {&SessionId}, {Port});
}

// 199
SaErrorT ambHpiHTTPSPortSet(SaHpiSessionIdT SessionId, SaHpiUint16T Port) {
  return amb::ClientCall(199, {&SessionId, &Port}, {});
}

// 200
SaErrorT ambHpiTelnetEnableAndPortGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Enabled, SaHpiUint16T* Port) {
  return amb::ClientCall(200, {&SessionId}, {Enabled, Port});
}

// 201
SaErrorT ambHpiTelnetEnableAndPortSet(SaHpiSessionIdT SessionId, SaHpiUint8T Enabled, SaHpiUint16T Port) {
  // Flag and port are sent together. Switching the service off while keeping its port takes two
  // steps: the get returns, say, 1 and 23, and the set then sends 0 and 23.
  return amb::ClientCall(201, {&SessionId, &Enabled, &Port}, {});
}

// 202
SaErrorT ambHpiSSHEnableAndPortGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Enabled, SaHpiUint16T* Port) {
  return amb::ClientCall(202, {&SessionId}, {Enabled, Port});
}

// 203
SaErrorT ambHpiSSHEnableAndPortSet(SaHpiSessionIdT SessionId, SaHpiUint8T Enabled, SaHpiUint16T Port) {
  // Uses the same flag-then-port order as the Telnet pair, so call number 203 instead of 201 is
  // all that selects SSH.
  return amb::ClientCall(203, {&SessionId, &Enabled, &Port}, {});
}

// 204
SaErrorT ambHpiSSHAuthMethodGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Method) {
  return amb::ClientCall(204, {&SessionId}, {Method});
}

// 205
SaErrorT ambHpiSSHAuthMethodSet(SaHpiSessionIdT SessionId, SaHpiUint8T Method) {
  return amb::ClientCall(205, {&SessionId, &Method}, {});
}

// 206
SaErrorT ambHpiSMTPOwnAddressGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* SenderAddress) {
  return amb::ClientCall(206, {&SessionId}, {SenderAddress});
}

// 207
SaErrorT ambHpiSMTPOwnAddressSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* SenderAddress) {
  return amb::ClientCall(207, {&SessionId, SenderAddress}, {});
}

// 208
SaErrorT ambHpiSMTPServerGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Server) {
  return amb::ClientCall(208, {&SessionId}, {Server});
}

// 209
SaErrorT ambHpiSMTPServerSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Server) {
  return amb::ClientCall(209, {&SessionId, Server}, {});
}

// 210
SaErrorT ambHpiSMTPDefaultRecipientsGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Recipients) {
  return amb::ClientCall(210, {&SessionId}, {Recipients});
}

// 211
SaErrorT ambHpiSMTPDefaultRecipientsSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Recipients) {
  // The recipients form one text, so this sends the full set of defaults and not an addition to
  // it.
  return amb::ClientCall(211, {&SessionId, Recipients}, {});
}

// 212
SaErrorT ambHpiSNMPEnablesGet(SaHpiSessionIdT SessionId, SaHpiUint8T* SNMPServiceEnabled, SaHpiUint8T* SNMPv1V2cEnabled) {
  // The service flag is mandatory, whereas the v1/v2c flag may be null. This test covers the first
  // one alone.
  if (SNMPServiceEnabled == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // Stands in for the optional second output so that the output list keeps its two entries; its
  // value is dropped on return.
  SaHpiUint8T v1v2c = 0;
  return amb::ClientCall(212, {&SessionId}, {SNMPServiceEnabled, SNMPv1V2cEnabled != nullptr ? SNMPv1V2cEnabled : &v1v2c});
}

// 213
SaErrorT ambHpiSNMPEnablesSet(SaHpiSessionIdT SessionId, SaHpiUint8T SNMPServiceEnabled, SaHpiUint8T SNMPv1V2cEnabled) {
  // Both flags are always sent. A caller that skipped the second flag in the get has no current
  // value for it and should read it before changing the first.
  return amb::ClientCall(213, {&SessionId, &SNMPServiceEnabled, &SNMPv1V2cEnabled}, {});
}

// 214
SaErrorT ambHpiSNMPReadCommunityGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Community) {
  return amb::ClientCall(214, {&SessionId}, {Community});
}

// 215
SaErrorT ambHpiSNMPReadCommunitySet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Community) {
  return amb::ClientCall(215, {&SessionId, Community}, {});
}

// 216
SaErrorT ambHpiSNMPWriteCommunityGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Community) {
  return amb::ClientCall(216, {&SessionId}, {Community});
}

// 217
SaErrorT ambHpiSNMPWriteCommunitySet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Community) {
  // The write community is handled apart from the read community: 216 and 217 here, 214 and 215
  // there. Setting one sends nothing about the other.
  return amb::ClientCall(217, {&SessionId, Community}, {});
}

// 218
SaErrorT ambHpiSNMPSysNameGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* SysName) {
  return amb::ClientCall(218, {&SessionId}, {SysName});
}

// 219
SaErrorT ambHpiSNMPSysNameSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* SysName) {
  return amb::ClientCall(219, {&SessionId, SysName}, {});
}

// 220
SaErrorT ambHpiSNMPSysContactGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* SysContact) {
  return amb::ClientCall(220, {&SessionId}, {SysContact});
}

// 221
SaErrorT ambHpiSNMPSysContactSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* SysContact) {
  return amb::ClientCall(221, {&SessionId, SysContact}, {});
}

// 222
SaErrorT ambHpiSNMPSysLocationGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* SysLocation) {
  return amb::ClientCall(222, {&SessionId}, {SysLocation});
}

// 223
SaErrorT ambHpiSNMPSysLocationSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* SysLocation) {
  return amb::ClientCall(223, {&SessionId, SysLocation}, {});
}

// 224
SaErrorT ambHpiSNMPTrapDestinationGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* Destinations) {
  return amb::ClientCall(224, {&SessionId}, {Destinations});
}

// 225
SaErrorT ambHpiSNMPTrapDestinationSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* Destinations) {
  // All destinations share one text buffer, so the combined text must fit into a single
  // SaHpiTextBufferT.
  return amb::ClientCall(225, {&SessionId, Destinations}, {});
}

// 226
SaErrorT ambHpiSNMPTrapV2EnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Enabled) {
  return amb::ClientCall(226, {&SessionId}, {Enabled});
}

// 227
SaErrorT ambHpiSNMPTrapV2EnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T Enabled) {
  return amb::ClientCall(227, {&SessionId, &Enabled}, {});
}

// 228
SaErrorT ambHpiNTPEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Enabled) {
  return amb::ClientCall(228, {&SessionId}, {Enabled});
}

// 229
SaErrorT ambHpiNTPEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T Enabled) {
  return amb::ClientCall(229, {&SessionId, &Enabled}, {});
}

// 230
SaErrorT ambHpiNTPFromDHCPEnableGet(SaHpiSessionIdT SessionId, SaHpiUint8T* Enabled) {
  return amb::ClientCall(230, {&SessionId}, {Enabled});
}

// 231
SaErrorT ambHpiNTPFromDHCPEnableSet(SaHpiSessionIdT SessionId, SaHpiUint8T Enabled) {
  // This is a separate switch from ambHpiNTPEnableSet; neither call sends the other's flag.
  return amb::ClientCall(231, {&SessionId, &Enabled}, {});
}

// 232
SaErrorT ambHpiNTPServersGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* PrimaryServer, SaHpiTextBufferT* SecondaryServer) {
  // Primary and secondary have the same type, so their position in the list is what tells them
  // apart.
  return amb::ClientCall(232, {&SessionId}, {PrimaryServer, SecondaryServer});
}

// 233
SaErrorT ambHpiNTPServersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* PrimaryServer, const SaHpiTextBufferT* SecondaryServer, SaHpiUint8T Override) {
  // Override follows the two server texts and exists in this direction only: ambHpiNTPServersGet
  // has no output for it, so a caller cannot read it back there.
  return amb::ClientCall(233, {&SessionId, PrimaryServer, SecondaryServer, &Override}, {});
}

// 374
SaErrorT ambHpiIPv4DHCPRejectedServersGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* ServerList) {
  return amb::ClientCall(374, {&SessionId}, {ServerList});
}

// 375
SaErrorT ambHpiIPv4DHCPRejectedServersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* ServerList) {
  // IPv4 and IPv6 keep separate rejected lists with their own call numbers, 375 here and 377 for
  // IPv6. Neither takes an AdapterIndex.
  return amb::ClientCall(375, {&SessionId, ServerList}, {});
}

// 376
SaErrorT ambHpiIPv6DHCPRejectedServersGet(SaHpiSessionIdT SessionId, SaHpiTextBufferT* ServerList) {
  return amb::ClientCall(376, {&SessionId}, {ServerList});
}

// 377
SaErrorT ambHpiIPv6DHCPRejectedServersSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* ServerList) {
  return amb::ClientCall(377, {&SessionId, ServerList}, {});
}
