// BVLL messages, the BBMD's tables and foreign-device registration.
#include "bacnet/stack/bvlc.h"

#include <algorithm>
#include <cstring>

#include "common/eal_log.h"

namespace {

// Implements the BVLL layer on top of the B/IP socket. Received datagrams go through bvlc_handler,
// which answers table and registration requests, repeats broadcasts to the peers, foreign devices
// or subnet that still need them, and hands back the bare NPDU with its origin. bvlc_send_pdu
// wraps outgoing NPDUs and picks the route for broadcasts. Both directions share these globals
// without a lock, so calls must not overlap. A non-empty g_bdt is what makes the device a BBMD,
// and foreign registrations expire only as bvlc_maintenance_timer is called.
std::vector<BVLC_BDT_ENTRY> g_bdt;
std::vector<BVLC_FDT_ENTRY> g_fdt;
bool g_global_set = false;
BIP_ADDRESS g_global;
bool g_foreign = false;
BIP_ADDRESS g_bbmd;
uint16_t g_bbmd_ttl = 0;

constexpr uint32_t kAllOnes = 0xFFFFFFFF;

bool IsBbmd() { return !g_bdt.empty(); }

// The origin written into forwarded copies of the device's own broadcasts: the global address if
// one was set, since peers and foreign devices reply to the origin, otherwise the interface
// address.
BIP_ADDRESS GlobalAddress() { return g_global_set ? g_global : bip_my_address(); }

// The device's own datagrams come back to it as broadcasts, directly or
// forwarded by a peer BBMD.
bool IsOwn(const BIP_ADDRESS& address) {
  return bip_address_same(address, bip_my_address()) || (g_global_set && bip_address_same(address, g_global));
}

void SendMessage(const BIP_ADDRESS& dest, const BacnetWriter& w, const uint8_t* buffer) {
  // A writer that has failed sends nothing, so a message that did not fit is not sent in part. The
  // send's own result is dropped, as UDP gives no delivery promise anyway.
  if (w.ok()) bip_send_mpdu(dest, buffer, w.length());
}

void SendResult(const BIP_ADDRESS& dest, uint16_t code) {
  uint8_t buffer[BVLC_HEADER_LEN + 2];
  BacnetWriter w(buffer, sizeof buffer);
  bvlc_encode_result(w, code);
  SendMessage(dest, w, buffer);
}

void SendForwarded(const BIP_ADDRESS& dest, const BIP_ADDRESS& origin, const uint8_t* npdu, size_t len) {
  uint8_t buffer[BVLC_HEADER_LEN + BIP_ADDRESS_LEN + MAX_PDU];
  BacnetWriter w(buffer, sizeof buffer);
  bvlc_encode_forwarded_npdu(w, origin, npdu, len);
  SendMessage(dest, w, buffer);
}

bool IsSelfEntry(const BVLC_BDT_ENTRY& entry) { return IsOwn(entry.address); }

// A peer's mask of all ones means a unicast to it; any other, a directed
// broadcast to its subnet.
BIP_ADDRESS PeerDestination(const BVLC_BDT_ENTRY& entry) {
  return BIP_ADDRESS{entry.address.ip | ~entry.mask, entry.address.port};
}

void ForwardToPeers(const BIP_ADDRESS& origin, const uint8_t* npdu, size_t len) {
  for (const BVLC_BDT_ENTRY& entry : g_bdt) {
    // The table may list this device as well; without the skip it would send each forward to
    // itself.
    if (!IsSelfEntry(entry)) SendForwarded(PeerDestination(entry), origin, npdu, len);
  }
}

void ForwardToForeignDevices(const BIP_ADDRESS& origin, const uint8_t* npdu, size_t len, const BIP_ADDRESS* except) {
  for (const BVLC_FDT_ENTRY& entry : g_fdt) {
    if (!except || !bip_address_same(entry.address, *except)) SendForwarded(entry.address, origin, npdu, len);
  }
}

// The pointer refers into g_bdt and holds only until the table is next changed. Address and port
// must both match, and the device's own entry does not count as a peer.
const BVLC_BDT_ENTRY* FindPeer(const BIP_ADDRESS& address) {
  for (const BVLC_BDT_ENTRY& entry : g_bdt) {
    if (bip_address_same(entry.address, address) && !IsSelfEntry(entry)) return &entry;
  }
  return nullptr;
}

std::vector<BVLC_FDT_ENTRY>::iterator FindForeign(const BIP_ADDRESS& address) {
  return std::find_if(g_fdt.begin(), g_fdt.end(),
                      [&](const BVLC_FDT_ENTRY& e) { return bip_address_same(e.address, address); });
}

void RegisterForeign(const BIP_ADDRESS& sender, uint16_t ttl) {
  auto entry = FindForeign(sender);
  if (entry == g_fdt.end()) {
    // The size limit applies to new entries only, so a device already in the table can renew its
    // registration while the table is full.
    if (!IsBbmd() || g_fdt.size() >= BVLC_FDT_MAX) return SendResult(sender, BVLC_RESULT_REGISTER_FOREIGN_DEVICE_NAK);
    entry = g_fdt.insert(g_fdt.end(), BVLC_FDT_ENTRY{sender, 0, 0});
  }
  entry->ttl = ttl;
  // Added in 32 bits because a ttl near 65535 plus the grace period would wrap in 16. A renewal
  // restarts the full time.
  entry->remaining = static_cast<uint32_t>(ttl) + BVLC_FDT_GRACE_SECONDS;
  SendResult(sender, BVLC_RESULT_SUCCESSFUL_COMPLETION);
}

void DeleteForeign(const BIP_ADDRESS& sender, const uint8_t* body) {
  const auto entry = FindForeign(bip_address_decode(body));
  if (!IsBbmd() || entry == g_fdt.end()) return SendResult(sender, BVLC_RESULT_DELETE_FOREIGN_DEVICE_TABLE_ENTRY_NAK);
  g_fdt.erase(entry);
  SendResult(sender, BVLC_RESULT_SUCCESSFUL_COMPLETION);
}

// Answers a read of a table: its entries, each a B/IP address and four
// octets that `put_rest` writes, or the NAK when the device is no BBMD.
template <typename Entry, typename PutRest>
void SendTable(const BIP_ADDRESS& sender, uint8_t ack, uint16_t nak, const std::vector<Entry>& table,
               PutRest put_rest) {
  if (!IsBbmd()) return SendResult(sender, nak);
  constexpr size_t kEntryLen = BIP_ADDRESS_LEN + 4;
  // Room for the larger of the two tables. It suffices because bvlc_set_bdt cuts the BDT to its
  // maximum and RegisterForeign stops adding at the FDT's.
  uint8_t buffer[BVLC_HEADER_LEN + std::max(BVLC_BDT_MAX, BVLC_FDT_MAX) * kEntryLen];
  BacnetWriter w(buffer, sizeof buffer);
  w.Put(BVLL_TYPE_BACNET_IP);
  w.Put(ack);
  // The length field counts the header too. Each entry takes 10 octets, so three entries give the
  // header plus 30, and an empty foreign-device table is answered with a header alone.
  w.PutU16(static_cast<uint16_t>(BVLC_HEADER_LEN + table.size() * kEntryLen));
  for (const Entry& entry : table) {
    uint8_t address[BIP_ADDRESS_LEN];
    bip_address_encode(entry.address, address);
    w.Put(address, sizeof address);
    put_rest(w, entry);
  }
  SendMessage(sender, w, buffer);
}

void ReadBdt(const BIP_ADDRESS& sender) {
  SendTable(sender, BVLC_READ_BROADCAST_DIST_TABLE_ACK, BVLC_RESULT_READ_BROADCAST_DISTRIBUTION_TABLE_NAK, g_bdt,
            [](BacnetWriter& w, const BVLC_BDT_ENTRY& entry) { w.PutU32(entry.mask); });
}

void ReadFdt(const BIP_ADDRESS& sender) {
  SendTable(sender, BVLC_READ_FOREIGN_DEVICE_TABLE_ACK, BVLC_RESULT_READ_FOREIGN_DEVICE_TABLE_NAK, g_fdt,
            [](BacnetWriter& w, const BVLC_FDT_ENTRY& entry) {
              w.PutU16(entry.ttl);
              // The time left includes the grace period and can exceed the 16-bit field, so it is
              // capped at 65535 instead of wrapping to a small number.
              w.PutU16(static_cast<uint16_t>(std::min<uint32_t>(entry.remaining, 0xFFFF)));
            });
}

void NoteResult(const BIP_ADDRESS& sender, const uint8_t* body) {
  // Results count only when they come from the BBMD this device registers with. They are logged
  // and change no state, so a refusal does not stop later registrations.
  if (!g_foreign || !bip_address_same(sender, g_bbmd)) return;
  const uint16_t code = static_cast<uint16_t>(body[0] << 8 | body[1]);
  if (code == BVLC_RESULT_SUCCESSFUL_COMPLETION) {
    eal_log(EAL_ZONE_VERBOSE, "BACnet/IP: registered as a foreign device with %s\n", bip_address_text(sender).c_str());
  } else if (code == BVLC_RESULT_REGISTER_FOREIGN_DEVICE_NAK) {
    eal_log(EAL_ZONE_ERROR, "BACnet/IP: BBMD %s refused the foreign-device registration\n",
            bip_address_text(sender).c_str());
  }
}

size_t PassUp(const BIP_ADDRESS& origin, const uint8_t* npdu, size_t len, BACNET_ADDRESS* src, uint8_t* out,
              size_t capacity) {
  // A return of 0 means there is nothing for the caller, and src and out are then untouched. On
  // success src names the origin, which for a forwarded NPDU is the node that first sent it and
  // not the BBMD that delivered it.
  if (len == 0 || len > capacity) return 0;
  memcpy(out, npdu, len);
  bip_address_to_mac(origin, src);
  return len;
}

}  // namespace

