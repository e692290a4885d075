// System-file line editing, command output scanning, service control, the
// SNMP daemon reload and the marker files.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/eal_run.h"
#include "controller/core/hw/board_tools.h"
#include "controller/system/service_config.h"
#include "controller/system/service_lines.h"
#include "controller/system/system_files.h"
#include "controller/system/user_role_list.h"

namespace {

// The marker paths carry no platform root: MarkerPresent, CreateMarker and RemoveMarker add it
// through amb::SysPath, so a root written here would be applied twice.
constexpr const char* kSshMarker = "/etc/ssh/sshd_not_to_be_run";
constexpr const char* kNtpMarker = "/etc/ntp_not_to_be_run";
constexpr const char* kNtpDhcpMarker = "/etc/dont_use_dhcp_ntp";
constexpr const char* kSnmpdPidFile = "/var/run/snmpd.pid";
constexpr const char* kApplyNetConfig = "/etc/network/apply_net_config.sh";
// The network set-up may wait for a DHCP server; it is given up after this.
constexpr unsigned kApplyTimeLimitS = 120;
// A read-only program that does not end within this is given up.
constexpr unsigned kCommandTimeLimitS = 30;
// fgets into a 256-byte buffer: the size of one piece of command output.
constexpr size_t kOutputPiece = 255;

// The first key of `keys` that `line` contains.
bool Selected(const std::string& line, const cAmbServiceConfig::KeyList& keys) {
  for (const std::string& key : keys) {
    // A plain, case-sensitive substring test: a commented-out line or a longer word that holds the
    // key is selected too, so the predicate or editor must check the line itself. An empty key
    // list selects nothing.
    if (line.find(key) != std::string::npos) return true;
  }
  return false;
}

// Builds text for the log. Words that hold blanks are not quoted, so the result must not be used
// as a command line.
std::string JoinWords(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
  return line;
}

}  // namespace

bool cAmbServiceConfig::ParseConfigFileLines(const std::string& path, const KeyList& keys,
                                             const LinePredicate& predicate) {
  const std::string file = amb::SysPath(path);
  std::string text;
  // No file lock is needed to read: EditConfigFileLines puts its new file in place with a rename,
  // so a reader gets the old text or the new one, not a mix.
  if (amb::ReadWholeFile(file, text, nullptr) != 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::ParseConfigFileLines: Cannot open configuration file: %s\n",
            file.c_str());
    return false;
  }
  for (const std::string& line : amb::servicelines::SplitLines(text)) {
    if (Selected(line, keys) && predicate(line)) return true;
  }
  return false;
}

bool cAmbServiceConfig::UpdateConfigFileLines(const std::string& path, const KeyList& keys, const LineEditor& editor) {
  // Without lines to append kAppended cannot come back, so false covers a missing file, no
  // accepted line and a failed write alike. Callers that must tell these apart use
  // EditConfigFileLines.
  return EditConfigFileLines(path, keys, editor) == EditResult::kChanged;
}

