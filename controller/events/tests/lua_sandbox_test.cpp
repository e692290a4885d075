// The Lua sandbox: results, the reduced library, the run-time and memory
// limits (inside long library calls too), the pattern functions against the
// interpreter's own, text chunks only, script paths kept inside the script
// directory, verification and the variable functions.
#include <fcntl.h>
#include <time.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/testsupport/test_env.h"
#include "controller/config/config_store.h"
#include "controller/events/hpdl_expression.h"
#include "controller/events/hpdl_variables.h"
#include "controller/events/lua_sandbox.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

using amb::testsupport::LogCapture;
using amb::testsupport::TempRoot;

// Milliseconds of processor time the calling thread has used.
double ThreadCpuMs() {
  // CLOCK_THREAD_CPUTIME_ID counts only the calling thread, so the script has to run on the thread
  // that takes both readings. Run meets this, because it calls luai_start directly.
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  // 2 s and 500000000 ns give 2000.0 + 500.0 = 2500.0 ms.
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Each test gets its own temporary root with a config and a script directory. The configuration
// and the HPDL variables are process-wide, so they are reset both before and after each test;
// otherwise a limit or variable set in one test would leak into the next.
class LuaSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_("/var/nvdata/config"));
    std::filesystem::create_directories(root_("/var/nvdata/lua_src"));
    // Starts from the defaults, then loads. A test may have changed a limit, as the one that
    // lowers MemoryLimit to 8 does.
    g_AmbConfig = cAmbConfig();
    g_AmbConfig.Load(root_("/var/nvdata/config"));
    // Set after Load, so that loading cannot replace it. The value is in milliseconds, and the
    // parallel test's lower bound of 100.0 ms depends on it.
    g_AmbConfig.Global.Lua.ExecutionTimeout = 100;
    HpdlClearVariables();
  }
  void TearDown() override {
    HpdlClearVariables();
    g_AmbConfig = cAmbConfig();
  }

  // Tests call this repeatedly with the name x.lua and count on the new text replacing the old.
  void Script(const std::string& name, const std::string& text) { root_.Write("/var/nvdata/lua_src/" + name, text); }
  // How Lua names script `name` in its messages: by its path, or, past
  // LUA_IDSIZE (a long temporary folder), by "..." and the path's tail.
  std::string Chunk(const std::string& name) {
    const std::string path = root_("/var/nvdata/lua_src/" + name);
    // LUA_IDSIZE includes the terminating null, so a path fits whole only when it is shorter than
    // this. With a size of 60, a path of 60 characters or more becomes "..." plus its last 56
    // characters: 59 characters and the null.
    const size_t size = LUA_IDSIZE;
    return path.size() < size ? path : "..." + path.substr(path.size() - (size - 4));
  }

  // Runs script `name`; its standard-error output goes to `err`.
  int Run(const std::string& name, cAmbHpiSensorReadingT* value, std::string* err = nullptr) {
    std::string path;
    // A refused name gives -1, which differs from the 0 and 1 that tests expect of luai_start.
    // `value` and `err` then stay untouched.
    if (!LuaScriptPath(name, &path)) return -1;
    const std::string errFile = root_("/err.txt");
    // Text already buffered must go to the real standard error, not into this run's file.
    fflush(stderr);
    // Descriptor 2 belongs to the whole process, so two calls of Run must not overlap. The test
    // with parallel threads calls luai_start itself for that reason.
    const int saved = dup(2);
    // O_TRUNC empties the file first, so `err` holds the output of this run alone.
    const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    // Descriptor 2 still refers to the file after dup2, so closing the first descriptor does not
    // end the redirection.
    close(fd);
    const int rc = luai_start(path, value);
    // Flushed before the descriptor is switched back; text left in the buffer would otherwise
    // reach the real standard error and be missing from the file.
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    if (err != nullptr) *err = root_.Read("/err.txt");
    return rc;
  }

  // What the verification of script `name` says: its message, or "valid".
  static std::string Verify(const std::string& name) {
    // "unset" comes back when the verification fails without writing a message, so that case
    // cannot pass for a real answer.
    std::string message = "unset";
    bool valid = false;
    luai_verify(name, &message, &valid);
    // The message is appended even on success. A test that expects exactly "valid" therefore also
    // checks that the message was emptied.
    return valid ? "valid" + message : message;
  }

  TempRoot root_{"luasandbox"};
  // No test names this member: they ask through the static functions of LogCapture, and it only
  // has to exist while the test runs.
  LogCapture log_{EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO};
};

