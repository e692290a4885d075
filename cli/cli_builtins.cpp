// Built-in commands: terminate, debug, testflags, session, and the language
// word of the system family.
#include <arpa/inet.h>
#include <clocale>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli_commands.h"
#include "client/amb_client.h"
#include "common/hpi_text.h"

namespace ambcli {

// The lookups below return pointers to these rows, and callers keep them after the call, so the
// table has to stay constant while the program runs. The last column is handed to setlocale by
// CmdLanguage.
const std::vector<LanguageEntry> kLanguages = {
    {25, "english", "English", "english", "en_US"},
    {34, "french", "Français", "francais", "fr_FR"},
    {22, "german", "Deutsch", "deutsch", "de_DE"},
};

// Returns a pointer into kLanguages that the caller must not free, or null when the code has no
// row.
const LanguageEntry* LanguageByCode(uint32_t code) {
  for (const LanguageEntry& l : kLanguages) {
    if (l.code == code) return &l;
  }
  return nullptr;
}

// Two full passes give display keys priority over locale keys across the whole table, not just
// within a row. For "deutsch" the first pass finds nothing and the second matches the German row.
const LanguageEntry* LanguageByWord(const char* word) {
  for (const LanguageEntry& l : kLanguages) {
    if (SameWord(l.displayKey, word)) return &l;
  }
  for (const LanguageEntry& l : kLanguages) {
    if (SameWord(l.localeKey, word)) return &l;
  }
  return nullptr;
}

// Falls back in three steps, so there is always something to print: the table's own name (25 gives
// "English"), then the HPI name, then the bare number.
std::string LanguageDisplay(uint32_t code) {
  if (const LanguageEntry* language = LanguageByCode(code); language != nullptr) return language->displayName;
  if (const char* hpi = HpiLanguageName(code); hpi != nullptr) return hpi;
  return std::to_string(code);
}

int CmdTerminate(int, char**) {
  if (Api(ambApiExit()) != SA_OK) {
    PrintApiError("ambApiExit");
    return -1;
  }
  return 0;
}

namespace {

// The index is the bit number in the debug level. The loop in CmdDebug runs over exactly these
// nine entries, so both have to change together.
const char* const kDebugBits[] = {"Error", "Warning", "Info", "Verbose", "Trace",
                                  "VerboseTrace", "Demo", "Locks", "HPDL"};

}  // namespace

// One call both sets and queries the level, and the number sent decides how the answer is read.
// Without a word 0xFFFF is sent, which lies outside 1000 to 32766 and is therefore handled as a
// query.
int CmdDebug(int argc, char** argv) {
  int32_t level = 0xFFFF;
  if (argc > 0 && !ParseInt32(argv[0], level)) {
    PrintBadArgument(_("integer number expected:"), argv[0]);
    return -1;
  }
  const SaErrorT rv = Api(ambApiDebug(static_cast<SaHpiUint32T>(level)));
  // In this range the return value is a plain status, so SA_OK ends the command silently. Outside
  // it the return value is the level itself, and a non-zero value is no error.
  if (level >= 1000 && level <= 32766) {
    if (rv == SA_OK) return 0;
    PrintApiError("ambApiDebug");
    return -1;
  }
  // The answer is the current level; a negative one is an error code (the
  // controller could not be reached), not a level to print.
  if (rv < 0) {
    PrintApiError("ambApiDebug");
    return -1;
  }
  printf(_("Current debug level: %d "), static_cast<int>(rv));
  if (rv != 0) {
    printf("(");
    bool first = true;
    // Names the set bits in ascending order, with a comma before each name but the first. A level
    // of 5 has bits 0 and 2 set and prints "5 (Error,Info)".
    for (int bit = 0; bit < 9; ++bit) {
      if ((rv & (1 << bit)) == 0) continue;
      printf("%s%s", first ? "" : ",", kDebugBits[bit]);
      first = false;
    }
    printf(")");
  }
  printf("\n");
  return 0;
}

// Without a word the flags are read and shown in decimal and hexadecimal, for example 16 (0x10).
// With a word they are replaced as a whole, not merged with the current ones.
int CmdTestflags(int argc, char** argv) {
  if (argc == 0) {
    SaHpiUint32T flags = 0;
    if (Api(ambDebugFlagsGet(&flags)) != SA_OK) {
      PrintApiError("ambDebugFlagsGet");
      return -1;
    }
    printf(_("Current debug flags: %d (0x%x)\n"), static_cast<int>(flags), flags);
    return 0;
  }
  uint32_t value = 0;
  if (!ParseUint32(argv[0], value)) {
    PrintBadArgument(_("integer number expected:"), argv[0]);
    return -1;
  }
  if (Api(ambDebugFlagsSet(value)) != SA_OK) {
    PrintApiError("ambDebugFlagsSet");
    return -1;
  }
  return 0;
}

namespace {

// The text buffer's Data carries a raw socket address and not text. The family is read first,
// because it decides which sockaddr structure the bytes are copied into. memcpy is used since a
// byte array gives no alignment guarantee for those structures.
std::string PeerText(const SaHpiTextBufferT& peer) {
  uint16_t family = 0;
  memcpy(&family, peer.Data, sizeof family);
  char text[128];
  if (family == AF_INET) {
    sockaddr_in a{};
    memcpy(&a, peer.Data, sizeof a);
    char addr[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a.sin_addr, addr, sizeof addr);
    // Ports are stored in network byte order, so ntohs is needed before printing.
    snprintf(text, sizeof text, _("IP: %1$s:%2$d"), addr, static_cast<int>(ntohs(a.sin_port)));
  } else if (family == AF_INET6) {
    sockaddr_in6 a{};
    memcpy(&a, peer.Data, sizeof a);
    char addr[INET6_ADDRSTRLEN] = "";
    inet_ntop(AF_INET6, &a.sin6_addr, addr, sizeof addr);
    snprintf(text, sizeof text, _("IPv6: %1$s:%2$d"), addr, static_cast<int>(ntohs(a.sin6_port)));
  } else if (family == AF_UNIX) {
    snprintf(text, sizeof text, "%s", _("Local"));
  } else {
    snprintf(text, sizeof text, _("Address family=%d"), static_cast<int>(family));
  }
  return text;
}

}  // namespace

// Prints one block for each open session. It takes no subcommand: any word is refused, with a
// message of its own for "close".
int CmdSession(int argc, char** argv) {
  if (argc > 0) {
    PrintBadArgument(SameWord(argv[0], "close") ? _("not implemented:") : _("unknown subcommand:"), argv[0]);
    return -1;
  }
  // Session numbers are probed upwards from 1 and may have gaps. NOT_PRESENT means an unused
  // number and moves on, while INVALID_PARAMS marks the end and is the normal way out. With
  // sessions 1 and 3 open, number 2 is skipped. The loop has no limit of its own, so treating
  // INVALID_PARAMS as an error would turn every successful listing into a failure.
  for (SaHpiUint32T n = 1;; ++n) {
    AmbHpiSessionInfoT info{};
    const SaErrorT rv = Api(ambHpiSessionInfoGet(n, &info));
    if (rv == SA_ERR_HPI_INVALID_PARAMS) return 0;
    if (rv == SA_ERR_HPI_NOT_PRESENT) continue;
    if (rv != SA_OK) {
      PrintApiError("ambHpiSessionInfoGet");
      return -1;
    }
    printf(_("Session %1$d: \n   User: \"%2$s\"; Uid: %3$d; Gid: %4$d; Pid: %5$d; Peer: %6$s\n"
             "   Privileges: %7$llx, %8$llx\n"),
           static_cast<int>(n), TextOf(info.UserName).c_str(), static_cast<int>(info.Uid),
           static_cast<int>(info.Gid), static_cast<int>(info.Pid), PeerText(info.PeerAddress).c_str(),
           static_cast<unsigned long long>(info.PrivilegeMask1),
           static_cast<unsigned long long>(info.PrivilegeMask2));
  }
}

// Shows the session's language, or sets it when a word is given. Both paths leave the language
// code in `code`, so the last line reports either the value read or the one just set.
int CmdLanguage(int argc, char** argv) {
  SaHpiUint32T code = 0;
  if (argc == 0) {
    if (Api(ambHpiCurrentLanguageGet(g_SessionId, &code)) != SA_OK) {
      PrintApiError("ambHpiCurrentLanguageGet");
      return -1;
    }
  } else {
    const LanguageEntry* found = LanguageByWord(argv[0]);
    // An unknown word is refused before the controller is called, so the session keeps its
    // language.
    if (found == nullptr) {
      printf(_("ambcli - unsupported language: %s\n"), argv[0]);
      return -1;
    }
    code = found->code;
    if (Api(ambHpiCurrentLanguageSet(g_SessionId, code)) != SA_OK) {
      PrintApiError("ambHpiCurrentLanguageSet");
      return -1;
    }
    // The process locale follows only after the controller has accepted the language; on a failed
    // call both keep their old setting.
    setlocale(LC_ALL, found->localeName);
  }
  printf(_("Current language: %s\n"), LanguageDisplay(code).c_str());
  return 0;
}

}  // namespace ambcli
