/*
 * Keeps the controller's users, roles and user-to-role map in memory, in step with the
 * configuration sections and the role files, and reads account data from the system's passwd and
 * shadow files. LoadFromFiles fills the three lists in a fixed order, since loading the map clears
 * roles that the user list sets. The changes here follow one path: copy the old lists, edit them
 * in memory, commit, and put the copy back when saving fails. Saving stores the configuration
 * section first and then the role file or map file. Where both locks are needed, m_mutex is taken
 * before cAmbConfig::Mutex(); the reverse order elsewhere could deadlock.
 */
#include "controller/system/user_role_list.h"

#include <fcntl.h>
#include <pwd.h>
#include <shadow.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "common/SaHpi.h"
#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_string.h"
#include "controller/config/config_store.h"
#include "controller/system/system_files.h"

// The constants below pick these paths by position, so reordering the array would make the loaders
// and savers use the wrong file.
const char* const cAmbUserRoleListFile::kSystemFiles[5] = {
    "/etc/ambc_roles", "/etc/passwd", "/etc/shadow", "/etc/ambc_user_roles_map", "/etc/security/access.conf"};

namespace {

const char* const kRoleFile = cAmbUserRoleListFile::kSystemFiles[0];
const char* const kPasswdFile = cAmbUserRoleListFile::kSystemFiles[1];
const char* const kShadowFile = cAmbUserRoleListFile::kSystemFiles[2];
const char* const kRoleMapFile = cAmbUserRoleListFile::kSystemFiles[3];
// Both bounds belong to the range: 1000 and 65000 are ordinary, 999 and 65001 are not. This keeps
// root (0) and the usual nobody account (65534) out of the user list.
constexpr uint32_t kFirstOrdinaryUid = 1000;
constexpr uint32_t kLastOrdinaryUid = 65000;

// A text of blanks only becomes empty, which is how ForEachListLine recognises a blank line.
std::string TrimLeft(const std::string& s) {
  size_t i = s.find_first_not_of(" \t\n");
  return i == std::string::npos ? std::string() : s.substr(i);
}

std::string TrimRight(const std::string& s) {
  size_t i = s.find_last_not_of(" \t\n");
  return i == std::string::npos ? std::string() : s.substr(0, i + 1);
}

// Hexadecimal number at the start of `s` (leading blanks allowed); 0 when
// there is none.
uint64_t ReadHex(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    // Each digit moves the value up by four bits: "1f" gives 1, then 1 * 16 + 15 = 31. With more
    // than sixteen digits the first ones are shifted out and the last sixteen remain.
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  return v;
}

// An empty file counts as absent, so the loaders fall back to the configuration section and write
// the file again. A link is followed, so its target decides.
bool FileHasContent(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Writes one of the role lists (`what` names it in the error line) under
// the platform root; 0 or -errno.
int WriteListFile(const std::string& file, const std::string& text, const char* what) {
  const std::string path = amb::SysPath(file);
  const amb::FileReplaceResult written = amb::ReplaceFileContent(path, text, 0644);
  // The error is negated into the -errno form; 0 means the text is in place.
  const int err = written.ok() ? 0 : -written.error;
  if (err != 0) eal_log(EAL_ZONE_ERROR, "Cannot open %s file: %s, error=%d\n", what, path.c_str(), err);
  return err;
}

// Calls `take(line, lineNo)` for each line of a list file that is neither
// blank nor a comment, with its leading blanks removed.
template <class Take>
void ForEachListLine(std::istream& in, Take take) {
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    // Counted before the filter, so skipped lines count too and an error message names the line's
    // real place in the file.
    ++lineNo;
    const std::string line = TrimLeft(raw);
    if (line.empty() || line[0] == '#') continue;
    take(line, lineNo);
  }
}

// Empty fields are kept, since the passwd and shadow formats go by position: "a::b" gives "a", ""
// and "b". An empty line still gives one empty field, so f[0] exists for the callers.
std::vector<std::string> SplitFields(const std::string& line, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t pos = line.find(sep, start);
    out.push_back(line.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
    if (pos == std::string::npos) break;
    start = pos + 1;
  }
  return out;
}

// A shadow field of days; empty (or unreadable): -1, as the C library
// gives it.
long ShadowDays(const std::string& field) {
  char* end = nullptr;
  const long days = strtol(field.c_str(), &end, 10);
  // The whole field must be a number: "90" gives 90, while "90x" leaves `end` on the x and gives
  // -1. The empty field needs its own test, because there `end` also stands on the terminator.
  return field.empty() || *end != '\0' ? -1 : days;
}

bool LookupShadow(const std::string& name, std::string* hash) {
  AmbShadowEntry entry;
  if (!AmbLookupShadow(name, &entry)) return false;
  *hash = entry.Hash;
  return true;
}

// Whether a save of the list section `key` stored the list (an empty list
// is stored as an empty file). Without a configuration directory nothing
// is stored and nothing is asked for.
bool SectionSaved(cAmbConfig& config, bool (cAmbConfig::*save)(), bool empty, const char* key) {
  // The callers hold the configuration mutex and have already put the new list into the section;
  // on false they must put the old one back.
  if (config.Directory().empty()) return true;
  if (amb::CfgListSaved((config.*save)(), empty, config.Directory(), key)) return true;
  eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile: the \"%s\" section could not be saved, the change is undone\n", key);
  return false;
}