TEST_F(LuaSandbox, ResultsBecomeReadingValues) {
  Script("n.lua", "return 42");
  Script("s.lua", "return 'ab'");
  Script("b.lua", "return true");
  // The operators bind as # before +, and + before `and`, so the result is 2 + 3 + 1 = 6: the
  // floor of 2.5, the length of "aaa" and the length of "x".
  Script("lib.lua", "return os.time() > 0 and math.floor(2.5) + #string.rep('a', 3) + #table.concat({'x'}) or 0");
  cAmbHpiSensorReadingT v;
  ASSERT_EQ(Run("n.lua", &v), 0);
  EXPECT_TRUE(v.IsSupported());
  // Lua holds 42 as an integer, yet the reading is of the floating-point type.
  EXPECT_EQ(v.Type, SAHPI_SENSOR_READING_TYPE_FLOAT64);
  EXPECT_EQ(v.Value.SensorFloat64, 42.0);
  ASSERT_EQ(Run("s.lua", &v), 0);
  // A string is not a supported numeric reading: it arrives in Text, marked by IsText.
  EXPECT_FALSE(v.IsSupported());
  EXPECT_TRUE(v.IsText);
  EXPECT_EQ(v.Text, "ab");
  // The preset 7 is still there after the script returns true: a boolean result succeeds but
  // leaves the reading as it was.
  v = cAmbHpiSensorReadingT::FromInt64(7);
  ASSERT_EQ(Run("b.lua", &v), 0);
  EXPECT_EQ(v.Value.SensorInt64, 7);
  ASSERT_EQ(Run("lib.lua", &v), 0);
  EXPECT_EQ(v.Value.SensorFloat64, 6.0);
}

TEST_F(LuaSandbox, RemovedLibraryPartsFailAtRunTime) {
  // The wording tells what was removed. "field" means the library table is still there without
  // that function, as with os.execute; "global" means the name itself is gone, as with io or
  // require.
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"return os.execute('true')", ":1: attempt to call a nil value (field 'execute')\n"},
      {"return io.open('/etc/passwd')", ":1: attempt to index a nil value (global 'io')\n"},
      {"return require('os')", ":1: attempt to call a nil value (global 'require')\n"},
      {"return load('return 1')", ":1: attempt to call a nil value (global 'load')\n"},
      {"return dofile('/etc/passwd')", ":1: attempt to call a nil value (global 'dofile')\n"},
      {"return string.dump(print)", ":1: attempt to call a nil value (field 'dump')\n"},
      {"return os.exit(1)", ":1: attempt to call a nil value (field 'exit')\n"},
      {"return debug.getinfo(1)", ":1: attempt to index a nil value (global 'debug')\n"},
      {"return setmetatable({}, {})", ":1: attempt to call a nil value (global 'setmetatable')\n"},
  };
  for (const Case& c : cases) {
    Script("x.lua", c.script);
    cAmbHpiSensorReadingT v;
    std::string err;
    EXPECT_EQ(Run("x.lua", &v, &err), 1) << c.script;
    // The whole error output is compared, so any extra text, such as a stack trace, fails the
    // case.
    EXPECT_EQ(err, Chunk("x.lua") + c.error) << c.script;
  }
}

