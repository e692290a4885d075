/*
 * Carries API messages over TCP and UNIX-domain stream sockets, a 12-byte header in front of each
 * payload. An address is resolved or built first, Connect or Listen then opens the socket through
 * Create, and ReadMsg and WriteMsg move whole messages over it. The descriptor m_fd is the shared
 * state: Create closes the one held before it opens another, and a failed Connect or Listen closes
 * it again. Read, write and connect limits become one deadline for the whole operation, so partial
 * transfers do not stretch them.
 */
#include "common/api_sock.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdarg>
#include <cstring>

#include "common/eal_log.h"

// Looks at the byte of a 16-bit 1 that lies first in memory: 1 on a little-endian machine, 0 on a
// big-endian one.
int AmbHostByteOrder() {
  const uint16_t probe = 1;
  uint8_t first;
  std::memcpy(&first, &probe, 1);
  return first == 1 ? kAmbByteOrderLittle : kAmbByteOrderBig;
}

// `token` names the order the value was sent in. If it differs from the host's, the bytes are
// reversed: 0x00000102 becomes 0x02010000. A token that is neither constant also leads to a swap.
uint32_t ConvertByteOrder(uint32_t value, int token) {
  if (token == AmbHostByteOrder()) return value;
  return __builtin_bswap32(value);
}

int ResolveStreamAddresses(int family_flags, int resolver_flags, const char* host, const char* service,
                           AmbStreamAddressList& list) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = resolver_flags;
  addrinfo* result = nullptr;
  // With the stream type and TCP in the hints, the resolver does not list an address once per
  // socket type. A failed lookup leaves no result to free, hence the early return.
  const int rc = getaddrinfo(host, service, &hints, &result);
  if (rc != 0) return rc;
  for (addrinfo* ai = result; ai != nullptr; ai = ai->ai_next) {
    const bool wanted = (ai->ai_family == AF_INET && (family_flags & 1)) ||
                        (ai->ai_family == AF_INET6 && (family_flags & 2));
    // The length test keeps the memcpy below inside sockaddr_storage. When the results are all of
    // an unwanted family, the list stays as it was and the answer is still 0.
    if (!wanted || ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
    AmbStreamAddress a;
    a.family = ai->ai_family;
    a.socktype = ai->ai_socktype;
    a.protocol = ai->ai_protocol;
    a.addrlen = ai->ai_addrlen;
    std::memcpy(&a.addr, ai->ai_addr, ai->ai_addrlen);
    list.push_back(a);
  }
  freeaddrinfo(result);
  return 0;
}

void GetStreamAddressList(int family_flags, int resolver_flags, const char* host, unsigned port,
                          AmbStreamAddressList& list) {
  char port_text[16];
  snprintf(port_text, sizeof port_text, "%u", port);
  if (ResolveStreamAddresses(family_flags, resolver_flags, host, port_text, list) != 0)
    eal_log(1, "HPI transport: getaddrinfo failed.\n");
}

bool MakeLocalStreamAddress(const std::string& path, AmbStreamAddress& address) {
  sockaddr_un un{};
  // Demanding less than the full size leaves room for a terminating zero: where sun_path has 108
  // bytes, 107 characters are the longest path. A refused path leaves `address` untouched.
  if (path.empty() || path.size() >= sizeof un.sun_path) return false;
  address = AmbStreamAddress{};
  address.family = AF_UNIX;
  address.socktype = SOCK_STREAM;
  address.protocol = 0;
  un.sun_family = AF_UNIX;
  std::memcpy(un.sun_path, path.data(), path.size());
  // Counts the family field and the path characters without the terminating zero: with a 2-byte
  // family, "/tmp/a" gives 2 + 6 = 8.
  address.addrlen = static_cast<socklen_t>(sizeof un.sun_family + path.size());
  std::memcpy(&address.addr, &un, sizeof un);
  return true;
}

cAmbStreamSock::~cAmbStreamSock() { Close(); }

bool cAmbStreamSock::Close() {
  if (m_fd == -1) return true;
  // Ends the connection itself, even if another descriptor still refers to the socket. The result
  // is ignored because a socket that was never connected has nothing to shut down.
  shutdown(m_fd, SHUT_RDWR);
  if (close(m_fd) != 0 && errno != EINTR) {
    eal_log(1, "HPI transport: cannot close stream socket.\n");
    return false;
  }
  m_fd = -1;
  return true;
}

namespace {
using ReadClock = std::chrono::steady_clock;

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(ReadClock::now().time_since_epoch()).count();
}

