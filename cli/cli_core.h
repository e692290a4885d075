// The interpreter's core: process-wide state, command tables and their
// dispatch, the line tokenizer, the number parsers, the shared keyword
// tables and the messages that every command prints in the same form.
#pragma once

#include <libintl.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/SaHpi.h"

#define _(text) gettext(text)

namespace ambcli {

// Process-wide state (one interpreter per process, single-threaded).
extern SaHpiSessionIdT g_SessionId;
extern SaErrorT g_LastResult;
extern volatile unsigned char g_Interrupted;  // SIGINT/SIGQUIT
extern unsigned char g_Interactive;
// The user who started the program (the real user before the setuid build
// takes root as its real user too).
extern uid_t g_CallerUid;
extern gid_t g_CallerGid;
// Set by a command whose success restarts the controller: the session ends
// with the controller, not with a logout.
extern bool g_ControllerRestarts;

using CommandHandler = int (*)(int argc, char** argv);

struct CommandEntry {
  const char* name;  // "not_found" ends a table
  CommandHandler handler;
};

struct KeywordEntry {
  uint8_t value;
  const char* key;
  const char* display;  // translated when shown
};

extern const std::vector<KeywordEntry> kBooleanKeywords;
extern const std::vector<KeywordEntry> kEnableKeywords;
extern const std::vector<KeywordEntry> kYesNoKeywords;

// Looks `word` up (case-insensitive, whole words) and calls its handler; the
// not_found row receives the word itself as its first argument.
int DispatchCommand(const char* word, const std::vector<CommandEntry>& table, int argc, char** argv);

// The common unknown-command handler: argv[0] is the unknown word.
int CmdNotFound(int argc, char** argv);

// Splits `line` in place into words (the line's storage holds them, so it
// must outlive `words`). 0, or -1 for an unbalanced quote (message printed).
int SplitCommandLine(char* line, std::vector<char*>& words);

// Number parsers: false when nothing was converted or the value is out of
// range (output unchanged), or when characters follow the number (output
// stored).
bool ParseInt32(const char* text, int32_t& out, int base = 0);
bool ParseUint32(const char* text, uint32_t& out, int base = 0);
bool ParseUint64(const char* text, uint64_t& out, int base = 0);
// Real numbers are read as doubles: a 32-bit float would round integers
// above 2^24.
bool ParseFloat(const char* text, double& out);

// Keyword lookups: the first row whose key matches (case-insensitive), null
// when none; the key of the first row with `value`, "" when none.
const KeywordEntry* KeywordByKey(const std::vector<KeywordEntry>& table, const char* key);
const char* KeywordKeyByValue(const std::vector<KeywordEntry>& table, uint8_t value);
// The translated display text of the first row with `value`, "" when none.
const char* KeywordDisplayByValue(const std::vector<KeywordEntry>& table, uint8_t value);

bool SameWord(const char* a, const char* b);
// The index of the first of `items` that `word` abbreviates (a prefix,
// case-insensitive; an empty word selects the first), -1 when none does.
int AbbreviationIndex(const char* word, const std::vector<const char*>& items);

// Common messages.
void PrintMissing(const char* what);                     // "client -- missing %s"
void PrintBadArgument(const char* what, const char* arg);  // "client -- %s \"%s\""
void PrintApiError(const char* function);                // uses g_LastResult
void PrintSuccess();

// Keeps `result` as the last API result and returns it.
inline SaErrorT Api(SaErrorT result) {
  g_LastResult = result;
  return result;
}
// Keeps `result`; when it is a failure prints the API failure message naming
// `function` and answers true.
bool ApiFailed(SaErrorT result, const char* function);

// A text buffer for the controller: text data, English, at most 255 bytes.
SaHpiTextBufferT MakeTextBuffer(const std::string& text);
std::string TextOf(const SaHpiTextBufferT& buffer);

}  // namespace ambcli
