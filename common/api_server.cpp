#include "common/api_server.h"

#include <malloc.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <new>
#include <unordered_map>

#include "common/amb_platform.h"
#include "common/eal_log.h"

namespace {
constexpr int32_t kErrUnsupportedApi = -1002;

// Counted for a peer whose credentials cannot be read (its requests are
// refused; its connection still takes a slot of a user other than root).
constexpr uint32_t kUnknownUid = 0xFFFFFFFF;

// Stack of a worker thread: the message buffer, the dispatcher's parameter
// storage and the call's own frames, with a wide margin; the platform
// default would reserve far more address space per worker.
constexpr size_t kWorkerStack = 2 * 1024 * 1024;

// Wait of the accept loop: long while nothing waits for a slot, short while
// connections wait for one.
constexpr int kAcceptWaitMs = 3000;
constexpr int kAcceptWaitForSlotMs = 100;

static_assert(kAmbApiIdleBufferReleaseMs < kAmbApiIdleWorkerLifetimeMs, "an idle worker releases its buffer first");

// The account of `uid` in the password file. False without an entry or
// without a name.
bool LookupUidInFile(uint32_t uid, passwd* pw, char* buf, size_t size) {
  passwd* found = nullptr;
  if (FILE* f = fopen(amb::SysPath("/etc/passwd").c_str(), "re")) {
    while (fgetpwent_r(f, pw, buf, size, &found) == 0 && found != nullptr && found->pw_uid != uid) {
    }
    fclose(f);
  }
  return found != nullptr && found->pw_name != nullptr && found->pw_name[0] != '\0';
}

// The account of `uid` from the name services of the system (a directory
// such as LDAP among them); only on the real root.
bool LookupUidInNameServices(uint32_t uid, passwd* pw, char* buf, size_t size) {
  passwd* found = nullptr;
  if (!amb::IsDefaultRoot() || getpwuid_r(uid, pw, buf, size, &found) != 0) return false;
  return found != nullptr && found->pw_name != nullptr && found->pw_name[0] != '\0';
}

// Names of accounts by user id, kept while the password file is unchanged.
// The file's identity, size and times make its stamp; a stamp younger than
// a tenth of a second is not trusted (a rewrite within the same tick of the
// file clock would leave it as it was), so such a file is read for every
// lookup. Only names of the file are kept: a name that only another name
// service knows (a directory login) can change without the file, so it is
// asked for every lookup.
class PeerNameCache {
 public:
  std::string Lookup(uint32_t uid) {
    std::lock_guard<std::mutex> lock(m_mutex);
    struct stat st {};
    const bool have_stamp = stat(amb::SysPath("/etc/passwd").c_str(), &st) == 0;
    if (!have_stamp || !SameStamp(st)) {
      m_names.clear();
      m_trusted = false;
    }
    if (m_trusted) {
      auto it = m_names.find(uid);
      if (it != m_names.end()) return it->second;
    }
    passwd pw{};
    char pwbuf[1024];
    const bool inFile = LookupUidInFile(uid, &pw, pwbuf, sizeof pwbuf);
    if (!inFile) {
      return LookupUidInNameServices(uid, &pw, pwbuf, sizeof pwbuf) ? pw.pw_name : "";
    }
    std::string name = pw.pw_name;
    if (!have_stamp) return name;
    m_stamp = st;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    m_trusted = Age(now, st.st_mtim) > kSettleNs && Age(now, st.st_ctim) > kSettleNs;
    if (m_trusted) {
      if (m_names.size() >= kMaxNames) m_names.clear();
      m_names[uid] = name;
    }
    return name;
  }

 private:
  static constexpr size_t kMaxNames = 256;
  // Far longer than a tick of the clock that stamps file times.
  static constexpr long long kSettleNs = 100LL * 1000 * 1000;
  static long long Age(const timespec& now, const timespec& then) {
    return (static_cast<long long>(now.tv_sec) - then.tv_sec) * 1000000000LL + (now.tv_nsec - then.tv_nsec);
  }
  bool SameStamp(const struct stat& st) const {
    return st.st_dev == m_stamp.st_dev && st.st_ino == m_stamp.st_ino && st.st_size == m_stamp.st_size &&
           st.st_mtim.tv_sec == m_stamp.st_mtim.tv_sec && st.st_mtim.tv_nsec == m_stamp.st_mtim.tv_nsec &&
           st.st_ctim.tv_sec == m_stamp.st_ctim.tv_sec && st.st_ctim.tv_nsec == m_stamp.st_ctim.tv_nsec;
  }
  std::mutex m_mutex;
  struct stat m_stamp {};
  bool m_trusted = false;
  std::unordered_map<uint32_t, std::string> m_names;
};

PeerNameCache& NameCache() {
  static PeerNameCache* cache = new PeerNameCache();  // used by workers until the process ends
  return *cache;
}

// Serialises the credentials log lines of concurrent requests.
std::mutex g_credentials_mutex;
}  // namespace

