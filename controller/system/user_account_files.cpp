// The system's account files: the user names and ids of "/etc/passwd", one
// account's GECOS field, one account's shadow password field, and the deny
// lines of the PAM access file.
//
// The passwd and shadow rewrites hold the password-file lock (as lckpwdf
// takes it, on "/etc/.pwd.lock" under the platform root), so the account
// tools never change the files in between; the rewritten file keeps the old
// file's mode, owner and group from its first byte on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <thread>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/system/security_internal.h"
#include "controller/system/system_files.h"
#include "controller/system/user_accounts.h"
#include "controller/system/user_role_list.h"

namespace {

// Reads and rewrites the account files as lists of text fields. Both account-file rewrites take
// the same path: lock, read the file into split lines, let the caller's function edit the fields,
// join them again and replace the file if it was opened and the edit agreed. The access file takes
// a shorter path: its denied names are read into a list, changed there and written out anew.
// UpdateUserInfoInPasswd sits on top and compares the system's state with a user entry, so that it
// changes what differs and leaves the rest.
const char* const kPasswdFile = cAmbUserRoleListFile::kSystemFiles[1];
const char* const kShadowFile = cAmbUserRoleListFile::kSystemFiles[2];
const char* const kAccessFile = cAmbUserRoleListFile::kSystemFiles[4];
constexpr const char* kPasswordLockFile = "/etc/.pwd.lock";
// lckpwdf gives up after this long.
constexpr auto kPasswordLockWait = std::chrono::seconds(15);

// A text of nothing but blanks gives an empty string, which is how ListLines recognises a blank
// line. Trailing blanks stay.
std::string TrimLeft(const std::string& s) {
  const size_t i = s.find_first_not_of(" \t\n");
  return i == std::string::npos ? std::string() : s.substr(i);
}

// Empty fields are kept, so positions stay fixed and JoinFields gives back the same line: "a::b"
// becomes "a", "", "b". An empty line gives one empty field.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    const size_t pos = line.find(':', start);
    out.push_back(line.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
    if (pos == std::string::npos) return out;
    start = pos + 1;
  }
}

std::string JoinFields(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) line += (i ? ":" : "") + fields[i];
  return line;
}

// The lines of a file that count: leading blanks removed, blank and comment
// lines left out.
std::vector<std::string> ListLines(const std::string& path, bool* opened) {
  // `*opened` tells a file that could not be opened from an empty one, as both give an empty list.
  // The rewrites depend on it to leave an unreadable file alone.
  std::vector<std::string> lines;
  std::ifstream in(path);
  *opened = in.is_open();
  std::string raw;
  while (std::getline(in, raw)) {
    std::string line = TrimLeft(raw);
    if (!line.empty() && line[0] != '#') lines.push_back(std::move(line));
  }
  return lines;
}

