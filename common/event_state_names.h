// Event-state names of the standard event categories and of the system's own
// discrete sensor types, and the instrument-name prefix replacement.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/SaHpi.h"

// Names of event states; position n of a list names event-state bit n. The
// names pass through the message catalogue once, when the object is built.
class cHpiEventStateNames {
 public:
  cHpiEventStateNames();

  // True and `names` replaced by a copy of the list when the type has one;
  // false and `names` unchanged otherwise.
  bool GetEventStateNamesBySensorType(SaHpiSensorTypeT type, std::vector<std::string>& names) const;
  bool GetEventStateNamesByCategory(SaHpiEventCategoryT category, std::vector<std::string>& names) const;

 private:
  std::map<SaHpiInt32T, std::vector<std::string>> m_namesBySensorType;
  std::map<SaHpiEventCategoryT, std::vector<std::string>> m_namesByCategory;
};

// The program's instance, built at load time (before the program selects its
// locale) and kept until the program ends.
const cHpiEventStateNames& HpiEventStateNames();

// Finds the leading part shared by most of `names` (at least 3 names and at
// least half of them) and replaces it with `newPrefix` in every name that
// starts with it; `changed` (resized to the name count) marks those names.
// SA_OK, or SA_ERR_HPI_ERROR with nothing changed when no such part exists.
SaErrorT HpiReplaceInstrumentNamePrefix(std::vector<std::string>& names, std::vector<bool>& changed,
                                        const std::string& newPrefix);