std::string AmbPeerUserName(uint32_t uid) { return NameCache().Lookup(uid); }

void AmbReadConnPeer(int fd, AmbConnPeer& peer, const uint8_t* accepted_address) {
  ucred cred{};
  socklen_t len = sizeof cred;
  peer.credentials_valid = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred;
  peer.credentials = {};
  if (peer.credentials_valid) peer.credentials = {cred.pid, cred.uid, cred.gid};
  if (accepted_address != nullptr) {
    peer.address_valid = true;
    std::memcpy(peer.address, accepted_address, sizeof peer.address);
    return;
  }
  sockaddr_storage ss{};
  socklen_t alen = sizeof ss;
  std::memset(peer.address, 0, sizeof peer.address);
  peer.address_valid = getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &alen) == 0;
  if (peer.address_valid) std::memcpy(peer.address, &ss, alen < sizeof peer.address ? alen : sizeof peer.address);
}

bool AmbIdentifyPeer(const AmbConnPeer& conn_peer, int fd, uint32_t api_id, AmbPeerIdentity& peer) {
  if (!conn_peer.credentials_valid) {
    eal_log(1, "Credentials are not supported on socket %d\n", fd);
    peer.credentials_valid = false;
  } else {
    peer.credentials_valid = true;
    peer.credentials = conn_peer.credentials;
    // A session open is told (root's: a user other than root can open
    // sessions as fast as it is answered), every other request only at the
    // debug level.
    const int zone = api_id == 1 && conn_peer.credentials.uid == 0 ? 4 : 8;
    const bool logged = eal_zone_enabled(zone);
    // The name is needed by a session open and by the log line; the
    // executable by the log line alone, and it is read afresh each time
    // (nothing is kept by process id, which the system reuses).
    if (api_id == 1 || logged) peer.user_name = AmbPeerUserName(conn_peer.credentials.uid);
    if (logged) {
      char link[64];
      snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(peer.credentials.pid));
      char exe[1024];
      const ssize_t n = readlink(link, exe, sizeof exe - 1);
      peer.executable = n < 0 ? "?" : std::string(exe, static_cast<size_t>(n));
      std::lock_guard<std::mutex> lock(g_credentials_mutex);
      eal_log(zone, "Credentials from SO_PEERCRED: pid=%d (%s), euid=%d, egid=%d, username=\"%s\" (%s)\n",
              static_cast<int>(peer.credentials.pid), peer.executable.c_str(), static_cast<int>(peer.credentials.uid),
              static_cast<int>(peer.credentials.gid), peer.user_name.empty() ? "(none)" : peer.user_name.c_str(),
              peer.user_name.c_str());
    }
  }

  std::memcpy(peer.address, conn_peer.address, sizeof peer.address);
  if (!conn_peer.address_valid) {
    eal_log(1, "HPI: HandleMsg - Cannot determine connection address!\n");
    return false;
  }
  if (eal_zone_enabled(16)) {
    char hex[kAmbPeerAddressSize * 3 + 1];
    for (int i = 0; i < kAmbPeerAddressSize; ++i) snprintf(hex + 3 * i, 4, "%02X ", peer.address[i]);
    eal_log(16, "Peer addr: %zd bytes: %s\n", static_cast<ssize_t>(kAmbPeerAddressSize), hex);
  }
  return true;
}