// A text read from the system's files that the configuration could not
// store (not UTF-8) is not taken: it would keep its section from ever
// being saved again.
std::string StorableOrEmpty(const std::string& text, const char* what, const std::string& name) {
  if (amb::CfgStorableText(text)) return text;
  eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile: the %s of %s is no UTF-8 text and is left out\n", what,
          eal_printable(name).c_str());
  return std::string();
}

}  // namespace

// The list is built at the first call and shared by later callers; the language makes that first
// construction safe between threads.
cAmbUserRoleListFile& AmbUserRoleList() {
  static cAmbUserRoleListFile list;
  return list;
}

// Names are appended and `list` is not cleared first, so LoadUserRoleMap can gather several lines
// for one user.
void SplitNameList(std::vector<std::string>& list, const std::string& text) {
  // A run of separators ends one name: an empty name is never a role or a
  // user, so none is made ("a ,b" is a and b).
  const char* seps = ",; \t\n";
  size_t i = 0;
  while ((i = text.find_first_not_of(seps, i)) != std::string::npos) {
    const size_t end = text.find_first_of(seps, i);
    list.push_back(text.substr(i, end == std::string::npos ? std::string::npos : end - i));
    // After the last name this is npos; the next search then starts past the end, finds nothing
    // and ends the loop.
    i = end;
  }
}

// A null `config` selects the global configuration.
cAmbUserRoleListFile::cAmbUserRoleListFile(cAmbConfig* config)
    : m_config(config != nullptr ? *config : g_AmbConfig) {}

// ---------------------------------------------------------------------------
// Dumps
// ---------------------------------------------------------------------------
void cAmbUserRoleListFile::DumpUsers() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  eal_log(EAL_ZONE_INFO, "User List: %zd items\n", m_users.size());
  for (const AmbUserEntry& u : m_users) {
    eal_log(EAL_ZONE_INFO, "User=\"%s\", Enabled=%d, Full name=\"%s\", Phone Number=\"%s\", Email Address=\"%s\"\n",
            u.Name.c_str(), u.Enabled, u.FullName.c_str(), u.PhoneNumber.c_str(), u.EmailAddress.c_str());
  }
}

void cAmbUserRoleListFile::DumpRoles() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  eal_log(EAL_ZONE_INFO, "Role List: %zd items\n", m_roles.size());
  for (const AmbRoleEntry& r : m_roles) {
    eal_log(EAL_ZONE_INFO, "Role=\"%s\", PrivMask1=%llx, PrivMask2=%llx, Description=\"%s\"\n", r.Name.c_str(),
            static_cast<unsigned long long>(r.PrivilegeMask1), static_cast<unsigned long long>(r.PrivilegeMask2),
            r.Description.c_str());
  }
}

void cAmbUserRoleListFile::DumpUserRoleMap() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  eal_log(EAL_ZONE_INFO, "User-Role Map: %zd items\n", m_userRoles.size());
  for (const auto& [name, roles] : m_userRoles) {
    std::string list;
    // The separator goes before each name but the first: roles a and b are logged as ["a","b"].
    for (size_t i = 0; i < roles.size(); ++i) list += (i ? ",\"" : "\"") + roles[i] + "\"";
    eal_log(EAL_ZONE_INFO, "\"%s\" => [%s]\n", name.c_str(), list.c_str());
  }
}

// ---------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------
int cAmbUserRoleListFile::FindRoleIndex(const std::string& name) const {
  // Takes no lock itself, so the caller must hold m_mutex, and the index holds only while that
  // lock is kept. The first entry of that name wins; -1 means there is none.
  for (size_t i = 0; i < m_roles.size(); ++i) {
    if (m_roles[i].Name == name) return static_cast<int>(i);
  }
  return -1;
}

int cAmbUserRoleListFile::FindUserIndex(const std::string& name) const {
  for (size_t i = 0; i < m_users.size(); ++i) {
    if (m_users[i].Name == name) return static_cast<int>(i);
  }
  return -1;
}

// Returns the role's position, so 0 is a valid answer and only a negative value is an error.
// `role` may be null to ask just for the position.
int cAmbUserRoleListFile::GetRoleByName(const std::string& name, AmbRoleEntry* role) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const int i = FindRoleIndex(name);
  if (i < 0) return SA_ERR_HPI_NOT_PRESENT;
  if (role != nullptr) *role = m_roles[i];
  return i;
}

// Made for walking the list: the result is the next index to ask for, or 0 after the last role.
// With three roles, index 0 returns 1, 1 returns 2 and 2 returns 0, so a caller must stop at 0 or
// it starts over. An empty list answers "not present" at index 0.
int cAmbUserRoleListFile::GetRoleByIndex(uint32_t index, AmbRoleEntry* role) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (index >= m_roles.size()) return SA_ERR_HPI_NOT_PRESENT;
  if (role != nullptr) *role = m_roles[index];
  return index + 1 == m_roles.size() ? 0 : static_cast<int>(index + 1);
}

