// API message framing and the stream-socket classes used by the controller
// and by every client.
//
// A message is a 12-byte header (type, flags, two reserved bytes, function id,
// payload length) followed by at most kAmbApiMaxPayload payload bytes.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>

#include <functional>
#include <string>
#include <vector>

#include "common/refusal_log.h"

// Largest payload of one message; a whole message is at most 0xFFFF bytes.
constexpr uint32_t kAmbApiMaxPayload = 0xFFF3;
constexpr uint32_t kAmbApiHeaderSize = 12;
// Flags byte every writer sends: protocol version 1, little-endian sender.
constexpr uint8_t kAmbApiFlags = 0x11;
// Message types.
constexpr uint8_t kAmbApiMsgRequest = 1;      // request and its reply
constexpr uint8_t kAmbApiMsgUnsupported = 2;  // answer to a message whose type is not 1

// Byte-order tokens reported by ReadMsg and taken by the demarshaller.
constexpr int kAmbByteOrderLittle = 1234;
constexpr int kAmbByteOrderBig = 4321;
// This machine's own token.
int AmbHostByteOrder();

// A resolved stream address (the fields of the resolver's address record).
struct AmbStreamAddress {
  int family = 0;
  int socktype = 0;
  int protocol = 0;
  socklen_t addrlen = 0;
  sockaddr_storage addr{};
};
using AmbStreamAddressList = std::vector<AmbStreamAddress>;

// Resolves host/service for TCP stream sockets and appends the results whose
// family is wanted: IPv4 when bit 0 of `family_flags` is set, IPv6 for bit 1.
// The resolver's answer (0, or an EAI_ code for gai_strerror).
int ResolveStreamAddresses(int family_flags, int resolver_flags, const char* host, const char* service,
                           AmbStreamAddressList& list);

// The same for a port number; a failed or empty lookup is logged.
void GetStreamAddressList(int family_flags, int resolver_flags, const char* host, unsigned port,
                          AmbStreamAddressList& list);

// The 32-bit value as sent, converted to this machine's order.
uint32_t ConvertByteOrder(uint32_t value, int token);

// A UNIX-domain stream address for `path`; false when the path does not fit.
bool MakeLocalStreamAddress(const std::string& path, AmbStreamAddress& address);

class cAmbStreamSock {
 public:
  cAmbStreamSock() = default;
  explicit cAmbStreamSock(int fd) : m_fd(fd) {}
  virtual ~cAmbStreamSock();
  cAmbStreamSock(const cAmbStreamSock&) = delete;
  cAmbStreamSock& operator=(const cAmbStreamSock&) = delete;

  int GetFd() const { return m_fd; }

  // Time a whole ReadMsg may take, from its start until the last payload
  // byte, in milliseconds; -1 (the default) waits as long as it takes. A
  // read that runs out of time fails like a receive error. The socket's own
  // receive time-out bounds each receive (no readiness wait before it).
  void SetReadTimeout(int milliseconds) { m_read_timeout_ms = milliseconds; }
  // Time a whole WriteMsg may take until the peer has taken the last byte
  // into its socket, in milliseconds; -1 (the default) waits as long as it
  // takes. A write that runs out of time fails like a send error. A timed
  // write sends what fits at once and waits for room only when some is left.
  void SetWriteTimeout(int milliseconds) { m_write_timeout_ms = milliseconds; }
  // Time Connect may wait for the server to take the connection, in
  // milliseconds; -1 (the default) waits as long as it takes.
  void SetConnectTimeout(int milliseconds) { m_connect_timeout_ms = milliseconds; }
  // A server's connection: messages the peer got wrong (a wrong version, a
  // payload too large, a broken connection) are refusals of user `uid`,
  // written through `refusals` (a peer can repeat them at once).
  void SetRefusalLog(cAmbRefusalLog* refusals, uint32_t uid) {
    m_refusals = refusals;
    m_refusal_uid = uid;
  }

  bool Close();
  // Reads one message. `payload` must hold kAmbApiMaxPayload bytes.
  bool ReadMsg(uint8_t& type, uint32_t& id, void* payload, uint32_t& length, int& token);
  bool WriteMsg(uint8_t type, uint32_t id, const void* payload, uint32_t length);
  // 0: data can be read; 1: nothing within 5 s; 2: error.
  int WaitForData();
  // The peer's socket address into a 128-byte buffer.
  bool GetPeerAddress(void* buffer128);

  bool Create(const AmbStreamAddress& address, bool log);
  bool Connect(const AmbStreamAddress& address, bool log);
  // `before_listen` runs between bind and listen (e.g. to set a socket
  // file's mode before any client can connect).
  bool Listen(const AmbStreamAddress& address, bool log, const std::function<void()>& before_listen = {});
  bool ConfigureKeepAlive(int idle, int interval, int count);

 protected:
  int m_fd = -1;
  int m_read_timeout_ms = -1;
  int m_write_timeout_ms = -1;
  int m_connect_timeout_ms = -1;

 private:
  // Sets the socket's receive time-out (0: none) unless it holds that already.
  bool ApplyReceiveTimeout(int milliseconds);
  // Receives exactly `size` bytes, by `deadline` when `timed`: 1 done, 0 the
  // peer closed, -1 error or out of time.
  int ReceiveAll(uint8_t* out, size_t size, bool timed, long long deadline_ns);
  // A line about what the peer sent: through the refusal log when one is set.
  void LogPeerError(int zone, const char* format, ...) __attribute__((format(printf, 3, 4)));
  int m_socket_receive_timeout_ms = 0;  // what the socket holds now
  cAmbRefusalLog* m_refusals = nullptr;
  uint32_t m_refusal_uid = 0;
};

class cAmbServerStreamSock : public cAmbStreamSock {
 public:
  bool Create(int family_flags, const char* host, unsigned port);
  // The next incoming connection (owned by the caller), or null. With
  // `peer_address128`, the peer's socket address goes there (128 bytes,
  // zero-filled), as GetPeerAddress would read it.
  cAmbStreamSock* Accept(uint8_t* peer_address128 = nullptr);
  // Time Accept waits for a connection before it returns null with errno
  // EAGAIN, in milliseconds (0: as long as it takes); false when it cannot
  // be set.
  bool SetAcceptTimeout(int milliseconds);

 private:
  int m_accept_timeout_ms = 0;
};

class cAmbApiServerStreamSock : public cAmbServerStreamSock {
 public:
  // Removes a socket file left at `path`, then binds, sets the file's mode
  // (`*chmod_failed` 1 when that failed) and listens on it: no client can
  // connect before the mode is set.
  bool CreateLocal(const std::string& path, mode_t mode, int* chmod_failed);
};

class cAmbClientStreamSock : public cAmbStreamSock {
 public:
  bool Create(const char* host, unsigned port);
  bool ConnectLocal(const std::string& path);
};

class cAmbApiClientStreamSock : public cAmbClientStreamSock {};
