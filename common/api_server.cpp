#include "common/api_server.h"

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "common/eal_log.h"

namespace {
// Serialises the password-database lookup, the executable lookup and the
// credentials log line across connection threads.
std::mutex g_credentials_mutex;

constexpr int32_t kErrUnsupportedApi = -1002;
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
    for (;;) {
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
      bool started = false;
      for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        try {
          std::thread(&cAmbApiServer::ConnThreadProc, this, conn).detach();
          started = true;
        } catch (const std::exception& ex) {
          eal_log(1, "AMB API: caught exception %d when creating a thread: %s\n", attempt,
                  ex.what());
        }
      }
      if (started) {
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
