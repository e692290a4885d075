/*
 * Compacts a command line in place: the write index w never passes the read index r, so dropping
 * quotes and resolving escapes cannot overwrite unread text. Words are pointers into that storage.
 * The string overload therefore works on a private copy and converts the pointers to strings
 * before the copy is destroyed.
 */
#include "common/cmdline_split.h"

#include <cstring>

namespace amb {

bool SplitCommandLine(char* line, std::vector<char*>& words) {
  words.clear();
  bool dq = false, sq = false, esc = false;
  char prev = ' ';
  size_t w = 0, start = 0;
  const size_t len = strlen(line);
  // The backslash is already stored at w - 1 when esc is set, so the resolved character replaces
  // it: a\tb ends as three characters.
  auto replaceEscape = [&](char c) {
    line[w - 1] = c;
    esc = false;
  };
  for (size_t r = 0; r < len; ++r) {
    const char c = line[r];
    if (c == '"' && !sq) {
      if (esc) {
        replaceEscape(c);
      } else {
        dq = !dq;
      }
    } else if (c == '\'' && !dq) {
      if (esc) {
        replaceEscape(c);
      } else {
        sq = !sq;
      }
    } else if ((c == ' ' || c == '\t') && !dq && !sq) {
      if (prev != ' ' && prev != '\t') {
        line[w++] = '\0';
        words.push_back(line + start);
        start = w;
      }
      // A backslash before a separating blank stays in its word: a pending
      // escape never reaches across into the next word.
      esc = false;
    } else if (esc) {
      replaceEscape(c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c);
    } else {
      line[w++] = c;
      if (c == '\\') esc = true;
    }
    prev = c;
  }
  const bool endsWithQuote = prev == '"' || prev == '\'';
  line[w] = '\0';
  // A closing quote counts even with nothing written, so a final "" yields an empty word.
  if (w > start || endsWithQuote) words.push_back(line + start);
  return !(dq || sq);
}

bool SplitCommandLine(const std::string& line, std::vector<std::string>& words) {
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  std::vector<char*> parts;
  const bool balanced = SplitCommandLine(buffer.data(), parts);
  words.assign(parts.begin(), parts.end());
  return balanced;
}

}  // namespace amb