// The (name, uid) of a passwd line: a name, and a user id between the
// second and third ":" that is a decimal number of 32 bits.
enum class PasswdParse { kOk, kSkip, kBadUid };
// `name` and `uid` are set on kOk alone. In "bob:x:1000:1000:..." the colons are at 3, 5 and 10,
// so the id is the four characters from position 6. A line with fewer than three colons is kSkip,
// which callers pass over without a message; kBadUid lets them log it.
PasswdParse ParsePasswdLine(const std::string& line, std::string* name, int* uid) {
  const size_t c1 = line.find(':');
  if (c1 == std::string::npos) return PasswdParse::kSkip;
  const size_t c2 = line.find(':', c1 + 1);
  if (c2 == std::string::npos) return PasswdParse::kSkip;
  const size_t c3 = line.find(':', c2 + 1);
  if (c3 == std::string::npos) return PasswdParse::kSkip;
  const std::string field = line.substr(c2 + 1, c3 - c2 - 1);
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  char* end = nullptr;
  const long long value = strtoll(field.c_str(), &end, 10);
  // `end` at the start of the field means that no digits were read. The range test keeps the cast
  // below from changing the number: 2147483648 is one too many and gives kBadUid.
  if (end == field.c_str() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return PasswdParse::kBadUid;
  *name = line.substr(0, c1);
  *uid = static_cast<int>(value);
  return PasswdParse::kOk;
}

// The password-file lock as lckpwdf takes it: a write lock on the whole of
// "/etc/.pwd.lock", waited for at most 15 s. Threads of this process are
// kept apart by the file's mutex.
class PasswordFileLock {
 public:
  // The mutex comes first because fcntl locks belong to the process: they do not hold back a
  // second thread, and closing any descriptor of the file drops them. As a member, `guard_` is
  // released after the destructor's body has closed the file, so another thread cannot open it in
  // between.
  PasswordFileLock() : guard_(amb::LockSystemFile(amb::SysPath(kPasswordLockFile))) {
    // A symbolic link in place of the lock file makes the open fail, and the descriptor is not
    // passed on to programs started meanwhile. On failure the object exists but Locked() is false.
    fd_ = open(amb::SysPath(kPasswordLockFile).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return;
    const auto end = std::chrono::steady_clock::now() + kPasswordLockWait;
    // Start and length stay zero; a length of zero means up to the end of the file, however long
    // it is.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // F_SETLK returns at once instead of waiting, which lets the loop keep its own deadline. At 50
    // ms a try that is about 300 tries in 15 s.
    while (fcntl(fd_, F_SETLK, &lock) != 0) {
      // EACCES and EAGAIN mean that another process holds the lock, and EINTR that a signal came;
      // these are tried again until the deadline. Other errors would not pass with time, so they
      // end the wait immediately.
      if ((errno != EACCES && errno != EAGAIN && errno != EINTR) || std::chrono::steady_clock::now() > end) {
        close(fd_);
        fd_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    locked_ = true;
  }
  ~PasswordFileLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  // The constructor reports failure here alone, so a caller has to ask before it touches the
  // files.
  bool Locked() const { return locked_; }

 private:
  std::unique_lock<std::mutex> guard_;
  int fd_ = -1;
  bool locked_ = false;
};

// Replaces an account file by `text` through its temporary file (the
// path with "~"), with the old file's mode, owner and group. Logs with
// `who` as the account-file operations do.
enum class Replaced { kOk, kOpenFailed, kWriteFailed, kRenameFailed };
Replaced ReplaceAccountFile(const std::string& path, const std::string& text, const char* who) {
  const std::string temp = path + "~";
  struct stat st {};
  // With no old file to copy from, the new one is root's and closed to everyone else, the strict
  // choice for a file that may hold password hashes.
  if (stat(path.c_str(), &st) != 0) st.st_mode = 0600, st.st_uid = 0, st.st_gid = 0;
  const amb::FileOwner owner{st.st_uid, st.st_gid};
  // The mask removes the file type from st_mode and keeps the permission bits: 0100640 becomes
  // 0640.
  const amb::FileReplaceResult r =
      amb::ReplaceFileContent(path, text, static_cast<int>(st.st_mode & 07777), temp, &owner);
  switch (r.step) {
    case amb::FileReplaceStep::kDone:
      return Replaced::kOk;
    case amb::FileReplaceStep::kOpen:
      eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::%s: failed to open output file: %s", who, temp.c_str());
      return Replaced::kOpenFailed;
    case amb::FileReplaceStep::kWrite:
      eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::%s: failed to write line %d into %s, err=%d\n", who,
              static_cast<int>(std::count(text.begin(), text.end(), '\n')), temp.c_str(), r.error);
      return Replaced::kWriteFailed;
    case amb::FileReplaceStep::kRename:
      eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::%s: failed to rename %s to %s, errno=%d\n", who, temp.c_str(),
              path.c_str(), r.error);
      return Replaced::kRenameFailed;
  }
  return Replaced::kWriteFailed;
}

}  // namespace

namespace amb::accounts {

// `edit` is called for each parsed line and may change `fields` in place; emptying them removes
// the line, and returning false refuses the whole rewrite. `found` may be null; otherwise it
// points to a flag that `edit` sets when it meets the account it looks for.
bool RewritePasswd(const std::function<bool(const std::string& name, int uid, std::vector<std::string>& fields)>& edit,
                   const char* who, const bool* found) {
  PasswordFileLock lock;
  if (!lock.Locked()) {
    eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::%s: the password files are locked\n", who);
    return false;
  }
  const std::string path = amb::SysPath(kPasswdFile);
  bool opened = false;
  std::string text;
  bool ok = true;
  for (const std::string& line : ListLines(path, &opened)) {
    std::string name;
    int uid = 0;
    if (ParsePasswdLine(line, &name, &uid) != PasswdParse::kOk) continue;
    std::vector<std::string> fields = Fields(line);
    // After a refusal the remaining lines are still shown to `edit`, but nothing is written.
    if (!edit(name, uid, fields)) {
      ok = false;
      continue;
    }
    if (!fields.empty()) text += JoinFields(fields) + "\n";
  }
  // `*found` is read after the loop because `edit` sets it during the loop. Without this test an
  // unknown name would rewrite the file unchanged and report success.
  if (!opened || !ok || (found != nullptr && !*found)) return false;
  return ReplaceAccountFile(path, text, who) == Replaced::kOk;
}

// Unlike RewritePasswd, this hands over the entries together, so one call of `edit` can search,
// add or remove them. Returning false leaves the file untouched.
bool RewriteShadow(const std::function<bool(std::vector<std::vector<std::string>>& entries)>& edit,
                   const char* who) {
  PasswordFileLock lock;
  if (!lock.Locked()) {
    eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::%s: the password files are locked\n", who);
    return false;
  }
  const std::string path = amb::SysPath(kShadowFile);
  bool opened = false;
  std::vector<std::vector<std::string>> entries;
  for (const std::string& line : ListLines(path, &opened)) {
    // The test for a colon guarantees at least two fields, so `edit` can read the name and the
    // password without checking the size.
    if (line.find(':') != std::string::npos) entries.push_back(Fields(line));
  }
  // The order matters: `edit` is not called when the file could not be opened.
  if (!opened || !edit(entries)) return false;
  std::string text;
  for (const std::vector<std::string>& fields : entries) text += JoinFields(fields) + "\n";
  return ReplaceAccountFile(path, text, who) == Replaced::kOk;
}

void SetShadowPassword(std::vector<std::string>& fields, const std::string& password) {
  // A shadow line has nine fields. Short entries are padded with empty ones, so the indexes below
  // exist, and longer entries are not cut.
  fields.resize(std::max<size_t>(fields.size(), 9));
  // A change forced at the next login is done once the password differs.
  if (fields[1] != password && fields[2] == "0") fields[2].clear();
  // Assigned last, since the comparison above needs the old password. With "0" in field 2, a new
  // hash clears that field, while writing the same hash again keeps the forced change.
  fields[1] = password;
}

}  // namespace amb::accounts

// A file that cannot be opened answers true, so the name counts as taken rather than free. One
// colon is enough here: a line that ParsePasswdLine would reject still occupies its name.
bool cAmbUserRoleListFile::UserExistsInPasswd(const std::string& name) {
  const std::string path = amb::SysPath(kPasswdFile);
  std::ifstream in(path);
  if (!in.is_open()) {
    eal_log(EAL_ZONE_ERROR, "Cannot open user file: %s\n", path.c_str());
    return true;
  }
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon != std::string::npos && TrimLeft(line.substr(0, colon)) == name) return true;
  }
  return false;
}