// Whole milliseconds left until `deadline_ns`, rounded up (0: none left).
int MsLeft(long long deadline_ns) {
  // Rounding up matters: 1 ns left gives (1 + 999999) / 1000000 = 1 ms. Rounded down it would be
  // 0, which the callers take as expired and SO_RCVTIMEO takes as no limit at all. The cap keeps
  // the result within an int.
  const long long left = deadline_ns - NowNs();
  if (left <= 0) return 0;
  return static_cast<int>(std::min<long long>((left + 999999) / 1000000, 0x7FFFFFFF));
}
}  // namespace

void cAmbStreamSock::LogPeerError(int zone, const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (m_refusals != nullptr) {
    m_refusals->VLog(m_refusal_uid, zone, format, args);
  } else {
    eal_vlog(zone, format, args);
  }
  va_end(args);
}

bool cAmbStreamSock::ApplyReceiveTimeout(int milliseconds) {
  if (milliseconds == m_socket_receive_timeout_ms) return true;
  // Splits the time into seconds and microseconds: 2500 ms becomes 2 s and 500000 us. The
  // remembered value changes only after the system accepted the setting.
  timeval tv{milliseconds / 1000, static_cast<suseconds_t>((milliseconds % 1000) * 1000)};
  if (setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return false;
  m_socket_receive_timeout_ms = milliseconds;
  return true;
}

// Loops because recv may deliver fewer bytes than asked for. The deadline is a point in time, not
// a duration, so ReadMsg can pass the same one for header and payload. After a failure, `out` may
// hold part of the data.
int cAmbStreamSock::ReceiveAll(uint8_t* out, size_t size, bool timed, long long deadline_ns) {
  size_t got = 0;
  while (got < size) {
    if (timed) {
      // The socket's time-out bounds each receive: it is set again only
      // when it would reach noticeably (1/32) beyond the deadline, so that
      // the receives of one connection usually share one setting.
      const int left = MsLeft(deadline_ns);
      if (left == 0) {
        eal_log(2, "HPI transport: timed out while reading message.\n");
        return -1;
      }
      const int held = m_socket_receive_timeout_ms;
      // With 3200 ms left the bound is 3200 + 100 = 3300: a held setting of 3250 stays, 3301 is
      // replaced. A held 0 means no limit and has to be replaced in any case.
      if ((held == 0 || held > left + left / 32) && !ApplyReceiveTimeout(left)) {
        LogPeerError(2, "HPI transport: error (%d) while reading message.\n", errno);
        return -1;
      }
    } else if (m_socket_receive_timeout_ms != 0 && !ApplyReceiveTimeout(0)) {
      LogPeerError(2, "HPI transport: error (%d) while reading message.\n", errno);
      return -1;
    }
    ssize_t n = recv(m_fd, out + got, size - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (timed && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // The socket's time-out (set for an earlier, shorter remainder) ran
        // out before the deadline, or the socket does not block: wait for
        // the rest here.
        pollfd p{m_fd, POLLIN, 0};
        const int left = MsLeft(deadline_ns);
        // Only a result of 0 is a time-out. An interrupted poll falls through to the next recv,
        // and the loop then works out the remaining time afresh.
        if (left == 0 || poll(&p, 1, left) == 0) {
          eal_log(2, "HPI transport: timed out while reading message.\n");
          return -1;
        }
        continue;
      }
      LogPeerError(2, "HPI transport: error (%d) while reading message.\n", errno);
      return -1;
    }
    if (n == 0) {
      eal_log(8, "HPI transport: peer closed connection.\n");
      return 0;
    }
    got += static_cast<size_t>(n);
  }
  return 1;
}

bool cAmbStreamSock::ReadMsg(uint8_t& type, uint32_t& id, void* payload, uint32_t& length,
                             int& token) {
  // One deadline covers header and payload together, so a peer that sends slowly gains no extra
  // time at the payload. A limit of 0 has expired before the first receive.
  const bool timed = m_read_timeout_ms >= 0;
  const long long deadline = timed ? NowNs() + static_cast<long long>(m_read_timeout_ms) * 1000000 : 0;
  uint8_t header[kAmbApiHeaderSize];
  if (ReceiveAll(header, sizeof header, timed, deadline) != 1) return false;
  // The upper four bits carry the version and the lowest bit the sender's byte order: 0x11 is
  // version 1 from a little-endian sender.
  const unsigned version = header[1] >> 4;
  if (version != 1) {
    LogPeerError(1, "HPI transport: unsupported version 0x%x != 0x%x.\n", version, 1u);
    return false;
  }
  const int order = (header[1] & 1) ? kAmbByteOrderLittle : kAmbByteOrderBig;
  uint32_t raw_id, raw_len;
  std::memcpy(&raw_id, header + 4, 4);
  std::memcpy(&raw_len, header + 8, 4);
  const uint32_t msg_id = ConvertByteOrder(raw_id, order);
  const uint32_t msg_len = ConvertByteOrder(raw_len, order);
  // Has to precede the payload receive, since the caller's buffer is only required to hold this
  // much. The refused payload stays unread, so the stream no longer stands at the start of a
  // message.
  if (msg_len > kAmbApiMaxPayload) {
    LogPeerError(1, "HPI transport: message payload too large (%u bytes), message refused.\n", msg_len);
    return false;
  }
  if (msg_len != 0 && (payload == nullptr ||
                       ReceiveAll(static_cast<uint8_t*>(payload), msg_len, timed, deadline) != 1)) {
    return false;
  }
  // The results are stored only once the whole message is in, so a failed read leaves them
  // unchanged; the payload buffer may already be partly overwritten.
  type = header[0];
  token = order;
  id = msg_id;
  length = msg_len;
  return true;
}

// A false return can follow a partial send. The peer would then take the next header for the rest
// of this message, so the connection cannot carry further messages.
bool cAmbStreamSock::WriteMsg(uint8_t type, uint32_t id, const void* payload, uint32_t length) {
  if (payload == nullptr && length != 0) return false;
  if (length > kAmbApiMaxPayload) {
    eal_log(1, "HPI transport: message payload too large.\n");
    return false;
  }
  uint8_t header[kAmbApiHeaderSize];
  header[0] = type;
  header[1] = kAmbApiFlags;
  header[2] = 0;
  header[3] = 0;
  // The flags announce a little-endian sender: header fields are written so.
  for (int i = 0; i < 4; ++i) {
    header[4 + i] = static_cast<uint8_t>(id >> (8 * i));
    header[8 + i] = static_cast<uint8_t>(length >> (8 * i));
  }
  // Header and payload go out together from where they lie, without a copy.
  iovec parts[2] = {{header, sizeof header}, {const_cast<void*>(payload), length}};
  msghdr msg{};
  msg.msg_iov = parts;
  // An empty payload must not become a second part: with the header alone the loop ends once its
  // 12 bytes are out, and `payload` may be null.
  msg.msg_iovlen = length != 0 ? 2 : 1;
  const bool timed = m_write_timeout_ms >= 0;
  const ReadClock::time_point deadline = ReadClock::now() + std::chrono::milliseconds(timed ? m_write_timeout_ms : 0);
  while (msg.msg_iovlen != 0) {
    // MSG_NOSIGNAL: a peer that has gone away fails the write instead of
    // raising SIGPIPE in whatever program links this. A timed write never
    // blocks: it sends what fits and waits for room only when some is left.
    ssize_t n = sendmsg(m_fd, &msg, MSG_NOSIGNAL | (timed ? MSG_DONTWAIT : 0));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && timed && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A peer that does not take its messages must not hold the writer.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ReadClock::now()).count();
      pollfd p{m_fd, POLLOUT, 0};
      const int rc = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
      if (rc == 0) {
        eal_log(2, "HPI transport: timed out while sending message.\n");
        return false;
      }
      if (rc < 0 && errno != EINTR) {
        eal_log(1, "HPI transport: error while sending message.\n");
        return false;
      }
      continue;
    }
    if (n <= 0) {
      eal_log(1, "HPI transport: error while sending message.\n");
      return false;
    }
    // Skip what was sent: whole parts first, then into the first part left.
    size_t done = static_cast<size_t>(n);
    // Suppose 50 bytes of a 12-byte header and a 100-byte payload went out: the header is dropped,
    // 38 remain, and the payload part then starts at byte 38 with 62 left.
    while (msg.msg_iovlen != 0 && done >= msg.msg_iov->iov_len) {
      done -= msg.msg_iov->iov_len;
      ++msg.msg_iov;
      --msg.msg_iovlen;
    }
    if (msg.msg_iovlen != 0) {
      msg.msg_iov->iov_base = static_cast<uint8_t*>(msg.msg_iov->iov_base) + done;
      msg.msg_iov->iov_len -= done;
    }
  }
  return true;
}