void bvlc_encode_result(BacnetWriter& w, uint16_t result_code) {
  w.Put(BVLL_TYPE_BACNET_IP);
  w.Put(BVLC_RESULT);
  w.PutU16(BVLC_HEADER_LEN + 2);
  w.PutU16(result_code);
}

void bvlc_encode_register_foreign_device(BacnetWriter& w, uint16_t ttl_seconds) {
  w.Put(BVLL_TYPE_BACNET_IP);
  w.Put(BVLC_REGISTER_FOREIGN_DEVICE);
  w.PutU16(BVLC_HEADER_LEN + 2);
  w.PutU16(ttl_seconds);
}

void bvlc_encode_npdu(BacnetWriter& w, uint8_t function, const uint8_t* npdu, size_t npdu_len) {
  // Refusing an oversized NPDU here keeps the cast of the length to 16 bits exact, and the failed
  // writer keeps callers from sending.
  if (npdu_len > MAX_PDU) return w.Fail();
  w.Put(BVLL_TYPE_BACNET_IP);
  w.Put(function);
  w.PutU16(static_cast<uint16_t>(BVLC_HEADER_LEN + npdu_len));
  w.Put(npdu, npdu_len);
}

void bvlc_encode_forwarded_npdu(BacnetWriter& w, const BIP_ADDRESS& origin, const uint8_t* npdu, size_t npdu_len) {
  if (npdu_len > MAX_PDU) return w.Fail();
  uint8_t address[BIP_ADDRESS_LEN];
  bip_address_encode(origin, address);
  w.Put(BVLL_TYPE_BACNET_IP);
  w.Put(BVLC_FORWARDED_NPDU);
  w.PutU16(static_cast<uint16_t>(BVLC_HEADER_LEN + BIP_ADDRESS_LEN + npdu_len));
  w.Put(address, sizeof address);
  w.Put(npdu, npdu_len);
}

