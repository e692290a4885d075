// The API services object itself, its sessions and privilege checks.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "controller/api/hpi_global.h"
#include "controller/config/config_store.h"
#include "controller/core/device/local_subsystem.h"
#include "controller/system/user_role_list.h"

namespace {
// A session's opener is gone when its /proc entry is (another process's
// /proc stays the real one).
bool OwnerAlive(uint32_t pid) {
  // The longest path, "/proc/4294967295/cmdline", takes 24 characters and its terminator, so 64
  // bytes never cut it short.
  char path[64];
  snprintf(path, sizeof path, "/proc/%u/cmdline", pid);
  return access(path, F_OK) == 0;
}

constexpr uint64_t kAllBits = ~static_cast<uint64_t>(0);

// The zone of the lines that tell of one session of a user: root's (the
// device's own services and the shell) are information; another user can
// open and close sessions as fast as it is answered, so its are debug lines.
int SessionLineZone(uint32_t uid) { return uid == 0 ? EAL_ZONE_INFO : EAL_ZONE_VERBOSE; }
}  // namespace

cAmbHpiGlobal::cAmbHpiGlobal() = default;

// The low interface pointer is withdrawn first, and only when it still names this object, so
// another owner's registration stays. The queues and resources are then emptied under the API
// mutex, and the polled ids under their own mutex, which is taken second.
cAmbHpiGlobal::~cAmbHpiGlobal() {
  if (cAmbLocalSubsystem::LowInterfaceOwner() == this) cAmbLocalSubsystem::SetLowInterfaceOwner(nullptr);
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  m_EventQueues.clear();
  m_Resources.clear();
  std::lock_guard<std::mutex> polled(m_PolledIdsMutex);
  m_PolledIds.clear();
}

// ---------------------------------------------------------------------------
// Text helpers
// ---------------------------------------------------------------------------
std::string cAmbHpiGlobal::StringFormat(const char* format, ...) {
  // Formats in two passes: the first writes nothing and returns the length, the second fills a
  // string of that size. A format that fails or yields no characters gives an empty string.
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first pass uses up the argument list it is given, so it works on a copy and leaves the
  // original for the second pass.
  va_copy(copy, args);
  const int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    // vsnprintf writes a terminating zero as well, so "abc" needs 4 bytes here; the later resize
    // drops that byte again.
    text.resize(static_cast<size_t>(n) + 1);
    vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(n));
  }
  va_end(args);
  return text;
}

std::string cAmbHpiGlobal::TextOf(const SaHpiTextBufferT& text) { return HpiTextBufferString(text); }

bool cAmbHpiGlobal::StorableText(const SaHpiTextBufferT* text) {
  return text == nullptr || amb::CfgStorableText(TextOf(*text));
}

// Fills the buffer as English plain text. A text longer than the data field is cut at its size,
// and DataLength counts the bytes kept. A text that fills the field has no terminating zero, so
// readers must go by the length.
void cAmbHpiGlobal::SetText(SaHpiTextBufferT* buffer, const std::string& text) {
  if (buffer == nullptr) return;
  std::memset(buffer, 0, sizeof *buffer);
  buffer->DataType = SAHPI_TL_TYPE_TEXT;
  buffer->Language = SAHPI_LANG_ENGLISH;
  const size_t n = text.size() < sizeof buffer->Data ? text.size() : sizeof buffer->Data;
  buffer->DataLength = static_cast<SaHpiUint8T>(n);
  std::memcpy(buffer->Data, text.data(), n);
}

SaHpiTextBufferT cAmbHpiGlobal::ConcatTextBuffers(const SaHpiTextBufferT& a, const SaHpiTextBufferT& b) {
  SaHpiTextBufferT out{};
  SetText(&out, TextOf(a) + TextOf(b));
  return out;
}

