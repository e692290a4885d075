/*
 * Loads, saves and erases the configuration sections, which are kept as JSON in "<key>.cfg" files
 * under one directory. The table config_sections.def is included several times with different
 * macro definitions, so section flags, load steps and save methods all come from the same list.
 * Load sets the directory that the save methods later build their paths from, so it has to run
 * first. A save writes a temporary file beside the target and renames it over the old one. Loads
 * and saves share one recursive mutex, and a counter lets others notice that a save took place.
 */
#include "controller/config/config_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "common/amb_platform.h"
#include "common/file_replace.h"

cAmbConfig g_AmbConfig;

namespace {

// Atomic, so UpdateCount can read it without taking the configuration mutex.
std::atomic<uint32_t> g_updateCount{0};

// The list of unreadable section files of the Load that runs (under the
// configuration mutex), else null.
std::vector<std::string>* g_loadUnreadable = nullptr;

bool EndsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool StartsWith(const std::string& s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// "/a/b.cfg" gives "/a", "/b.cfg" gives "/" and a bare "b.cfg" gives ".", so the result can always
// be opened as a directory.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A rename is durable only once the directory holding the name has been synced. Failures are
// ignored, because by then the new file is already in place.
void SyncDirectory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

// ---------------------------------------------------------------------------
// JSON helpers

namespace amb {

// The CfgConvert overloads check the JSON type before assigning, so `out` keeps its old value when
// they throw. There is no coercion: the number 1 is not accepted as a boolean.
void CfgConvert(const AmbJson& value, bool& out, const char* key) {
  if (!value.is_boolean()) throw CfgTypeError(std::string("type must be boolean for \"") + key + "\"");
  out = value.get<bool>();
}

void CfgConvert(const AmbJson& value, std::string& out, const char* key) {
  if (!value.is_string()) throw CfgTypeError(std::string("type must be string for \"") + key + "\"");
  out = value.get<std::string>();
}

void CfgConvert(const AmbJson& value, double& out, const char* key) {
  if (!value.is_number()) throw CfgTypeError(std::string("type must be number for \"") + key + "\"");
  out = value.get<double>();
}

void CfgConvert(const AmbJson& value, std::vector<std::string>& out, const char* key) {
  if (!value.is_array()) throw CfgTypeError(std::string("type must be array for \"") + key + "\"");
  // Collected in a local list first, so a wrong element halfway through leaves `out` unchanged.
  std::vector<std::string> list;
  list.reserve(value.size());
  for (const AmbJson& element : value) {
    if (!element.is_string()) throw CfgTypeError(std::string("type must be string in \"") + key + "\"");
    list.push_back(element.get<std::string>());
  }
  out = std::move(list);
}

// Delivers the value as a 64-bit pattern whatever the target type. `isSigned` and `bits` describe
// the target field and set the limits for values written with a fraction or exponent.
void CfgConvertInteger(const AmbJson& value, uint64_t& out, bool isSigned, int bits, const char* key) {
  if (value.is_number_unsigned()) {
    out = value.get<uint64_t>();
  } else if (value.is_number_integer()) {
    // A negative integer keeps its two's complement bits: -1 becomes 0xFFFFFFFFFFFFFFFF, and
    // casting that back to a signed type gives -1 again.
    out = static_cast<uint64_t>(value.get<int64_t>());
  } else if (value.is_number_float()) {
    // Truncate toward zero; a value the field cannot hold is refused rather
    // than converted with undefined behaviour.
    const double d = std::trunc(value.get<double>());
    double lo = 0.0;
    double hi = 0.0;
    if (isSigned) {
      lo = -std::ldexp(1.0, bits - 1);
      hi = std::ldexp(1.0, bits - 1);
    } else {
      hi = std::ldexp(1.0, bits);
    }
    // For a signed 8-bit field the limits are -128 and 128, so 127.9 is cut to 127 and accepted
    // while 128.0 is refused. The upper limit is exclusive because 2^64 is exact as a double but
    // 2^64 - 1 is not. The negated form also refuses NaN, for which both comparisons are false.
    if (!(d >= lo && d < hi)) throw CfgTypeError(std::string("number out of range for \"") + key + "\"");
    out = isSigned ? static_cast<uint64_t>(static_cast<int64_t>(d)) : static_cast<uint64_t>(d);
  } else {
    throw CfgTypeError(std::string("type must be number for \"") + key + "\"");
  }
}

bool CfgHas(const AmbJson& j, const char* key) { return j.is_object() && j.contains(key); }

void CfgRequireObject(const AmbJson& j) {
  if (!j.is_object()) throw CfgTypeError(std::string("type must be object, but is ") + j.type_name());
}

// Folds only ASCII A-Z and does not depend on the locale; bytes above 0x7F, such as UTF-8
// sequences, must match exactly.
bool CfgIEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Files

std::string DefaultConfigDir() { return SysPath("/var/nvdata/config/"); }

// The section table expands into a chain of key comparisons. Infix maps expand to nothing here, so
// their keys, like unknown ones, return 0 and count as not secret. A section holding secrets
// therefore needs kAmbCfgSecret in the table, which decides both the file mode and how much of a
// parse error is logged.
unsigned CfgSectionFlags(const std::string& key) {
#define AMB_CONFIG_SINGLE(T, M, KEY, SAVE, FLAGS) \
  if (key == KEY) return (FLAGS);
#define AMB_CONFIG_LIST(T, M, KEY, SAVE, FLAGS) \
  if (key == KEY) return (FLAGS);
#define AMB_CONFIG_INFIX_MAP(T, M, PREFIX, SAVE, NOUN)
#define AMB_CONFIG_INFIX_SCAN()
#include "controller/config/config_sections.def"
#undef AMB_CONFIG_SINGLE
#undef AMB_CONFIG_LIST
#undef AMB_CONFIG_INFIX_MAP
#undef AMB_CONFIG_INFIX_SCAN
  return 0;
}

// `opened` separates a file that could not be opened from an empty one: both give empty text, but
// only the empty file has `opened` set.
CfgReadResult CfgReadFile(const std::string& path) {
  CfgReadResult result;
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return result;
  std::ostringstream text;
  text << in.rdbuf();
  result.opened = true;
  result.text = std::move(text).str();
  return result;
}

// Does nothing unless a Load is running. Load already holds the mutex when its loaders get here,
// which works because the mutex is recursive; another thread waits until Load has finished and
// then finds the pointer null.
void CfgNoteUnreadable(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  if (g_loadUnreadable != nullptr) g_loadUnreadable->push_back(path);
}

void CfgLogReadException(const std::string& key, const std::string& path, const std::exception& e) {
  struct stat st {};
  // An empty file is the stored form of an empty list, so failing to parse it is normal and it is
  // not noted as unreadable either.
  if (stat(path.c_str(), &st) == 0 && st.st_size == 0) return;  // an empty file: no message
  CfgNoteUnreadable(path);
  std::string text = e.what();
  if (CfgSectionFlags(key) & kAmbCfgSecret) {
    // The parser's message quotes the text it stopped at, which may be part
    // of a password hash or key: give only the position.
    if (const auto* pe = dynamic_cast<const nlohmann::json::parse_error*>(&e)) {
      text = "syntax error at byte " + std::to_string(pe->byte);
    }
  }
  eal_log(EAL_ZONE_ERROR, "Exception reading %s data from %s: %s\n", key.c_str(), path.c_str(), text.c_str());
}

// CfgSaveSection returns false for an empty list even when it was stored. This turns that case
// into success by checking that the section file is a regular file of zero bytes; a failed save of
// a list with items stays false.
bool CfgListSaved(bool saveResult, bool listEmpty, const std::string& directory, const std::string& key) {
  if (saveResult || !listEmpty) return saveResult;
  struct stat st;
  const std::string path = directory + "/" + key + ".cfg";
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

// Replaces a section file so that readers see either the old or the new document, never a partial
// one. `build` returns the text, or nothing for an empty list. The result is true only when a
// document was written and renamed into place; an empty list gives false, which CfgListSaved sorts
// out.
bool CfgSaveSection(const std::string& path, const std::string& key, bool isList, size_t count,
                    const std::function<std::optional<std::string>()>& build) {
  // Before a configuration directory is loaded the path has no directory
  // part ("/<key>.cfg"): never write a section file into the root.
  if (path.empty() || (path.front() == '/' && path.find('/', 1) == std::string::npos)) {
    eal_log(EAL_ZONE_WARNING, "Cannot save %s: no configuration directory loaded\n", key.c_str());
    return false;
  }
  if (isList) {
    eal_log(EAL_ZONE_INFO, "Saving list to %s, %d items\n", path.c_str(), int(count));
  } else {
    eal_log(EAL_ZONE_VERBOSE, "Saving to %s\n", path.c_str());
  }
  // Held from before `build` runs until the rename is done, so the section cannot change under
  // other holders of the mutex while it is serialized, and CfgRemoveTemporaryFiles cannot delete
  // the temporary file in use.
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());

  // In the target's own directory, since rename cannot cross file systems. The name no longer ends
  // in ".cfg", so the infix scan ignores a leftover, and CfgRemoveTemporaryFiles recognises it by
  // this pattern.
  std::string tempPath = path + "~XXXXXX";
  const int fd = mkostemp(tempPath.data(), O_CLOEXEC);
  if (fd < 0) {
    if (isList) {
      eal_log(EAL_ZONE_WARNING, "SaveConfItemListToFile: Cannot open configuration file %s for writing\n",
              path.c_str());
    } else {
      eal_log(EAL_ZONE_WARNING, "Cannot open configuration file %s for writing\n", path.c_str());
    }
    return false;
  }
  // mkstemp creates 0600; files without secrets get the usual 0644.
  if (!(CfgSectionFlags(key) & kAmbCfgSecret)) fchmod(fd, 0644);

  bool result = false;
  // Kept apart from `result`: an empty list sets `stored` but leaves `result` false.
  bool stored = false;  // the temporary file holds a complete document
  try {
    std::optional<std::string> text = build();
    if (!text) {
      stored = true;  // an empty list: the empty file is its stored form
    } else if (amb::WriteAll(fd, *text)) {
      stored = true;
      result = true;
    } else {
      throw std::runtime_error(std::string("write failed: ") + std::strerror(errno));
    }
  } catch (const std::exception& e) {
    if (isList) {
      eal_log(EAL_ZONE_ERROR, "SaveConfItemListToFile: Exception writing %s data to %s: %s\n", key.c_str(),
              path.c_str(), e.what());
    } else {
      eal_log(EAL_ZONE_ERROR, "Exception writing %s data to %s: %s\n", key.c_str(), path.c_str(), e.what());
    }
  }
  // The data must reach the disk before the rename. Otherwise a power loss could leave the section
  // name pointing at an incomplete file with the old content gone.
  if (stored && fsync(fd) != 0) {
    eal_log(EAL_ZONE_ERROR, "Exception writing %s data to %s: %s\n", key.c_str(), path.c_str(),
            std::strerror(errno));
    stored = false;
    result = false;
  }
  // Some file systems report a write error only at close, so a failure here also prevents the
  // rename.
  if (close(fd) != 0 && stored) {
    stored = false;
    result = false;
  }

  if (stored) {
    const int rc = rename(tempPath.c_str(), path.c_str()) == 0 ? 0 : -1;
    if (isList) {
      eal_log(EAL_ZONE_INFO, "SaveConfItemListToFile: Renaming %s to %s, rc=%d\n", tempPath.c_str(),
              path.c_str(), rc);
    } else {
      eal_log(EAL_ZONE_VERBOSE, "SaveConfItemToFile: Renaming %s to %s, rc=%d\n", tempPath.c_str(),
              path.c_str(), rc);
    }
    if (rc == 0) {
      SyncDirectory(DirectoryOf(path));
    } else {
      unlink(tempPath.c_str());
      result = false;  // the section was not stored
    }
  } else {
    unlink(tempPath.c_str());  // never leave an incomplete document behind
  }
  // Raised after a failed write too; only the two early returns above leave the counter alone.
  cAmbConfig::RaiseUpdateCount();
  return result;
}

// Dumping a string that is not valid UTF-8 throws. Testing a text beforehand keeps one bad string
// from making the dump of a whole section fail.
bool CfgStorableText(const std::string& text) {
  try {
    (void)AmbJson(text).dump();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// For "x.cfg~Ab12Cd" the mark is at 1 and the length is 1 + 5 + 6 = 12, so it matches; "x.cfg~old"
// does not. Returns the number of files removed, 0 when the directory cannot be opened.
int CfgRemoveTemporaryFiles(const std::string& directory) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    const size_t mark = name.rfind(".cfg~");
    // The save's own pattern: "<key>.cfg~" and six mkstemp characters.
    if (mark != std::string::npos && mark > 0 && name.size() == mark + 5 + 6) names.push_back(name);
  }
  closedir(dir);
  // Not while a save of this process has its temporary file open.
  std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
  int removed = 0;
  for (const std::string& name : names) {
    const std::string path = directory + "/" + name;
    struct stat st {};
    // A name collected before the lock was taken may since have been renamed or removed by a save;
    // lstat then fails and the name is skipped. Symbolic links are left alone.
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(path.c_str()) == 0) {
      eal_log(EAL_ZONE_INFO, "Removed the leftover temporary file %s\n", path.c_str());
      ++removed;
    }
  }
  return removed;
}

}  // namespace amb

// ---------------------------------------------------------------------------
// cAmbConfig

std::recursive_mutex& cAmbConfig::Mutex() {
  // Created on first use, so it is ready even for code that runs during static initialization. It
  // is recursive because loads and saves call helpers that lock it again.
  static std::recursive_mutex mutex;
  return mutex;
}

uint32_t cAmbConfig::UpdateCount() { return g_updateCount.load(std::memory_order_relaxed); }

void cAmbConfig::RaiseUpdateCount() {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  g_updateCount.fetch_add(1, std::memory_order_relaxed);
}

// Reads the sections in table order. The directory and the unreadable list are set up first,
// because the loaders use both. Sections flagged kAmbCfgNoLoad keep their present contents.
// Unreadable files do not change the return value; they are gathered in m_Unreadable.
bool cAmbConfig::Load(const std::string& directory) {
  std::lock_guard<std::recursive_mutex> lock(Mutex());
  m_Directory = directory;
  m_Unreadable.clear();
  g_loadUnreadable = &m_Unreadable;
  std::vector<InfixLoader> infixLoaders;
#define AMB_CONFIG_SINGLE(T, M, KEY, SAVE, FLAGS) \
  if (!((FLAGS) & kAmbCfgNoLoad)) LoadConfItemFromFile(M, m_Directory, KEY);
// AmbConfigListLoaded runs after a failed read as well and is told the outcome.
#define AMB_CONFIG_LIST(T, M, KEY, SAVE, FLAGS)                       \
  if (!((FLAGS) & kAmbCfgNoLoad)) {                                   \
    const bool loaded = LoadConfItemListFromFile(M, m_Directory, KEY); \
    AmbConfigListLoaded(M, loaded);                                   \
  }
// Registers a loader instead of reading, since the infixes are known only from the file names.
// M[infix] creates the entry before the read, so the entry exists even if its file turns out to be
// unreadable.
#define AMB_CONFIG_INFIX_MAP(T, M, PREFIX, SAVE, NOUN)                                   \
  M.clear();                                                                             \
  infixLoaders.push_back({PREFIX, NOUN, [this](const std::string& infix) {               \
                            LoadConfItemFromFile(M[infix], m_Directory, PREFIX + infix); \
                          }});
// Sees only the loaders registered so far, so in the table the scan entry must come after the
// infix maps.
#define AMB_CONFIG_INFIX_SCAN() ScanInfixFiles(infixLoaders);
#include "controller/config/config_sections.def"
#undef AMB_CONFIG_SINGLE
#undef AMB_CONFIG_LIST
#undef AMB_CONFIG_INFIX_MAP
#undef AMB_CONFIG_INFIX_SCAN
  g_loadUnreadable = nullptr;
  return true;
}

void cAmbConfig::ScanInfixFiles(const std::vector<InfixLoader>& loaders) {
  DIR* dir = opendir(m_Directory.c_str());
  if (dir == nullptr) return;
  // Collect the names first: loading must not run while the directory stream
  // is open (a loader could create files).
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
  closedir(dir);
  for (const std::string& name : names) {
    eal_log(EAL_ZONE_INFO, "cAmbConfig::Load: assessing file %s\n", name.c_str());
    for (const InfixLoader& loader : loaders) {
      // The length test keeps prefix and suffix from overlapping, which would make the infix
      // length below wrap around.
      if (StartsWith(name, loader.prefix) && EndsWith(name, ".cfg") &&
          name.size() >= loader.prefix.size() + 4) {
        // For "sensors-GPIO.cfg" and the prefix "sensors-" the length is 16 - 8 - 4 = 4, giving
        // "GPIO".
        const std::string infix = name.substr(loader.prefix.size(), name.size() - loader.prefix.size() - 4);
        eal_log(EAL_ZONE_INFO, "cAmbConfig::Load: loading %s info from file %s with infix %s\n", loader.noun,
                name.c_str(), infix.c_str());
        loader.load(infix);
        // The first matching prefix wins, so a prefix that begins another one would have to be
        // registered after it.
        break;
      }
    }
  }
}

// Deletes files only; the sections in memory keep their values, and a later save writes them
// again. Returns false when no directory has been set, and true when the directory cannot be
// opened.
bool cAmbConfig::EraseAll() {
  if (m_Directory.empty()) return false;
  // Remove the section files directly (no shell sees the directory name).
  DIR* dir = opendir(m_Directory.c_str());
  if (dir == nullptr) return true;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // The suffix test comes first and ensures that the name is not empty before front() is called.
    if (EndsWith(name, ".cfg") && name.front() != '.') names.push_back(std::move(name));
  }
  closedir(dir);
  for (const std::string& name : names) {
    const std::string path = m_Directory + "/" + name;
    struct stat st {};
    // lstat does not follow links, so a symbolic link is removed itself and not its target;
    // subdirectories stay.
    if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) unlink(path.c_str());
  }
  amb::CfgRemoveTemporaryFiles(m_Directory);
  return true;
}

// Save wrappers.
#define AMB_CONFIG_SINGLE(T, M, KEY, SAVE, FLAGS) \
  bool cAmbConfig::SAVE() { return SaveConfItemToFile(M, m_Directory, KEY); }
#define AMB_CONFIG_LIST(T, M, KEY, SAVE, FLAGS) \
  bool cAmbConfig::SAVE() { return SaveConfItemListToFile(M, m_Directory, KEY); }
// Uses find rather than M[infix], so saving an unknown infix returns false instead of creating an
// empty entry and a file for it.
#define AMB_CONFIG_INFIX_MAP(T, M, PREFIX, SAVE, NOUN)                     \
  bool cAmbConfig::SAVE(const std::string& infix) {                        \
    auto it = M.find(infix);                                               \
    if (it == M.end()) return false;                                       \
    return SaveConfItemToFile(it->second, m_Directory, PREFIX + infix);    \
  }
#define AMB_CONFIG_INFIX_SCAN()
#include "controller/config/config_sections.def"
#undef AMB_CONFIG_SINGLE
#undef AMB_CONFIG_LIST
#undef AMB_CONFIG_INFIX_MAP
#undef AMB_CONFIG_INFIX_SCAN
