// The user list's operations that create, change and remove users. A local
// user's account is made, locked, given a password and removed by the
// system's account tools, each run by argv (answers on a pipe, never a
// shell); an external user (no usable local password) is mirrored by its
// deny line in the PAM access file only. Every change is saved into the
// configuration's "users" section.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "common/SaHpi.h"
#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_string.h"
#include "controller/core/hw/board_tools.h"
#include "controller/system/security_config.h"
#include "controller/system/security_internal.h"
#include "controller/system/system_files.h"
#include "controller/system/user_accounts.h"
#include "controller/system/user_role_list.h"

namespace {

// The login shell of every new account: the device's command interpreter.
constexpr const char* kUserShell = "/bin/ambcli";
// Exit code of the account-creation tool when it made the account but
// refused the password.
constexpr int kPasswordRefusedExit = 10;
// userdel's exit code 1 (the files could not be updated in full) counts as
// removed.
constexpr int kUserdelPartialExit = 1;
// Seconds an account tool may run.
constexpr unsigned kAccountToolLimitS = 60;
// Seconds the password dialogue waits for the next output of passwd.
constexpr unsigned kPasswordSilenceS = 20;
// Password ageing off: the largest maximum age.
constexpr const char* kNoMaximumAge = "99999";
constexpr size_t kDialogueBufferLimit = 4096;

bool TextsValid(const AmbUserEntry& u) {
  return AmbUserTextValid(u.FullName) && AmbUserTextValid(u.Location) && AmbUserTextValid(u.PhoneNumber) &&
         AmbUserTextValid(u.EmailAddress);
}

// True when the end of the text is a prompt for a password: "password:"
// and optional blanks (Debian's "New password: ").
bool IsPasswordPrompt(const std::string& text) {
  const size_t end = text.find_last_not_of(' ');
  if (end == std::string::npos) return false;
  static const std::string kPrompt = "password:";
  return end + 1 >= kPrompt.size() && text.compare(end + 1 - kPrompt.size(), kPrompt.size(), kPrompt) == 0;
}

// Writes all of `text` to the pipe; a reader that went away fails the
// write without a SIGPIPE for the process.
bool WriteToChild(int fd, const std::string& text) {
  sigset_t pipeSignal, old;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (!ok && errno == EPIPE) {
    // Take the signal this write raised before unblocking.
    const struct timespec zero {};
    sigtimedwait(&pipeSignal, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

// Waits for the child; kills its process group when it has not ended
// within `seconds`. Its wait status, or -1.
int ReapChild(pid_t pid, unsigned seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (true) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() > end) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

namespace amb::accounts {

std::string Gecos(const AmbUserEntry& user) {
  return user.FullName + "," + user.Location + "," + user.PhoneNumber + "," + user.EmailAddress;
}

int RunAccountTool(const std::vector<std::string>& argv, const std::string* input) {
  // Under a platform root the tools would change the machine's accounts
  // outside the sandbox, whose /etc is the root's.
  if (!amb::IsDefaultRoot() && !amb::InKernelSandbox()) {
    eal_log(EAL_ZONE_ERROR, "RunAccountTool: %s is run only inside the sandbox under a platform root\n",
            argv.empty() ? "" : argv[0].c_str());
    return amb::kRunNotStarted;
  }
  amb::RunOptions options;
  options.time_limit_s = kAccountToolLimitS;
  const int status = amb::RunBoardTool(argv, options, nullptr, input);
  if (status != 0) {
    eal_log(EAL_ZONE_INFO, "RunAccountTool: %s: %d\n", eal_printable(amb::security::CommandLine(argv)).c_str(),
            status);
  }
  return status;
}

bool RemoveHomeDirectory(const std::string& home) {
  static const std::string kHomes = "/home/";
  if (home.compare(0, kHomes.size(), kHomes) != 0) return false;
  std::string path = amb::SysPath("/home");
  size_t start = kHomes.size();
  bool any = false;
  while (start < home.size()) {
    size_t end = home.find('/', start);
    if (end == std::string::npos) end = home.size();
    const std::string part = home.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    if (part == "." || part == "..") return false;
    path += "/" + part;
    any = true;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return false;  // a link or a file: never followed, never removed
  }
  if (!any) return false;
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  return !ec;
}

bool MakeAccount(const std::string& name, const std::string& gecos, const std::string& passwordField,
                 long agingDays, const char* who) {
  // The password comes from the caller's field, so the tool's password
  // step gets empty answers.
  const std::string emptyAnswers = "\n\n";
  const int status = RunAccountTool({"adduser", "-g", gecos, "-s", kUserShell, name}, &emptyAnswers);
  if (status != 0) {
    AmbAccount account;
    const bool made = AmbLookupAccount(name, &account);
    eal_log(made ? EAL_ZONE_INFO : EAL_ZONE_ERROR, "cAmbUserRoleListFile::%s: failed to create user %s, error=%d\n",
            who, name.c_str(), status < 0 ? -1 : status << 8);
    if (!made) return false;
  }
  cAmbUserRoleListFile::UpdatePasswordInShadow(name, passwordField);
  if (agingDays >= 0 && RunAccountTool({"chage", "-M", std::to_string(agingDays), name}) != 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::%s: Cannot set aging interval (%d days) for user %s\n", who,
            static_cast<int>(agingDays), name.c_str());
  }
  return true;
}

int PasswordDialogue(const std::string& name, const std::string& password, unsigned silence_s) {
  if (!amb::IsDefaultRoot() && !amb::InKernelSandbox()) {
    eal_log(EAL_ZONE_ERROR, "RunAccountTool: passwd is run only inside the sandbox under a platform root\n");
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  const std::string program = amb::ResolveBoardTool("passwd");
  if (program.empty()) return SA_ERR_HPI_INTERNAL_ERROR;
  int in[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::ChangeUserPassword: Failed to create the first pipe!\n");
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::ChangeUserPassword: Failed to create the second pipe!\n");
    close(in[0]);
    close(in[1]);
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::ChangeUserPassword: Failed to fork!\n");
    for (int fd : {in[0], in[1], err[0], err[1]}) close(fd);
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  if (pid == 0) {
    // A group of its own, so a child that hangs is killed with what it
    // started.
    setpgid(0, 0);
    dup2(in[0], STDIN_FILENO);
    dup2(err[1], STDERR_FILENO);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(name.c_str()), nullptr};
    execv(program.c_str(), argv);
    dprintf(STDERR_FILENO, "Error running passwd %s: %s", name.c_str(), strerror(errno));
    _exit(127);
  }
  close(in[0]);
  close(err[1]);
  std::string buffer;
  int prompts = 0;
  bool bad = false, silent = false;
  ssize_t n = 0;
  while (true) {
    struct pollfd p {err[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(silence_s * 1000));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      silent = true;
      break;
    }
    char c;
    n = ready < 0 ? -1 : read(err[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buffer += c;
    if (buffer.size() > kDialogueBufferLimit) buffer.erase(0, buffer.size() - kDialogueBufferLimit);
    if (!IsPasswordPrompt(buffer)) continue;
    ++prompts;
    std::string answer = password + "\n";
    if (prompts == 2 && buffer.find("BAD PASSWORD") != std::string::npos) {
      // An empty confirmation makes passwd give up on the refused password.
      answer = "\n";
      bad = true;
    } else if (prompts > 2) {
      answer = "\n";
    }
    WriteToChild(in[1], answer);
    buffer.clear();
  }
  eal_log(EAL_ZONE_INFO, "cAmbUserRoleListFile::ChangeUserPassword: Read loop exited, result=%d, input=%s\n",
          static_cast<int>(n), eal_printable(buffer).c_str());
  close(in[1]);
  close(err[0]);
  if (silent) {
    eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::ChangeUserPassword: no answer from passwd for %u s\n", silence_s);
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
  }
  const int status = ReapChild(pid, silence_s);
  const bool refused = bad || buffer.find("already used") != std::string::npos;
  eal_log(EAL_ZONE_INFO, "cAmbUserRoleListFile::ChangeUserPassword: Wait completed, status=%d, bad_found=%d\n", status,
          refused ? 1 : 0);
  if (silent || status != 0) return !silent && refused ? SA_ERR_HPI_INVALID_DATA : SA_ERR_HPI_INTERNAL_ERROR;
  return SA_OK;
}

}  // namespace amb::accounts

namespace {

void RemoveHome(const std::string& home) {
  if (!amb::accounts::RemoveHomeDirectory(home)) {
    eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::DeleteUser: deleting home directory %s, rc=%d\n",
            eal_printable(home).c_str(), -1);
  }
}

}  // namespace

int cAmbUserRoleListFile::DeleteAccount(const std::string& name, bool removeHome) {
  // The home directory as the account names it, read while it exists.
  AmbAccount account;
  const bool known = AmbLookupAccount(name, &account);
  const int status = amb::accounts::RunAccountTool({"userdel", name});
  if (status != 0 && status != kUserdelPartialExit) return status;
  if (removeHome && known) RemoveHome(account.Home);
  return status;
}

bool cAmbUserRoleListFile::RestoreAccount(const AmbUserEntry& user) {
  AmbHpiLoginRestrictionsT limits{};
  const long aging = cAmbSecurityRuntimeConfig::GetLoginRestrictions(limits) && limits.PasswordAgingEnabled
                         ? static_cast<long>(limits.PasswordAgingInterval)
                         : -1;
  // The shadow field as the list keeps it: the hash, locked while disabled.
  const std::string field = (user.Enabled ? "" : "!") + user.PasswordHash;
  const bool made = amb::accounts::MakeAccount(user.Name, amb::accounts::Gecos(user), field, aging, "RestoreAccount");
  eal_log(made ? EAL_ZONE_INFO : EAL_ZONE_ERROR, "cAmbUserRoleListFile::RestoreAccount: account of user %s %s\n",
          user.Name.c_str(), made ? "made again" : "could not be made again");
  return made;
}

int cAmbUserRoleListFile::RestoreMissingAccounts() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  // Only where the account tools run: the board, or the sandbox under a
  // platform root.
  if (!amb::IsDefaultRoot() && !amb::InKernelSandbox()) return 0;
  int made = 0;
  for (const AmbUserEntry& user : m_users) {
    AmbAccount account;
    if (user.ExternalUser || AmbLookupAccount(user.Name, &account)) continue;
    // A local user of the list whose removal was cut short between the
    // account tool and the save: whole again, as the list says.
    eal_log(EAL_ZONE_WARNING, "cAmbUserRoleListFile::RestoreMissingAccounts: user %s has no account\n",
            user.Name.c_str());
    if (!AmbNewUserNameValid(user.Name) || !TextsValid(user)) continue;
    if (RestoreAccount(user)) ++made;
  }
  return made;
}

int cAmbUserRoleListFile::CreateUser(const std::string& name, const AmbUserEntry& user, const std::string& password,
                                     bool force, const std::vector<std::string>& roles) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (FindUserIndex(name) >= 0) return SA_ERR_HPI_DUPLICATE;
  // The password is a line of the tool's input: a line feed would cut it.
  if (!AmbNewUserNameValid(name) || !TextsValid(user) || !std::all_of(roles.begin(), roles.end(), AmbRoleNameValid) ||
      AmbHasControlCharacter(password)) {
    return SA_ERR_HPI_INVALID_PARAMS;
  }
  AmbUserEntry entry = user;
  entry.Name = name;
  entry.PasswordHash.clear();
  entry.ExternalUser = 0;
  const std::string gecos = amb::accounts::Gecos(entry);
  // The two answers to the tool's password prompts.
  const std::string answers = password + "\n" + password + "\n";
  // A home of that name that is already there (kept when an earlier
  // account was removed) is not this call's to remove on an undo.
  struct stat home {};
  const bool homeMade = lstat(amb::SysPath("/home/" + name).c_str(), &home) != 0 && errno == ENOENT;
  const int status = amb::accounts::RunAccountTool({"adduser", "-g", gecos, "-s", kUserShell, name}, &answers);
  const int exitCode = status < 0 ? 255 : status;
  eal_log(EAL_ZONE_INFO, "cAmbUserRoleListFile::CreateUser: gecos=\"%s\", result=%d (%d)\n", gecos.c_str(),
          status < 0 ? -1 : status << 8, exitCode);
  if (status != 0) {
    if (exitCode != kPasswordRefusedExit) return SA_ERR_HPI_INTERNAL_ERROR;
    DeleteAccount(name, homeMade);
    return SA_ERR_HPI_INVALID_DATA;
  }
  AmbShadowEntry shadow;
  if (AmbLookupShadow(name, &shadow)) {
    entry.PasswordHash = shadow.Hash;
  } else {
    eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::CreateUser: Cannot get shadow information for user %s\n",
            name.c_str());
  }
  if (!entry.Enabled && amb::accounts::RunAccountTool({"passwd", "-l", name}) != 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::CreateUser: Failed to disable user %s\n", name.c_str());
    amb::accounts::RunAccountTool({"deluser", name});
    return SA_ERR_HPI_INTERNAL_ERROR;
  }
  std::vector<std::string> chage = {"chage"};
  if (force) chage.insert(chage.end(), {"-d", "0"});
  AmbHpiLoginRestrictionsT limits{};
  if (cAmbSecurityRuntimeConfig::GetLoginRestrictions(limits) && limits.PasswordAgingEnabled) {
    chage.insert(chage.end(), {"-M", std::to_string(limits.PasswordAgingInterval)});
  } else {
    eal_log(EAL_ZONE_ERROR,
            "cAmbUserRoleListFile::CreateUser: failed to get login restrictions or password aging is not set\n");
  }
  if (chage.size() > 1) {
    chage.push_back(name);
    if (amb::accounts::RunAccountTool(chage) != 0) {
      eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::CreateUser: Cannot set aging interval for user %s: %s\n",
              name.c_str(), amb::security::CommandLine(chage).c_str());
    }
  }
  const UserSnapshot before = TakeUsers();
  m_users.push_back(entry);
  m_userRoles[name] = roles;
  if (const int saved = CommitUsers(before, false); saved != SA_OK) {
    // Not created: the account goes again.
    DeleteAccount(name, homeMade);
    return saved;
  }
  return static_cast<int>(m_users.size() - 1);
}

int cAmbUserRoleListFile::DeleteUser(const std::string& name, bool removeHome) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const int index = FindUserIndex(name);
  uint32_t uid = 0;
  // Only an account of a person is ever removed: never root or a service's.
  const bool account = AmbOrdinaryAccountUid(name, &uid);
  if (index < 0 && !account) return SA_ERR_HPI_NOT_PRESENT;
  // The home as the account names it, read while the account exists; it
  // goes only once the removal is saved, as a failed call keeps it.
  AmbAccount home;
  const bool homeKnown = account && removeHome && AmbLookupAccount(name, &home);
  if (account) {
    if (!cAmbSecurityRuntimeConfig::UnlockUser(name)) {
      eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::DeleteUser: pam_tally2 reset failed for user %s, rc=%d\n",
              name.c_str(), -1);
    }
    const int status = DeleteAccount(name, false);
    if (status != 0) {
      eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::DeleteUser: cannot delete user %s from system files, rc=%d\n",
              name.c_str(), status < 0 ? status : status << 8);
      if (status != kUserdelPartialExit) return SA_ERR_HPI_BUSY;
    }
    if (!removeHome) {
      eal_log(EAL_ZONE_INFO, "cAmbUserRoleListFile::DeleteUser: deleting home directory for user %s not requested\n",
              name.c_str());
    }
  }
  const bool denied = index >= 0 && m_users[index].ExternalUser && !m_users[index].Enabled;
  UpdateAccessFile(name, false);
  if (index < 0) {
    if (homeKnown) RemoveHome(home.Home);
    if (m_userRoles.erase(name) > 0) SaveUserRoleMap();
    return SA_ERR_HPI_NOT_PRESENT;
  }
  const UserSnapshot before = TakeUsers();
  const AmbUserEntry removed = m_users[index];
  m_users.erase(m_users.begin() + index);
  m_userRoles.erase(name);
  if (const int saved = CommitUsers(before, true); saved != SA_OK) {
    // Not deleted: the account and the deny line come back from the entry.
    if (account && !removed.ExternalUser) RestoreAccount(removed);
    if (denied) UpdateAccessFile(name, true);
    return saved;
  }
  if (homeKnown) RemoveHome(home.Home);
  return SA_OK;
}