int bvlc_decode_header(const uint8_t* mpdu, size_t len) {
  if (len < BVLC_HEADER_LEN || mpdu[0] != BVLL_TYPE_BACNET_IP) return -1;
  const size_t length = static_cast<size_t>(mpdu[2] << 8 | mpdu[3]);
  // The length field has to equal the datagram's size, so both truncated messages and trailing
  // octets are refused. Octets 0x04 0xD2 read as 1234, for example.
  if (length != len) return -1;
  return mpdu[1];
}

void bvlc_reset() {
  g_bdt.clear();
  g_fdt.clear();
  g_global_set = false;
  g_global = BIP_ADDRESS{};
  g_foreign = false;
  g_bbmd = BIP_ADDRESS{};
  g_bbmd_ttl = 0;
}

void bvlc_set_bdt(const std::vector<BVLC_BDT_ENTRY>& bdt) {
  // Entries beyond the maximum are dropped without notice. SendTable's buffer relies on this
  // limit.
  g_bdt.assign(bdt.begin(), bdt.begin() + static_cast<std::ptrdiff_t>(std::min(bdt.size(), BVLC_BDT_MAX)));
}

const std::vector<BVLC_BDT_ENTRY>& bvlc_bdt() { return g_bdt; }
const std::vector<BVLC_FDT_ENTRY>& bvlc_fdt() { return g_fdt; }

