// Malformed section files: every section of the store, fed broken JSON,
// empty files, the wrong top-level kind, wrong-typed keys, huge strings and
// deep nesting, must load without a crash or hang, say so in the log, keep
// its defaults where the whole file is unusable, and save valid JSON after.
// Then the real controller starts on a directory full of such files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>

#include "controller/config/tests/cfgstore_fixture.h"

namespace {

using cfgstore::StoreTest;

struct Section {
  std::string key;  // file name without ".cfg"
  bool list = false;
  bool noLoad = false;
  std::function<AmbJson()> defaultItem;                                  // one default record
  std::function<bool(cAmbConfig&, const std::string& dir)> loadOne;      // the loader Load uses
  std::function<AmbJson(const cAmbConfig&)> current;                     // the section as JSON
  std::function<bool(cAmbConfig&)> save;
};

const std::string kInfix = "x";

std::vector<Section> AllSections() {
  std::vector<Section> s;
#define AMB_CONFIG_SINGLE(T, M, KEY, SAVE, FLAGS)                                                  \
  s.push_back({KEY, false, ((FLAGS) & kAmbCfgNoLoad) != 0,                                         \
               [] {                                                                                \
                 AmbJson j;                                                                        \
                 to_json(j, T{});                                                                  \
                 return j;                                                                         \
               },                                                                                  \
               [](cAmbConfig& c, const std::string& d) { return LoadConfItemFromFile(c.M, d, KEY); }, \
               [](const cAmbConfig& c) {                                                           \
                 AmbJson j;                                                                        \
                 to_json(j, c.M);                                                                  \
                 return j;                                                                         \
               },                                                                                  \
               [](cAmbConfig& c) { return c.SAVE(); }});
#define AMB_CONFIG_LIST(T, M, KEY, SAVE, FLAGS)                              \
  s.push_back({KEY, true, ((FLAGS) & kAmbCfgNoLoad) != 0,                    \
               [] {                                                          \
                 AmbJson j;                                                  \
                 to_json(j, T{});                                            \
                 return j;                                                   \
               },                                                            \
               [](cAmbConfig& c, const std::string& d) {                     \
                 const bool loaded = LoadConfItemListFromFile(c.M, d, KEY);  \
                 AmbConfigListLoaded(c.M, loaded);                           \
                 return loaded;                                              \
               },                                                            \
               [](const cAmbConfig& c) {                                     \
                 AmbJson j = AmbJson::array();                               \
                 for (const T& item : c.M) {                                 \
                   AmbJson e;                                                \
                   to_json(e, item);                                         \
                   j.push_back(std::move(e));                                \
                 }                                                           \
                 return j;                                                   \
               },                                                            \
               [](cAmbConfig& c) { return c.SAVE(); }});
#define AMB_CONFIG_INFIX_MAP(T, M, PREFIX, SAVE, NOUN)                                      \
  s.push_back({PREFIX + kInfix, false, false,                                                \
               [] {                                                                          \
                 AmbJson j;                                                                  \
                 to_json(j, T{});                                                            \
                 return j;                                                                   \
               },                                                                            \
               [](cAmbConfig& c, const std::string& d) {                                     \
                 return LoadConfItemFromFile(c.M[kInfix], d, PREFIX + kInfix);               \
               },                                                                            \
               [](const cAmbConfig& c) {                                                     \
                 AmbJson j;                                                                  \
                 auto it = c.M.find(kInfix);                                                 \
                 if (it != c.M.end()) to_json(j, it->second);                                \
                 return j;                                                                   \
               },                                                                            \
               [](cAmbConfig& c) { return c.SAVE(kInfix); }});
#define AMB_CONFIG_INFIX_SCAN()
#include "controller/config/config_sections.def"
#undef AMB_CONFIG_SINGLE
#undef AMB_CONFIG_LIST
#undef AMB_CONFIG_INFIX_MAP
#undef AMB_CONFIG_INFIX_SCAN
  return s;
}

// Runs `fn`; a call that does not return within a generous bound is a hang:
// the test program stops with the case named, since the thread cannot be
// taken back.
template <class Fn>
auto Bounded(const std::string& what, Fn fn) {
  auto task = std::async(std::launch::async, fn);
  if (task.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    fprintf(stderr, "hang: %s\n", what.c_str());
    fflush(stderr);
    std::abort();
  }
  return task.get();
}

// Deep nesting: `levels` arrays inside each other (well-formed).
std::string Nested(size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Replaces every string inside `j` (recursively) with `text`.
void ReplaceStrings(AmbJson& j, const std::string& text) {
  if (j.is_string()) {
    j = text;
  } else if (j.is_structured()) {
    for (auto& v : j) ReplaceStrings(v, text);
  }
}

// Paths ("/"-separated keys) of every member in `j`, nested objects included.
void MemberPaths(const AmbJson& j, const AmbJson::json_pointer& at, std::vector<AmbJson::json_pointer>& out) {
  if (!j.is_object()) return;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const AmbJson::json_pointer p = at / it.key();
    out.push_back(p);
    MemberPaths(it.value(), p, out);
  }
}

class ConfigMalformed : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    sections_ = AllSections();
    // What every section holds with no files at all.
    reference_.Load(dir_);
    for (const Section& s : sections_) {
      defaults_[s.key] = s.current(reference_);
      if (defaults_[s.key].is_null()) defaults_[s.key] = s.defaultItem();  // an infix file's entry
    }
    ClearLog();
  }

  void Remove(const std::string& key) const { std::filesystem::remove(PathOf(key)); }

  // The saved file of `s` is valid JSON of the section's kind (a list that
  // holds nothing is the empty file).
  void ExpectSavedValid(cAmbConfig& cfg, const Section& s, const std::string& what) {
    const bool saved = s.save(cfg);
    const std::string text = Read(s.key);
    const bool empty = s.list && s.current(cfg).empty();
    if (empty) {
      EXPECT_TRUE(text.empty()) << what;
      return;
    }
    EXPECT_TRUE(saved) << what;
    ASSERT_TRUE(AmbJson::accept(text)) << what << ": " << text.substr(0, 200);
    const AmbJson j = AmbJson::parse(text);
    EXPECT_EQ(j, s.current(cfg)) << what;
  }

  // Loads the section from a file holding `text`, through the whole Load
  // (and the section's own loader for a section Load skips). Returns the
  // section's loader result.
  bool LoadText(cAmbConfig& cfg, const Section& s, const std::string& text, const std::string& what) {
    Write(s.key, text);
    ClearLog();
    return Bounded(what, [&] {
      cfg.Load(dir_);
      return s.loadOne(cfg, dir_);
    });
  }

  std::vector<Section> sections_;
  cAmbConfig reference_;
  std::map<std::string, AmbJson> defaults_;
};