int cAmbUserRoleListFile::DeleteUserByIndex(uint32_t index) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (index >= m_users.size()) return SA_ERR_HPI_NOT_PRESENT;
  const AmbUserEntry removed = m_users[index];
  const bool account = !removed.ExternalUser && amb::accounts::RunAccountTool({"deluser", removed.Name}) == 0;
  const UserSnapshot before = TakeUsers();
  m_users.erase(m_users.begin() + index);
  if (const int saved = CommitUsers(before, false); saved != SA_OK) {
    if (account) RestoreAccount(removed);
    return saved;
  }
  return SA_OK;
}

int cAmbUserRoleListFile::ChangeUser(const std::string& name, const std::function<void(AmbUserEntry&)>& change) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const int i = FindUserIndex(name);
  if (i < 0) return SA_ERR_HPI_NOT_PRESENT;
  AmbUserEntry changed = m_users[i];
  const uint8_t wasEnabled = changed.Enabled;
  const uint8_t external = changed.ExternalUser;
  change(changed);
  changed.Name = name;
  changed.ExternalUser = external;
  // The texts become fields of the passwd file.
  if (!TextsValid(changed)) return SA_ERR_HPI_INVALID_PARAMS;
  // Saved first: a change the section cannot take reaches no system file.
  const AmbUserEntry before = m_users[i];
  m_users[i] = changed;
  if (const int saved = SaveUserList(); saved != SA_OK) {
    m_users[i] = before;
    return saved;
  }
  if (!external) {
    UpdateUserInfoInPasswd(changed);
  } else if ((wasEnabled != 0) != (changed.Enabled != 0)) {
    UpdateAccessFile(name, wasEnabled != 0);
  }
  return SA_OK;
}

