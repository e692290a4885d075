// Opening, validating and closing API sessions.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/api/hpi_global.h"

namespace {
// A session's opener is gone when its /proc entry is (another process's
// /proc stays the real one).
bool OwnerAlive(uint32_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%u/cmdline", pid);
  return access(path, F_OK) == 0;
}
}  // namespace

bool cAmbHpiGlobal::ValidateSession(SaHpiSessionIdT SessionId, const uint8_t* PeerAddress,
                                    const AmbPeerCredentials& Credentials) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (SessionId < 1 || SessionId > kAmbHpiMaxSessions) {
    eal_log(1, "ValidateSession: session %d is out of range\n", static_cast<int>(SessionId));
    return false;
  }
  const cAmbHpiSession* s = m_Sessions.Get(SessionId);
  if (s == nullptr) {
    eal_log(1, "ValidateSession: session %d is not in use\n", static_cast<int>(SessionId));
    return false;
  }
  if (PeerAddress == nullptr || !cAmbHpiSessionTable::PeerMatches(*s, PeerAddress, Credentials)) {
    eal_log(1, "ValidateSession: session %d credentials mismatch\n", static_cast<int>(SessionId));
    return false;
  }
  return true;
}

SaErrorT cAmbHpiGlobal::saHpiSessionOpen(SaHpiDomainIdT, const uint8_t* PeerAddress,
                                         const AmbPeerCredentials& Credentials,
                                         const SaHpiTextBufferT* UserName,
                                         SaHpiSessionIdT* SessionId) {
  if (SessionId == nullptr || PeerAddress == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  SaHpiSessionIdT id = m_Sessions.Take(PeerAddress, Credentials);
  if (id == 0) {
    for (SaHpiSessionIdT sid = 1; sid <= kAmbHpiMaxSessions; ++sid) {
      const cAmbHpiSession* s = m_Sessions.Get(sid);
      if (s == nullptr || OwnerAlive(s->Pid)) continue;
      eal_log(4, "saHpiSessionOpen: auto-closing session %d due to owner PID %d being dead\n",
              static_cast<int>(sid), static_cast<int>(s->Pid));
      CloseSessionLocked(sid, nullptr);
    }
    id = m_Sessions.Take(PeerAddress, Credentials);
    if (id == 0) {
      eal_log(1, "saHpiSessionOpen: no free session slots! (out of %d)\n", kAmbHpiMaxSessions);
      return SA_ERR_HPI_OUT_OF_SPACE;
    }
  }
  cAmbHpiSession& s = *m_Sessions.Get(id);
  if (UserName != nullptr) {
    s.UserName.assign(reinterpret_cast<const char*>(UserName->Data),
                      strnlen(reinterpret_cast<const char*>(UserName->Data), UserName->DataLength));
  }
  if (Credentials.uid == 0) {
    // The superuser: administrator and every outlet.
    s.PrivilegeMask1 = kAmbPrivAdmin;
    s.PrivilegeMask2 = ~static_cast<uint64_t>(0);
    eal_log(4,
            "saHpiSessionOpen: Privileges for the user \"%s\": %llx, %llx, resulting privileges: "
            "%llx, %llx\n",
            s.UserName.c_str(), static_cast<unsigned long long>(s.PrivilegeMask1),
            static_cast<unsigned long long>(s.PrivilegeMask2),
            static_cast<unsigned long long>(s.PrivilegeMask1),
            static_cast<unsigned long long>(s.PrivilegeMask2));
  } else if (s.UserName.empty()) {
    // Nobody to derive privileges from.
    eal_log(4, "saHpiSessionOpen: empty user name, fail session open (session %d)\n",
            static_cast<int>(id));
    m_Sessions.Free(id);
    return SA_ERR_HPI_NOT_PRESENT;
  }
  // Other users keep the default masks until the user and role list
  // decides them.
  *SessionId = id;
  eal_log(4, "saHpiSessionOpen: opened session %d, opener pid: %d\n", static_cast<int>(id),
          static_cast<int>(s.Pid));
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::saHpiSessionClose(SaHpiSessionIdT SessionId,
                                          const AmbPeerCredentials& Credentials) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return CloseSessionLocked(SessionId, &Credentials);
}

SaErrorT cAmbHpiGlobal::CloseSession(SaHpiSessionIdT SessionId) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return CloseSessionLocked(SessionId, nullptr);
}

SaErrorT cAmbHpiGlobal::CloseSessionLocked(SaHpiSessionIdT SessionId,
                                           const AmbPeerCredentials* Closer) {
  const cAmbHpiSession* s = m_Sessions.Get(SessionId);
  if (s == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  const int opener = static_cast<int>(s->Pid);
  m_Sessions.Free(SessionId);
  if (Closer != nullptr && Closer->pid != opener) {
    char line[160];
    snprintf(line, sizeof line,
             "!!!saHpiSessionClose: session %d: opened by pid %d, closed by different pid %d",
             static_cast<int>(SessionId), opener, static_cast<int>(Closer->pid));
    // Appended directly: the line is ours, no shell is needed for it.
    if (FILE* f = fopen(amb::SysPath("/var/nvdata/_DEBUG_SESSION_SNATCH_").c_str(), "a")) {
      fprintf(f, "%s\n", line);
      fclose(f);
    }
    eal_log(2, "%s\n", line);
  }
  eal_log(4, "saHpiSessionClose: closed session %d, opened by pid=%d\n",
          static_cast<int>(SessionId), opener);
  return SA_OK;
}
