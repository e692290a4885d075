// Line and word rules of the service files: a line ends at a line feed; a
// word runs from a character that is not a blank or a tab to the next blank
// or tab, or to the end of the line.
#pragma once

#include <cctype>
#include <string>
#include <vector>

namespace amb::servicelines {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The first position at or after `pos` that is not a blank or tab
// (npos: none).
inline size_t SkipBlanks(const std::string& line, size_t pos = 0) {
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  return pos < line.size() ? pos : std::string::npos;
}

// The end of the word that starts at `pos`.
inline size_t WordEnd(const std::string& line, size_t pos) {
  while (pos < line.size() && !IsBlank(line[pos])) ++pos;
  return pos;
}

struct Word {
  size_t begin;
  size_t end;
};

// The words of `line`, in order.
inline std::vector<Word> Words(const std::string& line) {
  std::vector<Word> words;
  for (size_t pos = SkipBlanks(line); pos != std::string::npos; pos = SkipBlanks(line, words.back().end)) {
    words.push_back({pos, WordEnd(line, pos)});
  }
  return words;
}

inline std::string Text(const std::string& line, const Word& w) { return line.substr(w.begin, w.end - w.begin); }

// The lines of `text` without their line feeds; a last line without one
// counts. The end of a text that ends in a line feed adds an empty line only
// with `keepEmptyLast` (a text of lines joined by line feeds).
inline std::vector<std::string> SplitLines(const std::string& text, bool keepEmptyLast = false) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (keepEmptyLast || start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The words of `line` between runs of the characters of `separators`.
inline std::vector<std::string> SplitWords(const std::string& line, const char* separators) {
  std::vector<std::string> words;
  for (size_t pos = 0; (pos = line.find_first_not_of(separators, pos)) != std::string::npos;) {
    const size_t end = line.find_first_of(separators, pos);
    words.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    pos = end;
  }
  return words;
}

// The pieces of a program's output as a reader with a 256-byte line buffer
// takes them: each up to and including its line feed, at most `size` bytes.
inline std::vector<std::string> OutputPieces(const std::string& output, size_t size = 255) {
  std::vector<std::string> pieces;
  size_t pos = 0;
  while (pos < output.size()) {
    size_t end = output.find('\n', pos);
    end = end == std::string::npos ? output.size() : end + 1;
    if (end - pos > size) end = pos + size;
    pieces.push_back(output.substr(pos, end - pos));
    pos = end;
  }
  return pieces;
}

// `line` without its carriage returns and line feeds.
inline std::string WithoutCrLf(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

inline std::string ToLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace amb::servicelines