// Like GetRoleByName, the result is a position, unlike GetUserByIndex, whose result is the next
// index.
int cAmbUserRoleListFile::GetUserByName(const std::string& name, AmbUserEntry* user) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const int i = FindUserIndex(name);
  if (i < 0) return SA_ERR_HPI_NOT_PRESENT;
  if (user != nullptr) *user = m_users[i];
  return i;
}

int cAmbUserRoleListFile::GetUserEnabled(const std::string& name, uint8_t* enabled) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const int i = FindUserIndex(name);
  if (i < 0) return SA_ERR_HPI_NOT_PRESENT;
  if (enabled != nullptr) *enabled = m_users[i].Enabled;
  return SA_OK;
}

// Walks like GetRoleByIndex: the next index, or 0 after the last user.
int cAmbUserRoleListFile::GetUserByIndex(uint32_t index, AmbUserEntry* user) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (index >= m_users.size()) return SA_ERR_HPI_NOT_PRESENT;
  if (user != nullptr) *user = m_users[index];
  return index + 1 == m_users.size() ? 0 : static_cast<int>(index + 1);
}

int cAmbUserRoleListFile::GetUserRoles(const std::string& name, std::vector<std::string>* roles) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto it = m_userRoles.find(name);
  if (it == m_userRoles.end()) {
    // A known user without a map entry simply has no roles, which is a success with an empty list;
    // only a name in neither list is "not present".
    if (FindUserIndex(name) < 0) return SA_ERR_HPI_NOT_PRESENT;
    if (roles != nullptr) roles->clear();
    return SA_OK;
  }
  if (roles != nullptr) *roles = it->second;
  return SA_OK;
}

int cAmbUserRoleListFile::AddExternalUserByName(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (FindUserIndex(name) >= 0) return SA_ERR_HPI_DUPLICATE;
  if (!AmbExternalUserNameValid(name)) return SA_ERR_HPI_INVALID_PARAMS;
  AmbUserEntry user;
  // When the system has no such account, or its user id is outside the ordinary range, a bare
  // enabled external entry is made instead. Otherwise the account's own data is taken, including
  // its external flag.
  if (FillUserInformationFromPasswd(name, &user) == 0) {
    user = AmbUserEntry{};
    user.Name = name;
    user.Enabled = 1;
    user.ExternalUser = 1;
  }
  // The copy must be taken before the first edit, as CommitUsers restores exactly this state.
  const UserSnapshot before = TakeUsers();
  m_users.push_back(user);
  m_userRoles[name] = {kAmbExternalUserRole};
  // The map file is not part of this commit: `false` saves the users section only, which carries
  // the roles as well.
  if (const int saved = CommitUsers(before, false); saved != SA_OK) return saved;
  return static_cast<int>(m_users.size() - 1);
}

int cAmbUserRoleListFile::AddExternalUser(const std::string& name, const AmbUserEntry& user,
                                          const std::vector<std::string>& roles) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (FindUserIndex(name) >= 0) return SA_ERR_HPI_DUPLICATE;
  // The name becomes a deny line of the access file and a map file line.
  if (!AmbExternalUserNameValid(name) || !AmbUserTextValid(user.FullName) || !AmbUserTextValid(user.Location) ||
      !AmbUserTextValid(user.PhoneNumber) || !AmbUserTextValid(user.EmailAddress)) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  // The caller's entry is copied and its name and external flag are overwritten, so `name` decides
  // even when `user` holds another one.
  AmbUserEntry entry = user;
  entry.Name = name;
  entry.ExternalUser = 1;
  const UserSnapshot before = TakeUsers();
  m_users.push_back(entry);
  m_userRoles[name] = roles;
  if (const int saved = CommitUsers(before, false); saved != SA_OK) return saved;
  return static_cast<int>(m_users.size() - 1);
}

int cAmbUserRoleListFile::SetUserRoles(const std::string& name, const std::vector<std::string>& roles) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (FindUserIndex(name) < 0) return SA_ERR_HPI_NOT_PRESENT;
  // A role name becomes part of a map file line.
  if (!std::all_of(roles.begin(), roles.end(), AmbRoleNameValid)) return SA_ERR_HPI_INVALID_PARAMS;
  const UserSnapshot before = TakeUsers();
  // The list is replaced, not extended; an empty list is accepted and takes all roles from the
  // user.
  m_userRoles[name] = roles;
  return CommitUsers(before, true);
}

// Must be called with m_mutex held, so that users and roles are copied from the same moment.
cAmbUserRoleListFile::UserSnapshot cAmbUserRoleListFile::TakeUsers() const { return {m_users, m_userRoles}; }

// Expects the change to be in m_users and m_userRoles already, with `before` taken ahead of it.
// The users section is stored first; the map file follows only when `roleMap` is set and the first
// step worked.
int cAmbUserRoleListFile::CommitUsers(const UserSnapshot& before, bool roleMap) {
  int saved = SaveUserList();
  if (saved == SA_OK && roleMap) saved = SaveUserRoleMap();
  if (saved == SA_OK) return SA_OK;
  m_users = before.users;
  m_userRoles = before.roles;
  // What was written before the failing step goes back; a first step that
  // failed left its section as it was.
  if (roleMap) {
    SaveUserList();
    SaveUserRoleMap();
  }
  // The code of the step that failed is returned; the results of the saves that undo the change
  // are not looked at.
  return saved;
}