int cAmbStreamSock::WaitForData() {
  pollfd p{m_fd, POLLIN, 0};
  int rc;
  do {
    // After a signal the wait starts again with the full 5 seconds.
    rc = poll(&p, 1, 5000);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) {
    eal_log(1, "HPI transport: select failed.\n");
    return 2;
  }
  if (rc == 0) return 1;
  // A hang-up or socket error counts as readable, so that the read that follows reports it. An
  // invalid descriptor sets none of these bits and gives 2.
  if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
    eal_log(1, "HPI transport: unexpected select behaviour.\n");
    return 2;
  }
  return 0;
}

bool cAmbStreamSock::GetPeerAddress(void* buffer128) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getpeername(m_fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return false;
  // Zeroed first, because an address may fill only part of the buffer; an IPv4 one takes 16 bytes.
  std::memset(buffer128, 0, 128);
  std::memcpy(buffer128, &ss, len < 128 ? len : 128);
  return true;
}

bool cAmbStreamSock::Create(const AmbStreamAddress& address, bool log) {
  if (!Close()) return false;
  int fd = socket(address.family, address.socktype | SOCK_CLOEXEC, address.protocol);
  if (fd < 0) {
    if (log) {
      if (errno == EAFNOSUPPORT) {
        const char* name = address.family == AF_INET    ? "IPv4"
                           : address.family == AF_INET6 ? "IPv6"
                                                        : "";
        eal_log(1,
                "HPI transport: cannot create %s stream socket, address family is not supported "
                "on this platform.\n",
                name);
      } else {
        eal_log(1, "HPI transport: cannot create stream socket.\n");
      }
    }
    return false;
  }
  m_fd = fd;
  return true;
}

