// Configuration store: the controller's whole configuration in one aggregate,
// cAmbConfig, with one JSON section file "<key>.cfg" per section in the
// configuration directory. The sections are listed in config_sections.def.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/eal_log.h"
#include "controller/config/config_json.h"

// Section flags of config_sections.def.
enum : unsigned {
  kAmbCfgSecret = 1,  // file holds secrets: created 0600, parse errors not quoted
  kAmbCfgNoLoad = 2,  // cAmbConfig::Load does not read this section
};

#define AMB_CONFIG_DEF_INCLUDES
#include "controller/config/config_sections.def"
#undef AMB_CONFIG_DEF_INCLUDES

namespace amb {

// The default configuration directory, under the platform root.
std::string DefaultConfigDir();  // SysPath("/var/nvdata/config/")

// Flags of a section key ("users" -> kAmbCfgSecret); "sensors-..." and
// unknown keys give 0.
unsigned CfgSectionFlags(const std::string& key);

// The common file handling behind the four templates below.
// Reads the whole of `path`; opened false when it cannot be opened.
struct CfgReadResult {
  bool opened = false;
  std::string text;
};
CfgReadResult CfgReadFile(const std::string& path);
// Logs a load exception ("Exception reading %s data from %s: %s\n"), silent
// for an empty file; for secret sections the parser's text (which may quote
// file content) is replaced by the error position.
void CfgLogReadException(const std::string& key, const std::string& path, const std::exception& e);
// Lists `path` among the unreadable files of the Load that runs (a file
// that does not parse, or a list section that is no JSON array).
void CfgNoteUnreadable(const std::string& path);
// The common save: under the configuration mutex, creates a temporary file
// beside `path` (mkstemp), writes the text that `build` returns (nullopt: an
// empty list, write nothing), fsyncs it, renames it over `path` and raises the
// update counter. Returns false when nothing could be stored or `build`
// returned nullopt.
bool CfgSaveSection(const std::string& path, const std::string& key, bool isList, size_t count,
                    const std::function<std::optional<std::string>()>& build);
// The result of saving a list section, where an empty list counts as saved
// when its file is there and empty (the store writes it so, but answers
// false for it).
bool CfgListSaved(bool saveResult, bool listEmpty, const std::string& directory, const std::string& key);
// True when the store can write `text` (a valid UTF-8 string): a setter
// refuses any other text before it changes anything, or the section that
// holds it could never be saved again.
bool CfgStorableText(const std::string& text);
// Removes the temporary files that saves leave when the controller is killed
// between writing and renaming ("<key>.cfg~XXXXXX") from `directory`; they
// may hold password hashes. The number removed.
int CfgRemoveTemporaryFiles(const std::string& directory);

}  // namespace amb

class cAmbConfig {
 public:
  cAmbConfig() = default;

  // Stores `directory` and reads every section from it. Always true; a
  // section file that is there but does not parse (an empty file is a
  // section's stored empty form) is logged and listed in UnreadableFiles.
  bool Load(const std::string& directory);
  // The paths of the section files the last Load could not parse.
  const std::vector<std::string>& UnreadableFiles() const { return m_Unreadable; }
  // Deletes every "*.cfg" file of the configuration directory (factory
  // reset). False when no directory was loaded.
  bool EraseAll();
  // The "LuaEnabled" flag of the global section.
  bool IsLuaEnabled() const { return Global.Lua.LuaEnabled; }

  const std::string& Directory() const { return m_Directory; }

  // The configuration mutex (recursive) and update counter of the process;
  // every section file read or write holds the mutex, every save that
  // created its temporary file raises the counter.
  static std::recursive_mutex& Mutex();
  static uint32_t UpdateCount();
  static void RaiseUpdateCount();

  // Save wrappers, one per section, and the sections themselves.
#define AMB_CONFIG_SINGLE(T, M, KEY, SAVE, FLAGS) \
  bool SAVE();                                    \
  T M{};
#define AMB_CONFIG_LIST(T, M, KEY, SAVE, FLAGS) \
  bool SAVE();                                  \
  std::vector<T> M;
#define AMB_CONFIG_INFIX_MAP(T, M, PREFIX, SAVE, NOUN) \
  bool SAVE(const std::string& infix);                 \
  std::map<std::string, T> M;
#define AMB_CONFIG_INFIX_SCAN()
#include "controller/config/config_sections.def"
#undef AMB_CONFIG_SINGLE
#undef AMB_CONFIG_LIST
#undef AMB_CONFIG_INFIX_MAP
#undef AMB_CONFIG_INFIX_SCAN

#define AMB_CONFIG_DEF_METHODS
#include "controller/config/config_sections.def"
#undef AMB_CONFIG_DEF_METHODS

