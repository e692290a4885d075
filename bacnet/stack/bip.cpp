// The BACnet/IP socket.
#include "bacnet/stack/bip.h"

#include <arpa/inet.h>
#include <errno.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Owns the single B/IP socket and converts addresses between host-order BIP_ADDRESS, the kernel's
// sockaddr_in and the six MAC octets. bip_init sets the socket and both addresses together once
// every step has succeeded. Before that, and after bip_cleanup, sends return -1 and receives
// return 0.
int g_socket = -1;
BIP_ADDRESS g_my_address;
BIP_ADDRESS g_broadcast;

sockaddr_in SocketAddress(const BIP_ADDRESS& address) {
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(address.ip);
  sin.sin_port = htons(address.port);
  return sin;
}

// One IPv4 attribute of the interface (SIOCGIFADDR, SIOCGIFBRDADDR).
bool InterfaceAddress(int fd, const char* ifname, unsigned long request, uint32_t* ip) {
  ifreq ifr{};
  // Copies the name without its terminator: the zeroed ifreq supplies it, provided the name is
  // shorter than IFNAMSIZ, which bip_init checks first.
  memcpy(ifr.ifr_name, ifname, strlen(ifname));
  if (ioctl(fd, request, &ifr) != 0 || ifr.ifr_addr.sa_family != AF_INET) return false;
  *ip = ntohl(reinterpret_cast<const sockaddr_in*>(&ifr.ifr_addr)->sin_addr.s_addr);
  return true;
}

// Returns false so that bip_init can fail in one statement. Callers build the reason,
// strerror(errno) included, before this runs, so close cannot change the error that is reported.
bool Failed(int fd, std::string* error, const std::string& reason) {
  if (fd >= 0) close(fd);
  if (error) *error = reason;
  return false;
}

}  // namespace

void bip_address_encode(const BIP_ADDRESS& address, uint8_t out[BIP_ADDRESS_LEN]) {
  out[0] = static_cast<uint8_t>(address.ip >> 24);
  out[1] = static_cast<uint8_t>(address.ip >> 16);
  out[2] = static_cast<uint8_t>(address.ip >> 8);
  out[3] = static_cast<uint8_t>(address.ip);
  out[4] = static_cast<uint8_t>(address.port >> 8);
  out[5] = static_cast<uint8_t>(address.port);
}

BIP_ADDRESS bip_address_decode(const uint8_t in[BIP_ADDRESS_LEN]) {
  BIP_ADDRESS address;
  // The octets are widened before the shift because a first octet of 128 or more, such as 192,
  // would overflow a signed int when shifted by 24.
  address.ip = static_cast<uint32_t>(in[0]) << 24 | static_cast<uint32_t>(in[1]) << 16 |
               static_cast<uint32_t>(in[2]) << 8 | in[3];
  address.port = static_cast<uint16_t>(in[4] << 8 | in[5]);
  return address;
}

void bip_address_to_mac(const BIP_ADDRESS& address, BACNET_ADDRESS* mac) {
  *mac = BACNET_ADDRESS{};
  mac->mac_len = BIP_ADDRESS_LEN;
  bip_address_encode(address, mac->mac);
}

bool bip_address_from_mac(const BACNET_ADDRESS& mac, BIP_ADDRESS* address) {
  if (mac.mac_len != BIP_ADDRESS_LEN) return false;
  *address = bip_address_decode(mac.mac);
  return true;
}

bool bip_parse_ipv4(const char* text, uint32_t* ip) {
  in_addr addr{};
  // inet_pton takes exactly four decimal octets, unlike inet_aton.
  if (text == nullptr || inet_pton(AF_INET, text, &addr) != 1) return false;
  *ip = ntohl(addr.s_addr);
  return true;
}

