// The command-line tokenizer shared by the command-line interpreter and the
// controller's command action: words separated by blanks and tabs, single and
// double quotes group, a backslash escapes the next character (\n, \r, \t
// give control characters).
#pragma once

#include <string>
#include <vector>

namespace amb {

// Splits `line` in place into words (the line's storage holds them, so it
// must outlive `words`). False for an unbalanced quote; `words` then holds
// what was split, its last word the unfinished one.
bool SplitCommandLine(char* line, std::vector<char*>& words);

// The same on a copy: the words as strings; false for an unbalanced quote.
bool SplitCommandLine(const std::string& line, std::vector<std::string>& words);

}  // namespace amb