// Files that cannot give any record: the section keeps what it holds with
// no file, the log names the file, and a save writes valid JSON.
TEST_F(ConfigMalformed, UnusableFilesKeepDefaultsAreLoggedAndSaveValidJson) {
  const std::string longText(100 * 1024, 'A');
  struct Case {
    const char* name;
    std::function<std::string(const Section&)> text;
    bool logged;  // an empty file is silent by design
  };
  const Case cases[] = {
      {"invalid JSON", [](const Section&) { return std::string("{\"a\": [1, 2,,}"); }, true},
      {"truncated",
       [](const Section& s) {
         const std::string t = (s.list ? AmbJson::array({s.defaultItem()}) : s.defaultItem()).dump(4);
         return t.substr(0, t.size() - 1);
       },
       true},
      {"binary", [](const Section&) { return std::string("\x00\xff\xfe{[\"\x01", 7); }, true},
      {"empty file", [](const Section&) { return std::string(); }, false},
      {"wrong kind",
       [](const Section& s) {
         return s.list ? s.defaultItem().dump() : AmbJson::array({s.defaultItem()}).dump();
       },
       true},
      {"scalar", [](const Section&) { return std::string("42"); }, true},
      // Map sections read null as their empty map, which is not an error.
      {"null", [](const Section&) { return std::string("null"); }, false},
      {"long string", [&](const Section&) { return "\"" + longText + "\""; }, true},
      {"long garbage", [&](const Section&) { return longText; }, true},
      {"deep nesting", [](const Section&) { return Nested(10000); }, true},
      {"deep nesting unclosed", [](const Section&) { return std::string(10000, '['); }, true},
  };
  for (const Section& s : sections_) {
    for (const Case& c : cases) {
      const std::string what = s.key + ": " + c.name;
      cAmbConfig cfg;
      LoadText(cfg, s, c.text(s), what);
      EXPECT_EQ(s.current(cfg), defaults_[s.key]) << what;
      if (c.logged) {
        const std::string path = PathOf(s.key);
        EXPECT_GT(Logged(path), 0) << what << "\n" << AllLog().substr(0, 2000);
      }
      ExpectSavedValid(cfg, s, what);
      Remove(s.key);
    }
  }
}

