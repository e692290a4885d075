// restricted_service_agreement: the login agreement text and its
// enforcement marker.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_privileges.h"
#include "cli/cli_run.h"
#include "client/amb_client.h"
#include "common/amb_platform.h"
#include "common/file_replace.h"

// Shows the login agreement, lets a privileged user edit it, and switches its enforcement on or
// off. CmdAgreement checks privileges, then passes control to EditText or Enforce. The text
// travels from the installed file to a temporary copy, through an editor run as the calling user,
// and back through checks before it is installed. Enforcement is kept apart from the text, as the
// mere existence of a marker file.
extern char** environ;

namespace ambcli {

const char* const kAgreementTextFile = "/var/nvdata/config/service_agreement_text";
const char* const kAgreementEnforcedFile = "/var/nvdata/config/service_agreement_enforced";

namespace {

// The agreement text is short; an edited copy beyond this is refused.
constexpr off_t kMaxAgreementSize = 1 << 20;

// Only the marker's presence counts, not its content. A path that cannot be reached reads as not
// enforced.
bool Enforced() { return access(amb::SysPath(kAgreementEnforcedFile).c_str(), F_OK) == 0; }

void PrintEnforced() { printf(_("Enforced: %s\n"), Enforced() ? _("Yes") : _("No")); }

// Appends until end of file. False means a read error or more than kMaxAgreementSize bytes, and
// `data` then holds what was read so far. Exactly 1048576 bytes still pass.
bool ReadAll(int fd, std::string& data) {
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    data.append(buffer, static_cast<size_t>(n));
    if (data.size() > static_cast<size_t>(kMaxAgreementSize)) return false;
  }
}

// Installs `text` as the agreement: temporary file, fsync, rename, 0644.
bool InstallText(const std::string& text) {
  const amb::FileReplaceResult result = amb::ReplaceFileContent(amb::SysPath(kAgreementTextFile), text, 0644);
  // A replacement whose mode was not set counts as a failure too.
  return result.ok() && result.modeSet;
}

// The editor's environment: the terminal and language settings only, and
// no shell it could escape to.
std::vector<std::string> EditorEnvironment() {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "SHELL=/bin/false", "HOME=/"};
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    // The equals sign is part of the match, so TERM passes but TERMINFO does not; LC_ is a bare
    // prefix and lets LC_ALL and LC_CTYPE through.
    if (strncmp(*e, "TERM=", 5) == 0 || strncmp(*e, "LANG=", 5) == 0 || strncmp(*e, "LC_", 3) == 0) {
      env.emplace_back(*e);
    }
  }
  return env;
}

// The text is edited as the calling user on a private copy; only a plain
// file of that user, read back without following links, replaces it.
int EditText() {
  std::string current;
  {
    // With no agreement file yet, `current` stays empty and the user starts from an empty text.
    const int in = open(amb::SysPath(kAgreementTextFile).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in >= 0) {
      ReadAll(in, current);
      close(in);
    }
  }
  std::string copy = amb::SysPath("/tmp/service_agreement.XXXXXX");
  // mkstemp writes the real name over the X's in `copy`, which the later open and unlink calls
  // rely on.
  const int fd = mkstemp(copy.data());
  if (fd < 0) {
    printf("%s: %s\n", kAgreementTextFile, strerror(errno));
    return -1;
  }
  // The copy must belong to the caller, because the editor runs under that uid and could not write
  // it otherwise.
  const bool ready = amb::WriteAll(fd, current) && fchown(fd, g_CallerUid, g_CallerGid) == 0 && fchmod(fd, 0600) == 0;
  close(fd);
  if (!ready) {
    printf("%s: %s\n", kAgreementTextFile, strerror(errno));
    unlink(copy.c_str());
    return -1;
  }
  const RunAs as{g_CallerUid, g_CallerGid, EditorEnvironment()};
  const int rc = RunProgram({kProgramVi, copy}, &as);
  if (rc == 0) {
    std::string edited;
    // Opened again by name, since an editor may save by putting a new file in place of the old
    // one. O_NONBLOCK keeps the open from hanging if a FIFO now has that name.
    const int back = open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    // fstat looks at the opened descriptor, so the checks and the read concern the same file.
    // ReadAll applies the size limit again in case the file grows after fstat.
    const bool plain = back >= 0 && fstat(back, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == g_CallerUid &&
                       st.st_nlink == 1 && st.st_size <= kMaxAgreementSize && ReadAll(back, edited);
    if (back >= 0) close(back);
    if (!plain || !InstallText(edited)) {
      printf("%s: %s\n", kAgreementTextFile, _("the edited text was not saved"));
      unlink(copy.c_str());
      return -1;
    }
  }
  // When the editor fails, the installed text stays untouched and its exit code is returned.
  unlink(copy.c_str());
  return rc;
}

int Enforce(int argc, char** argv) {
  if (argc == 0) {
    PrintEnforced();
    return 0;
  }
  // -1 means that the word was not recognised. The shared boolean keywords are tried first, then
  // yes and no.
  int value = -1;
  if (const KeywordEntry* k = KeywordByKey(kBooleanKeywords, argv[0])) {
    value = k->value;
  } else if (SameWord(argv[0], "yes")) {
    value = 1;
  } else if (SameWord(argv[0], "no")) {
    value = 0;
  }
  if (value < 0) {
    PrintBadArgument(_("expecting 'true' or 'false' for 'enforce' parameter of the command"),
                     "restricted_service_agreement");
    return -1;
  }
  const std::string marker = amb::SysPath(kAgreementEnforcedFile);
  if (value == 0) return unlink(marker.c_str()) == 0 ? 0 : -1;
  // Without O_EXCL, enforcing twice succeeds. The file is created empty.
  const int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  close(fd);
  return 0;
}

}  // namespace

int CmdAgreement(int argc, char** argv) {
  // Showing the state and text comes before the privilege check, so it needs no privilege.
  if (argc == 0) {
    PrintEnforced();
    printf("%s", _("Text:\n"));
    std::ifstream in(amb::SysPath(kAgreementTextFile));
    if (in) {
      std::string line;
      while (std::getline(in, line)) printf("%s\n", line.c_str());
      printf("\n");
    }
    return 0;
  }
  SaHpiUint64T mask = 0, outlets = 0;
  if (Api(ambHpiCurrentPrivilegeMaskGet(g_SessionId, &mask, &outlets)) != SA_OK) {
    PrintApiError("ambHpiCurrentPrivilegeMaskGet");
    return -1;
  }
  // Either of the two privileges is enough; only a mask with neither is refused.
  if ((mask & (kPrivChangeSecurity | kPrivAdmin)) == 0) {
    PrintBadArgument(_("not enough privileges to change security settings"), "restricted_service_agreement");
    return -1;
  }
  if (SameWord(argv[0], "edit")) return EditText();
  if (SameWord(argv[0], "enforce")) return Enforce(argc - 1, argv + 1);
  PrintBadArgument(_("expecting 'edit' or 'enforce' for the command"), "restricted_service_agreement");
  return -1;
}

}  // namespace ambcli
