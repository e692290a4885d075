/*
 * Runs the command interpreter, either as a prompt loop or for one command taken from the
 * program's arguments. RunAmbcli sorts out identity, environment and locale first, then picks
 * Interactive or OneCommand. Both work on the controller session in g_SessionId, which has to be
 * open before a command is dispatched. In the loop, a gated word is checked against the user's
 * privilege mask and passed to a separate setuid program, while other words run in this process.
 * The setuid build makes the same gate check on its caller before it takes on root's identity.
 */
#include "cli/cli_shell.h"

#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <readline/history.h>
#include <readline/readline.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_privileges.h"
#include "cli/cli_run.h"
#include "client/amb_client.h"
#include "common/amb_platform.h"

namespace ambcli {

namespace {

constexpr SaHpiUint32T kEventUserLogin = 104;
constexpr SaHpiUint32T kEventUserLogout = 105;
constexpr SaHpiUint32T kEventUserLoginFailed = 113;
constexpr SaHpiUint32T kSeverityMinor = 2;
constexpr SaHpiUint32T kSeverityInformational = 3;

// Messages are kept untranslated in constants and tables, and go through _() only when printed,
// after the locale is known.
const char* const kNotAllowed = "The current user is not allowed to perform this operation\n";

struct GateRow {
  const char* word;
  const char* second;  // null: any line of the word
  uint64_t bit;        // besides admin; 0: admin only
  const char* message;
};

// The first matching row wins, so a row with a second word must stand before the general row of
// the same word. With "config load" the first row asks for kPrivUpdate; "config" with anything
// else falls to the second row and asks for kPrivExportConfig. Swapping them would make the load
// row unreachable.
const GateRow kGate[] = {
    {"config", "load", kPrivUpdate, kNotAllowed},
    {"config", nullptr, kPrivExportConfig, kNotAllowed},
    {"upgrade", nullptr, kPrivUpdate, "The current user is not allowed to perform firmware upgrade\n"},
    {"restricted_service_agreement", nullptr, kPrivChangeSecurity,
     "The current user is not allowed to change service agreement settings\n"},
    {"syslog", "clear", kPrivChangeSecurity, "The current user is not allowed to work with syslog\n"},
    {"syslog", nullptr, kPrivViewSecurity, "The current user is not allowed to work with syslog\n"},
    {"lua", nullptr, 0, "The current user is not allowed to manage lua code\n"},
};

// The result points into the static table, so it stays valid after `words` is gone. Null means
// that the line is not gated at all, which is different from refused.
const GateRow* GateOf(const std::vector<char*>& words) {
  if (words.empty()) return nullptr;
  for (const GateRow& row : kGate) {
    if (!SameWord(row.word, words[0])) continue;
    if (row.second == nullptr || (words.size() > 1 && SameWord(row.second, words[1]))) return &row;
  }
  return nullptr;
}

bool IsWord(const char* word, std::initializer_list<const char*> set) {
  for (const char* w : set) {
    if (SameWord(word, w)) return true;
  }
  return false;
}

bool IsConfigLoad(int argc, char** argv, const char* word) {
  return SameWord(word, "config") && argc > 0 && SameWord(argv[0], "load");
}

struct sigaction g_PreviousInt, g_PreviousQuit;

// The handler only sets a flag, as little else is allowed inside a signal handler. The loop in
// Interactive clears it before each command.
void OnInterrupt(int) { g_Interrupted = 1; }

bool PostUserEvent(SaHpiUint32T code, SaHpiUint32T severity, const std::string& text) {
  const SaHpiTextBufferT buffer = MakeTextBuffer(text);
  if (Api(ambHpiGenerateUserEvent(g_SessionId, code, severity, &buffer)) != SA_OK) {
    PrintApiError("ambHpiGenerateUserEvent");
    return false;
  }
  return true;
}

bool CloseSession() {
  if (Api(saHpiSessionClose(g_SessionId)) != SA_OK) {
    PrintApiError("saHpiSessionClose");
    return false;
  }
  return true;
}

bool OpenSession() {
  if (Api(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &g_SessionId, nullptr)) != SA_OK) {
    PrintApiError("saHpiSessionOpen");
    return false;
  }
  return true;
}

// A refused login: the event, the session closed; -1 when either failed.
int RefuseLogin(const std::string& text, int status) {
  // Both steps run before either result is looked at, so the session is closed even when the event
  // could not be posted.
  const bool posted = PostUserEvent(kEventUserLoginFailed, kSeverityMinor, text);
  const bool closed = CloseSession();
  return posted && closed ? status : -1;
}

std::string UserNameOf(uid_t uid) {
  const passwd* pw = getpwuid(uid);
  return pw != nullptr && pw->pw_name != nullptr ? pw->pw_name : "";
}

// The agreement at login: shown when its text is there; accepted when it is
// not enforced or the answer begins with y. False: declined.
bool AgreementAccepted() {
  // No readable text file means there is nothing to agree to, and the login goes on without a
  // question.
  std::ifstream in(amb::SysPath(kAgreementTextFile));
  if (!in) return true;
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    if (lines++ == 0) fputs(_("RESTRICTED SERVICE AGREEMENT\n---------- ------- ---------\n"), stdout);
    printf("%s\n", line.c_str());
  }
  printf("\n");
  // An empty text, or a missing enforcement file, accepts without asking. The text has been shown
  // by then, so an agreement that is not enforced is still displayed.
  if (lines == 0 || access(amb::SysPath(kAgreementEnforcedFile).c_str(), F_OK) != 0) return true;
  fputs(_("Do you accept the restricted service agreement (y/n)? "), stdout);
  fflush(stdout);
  char answer[256];
  // End of input counts as declined. Otherwise only the first character decides: "yes" accepts,
  // while " y" with a leading space does not.
  if (fgets(answer, sizeof answer, stdin) == nullptr) return false;
  return answer[0] == 'y' || answer[0] == 'Y';
}