// ---------------------------------------------------------------------------
// Sessions
// ---------------------------------------------------------------------------
bool cAmbHpiGlobal::ValidateSession(SaHpiSessionIdT SessionId, const uint8_t* PeerAddress,
                                    const AmbPeerCredentials& Credentials) {
  // A refused caller can ask again as fast as it is answered: its lines are
  // written once a minute with the count of those left out.
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (SessionId < 1 || SessionId > kAmbHpiMaxSessions) {
    m_SessionRefusals.Log(Credentials.uid, 1, "ValidateSession: session %d is out of range\n",
                          static_cast<int>(SessionId));
    return false;
  }
  const cAmbHpiSession* s = m_Sessions.Get(SessionId);
  if (s == nullptr) {
    m_SessionRefusals.Log(Credentials.uid, 1, "ValidateSession: session %d is not in use\n",
                          static_cast<int>(SessionId));
    return false;
  }
  if (PeerAddress == nullptr || !cAmbHpiSessionTable::PeerMatches(*s, PeerAddress, Credentials)) {
    m_SessionRefusals.Log(Credentials.uid, 1, "ValidateSession: session %d credentials mismatch\n",
                          static_cast<int>(SessionId));
    return false;
  }
  return true;
}

// Takes a slot, then settles the user's rights on it. Each refusal after that has to free the
// slot, and *SessionId is written only on success. A null UserName skips the user lookup, so the
// session keeps the masks it got from the table.
SaErrorT cAmbHpiGlobal::saHpiSessionOpen(SaHpiDomainIdT, const uint8_t* PeerAddress,
                                         const AmbPeerCredentials& Credentials,
                                         const SaHpiTextBufferT* UserName,
                                         SaHpiSessionIdT* SessionId) {
  if (SessionId == nullptr || PeerAddress == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  SaHpiSessionIdT id = m_Sessions.Take(PeerAddress, Credentials);
  if (id == 0) {
    // Sessions whose opening process has gone are closed first: all of
    // them when the table is full, else those of users other than root
    // (whose shares refused the session).
    const bool full = !m_Sessions.Admits(0);
    for (SaHpiSessionIdT sid = 1; sid <= kAmbHpiMaxSessions; ++sid) {
      const cAmbHpiSession* s = m_Sessions.Get(sid);
      if (s == nullptr || (!full && s->Uid == 0) || OwnerAlive(s->Pid)) continue;
      eal_log(4, "saHpiSessionOpen: auto-closing session %d due to owner PID %d being dead\n",
              static_cast<int>(sid), static_cast<int>(s->Pid));
      CloseSessionLocked(sid, nullptr);
    }
    // The second try can use the slots or shares the sweep released; a second refusal is final.
    id = m_Sessions.Take(PeerAddress, Credentials);
    if (id == 0) {
      if (!m_Sessions.Admits(0)) {
        m_OpenRefusals.Log(Credentials.uid, 1, "saHpiSessionOpen: no free session slots! (out of %d)\n",
                           kAmbHpiMaxSessions);
      } else {
        m_OpenRefusals.Log(Credentials.uid, 2, "saHpiSessionOpen: uid %u holds %d sessions, session refused\n",
                           Credentials.uid, m_Sessions.SessionsOf(Credentials.uid));
      }
      return SA_ERR_HPI_OUT_OF_SPACE;
    }
  }
  cAmbHpiSession* s = m_Sessions.Get(id);
  if (UserName != nullptr) {
    s->UserName = TextOf(*UserName);
    SaHpiTextBufferT name{};
    SetText(&name, s->UserName);

    // A disabled external user may not open a session.
    SaHpiTextBufferT fullName, phone, mail;
    SaHpiUint8T enabled = 0, external = 0;
    SaHpiUint32T index = 0;
    // Session 0 makes the lookup as an internal call, to which HasPrivilege grants everything,
    // since the new session has no rights yet. The API mutex is recursive, so calls back into this
    // object may take it again. A failed lookup passes this test.
    if (ambHpiUserInfoGetByName(0, &name, &fullName, &phone, &mail, &enabled, &external, &index) == SA_OK &&
        enabled == 0 && external != 0) {
      eal_log(2, "saHpiSessionOpen: rejecting disabled external user %s\n", s->UserName.c_str());
      m_Sessions.Free(id);
      return SA_ERR_HPI_INVALID_STATE;
    }

    SaHpiUint64T mask1 = 0, mask2 = 0;
    SaErrorT rv = ambHpiUserPrivilegesGet(0, &name, &mask1, &mask2);
    // Root's masks replace whatever the lookup returned, so root's rights do not depend on the
    // user being known.
    if (Credentials.uid == 0) {
      // The superuser: administrator and every outlet.
      mask1 = kAmbPrivAdmin;
      mask2 = kAllBits;
      s->PrivilegeMask1 = mask1;
      s->PrivilegeMask2 = mask2;
    } else {
      // An unknown user with a name is added as an external one and its privileges are read once
      // more; without a name there is nothing to add, so the slot is given back.
      if (rv == SA_ERR_HPI_NOT_PRESENT) {
        if (s->UserName.empty()) {
          m_OpenRefusals.Log(Credentials.uid, 4,
                             "saHpiSessionOpen: empty user name, fail session open (session %d)\n",
                             static_cast<int>(id));
          m_Sessions.Free(id);
          return SA_ERR_HPI_NOT_PRESENT;
        }
        eal_log(4, "saHpiSessionOpen***: Create an EXTERNAL user %s (%s) (uid=%d, suid=%d, pid=%d)\n",
                s->UserName.c_str(), s->UserName.c_str(), static_cast<int>(Credentials.uid),
                static_cast<int>(Credentials.uid), static_cast<int>(Credentials.pid));
        if (m_UserRoleList != nullptr) m_UserRoleList->AddExternalUserByName(s->UserName);
        rv = ambHpiUserPrivilegesGet(0, &name, &mask1, &mask2);
      }
      if (rv != SA_OK) {
        eal_log(1, "saHpiSessionOpen: failed to obtain privileges for the user \"%s\", error=%d",
                s->UserName.c_str(), static_cast<int>(rv));
        goto opened;
      }
      if (mask1 != 0 || mask2 != 0) {
        s->PrivilegeMask1 = mask1;
        s->PrivilegeMask2 = mask2;
      }
    }
    eal_log(SessionLineZone(Credentials.uid),
            "saHpiSessionOpen: Privileges for the user \"%s\": %llx, %llx, resulting privileges: "
            "%llx, %llx\n",
            s->UserName.c_str(), static_cast<unsigned long long>(mask1),
            static_cast<unsigned long long>(mask2), static_cast<unsigned long long>(s->PrivilegeMask1),
            static_cast<unsigned long long>(s->PrivilegeMask2));
  }
opened:
  *SessionId = id;
  eal_log(SessionLineZone(Credentials.uid), "saHpiSessionOpen: opened session %d, opener pid: %d\n",
          static_cast<int>(id), static_cast<int>(s->Pid));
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

// The caller holds m_Mutex, as both public closing calls and the sweep in saHpiSessionOpen do. A
// null Closer marks an internal close, which a living opener does not block. An id without an open
// session is an invalid parameter, so a second close fails unless the id has been given out again.
SaErrorT cAmbHpiGlobal::CloseSessionLocked(SaHpiSessionIdT SessionId,
                                           const AmbPeerCredentials* Closer) {
  const cAmbHpiSession* s = m_Sessions.Get(SessionId);
  if (s == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  // Copied now because s points into the table, and the slot is released before the last log line
  // needs the pid.
  const int opener = static_cast<int>(s->Pid);
  if (Closer != nullptr && Closer->pid != opener && OwnerAlive(s->Pid)) {
    // Session ids are reused: a process that kept one from an earlier
    // session (of the controller before a restart, too) would close another
    // process's session. While the process that opened it lives, only that
    // process may close it; the session of a process that is gone may be
    // closed by any of the user's (the table reclaims it anyway).
    const std::string line =
        StringFormat("!!!saHpiSessionClose: session %d: opened by pid %d, close by different pid %d refused",
                     static_cast<int>(SessionId), opener, static_cast<int>(Closer->pid));
    // Recorded as often as it is logged (the user can repeat the close at
    // will; the record is on the configuration partition). Appended
    // directly: the line is ours, no shell is needed for it.
    if (m_CloseRefusals.Log(Closer->uid, 2, "%s\n", line.c_str())) {
      if (FILE* f = fopen(amb::SysPath("/var/nvdata/_DEBUG_SESSION_SNATCH_").c_str(), "a")) {
        fprintf(f, "%s\n", line.c_str());
        fclose(f);
      }
    }
    return SA_ERR_HPI_INVALID_SESSION;
  }
  const int zone = SessionLineZone(s->Uid);
  m_Sessions.Free(SessionId);
  if (m_EventQueues.erase(SessionId) != 0) {
    // A saHpiEventGet of this session wakes up and answers -1014.
    m_EventCondition.notify_all();
  }
  eal_log(zone, "saHpiSessionClose: closed session %d, opened by pid=%d\n",
          static_cast<int>(SessionId), opener);
  return SA_OK;
}

// ---------------------------------------------------------------------------
// Privileges and session information
// ---------------------------------------------------------------------------
bool cAmbHpiGlobal::HasPrivilege(const cAmbHpiSession* Session, SaHpiSessionIdT SessionId, uint64_t Bits) {
  if (SessionId == 0) return true;
  if (Session == nullptr) return false;  // a free slot holds no rights
  if (Session->PrivilegeMask1 & kAmbPrivAdmin) return true;
  return (Session->PrivilegeMask1 & Bits) == Bits;
}

bool cAmbHpiGlobal::HasPrivilege(SaHpiSessionIdT SessionId, uint64_t Bits) {
  if (SessionId == 0) return true;
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return HasPrivilege(m_Sessions.Get(SessionId), SessionId, Bits);
}

// Tests the second mask only, with no shortcut for administrators: outlets must be set in
// PrivilegeMask2, as saHpiSessionOpen does for root.
bool cAmbHpiGlobal::HasOutletPrivilege(SaHpiSessionIdT SessionId, uint64_t OutletBits) {
  if (SessionId == 0) return true;
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  const cAmbHpiSession* s = m_Sessions.Get(SessionId);
  if (s == nullptr) return false;
  return (s->PrivilegeMask2 & OutletBits) == OutletBits;
}

SaHpiSessionIdT cAmbHpiGlobal::FencedSessionId(SaHpiSessionIdT SessionId) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_Sessions.Fenced(SessionId);
}

bool cAmbHpiGlobal::SessionOpen(SaHpiSessionIdT SessionId) {
  if (SessionId == 0) return true;
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  return m_Sessions.Get(SessionId) != nullptr;
}

// Returns false only for session 0, which has no user. For an id that is not open it returns true
// with an empty name, so callers must look at the name as well.
bool cAmbHpiGlobal::GetSessionUserName(SaHpiSessionIdT SessionId, std::string& Name) {
  Name.clear();
  if (SessionId == 0) return false;
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (const cAmbHpiSession* s = m_Sessions.Get(SessionId)) Name = s->UserName;
  return true;
}

// Session 0 reports uid 0. An id that is not open also leaves Uid at 0 but returns false, so the
// result must be checked before the uid is used.
bool cAmbHpiGlobal::GetSessionPeerUid(SaHpiSessionIdT SessionId, uint32_t& Uid) {
  Uid = 0;
  if (SessionId == 0) return true;
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  const cAmbHpiSession* s = m_Sessions.Get(SessionId);
  if (s == nullptr) return false;
  Uid = s->Uid;
  return true;
}

AmbHpiEventRecord cAmbHpiGlobal::UserEventRecord(uint32_t Code, const std::string& Text) {
  AmbHpiEventRecord record{};
  MakeHpiSwEvent(record.Event, SAHPI_HPIE_AUDIT, SAHPI_INFORMATIONAL, static_cast<int32_t>(Code), Text);
  return record;
}

// Gives back a reservation that no Post used up, so a change that fails after BeginCallerChange
// and returns early does not hold its place.
cAmbCallerChange::~cAmbCallerChange() {
  if (m_Reserved && m_Service != nullptr) m_Service->CancelCallerEvent(m_Uid);
}

// An internal change posts straight away; a caller's change posts only into the place reserved for
// it, and without one nothing is posted.
void cAmbCallerChange::Post(const AmbHpiEventRecord& record) {
  if (m_Service == nullptr) return;
  if (!m_Caller) {
    m_Service->PostEvent(record);
  } else if (m_Reserved) {
    // Cleared before posting so that the destructor does not cancel a reservation already used.
    m_Reserved = false;
    m_Service->PostReservedCallerEvent(record, m_Uid);
  }
  m_Service = nullptr;
}

// Called after the parameters are checked and before the change itself, so a refused caller
// changes nothing. It finds the caller's uid, charges its rate and then reserves room for the
// event. Session 0 skips all three steps. With PostsEvent false nothing is reserved, so a later
// Post for a caller would be silent.
SaErrorT cAmbHpiGlobal::BeginCallerChange(SaHpiSessionIdT SessionId, bool PostsEvent, cAmbCallerChange& Change) {
  Change.m_Service = m_LocalEventService;
  if (SessionId == 0) return SA_OK;
  uint32_t uid = 0;
  if (!GetSessionPeerUid(SessionId, uid)) return SA_ERR_HPI_INVALID_SESSION;
  Change.m_Caller = true;
  Change.m_Uid = uid;
  if (!m_CallerRate.Take(uid)) {
    m_RateRefusals.Log(uid, EAL_ZONE_WARNING, "cAmbHpiGlobal: change of uid %u refused: more than %g a second\n", uid,
                     cAmbCallerRate::kPerSecond);
    return SA_ERR_HPI_OUT_OF_SPACE;
  }
  if (!PostsEvent || Change.m_Service == nullptr) return SA_OK;
  const SaErrorT rv = Change.m_Service->ReserveCallerEvent(uid);
  if (rv != SA_OK) return rv;
  Change.m_Reserved = true;
  return SA_OK;
}

// Number is a slot id, so a listing can walk from 1 to the maximum: an empty slot answers
// NOT_PRESENT, a number outside the table INVALID_PARAMS.
SaErrorT cAmbHpiGlobal::ambHpiSessionInfoGet(SaHpiUint32T Number, AmbHpiSessionInfoT* Info) {
  if (Info == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  if (Number < 1 || Number > kAmbHpiMaxSessions) return SA_ERR_HPI_INVALID_PARAMS;
  const cAmbHpiSession* s = m_Sessions.Get(Number);
  if (s == nullptr) return SA_ERR_HPI_NOT_PRESENT;
  std::memset(Info, 0, sizeof *Info);
  Info->SessionId = Number;
  Info->Pid = s->Pid;
  Info->Uid = s->Uid;
  Info->Gid = s->Gid;
  Info->PrivilegeMask1 = s->PrivilegeMask1;
  Info->PrivilegeMask2 = s->PrivilegeMask2;
  SetText(&Info->UserName, s->UserName);
  Info->PeerAddress.DataType = SAHPI_TL_TYPE_BINARY;
  Info->PeerAddress.Language = 0;
  Info->PeerAddress.DataLength = kAmbPeerAddressSize;
  std::memcpy(Info->PeerAddress.Data, s->PeerAddress, kAmbPeerAddressSize);
  return SA_OK;
}

// Mask2 is optional, Mask1 is not. Session 0 gets all bits in both, in line with HasPrivilege,
// which grants it everything.
SaErrorT cAmbHpiGlobal::ambHpiCurrentPrivilegeMaskGet(SaHpiSessionIdT SessionId, SaHpiUint64T* Mask1,
                                                      SaHpiUint64T* Mask2) {
  if (Mask1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (SessionId == 0) {
    *Mask1 = kAllBits;
    if (Mask2 != nullptr) *Mask2 = kAllBits;
    return SA_OK;
  }
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  const cAmbHpiSession* s = m_Sessions.Get(SessionId);
  if (s == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  *Mask1 = s->PrivilegeMask1;
  if (Mask2 != nullptr) *Mask2 = s->PrivilegeMask2;
  return SA_OK;
}