namespace {
// connect() that gives up after `ms`: a server whose queue of connections
// is full (it no longer accepts) makes a local connect wait, or fail with
// EAGAIN when not blocking; a TCP connect is in progress until answered.
int ConnectWithin(int fd, const AmbStreamAddress& address, int ms) {
  const auto deadline = ReadClock::now() + std::chrono::milliseconds(ms);
  const int flags = fcntl(fd, F_GETFL);
  // The old flags are kept and put back at the end. Untimed reads and writes rely on a blocking
  // socket: for them EAGAIN is an error.
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return -1;
  int rc = -1;
  for (;;) {
    rc = connect(fd, reinterpret_cast<const sockaddr*>(&address.addr), address.addrlen);
    if (rc == 0 || (errno != EINTR && errno != EAGAIN && errno != EINPROGRESS)) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ReadClock::now()).count();
    if (left <= 0) {
      errno = ETIMEDOUT;
      break;
    }
    if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) {
        errno = ETIMEDOUT;
        break;
      }
      int err = 0;
      socklen_t len = sizeof err;
      // Becoming writable only says that the attempt is over; SO_ERROR tells how it ended, for
      // example ECONNREFUSED.
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) break;
      errno = err;
      rc = err == 0 ? 0 : -1;
      break;
    }
    // A full queue offers nothing to poll for, so the connect is tried again after 20 ms, or
    // sooner if less time is left.
    if (errno == EAGAIN) usleep(static_cast<useconds_t>(std::min<long long>(left, 20) * 1000));
  }
  // Restoring the flags may overwrite errno, which Connect hands on to its caller.
  const int saved = errno;
  fcntl(fd, F_SETFL, flags);
  errno = saved;
  return rc;
}
}  // namespace

bool cAmbStreamSock::Connect(const AmbStreamAddress& address, bool log) {
  if (!Create(address, log)) return false;
  int rc;
  if (m_connect_timeout_ms >= 0) {
    rc = ConnectWithin(m_fd, address, m_connect_timeout_ms);
  } else {
    do {
      rc = connect(m_fd, reinterpret_cast<const sockaddr*>(&address.addr), address.addrlen);
    } while (rc != 0 && errno == EINTR);
  }
  if (rc != 0) {
    const int error = errno;
    if (log) eal_log(1, "HPI transport: connect failed.\n");
    Close();
    errno = error;  // why the connect failed, for the caller
    return false;
  }
  return true;
}

bool cAmbStreamSock::Listen(const AmbStreamAddress& address, bool log, const std::function<void()>& before_listen) {
  if (!Create(address, log)) return false;
  int one = 1;
  // Must come before bind: it lets a restarted server take its TCP port while old connections are
  // still in TIME_WAIT.
  if (setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
    if (log) eal_log(1, "HPI transport: failed to set SO_REUSEADDR option.\n");
    Close();
    return false;
  }
  int rc = bind(m_fd, reinterpret_cast<const sockaddr*>(&address.addr), address.addrlen);
  if (rc != 0) {
    if (log) {
      eal_log(1, "HPI transport: bind failed, cc=%d, errno=%d\n", rc, errno);
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&address.addr);
      for (socklen_t i = 0; i < address.addrlen; ++i) eal_log(1, "%02X\n", bytes[i]);
    }
    Close();
    return false;
  }
  if (before_listen) before_listen();
  // The system's longest queue of connections not yet accepted: a burst of
  // short connections (one per call) must not meet a full queue.
  if (listen(m_fd, SOMAXCONN) != 0) {
    if (log) eal_log(1, "HPI transport: listen failed.\n");
    Close();
    return false;
  }
  return true;
}

