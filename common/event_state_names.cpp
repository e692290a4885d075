// Event-state names and the instrument-name prefix replacement.
#include "common/event_state_names.h"

#include <libintl.h>

#include <initializer_list>
#include <set>

#include "common/eal_log.h"

namespace {

// gettext answers for the locale in force at this call, and the result is copied, so a later
// change of locale leaves the lists as they are.
std::vector<std::string> Translated(std::initializer_list<const char*> english) {
  std::vector<std::string> names;
  names.reserve(english.size());
  for (const char* text : english) names.emplace_back(gettext(text));
  return names;
}

// Names, held as indexes into the caller's list, that share their first prefixLength characters.
// The shared text is not stored; it is cut from a member when needed.
struct NameClass {
  std::set<int> members;
  int prefixLength;
};

// Log form: length 5 with members 0, 1 and 2 gives 5: 3: { 0, 1, 2 }.
std::string ClassText(int prefixLength, const std::set<int>& members) {
  std::string text = std::to_string(prefixLength) + ": " + std::to_string(members.size()) + ": { ";
  const char* separator = "";
  for (int member : members) {
    text += separator;
    text += std::to_string(member);
    separator = ", ";
  }
  text += " }";
  return text;
}

// Built at load time, like the other globals of a program.
[[maybe_unused]] const cHpiEventStateNames& kBuiltAtLoad = HpiEventStateNames();

}  // namespace

// The order within each list carries the meaning: inserting or dropping a name renumbers those
// behind it.
cHpiEventStateNames::cHpiEventStateNames() {
  m_namesByCategory[SAHPI_EC_THRESHOLD] =
      Translated({"Lower Minor Threshold", "Lower Major Threshold", "Lower Critical Threshold", "Upper Minor Threshold",
                  "Upper Major Threshold", "Upper Critical Threshold"});
  m_namesByCategory[SAHPI_EC_USAGE] = Translated({"Idle", "Active", "Busy"});
  m_namesByCategory[SAHPI_EC_STATE] = Translated({"OFF", "ON"});
  m_namesByCategory[SAHPI_EC_PRED_FAIL] = Translated({"Predictive Failure Off", "Predictive Failure On"});
  m_namesByCategory[SAHPI_EC_LIMIT] = Translated({"Limit Not Exceeded", "Limit Exceeded"});
  m_namesByCategory[SAHPI_EC_PERFORMANCE] = Translated({"Performance Met", "Performance Lags"});
  m_namesByCategory[SAHPI_EC_SEVERITY] =
      Translated({"OK", "Minor From OK", "Major From Less", "Critical From Less", "Minor From More",
                  "Major From Critical", "Critical", "Monitor", "Informational"});
  m_namesByCategory[SAHPI_EC_PRESENCE] = Translated({"Absent", "Present"});
  m_namesByCategory[SAHPI_EC_ENABLE] = Translated({"Disabled", "Enabled"});
  m_namesByCategory[SAHPI_EC_AVAILABILITY] =
      Translated({"Running", "Test", "Power Off", "Online", "Offline", "Off Duty", "Degraded", "Power Save",
                  "Install Error"});
  m_namesByCategory[SAHPI_EC_REDUNDANCY] =
      Translated({"Fully Redundant", "Redundancy Lost", "Redundancy Degraded", "Redundancy Lost/Sufficient resources",
                  "Non redundant/Sufficient resources", "Non redundant/Insufficient resources",
                  "Degraded From Fully Redundant", "Degraded From Non-Redundant"});

  m_namesBySensorType[257] =
      Translated({"Power On", "Watchdog", "Soft Reboot", "Hard Reset", "Upgrade", "Software Crash"});
  m_namesBySensorType[258] = Translated({"OK", "Fault", "OFF"});
  m_namesBySensorType[320] = Translated({"Closed", "Open"});
  m_namesBySensorType[321] = Translated({"Closed", "Open"});
  // Fifteen names take positions 0 to 14; the fan numbering goes on in the list of 323.
  m_namesBySensorType[322] =
      Translated({"Undervoltage 24V", "Basic electronic system", "1st 24V supply", "2nd 24V supply",
                  "Demo mode active", "Temperature error", "Cooling water supply", "Cooling water temperature",
                  "Condensate pump", "MAX cooling active", "MAX cooling manual", "Fan 1", "Fan 2", "Fan 3", "Fan 4"});
  // Reserved occupies position 4 and so keeps the six temperature names at 5 to 10.
  m_namesBySensorType[323] =
      Translated({"Fan 5", "Fan 6", "Fan 7", "Door open", "Reserved", "Temp. sensor cooling water",
                  "Temp. sensor IN, top", "Temp. sensor IN, bottom", "Temp. sensor OUT, top", "Temp.sensor OUT, bottom",
                  "Temp.sensor room"});
}