void bvlc_set_global_address(const BIP_ADDRESS& address) {
  g_global = address;
  g_global_set = true;
}

// Only stores the settings. The request itself goes out with bvlc_register_with_bbmd, which has to
// be called again before the registration runs out at the BBMD.
void bvlc_set_foreign_bbmd(const BIP_ADDRESS& bbmd, uint16_t ttl_seconds) {
  g_bbmd = bbmd;
  g_bbmd_ttl = ttl_seconds;
  g_foreign = true;
}

bool bvlc_register_with_bbmd() {
  if (!g_foreign) return false;
  uint8_t buffer[BVLC_HEADER_LEN + 2];
  BacnetWriter w(buffer, sizeof buffer);
  bvlc_encode_register_foreign_device(w, g_bbmd_ttl);
  // True means only that the request was handed to the socket; the BBMD's answer arrives later
  // through bvlc_handler and NoteResult.
  return bip_send_mpdu(g_bbmd, buffer, w.length()) > 0;
}

size_t bvlc_handler(const BIP_ADDRESS& sender, const uint8_t* mpdu, size_t len, BACNET_ADDRESS* src, uint8_t* npdu,
                    size_t npdu_capacity) {
  // Has to come before any forwarding: a BBMD that hears its own broadcast would otherwise
  // distribute it a second time.
  if (IsOwn(sender)) return 0;
  const int function = bvlc_decode_header(mpdu, len);
  if (function < 0) return 0;
  const uint8_t* body = mpdu + BVLC_HEADER_LEN;
  const size_t body_len = len - BVLC_HEADER_LEN;
  const bool carries_npdu = function == BVLC_ORIGINAL_UNICAST_NPDU || function == BVLC_ORIGINAL_BROADCAST_NPDU ||
                            function == BVLC_DISTRIBUTE_BROADCAST_TO_NETWORK;
  // Only a registered foreign device of this BBMD may ask it to
  // distribute a broadcast: anyone else, with an NPDU or without, gets the
  // NAK.
  if (function == BVLC_DISTRIBUTE_BROADCAST_TO_NETWORK && (!IsBbmd() || FindForeign(sender) == g_fdt.end())) {
    SendResult(sender, BVLC_RESULT_DISTRIBUTE_BROADCAST_TO_NETWORK_NAK);
    return 0;
  }
  // Nothing to pass up, nor to pass on.
  if (carries_npdu && body_len == 0) return 0;
  switch (function) {
    case BVLC_RESULT:
      // Body lengths are checked in this switch because NoteResult, RegisterForeign's arguments
      // and DeleteForeign read fixed octets without a check of their own.
      if (body_len == 2) NoteResult(sender, body);
      return 0;
    case BVLC_WRITE_BROADCAST_DISTRIBUTION_TABLE:
      // The table is set through bvlc_set_bdt alone, so a write over the network gets the NAK
      // whether or not the device is a BBMD.
      SendResult(sender, BVLC_RESULT_WRITE_BROADCAST_DISTRIBUTION_TABLE_NAK);
      return 0;
    case BVLC_READ_BROADCAST_DIST_TABLE:
      if (body_len == 0) ReadBdt(sender);
      return 0;
    case BVLC_READ_FOREIGN_DEVICE_TABLE:
      if (body_len == 0) ReadFdt(sender);
      return 0;
    case BVLC_REGISTER_FOREIGN_DEVICE:
      if (body_len == 2) RegisterForeign(sender, static_cast<uint16_t>(body[0] << 8 | body[1]));
      return 0;
    case BVLC_DELETE_FOREIGN_DEVICE_TABLE_ENTRY:
      if (body_len == BIP_ADDRESS_LEN) DeleteForeign(sender, body);
      return 0;
    case BVLC_FORWARDED_NPDU: {
      if (body_len <= BIP_ADDRESS_LEN) return 0;
      const BIP_ADDRESS origin = bip_address_decode(body);
      // The check on the sender does not catch this case: the datagram comes from a peer, but the
      // NPDU inside began here.
      if (IsOwn(origin)) return 0;
      const uint8_t* data = body + BIP_ADDRESS_LEN;
      const size_t data_len = body_len - BIP_ADDRESS_LEN;
      // Only a peer's forward is passed on: to the local subnet when the
      // peer sent it to this BBMD alone, and to the foreign devices.
      if (const BVLC_BDT_ENTRY* peer = IsBbmd() ? FindPeer(sender) : nullptr) {
        // With any other mask the peer used a directed broadcast, which the subnet has already
        // heard, so repeating it would deliver it twice. The mask comes from this device's own
        // table, not from the datagram. The NPDU is not sent on to other peers, which the first
        // BBMD serves itself; doing so could make it circulate.
        if (peer->mask == kAllOnes) SendForwarded(bip_broadcast_address(), origin, data, data_len);
        ForwardToForeignDevices(origin, data, data_len, nullptr);
      }
      return PassUp(origin, data, data_len, src, npdu, npdu_capacity);
    }
    case BVLC_DISTRIBUTE_BROADCAST_TO_NETWORK:
      // The local subnet has not heard this one, as it came by unicast from the foreign device.
      // The sender is given as origin so that nodes can answer it directly, and it is left out of
      // the foreign-device round below.
      SendForwarded(bip_broadcast_address(), sender, body, body_len);
      ForwardToPeers(sender, body, body_len);
      ForwardToForeignDevices(sender, body, body_len, &sender);
      return PassUp(sender, body, body_len, src, npdu, npdu_capacity);
    case BVLC_ORIGINAL_BROADCAST_NPDU:
      // The local subnet received the original broadcast itself, so only peers and foreign devices
      // need a copy.
      if (IsBbmd()) {
        ForwardToPeers(sender, body, body_len);
        ForwardToForeignDevices(sender, body, body_len, nullptr);
      }
      return PassUp(sender, body, body_len, src, npdu, npdu_capacity);
    case BVLC_ORIGINAL_UNICAST_NPDU: return PassUp(sender, body, body_len, src, npdu, npdu_capacity);
    default: return 0;
  }
}