int cAmbUserRoleListFile::SetUserInfo(const AmbUserEntry& user) {
  return ChangeUser(user.Name, [&](AmbUserEntry& e) {
    e.FullName = user.FullName;
    e.Location = user.Location;
    e.PhoneNumber = user.PhoneNumber;
    e.EmailAddress = user.EmailAddress;
    e.PasswordHash = user.PasswordHash;
    e.Enabled = user.Enabled ? 1 : 0;
  });
}

int cAmbUserRoleListFile::SetUserFullName(const std::string& name, const std::string& text) {
  return ChangeUser(name, [&](AmbUserEntry& e) { e.FullName = text; });
}

int cAmbUserRoleListFile::SetUserPhoneNumber(const std::string& name, const std::string& text) {
  return ChangeUser(name, [&](AmbUserEntry& e) { e.PhoneNumber = text; });
}

int cAmbUserRoleListFile::SetUserEmailAddress(const std::string& name, const std::string& text) {
  return ChangeUser(name, [&](AmbUserEntry& e) { e.EmailAddress = text; });
}

int cAmbUserRoleListFile::SetUserEnabled(const std::string& name, bool enabled) {
  return ChangeUser(name, [&](AmbUserEntry& e) { e.Enabled = enabled ? 1 : 0; });
}