// One member of the default record at a time gets a value of another kind
// or an extreme number: the load never crashes, a refused record is logged,
// and the section saves valid JSON afterwards. A long string in every text
// member and deep nesting inside a member are handled the same way.
TEST_F(ConfigMalformed, WrongTypedMembersLongTextsAndNestedValues) {
  const char* const values[] = {
      "\"12\"", "{\"a\": \"b\"}", "null", "1e300", "-1", "-0.0", "\"NaN\"", "true", "[]",
      "18446744073709551615", "-9223372036854775808",
  };
  const std::string longText(100 * 1024, 'z');
  const std::string nested = Nested(10000);
  for (const Section& s : sections_) {
    cAmbConfig cfg;
    cfg.Load(dir_);  // the directory the saves go to
    const AmbJson item = s.defaultItem();
    std::vector<AmbJson::json_pointer> members;
    MemberPaths(item, AmbJson::json_pointer(), members);
    std::vector<std::pair<std::string, AmbJson>> variants;
    for (const auto& p : members) {
      for (const char* v : values) {
        AmbJson changed = item;
        changed[p] = AmbJson::parse(v);
        variants.emplace_back(p.to_string() + "=" + v, std::move(changed));
      }
    }
    if (!members.empty()) {
      // The nested value is spliced into the text: copying such a value
      // recurses once per level.
      AmbJson deep = item;
      deep[members.front()] = "@@deep@@";
      variants.emplace_back(members.front().to_string() + "=deep nesting", std::move(deep));
    }
    AmbJson longTexts = item;
    ReplaceStrings(longTexts, longText);
    variants.emplace_back("every text 100 kB", std::move(longTexts));

    for (auto& [name, value] : variants) {
      const std::string what = s.key + " " + name;
      std::string text = s.list ? AmbJson::array({value}).dump() : value.dump();
      const size_t mark = text.find("\"@@deep@@\"");
      if (mark != std::string::npos) text.replace(mark, 10, nested);
      Write(s.key, text);
      ClearLog();
      const bool loaded = Bounded(what, [&] { return s.loadOne(cfg, dir_); });
      if (!loaded && !(s.list && !defaults_[s.key].empty())) {
        // Refused: the log says which file.
        EXPECT_GT(Logged(PathOf(s.key)), 0) << what << "\n" << AllLog().substr(0, 2000);
      }
      ExpectSavedValid(cfg, s, what);
    }
    Remove(s.key);
  }
}

