// printf-style formatting into a std::string of exactly the needed size.
#pragma once

#include <cstdarg>
#include <string>

std::string eal_string_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string eal_string_vformat(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// `text` as one line that is safe to log: trailing line ends dropped, every
// other byte that is not printable ASCII (control bytes, line feeds, bytes
// of multi-byte characters) shown as '?'. For texts from outside (files,
// peers) before they reach a log line.
std::string eal_printable(std::string text);
