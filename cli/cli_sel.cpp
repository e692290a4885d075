// sel: the event log's information, its listing (short or full, paged
// through "more" in the interactive mode) and its clearing.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "cli/cli_event_print.h"
#include "cli/cli_event_text.h"
#include "client/amb_client.h"
#include "common/eal_run.h"
#include "common/hpi_text.h"

extern char** environ;

namespace ambcli {

namespace {

constexpr SaHpiResourceIdT kDomainLog = 0xFFFFFFFF;
// Same bits as a typed -1, which is how a user asks for the newest entry.
constexpr SaHpiEntryIdT kNewestEntry = 0xFFFFFFFF;
constexpr SaHpiEntryIdT kNoMoreEntries = 0xFFFFFFFE;
const char* const kProgramMore = "/bin/more";

// Written in a signal handler, hence volatile sig_atomic_t. The listing loop reads it to stop once
// the pager has gone.
volatile sig_atomic_t g_PagerClosed = 0;

// Catching SIGPIPE keeps the client alive when the user quits the pager early; the default action
// would end the process. The write then fails and the flag stops the listing.
void OnPagerClosed(int) { g_PagerClosed = 1; }

// The listing stream: the pager, run by argv with a pipe to its standard
// input, or standard output. The pager gets no way to start a shell or an
// editor: SHELL, EDITOR and VISUAL name /bin/false.
class ListingStream {
 public:
  ListingStream() = default;
  ListingStream(const ListingStream&) = delete;
  ListingStream& operator=(const ListingStream&) = delete;
  // Close may run twice, here and by an explicit call, since it resets each member it has dealt
  // with.
  ~ListingStream() { Close(); }

  // Gives the stream to write to. When the pipe, the fork or the stream cannot be made, the
  // listing goes to standard output instead, so the result is never null. The SIGPIPE handler
  // stays installed until Close, whichever way this returns.
  FILE* Open(bool paged) {
    if (!paged) return out_ = stdout;
    // Cleared before the handler goes in; a flag left from an earlier listing would stop this one
    // before its first entry.
    g_PagerClosed = 0;
    struct sigaction onPipe {};
    onPipe.sa_handler = OnPagerClosed;
    sigaction(SIGPIPE, &onPipe, &previous_);
    handler_ = true;
    int fds[2];
    // Close-on-exec keeps the pager from inheriting the write end. Holding it, the pager would
    // never see the end of its own input.
    if (pipe2(fds, O_CLOEXEC) != 0) return out_ = stdout;
    std::string path = amb::ResolveProgram(kProgramMore);
    if (path.empty()) path = kProgramMore;
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      // The '=' is part of the comparison, so a variable whose name merely begins with SHELL is
      // kept.
      if (strncmp(*e, "SHELL=", 6) != 0 && strncmp(*e, "EDITOR=", 7) != 0 && strncmp(*e, "VISUAL=", 7) != 0) {
        env.emplace_back(*e);
      }
    }
    for (const char* name : {"SHELL=/bin/false", "EDITOR=/bin/false", "VISUAL=/bin/false"}) env.emplace_back(name);
    std::vector<char*> envp;
    // The pointers are taken after `env` is complete, because a growing vector moves its strings
    // and would leave them dangling.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>("more"), nullptr};
    fflush(stdout);
    pid_ = fork();
    if (pid_ == 0) {
      // The copy made by dup2 does not carry the close-on-exec flag, so standard input survives
      // execve while both original descriptors close. The caught SIGPIPE returns to its default
      // action in the new program.
      dup2(fds[0], STDIN_FILENO);
      execve(path.c_str(), argv, envp.data());
      fprintf(stderr, "%s: %s\n", path.c_str(), strerror(errno));
      _exit(127);
    }
    // The parent must give up the read end. While it held one itself, a pager that quit would
    // cause no SIGPIPE, and the listing would block on a full pipe.
    close(fds[0]);
    if (pid_ < 0) {
      close(fds[1]);
      return out_ = stdout;
    }
    out_ = fdopen(fds[1], "w");
    if (out_ == nullptr) {
      // Closing the write end gives the pager its end of file. Its pid is kept, so Close still
      // waits for it.
      close(fds[1]);
      out_ = stdout;
    }
    return out_;
  }

