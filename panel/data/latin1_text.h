// The text of a controller text buffer as the panel shows it: its first
// DataLength bytes taken as 8-bit (Latin-1) characters, up to a zero byte.
#pragma once

#include <QString>

#include <cstring>

#include "common/SaHpi.h"

inline QString latin1Text(const SaHpiTextBufferT& text) {
  const char* data = reinterpret_cast<const char*>(text.Data);
  return QString::fromLatin1(data, static_cast<int>(strnlen(data, text.DataLength)));
}