// Expects m_roles to hold the change already. SaveRoleList gives the internal error before it
// touches the role file and after it has put the section back, so in that case restoring the
// memory is enough.
int cAmbUserRoleListFile::CommitRoles(const std::vector<AmbRoleEntry>& before) {
  const int saved = SaveRoleList();
  if (saved == SA_OK) return SA_OK;
  m_roles = before;
  // The section took the change when only the role file failed.
  if (saved != SA_ERR_HPI_INTERNAL_ERROR) SaveRoleList();
  return saved;
}

// ---------------------------------------------------------------------------
// Role changes: each is saved at once (section and role file). A section
// that cannot be saved answers -1004, a role file that cannot be written
// -1001; either way the change is undone.
// ---------------------------------------------------------------------------
int cAmbUserRoleListFile::AddRole(const AmbRoleEntry& role) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // A name or description becomes a line of the role file.
  if (!AmbRoleNameValid(role.Name) || !AmbRoleDescriptionValid(role.Description)) return SA_ERR_HPI_INVALID_PARAMS;
  if (FindRoleIndex(role.Name) >= 0) return SA_ERR_HPI_DUPLICATE;
  const std::vector<AmbRoleEntry> before = m_roles;
  m_roles.push_back(role);
  if (const int saved = CommitRoles(before); saved != SA_OK) return saved;
  // The new role is last, so its index is the size less one. It is a position only and changes
  // when an earlier role is deleted.
  return static_cast<int>(m_roles.size() - 1);
}

int cAmbUserRoleListFile::DeleteRole(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // The role given to external users must stay, because AddExternalUserByName and LoadUserList
  // assign it by name. DeleteRoleByIndex repeats the test for callers that come in by index.
  if (name == kAmbExternalUserRole) return SA_ERR_HPI_INVALID_PARAMS;
  const int i = FindRoleIndex(name);
  if (i < 0) return SA_ERR_HPI_NOT_PRESENT;
  // Takes m_mutex a second time, which works because it is recursive; holding it here keeps the
  // index valid until the erase.
  return DeleteRoleByIndex(static_cast<uint32_t>(i));
}

int cAmbUserRoleListFile::DeleteRoleByIndex(uint32_t index) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (index >= m_roles.size()) return SA_ERR_HPI_NOT_PRESENT;
  if (m_roles[index].Name == kAmbExternalUserRole) return SA_ERR_HPI_INVALID_PARAMS;
  const std::vector<AmbRoleEntry> before = m_roles;
  // Later roles move down by one: deleting index 1 of four puts the former 2 at 1, so indexes
  // fetched earlier are no longer good.
  m_roles.erase(m_roles.begin() + index);
  return CommitRoles(before);
}

// The shared path of the role setters: finds the role, lets `change` edit it in place under the
// lock, then commits or undoes. `change` should leave the name alone, since nothing here checks it
// again for validity or duplicates.
int cAmbUserRoleListFile::ChangeRole(const std::string& name, const std::function<void(AmbRoleEntry&)>& change) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const int i = FindRoleIndex(name);
  if (i < 0) return SA_ERR_HPI_NOT_PRESENT;
  const std::vector<AmbRoleEntry> before = m_roles;
  change(m_roles[i]);
  return CommitRoles(before);
}

// The description is checked before the lock, as only the argument is read; the name needs no
// check because it must match an existing role.
int cAmbUserRoleListFile::SetRole(const AmbRoleEntry& role) {
  if (!AmbRoleDescriptionValid(role.Description)) return SA_ERR_HPI_INVALID_PARAMS;
  return ChangeRole(role.Name, [&](AmbRoleEntry& r) {
    r.Description = role.Description;
    r.PrivilegeMask1 = role.PrivilegeMask1;
    r.PrivilegeMask2 = role.PrivilegeMask2;
  });
}

int cAmbUserRoleListFile::SetRoleDescription(const std::string& name, const std::string& description) {
  if (!AmbRoleDescriptionValid(description)) return SA_ERR_HPI_INVALID_PARAMS;
  return ChangeRole(name, [&](AmbRoleEntry& r) { r.Description = description; });
}

int cAmbUserRoleListFile::SetRolePrivileges(const std::string& name, uint64_t mask1, uint64_t mask2) {
  return ChangeRole(name, [&](AmbRoleEntry& r) {
    r.PrivilegeMask1 = mask1;
    r.PrivilegeMask2 = mask2;
  });
}