cAmbServiceConfig::EditResult cAmbServiceConfig::EditConfigFileLines(const std::string& path, const KeyList& keys,
                                                                     const LineEditor& editor,
                                                                     const std::vector<std::string>& appendLines) {
  const std::string file = amb::SysPath(path);
  // The name lies beside the target, so the final rename stays within one directory.
  // RemoveRewriteLeftovers looks for this same "~" suffix; change both together.
  const std::string temp = file + "~";
  // Held until the return, across read, edit and replace. If it covered the write alone, two edits
  // could start from the same text and the later rename would drop the earlier change. The editor
  // runs under this lock too.
  auto lock = amb::LockSystemFile(file);

  std::string text;
  // -1 means the permission bits are unknown; it stays negative when the file could be read but
  // its mode could not be found out.
  int mode = -1;
  const int readError = amb::ReadWholeFile(file, text, &mode);
  if (readError != 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::UpdateConfigFileLines: Cannot open configuration file: %s\n",
            file.c_str());
    // Only a missing file may be created by appending to it.
    if (readError != ENOENT) return EditResult::kFailed;
    if (appendLines.empty()) return EditResult::kNoLineChanged;
    mode = 0644;
  } else if (mode < 0) {
    eal_log(EAL_ZONE_ERROR,
            "cAmbServiceConfig::UpdateConfigFileLines: Cannot stat() configuration file: %s; mode won't be preserved\n",
            file.c_str());
  }

  bool changed = false;
  std::string output;
  output.reserve(text.size() + 64);
  for (std::string& line : amb::servicelines::SplitLines(text)) {
    // The editor is called for each selected line, also after a change; SetDHCPRejectedServers
    // relies on this to comment out the later "reject" lines. An editor should leave the line
    // alone when it answers false: such an alteration still goes into the output and reaches the
    // file if another line counts as changed or lines are appended.
    if (Selected(line, keys) && editor(line)) changed = true;
    output += line;
    output += '\n';
  }
  if (!changed && appendLines.empty()) return EditResult::kNoLineChanged;
  if (!changed) {
    for (const std::string& line : appendLines) output += line + "\n";
  }

  const amb::FileReplaceResult written = amb::ReplaceFileContent(file, output, mode, temp);
  switch (written.step) {
    case amb::FileReplaceStep::kDone:
      break;
    case amb::FileReplaceStep::kOpen:
      eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::UpdateConfigFileLines: failed to open output file: %s", temp.c_str());
      break;
    case amb::FileReplaceStep::kWrite:
      eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::UpdateConfigFileLines: failed to close %s, errno=%d\n", temp.c_str(),
              written.error);
      break;
    case amb::FileReplaceStep::kRename:
      eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::UpdateConfigFileLines: failed to rename %s to %s, errno=%d\n",
              temp.c_str(), file.c_str(), written.error);
      break;
  }
  if (!written.ok()) return changed ? EditResult::kFailed : EditResult::kAppendFailed;
  // The new content is already in place here, so permission bits that could not be set are logged
  // and the edit still counts as done.
  if (!written.modeSet) {
    eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::UpdateConfigFileLines: failed to chmod %s to %x, errno=%d\n",
            file.c_str(), mode, errno);
  }
  return changed ? EditResult::kChanged : EditResult::kAppended;
}

namespace {

// The system files this controller rewrites through a temporary file of a
// fixed name beside them, and that name's suffix: "~" (the line editor,
// the account files, the access file) or ".new" (the certificate).
struct Rewritten {
  // The path without the platform root, which RemoveRewriteLeftovers adds.
  const char* file;
  const char* suffix;
};
// Kept by hand: a file newly given to EditConfigFileLines needs an entry here, or its temporary
// file survives a killed rewrite. "/etc/ntp.conf" with "~" stands for the leftover
// "/etc/ntp.conf~". The two kSystemFiles entries depend on the order of that array.
const Rewritten kRewrittenFiles[] = {
    {"/etc/lighttpd.conf", "~"},
    {"/etc/services", "~"},
    {"/etc/xinetd.d/telnet", "~"},
    {"/etc/ssh/sshd_config", "~"},
    {"/etc/snmp/snmpd.conf", "~"},
    {"/etc/init.d/snmpd", "~"},
    {"/etc/snmp/persistentdir/snmpd.conf", "~"},
    {"/etc/snmp/sharedir/snmp/snmpd.conf", "~"},
    {"/etc/ntp.conf", "~"},
    {"/etc/dhcp/dhclient.conf", "~"},
    {"/etc/dhcp/dhclient6.conf", "~"},
    {"/etc/nsswitch.conf", "~"},
    {"/etc/pam.d/common-account", "~"},
    {"/etc/pam.d/common-auth", "~"},
    {"/etc/pam.d/common-password", "~"},
    {"/etc/pam.d/common-session", "~"},
    {"/etc/security/limits.conf", "~"},
    {"/etc/login.defs", "~"},
    {"/etc/security/access.conf", "~"},
    {cAmbUserRoleListFile::kSystemFiles[1], "~"},  // /etc/passwd
    {cAmbUserRoleListFile::kSystemFiles[2], "~"},  // /etc/shadow
    {"/etc/cert/host.pem", ".new"},
};

}  // namespace