void cAmbApiServer::Serve(const std::string& path) {
  eal_log(4, "AMB API: Starting (new version)...\n");
  eal_log(4, "AMB API: Trying to create a local server socket.\n");
  cAmbApiServerStreamSock server;
  // Every local process may connect; sessions and privileges decide what
  // it may do.
  int chmod_failed = 1;
  if (!server.CreateLocal(path, 0777, &chmod_failed)) {
    eal_log(2, "AMB API: Failed to create the server socket. Exiting.\n");
    server.Close();
    return;
  }
  eal_log(4, "AMB API: server socket created, return from chmod=%d.\n", chmod_failed);
  {
    std::lock_guard<std::mutex> lock(m_pool_mutex);
    m_stopping = false;
  }
  for (int i = 0; i < kAmbApiPreStartedWorkers; ++i) StartWorker(nullptr);

  try {
    for (;;) {
      const bool waiting = StartWaiting();
      // The accept itself is the wait (the listening socket's time-out): no
      // readiness wait before it. While connections wait for a slot, look
      // for freed slots often.
      if (!server.SetAcceptTimeout(waiting ? kAcceptWaitForSlotMs : kAcceptWaitMs)) {
        eal_log(2, "AMB API: service select() failed: %s\n", strerror(errno));
        sleep(1);
        if (StopRequested()) break;
        continue;
      }
      uint8_t address[kAmbPeerAddressSize];
      cAmbStreamSock* conn = server.Accept(address);
      const int accept_errno = errno;
      if (StopRequested()) {
        delete conn;
        break;
      }
      if (conn == nullptr) {
        if (accept_errno == EAGAIN || accept_errno == EWOULDBLOCK || accept_errno == EINTR) continue;
        eal_log(1, "HPI: Error accepting server socket: %d, %s\n", accept_errno, strerror(accept_errno));
        sleep(1);
        continue;
      }
      eal_log(8, "HPI: Got a new connection\n");
      conn->SetReadTimeout(m_read_timeout_ms);
      conn->SetWriteTimeout(m_send_timeout_ms);
      Admit(conn, address);
    }
  } catch (const std::exception& ex) {
    eal_log(1, "AMB API: caught exception in service thread: %s\n", ex.what());
  } catch (...) {
    eal_log(1, "AMB API: caught exception in service thread\n");
  }
  server.Close();
  for (const Pending& w : m_waiting) {
    delete w.conn;
    Release(w.uid);
  }
  m_waiting.clear();
  StopWorkers();
}

void cAmbApiServer::Admit(cAmbStreamSock* conn, const uint8_t* address) {
  // The peer's credentials and address are fixed for the connection: read
  // once here, they serve the slot count and every request's identity.
  Pending p{conn, kUnknownUid, {}};
  AmbReadConnPeer(conn->GetFd(), p.peer, address);
  if (p.peer.credentials_valid) p.uid = p.peer.credentials.uid;
  // The slots are shared by user: one user cannot take them all. Root (the
  // controller's own front ends) is always served.
  if (p.uid == 0) {
    if (!HandOver(p)) delete conn;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_slot_mutex);
    int& held = m_held[p.uid];
    if (held >= UserShare() || m_waiting.size() >= static_cast<size_t>(UserShare())) {
      m_refusals.Log(p.uid, 2, "AMB API: uid %u holds %d connections, connection refused\n", p.uid, held);
      if (held == 0) m_held.erase(p.uid);
      delete conn;
      return;
    }
    ++held;
  }
  m_waiting.push_back(p);
  StartWaiting();
}

bool cAmbApiServer::StartWaiting() {
  while (!m_waiting.empty() && m_active.load() < m_max_connections) {
    const Pending next = m_waiting.front();
    m_waiting.pop_front();
    if (!HandOver(next)) {
      delete next.conn;
      Release(next.uid);
    }
  }
  if (m_waiting.empty()) {
    m_at_limit_logged = false;
    return false;
  }
  if (!m_at_limit_logged) {
    eal_log(2, "AMB API: %d connections open, waiting for one to end\n", m_max_connections);
    m_at_limit_logged = true;
  }
  return true;
}

void cAmbApiServer::Release(uint32_t uid) {
  if (uid == 0) return;
  std::lock_guard<std::mutex> lock(m_slot_mutex);
  auto it = m_held.find(uid);
  if (it != m_held.end() && --it->second <= 0) m_held.erase(it);
}

int cAmbApiServer::Workers() {
  std::lock_guard<std::mutex> lock(m_pool_mutex);
  return static_cast<int>(m_workers.size());
}

bool cAmbApiServer::HandOver(const Pending& p) {
  m_active.fetch_add(1);
  {
    // Each connection handed over has an idle worker of its own: a
    // connection never waits behind another one.
    std::unique_lock<std::mutex> lock(m_pool_mutex);
    if (!m_idle.empty()) {
      Worker* worker = m_idle.back();
      m_idle.pop_back();
      worker->handed = p;
      worker->has_handed = true;
      // Woken after the unlock, the worker does not wait for the mutex.
      lock.unlock();
      worker->handed_ready.notify_one();
      return true;
    }
  }
  if (StartWorker(&p)) return true;
  m_active.fetch_sub(1);
  return false;
}

