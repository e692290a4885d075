// Generic API socket server: the accept loop with one detached thread per
// connection, the per-connection request loop and the identification of the
// process at the other end of a request. What a request means is decided by
// the subclass's HandleMessage.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "common/api_sock.h"
#include "common/marshal.h"

// The kernel's peer credentials of a local connection (ucred layout).
struct AmbPeerCredentials {
  int32_t pid = 0;
  uint32_t uid = 0;
  uint32_t gid = 0;
};

constexpr int kAmbPeerAddressSize = 128;

// Who sent one request.
struct AmbPeerIdentity {
  bool credentials_valid = false;  // SO_PEERCRED could be read
  AmbPeerCredentials credentials;
  std::string user_name;           // empty without a password-database entry
  std::string executable;          // "?" when the link cannot be read
  uint8_t address[kAmbPeerAddressSize] = {};
};

// Reads the credentials, user name, executable and socket address of the
// peer of `conn` and logs them. `api_id` only chooses the log zone. Returns
// false when the peer's socket address cannot be read.
bool AmbIdentifyPeer(cAmbStreamSock& conn, uint32_t api_id, AmbPeerIdentity& peer);

// Size of a connection's message buffer.
constexpr uint32_t kAmbApiConnBufferSize = 65528;

// Connections served at once: room for a blocked event wait of every one of
// the 128 sessions plus as many ordinary calls. No user other than root holds
// more than a quarter of them (connections beyond wait or are refused); a
// root peer is always served.
constexpr int kAmbApiMaxConnections = 256;
// Time the server gives a client to deliver one whole request, counted from
// the moment it waits for the request. Reading and sending are timed: a call
// that blocks by design (event get) is not.
constexpr int kAmbApiRequestReadTimeoutMs = 30000;
// Time the server gives a client to take one whole reply; a client that does
// not read its replies loses its connection.
constexpr int kAmbApiReplySendTimeoutMs = 5000;

class cAmbApiServer {
 public:
  virtual ~cAmbApiServer() = default;

  // Changes the limits above (before Serve).
  void SetLimits(int max_connections, int read_timeout_ms, int send_timeout_ms = kAmbApiReplySendTimeoutMs) {
    m_max_connections = max_connections;
    m_read_timeout_ms = read_timeout_ms;
    m_send_timeout_ms = send_timeout_ms;
  }
  // Connections being served now.
  int ActiveConnections() const { return m_active.load(); }
  // Connections of a user other than root that one user may hold.
  int UserShare() const { return m_max_connections / 4 > 0 ? m_max_connections / 4 : 1; }

  // Accept loop on the UNIX socket at `path`: returns when StopRequested()
  // is seen (checked at least every 3 s), when the socket cannot be created,
  // or when an exception leaves the loop. Connection threads are detached
  // and use this object, so it must outlive them (the controller's instance
  // is never destroyed).
  void Serve(const std::string& path);

  // Serves one accepted connection until it ends; takes ownership of it.
  void ConnThreadProc(cAmbStreamSock* conn);

 protected:
  virtual bool StopRequested() const = 0;
  // Handles one request whose id has an entry in the function table: 0 with
  // the encoded reply in `buffer` and its size in `length`, or a non-zero
  // result that the caller sends alone.
  virtual int32_t HandleMessage(cAmbStreamSock* conn, const ApiDescriptor* descriptor, int token,
                                uint8_t* buffer, uint32_t& length) = 0;

 private:
  // An accepted connection and the user it is counted for (root: not counted).
  struct Pending {
    cAmbStreamSock* conn;
    uint32_t uid;
  };
  struct ConnStart {
    cAmbApiServer* server;
    Pending pending;
  };
  static void* ConnThreadEntry(void* arg);
  bool StartConnThread(const Pending& p);
  // Decides what happens to a connection just accepted: served, waiting for
  // a slot, or refused.
  void Admit(cAmbStreamSock* conn);
  // Starts waiting connections while slots are free; true when some wait.
  bool StartWaiting();
  void Release(uint32_t uid);

  int m_max_connections = kAmbApiMaxConnections;
  int m_read_timeout_ms = kAmbApiRequestReadTimeoutMs;
  int m_send_timeout_ms = kAmbApiReplySendTimeoutMs;
  std::atomic<int> m_active{0};
  std::mutex m_slot_mutex;
  std::map<uint32_t, int> m_held;  // connections (served and waiting) per user other than root
  std::deque<Pending> m_waiting;   // accepted while every slot was taken (accept thread only)
  bool m_at_limit_logged = false;
};
