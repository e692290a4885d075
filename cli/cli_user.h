// Word helpers shared by the user, role and global families.
#pragma once

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>

#include "cli/cli_core.h"
#include "common/AmbHpi.h"

namespace ambcli {

// "yes" or "no" (any case) into `flag`; false with the message printed.
bool YesNoWord(const char* word, SaHpiUint8T& flag);

// A role list into the two texts that carry it: whole in the first when it
// fits; else split at the last comma that leaves at most 255 characters
// before it, when the rest fits too; else false with the message printed.
bool RoleListTexts(const std::string& list, SaHpiTextBufferT& first, SaHpiTextBufferT& second);

// Measurement unit words (temperature, length, pressure) over `units`: a
// word abbreviates a unit's name; "*" keeps the value (with `starPrefix`
// any word that begins with "*"). False with the message printed.
struct UnitWordTexts {
  bool starPrefix;
  const char* missingLength;
  const char* missingPressure;
};
bool ApplyUnitWords(int argc, char** argv, const UnitWordTexts& texts, AmbHpiMeasurementUnitsT& units);

// Web session words: (enable | disable), idle time-out, delay before
// disconnect, event-log poll period. False with the message printed.
struct WebWordTexts {
  const char* badSwitch;
  const char* missing[3];
  const char* badNumber[3];
};
bool ReadWebWords(int argc, char** argv, const WebWordTexts& texts, AmbHpiWebParametersT& web);

// The entry index that ends a walk of the user or role table.
constexpr SaHpiUint32T kNoIndex = 0xFFFFFFFF;

// `list`: every entry of a table walked by index, each shown by `show`
// (which gives the next index; false ends the walk with -1).
int ListByIndex(int argc, char** argv, const char* tooMany,
                const std::function<bool(SaHpiUint32T index, SaHpiUint32T& next)>& show);
// `show NAME|INDEX`: a number is shown by `byIndex`, any other word by
// `byName` (0 or -1 each).
int ShowByIndexOrName(int argc, char** argv, const char* missing,
                      const std::function<bool(SaHpiUint32T index)>& byIndex,
                      const std::function<int(const char* name)>& byName);

// The row of `table` whose `key` is the keyword argv[i], which must be
// followed by its value; null with the message printed (`unknown` for a
// keyword of no row, the row's `missing` for a missing value).
template <class Row, size_t N>
const Row* KeywordWithValue(const Row (&table)[N], int argc, char** argv, int i, const char* unknown) {
  const Row* row = std::find_if(std::begin(table), std::end(table), [&](const Row& k) { return SameWord(k.key, argv[i]); });
  if (row == std::end(table)) {
    PrintBadArgument(unknown, argv[i]);
    return nullptr;
  }
  if (i + 1 >= argc) {
    PrintMissing(row->missing);
    return nullptr;
  }
  return row;
}

}  // namespace ambcli