 private:
  struct InfixLoader {
    std::string prefix;
    const char* noun;
    std::function<void(const std::string& infix)> load;
  };
  void ScanInfixFiles(const std::vector<InfixLoader>& loaders);

  std::string m_Directory;
  std::vector<std::string> m_Unreadable;
};

// The controller's one configuration.
extern cAmbConfig g_AmbConfig;

namespace amb {

// A copy of the section `member` of the configuration, taken under its
// mutex, so a caller works on it while nothing else changes it.
template <class Section>
Section CfgSectionCopy(Section cAmbConfig::*member) {
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  return g_AmbConfig.*member;
}

// Changes the section `member` of the configuration and saves it with
// `save`; when the save fails the section in memory is put back, so memory
// and file agree. True when the change was saved.
template <class Section, class Change>
bool CfgChangeSaved(Section cAmbConfig::*member, bool (cAmbConfig::*save)(), Change change) {
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  Section before = g_AmbConfig.*member;
  change(g_AmbConfig.*member);
  if ((g_AmbConfig.*save)()) return true;
  g_AmbConfig.*member = std::move(before);
  return false;
}

}  // namespace amb

// ---- the four section templates ----

namespace amb {

// Reads the section file `path` of `key` and hands its JSON to `take` under
// the configuration lock; false (logged) when the file is missing or does
// not parse, else what `take` returns.
template <class Take>
bool CfgLoadSectionFile(const std::string& path, const std::string& key, Take take) {
  CfgReadResult file = CfgReadFile(path);
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  if (!file.opened) {
    eal_log(EAL_ZONE_WARNING, "Configuration file %s does not exist\n", path.c_str());
    return false;
  }
  try {
    return take(AmbJson::parse(file.text));
  } catch (const std::exception& e) {
    CfgLogReadException(key, path, e);
    return false;
  }
}

}  // namespace amb

template <class T>
bool LoadConfItemFromFile(T& item, const std::string& directory, const std::string& key) {
  const std::string path = directory + "/" + key + ".cfg";
  item = T{};
  return amb::CfgLoadSectionFile(path, key, [&](const AmbJson& j) {
    if (!item.Load(j)) {
      eal_log(EAL_ZONE_ERROR, "Failed to load %s data from %s\n", key.c_str(), path.c_str());
      return false;
    }
    return true;
  });
}

// A list keeps the items that loaded, also when a later part of the file
// fails; true when it holds any.
template <class T>
bool LoadConfItemListFromFile(std::vector<T>& list, const std::string& directory, const std::string& key) {
  const std::string path = directory + "/" + key + ".cfg";
  eal_log(EAL_ZONE_INFO, "LoadConfItemListFromFile: file=%s\n", path.c_str());
  list.clear();
  amb::CfgLoadSectionFile(path, key, [&](const AmbJson& j) {
    if (!j.is_array()) {
      eal_log(EAL_ZONE_ERROR, "Syntax error for %s loading from %s\n", key.c_str(), path.c_str());
      amb::CfgNoteUnreadable(path);
      return false;
    }
    for (const AmbJson& element : j) {
      T item{};
      bool loaded = false;
      try {
        loaded = item.Load(element);
      } catch (const std::exception&) {
        loaded = false;
      }
      if (loaded) {
        list.push_back(std::move(item));
      } else {
        eal_log(EAL_ZONE_ERROR, "Failed to load %s item data from %s\n", key.c_str(), path.c_str());
      }
    }
    return true;
  });
  return !list.empty();
}

template <class T>
bool SaveConfItemToFile(const T& item, const std::string& directory, const std::string& key) {
  return amb::CfgSaveSection(directory + "/" + key + ".cfg", key, false, 1,
                             [&item]() -> std::optional<std::string> {
                               AmbJson j;
                               to_json(j, item);
                               return j.dump(4);
                             });
}

template <class T>
bool SaveConfItemListToFile(const std::vector<T>& list, const std::string& directory, const std::string& key) {
  return amb::CfgSaveSection(directory + "/" + key + ".cfg", key, true, list.size(),
                             [&list]() -> std::optional<std::string> {
                               if (list.empty()) return std::nullopt;
                               AmbJson j = AmbJson::array();
                               for (const T& item : list) {
                                 AmbJson element;
                                 to_json(element, item);
                                 j.push_back(std::move(element));
                               }
                               return j.dump(4);
                             });
}
