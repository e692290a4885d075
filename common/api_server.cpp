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
#include <chrono>
#include <mutex>
#include <new>

#include "common/eal_log.h"

namespace {
// Serialises the password-database lookup, the executable lookup and the
// credentials log line across connection threads.
std::mutex g_credentials_mutex;

constexpr int32_t kErrUnsupportedApi = -1002;

// Stack of a connection thread: the message buffer, the dispatcher's
// parameter storage and the call's own frames, with a wide margin; the
// platform default would reserve far more address space per connection.
constexpr size_t kConnThreadStack = 2 * 1024 * 1024;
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
    passwd* found = nullptr;
    char pwbuf[1024];
    const char* entry_name = nullptr;
    if (getpwuid_r(cred.uid, &pw, pwbuf, sizeof pwbuf, &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != '\0') {
      entry_name = found->pw_name;
      peer.user_name = found->pw_name;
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
  if (!server.CreateLocal(path)) {
    eal_log(2, "AMB API: Failed to create the server socket. Exiting.\n");
    server.Close();
    return;
  }
  // Every local process may connect; sessions and privileges decide what
  // it may do.
  const int chmod_failed = chmod(path.c_str(), 0777) == 0 ? 0 : 1;
  eal_log(4, "AMB API: server socket created, return from chmod=%d.\n", chmod_failed);

  try {
    bool at_limit_logged = false;
    for (;;) {
      if (!WaitForConnectionSlot(3000)) {
        if (!at_limit_logged) {
          eal_log(2, "AMB API: %d connections open, waiting for one to end\n",
                  m_max_connections);
          at_limit_logged = true;
        }
        if (StopRequested()) {
          server.Close();
          return;
        }
        continue;
      }
      at_limit_logged = false;
      pollfd p{server.GetFd(), POLLIN, 0};
      const int rc = poll(&p, 1, 3000);
      const int wait_errno = errno;
      if (StopRequested()) {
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
      if (StartConnThread(conn)) {
        eal_log(8, "AMB API: Started new thread to handle the connection\n");
      } else {
        eal_log(1, "AMB API: Failed to create thread to handle connection: %s\n",
                strerror(errno));
        delete conn;
      }
    }
  } catch (const std::exception& ex) {
    server.Close();
    eal_log(1, "AMB API: caught exception in service thread: %s\n", ex.what());
  } catch (...) {
    server.Close();
    eal_log(1, "AMB API: caught exception in service thread\n");
  }
}

bool cAmbApiServer::WaitForConnectionSlot(int ms) {
  std::unique_lock<std::mutex> lock(m_slot_mutex);
  return m_slot_freed.wait_for(lock, std::chrono::milliseconds(ms),
                               [this] { return m_active.load() < m_max_connections; });
}

void* cAmbApiServer::ConnThreadEntry(void* arg) {
  ConnStart start = *static_cast<ConnStart*>(arg);
  delete static_cast<ConnStart*>(arg);
  start.server->ConnThreadProc(start.conn);
  {
    std::lock_guard<std::mutex> lock(start.server->m_slot_mutex);
    start.server->m_active.fetch_sub(1);
  }
  start.server->m_slot_freed.notify_one();
  return nullptr;
}

bool cAmbApiServer::StartConnThread(cAmbStreamSock* conn) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, kConnThreadStack);
  m_active.fetch_add(1);
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    auto* start = new (std::nothrow) ConnStart{this, conn};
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
  if (!started) m_active.fetch_sub(1);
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