// ---------------------------------------------------------------------------
// Accounts
// ---------------------------------------------------------------------------
bool AmbLookupAccount(const std::string& name, AmbAccount* out) {
  // On the default root the C library answers, so accounts from its other configured sources are
  // found too. Under another root only that root's passwd file is read. `out` is left alone when
  // the result is false.
  if (amb::IsDefaultRoot()) {
    struct passwd pw {};
    struct passwd* res = nullptr;
    std::vector<char> buf(4096);
    if (getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &res) != 0 || res == nullptr) return false;
    // The fields of `pw` point into `buf`, so they are copied into strings before the buffer goes
    // away.
    out->Name = pw.pw_name;
    out->Uid = pw.pw_uid;
    out->Gecos = pw.pw_gecos != nullptr ? pw.pw_gecos : "";
    out->Home = pw.pw_dir != nullptr ? pw.pw_dir : "";
    out->Shell = pw.pw_shell != nullptr ? pw.pw_shell : "";
    return true;
  }
  std::ifstream in(amb::SysPath(kPasswdFile));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f = SplitFields(line, ':');
    // A passwd line has seven fields; shorter ones are passed over, so the indexes up to 6 are
    // valid below.
    if (f.size() < 7 || f[0] != name) continue;
    char* end = nullptr;
    unsigned long uid = strtoul(f[2].c_str(), &end, 10);
    // The user id must be a number to its end; otherwise the lookup fails here and does not go on
    // to a later line of the same name.
    if (end == f[2].c_str() || *end != '\0') return false;
    out->Name = f[0];
    out->Uid = static_cast<uint32_t>(uid);
    out->Gecos = f[4];
    out->Home = f[5];
    out->Shell = f[6];
    return true;
  }
  return false;
}

bool AmbOrdinaryUid(uint32_t uid) { return uid >= kFirstOrdinaryUid && uid <= kLastOrdinaryUid; }

bool AmbAccountUid(const std::string& name, uint32_t* uid) {
  AmbAccount account;
  if (!AmbLookupAccount(name, &account)) return false;
  *uid = account.Uid;
  return true;
}

bool AmbHasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Plain char may be signed, and then the bytes of UTF-8 letters (0x80 and up) would be
    // negative and count as below 0x20.
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// These texts end up in the comment field of a passwd line, where a colon ends the field and a
// comma separates its parts. An extra comma would move the later parts, such as the phone number,
// by one. Line breaks are caught as control characters.
bool AmbUserTextValid(const std::string& text) {
  return !AmbHasControlCharacter(text) && text.find_first_of(":,") == std::string::npos && amb::CfgStorableText(text);
}

// Stricter than the rule for external users, as such a name goes to the account tools: starting
// with a letter, it cannot be taken for an option or a number. "ops-1" passes; "-ops", "1ops" and
// "Ops" do not.
bool AmbNewUserNameValid(const std::string& name) {
  if (name.empty() || name[0] < 'a' || name[0] > 'z') return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; });
}

bool AmbExternalUserNameValid(const std::string& name) {
  return !name.empty() && !AmbHasControlCharacter(name) && name.find_first_of(":,/ \t") == std::string::npos &&
         amb::CfgStorableText(name);
}

// Refuses the separators of SplitNameList and the colon of the role file, so that a saved name is
// read back as one name.
bool AmbRoleNameValid(const std::string& name) {
  return !name.empty() && !AmbHasControlCharacter(name) && name.find_first_of(":,; \t") == std::string::npos &&
         amb::CfgStorableText(name);
}

// Colons are allowed, because LoadRoleList takes all text after the third one as the description.
// An empty description passes the control character test.
bool AmbRoleDescriptionValid(const std::string& text) {
  return !AmbHasControlCharacter(text) && amb::CfgStorableText(text);
}

bool AmbLookupShadow(const std::string& name, AmbShadowEntry* entry) {
  // Follows the same two ways as AmbLookupAccount: the C library on the default root, the shadow
  // file under another one.
  if (amb::IsDefaultRoot()) {
    struct spwd sp {};
    struct spwd* res = nullptr;
    std::vector<char> buf(4096);
    if (getspnam_r(name.c_str(), &sp, buf.data(), buf.size(), &res) != 0 || res == nullptr) return false;
    entry->Hash = sp.sp_pwdp != nullptr ? sp.sp_pwdp : "";
    entry->LastChange = sp.sp_lstchg;
    entry->MaxDays = sp.sp_max;
    entry->WarnDays = sp.sp_warn;
    entry->ExpireDay = sp.sp_expire;
    return true;
  }
  std::ifstream in(amb::SysPath(kShadowFile));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f = SplitFields(line, ':');
    if (f.size() < 2 || f[0] != name) continue;
    // Fields missing at the end are added empty, so f[7] can be read. An entry with only a name
    // and a hash thus gets -1 for all four day values, as for unset fields.
    f.resize(std::max<size_t>(f.size(), 8));
    entry->Hash = f[1];
    entry->LastChange = ShadowDays(f[2]);
    entry->MaxDays = ShadowDays(f[4]);
    entry->WarnDays = ShadowDays(f[5]);
    entry->ExpireDay = ShadowDays(f[7]);
    return true;
  }
  return false;
}

bool AmbOrdinaryAccountUid(const std::string& name, uint32_t* uid) {
  AmbAccount account;
  if (!AmbLookupAccount(name, &account) || !AmbOrdinaryUid(account.Uid)) return false;
  *uid = account.Uid;
  return true;
}