// The language of the session's user; false when the call failed.
bool TakeUserLanguage(bool announce) {
  SaHpiUint32T code = 0;
  if (Api(ambHpiCurrentUserLanguageGet(g_SessionId, &code)) != SA_OK) {
    PrintApiError("ambHpiCurrentUserLanguageGet");
    return false;
  }
  // A code without a table entry gives null, which leaves the locale alone and is reported as
  // unknown. It is not a failure, so the login continues.
  const LanguageEntry* language = LanguageByCode(code);
  if (announce) printf("locale=%d, %s\n", static_cast<int>(code), language != nullptr ? language->localeName : "");
  // A locale that is not installed keeps the current one.
  if (language != nullptr) setlocale(LC_ALL, language->localeName);
  if (announce) {
    printf(_("Current language: %s\n"),
           language != nullptr ? language->displayName : _("unknown, defaults to English"));
  }
  return true;
}

// Hands a privileged line to the setuid build beside this program, as argv
// (no shell sees the line). The child's exit status.
int HandOff(const std::string& line, const std::vector<char*>& words) {
  char self[PATH_MAX];
  // readlink does not terminate the text, so the string is built from the returned length. If the
  // link can't be read, the name falls back to "ambcli.setuid".
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string path = (n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("ambcli")) + ".setuid";
  printf("Running: %s %s\n", path.c_str(), line.c_str());
  // The child gets its own path as argv[0] and then the words as already split. The typed line is
  // used for the printed message only.
  std::vector<std::string> argv = {path};
  for (char* w : words) argv.emplace_back(w);
  return RunProgram(argv, nullptr, false);
}

// The raw-text rule of "expression": the text after the word, unquoted;
// false when the word is not in the line as typed.
bool ExpressionText(const std::string& line, const char* word, std::string& out) {
  // Works on the typed line because splitting would lose the spacing and quotes inside the
  // expression. For expression "a + b" the rest is a space and the quoted text; both quotes go,
  // then the leading space, leaving a + b.
  const size_t at = line.find(word);
  if (at == std::string::npos) return false;
  std::string text = line.substr(at + strlen(word));
  const size_t first = text.find_first_not_of(" \t");
  const size_t last = text.find_last_not_of(" \t");
  // Quotes are removed only as a matching outer pair. A lone quote character is kept, because
  // first and last are then the same position, and so is a pair whose closing quote follows a
  // backslash.
  if (first != std::string::npos && last != first && text[first] == text[last] &&
      (text[first] == '\'' || text[first] == '"') && text[last - 1] != '\\') {
    // The later quote is erased first, so that the index of the earlier one still holds.
    text.erase(last, 1);
    text.erase(first, 1);
  }
  const size_t lead = text.find_first_not_of(" \t");
  out = lead == std::string::npos ? "" : text.substr(lead);
  return true;
}

