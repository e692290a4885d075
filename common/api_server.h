// Generic API socket server: the accept loop with one detached thread per
// connection, the per-connection request loop and the identification of the
// process at the other end of a request. What a request means is decided by
// the subclass's HandleMessage.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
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
// the 128 sessions plus as many ordinary calls.
constexpr int kAmbApiMaxConnections = 256;
// Time the server gives a client to deliver one whole request, counted from
// the moment it waits for the request. Only reading is timed: a call that
// blocks by design (event get) is not.
constexpr int kAmbApiRequestReadTimeoutMs = 30000;

class cAmbApiServer {
 public:
  virtual ~cAmbApiServer() = default;

  // Changes the two limits above (before Serve).
  void SetLimits(int max_connections, int read_timeout_ms) {
    m_max_connections = max_connections;
    m_read_timeout_ms = read_timeout_ms;
  }
  // Connections being served now.
  int ActiveConnections() const { return m_active.load(); }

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
  struct ConnStart {
    cAmbApiServer* server;
    cAmbStreamSock* conn;
  };
  static void* ConnThreadEntry(void* arg);
  bool StartConnThread(cAmbStreamSock* conn);
  // Waits (at most `ms`) until fewer than the maximum connections are open.
  bool WaitForConnectionSlot(int ms);

  int m_max_connections = kAmbApiMaxConnections;
  int m_read_timeout_ms = kAmbApiRequestReadTimeoutMs;
  std::atomic<int> m_active{0};
  std::mutex m_slot_mutex;
  std::condition_variable m_slot_freed;
};