int bvlc_send_pdu(const BACNET_ADDRESS* dest, const uint8_t* npdu, size_t len) {
  if (dest == nullptr) return -1;
  uint8_t buffer[BVLC_HEADER_LEN + MAX_PDU];
  BacnetWriter w(buffer, sizeof buffer);
  // A destination on one remote network that carries a router's MAC is not a broadcast here: it
  // goes as a unicast to that router.
  const bool broadcast = dest->mac_len == 0 || dest->net == BACNET_BROADCAST_NETWORK;
  BIP_ADDRESS to;
  // Tested first, so a device set up as foreign leaves all distribution to its BBMD and does not
  // broadcast on its own subnet.
  if (broadcast && g_foreign) {
    bvlc_encode_npdu(w, BVLC_DISTRIBUTE_BROADCAST_TO_NETWORK, npdu, len);
    to = g_bbmd;
  } else if (broadcast) {
    bvlc_encode_npdu(w, BVLC_ORIGINAL_BROADCAST_NPDU, npdu, len);
    to = bip_broadcast_address();
    // bvlc_handler discards the device's own broadcast when it comes back, so a BBMD has to
    // forward it to peers and foreign devices at this point.
    if (w.ok() && IsBbmd()) {
      ForwardToPeers(GlobalAddress(), npdu, len);
      ForwardToForeignDevices(GlobalAddress(), npdu, len, nullptr);
    }
  } else if (bip_address_from_mac(*dest, &to)) {
    bvlc_encode_npdu(w, BVLC_ORIGINAL_UNICAST_NPDU, npdu, len);
  } else {
    return -1;
  }
  if (!w.ok() || bip_send_mpdu(to, buffer, w.length()) < 0) return -1;
  // Reports the NPDU's length, without the BVLL header that was sent along with it.
  return static_cast<int>(len);
}

void bvlc_maintenance_timer(uint16_t seconds) {
  // The comparison keeps the unsigned subtraction from wrapping: with 30 seconds left and 60
  // elapsed the entry drops to 0 and is erased below, where a wrap would keep it for over a
  // century.
  for (BVLC_FDT_ENTRY& entry : g_fdt) entry.remaining = entry.remaining > seconds ? entry.remaining - seconds : 0;
  std::erase_if(g_fdt, [](const BVLC_FDT_ENTRY& e) { return e.remaining == 0; });
}