int Interactive(std::string program, bool setuidMode) {
  g_Interactive = 1;
  if (!program.empty() && program[0] == '-') program.erase(0, 1);
  // Zeroed flags mean no SA_RESTART, so a blocking system call can return early on Ctrl-C. The
  // previous actions are saved for the logout path to put back.
  struct sigaction onInterrupt {};
  onInterrupt.sa_handler = OnInterrupt;
  sigaction(SIGINT, &onInterrupt, &g_PreviousInt);
  sigaction(SIGQUIT, &onInterrupt, &g_PreviousQuit);

  if (!OpenSession()) return -1;
  const std::string user = UserNameOf(geteuid());
  const std::string prompt = "CLI{" + user + "}> ";
  SaHpiUint64T mask = 0, outlets = 0;
  // Root needs no lookup: the admin bit passes every row in PrivilegeGate. Other users get the
  // mask the controller holds for them, and can't log in when it can't be read.
  if (user == "root") {
    printf("Defaulting to Administrator privileges for the root login\n");
    mask = kPrivAdmin;
  } else {
    const SaHpiTextBufferT name = MakeTextBuffer(user);
    if (Api(ambHpiUserPrivilegesGet(g_SessionId, &name, &mask, &outlets)) != SA_OK) {
      PrintApiError("ambHpiUserPrivilegesGet");
      return -1;
    }
  }

  const char* ssh = getenv("SSH_CLIENT");
  // SSH_CLIENT holds the peer's address first, followed by ports, so the text is cut at the first
  // space. A colon in it marks an IPv6 address and sets the second argument of the verify call to
  // 1.
  if (geteuid() != 0 && ssh != nullptr && *ssh != '\0') {
    std::string peer(ssh);
    peer = peer.substr(0, peer.find(' '));
    printf(_("Connection from %s as %s\n"), peer.c_str(), user.c_str());
    const SaHpiTextBufferT name = MakeTextBuffer(user);
    const SaHpiTextBufferT address = MakeTextBuffer(peer);
    const SaErrorT rv = Api(ambHpiRoleBasedFirewallUserVerify(
        g_SessionId, peer.find(':') != std::string::npos ? 1 : 0, &name, &address));
    if (rv != SA_OK) {
      printf(_("Connection is not allowed by the role-based firewall, rv=%d\n"), static_cast<int>(rv));
      return RefuseLogin(user + ": login failed from " + peer + ", rejected by role-based firewall", 1);
    }
  }

  // The firewall check and the agreement both come before the login event, so a refused user is
  // recorded as a failed login and never as logged in.
  if (!AgreementAccepted()) {
    fputs(_("You must accept the restricted service agreement to log in!\n"), stdout);
    return RefuseLogin(user + ": login failed, user did not accept restricted service agreement", -1);
  }
  if (!PostUserEvent(kEventUserLogin, kSeverityInformational, user + ": logged in")) return -1;
  if (!TakeUserLanguage(true)) return -1;

  const std::vector<CommandEntry>& table = setuidMode ? kSetuidCommands : kTopLevelCommands;
  for (;;) {
    char* raw = readline(prompt.c_str());
    if (raw == nullptr) break;
    // Copied before splitting, since the splitter gets the writable buffer. History, HandOff and
    // ExpressionText need the line as typed.
    const std::string line(raw);
    g_Interrupted = 0;
    std::vector<char*> words;
    const int split = SplitCommandLine(raw, words);
    if (words.empty()) {
      free(raw);
      continue;
    }
    // A line that fails to split is still put in the history, so that it can be recalled and
    // corrected, but it is not run. Blank lines are not recorded.
    add_history(line.c_str());
    if (split != 0) {
      free(raw);
      continue;
    }
    char* word = words[0];
    const int argc = static_cast<int>(words.size()) - 1;
    char** argv = words.data() + 1;
    bool leave = false, quit = false;
    int gate = -1;
    // These words are matched before the gate and the command table, so neither applies to them.
    if (SameWord(word, "terminate")) {
      // A controller that did not take the request is still there: go on.
      leave = CmdTerminate(argc, argv) == 0;
    } else if (SameWord(word, "debug")) {
      CmdDebug(argc, argv);
    } else if (SameWord(word, "testflags")) {
      CmdTestflags(argc, argv);
    } else if (SameWord(word, "session")) {
      CmdSession(argc, argv);
    } else if (SameWord(word, "quit")) {
      quit = true;
    } else if (!setuidMode && SameWord(word, "expression")) {
      std::string text;
      if (ExpressionText(line, word, text)) {
        printf("Calling expression with \"%s\"\n", text.c_str());
        char* args[] = {text.data(), nullptr};
        CmdExpression(1, args);
      } else {
        CmdExpression(argc, argv);
      }
    } else if (!setuidMode && (gate = PrivilegeGate(mask, words)) >= 0) {
      if (gate == 1 && HandOff(line, words) == 0 && IsConfigLoad(argc, argv, word)) leave = true;
    } else {
      // Cleared before each dispatch, so that a value left by an earlier command can't end the
      // loop.
      g_ControllerRestarts = false;
      const int rc = DispatchCommand(word, table, argc, argv);
      leave = rc == 0 && (IsWord(word, {"restart", "factory_reset", "reboot"}) || IsConfigLoad(argc, argv, word) ||
                          g_ControllerRestarts);
    }
    // Freed only after the command has run, as the words may point into this buffer.
    free(raw);
    // Leaving this way skips the logout event and the session close, which both need a controller
    // that still answers. "quit" and end of input take the full logout below.
    if (leave) return 0;
    if (quit) break;
  }

  if (!PostUserEvent(kEventUserLogout, kSeverityInformational, user + ": logged out")) return -1;
  if (!CloseSession()) return -1;
  printf("\n");
  clear_history();
  sigaction(SIGINT, &g_PreviousInt, nullptr);
  sigaction(SIGQUIT, &g_PreviousQuit, nullptr);
  return 0;
}