bool cHpiEventStateNames::GetEventStateNamesBySensorType(SaHpiSensorTypeT type,
                                                         std::vector<std::string>& names) const {
  auto it = m_namesBySensorType.find(static_cast<SaHpiInt32T>(type));
  if (it == m_namesBySensorType.end()) return false;
  names = it->second;
  return true;
}

bool cHpiEventStateNames::GetEventStateNamesByCategory(SaHpiEventCategoryT category,
                                                       std::vector<std::string>& names) const {
  auto it = m_namesByCategory.find(category);
  if (it == m_namesByCategory.end()) return false;
  names = it->second;
  return true;
}

const cHpiEventStateNames& HpiEventStateNames() {
  // The first call builds the object, even if load-time code of another file makes that call
  // before kBuiltAtLoad is set up. Simultaneous first calls wait for the one construction.
  static const cHpiEventStateNames names;
  return names;
}

// Compares each pair of names once, collects them in classes by length of common start, and takes
// the largest class. For CPU1 Temp, CPU1 Volt, CPU1 Fan and Board, the CPU1 pairs share 5
// characters and form one class with members 0, 1 and 2. Three of four names are enough, so those
// 5 characters are replaced and Board is marked unchanged. The work grows with the square of the
// name count.
SaErrorT HpiReplaceInstrumentNamePrefix(std::vector<std::string>& names, std::vector<bool>& changed,
                                        const std::string& newPrefix) {
  const int n = static_cast<int>(names.size());
  std::vector<NameClass> classes;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const std::string& a = names[static_cast<size_t>(i)];
      const std::string& b = names[static_cast<size_t>(j)];
      // Pairs without a common first character are left out, so a class has a length of at least
      // 1.
      if (a.empty() || b.empty() || a[0] != b[0]) continue;
      size_t shorter = a.size() < b.size() ? a.size() : b.size();
      size_t common = 0;
      while (common < shorter && a[common] == b[common]) ++common;
      const int length = static_cast<int>(common);

      NameClass* same = nullptr;
      for (NameClass& c : classes) {
        // Equal length and one member in common mean the same leading text, so the pair joins that
        // class.
        if (c.prefixLength == length && (c.members.count(i) != 0 || c.members.count(j) != 0)) {
          same = &c;
          break;
        }
      }
      if (same != nullptr) {
        same->members.insert(i);
        same->members.insert(j);
        continue;
      }
      // Names that share a longer part share its shorter beginnings as well, so the pair also
      // counts for the shorter classes that hold either name.
      for (NameClass& c : classes) {
        if (c.prefixLength < length && (c.members.count(i) != 0 || c.members.count(j) != 0)) {
          c.members.insert(i);
          c.members.insert(j);
        }
      }
      // This may move the vector's elements, so a pointer into classes must not be kept from one
      // pair to the next.
      classes.push_back(NameClass{{i, j}, length});
    }
  }

  eal_log(EAL_ZONE_INFO, "Equivalence classes:\n");
  for (const NameClass& c : classes) eal_log(EAL_ZONE_INFO, "%s\n", ClassText(c.prefixLength, c.members).c_str());

  const NameClass* chosen = nullptr;
  for (const NameClass& c : classes) {
    // On a tie the class found first stays.
    if (chosen == nullptr || c.members.size() > chosen->members.size()) chosen = &c;
  }
  // For 4 names the minimum of 3 decides, for 10 names the half, 5.
  if (chosen != nullptr &&
      (chosen->members.size() < 3 || chosen->members.size() < static_cast<size_t>(n / 2))) {
    chosen = nullptr;
  }

  eal_log(EAL_ZONE_INFO, "Prefix Search Result:\n");
  eal_log(EAL_ZONE_INFO, "%s\n",
          chosen != nullptr ? ClassText(chosen->prefixLength, chosen->members).c_str() : ClassText(0, {}).c_str());

  // The last failure exit: up to here neither names nor changed has been touched.
  if (chosen == nullptr || chosen->prefixLength < 1) return SA_ERR_HPI_ERROR;

  const size_t length = static_cast<size_t>(chosen->prefixLength);
  // A copy, because the loop below rewrites the very name it is cut from.
  const std::string prefix = names[static_cast<size_t>(*chosen->members.begin())].substr(0, length);
  eal_log(EAL_ZONE_INFO, "Prefix: %s\n", prefix.c_str());

  changed.resize(names.size(), false);
  for (size_t k = 0; k < names.size(); ++k) {
    std::string& name = names[k];
    // The text decides, not membership in the class. A name that equals the prefix becomes
    // newPrefix alone.
    if (name.size() >= length && name.compare(0, length, prefix) == 0) {
      name.replace(0, length, newPrefix);
      changed[k] = true;
    } else {
      changed[k] = false;
    }
  }
  return SA_OK;
}
