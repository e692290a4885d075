// printf-style formatting into a std::string of exactly the needed size.
#pragma once

#include <string>

std::string eal_string_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