// Needs argc of at least 2, which RunAmbcli ensures. The first four words run before a session is
// opened here.
int OneCommand(int argc, char** argv, bool setuidMode) {
  char* word = argv[1];
  const int n = argc - 2;
  char** args = argv + 2;
  if (SameWord(word, "terminate")) return CmdTerminate(n, args);
  if (SameWord(word, "debug")) return CmdDebug(n, args);
  if (SameWord(word, "testflags")) return CmdTestflags(n, args);
  if (SameWord(word, "session")) return CmdSession(n, args);
  if (!OpenSession()) return -1;
  if (!TakeUserLanguage(false)) return -1;
  const int rc = DispatchCommand(word, setuidMode ? kSetuidCommands : kTopLevelCommands, n, args);
  if (rc == 0 && (IsWord(word, {"restart", "factory_reset", "reboot"}) || IsConfigLoad(n, args, word) ||
                  g_ControllerRestarts))
    return 0;
  if (!CloseSession()) return -1;
  if (rc == 0) return 0;
  // A process exit status keeps only the low 8 bits. An rc of 256 would reach the shell as 0 and
  // look like success, so it becomes -1; an rc of 3 passes unchanged.
  return (rc & 0xFF) == 0 ? -1 : rc;
}

// The setuid build started by another user: its environment is not trusted,
// and only the gated words run, for a user whose privileges allow them.
void KeepSafeEnvironment() {
  // The entries to keep are copied first, because clearenv drops the list being walked. PATH is
  // then set to a fixed value instead of the caller's.
  std::vector<std::string> kept;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (strncmp(*e, "TERM=", 5) == 0 || strncmp(*e, "LANG=", 5) == 0 || strncmp(*e, "LC_", 3) == 0) {
      kept.emplace_back(*e);
    }
  }
  clearenv();
  for (const std::string& e : kept) {
    const size_t eq = e.find('=');
    setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
  }
  setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
}

