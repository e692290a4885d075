// A user's SSH authorized keys and SNMPv3 settings: the calls check the
// caller's rights for the user named (the session's own user when the name
// is empty) and hand the work to cAmbServiceConfig.
//
// The key file a caller names is read by the controller as root: only a
// regular file of the caller's own (any file for root) is read, never
// through a link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_string.h"
#include "controller/api/hpi_global.h"
#include "controller/system/service_config.h"
#include "controller/system/system_files.h"
#include "controller/system/user_role_list.h"

namespace {

// A key line longer than this is no key.
constexpr size_t kMaxKeyLine = 16384;
constexpr SaHpiUint32T kMaxKeyIndex = 0x7FFFFFFF;

// The first line of the key file `path` when the peer `uid` owns it (root:
// any owner): a regular file, not a link. False when it cannot be read so
// or holds no line.
bool ReadKeyLine(const std::string& path, uint32_t uid, std::string& line) {
  const int fd = open(amb::SysPath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool readable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (uid == 0 || st.st_uid == uid) &&
                        amb::ReadDescriptor(fd, line, kMaxKeyLine + 1) == 0;
  close(fd);
  line.resize(std::min(line.size(), line.find('\n')));
  return readable && !line.empty() && line.size() <= kMaxKeyLine;
}

}  // namespace

// ---------------------------------------------------------------------------
// SSH authorized keys
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiUserSSHPublicKeySet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                  const SaHpiTextBufferT* In2) {
  std::string name;
  if (const SaErrorT rv = OwnSecretTarget(SessionId, In1, "ambHpiUserSSHPublicKeySet", name); rv != SA_OK) return rv;
  const std::string path = In2 != nullptr ? TextOf(*In2) : std::string();
  eal_log(4, "cAmbHpiGlobal::ambHpiUserSSHPublicKeySet: pubkey_file_size=%d\n", static_cast<int>(path.size()));
  eal_log(4, "cAmbHpiGlobal::ambHpiUserSSHPublicKeySet: pubkey_file=%s\n", eal_printable(path).c_str());
  if (path.empty()) return static_cast<SaErrorT>(cAmbServiceConfig::DeleteUserSSHPublicKeys(name, true));
  uint32_t uid = 0;
  std::string key;
  if (!GetSessionPeerUid(SessionId, uid) || !ReadKeyLine(path, uid, key)) {
    eal_log(1, "cAmbHpiGlobal::ambHpiUserSSHPublicKeySet: failed to read the key from the file: \"%s\"\n",
            eal_printable(path).c_str());
    return SA_ERR_HPI_NOT_PRESENT;
  }
  return static_cast<SaErrorT>(cAmbServiceConfig::SetUserSSHPublicKey(name, key, true));
}

