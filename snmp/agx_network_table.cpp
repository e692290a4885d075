// "Device network config table": one row per network adapter, index = the
// adapter number from 1.
#include "client/amb_client.h"
#include "snmp/agx_objects.h"

namespace {

SaErrorT Number(SaHpiSessionIdT, const AgxRow& row, AgxValue& out) {
  out = row.index;
  return SA_OK;
}

// Turns a client call taking session, adapter number and text buffer into a column getter.
template <SaErrorT (*Call)(SaHpiSessionIdT, SaHpiUint32T, SaHpiTextBufferT*)>
constexpr AgxGetter Text = AgxIndexGetter<SaHpiTextBufferT, Call>;

// The call answers both IPv6 flags; autoconfiguration has no column here and is dropped.
SaErrorT Dhcp6(SaHpiSessionIdT session, const AgxRow& row, AgxValue& out) {
  SaHpiUint8T autoconfiguration = 0, dhcp = 0;
  const SaErrorT rv = ambHpiIPv6AutoDHCPGet(session, row.index, &autoconfiguration, &dhcp);
  if (rv == SA_OK) out = dhcp;
  return rv;
}

// A new IPv4 address or gateway (the other one null): the DHCP flag and the
// other one as they are now, read just before.
SaErrorT SetIpv4(SaHpiSessionIdT session, uint32_t adapter, const SaHpiTextBufferT* address,
                 const SaHpiTextBufferT* gateway) {
  // The client call at the end writes flag, address and gateway together, so the two that stay
  // must be read first. A failed read returns before the write, so an empty buffer is not sent in
  // their place.
  SaHpiUint8T dhcp = 0;
  SaHpiTextBufferT current{};
  SaErrorT rv = ambHpiIPv4DHCPGet(session, adapter, &dhcp);
  if (rv == SA_OK)
    rv = address != nullptr ? ambHpiIPv4GatewayGet(session, adapter, &current)
                            : ambHpiIPv4AddressGet(session, adapter, &current);
  if (rv != SA_OK) return rv;
  // Exactly one pointer must be set, since current holds the other value: a new gateway for
  // adapter 2 comes with a null address, so current holds that adapter's address and goes back
  // beside the new gateway.
  return ambHpiIPv4AddressSet(session, adapter, dhcp, address != nullptr ? address : &current,
                              gateway != nullptr ? gateway : &current);
}

SaErrorT SetAddress(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  return SetIpv4(session, row.index, &std::get<SaHpiTextBufferT>(value), nullptr);
}

SaErrorT SetGateway(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  return SetIpv4(session, row.index, nullptr, &std::get<SaHpiTextBufferT>(value));
}

SaErrorT SetIpv6(SaHpiSessionIdT session, const AgxRow& row, const AgxValue& value) {
  SaHpiTextBufferT gateway{};
  // Zero initialization leaves DataType at 0, which HPI defines as Unicode, so type and language
  // are set by hand.
  gateway.DataType = SAHPI_TL_TYPE_TEXT;
  gateway.Language = SAHPI_LANG_ENGLISH;
  return ambHpiIPv6AddressesPrefixesGatewaySet(session, row.index, &std::get<SaHpiTextBufferT>(value), &gateway);
}

// Position gives the column number: SetAddress in entry 4 serves column 5.
constexpr AgxColumn kColumns[] = {
    {kAgxUnsigned, Number, AgxReadOnlySet},
    {kAgxText, Text<ambHpiAdapterNameGet>, nullptr},
    {kAgxText, Text<ambHpiMACAddressGet>, nullptr},
    {kAgxTruth, AgxIndexGetter<SaHpiUint8T, ambHpiIPv4DHCPGet>, AgxReadOnlySet},
    {kAgxText, Text<ambHpiIPv4AddressGet>, SetAddress},
    {kAgxText, Text<ambHpiIPv4GatewayGet>, SetGateway},
    {kAgxTruth, Dhcp6, AgxReadOnlySet},
    {kAgxText, Text<ambHpiIPv6AddressesPrefixesGet>, SetIpv6},
};

}  // namespace

std::span<const AgxColumn> AgxNetworkColumns() { return kColumns; }