// Returns 1 when `user` was filled and 0 when there is no such account or its user id is not
// ordinary; with 0 `user` is unchanged. LoadUserList relies on this to tell entries to keep from
// entries to drop.
int cAmbUserRoleListFile::FillUserInformationFromPasswd(const std::string& name, AmbUserEntry* user) {
  AmbAccount pw;
  if (!AmbLookupAccount(name, &pw)) {
    eal_log(EAL_ZONE_ERROR,
            "cAmbUserRoleListFile::FillUserInformationFromPasswd: Cannot get pwd information for user %s\n",
            name.c_str());
    return 0;
  }
  if (!AmbOrdinaryUid(pw.Uid)) return 0;
  *user = AmbUserEntry{};
  user->Name = name;
  user->ExternalUser = 0;
  // The shell is searched for the words anywhere in its path, so both "/bin/false" and
  // "/usr/sbin/nologin" give a disabled user, as does an empty shell.
  user->Enabled = (!pw.Shell.empty() && pw.Shell.find("false") == std::string::npos &&
                   pw.Shell.find("nologin") == std::string::npos)
                      ? 1
                      : 0;
  // The comment field holds the texts in a fixed order: "Ann Lee,Lab 2,555" sets name, location
  // and phone number and leaves the e-mail address empty.
  std::vector<std::string> gecos = SplitFields(pw.Gecos, ',');
  if (gecos.size() > 0) user->FullName = StorableOrEmpty(gecos[0], "full name", name);
  if (gecos.size() > 1) user->Location = StorableOrEmpty(gecos[1], "location", name);
  if (gecos.size() > 2) user->PhoneNumber = StorableOrEmpty(gecos[2], "phone number", name);
  if (gecos.size() > 3) user->EmailAddress = StorableOrEmpty(gecos[3], "e-mail address", name);
  std::string hash;
  if (!LookupShadow(name, &hash)) {
    eal_log(EAL_ZONE_ERROR,
            "cAmbUserRoleListFile::FillUserInformationFromPasswd: Cannot get shadow information for user %s\n",
            name.c_str());
    // Still a success: the account exists, and the entry keeps an empty hash and the enabled state
    // from the shell.
    return 1;
  }
  // A leading "!" marks a locked password. It moves into Enabled and the rest is kept, so "!abc"
  // gives the hash "abc" and a disabled user.
  if (!hash.empty() && hash[0] == '!') {
    hash.erase(0, 1);
    user->Enabled = 0;
  }
  // Tested after the "!" is taken off, so "!*" is also recognised: an external user without a
  // hash, and disabled.
  if (hash == "*") {
    hash.clear();
    user->ExternalUser = 1;
  }
  user->PasswordHash = hash;
  return 1;
}

// ---------------------------------------------------------------------------
// Loading and saving
// ---------------------------------------------------------------------------
bool cAmbUserRoleListFile::LoadFromFiles() {
  eal_log(EAL_ZONE_INFO, "cAmbUserRoleListFile::LoadFromFiles called\n");
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // All three loaders run even if an earlier one fails, which is why the results are kept and not
  // joined with && here. The map must come before the users: LoadUserRoleMap clears m_userRoles
  // and would lose the roles LoadUserList puts in.
  const int r1 = LoadRoleList();
  const int r2 = LoadUserRoleMap();
  const int r3 = LoadUserList();
  // Runs once the lists are complete and has no part in the result.
  RestoreMissingAccounts();
  return r1 == 0 && r2 == 0 && r3 == 0;
}

// The role file wins when it has content; only without it are the roles taken from the
// configuration section. Either way the result is saved to both places, which brings them in step
// and creates a lost file again. Returns -2 when no role was loaded.
int cAmbUserRoleListFile::LoadRoleList() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  eal_log(EAL_ZONE_INFO, "cAmbUserRoleListFile::LoadRoleList called\n");
  m_roles.clear();
  const std::string path = amb::SysPath(kRoleFile);
  std::ifstream in;
  if (FileHasContent(path)) in.open(path);
  if (in.is_open()) {
    eal_log(EAL_ZONE_INFO, "cAmbUserRoleListFile::LoadRoleList: files %s opens OK, good=%d, eof=%d\n",
            path.c_str(), in.good() ? 1 : 0, in.eof() ? 1 : 0);
    ForEachListLine(in, [&](const std::string& line, int lineNo) {
      size_t c1 = line.find(':');
      if (c1 == std::string::npos) {
        eal_log(EAL_ZONE_ERROR, "Syntax error in role file line %d: name not found\n", lineNo);
        return;
      }
      size_t c2 = line.find(':', c1 + 1);
      if (c2 == std::string::npos) {
        eal_log(EAL_ZONE_ERROR, "Syntax error in role file line %d: first privilege mask not found\n", lineNo);
        return;
      }
      size_t c3 = line.find(':', c2 + 1);
      if (c3 == std::string::npos) {
        eal_log(EAL_ZONE_ERROR, "Syntax error in role file line %d: second privilege mask not found\n", lineNo);
        return;
      }
      AmbRoleEntry role;
      // For "admin:1f:0:Full access # note" the colons stand at 5, 8 and 10. That gives the name
      // "admin", the masks 0x1f and 0 and the description "Full access ", with the blank before
      // the "#" kept.
      role.Name = TrimRight(line.substr(0, c1));
      role.PrivilegeMask1 = ReadHex(line.substr(c1 + 1, c2 - c1 - 1));
      role.PrivilegeMask2 = ReadHex(line.substr(c2 + 1, c3 - c2 - 1));
      std::string desc = TrimLeft(line.substr(c3 + 1));
      size_t hash = desc.find('#');
      if (hash != std::string::npos) desc.erase(hash);
      role.Description = desc;
      // One such text would keep the whole roles section from being saved, so the line is dropped
      // and the others are loaded.
      if (!amb::CfgStorableText(role.Name) || !amb::CfgStorableText(role.Description)) {
        eal_log(EAL_ZONE_ERROR, "Syntax error in role file line %d: no UTF-8 text\n", lineNo);
        return;
      }
      m_roles.push_back(std::move(role));
    });
  } else {
    eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::LoadRoleList: Cannot open role file: %s\n", path.c_str());
    std::lock_guard<std::recursive_mutex> cfg(cAmbConfig::Mutex());
    eal_log(EAL_ZONE_INFO, "cAmbUserRoleListFile::LoadRoleList: %d items in config\n",
            static_cast<int>(m_config.Roles.size()));
    for (const cAmbRoleConfig& r : m_config.Roles) {
      m_roles.push_back({r.Name, r.Description, r.PrivilegeMask1, r.PrivilegeMask2});
    }
  }
  // The result of this save does not count: loading succeeds when there are roles in memory, even
  // if they could not be written back.
  SaveRoleList();
  return m_roles.empty() ? -2 : 0;
}

