/*
 * Turns typed text into calls and values for the commands and prints the messages they share. A
 * line is cut into words in place, a word is looked up in a command table, and the matching row's
 * handler gets the words after it; handlers read numbers and keywords from those words with the
 * parsers and lookups here. Results of controller calls pass through Api into g_LastResult, which
 * PrintApiError reads, so a result must be stored before its message is printed.
 */
#include "cli/cli_core.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/cmdline_split.h"
#include "common/hpi_text.h"

namespace ambcli {

SaHpiSessionIdT g_SessionId = 0;
SaErrorT g_LastResult = SA_OK;
volatile unsigned char g_Interrupted = 0;
unsigned char g_Interactive = 0;
uid_t g_CallerUid = 0;
gid_t g_CallerGid = 0;
bool g_ControllerRestarts = false;

const std::vector<KeywordEntry> kBooleanKeywords = {{1, "true", "True"}, {0, "false", "False"}};
const std::vector<KeywordEntry> kEnableKeywords = {{1, "enable", "Enabled"}, {0, "disable", "Disabled"}};
const std::vector<KeywordEntry> kYesNoKeywords = {{1, "yes", "Yes"}, {0, "no", "No"}};

bool SameWord(const char* a, const char* b) { return a != nullptr && b != nullptr && strcasecmp(a, b) == 0; }

// A null word counts as empty: the compared length is then 0, which matches the first item. When
// several items share the prefix the earlier one wins, so the order of `items` matters. A word
// longer than an item does not match it.
int AbbreviationIndex(const char* word, const std::vector<const char*>& items) {
  const size_t length = word != nullptr ? strlen(word) : 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (strncasecmp(items[i], word != nullptr ? word : "", length) == 0) return static_cast<int>(i);
  }
  return -1;
}

int CmdNotFound(int argc, char** argv) {
  printf(_("ambcli -- unknown command \"%s\"\n"), argc > 0 && argv[0] != nullptr ? argv[0] : "");
  return -1;
}

// argv must point just past the looked-up word inside the same array, because the unknown-word
// paths step back to argv[-1] to hand that word over. Rows after not_found are never reached.
int DispatchCommand(const char* word, const std::vector<CommandEntry>& table, int argc, char** argv) {
  for (const CommandEntry& row : table) {
    if (SameWord(row.name, "not_found")) return row.handler(argc + 1, argv - 1);
    // A row whose command is not there yet answers as an unknown word.
    if (SameWord(row.name, word)) return row.handler == CmdNotFound ? CmdNotFound(argc + 1, argv - 1) : row.handler(argc, argv);
  }
  printf(_("ambcli -- unknown command \"%s\"\n"), word);
  return -1;
}

int SplitCommandLine(char* line, std::vector<char*>& words) {
  if (!amb::SplitCommandLine(line, words)) {
    printf(_("client -- %s \"%s\"\n"), _("missing quote somewhere in"), words.empty() ? "" : words.back());
    return -1;
  }
  return 0;
}

namespace {

// Even a trailing blank counts as text after the number, so "5 " is stored as 5 but answered with
// false.
bool Whole(const char* text, const char* end) { return end != text && *end == '\0'; }

// Skips the same leading blanks as strtoul, so that " -1" is seen as negative too.
bool Negative(const char* text) {
  while (isspace(static_cast<unsigned char>(*text))) ++text;
  return *text == '-';
}

}  // namespace

bool ParseInt32(const char* text, int32_t& out, int base) {
  if (text == nullptr) return false;
  char* end = nullptr;
  errno = 0;
  const long v = strtol(text, &end, base);
  // Where long has 64 bits, strtol accepts 2147483648 without ERANGE, so the 32-bit limits are
  // tested separately. With base 0, "0x10" gives 16 and "010" gives 8.
  if (end == text || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return Whole(text, end);
}

bool ParseUint32(const char* text, uint32_t& out, int base) {
  if (text == nullptr) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long v = strtoul(text, &end, base);
  if (end == text || errno == ERANGE) return false;
  // strtoul negates a leading minus modulo 2^64; the 32-bit value is the
  // same negation modulo 2^32.
  if (!Negative(text) && v > UINT32_MAX) return false;
  // With a 64-bit long, "-1" arrives as 2^64-1; negated again it is 1, which fits, and the cast
  // stores 0xFFFFFFFF. "-4294967296" negates back to 2^32 and is refused.
  if (Negative(text) && static_cast<unsigned long>(-v) > UINT32_MAX) return false;
  out = static_cast<uint32_t>(v);
  return Whole(text, end);
}

bool ParseUint64(const char* text, uint64_t& out, int base) {
  if (text == nullptr) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = strtoull(text, &end, base);
  if (end == text || errno == ERANGE) return false;
  out = v;
  return Whole(text, end);
}

bool ParseFloat(const char* text, double& out) {
  if (text == nullptr) return false;
  char* end = nullptr;
  errno = 0;
  const double v = strtod(text, &end);
  // A number too large for a double, such as "1e999", sets ERANGE and leaves `out` alone.
  if (end == text || errno == ERANGE) return false;
  out = v;
  return Whole(text, end);
}

const KeywordEntry* KeywordByKey(const std::vector<KeywordEntry>& table, const char* key) {
  for (const KeywordEntry& k : table) {
    if (SameWord(k.key, key)) return &k;
  }
  return nullptr;
}

const char* KeywordKeyByValue(const std::vector<KeywordEntry>& table, uint8_t value) {
  for (const KeywordEntry& k : table) {
    if (k.value == value) return k.key;
  }
  return "";
}

const char* KeywordDisplayByValue(const std::vector<KeywordEntry>& table, uint8_t value) {
  for (const KeywordEntry& k : table) {
    // Translated at lookup, because the tables are built before main runs and hold the
    // untranslated text.
    if (k.value == value) return _(k.display);
  }
  return "";
}

void PrintMissing(const char* what) { printf(_("client -- missing %s\n"), what); }

void PrintBadArgument(const char* what, const char* arg) { printf(_("client -- %s \"%s\"\n"), what, arg); }

void PrintApiError(const char* function) {
  const char* name = HpiErrorName(g_LastResult);
  printf(_("client -- DoRpc on %s returned %s (%d)\n"), function, name != nullptr ? name : "UNKNOWN ERROR",
         static_cast<int>(g_LastResult));
}

bool ApiFailed(SaErrorT result, const char* function) {
  // Api stores the result first; PrintApiError takes the code it prints from there.
  if (Api(result) == SA_OK) return false;
  PrintApiError(function);
  return true;
}

void PrintSuccess() { printf("%s", _("Operation completed successfully\n")); }

SaHpiTextBufferT MakeTextBuffer(const std::string& text) { return HpiTextBufferOf(text); }

std::string TextOf(const SaHpiTextBufferT& buffer) { return HpiTextBufferString(buffer); }

}  // namespace ambcli
