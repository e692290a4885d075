// Generic API socket server: the accept loop, a pool of worker threads that
// serve the accepted connections, the per-connection request loop and the
// identification of the process at the other end of a request. What a
// request means is decided by the subclass's HandleMessage.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/api_sock.h"
#include "common/marshal.h"
#include "common/refusal_log.h"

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

// What the kernel tells of a connection's peer: its credentials (taken when
// it connected) and its socket address. Both stay the same for the
// connection's life, so they are read once, when it is accepted.
struct AmbConnPeer {
  bool credentials_valid = false;
  AmbPeerCredentials credentials;
  bool address_valid = false;
  uint8_t address[kAmbPeerAddressSize] = {};
};

// Reads the credentials and the socket address of the peer of `fd`; the
// address is taken from `accepted_address` (128 bytes, as Accept reported
// it) when given.
void AmbReadConnPeer(int fd, AmbConnPeer& peer, const uint8_t* accepted_address = nullptr);

// Identifies the sender of one request on the connection `fd` whose peer is
// `conn_peer`, and logs it. `api_id` chooses the log zone; the user name is
// looked up for a session open (id 1) and for the log line, the executable
// only for the log line (its only use). Returns false when the peer's socket
// address is unknown.
bool AmbIdentifyPeer(const AmbConnPeer& conn_peer, int fd, uint32_t api_id, AmbPeerIdentity& peer);

// The name of the account `uid` ("" without an entry or without a name), as
// the controller's user list reads accounts: the password file, and on the
// real root the system's other name services (a directory login with LDAP
// on); under another platform root the root's own "/etc/passwd" only.
// Answers of the file are kept while it stays the same file with the same
// size and times, and only once it has been unchanged for a tenth of a
// second (so that a rewrite within one tick of the file clock is never
// missed); a name only another name service knows is asked every time.
std::string AmbPeerUserName(uint32_t uid);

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