// The two errors tell how far it got: the internal error means neither section nor file changed,
// the general error means that the section was stored but the file was not. CommitRoles needs this
// difference for its undo.
int cAmbUserRoleListFile::SaveRoleList() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  {
    std::lock_guard<std::recursive_mutex> cfg(cAmbConfig::Mutex());
    std::vector<cAmbRoleConfig> roles;
    for (const AmbRoleEntry& r : m_roles) {
      cAmbRoleConfig c;
      c.Name = r.Name;
      c.Description = r.Description;
      c.PrivilegeMask1 = r.PrivilegeMask1;
      c.PrivilegeMask2 = r.PrivilegeMask2;
      roles.push_back(std::move(c));
    }
    // After the swap `roles` holds the former section, ready to be put back if the save fails.
    std::swap(m_config.Roles, roles);
    if (!SectionSaved(m_config, &cAmbConfig::SaveRoles, m_config.Roles.empty(), "roles")) {
      // The section in memory stays what its file holds; the role file is
      // not touched.
      m_config.Roles = std::move(roles);
      return SA_ERR_HPI_INTERNAL_ERROR;
    }
  }
  std::string text;
  char masks[64];
  for (const AmbRoleEntry& r : m_roles) {
    // The masks are written in hexadecimal without "0x", as ReadHex would stop at the x and give
    // 0. Two masks of up to 16 digits, three colons and the terminator need at most 36 of the 64
    // bytes.
    snprintf(masks, sizeof masks, ":%" PRIx64 ":%" PRIx64 ":", r.PrivilegeMask1, r.PrivilegeMask2);
    text += r.Name + masks + r.Description + "\n";
  }
  return WriteListFile(kRoleFile, text, "role") == 0 ? SA_OK : SA_ERR_HPI_ERROR;
}

int cAmbUserRoleListFile::LoadUserRoleMap() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_userRoles.clear();
  const std::string path = amb::SysPath(kRoleMapFile);
  std::ifstream in;
  if (FileHasContent(path)) in.open(path);
  if (in.is_open()) {
    ForEachListLine(in, [&](const std::string& line, int lineNo) {
      size_t colon = line.find(':');
      if (colon == std::string::npos) {
        eal_log(EAL_ZONE_ERROR, "Syntax error in role map file line %d: user name not found\n", lineNo);
        return;
      }
      const std::string name = TrimRight(line.substr(0, colon));
      std::string rest = line.substr(colon + 1);
      size_t hash = rest.find('#');
      // Everything from the "#" on is a comment, so "bob: admin, guest # night" gives bob the
      // roles admin and guest.
      if (hash != std::string::npos) rest.erase(hash);
      if (!amb::CfgStorableText(name) || !amb::CfgStorableText(rest)) {
        eal_log(EAL_ZONE_ERROR, "Syntax error in role map file line %d: no UTF-8 text\n", lineNo);
        return;
      }
      // The [] makes an entry even when no role follows the colon, and a second line for the same
      // user adds to the first.
      SplitNameList(m_userRoles[name], rest);
    });
    // A map read from its file is not written back; only the fallback below saves it.
    return m_userRoles.empty() ? -2 : 0;
  }
  eal_log(EAL_ZONE_ERROR, "Cannot open role map file: %s\n", path.c_str());
  {
    std::lock_guard<std::recursive_mutex> cfg(cAmbConfig::Mutex());
    // Without a usable map file the roles stored with the users in the configuration take its
    // place.
    for (const cAmbUserConfig& u : m_config.Users) m_userRoles[u.Name] = u.Roles;
  }
  SaveUserRoleMap();
  return m_userRoles.empty() ? -2 : 0;
}

