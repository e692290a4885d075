// The SSH authorized keys of device users: "/home/NAME/.ssh/authorized_keys",
// one key a line, its source the text after the line's last blank or tab
// (the key's comment); a copy of the lines is kept in the user's
// "SSHPublicKeys" of the "users" section.
//
// The controller runs as root in folders its users own: the home must be a
// real directory of an ordinary account, and ".ssh" and the key file are
// reached from its descriptor without following links, so a user's link
// never makes the controller read, write or chown another file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/SaHpi.h"
#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/config/config_store.h"
#include "controller/system/service_config.h"
#include "controller/system/service_lines.h"
#include "controller/system/system_files.h"
#include "controller/system/user_role_list.h"

namespace {

constexpr const char* kSshDir = ".ssh";
constexpr const char* kKeyFile = "authorized_keys";
constexpr const char* kKeyFileTemp = "authorized_keys~";

// An open descriptor, closed with its holder.
class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (m_fd >= 0) close(m_fd);
  }
  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }
  void reset(int fd) {
    if (m_fd >= 0) close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd;
};

std::string KeyFilePath(const std::string& user) { return amb::SysPath("/home/" + user + "/.ssh/" + kKeyFile); }

// The home of `user`: "/home/NAME", a real directory owned by the user's
// ordinary account; its owner and group in `owner`. -1011 otherwise.
int OpenHome(const std::string& user, Fd& home, struct stat& owner) {
  uint32_t uid = 0;
  if (user.empty() || user == "." || user == ".." || user.find('/') != std::string::npos ||
      !AmbOrdinaryAccountUid(user, &uid)) {
    return SA_ERR_HPI_NOT_PRESENT;
  }
  home.reset(open(amb::SysPath("/home/" + user).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!home.valid() || fstat(home.get(), &owner) != 0 || owner.st_uid != uid) return SA_ERR_HPI_NOT_PRESENT;
  return SA_OK;
}

// What opening an entry of a user's folder without following links found.
enum class Entry { kOpen, kMissing, kLink, kFailed };

Entry Classify(int error) {
  if (error == ENOENT) return Entry::kMissing;
  if (error == ELOOP || error == ENOTDIR) return Entry::kLink;
  return Entry::kFailed;
}

// ".ssh" of the home, created (0755, the home's owner) when `create` is set.
Entry OpenSshDir(int home, bool create, const struct stat& owner, Fd& dir) {
  int fd = openat(home, kSshDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && create) {
    if (mkdirat(home, kSshDir, 0755) != 0) return Entry::kFailed;
    fd = openat(home, kSshDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && (fchown(fd, owner.st_uid, owner.st_gid) != 0 || fchmod(fd, 0755) != 0)) {
      close(fd);
      return Entry::kFailed;
    }
  }
  if (fd < 0) return Classify(errno);
  dir.reset(fd);
  return Entry::kOpen;
}

// The whole key file; a link to another file (symbolic or hard) or anything
// but a regular file is refused.
Entry ReadKeyFile(int sshDir, std::string& text) {
  text.clear();
  Fd fd(openat(sshDir, kKeyFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return Classify(errno);
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return Entry::kFailed;
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return Entry::kLink;
  return amb::ReadDescriptor(fd.get(), text) == 0 ? Entry::kOpen : Entry::kFailed;
}

// The key's source: the text after its last blank or tab; false without
// a blank or tab.
bool KeySource(const std::string& line, std::string& source) {
  const size_t last = line.find_last_of(" \t");
  if (last == std::string::npos) return false;
  source = line.substr(last + 1);
  return true;
}

// Writes the key file anew through a temporary file in ".ssh": the user's
// file, mode 0600.
bool WriteKeyFile(int sshDir, const std::string& text, const struct stat& owner, const std::string& path) {
  unlinkat(sshDir, kKeyFileTemp, 0);  // left by an earlier run; a link there is removed, never followed
  Fd fd(openat(sshDir, kKeyFileTemp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return false;
  if (fchown(fd.get(), owner.st_uid, owner.st_gid) != 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::SetUserSSHPublicKey: failed to change ownership for %s\n",
            path.c_str());
  }
  if (fchmod(fd.get(), 0600) != 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::SetUserSSHPublicKey: failed to change mode for %s\n", path.c_str());
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (done != text.size() || fsync(fd.get()) != 0 || renameat(sshDir, kKeyFileTemp, sshDir, kKeyFile) != 0) {
    unlinkat(sshDir, kKeyFileTemp, 0);
    return false;
  }
  fsync(sshDir);
  return true;
}

// The user's "SSHPublicKeys" become `keys` when the user is in the "users"
// section; false when that change could not be saved.
bool StoreUserKeys(const std::string& user, const std::vector<std::string>& keys) {
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  bool found = false;
  for (const cAmbUserConfig& u : g_AmbConfig.Users) found = found || u.Name == user;
  if (!found) return true;
  return amb::CfgChangeSaved(&cAmbConfig::Users, &cAmbConfig::SaveUsers, [&](std::vector<cAmbUserConfig>& users) {
    for (cAmbUserConfig& u : users) {
      if (u.Name == user) u.SSHPublicKeys = keys;
    }
  });
}

int LinkRefused(const std::string& user, const char* caller) {
  eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::%s: %s is a link or not a plain file, left alone\n", caller,
          KeyFilePath(user).c_str());
  return SA_ERR_HPI_INTERNAL_ERROR;
}

}  // namespace

int cAmbServiceConfig::GetUserSSHPublicKey(const std::string& user, int index, std::string& source, int& count) {
  Fd home;
  struct stat owner {};
  if (const int rv = OpenHome(user, home, owner); rv != SA_OK) return rv;
  Fd dir;
  std::string text;
  Entry entry = OpenSshDir(home.get(), false, owner, dir);
  if (entry == Entry::kOpen) entry = ReadKeyFile(dir.get(), text);
  if (entry == Entry::kLink) return LinkRefused(user, "GetUserSSHPublicKey");
  if (entry != Entry::kOpen) return SA_ERR_HPI_NOT_PRESENT;
  const std::vector<std::string> lines = amb::servicelines::SplitLines(text);
  if (index >= 0 && static_cast<size_t>(index) < lines.size() && KeySource(lines[index], source)) return SA_OK;
  count = static_cast<int>(lines.size());
  return SA_OK;
}

int cAmbServiceConfig::SetUserSSHPublicKey(const std::string& user, const std::string& key, bool updateConfig) {
  std::string source;
  // A key without a source would match every line; a line feed would make
  // it two lines.
  if (!KeySource(key, source) || source.empty() || key.find('\n') != std::string::npos) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  Fd home;
  struct stat owner {};
  if (const int rv = OpenHome(user, home, owner); rv != SA_OK) return rv;
  const std::string path = KeyFilePath(user);
  auto lock = amb::LockSystemFile(path);
  Fd dir;
  Entry entry = OpenSshDir(home.get(), true, owner, dir);
  std::string text;
  if (entry == Entry::kOpen) entry = ReadKeyFile(dir.get(), text);
  if (entry == Entry::kLink) return LinkRefused(user, "SetUserSSHPublicKey");
  if (entry != Entry::kOpen && entry != Entry::kMissing) return SA_ERR_HPI_INTERNAL_ERROR;

  // A key of the same source is replaced; another key is added.
  std::vector<std::string> lines = amb::servicelines::SplitLines(text);
  bool replaced = false;
  for (std::string& line : lines) {
    std::string lineSource;
    if (KeySource(line, lineSource) && lineSource == source) {
      line = key;
      replaced = true;
    }
  }
  if (!replaced) lines.push_back(key);
  std::string output;
  for (const std::string& line : lines) output += line + "\n";
  if (!WriteKeyFile(dir.get(), output, owner, path)) {
    eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::SetUserSSHPublicKey: failed to append lines to %s\n", path.c_str());
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  if (updateConfig && !StoreUserKeys(user, lines)) return SA_ERR_HPI_INTERNAL_ERROR;
  return SA_OK;
}

int cAmbServiceConfig::DeleteUserSSHPublicKeys(const std::string& user, bool updateConfig) {
  Fd home;
  struct stat owner {};
  if (const int rv = OpenHome(user, home, owner); rv != SA_OK) return rv;
  auto lock = amb::LockSystemFile(KeyFilePath(user));
  Fd dir;
  const Entry entry = OpenSshDir(home.get(), false, owner, dir);
  if (entry == Entry::kMissing) return SA_OK;
  if (entry == Entry::kLink) return LinkRefused(user, "DeleteUserSSHPublicKeys");
  if (entry != Entry::kOpen) return SA_ERR_HPI_INTERNAL_ERROR;
  if (unlinkat(dir.get(), kKeyFile, 0) != 0) return errno == ENOENT ? SA_OK : SA_ERR_HPI_INTERNAL_ERROR;
  if (updateConfig && !StoreUserKeys(user, {})) return SA_ERR_HPI_INTERNAL_ERROR;
  return SA_OK;
}
