// Generic API socket server: the accept loop with one detached thread per
// connection, the per-connection request loop and the identification of the
// process at the other end of a request. What a request means is decided by
// the subclass's HandleMessage.
#pragma once

#include <cstdint>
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

class cAmbApiServer {
 public:
  virtual ~cAmbApiServer() = default;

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
};