bool bip_parse_number(const char* text, unsigned long low, unsigned long high, unsigned long* value) {
  // strtoul would skip leading blanks and accept a sign, turning "-1" into a huge value, so the
  // first character has to be a digit.
  if (text == nullptr || *text < '0' || *text > '9') return false;
  // strtoul sets errno on overflow but does not clear it on success, so an older error would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const unsigned long v = strtoul(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

std::string bip_address_text(const BIP_ADDRESS& address) {
  char text[32];
  snprintf(text, sizeof text, "%u.%u.%u.%u:%u", address.ip >> 24, (address.ip >> 16) & 0xFF, (address.ip >> 8) & 0xFF,
           address.ip & 0xFF, address.port);
  return text;
}

bool bip_init(const char* ifname, uint16_t port, std::string* error) {
  // The old socket goes first, so the same port can be bound again. A failure further down
  // therefore leaves no socket open, not the previous one.
  bip_cleanup();
  if (ifname == nullptr || *ifname == '\0' || strlen(ifname) >= IFNAMSIZ) {
    return Failed(-1, error, "invalid interface name");
  }
  if (if_nametoindex(ifname) == 0) return Failed(-1, error, std::string("no interface ") + ifname);
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Failed(fd, error, std::string("socket: ") + strerror(errno));
  uint32_t own = 0, broadcast = 0;
  if (!InterfaceAddress(fd, ifname, SIOCGIFADDR, &own)) {
    return Failed(fd, error, std::string("interface ") + ifname + " has no IPv4 address");
  }
  ifreq flags{};
  memcpy(flags.ifr_name, ifname, strlen(ifname));
  // The flag is tested before the address is asked for, and a zero broadcast address counts as
  // none, since broadcasts would have no destination.
  if (ioctl(fd, SIOCGIFFLAGS, &flags) != 0 || !(flags.ifr_flags & IFF_BROADCAST) ||
      !InterfaceAddress(fd, ifname, SIOCGIFBRDADDR, &broadcast) || broadcast == 0) {
    return Failed(fd, error, std::string("interface ") + ifname + " has no broadcast address");
  }
  const int on = 1;
  // Without this option the kernel refuses a sendto to a broadcast address.
  if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    return Failed(fd, error, std::string("SO_BROADCAST: ") + strerror(errno));
  }
  // Bound to every address of the host: the port receives the subnet's
  // broadcasts as well as unicasts.
  const sockaddr_in any = SocketAddress(BIP_ADDRESS{INADDR_ANY, port});
  if (bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
    return Failed(fd, error, "cannot bind UDP port " + std::to_string(port) + ": " + strerror(errno));
  }
  // Nothing can fail from here on, so the descriptor now belongs to the globals and bip_cleanup
  // closes it.
  g_socket = fd;
  g_my_address = BIP_ADDRESS{own, port};
  g_broadcast = BIP_ADDRESS{broadcast, port};
  return true;
}

void bip_cleanup() {
  if (g_socket >= 0) close(g_socket);
  g_socket = -1;
  g_my_address = BIP_ADDRESS{};
  g_broadcast = BIP_ADDRESS{};
}

bool bip_valid() { return g_socket >= 0; }
BIP_ADDRESS bip_my_address() { return g_my_address; }
BIP_ADDRESS bip_broadcast_address() { return g_broadcast; }

int bip_send_mpdu(const BIP_ADDRESS& dest, const uint8_t* mpdu, size_t len) {
  if (g_socket < 0) return -1;
  const sockaddr_in to = SocketAddress(dest);
  const ssize_t sent = sendto(g_socket, mpdu, len, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                              sizeof to);
  return sent < 0 ? -1 : static_cast<int>(sent);
}

size_t bip_receive_mpdu(BIP_ADDRESS* src, uint8_t* buffer, size_t capacity, unsigned timeout_ms) {
  if (g_socket < 0) return 0;
  pollfd pfd{g_socket, POLLIN, 0};
  // poll takes an int and treats a negative timeout as endless, hence the clamp. An error or an
  // interrupting signal returns 0 just like a timeout, so the wait can end early.
  if (poll(&pfd, 1, static_cast<int>(std::min<unsigned>(timeout_ms, INT_MAX))) <= 0 || !(pfd.revents & POLLIN)) return 0;
  sockaddr_in from{};
  socklen_t from_len = sizeof from;
  // MSG_TRUNC makes recvfrom report the datagram's full length.
  const ssize_t received = recvfrom(g_socket, buffer, capacity, MSG_DONTWAIT | MSG_TRUNC,
                                    reinterpret_cast<sockaddr*>(&from), &from_len);
  // With MSG_TRUNC a datagram of 2000 octets read into a 1506-octet buffer reports 2000 and is
  // dropped whole instead of being passed on cut short. src is written only for an accepted
  // datagram.
  if (received <= 0 || static_cast<size_t>(received) > capacity || from.sin_family != AF_INET) return 0;
  src->ip = ntohl(from.sin_addr.s_addr);
  src->port = ntohs(from.sin_port);
  return static_cast<size_t>(received);
}
