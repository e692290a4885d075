// The Lua sandbox: results, the reduced library, the run-time limit, text
// chunks only, script paths kept inside the script directory, verification
// and the variable functions.
#include <fcntl.h>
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

namespace {

using amb::testsupport::LogCapture;
using amb::testsupport::TempRoot;

class LuaSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_("/var/nvdata/config"));
    std::filesystem::create_directories(root_("/var/nvdata/lua_src"));
    g_AmbConfig = cAmbConfig();
    g_AmbConfig.Load(root_("/var/nvdata/config"));
    g_AmbConfig.Global.Lua.ExecutionTimeout = 100;
    HpdlClearVariables();
  }
  void TearDown() override {
    HpdlClearVariables();
    g_AmbConfig = cAmbConfig();
  }

  void Script(const std::string& name, const std::string& text) { root_.Write("/var/nvdata/lua_src/" + name, text); }

  // Runs script `name`; its standard-error output goes to `err`.
  int Run(const std::string& name, cAmbHpiSensorReadingT* value, std::string* err = nullptr) {
    std::string path;
    if (!LuaScriptPath(name, &path)) return -1;
    const std::string errFile = root_("/err.txt");
    fflush(stderr);
    const int saved = dup(2);
    const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
    const int rc = luai_start(path, value);
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    if (err != nullptr) *err = root_.Read("/err.txt");
    return rc;
  }

  TempRoot root_{"luasandbox"};
  LogCapture log_{EAL_ZONE_ERROR | EAL_ZONE_WARNING | EAL_ZONE_INFO};
};

TEST_F(LuaSandbox, ResultsBecomeReadingValues) {
  Script("n.lua", "return 42");
  Script("s.lua", "return 'ab'");
  Script("b.lua", "return true");
  Script("lib.lua", "return os.time() > 0 and math.floor(2.5) + #string.rep('a', 3) + #table.concat({'x'}) or 0");
  cAmbHpiSensorReadingT v;
  ASSERT_EQ(Run("n.lua", &v), 0);
  EXPECT_TRUE(v.IsSupported());
  EXPECT_EQ(v.Type, SAHPI_SENSOR_READING_TYPE_FLOAT64);
  EXPECT_EQ(v.Value.SensorFloat64, 42.0);
  ASSERT_EQ(Run("s.lua", &v), 0);
  EXPECT_FALSE(v.IsSupported());
  EXPECT_TRUE(v.IsText);
  EXPECT_EQ(v.Text, "ab");
  v = cAmbHpiSensorReadingT::FromInt64(7);
  ASSERT_EQ(Run("b.lua", &v), 0);
  EXPECT_EQ(v.Value.SensorInt64, 7);
  ASSERT_EQ(Run("lib.lua", &v), 0);
  EXPECT_EQ(v.Value.SensorFloat64, 6.0);
}

TEST_F(LuaSandbox, RemovedLibraryPartsFailAtRunTime) {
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
    EXPECT_EQ(err, root_("/var/nvdata/lua_src/x.lua") + c.error) << c.script;
  }
}

TEST_F(LuaSandbox, EndlessScriptsStopAfterTheLimitEvenInParallel) {
  Script("loop.lua", "while true do end");
  // A script that catches the time-out error must still stop.
  Script("catch.lua", "while true do pcall(function() while true do end end) end");
  std::vector<std::thread> threads;
  int results[3] = {-2, -2, -2};
  double elapsedMs[3] = {0, 0, 0};
  const char* names[3] = {"loop.lua", "catch.lua", "loop.lua"};
  for (int i = 0; i < 3; ++i) {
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
    EXPECT_GE(elapsedMs[i], 100.0) << names[i];
  }
  EXPECT_EQ(LogCapture::Count("luai_start: Lua script execution timeout\n"), 3);
  EXPECT_EQ(LogCapture::Count("ms, timeout!\n"), 3);
  EXPECT_TRUE(LogCapture::Contains("ambc_lua_hook: script is working for "));
}