// The accounts come in file order. An unreadable file gives an empty list, which the caller can't
// tell from a file without accounts.
cAmbUserRoleListFile::PasswdList cAmbUserRoleListFile::GetUserListFromPasswdFile() {
  PasswdList list;
  const std::string path = amb::SysPath(kPasswdFile);
  bool opened = false;
  const std::vector<std::string> lines = ListLines(path, &opened);
  if (!opened) {
    eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::GetUserListFromPasswdFile: Cannot open user file: %s\n",
            path.c_str());
    return list;
  }
  for (const std::string& line : lines) {
    std::string name;
    int uid = 0;
    const PasswdParse parsed = ParsePasswdLine(line, &name, &uid);
    if (parsed == PasswdParse::kBadUid) {
      eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::GetUserListFromPasswdFile: Failed to read uid\n");
    }
    if (parsed == PasswdParse::kOk) list.emplace_back(name, uid);
  }
  for (const auto& [name, uid] : list) {
    eal_log(EAL_ZONE_VERBOSE, "GetUserListFromPasswdFile: user=%s, id=%d\n", name.c_str(), uid);
  }
  return list;
}

// Fails when the user is not in the file, through `found`.
bool cAmbUserRoleListFile::UpdateGecosForUserInPasswd(const std::string& name, const std::string& gecos) {
  // A field may hold neither the separator nor a line end.
  if (AmbHasControlCharacter(gecos) || gecos.find(':') != std::string::npos) return false;
  bool found = false;
  // Counts the lines that RewritePasswd passes on, so the logged number can be lower than the
  // line's place in the file.
  int line = 0;
  const bool rewritten = amb::accounts::RewritePasswd(
      [&](const std::string& user, int, std::vector<std::string>& fields) {
        ++line;
        // Returning true without a change keeps the line. A full line such as
        // "bob:x:1000:1000:Bob:/home/bob:/bin/sh" has seven fields, with the GECOS text at index
        // 4.
        if (user != name || fields.size() < 7) return true;
        eal_log(EAL_ZONE_INFO, "cAmbUserRoleListFile::UpdateGecosForUserInPasswd: user %s found at line %d\n",
                name.c_str(), line);
        found = true;
        fields[4] = gecos;
        return true;
      },
      "UpdateGecosForUserInPasswd", &found);
  return rewritten;
}