  // Closes the pipe, waits for the pager and puts the previous SIGPIPE
  // handler back.
  void Close() {
    // The order matters. The pager waits for end of file, which comes when this end is closed, so
    // waiting for it first would hang. fclose also writes out the last buffer and can raise
    // SIGPIPE, so the old handler returns only after it.
    if (out_ != nullptr && out_ != stdout) fclose(out_);
    out_ = nullptr;
    if (pid_ > 0) {
      while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
    if (handler_) sigaction(SIGPIPE, &previous_, nullptr);
    handler_ = false;
    fflush(stdout);
  }

 private:
  FILE* out_ = nullptr;
  pid_t pid_ = -1;
  bool handler_ = false;
  struct sigaction previous_ {};
};

void PrintLogHead(FILE* out, const SaHpiEventLogInfoT& info) {
  fprintf(out, _("\nEventLog: entries = %1$d, size = %2$d, enabled = %3$d\n"), static_cast<int>(info.Entries),
          static_cast<int>(info.Size), info.Enabled ? 1 : 0);
  fprintf(out, _("Update  Time: %s\n"), SelTimeToString(info.UpdateTimestamp).c_str());
  fprintf(out, _("Current Time: %s\n"), SelTimeToString(info.CurrentTime).c_str());
}

void PrintLogTail(FILE* out, const SaHpiEventLogInfoT& info) {
  fprintf(out, _("Overflow Action: %s\n"), info.OverflowAction == 1 ? _("Overwrite") : _("Drop"));
  fprintf(out, _("Overflow State: %s\n\n"), info.OverflowFlag ? _("TRUE") : _("FALSE"));
}

int ShowEventLogInfo(SaHpiResourceIdT resource) {
  SaHpiEventLogInfoT info{};
  SaHpiUint32T total = 0;
  // The domain log is read through the extended call because the total counter comes from there;
  // the log of a single resource has no such line.
  if (resource == kDomainLog) {
    if (Api(ambHpiEventLogInfoGetExtended(g_SessionId, resource, &info, &total)) != SA_OK) {
      PrintApiError("ambHpiEventLogInfoGetExtended");
      return -1;
    }
  } else if (Api(saHpiEventLogInfoGet(g_SessionId, resource, &info)) != SA_OK) {
    PrintApiError("saHpiEventLogInfoGet");
    return -1;
  }
  PrintLogHead(stdout, info);
  if (resource == kDomainLog) printf(_("Total Counter: %d\n"), static_cast<int>(total));
  PrintLogTail(stdout, info);
  return 0;
}

int ClearEventLog(SaHpiResourceIdT resource) {
  if (Api(saHpiEventLogClear(g_SessionId, resource)) != SA_OK) {
    PrintApiError("saHpiEventLogClear");
    return -1;
  }
  return 0;
}

// Walks backwards from `start` towards the oldest entry, following the previous id that the
// controller returns with each entry. The log information is read first, for the range check and
// the heading.
int ListEventLog(SaHpiEntryIdT start, bool shortForm, SaHpiResourceIdT resource) {
  ClearEventTextCaches();
  SaHpiEventLogInfoT info{};
  if (Api(saHpiEventLogInfoGet(g_SessionId, resource, &info)) != SA_OK) {
    PrintApiError("saHpiEventLogInfoGet");
    return -1;
  }
  // Ids are unsigned, so a typed -2 arrives as 4294967294 and is caught as too large. The
  // newest-entry value is exempt, since it would fail the same test.
  if (start != kNewestEntry && start > info.Size) {
    printf(_("client -- The event log entry Id %d is out of valid range -1..%d\n"), static_cast<int>(start),
           static_cast<int>(info.Size));
    return 0;
  }
  // Opened after the checks, so their messages go straight to the terminal and no pager is started
  // for them.
  ListingStream stream;
  FILE* out = stream.Open(g_Interactive != 0);
  PrintLogHead(out, info);
  PrintLogTail(out, info);
  bool failed = false;
  if (info.Entries == 0) {
    fputs(_("SEL is empty\n\n"), out);
  } else {
    SaHpiEntryIdT requested = start;
    while (requested != kNoMoreEntries && !g_PagerClosed && !g_Interrupted) {
      SaHpiEntryIdT previous = 0, next = 0;
      SaHpiEventLogEntryT entry{};
      SaHpiRdrT rdr{};
      SaHpiRptEntryT rpt{};
      const SaErrorT rv =
          Api(saHpiEventLogEntryGet(g_SessionId, resource, requested, &previous, &next, &entry, &rdr, &rpt));
      if (rv == SA_ERR_HPI_NOT_PRESENT) {
        fprintf(out, _("Sel entry %d not found\n\n"), static_cast<int>(requested));
        failed = true;
        break;
      }
      if (rv != SA_OK) {
        const char* name = HpiErrorName(rv);
        // The message goes to standard output even when the listing is paged, so the entries
        // formatted so far are pushed out first.
        fflush(out);
        printf(_("\n\nclient -- DoRpc on saHpiEventLogEntryGet returned %s (%d)\n"),
               name != nullptr ? name : "UNKNOWN ERROR", static_cast<int>(rv));
        failed = true;
        break;
      }
      if (shortForm) {
        PrintEventLine(out, entry.Event, entry.EntryId);
      } else {
        // The heading follows the id that was asked for, not the one that came back: 0 and the
        // newest-entry value are requests, and the real number follows in the EntryId line.
        if (requested == 0) {
          fputs(_("OLDEST ENTRY\n"), out);
        } else if (requested == kNewestEntry) {
          fputs(_("NEWEST ENTRY\n"), out);
        } else {
          fprintf(out, _("#%1$d (next: #%2$d)\n"), static_cast<int>(requested), static_cast<int>(next));
        }
        fprintf(out, _("EntryId: %d\n"), static_cast<int>(entry.EntryId));
        fprintf(out, _("Timestamp: %s\n"), SelTimeToString(entry.Timestamp).c_str());
        PrintEventDetails(out, entry.Event);
      }
      // With entries 1 to 3 and the newest asked for, the requests are 0xFFFFFFFF, 2 and 1; the
      // oldest entry then returns 0xFFFFFFFE as its previous id and the loop ends.
      requested = previous;
    }
  }
  if (shortForm && !failed) fputc('\n', out);
  stream.Close();
  return 0;
}

bool IsNumber(const char* word, int32_t& value) { return ParseInt32(word, value, 0); }

}  // namespace

// A number in first place is always the resource, not an entry. "sel 5" lists resource 5, "sel
// full 20" starts at entry 20 of the domain log, and "sel 5 full 20" does so for resource 5. "sel
// -1 20" names the domain log by its number and starts at entry 20.
int CmdSel(int argc, char** argv) {
  SaHpiResourceIdT resource = kDomainLog;
  if (argc == 0) return ListEventLog(kNewestEntry, true, resource);
  int at = 0;
  int32_t number = 0;
  if (IsNumber(argv[0], number)) {
    resource = static_cast<SaHpiResourceIdT>(number);
    ++at;
    if (argc == 1) return ListEventLog(kNewestEntry, true, resource);
  }
  bool shortForm = true;
  const char* word = argv[at];
  if (SameWord(word, "info")) return ShowEventLogInfo(resource);
  if (SameWord(word, "clear")) return ClearEventLog(resource);
  if (SameWord(word, "full") || SameWord(word, "short")) {
    shortForm = SameWord(word, "short");
    if (++at == argc) return ListEventLog(kNewestEntry, shortForm, resource);
  }
  // argv[at] exists here: each step that moved `at` forward has already returned when no word was
  // left.
  if (!IsNumber(argv[at], number)) {
    PrintBadArgument(_("The event log entry Id or no parameters should be specified in the command:"), "sel");
    return -1;
  }
  return ListEventLog(static_cast<SaHpiEntryIdT>(number), shortForm, resource);
}

}  // namespace ambcli