bool CallerMayRun(int argc, char** argv) {
  // Without a command word the interactive loop would start, so a non-root caller of the setuid
  // build is refused that as well.
  if (argc < 2 || IsWord(argv[1], {"terminate", "debug", "testflags", "session"})) {
    fputs(_(kNotAllowed), stdout);
    return false;
  }
  std::vector<char*> words(argv + 1, argv + argc);
  const GateRow* row = GateOf(words);
  if (row == nullptr) {
    CmdNotFound(1, argv + 1);
    return false;
  }
  // The real uid names the person who started the program; the effective one belongs to the setuid
  // file.
  const std::string user = UserNameOf(getuid());
  SaHpiUint64T mask = 0, outlets = 0;
  bool known = false;
  if (!user.empty() && OpenSession()) {
    const SaHpiTextBufferT name = MakeTextBuffer(user);
    known = Api(ambHpiUserPrivilegesGet(g_SessionId, &name, &mask, &outlets)) == SA_OK;
    if (!known) PrintApiError("ambHpiUserPrivilegesGet");
    // This session serves the privilege lookup only. OneCommand opens its own later.
    CloseSession();
  }
  // No user name, no session and a failed lookup all end in refusal.
  if (!known) {
    fputs(_(row->message), stdout);
    return false;
  }
  // A row was found above, so the answer here is 1 or 0, and PrivilegeGate prints the refusal
  // itself.
  return PrivilegeGate(mask, words) == 1;
}

}  // namespace

int PrivilegeGate(uint64_t mask, const std::vector<char*>& words) {
  const GateRow* row = GateOf(words);
  if (row == nullptr) return -1;
  // A row with bit 0, such as "lua", passes on the admin bit alone. The explicit test for 0 keeps
  // that meaning visible.
  if ((mask & kPrivAdmin) != 0 || (row->bit != 0 && (mask & row->bit) != 0)) return 1;
  fputs(_(row->message), stdout);
  return 0;
}

int RunAmbcli(int argc, char** argv, bool setuidBuild) {
  // Taken before setuid(0) below replaces the real ids, after which the caller could no longer be
  // found from them.
  g_CallerUid = getuid();
  g_CallerGid = getgid();
  // Must come before setlocale, which reads LANG and the LC_ variables from the environment.
  if (setuidBuild) {
    amb::PlatformRootDistrustEnvironment();
    if (getuid() != 0) {
      KeepSafeEnvironment();
      if (!CallerMayRun(argc, argv)) return -1;
    }
  }
  setlocale(LC_ALL, "");
  bindtextdomain("ambrel_controller", "/usr/share/locale");
  textdomain("ambrel_controller");

  const std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "ambcli";
  // Either the build flag or ".setuid" in the program name selects the setuid command table.
  const bool setuidMode = setuidBuild || program.find(".setuid") != std::string::npos;
  if (!setuidMode) {
    fputs(_("KTR Command Line Interpreter\n"), stdout);
  } else {
    int rc = 0;
    // Cleared because it is printed below, where an older error would mislead.
    errno = 0;
    if (geteuid() != 0) {
      printf(_("WARNING: %s does not have the \"setuid\" bit in permissions!\n"), program.c_str());
    } else {
      // Root's group and no group of the caller's either, and a umask of
      // root's own: what the tools write for root stays root's.
      rc = setuid(0);
      if (rc == 0) rc = setgid(0);
      if (rc == 0) rc = setgroups(0, nullptr);
      umask(022);
    }
    printf("uid=%d, euid=%d, rc=%d, errno=%d\n", static_cast<int>(getuid()), static_cast<int>(geteuid()), rc,
           errno);
  }
  fflush(stdout);
  if (argc <= 1) return Interactive(program, setuidMode);
  return OneCommand(argc, argv, setuidMode);
}

}  // namespace ambcli