// `password` is stored as it stands, so callers pass a hash, with "!" in front for a locked
// account, and not the plain text.
bool cAmbUserRoleListFile::UpdatePasswordInShadow(const std::string& name, const std::string& password) {
  // A colon would shift the fields behind it, and a line end would start another entry.
  if (AmbHasControlCharacter(password) || password.find(':') != std::string::npos) return false;
  return amb::accounts::RewriteShadow(
      [&](std::vector<std::vector<std::string>>& entries) {
        for (size_t i = 0; i < entries.size(); ++i) {
          // The first entry of that name is changed and the search ends there.
          if (entries[i][0] != name) continue;
          eal_log(EAL_ZONE_INFO, "cAmbUserRoleListFile::UpdatePasswordInShadow: user %s found at line %d\n",
                  name.c_str(), static_cast<int>(i + 1));
          amb::accounts::SetShadowPassword(entries[i], password);
          return true;
        }
        return false;  // not there: the file stays as it is
      },
      "UpdatePasswordInShadow");
}

std::vector<std::string> cAmbUserRoleListFile::GetUserListFromAccessFile() {
  std::vector<std::string> list;
  const std::string path = amb::SysPath(kAccessFile);
  std::ifstream in(path);
  if (!in.is_open()) {
    eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::GetUserListFromAccessFile: Cannot open PAM access file: %s\n",
            path.c_str());
    return list;
  }
  std::string raw;
  while (std::getline(in, raw)) {
    const std::string line = TrimLeft(raw);
    // Lines that do not begin with "-", such as permit rules and comments, are passed over without
    // a message.
    if (line.empty() || line[0] != '-') continue;
    // The search starts behind "-:". In "-:bob:ALL" it finds position 5, so the name is the three
    // characters from position 2. A result below 3 means an empty name, as in "-::ALL".
    const size_t second = line.find(':', 2);
    if (line.size() < 2 || line[1] != ':' || second == std::string::npos || second < 3) {
      eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::GetUserListFromAccessFile: Failed to read username\n");
      continue;
    }
    const std::string name = line.substr(2, second - 2);
    // Keeping names unique lets UpdateAccessFile lift a denial by erasing a single element.
    if (std::find(list.begin(), list.end(), name) != list.end()) {
      eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::GetUserListFromAccessFile: duplicate entry for %s\n",
              name.c_str());
      continue;
    }
    list.push_back(name);
  }
  for (const std::string& name : list) eal_log(EAL_ZONE_VERBOSE, "GetUserListFromAccessFile: user=%s\n", name.c_str());
  return list;
}