int cAmbUserRoleListFile::ChangeUserPassword(const std::string& name, const std::string& password, bool force) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const int i = FindUserIndex(name);
  if (i < 0) return SA_ERR_HPI_NOT_PRESENT;
  // Each prompt is answered with one line: a line feed would cut the
  // password there.
  if (AmbHasControlCharacter(password)) return SA_ERR_HPI_INVALID_PARAMS;
  // The shadow entry before the change, to go back to when it cannot be
  // saved.
  AmbShadowEntry old;
  const bool hadShadow = AmbLookupShadow(name, &old);
  const int dialogue = amb::accounts::PasswordDialogue(name, password, kPasswordSilenceS);
  if (dialogue != SA_OK) return dialogue;
  const std::string oldHash = m_users[i].PasswordHash;
  AmbUserEntry& entry = m_users[i];
  AmbShadowEntry shadow;
  if (AmbLookupShadow(name, &shadow)) {
    entry.PasswordHash = shadow.Hash;
  } else {
    eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::ChangeUserPassword: Cannot get shadow information for user %s\n",
            name.c_str());
  }
  // passwd unlocks the account: a disabled user stays locked.
  if (!entry.Enabled && amb::accounts::RunAccountTool({"passwd", "-l", name}) != 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::ChangeUserPassword: Failed to disable user %s\n", name.c_str());
  }
  AmbHpiLoginRestrictionsT limits{};
  if (cAmbSecurityRuntimeConfig::GetLoginRestrictions(limits)) {
    std::vector<std::string> chage = {
        "chage", "-M", limits.PasswordAgingEnabled ? std::to_string(limits.PasswordAgingInterval) : kNoMaximumAge};
    if (force) chage.insert(chage.end(), {"-d", "0"});
    chage.push_back(name);
    if (amb::accounts::RunAccountTool(chage) != 0) {
      eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::ChangeUserPassword: Cannot set aging interval (%d days) for user %s\n",
              static_cast<int>(limits.PasswordAgingInterval), name.c_str());
    }
  } else {
    eal_log(EAL_ZONE_ERROR, "cAmbUserRoleListFile::ChangeUserPassword: failed to get login restrictions\n");
    if (force && amb::accounts::RunAccountTool({"chage", "-d", "0", name}) != 0) {
      eal_log(EAL_ZONE_ERROR,
              "cAmbUserRoleListFile::ChangeUserPassword: Cannot request force password change for user %s\n",
              name.c_str());
    }
  }
  if (const int saved = SaveUserList(); saved != SA_OK) {
    // The old password again: the call changed nothing.
    m_users[i].PasswordHash = oldHash;
    if (hadShadow) UpdatePasswordInShadow(name, old.Hash);
    return saved;
  }
  return SA_OK;
}
