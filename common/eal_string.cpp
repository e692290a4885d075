/*
 * Two printf-style formatters, the variadic one handing its arguments to the va_list one, and a
 * filter that turns foreign text into a single loggable line.
 */
#include "common/eal_string.h"

#include <cctype>
#include <cstdio>
#include <vector>

std::string eal_string_vformat(const char* format, va_list args) {
  va_list again;
  // The measuring call uses up args, so the second pass needs its own copy.
  va_copy(again, args);
  const int length = vsnprintf(nullptr, 0, format, args);
  std::string text;
  if (length > 0) {
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    vsnprintf(buffer.data(), buffer.size(), format, again);
    text.assign(buffer.data(), static_cast<size_t>(length));
  }
  va_end(again);
  return text;
}

std::string eal_string_format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = eal_string_vformat(format, args);
  va_end(args);
  return text;
}

std::string eal_printable(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  for (char& c : text) {
    // isprint is undefined for negative char values, hence the cast.
    if (!isprint(static_cast<unsigned char>(c))) c = '?';
  }
  return text;
}