// The controller on a simulated board whose configuration directory is full
// of broken files starts, answers the API and ends cleanly on SIGTERM.
TEST_F(ConfigMalformed, ControllerStartsOnBrokenConfigurationAndStopsOnSigterm) {
  const std::string bin = AMB_BINARY_DIR;
  const std::string root = tempRoot_.path() + "/board";
  ASSERT_EQ(system((bin + "/amb_simboard " + root + " " + AMB_SOURCE_DIR + "/sim/boards/pdu.json >/dev/null").c_str()),
            0);
  for (const char* d : {"/var/nvdata/config", "/var/run", "/tmp", "/etc", "/sim-bin"})
    std::filesystem::create_directories(root + d);
  for (const char* tool : {"reboot", "svc", "reset_cause", "fw_setenv", "kestrun", "rupgrade"}) {
    const std::string path = root + "/sim-bin/" + tool;
    std::ofstream(path) << "#!/bin/sh\necho \"" << tool << " $*\" >> " << root << "/tools.log\n";
    chmod(path.c_str(), 0755);
  }
  const std::string config = root + "/var/nvdata/config/";
  const std::string longText(100 * 1024, 'Q');
  // Each section gets one kind of damage, in turn.
  // (kShift moves the damage between sections.)
  int i = 0;
  const int kShift = 0;
  for (const Section& s : sections_) {
    AmbJson item = s.defaultItem();
    std::string text;
    switch ((i++ + kShift) % 6) {
      case 0: text = "{\"broken\": [1,"; break;
      case 1: ReplaceStrings(item, longText); text = (s.list ? AmbJson::array({item}) : item).dump(); break;
      case 2: text = s.list ? item.dump() : AmbJson::array({item}).dump(); break;
      case 3: text = Nested(10000); break;
      case 4: {
        std::vector<AmbJson::json_pointer> members;
        MemberPaths(item, AmbJson::json_pointer(), members);
        for (const auto& p : members)
          if (item[p].is_number()) item[p] = -1;
        text = (s.list ? AmbJson::array({item}) : item).dump();
        break;
      }
      default: text = ""; break;
    }
    std::ofstream(config + s.key + ".cfg", std::ios::binary) << text;
  }

  const std::string log = root + "/ambc.log";
  const std::string sock = root + "/tmp/AmbrelController";
  const std::string ambc = bin + "/controller/ambc";
  pid_t pid = fork();
  if (pid == 0) {
    setenv("AMB_ROOT", root.c_str(), 1);
    if (freopen(log.c_str(), "w", stdout) == nullptr) _exit(126);
    if (freopen((log + ".err").c_str(), "w", stderr) == nullptr) _exit(126);
    execl(ambc.c_str(), ambc.c_str(), "-v", "7", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  auto readFile = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  };
  auto exitStatus = [&](int seconds) { return amb::testsupport::WaitChildExit(pid, seconds); };
  bool serving = false;
  for (int n = 0; n < 3000 && !serving; ++n) {
    struct stat st{};
    serving = stat(sock.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
              readFile(log).find("Starting API service thread") != std::string::npos;
    if (!serving) {
      if (exitStatus(0) >= 0) break;
      usleep(10000);
    }
  }
  if (!serving) {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    const std::string text = readFile(log);
    FAIL() << "ambc does not serve\n" << text.substr(text.size() > 6000 ? text.size() - 6000 : 0) << "\n"
           << readFile(log + ".err").substr(0, 6000);
  }

  std::string reply;
  if (FILE* f = popen((bin + "/amb_apicall -S " + sock + " saHpiDomainInfoGet 2>&1").c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) reply.append(buf, n);
    pclose(f);
  }
  EXPECT_NE(reply.find("\nresult=0\n"), std::string::npos) << reply;

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const int status = exitStatus(30);
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_EQ(status, 0) << readFile(log).substr(0, 4000) << "\n" << readFile(log + ".err");
  // No undefined behaviour reported by an instrumented build.
  EXPECT_EQ(readFile(log + ".err").find("runtime error"), std::string::npos) << readFile(log + ".err");
  // The broken files were reported.
  EXPECT_NE(readFile(log).find("Exception reading"), std::string::npos);
}

}  // namespace