int cAmbUserRoleListFile::SaveUserRoleMap() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  {
    std::lock_guard<std::recursive_mutex> cfg(cAmbConfig::Mutex());
    std::vector<cAmbUserConfig> before = m_config.Users;
    // A user of the section without a map entry gets an empty one through the [], so the text
    // built below also has a line with just that name and a colon.
    for (cAmbUserConfig& u : m_config.Users) u.Roles = m_userRoles[u.Name];
    if (!SectionSaved(m_config, &cAmbConfig::SaveUsers, m_config.Users.empty(), "users")) {
      m_config.Users = std::move(before);
      return SA_ERR_HPI_INTERNAL_ERROR;
    }
  }
  std::string text;
  // Goes through the map and not the user list, so names that are not in the users section keep
  // their line in the file.
  for (const auto& [name, roles] : m_userRoles) {
    text += name + ":";
    for (size_t i = 0; i < roles.size(); ++i) text += (i ? "," : "") + roles[i];
    text += "\n";
  }
  return WriteListFile(kRoleMapFile, text, "role map") == 0 ? SA_OK : SA_ERR_HPI_ERROR;
}

// Starts from the configuration section and then lets the system's accounts correct it. Entries
// without a passwd line stay in the list, which keeps external users and leaves lost accounts to
// RestoreMissingAccounts.
int cAmbUserRoleListFile::LoadUserList() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_users.clear();
  {
    std::lock_guard<std::recursive_mutex> cfg(cAmbConfig::Mutex());
    for (const cAmbUserConfig& u : m_config.Users) {
      if (u.Name.empty()) continue;
      AmbUserEntry e;
      e.Name = u.Name;
      e.FullName = u.FullName;
      e.Location = u.Location;
      e.PhoneNumber = u.PhoneNumber;
      e.EmailAddress = u.EmailAddress;
      e.PasswordHash = u.Password;
      e.Enabled = u.Enabled ? 1 : 0;
      e.ExternalUser = u.ExternalUser ? 1 : 0;
      m_users.push_back(std::move(e));
      // For users of the section, the roles stored there replace what LoadUserRoleMap read from
      // the map file.
      m_userRoles[u.Name] = u.Roles;
    }
  }
  const std::string path = amb::SysPath(kPasswdFile);
  std::ifstream in(path);
  if (!in.is_open()) {
    eal_log(EAL_ZONE_ERROR, "Cannot open user file: %s\n", path.c_str());
    // The users of the section stay in memory and nothing is saved, so an unreadable passwd file
    // does not empty the stored list.
    return -2;
  }
  ForEachListLine(in, [&](const std::string& line, int lineNo) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
      eal_log(EAL_ZONE_ERROR,
              "cAmbUserRoleListFile::LoadUserList: Syntax error in user file line %d: user name not found\n", lineNo);
      return;
    }
    const std::string name = line.substr(0, colon);
    if (!amb::CfgStorableText(name)) {
      eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::LoadUserList: user file line %d: the name is no UTF-8 text\n",
              lineNo);
      return;
    }
    AmbUserEntry fresh;
    // The line gives only the name; the data comes from a fresh lookup. This leads to three cases:
    // a new ordinary account is added with the external role, a known one has its data replaced
    // but keeps its roles, and a known name that gives 0, such as root with user id 0, is removed.
    const int found = FillUserInformationFromPasswd(name, &fresh);
    const int index = FindUserIndex(name);
    if (found == 1 && index < 0) {
      m_users.push_back(fresh);
      m_userRoles[name] = {kAmbExternalUserRole};
    } else if (found == 1) {
      m_users[index] = fresh;
    } else if (index >= 0) {
      m_users.erase(m_users.begin() + index);
    }
  });
  SaveUserList();
  return m_users.empty() ? -2 : 0;
}

// Writes only the configuration section; passwd, shadow and the map file are not touched. The
// section is built anew from m_users, so a user missing there also leaves the configuration.
int cAmbUserRoleListFile::SaveUserList() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  std::lock_guard<std::recursive_mutex> cfg(cAmbConfig::Mutex());
  std::vector<cAmbUserConfig> list;
  list.reserve(m_users.size());
  for (const AmbUserEntry& e : m_users) {
    cAmbUserConfig u;
    // The match is by name, so a user unknown to the section starts with default values for the
    // settings that AmbUserEntry does not carry.
    for (const cAmbUserConfig& old : m_config.Users) {
      if (old.Name == e.Name) {
        u = old;  // keeps keys, units, web parameters and language
        break;
      }
    }
    u.Name = e.Name;
    u.FullName = e.FullName;
    u.Location = e.Location;
    u.PhoneNumber = e.PhoneNumber;
    u.EmailAddress = e.EmailAddress;
    u.Password = e.PasswordHash;
    u.Enabled = e.Enabled != 0;
    u.ExternalUser = e.ExternalUser != 0;
    u.Roles = m_userRoles[e.Name];
    list.push_back(std::move(u));
  }
  // The former section moves into `list`, from where it is put back if saving fails.
  std::swap(m_config.Users, list);
  if (SectionSaved(m_config, &cAmbConfig::SaveUsers, m_config.Users.empty(), "users")) return SA_OK;
  // The section in memory stays what its file holds.
  m_config.Users = std::move(list);
  return SA_ERR_HPI_INTERNAL_ERROR;
}