cAmbApiServer::MessageBuffer::MessageBuffer() {
  void* p = mmap(nullptr, kAmbApiConnBufferSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  m_data = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

cAmbApiServer::MessageBuffer::~MessageBuffer() {
  if (m_data != nullptr) munmap(m_data, kAmbApiConnBufferSize);
}

void cAmbApiServer::MessageBuffer::Release() {
  if (m_data != nullptr) madvise(m_data, kAmbApiConnBufferSize, MADV_DONTNEED);
}

void cAmbApiServer::TrimHeapWhenIdle() {
  // A burst of connections leaves the heap at its busiest size, the freed
  // blocks scattered through it: a worker idle long enough to give back its
  // buffer gives back the heap's free pages too. At most once a second for
  // the whole pool: the workers idle after the same burst find it done.
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  int64_t last = m_last_trim_ms.load();
  if (last != 0 && now - last < kAmbApiIdleBufferReleaseMs) return;
  if (!m_last_trim_ms.compare_exchange_strong(last, now)) return;
  malloc_trim(0);
}

bool cAmbApiServer::StartWorker(const Pending* first) {
  auto buffer = std::make_unique<MessageBuffer>();
  if (buffer->Data() == nullptr) {
    eal_log(1, "AMB API: Failed to create thread to handle connection: %s\n", strerror(ENOMEM));
    return false;
  }
  Worker* worker;
  {
    std::lock_guard<std::mutex> lock(m_pool_mutex);
    worker = &m_workers.emplace_back();
    worker->buffer = std::move(buffer);
  }
  pthread_attr_t attr;
  bool started = false;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) {
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, kWorkerStack);
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
      auto* start = new (std::nothrow) WorkerStart{this, worker, first != nullptr, first ? *first : Pending{}};
      pthread_t thread;
      rc = start == nullptr ? ENOMEM : pthread_create(&thread, &attr, &WorkerEntry, start);
      if (rc == 0) {
        started = true;
      } else {
        delete start;
        eal_log(1, "AMB API: caught exception %d when creating a thread: %s\n", attempt, strerror(rc));
      }
    }
    pthread_attr_destroy(&attr);
  }
  if (started) {
    if (first != nullptr) eal_log(8, "AMB API: Started new thread to handle the connection\n");
    return true;
  }
  {
    std::lock_guard<std::mutex> lock(m_pool_mutex);
    for (auto it = m_workers.begin(); it != m_workers.end(); ++it) {
      if (&*it == worker) {
        m_workers.erase(it);
        break;
      }
    }
  }
  eal_log(1, "AMB API: Failed to create thread to handle connection: %s\n", strerror(rc));
  return false;
}

void* cAmbApiServer::WorkerEntry(void* arg) {
  WorkerStart start = *static_cast<WorkerStart*>(arg);
  delete static_cast<WorkerStart*>(arg);
  start.server->WorkerLoop(start.worker, start.has_first, start.first);
  return nullptr;
}

void cAmbApiServer::WorkerLoop(Worker* worker, bool has_first, Pending first) {
  // The message buffer is the worker's for its whole life: a busy worker
  // touches its pages once, not once per connection; an idle one gives
  // them back.
  MessageBuffer& buffer = *worker->buffer;
  Pending p = first;
  bool have = has_first;
  for (;;) {
    if (have) {
      ConnThreadProc(worker, p.conn, p.peer, buffer.Data());
      m_active.fetch_sub(1);
      Release(p.uid);
      have = false;
    }
    std::unique_lock<std::mutex> lock(m_pool_mutex);
    if (!m_stopping) m_idle.push_back(worker);
    const auto lifetime = std::chrono::milliseconds(kAmbApiIdleWorkerLifetimeMs);
    const auto now = std::chrono::steady_clock::now();
    auto idle_until = now + lifetime;
    const auto release_at = now + std::chrono::milliseconds(kAmbApiIdleBufferReleaseMs);
    bool holding = true;  // the buffer's pages, until released
    while (!m_stopping && !worker->has_handed) {
      const auto wake = holding ? release_at : idle_until;
      if (worker->handed_ready.wait_until(lock, wake) != std::cv_status::timeout || worker->has_handed) continue;
      if (holding) {
        lock.unlock();
        buffer.Release();
        TrimHeapWhenIdle();
        lock.lock();
        holding = false;
        continue;
      }
      // Idle for a whole lifetime: more workers than are kept end. Being
      // idle so long, this one is among the first of the stack.
      if (m_idle.size() > static_cast<size_t>(kAmbApiIdleWorkersKept)) break;
      idle_until = std::chrono::steady_clock::now() + lifetime;
    }
    if (!worker->has_handed) {
      // Stopping, or one idle worker too many.
      for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
        if (*it == worker) {
          m_idle.erase(it);
          break;
        }
      }
      for (auto it = m_workers.begin(); it != m_workers.end(); ++it) {
        if (&*it == worker) {
          m_workers.erase(it);
          break;
        }
      }
      if (m_workers.empty()) m_workers_gone.notify_all();
      return;
    }
    p = worker->handed;
    worker->has_handed = false;
    if (m_stopping) {
      // Handed over just before the end of the accept loop: not served.
      lock.unlock();
      delete p.conn;
      m_active.fetch_sub(1);
      Release(p.uid);
      continue;
    }
    have = true;
  }
}