int cAmbServiceConfig::RemoveRewriteLeftovers() {
  int removed = 0;
  for (const Rewritten& rewritten : kRewrittenFiles) {
    const std::string file = amb::SysPath(rewritten.file);
    const std::string leftover = file + rewritten.suffix;
    // Not while a rewrite of this process has it open.
    auto lock = amb::LockSystemFile(file);
    struct stat st {};
    // lstat does not follow a link, so a link under this name fails the regular-file test and is
    // left alone, as is a directory. A missing leftover is the normal case and is skipped
    // silently.
    if (lstat(leftover.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (unlink(leftover.c_str()) == 0) {
      eal_log(EAL_ZONE_INFO, "Removed the leftover temporary file %s\n", leftover.c_str());
      ++removed;
    }
  }
  return removed;
}

bool cAmbServiceConfig::ParseCommandOutputLines(const std::vector<std::string>& command, const KeyList& keys,
                                                const LinePredicate& predicate) {
  std::string output;
  amb::RunOptions options;
  options.time_limit_s = kCommandTimeLimitS;
  // The whole output is collected before the first predicate call, so a predicate that answers
  // true early does not shorten the run.
  const int status = amb::RunCommand(command, options, &output);
  // Other exit codes are not treated as errors: whatever the program printed before failing is
  // still scanned.
  if (status == amb::kRunNotStarted || status == amb::kRunTimedOut) {
    eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::ParseCommandOutputLines: Cannot execute command: %s\n",
            JoinWords(command).c_str());
    return false;
  }
  return ParseOutputLines(output, keys, predicate);
}

bool cAmbServiceConfig::ParseOutputLines(const std::string& output, const KeyList& keys,
                                         const LinePredicate& predicate) {
  // Keys are matched within one piece. A line of 300 bytes, its line feed included, arrives as
  // pieces of 255 and 45 bytes, and the predicate sees them separately.
  for (const std::string& piece : amb::servicelines::OutputPieces(output, kOutputPiece)) {
    if (Selected(piece, keys) && predicate(piece)) return true;
  }
  return false;
}

bool cAmbServiceConfig::ControlService(const std::string& name, const std::string& fallback, bool stop, bool start) {
  // A supervisor's line in the process list names the service as a word of
  // its own ("supervise ntpd", not "supervise ntpdate").
  const bool supervised = !name.empty() && ParseCommandOutputLines({"ps", "ax"}, {name}, [&](const std::string& piece) {
    if (piece.find("supervise") == std::string::npos) return false;
    // For "supervise ntpd" and its line feed, the name is found at 10 and `after` is 14, the line
    // feed, so it matches. In "supervise ntpdate" position 14 holds "a", so it does not. The kept
    // line feed matters: without it a name at the end of the line would fail the size test.
    const size_t after = piece.find(name) + name.size();
    return after < piece.size() && std::isspace(static_cast<unsigned char>(piece[after]));
  });
  if (supervised) {
    const std::string service = amb::SysPath("/service/" + name);
    // A supervised service with neither flag set is an error, whereas an unsupervised one runs its
    // fallback regardless of the flags.
    if (!stop && !start) return false;
    if (stop) {
      // With both flags set this is a restart: down comes first, its result is ignored, and the
      // result of the "svc -u" below is what the caller gets.
      const int down = amb::RunBoardTool({"svc", "-d", service});
      if (!start) return down == 0;
    }
    return amb::RunBoardTool({"svc", "-u", service}) == 0;
  }
  const std::vector<std::string> words = amb::servicelines::SplitWords(fallback, " ");
  // "ostrel" and "redfish" have an empty fallback, so when they are not supervised the call
  // succeeds without running anything.
  if (words.empty()) return true;
  return amb::RunBoardTool(words) == 0;
}

bool cAmbServiceConfig::ControlService(const std::string& name, bool stop, bool start) {
  struct Service {
    const char* name;
    const char* fallback;
  };
  // The fallbacks are restarts, so an unsupervised service gets its script's "restart" even when
  // the caller asked for a stop alone.
  static const Service kServices[] = {
      {"lighttpd", "/etc/init.d/lighttpd restart"},
      {"telnet", "/etc/init.d/xinetd restart"},
      {"sshd", "/etc/init.d/sshd restart"},
      {"snmpd", "/etc/init.d/snmpd restart"},
      {"ntpd", "/etc/init.d/ntpd restart"},
      {"ostrel", ""},
      {"redfish", ""},
  };
  for (const Service& service : kServices) {
    if (name == service.name) return ControlService(name, service.fallback, stop, start);
  }
  return false;
}

bool cAmbServiceConfig::ReloadSnmpd() {
  std::ifstream pidFile(amb::SysPath(kSnmpdPidFile));
  // This route is taken only when the pid file cannot be opened. A file that opens but holds no
  // usable pid makes the call fail instead of falling back to the supervisor.
  if (!pidFile) return amb::RunBoardTool({"svc", "-h", amb::SysPath("/service/snmpd")}) == 0;
  std::string line;
  if (!std::getline(pidFile, line)) return false;
  char* end = nullptr;
  const long pid = std::strtol(line.c_str(), &end, 10);
  // 0 and negative numbers would signal whole process groups, this one's
  // included; a stale file may name another program than the daemon.
  if (end == line.c_str() || pid <= 0 || pid > 0x7FFFFFFF) return false;
  std::string comm;
  // Extraction stops at white space, which drops the trailing line feed. If no such process
  // exists, the name stays empty and the comparison below rejects the pid.
  std::ifstream("/proc/" + std::to_string(pid) + "/comm") >> comm;  // the machine's own process table
  if (comm != "snmpd") {
    eal_log(EAL_ZONE_ERROR, "cAmbServiceConfig::ReloadSnmpd: process %ld is not the SNMP daemon\n", pid);
    return false;
  }
  // The signal is sent directly and not through amb::RunBoardTool, so permission to change the
  // system has to be asked for here, before kill.
  if (!amb::KernelChangeAllowed("cAmbServiceConfig::ReloadSnmpd")) return false;
  // True means the signal was sent; it does not tell whether the daemon accepted its new
  // configuration.
  return kill(static_cast<pid_t>(pid), SIGHUP) == 0;
}

bool cAmbServiceConfig::GetSshEnable(bool& enabled) {
  enabled = !MarkerPresent(kSshMarker);
  return true;
}

bool cAmbServiceConfig::GetNtpEnable(bool& enabled) {
  enabled = !MarkerPresent(kNtpMarker);
  return true;
}

bool cAmbServiceConfig::GetNtpDhcpEnable(bool& enabled) {
  enabled = !MarkerPresent(kNtpDhcpMarker);
  return true;
}

// Any failure of access counts as absent, and the enable getters above then report the service as
// on.
bool cAmbServiceConfig::MarkerPresent(const char* marker) { return access(amb::SysPath(marker).c_str(), F_OK) == 0; }

int cAmbServiceConfig::CreateMarker(const char* marker) {
  // Neither O_EXCL nor O_TRUNC is given, so creating a marker that already exists succeeds and
  // leaves its content alone.
  const int fd = open(amb::SysPath(marker).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return -errno;
  close(fd);
  return 0;
}

int cAmbServiceConfig::RemoveMarker(const char* marker) {
  // unlink removes the name itself: if the marker is a link, its target stays.
  if (unlink(amb::SysPath(marker).c_str()) != 0 && errno != ENOENT) return -errno;
  return 0;
}

int cAmbServiceConfig::ApplyNetworkConfig(const std::string& iface) {
  amb::RunOptions options;
  options.time_limit_s = kApplyTimeLimitS;
  // The caller is blocked until the script ends or the 120 seconds are over.
  // SetDHCPRejectedServers takes 0 as success and merely logs the outcome.
  return amb::RunBoardTool({"/bin/bash", kApplyNetConfig, iface}, options);
}

bool StringStartsWith(const std::string& text, const std::string& prefix) {
  return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}