// Worker threads started with the accept loop, before any connection.
constexpr int kAmbApiPreStartedWorkers = 4;
// Idle workers kept without limit of time; more idle ones end after
// kAmbApiIdleWorkerLifetimeMs without a connection: a burst (calls left
// waiting behind a slow bus read by callers that gave up on them) leaves
// the controller within seconds, not half a minute later. Workers busy
// with long event waits are not idle; a steady load keeps its workers
// within the lifetime, so the kept ones only spare a thread's start after
// a pause.
constexpr int kAmbApiIdleWorkersKept = 8;
constexpr int kAmbApiIdleWorkerLifetimeMs = 2000;
// A worker idle this long gives its message buffer's pages back to the
// system (a large message leaves up to 64 KB touched); the next connection
// touches again only what its messages need.
constexpr int kAmbApiIdleBufferReleaseMs = 1000;
// Longest time the end of the accept loop waits for workers still inside a
// call (a blocked event wait) before it returns without them.
constexpr int kAmbApiWorkerStopWaitMs = 2000;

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
  // Worker threads alive now (serving or idle).
  int Workers();
  // Connections of a user other than root that one user may hold.
  int UserShare() const { return m_max_connections / 4 > 0 ? m_max_connections / 4 : 1; }

  // Accept loop on the UNIX socket at `path`: returns when StopRequested()
  // is seen (checked at least every 3 s), when the socket cannot be created,
  // or when an exception leaves the loop. Every accepted connection is served
  // by a worker thread of its own; workers are started ahead and kept for
  // the next connections, so a call costs no thread start. Before it
  // returns, the loop ends the connections being read, stops the idle
  // workers and waits (kAmbApiWorkerStopWaitMs at most) for the ones inside
  // a call. A worker still inside a call then uses this object: the
  // controller's instance is never destroyed.
  void Serve(const std::string& path);

 protected:
  virtual bool StopRequested() const = 0;
  // Handles one request whose id has an entry in the function table: 0 with
  // the encoded reply in `buffer` and its size in `length`, or a non-zero
  // result that the caller sends alone.
  virtual int32_t HandleMessage(cAmbStreamSock* conn, const AmbConnPeer& peer, const ApiDescriptor* descriptor,
                                int token, uint8_t* buffer, uint32_t& length) = 0;

 private:
  // An accepted connection, its peer and the user it is counted for (root:
  // not counted).
  struct Pending {
    cAmbStreamSock* conn;
    uint32_t uid;
    AmbConnPeer peer;
  };
  // A worker's message buffer (kAmbApiConnBufferSize bytes): pages mapped
  // for the worker alone, so that they can be given back while it is idle.
  class MessageBuffer {
   public:
    MessageBuffer();
    ~MessageBuffer();
    MessageBuffer(const MessageBuffer&) = delete;
    MessageBuffer& operator=(const MessageBuffer&) = delete;
    uint8_t* Data() const { return m_data; }
    // Gives the pages back; the buffer stays usable and reads as zeros.
    void Release();

   private:
    uint8_t* m_data;
  };
  // One worker thread. Guarded by `mutex`: the connection it serves, whether
  // it waits for a request there, and the end of the accept loop's word to
  // stop (so that a connection is shut down only while it is read, and only
  // while it is open). Guarded by the pool's mutex: the connection handed to
  // it while it was idle, not yet taken. The buffer belongs to the worker's
  // thread alone.
  struct Worker {
    std::mutex mutex;
    cAmbStreamSock* conn = nullptr;
    bool reading = false;
    bool stop = false;
    std::unique_ptr<MessageBuffer> buffer;
    std::condition_variable handed_ready;
    bool has_handed = false;
    Pending handed{};
  };
  struct WorkerStart {
    cAmbApiServer* server;
    Worker* worker;
    bool has_first;
    Pending first;
  };
  static void* WorkerEntry(void* arg);
  // Serves one accepted connection of `peer` until it ends, reading each
  // request into `buffer` (kAmbApiConnBufferSize bytes); takes ownership of
  // the connection.
  void ConnThreadProc(Worker* worker, cAmbStreamSock* conn, const AmbConnPeer& peer, uint8_t* buffer);
  void WorkerLoop(Worker* worker, bool has_first, Pending first);
  // Starts a worker thread, serving `first` when given; false when no thread
  // could be started.
  bool StartWorker(const Pending* first);
  // Gives the heap's free pages back to the system, unless done within the
  // last kAmbApiIdleBufferReleaseMs.
  void TrimHeapWhenIdle();
  // Gives an admitted connection to an idle worker or to a new one.
  bool HandOver(const Pending& p);
  void StopWorkers();
  // Decides what happens to a connection just accepted: served, waiting for
  // a slot, or refused.
  void Admit(cAmbStreamSock* conn, const uint8_t* address);
  // Starts waiting connections while slots are free; true when some wait.
  bool StartWaiting();
  void Release(uint32_t uid);

  int m_max_connections = kAmbApiMaxConnections;
  int m_read_timeout_ms = kAmbApiRequestReadTimeoutMs;
  int m_send_timeout_ms = kAmbApiReplySendTimeoutMs;
  std::atomic<int> m_active{0};
  // When the heap's free pages last went back (steady clock, ms; 0: never).
  std::atomic<int64_t> m_last_trim_ms{0};
  std::mutex m_slot_mutex;
  std::map<uint32_t, int> m_held;  // connections (served and waiting) per user other than root
  std::deque<Pending> m_waiting;   // accepted while every slot was taken (accept thread only)
  bool m_at_limit_logged = false;
  cAmbRefusalLog m_refusals;       // connections refused to a user
  cAmbRefusalLog m_peer_refusals;  // messages of a peer refused

  // The worker pool, guarded by m_pool_mutex.
  std::mutex m_pool_mutex;
  std::condition_variable m_workers_gone;  // the end of the accept loop waits here
  std::list<Worker> m_workers;
  // Workers waiting for a connection, the one idle for the shortest time
  // last: a connection goes to it, so that while connections keep arriving
  // the workers a burst left over stay idle and end after their lifetime.
  std::vector<Worker*> m_idle;
  bool m_stopping = false;
};