TEST_F(LuaSandbox, EndlessScriptsStopAfterTheLimitEvenInParallel) {
  Script("loop.lua", "while true do end");
  // A script that catches the time-out error must still stop.
  Script("catch.lua", "while true do pcall(function() while true do end end) end");
  std::vector<std::thread> threads;
  // A slot keeps -2 if its thread gives up at the ASSERT, which leaves only the lambda and not the
  // test.
  int results[3] = {-2, -2, -2};
  double elapsedMs[3] = {0, 0, 0};
  const char* names[3] = {"loop.lua", "catch.lua", "loop.lua"};
  for (int i = 0; i < 3; ++i) {
    // `i` is captured by value because the loop changes it while the threads run. The rest is
    // captured by reference and outlives them thanks to the join below. Each thread writes only
    // its own array slots, so no lock is needed.
    threads.emplace_back([&, i] {
      std::string path;
      ASSERT_TRUE(LuaScriptPath(names[i], &path));
      cAmbHpiSensorReadingT v;
      const auto start = std::chrono::steady_clock::now();
      results[i] = luai_start(path, &v);
      elapsedMs[i] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(results[i], 1) << names[i];
    // Only a lower bound: a loaded machine can stretch the time above the limit by an unknown
    // amount.
    EXPECT_GE(elapsedMs[i], 100.0) << names[i];
  }
  // Exactly one message per script, even for catch.lua, which catches errors in an endless loop.
  EXPECT_EQ(LogCapture::Count("luai_start: Lua script execution timeout\n"), 3);
  EXPECT_EQ(LogCapture::Count("ms, timeout!\n"), 3);
  EXPECT_TRUE(LogCapture::Contains("ambc_lua_hook: script is working for "));
}

// Library calls that the instruction hook never interrupts: a backtracking
// pattern, a naive plain search, a repetition of nothing and a huge move
// end with the time limit's error or are refused; a script's memory stops at
// its limit.
TEST_F(LuaSandbox, LongLibraryCallsEndWithinTheLimits) {
  // The subject holds no 'b', so '.-.-b' tries every start and every split between the two lazy
  // items before it fails: about 3000^3 / 6, or 4.5 billion, steps.
  const std::string subject = "local s = string.rep('a', 3000) ";
  struct Case {
    const char* name;
    std::string script;
    const char* failure;  // what the log or the error output says; null: the script succeeds
  };
  // In "balance" no bracket ever closes, so each start scans to the end: about 200000^2 / 2 = 2 *
  // 10^10 steps per find. "plain" has to succeed within the processor-time bound, although
  // comparing at each start would take about 2^19 * 2^19 steps.
  const Case cases[] = {
      {"find", subject + "return string.find(s, '.-.-b')", "luai_start: Lua script execution timeout\n"},
      {"gsub", subject + "return (s:gsub('.-.-b', ''))", "luai_start: Lua script execution timeout\n"},
      {"gmatch", subject + "for x in s:gmatch('.-.-b') do end return 1", "luai_start: Lua script execution timeout\n"},
      {"balance", "local s = string.rep('(', 200000) for i = 1, 1000 do s:find('%b()') end return 1",
       "luai_start: Lua script execution timeout\n"},
      {"caught", subject + "while true do pcall(string.find, s, '.-.-b') end",
       "luai_start: Lua script execution timeout\n"},
      {"rep", "local s = string.rep('x', 2^30) return #s", "luai_start: Lua script memory limit of 4096 KB reached\n"},
      {"table", "local t = {} for i = 1, 1e8 do t[i] = i end return #t",
       "luai_start: Lua script memory limit of 4096 KB reached\n"},
      {"move", "return table.move({}, 1, 2^40, 2)", "too many elements to move"},
      {"plain", "local s = string.rep('a', 2^20) return s:find(string.rep('a', 2^19) .. 'b', 1, true) or 0", nullptr},
      {"empty", "return string.rep('', 2^40) .. string.rep('ab', 3, ',')", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a message left by an earlier case could satisfy the check of the current one.
    LogCapture::Clear();
    // Only the cases about the time limit may meet it: a loaded machine
    // can hold any script past 100 ms.
    const bool timed = c.failure != nullptr && std::string(c.failure).find("timeout") != std::string::npos;
    g_AmbConfig.Global.Lua.ExecutionTimeout = timed ? 100 : 60000;
    Script("x.lua", c.script);
    cAmbHpiSensorReadingT v;
    std::string err;
    // The processor time the script took on this thread: a call that is
    // never interrupted runs for seconds of it, while a loaded machine only
    // stretches the wall-clock time of one that is.
    const double start = ThreadCpuMs();
    const int rc = Run("x.lua", &v, &err);
    const double ms = ThreadCpuMs() - start;
    EXPECT_LT(ms, 2000.0);
    if (c.failure != nullptr) {
      EXPECT_EQ(rc, 1);
      // Limit messages are looked for in the log and ordinary Lua errors in the error output;
      // either place counts.
      EXPECT_TRUE(LogCapture::Contains(c.failure) || err.find(c.failure) != std::string::npos) << err << LogCapture::Text();
    } else {
      EXPECT_EQ(rc, 0) << err;
    }
  }
  // The move overlaps its own source: {1, 2} shifted to position 2 must give {1, 1, 2}, hence
  // "112". Copying in ascending order would overwrite the 2 first and give "111".
  Script("x.lua",
         "return string.rep('', 2^40) .. string.rep('ab', 3, ',') .. table.concat(table.move({1, 2}, 1, 2, 2), '')");
  cAmbHpiSensorReadingT v;
  ASSERT_EQ(Run("x.lua", &v), 0);
  EXPECT_EQ(v.Text, "ab,ab,ab112");

  // The limit is a setting; opening the libraries fails cleanly below it.
  g_AmbConfig.Global.Lua.MemoryLimit = 8;
  Script("x.lua", "return 1");
  EXPECT_EQ(Run("x.lua", &v), 1);
  // The script is valid, so this message comes from setting up the Lua state and not from its
  // text.
  EXPECT_EQ(Verify("x.lua"), "Memory allocation error at creating context");
}

// The sandbox's pattern functions give what the interpreter's own give:
// values, positions, captures, replacements and error texts.
TEST_F(LuaSandbox, PatternFunctionsAnswerAsTheInterpretersOwn) {
  // No expected answers are written here, because the stock interpreter supplies them. Near the
  // end are malformed patterns, wrong argument types and excesses, such as 33 captures where Lua
  // allows 32.
  const char* const cases[] = {
      "string.find('hello world', 'o w')",
      "('hello'):find('l')",
      "string.find('hello', 'l+')",
      "string.find('hello', '(h)(e)')",
      "string.find('hello', '()ll()')",
      "string.find('abc', 'b', -1)",
      "string.find('abc', 'a', -100)",
      "string.find('abc', '', 10)",
      "string.find('abc', '', 4)",
      "string.find('a.b', '.', 1, true)",
      "string.find('a\\0b', '\\0b')",
      "string.find('abc', '[^b]', 2)",
      "string.match('key = value', '(%w+)%s*=%s*(%w+)')",
      "string.match('  trim  ', '^%s*(.-)%s*$')",
      "string.match('THE (quick) fox', '%((%a+)%)')",
      "string.match('f(a(b)c)d', '%b()')",
      "string.match('f(a(b c', '%b()')",
      "string.match('THE quick', '%f[%a]%a+', 2)",
      "string.match('hello hello', '(h%a+) %1')",
      "string.match('[x]]', '[%]x]+')",
      "string.match('a]b', '[]]')",
      "string.match('a-z', '[a%-z]+')",
      "string.match('b-', '[a-]+')",
      "string.match('2024-01-05', '(%d+)-(%d+)-(%d+)')",
      "string.match('abc', '^(b)')",
      "string.match('a$b', 'a$b')",
      "string.match('ab', 'b$')",
      "string.match('x\\0y', '%z')",
      "string.match('AbC dE', '%u%U+')",
      "string.match('AbC', '[%l]+')",
      "string.match(' \\t\\n', '%s+') == ' \\t\\n'",
      "string.match('a1_.!', '%w+%p+')",
      "string.match('0x1F', '%x+', 3)",
      "string.match('x', '()')",
      "string.match('hello', '()l', 4)",
      "string.match('aaa', 'a-b')",
      "string.match('aaab', 'a-b')",
      "string.match('aaa', 'a?a?a?a')",
      "string.gsub('hello world', 'o', '0')",
      "string.gsub('hello world', '(%w+)', '<%1>')",
      "string.gsub('hello', '', '-')",
      "string.gsub('abc', '%w', '%0%0%%')",
      "string.gsub('abc', '%w', {a = '1', b = 2})",
      "string.gsub('abc', '%w', function(c) if c == 'b' then return nil end return c:upper() end)",
      "string.gsub('hello world', 'o', '0', 1)",
      "string.gsub('abab', '^ab', 'x')",
      "string.gsub('a,b,,c', ',', ';')",
      "string.gsub('abc', 'x*', '-')",
      "string.gsub('abc', '()', '%1')",
      "string.gsub('x', 'x', 3)",
      "(function() local t = {} for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do t[#t + 1] = k .. v end "
      "return table.concat(t, ' ') end)()",
      "(function() local t = {} for p in string.gmatch('abc', '()') do t[#t + 1] = p end "
      "return table.concat(t, ' ') end)()",
      "(function() local t = {} for w in string.gmatch('one two  three', '%a+') do t[#t + 1] = w end "
      "return table.concat(t, '|') end)()",
      "(function() local t = {} for w in string.gmatch('^a^a', '^a') do t[#t + 1] = w end "
      "return table.concat(t, '|') end)()",
      "(function() local t = {} for w in string.gmatch('abc', 'x*') do t[#t + 1] = '[' .. w .. ']' end "
      "return table.concat(t) end)()",
      "string.find('a', '[a')",
      "string.find('a', '%')",
      "string.match('a', '(()')",
      "string.match('a', '%b')",
      "string.find('a', '%f')",
      "string.match('a', ')')",
      "string.match('a', '%1')",
      "string.gsub('abc', 'b', '%2')",
      "string.gsub('abc', 'b', '%x')",
      "string.gsub('abc', '%w', {a = true})",
      "string.gsub('abc', '%w', false)",
      "string.match(string.rep('a', 40), string.rep('()', 33))",
      "string.match(string.rep('a', 250), string.rep('a?', 250))",
      "string.find(1234, 23)",
      "string.find('abc')",
  };
  // Every value with its type, or the error.
  const std::string show =
      "local function show(ok, ...) "
      "  if not ok then return 'error: ' .. tostring(...) end "
      "  local t = {} "
      "  for i = 1, select('#', ...) do local v = select(i, ...) t[#t + 1] = type(v) .. ':' .. tostring(v) end "
      "  return table.concat(t, ',') "
      "end ";
  // The file must exist before LuaScriptPath can resolve it, since a missing script is refused.
  // Its text is replaced for each expression.
  Script("x.lua", "");
  std::string path;
  ASSERT_TRUE(LuaScriptPath("x.lua", &path));
  const std::string chunk = "@" + path;  // error texts name the chunk
  // This state has the full, unrestricted libraries and acts as the reference for each expression.
  lua_State* reference = luaL_newstate();
  luaL_openlibs(reference);
  for (const char* expression : cases) {
    // pcall turns an error into an ordinary string, so failing expressions are compared like the
    // others and the run itself returns 0. For example, string.find('hello', 'l+') becomes
    // "number:3,number:4".
    const std::string script = show + "return show(pcall(function() return " + expression + " end))";
    ASSERT_EQ(luaL_loadbuffer(reference, script.data(), script.size(), chunk.c_str()), LUA_OK);
    ASSERT_EQ(lua_pcall(reference, 0, 1, 0), LUA_OK) << lua_tostring(reference, -1);
    size_t length = 0;
    // The length is taken along because a result may contain a zero byte, as the '%z' match does.
    const char* text = lua_tolstring(reference, -1, &length);
    const std::string expected(text, length);
    // The string has to be copied before this line: Lua guarantees the pointer only while the
    // value is on the stack.
    lua_settop(reference, 0);
    Script("x.lua", script);
    cAmbHpiSensorReadingT v;
    std::string err;
    ASSERT_EQ(Run("x.lua", &v, &err), 0) << expression << ": " << err;
    EXPECT_EQ(v.Text, expected) << expression;
  }
  lua_close(reference);
}

TEST_F(LuaSandbox, PrecompiledChunksAreRefused) {
  Script("src.lua", "return 1");
  const std::string dir = root_("/var/nvdata/lua_src/");
  // Needs luac5.3 on the search path. The output goes into the script directory, so the name is
  // accepted and the refusal comes from loading.
  ASSERT_EQ(system(("luac5.3 -o " + dir + "bin.lua " + dir + "src.lua").c_str()), 0);
  cAmbHpiSensorReadingT v;
  // The result is 1 and not Run's -1, which shows that the path was accepted and the chunk itself
  // refused.
  EXPECT_EQ(Run("bin.lua", &v), 1);
  EXPECT_TRUE(LogCapture::Contains("luai_start: syntax error: attempt to load a binary chunk (mode is 't')\n"));
  EXPECT_EQ(Verify("bin.lua"), "Syntax error: attempt to load a binary chunk (mode is 't')");
}

TEST_F(LuaSandbox, ScriptPathsStayInsideTheScriptDirectory) {
  // This file lies one level above the script directory. Both "../x" and the link out.lua lead to
  // it.
  root_.Write("/var/nvdata/x", "secret text");
  Script("ok.lua", "return 1");
  std::filesystem::create_directories(root_("/var/nvdata/lua_src/a"));
  // Refused below although it lies under the script directory: a name with a subdirectory is not
  // accepted.
  Script("a/b.lua", "return 1");
  std::filesystem::create_symlink(root_("/var/nvdata/x"), root_("/var/nvdata/lua_src/out.lua"));
  std::filesystem::create_symlink("ok.lua", root_("/var/nvdata/lua_src/in.lua"));
  std::string path;
  for (const char* name : {"../x", "a/b.lua", "out.lua", ".", "..", "", "missing.lua"}) {
    EXPECT_FALSE(LuaScriptPath(name, &path)) << name;
    EXPECT_EQ(Verify(name), *name == '\0' ? "No file specified" : "File access error") << name;
  }
  EXPECT_TRUE(LuaScriptPath("in.lua", &path));
  // The answer is the link's resolved target, not the link's own path.
  EXPECT_EQ(path, std::filesystem::canonical(root_("/var/nvdata/lua_src/ok.lua")).string());
}

TEST_F(LuaSandbox, VerifyLoadsWithoutRunning) {
  // Running this script would set $ran, so the variable's absence below proves that verification
  // only loaded it.
  Script("good.lua", "VariableSet('$ran', 1) return 1");
  Script("bad.lua", "return (");
  EXPECT_EQ(Verify("good.lua"), "valid");
  cAmbHpiSensorReadingT v;
  EXPECT_FALSE(HpdlVariableGet("$ran", &v));
  EXPECT_EQ(Verify("bad.lua"), "Syntax error: " + Chunk("bad.lua") + ":1: unexpected symbol near <eof>");
}

TEST_F(LuaSandbox, VariablesAndControllerFunctions) {
  Script("set.lua", "return VariableSet('$v', 3.5) + VariableSet('$$w', 'hi')");
  // Adds up to 3.5 + 1 + 10 = 14.5: the stored value, 1 because the name without its $ finds
  // nothing, and 10 because $nope was never set.
  Script("get.lua", "return VariableGet('$v') + (VariableGet('v') == nil and 1 or 0) + (VariableGet('$nope') == nil and 10 or 0)");
  // A table as value and a missing value each answer nil, giving 1 + 2 = 3.
  Script("bad.lua", "return (VariableSet('$v', {}) == nil and 1 or 0) + (VariableSet('$') == nil and 2 or 0)");
  // Without services the calls answer their error code; a bad state name nil.
  Script("hpi.lua", "return (saHpiSensorReadingGet(0, 1) == -1022 and 1 or 0) + "
                    "(saHpiControlSet(0, 1, 'SAHPI_CTRL_STATE_BOGUS') == nil and 2 or 0) + "
                    "(saHpiControlGet(0, 1) == -1022 and 4 or 0) + (saHpiControlGet(0) == nil and 8 or 0)");
  cAmbHpiSensorReadingT v;
  ASSERT_EQ(Run("set.lua", &v), 0);
  EXPECT_EQ(v.Value.SensorFloat64, 0.0);
  ASSERT_TRUE(HpdlVariableGet("$$w", &v));
  EXPECT_EQ(v.Text, "hi");
  // The exact text also shows that $v, set by the same script, is not written to this file; only
  // the $$ variable is.
  EXPECT_EQ(root_.Read("/var/nvdata/config/persistent_variables.cfg"), "{\n    \"$$w\": \"hi\"\n}");
  // The variables outlive the Lua state that set them: this is a separate run from set.lua.
  ASSERT_EQ(Run("get.lua", &v), 0);
  EXPECT_EQ(v.Value.SensorFloat64, 14.5);
  EXPECT_TRUE(LogCapture::Contains("ambc_VariableGet: variable $nope not found\n"));
  ASSERT_EQ(Run("bad.lua", &v), 0);
  EXPECT_EQ(v.Value.SensorFloat64, 3.0);
  ASSERT_EQ(Run("hpi.lua", &v), 0);
  // The four checks weigh 1, 2, 4 and 8, so a wrong sum tells which one failed; 11, for instance,
  // means that the 4 is missing.
  EXPECT_EQ(v.Value.SensorFloat64, 15.0);
}

}  // namespace
