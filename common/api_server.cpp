#include "common/api_server.h"

#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>

#include "common/amb_platform.h"
#include "common/eal_log.h"

namespace {
// Serialises the password-database lookup, the executable lookup and the
// credentials log line across connection threads.
std::mutex g_credentials_mutex;

constexpr int32_t kErrUnsupportedApi = -1002;

// Counted for a peer whose credentials cannot be read (its requests are
// refused; its connection still takes a slot of a user other than root).
constexpr uint32_t kUnknownUid = 0xFFFFFFFF;

// Stack of a connection thread: the message buffer, the dispatcher's
// parameter storage and the call's own frames, with a wide margin; the
// platform default would reserve far more address space per connection.
constexpr size_t kConnThreadStack = 2 * 1024 * 1024;

// The account of `uid`, as the controller's user list reads accounts: the
// system's database on the real root, the root's own "/etc/passwd" under
// another platform root. False without an entry or without a name.
bool LookupUid(uint32_t uid, passwd* pw, char* buf, size_t size) {
  passwd* found = nullptr;
  if (amb::IsDefaultRoot()) {
    if (getpwuid_r(uid, pw, buf, size, &found) != 0) found = nullptr;
  } else if (FILE* f = fopen(amb::SysPath("/etc/passwd").c_str(), "re")) {
    while (fgetpwent_r(f, pw, buf, size, &found) == 0 && found != nullptr && found->pw_uid != uid) {
    }
    fclose(f);
  }
  return found != nullptr && found->pw_name != nullptr && found->pw_name[0] != '\0';
}
}  // namespace

bool AmbIdentifyPeer(cAmbStreamSock& conn, uint32_t api_id, AmbPeerIdentity& peer) {
  const int fd = conn.GetFd();
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
    eal_log(1, "Credentials are not supported on socket %d\n", fd);
    peer.credentials_valid = false;
  } else {
    peer.credentials_valid = true;
    peer.credentials.pid = cred.pid;
    peer.credentials.uid = cred.uid;
    peer.credentials.gid = cred.gid;

    std::lock_guard<std::mutex> lock(g_credentials_mutex);
    passwd pw{};
    char pwbuf[1024];
    const char* entry_name = nullptr;
    if (LookupUid(cred.uid, &pw, pwbuf, sizeof pwbuf)) {
      entry_name = pw.pw_name;
      peer.user_name = pw.pw_name;
    }
    // The peer's executable is only logged; /proc of another process stays real.
    char link[64];
    snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(cred.pid));
    char exe[1024];
    ssize_t n = readlink(link, exe, sizeof exe - 1);
    if (n < 0) {
      peer.executable = "?";
    } else {
      exe[n] = '\0';
      peer.executable = exe;
    }
    eal_log(api_id == 1 ? 4 : 8,
            "Credentials from SO_PEERCRED: pid=%d (%s), euid=%d, egid=%d, username=\"%s\" (%s)\n",
            static_cast<int>(cred.pid), peer.executable.c_str(), static_cast<int>(cred.uid),
            static_cast<int>(cred.gid), entry_name ? entry_name : "(none)",
            peer.user_name.c_str());
  }

  std::memset(peer.address, 0, sizeof peer.address);
  if (!conn.GetPeerAddress(peer.address)) {
    eal_log(1, "HPI: HandleMsg - Cannot determine connection address!\n");
    return false;
  }
  if (dbg_print_mask & 16) {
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

  try {
    for (;;) {
      const bool waiting = StartWaiting();
      pollfd p{server.GetFd(), POLLIN, 0};
      // While connections wait for a slot, look for freed slots often.
      const int rc = poll(&p, 1, waiting ? 100 : 3000);
      const int wait_errno = errno;
      if (StopRequested()) {
        for (const Pending& w : m_waiting) {
          delete w.conn;
          Release(w.uid);
        }
        m_waiting.clear();
        server.Close();
        return;
      }
      if (rc < 0) {
        if (wait_errno == EINTR) continue;
        eal_log(2, "AMB API: service select() failed: %s\n", strerror(wait_errno));
        sleep(1);
        continue;
      }
      if (rc == 0) continue;
      cAmbStreamSock* conn = (p.revents & POLLIN) ? server.Accept() : nullptr;
      if (conn == nullptr) {
        const int e = errno;
        eal_log(1, "HPI: Error accepting server socket: %d, %s\n", e, strerror(e));
        sleep(1);
        continue;
      }
      eal_log(8, "HPI: Got a new connection\n");
      conn->SetReadTimeout(m_read_timeout_ms);
      conn->SetWriteTimeout(m_send_timeout_ms);
      Admit(conn);
    }
  } catch (const std::exception& ex) {
    server.Close();
    eal_log(1, "AMB API: caught exception in service thread: %s\n", ex.what());
  } catch (...) {
    server.Close();
    eal_log(1, "AMB API: caught exception in service thread\n");
  }
}