void cAmbApiServer::StopWorkers() {
  std::unique_lock<std::mutex> lock(m_pool_mutex);
  m_stopping = true;
  // A worker waiting for its peer's next request sees the end of the
  // connection at once; one inside a call answers it first (an exit
  // request gets its reply), then ends the connection. An idle worker ends
  // (a connection handed to it and not yet taken ends with it).
  for (Worker& w : m_workers) {
    std::lock_guard<std::mutex> wl(w.mutex);
    w.stop = true;
    if (w.conn != nullptr && w.reading) shutdown(w.conn->GetFd(), SHUT_RDWR);
    w.handed_ready.notify_all();
  }
  m_workers_gone.wait_for(lock, std::chrono::milliseconds(kAmbApiWorkerStopWaitMs),
                          [this] { return m_workers.empty(); });
}

void cAmbApiServer::ConnThreadProc(Worker* worker, cAmbStreamSock* conn, const AmbConnPeer& peer, uint8_t* buffer) {
  const int fd = conn->GetFd();
  eal_log(8, "ABM API: Servicing connection on socket %d\n", fd);
  // What a peer sends wrong it can send again at once: told once a minute.
  const uint32_t uid = peer.credentials_valid ? peer.credentials.uid : kUnknownUid;
  conn->SetRefusalLog(&m_peer_refusals, uid);
  {
    std::lock_guard<std::mutex> lock(worker->mutex);
    worker->conn = conn;
  }
  try {
    while (!StopRequested()) {
      uint8_t type = 0;
      uint32_t id = 0;
      uint32_t length = 0;
      int token = 0;
      {
        // The end of the accept loop shuts down the connections that wait
        // for a request, and none starts to wait after it.
        std::lock_guard<std::mutex> lock(worker->mutex);
        if (worker->stop) break;
        worker->reading = true;
      }
      const bool read = conn->ReadMsg(type, id, buffer, length, token);
      {
        std::lock_guard<std::mutex> lock(worker->mutex);
        worker->reading = false;
      }
      if (!read) {
        eal_log(8, "AMB API: Peer has closed socket %d.\n", fd);
        break;
      }
      if (type != kAmbApiMsgRequest) {
        m_peer_refusals.Log(uid, 4, "AMB API: Unsupported message type. Discarding.\n");
        conn->WriteMsg(kAmbApiMsgUnsupported, id, nullptr, 0);
        continue;
      }
      const ApiDescriptor* d = FindApiDescriptor(id);
      int32_t result;
      if (d == nullptr) {
        result = kErrUnsupportedApi;
        m_peer_refusals.Log(uid, 1, "AMB API: Unsupported API called (id=%d)\n", static_cast<int>(id));
      } else {
        result = HandleMessage(conn, peer, d, token, buffer, length);
      }
      if (result != 0) {
        // The result alone: four bytes, whatever the function's reply list.
        const int n = Marshal(&kMarshalInt32, &result, buffer, kAmbApiMaxPayload);
        if (n < 0) {
          eal_log(1, "AMB API: Marshal failed.\n");
          break;
        }
        length = static_cast<uint32_t>(n);
      }
      if (!conn->WriteMsg(kAmbApiMsgRequest, id, buffer, length)) {
        eal_log(1, "AMB API: ConnThreadProc - Socket %d write failed.\n", fd);
        break;
      }
    }
  } catch (const std::exception& ex) {
    eal_log(1, "HPI: caught exception in connection thread: %s\n", ex.what());
  } catch (...) {
    eal_log(1, "HPI: caught exception in connection thread\n");
  }
  {
    std::lock_guard<std::mutex> lock(worker->mutex);
    worker->conn = nullptr;
  }
  delete conn;
  // (The thread id costs a system call: only fetched when the line is written.)
  if (eal_zone_enabled(8)) eal_log(8, "Exiting conn thread %d\n", eal_gettid());
}