// Idle time and interval are in seconds: with 60, 10 and 5 a silent peer is given up after about
// 60 + 5 * 10 = 110 s. The first option that fails ends the call, and those set before it remain.
bool cAmbStreamSock::ConfigureKeepAlive(int idle, int interval, int count) {
  int one = 1;
  if (setsockopt(m_fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one) != 0) {
    eal_log(1, "HPI transport: failed to set SO_KEEPALIVE option.\n");
    return false;
  }
  if (setsockopt(m_fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0) {
    eal_log(1, "HPI transport: failed to set TCP_KEEPIDLE option.\n");
    return false;
  }
  if (setsockopt(m_fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0) {
    eal_log(1, "HPI transport: failed to set TCP_KEEPINTVL option.\n");
    return false;
  }
  if (setsockopt(m_fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) != 0) {
    eal_log(1, "HPI transport: failed to set TCP_KEEPCNT option.\n");
    return false;
  }
  return true;
}

namespace {
// Tries the addresses in order until one works. `op` learns whether it has the last one, so its
// callers log only that failure. An empty list gives false without a call.
template <typename Op>
bool TryAddresses(const AmbStreamAddressList& list, Op op) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (op(list[i], i + 1 == list.size())) return true;
  }
  return false;
}
}  // namespace

bool cAmbServerStreamSock::Create(int family_flags, const char* host, unsigned port) {
  AmbStreamAddressList list;
  // AI_PASSIVE turns a null host into the wildcard address, so the server listens on all
  // interfaces.
  GetStreamAddressList(family_flags, AI_PASSIVE, host, port, list);
  return TryAddresses(list, [this](const AmbStreamAddress& a, bool last) { return Listen(a, last); });
}

cAmbStreamSock* cAmbServerStreamSock::Accept(uint8_t* peer_address128) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  int fd;
  do {
    fd = accept4(m_fd, peer_address128 ? reinterpret_cast<sockaddr*>(&ss) : nullptr, peer_address128 ? &len : nullptr,
                 SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR && m_accept_timeout_ms == 0);
  if (fd < 0) {
    // A timed wait that ran out (or a signal that ended it) is no failure.
    if (m_accept_timeout_ms != 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return nullptr;
    eal_log(1, "HPI transport: accept failed.\n");
    return nullptr;
  }
  if (peer_address128 != nullptr) {
    std::memset(peer_address128, 0, 128);
    std::memcpy(peer_address128, &ss, std::min<size_t>(len, 128));
  }
  return new cAmbStreamSock(fd);
}

bool cAmbServerStreamSock::SetAcceptTimeout(int milliseconds) {
  if (milliseconds == m_accept_timeout_ms) return true;
  // A listening socket's receive time-out bounds accept.
  timeval tv{milliseconds / 1000, static_cast<suseconds_t>((milliseconds % 1000) * 1000)};
  if (setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return false;
  m_accept_timeout_ms = milliseconds;
  return true;
}

bool cAmbApiServerStreamSock::CreateLocal(const std::string& path, mode_t mode, int* chmod_failed) {
  // bind refuses a name that already exists. The result is ignored, as usually there is no file to
  // remove.
  unlink(path.c_str());
  AmbStreamAddress address;
  if (!MakeLocalStreamAddress(path, address)) {
    eal_log(1, "HPI transport: socket path too long: %s\n", path.c_str());
    return false;
  }
  // A failed chmod is only reported and listening goes on. If bind fails, the callback does not
  // run and *chmod_failed keeps its former value.
  return Listen(address, true, [&] { *chmod_failed = chmod(path.c_str(), mode) == 0 ? 0 : 1; });
}

bool cAmbClientStreamSock::Create(const char* host, unsigned port) {
  AmbStreamAddressList list;
  // 3 asks for both families, IPv4 (bit 0) and IPv6 (bit 1), tried in the order in which the
  // resolver lists them.
  GetStreamAddressList(3, 0, host, port, list);
  return TryAddresses(list,
                      [this](const AmbStreamAddress& a, bool last) { return Connect(a, last); });
}

bool cAmbClientStreamSock::ConnectLocal(const std::string& path) {
  AmbStreamAddress address;
  if (!MakeLocalStreamAddress(path, address)) {
    eal_log(1, "HPI transport: socket path too long: %s\n", path.c_str());
    return false;
  }
  return Connect(address, true);
}