void cAmbApiServer::Admit(cAmbStreamSock* conn) {
  // The slots are shared by user: one user cannot take them all. Root (the
  // controller's own front ends) is always served.
  ucred cred{};
  socklen_t len = sizeof cred;
  const bool known = getsockopt(conn->GetFd(), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred;
  const uint32_t uid = known ? cred.uid : kUnknownUid;
  if (uid == 0) {
    if (!StartConnThread({conn, 0})) delete conn;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_slot_mutex);
    int& held = m_held[uid];
    if (held >= UserShare() || m_waiting.size() >= static_cast<size_t>(UserShare())) {
      eal_log(2, "AMB API: uid %u holds %d connections, connection refused\n", uid, held);
      if (held == 0) m_held.erase(uid);
      delete conn;
      return;
    }
    ++held;
  }
  m_waiting.push_back({conn, uid});
  StartWaiting();
}

bool cAmbApiServer::StartWaiting() {
  while (!m_waiting.empty() && m_active.load() < m_max_connections) {
    const Pending next = m_waiting.front();
    m_waiting.pop_front();
    if (!StartConnThread(next)) {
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

void* cAmbApiServer::ConnThreadEntry(void* arg) {
  ConnStart start = *static_cast<ConnStart*>(arg);
  delete static_cast<ConnStart*>(arg);
  start.server->ConnThreadProc(start.pending.conn);
  start.server->m_active.fetch_sub(1);
  start.server->Release(start.pending.uid);
  return nullptr;
}

bool cAmbApiServer::StartConnThread(const Pending& p) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, kConnThreadStack);
  m_active.fetch_add(1);
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    auto* start = new (std::nothrow) ConnStart{this, p};
    pthread_t thread;
    const int rc = start == nullptr ? ENOMEM : pthread_create(&thread, &attr, &ConnThreadEntry, start);
    if (rc == 0) {
      started = true;
    } else {
      delete start;
      errno = rc;
      eal_log(1, "AMB API: caught exception %d when creating a thread: %s\n", attempt,
              strerror(rc));
    }
  }
  pthread_attr_destroy(&attr);
  if (started) {
    eal_log(8, "AMB API: Started new thread to handle the connection\n");
  } else {
    m_active.fetch_sub(1);
    eal_log(1, "AMB API: Failed to create thread to handle connection: %s\n", strerror(errno));
  }
  return started;
}

void cAmbApiServer::ConnThreadProc(cAmbStreamSock* conn) {
  const int fd = conn->GetFd();
  eal_log(8, "ABM API: Servicing connection on socket %d\n", fd);
  try {
    uint8_t buffer[kAmbApiConnBufferSize];
    while (!StopRequested()) {
      uint8_t type = 0;
      uint32_t id = 0;
      uint32_t length = 0;
      int token = 0;
      if (!conn->ReadMsg(type, id, buffer, length, token)) {
        eal_log(8, "AMB API: Peer has closed socket %d.\n", fd);
        break;
      }
      if (type != kAmbApiMsgRequest) {
        eal_log(4, "AMB API: Unsupported message type. Discarding.\n");
        conn->WriteMsg(kAmbApiMsgUnsupported, id, nullptr, 0);
        continue;
      }
      const ApiDescriptor* d = FindApiDescriptor(id);
      int32_t result;
      if (d == nullptr) {
        result = kErrUnsupportedApi;
        eal_log(1, "AMB API: Unsupported API called (id=%d)\n", static_cast<int>(id));
      } else {
        result = HandleMessage(conn, d, token, buffer, length);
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
  delete conn;
  eal_log(8, "Exiting conn thread %d\n", eal_gettid());
}