SaErrorT cAmbHpiGlobal::ambHpiUserSSHPublicKeyCountGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                       SaHpiUint32T* Out1) {
  if (Out1 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  std::string user;
  if (const SaErrorT rv = TargetUser(SessionId, In1, kAmbPrivViewUsers, user); rv != SA_OK) return rv;
  std::string source;
  int count = 0;
  const int rv = cAmbServiceConfig::GetUserSSHPublicKey(user, -1, source, count);
  if (rv != SA_OK) return static_cast<SaErrorT>(rv);
  *Out1 = static_cast<SaHpiUint32T>(count);
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiUserSSHPublicKeySourceGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                        SaHpiUint32T In2, SaHpiTextBufferT* Out1) {
  if (Out1 == nullptr || In2 > kMaxKeyIndex) return SA_ERR_HPI_INVALID_PARAMS;
  std::string user;
  if (const SaErrorT rv = TargetUser(SessionId, In1, kAmbPrivViewUsers, user); rv != SA_OK) return rv;
  std::string source;
  int count = 0;
  const int rv = cAmbServiceConfig::GetUserSSHPublicKey(user, static_cast<int>(In2), source, count);
  if (rv != SA_OK) return static_cast<SaErrorT>(rv);
  SetText(Out1, source);
  return SA_OK;
}

// ---------------------------------------------------------------------------
// SNMPv3 settings
// ---------------------------------------------------------------------------
SaErrorT cAmbHpiGlobal::ambHpiUserSNMPv3AttributesGet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                      SaHpiUint8T* Out1, SaHpiUint8T* Out2, SaHpiUint32T* Out3,
                                                      SaHpiUint32T* Out4) {
  if (!cAmbServiceConfig::SnmpAgentPresent()) return SA_ERR_HPI_UNSUPPORTED_API;
  std::string user;
  if (const SaErrorT rv = TargetUser(SessionId, In1, kAmbPrivViewUsers, user); rv != SA_OK) return rv;
  if (Out1 == nullptr || Out2 == nullptr || Out3 == nullptr || Out4 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  bool enabled = false, writeAccess = false;
  unsigned auth = 0, privacy = 0;
  if (!cAmbServiceConfig::GetSnmpv3UserConfig(user, enabled, writeAccess, auth, privacy)) {
    return SA_ERR_HPI_NOT_PRESENT;
  }
  *Out1 = enabled ? 1 : 0;
  *Out2 = writeAccess ? 1 : 0;
  *Out3 = auth;
  *Out4 = privacy;
  return SA_OK;
}

SaErrorT cAmbHpiGlobal::ambHpiUserSNMPv3AttributesSet(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                      SaHpiUint8T In2, SaHpiUint8T In3, SaHpiUint32T In4,
                                                      SaHpiUint32T In5, SaHpiUint8T In6, const SaHpiTextBufferT* In7,
                                                      const SaHpiTextBufferT* In8) {
  if (!cAmbServiceConfig::SnmpAgentPresent()) return SA_ERR_HPI_UNSUPPORTED_API;
  std::string user;
  if (const SaErrorT rv = TargetUser(SessionId, In1, kAmbPrivChangeUsers, user); rv != SA_OK) return rv;
  bool agent = false, v1v2c = false;
  if (!cAmbServiceConfig::GetSnmpEnable(agent, v1v2c)) return SA_ERR_HPI_INTERNAL_ERROR;
  if (!agent) return SA_ERR_HPI_INVALID_STATE;
  if (In4 < 1 || In4 > 3 || In7 == nullptr || In5 == 0) return SA_ERR_HPI_INVALID_PARAMS;
  // The name becomes an argument of the agent's tools and a word of its files.
  if (!cAmbServiceConfig::Snmpv3UserName(user)) return SA_ERR_HPI_INVALID_PARAMS;
  if (m_UserRoleList == nullptr) return SA_ERR_HPI_INVALID_STATE;
  AmbUserEntry entry;
  const int index = m_UserRoleList->GetUserByName(user, &entry);
  if (index < 0) return static_cast<SaErrorT>(index);
  const SaHpiTextBufferT* privacyText = In6 != 0 ? In7 : In8;
  if (privacyText == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  if (!StorableText(In7) || !StorableText(privacyText)) return SA_ERR_HPI_INVALID_PARAMS;
  // The own user may call it without a right: each call rewrites the agent's
  // files, a caller's change (its rate).
  cAmbCallerChange caller;
  if (const SaErrorT rv = BeginCallerChange(SessionId, false, caller); rv != SA_OK) return rv;
  return static_cast<SaErrorT>(cAmbServiceConfig::SetSnmpv3UserConfig(user, In2 != 0, In3 != 0, In4, In5,
                                                                      TextOf(*In7), TextOf(*privacyText), true));
}

SaErrorT cAmbHpiGlobal::ambHpiUserSNMPv3EnableChange(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                     SaHpiUint8T In2) {
  if (!cAmbServiceConfig::SnmpAgentPresent()) return SA_ERR_HPI_UNSUPPORTED_API;
  std::string user;
  if (const SaErrorT rv = TargetUser(SessionId, In1, kAmbPrivChangeUsers, user); rv != SA_OK) return rv;
  bool enabled = false, writeAccess = false;
  unsigned auth = 0, privacy = 0;
  if (cAmbServiceConfig::GetSnmpv3UserConfig(user, enabled, writeAccess, auth, privacy) && enabled == (In2 != 0)) {
    return SA_OK;
  }
  cAmbCallerChange caller;
  if (const SaErrorT rv = BeginCallerChange(SessionId, false, caller); rv != SA_OK) return rv;
  return static_cast<SaErrorT>(cAmbServiceConfig::EnableSnmpv3User(user, In2 != 0, true, true));
}

SaErrorT cAmbHpiGlobal::ambHpiUserSNMPv3PassphraseChange(SaHpiSessionIdT SessionId, const SaHpiTextBufferT* In1,
                                                         SaHpiUint8T In2, const SaHpiTextBufferT* In3,
                                                         const SaHpiTextBufferT* In4) {
  if (!cAmbServiceConfig::SnmpAgentPresent()) return SA_ERR_HPI_UNSUPPORTED_API;
  std::string user = In1 != nullptr ? TextOf(*In1) : std::string();
  // A name takes the right to change users, also the caller's own name.
  if (!HasPrivilege(SessionId, user.empty() ? kAmbPrivPassword : kAmbPrivChangeUsers)) {
    return SA_ERR_HPI_INSUFFICIENT_PRIVILEGES;
  }
  if (user.empty() && (!GetSessionUserName(SessionId, user) || user.empty())) return SA_ERR_HPI_INVALID_PARAMS;
  if (In3 == nullptr || In4 == nullptr) return SA_ERR_HPI_INVALID_PARAMS;
  return static_cast<SaErrorT>(
      cAmbServiceConfig::ChangeSnmpv3UserPassphrase(user, In2, TextOf(*In3), TextOf(*In4)));
}