TEST_F(LuaSandbox, PrecompiledChunksAreRefused) {
  Script("src.lua", "return 1");
  const std::string dir = root_("/var/nvdata/lua_src/");
  ASSERT_EQ(system(("luac5.3 -o " + dir + "bin.lua " + dir + "src.lua").c_str()), 0);
  cAmbHpiSensorReadingT v;
  EXPECT_EQ(Run("bin.lua", &v), 1);
  EXPECT_TRUE(LogCapture::Contains("luai_start: syntax error: attempt to load a binary chunk (mode is 't')\n"));
  std::string message;
  bool valid = true;
  luai_verify("bin.lua", &message, &valid);
  EXPECT_FALSE(valid);
  EXPECT_EQ(message, "Syntax error: attempt to load a binary chunk (mode is 't')");
}

TEST_F(LuaSandbox, ScriptPathsStayInsideTheScriptDirectory) {
  root_.Write("/var/nvdata/x", "secret text");
  Script("ok.lua", "return 1");
  std::filesystem::create_directories(root_("/var/nvdata/lua_src/a"));
  Script("a/b.lua", "return 1");
  std::filesystem::create_symlink(root_("/var/nvdata/x"), root_("/var/nvdata/lua_src/out.lua"));
  std::filesystem::create_symlink("ok.lua", root_("/var/nvdata/lua_src/in.lua"));
  std::string path;
  for (const char* name : {"../x", "a/b.lua", "out.lua", ".", "..", "", "missing.lua"}) {
    EXPECT_FALSE(LuaScriptPath(name, &path)) << name;
    std::string message;
    bool valid = true;
    luai_verify(name, &message, &valid);
    EXPECT_FALSE(valid) << name;
    EXPECT_EQ(message, *name == '\0' ? "No file specified" : "File access error") << name;
  }
  EXPECT_TRUE(LuaScriptPath("in.lua", &path));
  EXPECT_EQ(path, std::filesystem::canonical(root_("/var/nvdata/lua_src/ok.lua")).string());
}

TEST_F(LuaSandbox, VerifyLoadsWithoutRunning) {
  Script("good.lua", "VariableSet('$ran', 1) return 1");
  Script("bad.lua", "return (");
  std::string message = "x";
  bool valid = false;
  luai_verify("good.lua", &message, &valid);
  EXPECT_TRUE(valid);
  EXPECT_EQ(message, "");
  cAmbHpiSensorReadingT v;
  EXPECT_FALSE(HpdlVariableGet("$ran", &v));
  luai_verify("bad.lua", &message, &valid);
  EXPECT_FALSE(valid);
  EXPECT_EQ(message, "Syntax error: " + root_("/var/nvdata/lua_src/bad.lua") + ":1: unexpected symbol near <eof>");
}

TEST_F(LuaSandbox, VariablesAndControllerFunctions) {
  Script("set.lua", "return VariableSet('$v', 3.5) + VariableSet('$$w', 'hi')");
  Script("get.lua", "return VariableGet('$v') + (VariableGet('v') == nil and 1 or 0) + (VariableGet('$nope') == nil and 10 or 0)");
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
  EXPECT_EQ(root_.Read("/var/nvdata/config/persistent_variables.cfg"), "{\n    \"$$w\": \"hi\"\n}");
  ASSERT_EQ(Run("get.lua", &v), 0);
  EXPECT_EQ(v.Value.SensorFloat64, 14.5);
  EXPECT_TRUE(LogCapture::Contains("ambc_VariableGet: variable $nope not found\n"));
  ASSERT_EQ(Run("bad.lua", &v), 0);
  EXPECT_EQ(v.Value.SensorFloat64, 3.0);
  ASSERT_EQ(Run("hpi.lua", &v), 0);
  EXPECT_EQ(v.Value.SensorFloat64, 15.0);
}

}  // namespace