bool cAmbUserRoleListFile::UpdateAccessFile(const std::string& name, bool deny) {
  // The name becomes a line of its own.
  if (!AmbExternalUserNameValid(name)) return false;
  const std::string path = amb::SysPath(kAccessFile);
  // Held from the read to the replacement, so that two threads cannot both start from the same
  // list and lose one change. The reader called below does not take this lock itself.
  const std::unique_lock<std::mutex> guard = amb::LockSystemFile(path);
  std::vector<std::string> list = GetUserListFromAccessFile();
  const auto it = std::find(list.begin(), list.end(), name);
  // Nothing to do when the name is listed and should be denied, or is not listed and should not
  // be; both count as success. Past this point an allowed name is known to be in the list, so `it`
  // can be erased.
  if (deny == (it != list.end())) {
    eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::UpdateAccessFile: no need to update: %s", path.c_str());
    return true;
  }
  if (deny) {
    list.push_back(name);
  } else {
    list.erase(it);
  }
  std::string text;
  // The file is built from the list alone, one line a name: bob becomes "-:bob:ALL".
  for (const std::string& n : list) text += "-:" + n + ":ALL\n";
  const std::string temp = path + "~";
  const amb::FileReplaceResult r = amb::ReplaceFileContent(path, text, 0644, temp);
  if (r.step == amb::FileReplaceStep::kOpen || r.step == amb::FileReplaceStep::kWrite) {
    eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::UpdateAccessFile: failed to open output file: %s", temp.c_str());
    return false;
  }
  if (r.step == amb::FileReplaceStep::kRename) {
    eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::UpdateAccessFile: failed to rename %s to %s, errno=%d\n",
            temp.c_str(), path.c_str(), r.error);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

bool cAmbUserRoleListFile::UpdateUserInfoInPasswd(const AmbUserEntry& user) {
  AmbAccount account;
  if (!AmbLookupAccount(user.Name, &account)) {
    eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::UpdateUserInfoInPasswd: Cannot get pwd information for user %s\n",
            user.Name.c_str());
    return false;
  }
  const std::string gecos = amb::accounts::Gecos(user);
  // The file is rewritten only if the text differs, and a failed rewrite ends the call before the
  // lock state is looked at.
  if (gecos != account.Gecos && !UpdateGecosForUserInPasswd(user.Name, gecos)) return false;
  AmbShadowEntry shadow;
  if (!AmbLookupShadow(user.Name, &shadow)) {
    eal_log(EAL_ZONE_ERROR,
            "cAmbUserRoleListFile::UpdateUserInfoInPasswd: Cannot get shadow information for user %s, err=%d\n",
            user.Name.c_str(), ENOENT);
    return false;
  }
  // Shadow dates count days since 1970, so seconds are divided by 86400: 1700000000 gives day
  // 19675.
  const long today = static_cast<long>(time(nullptr) / 86400);
  // Locked means a "!" before the hash or an expiry day already past. An account that expires
  // today still counts as enabled, and a day below 1 means no expiry.
  const bool locked =
      (!shadow.Hash.empty() && shadow.Hash[0] == '!') || (shadow.ExpireDay >= 1 && shadow.ExpireDay < today);
  const bool enabled = !locked;
  eal_log(EAL_ZONE_INFO, "cAmbUserRoleListFile::UpdateUserInfoInPasswd: enabled=%d, locked=%d (%d)\n", user.Enabled,
          locked ? 1 : 0, enabled ? 1 : 0);
  // `Enabled` is a number, so it is reduced to true or false before the comparison. If both agree,
  // passwd is not run.
  if ((user.Enabled != 0) == enabled) return true;
  // RewritePasswd has given up its lock by now, so the tool does not have to wait for it.
  const std::vector<std::string> argv = {"passwd", user.Enabled ? "-u" : "-l", user.Name};
  const int status = amb::accounts::RunAccountTool(argv);
  eal_log(EAL_ZONE_INFO, "cAmbUserRoleListFile::UpdateUserInfoInPasswd: running %s, retc=%d\n",
          amb::security::CommandLine(argv).c_str(), status);
  return status == 0;
}
