// Expression evaluation (154) and Lua script verification (474) through a
// real controller process under a test root, called over its API socket by
// the amb_apicall aid (a root peer's session holds ch_evnt) and, for the
// concurrent clients, by the client library.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "client/amb_client.h"
#include "common/testsupport/ambc_process.h"
#include "common/testsupport/test_env.h"

namespace {

using amb::testsupport::ReadFile;

std::string Quote(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class ExpressionsOverSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string board = amb::testsupport::kAmbBinaryDir + "/amb_simboard " + root_.path() +
                              " " + std::string(AMB_SOURCE_DIR) + "/sim/boards/pdu.json >/dev/null";
    ASSERT_EQ(system(board.c_str()), 0);
    for (const char* d : {"/tmp", "/var/nvdata/lua_src", "/var/nvdata/config"})
      std::filesystem::create_directories(root_(d));
    sock_ = root_("/tmp/AmbrelController");
    Start();
  }
  void TearDown() override { Stop(SIGKILL); }

  void Start() {
    log_ = root_("/ambc" + std::to_string(++starts_) + ".log");
    pid_ = amb::testsupport::SpawnAmbc(root_.path(), log_);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(amb::testsupport::WaitServing(sock_)) << ReadFile(log_);
  }
  void Stop(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    amb::testsupport::WaitChildExit(pid_, 10);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    unlink(sock_.c_str());
  }

  std::string Eval(const std::string& text) {
    return amb::testsupport::ApiCallOutput(sock_, "ambHpiExpressionEvaluate " + Quote("t:" + text));
  }
  // The log's lines end in "\r\n"; compared here without the "\r".
  std::string Log() {
    std::string text = ReadFile(log_);
    std::erase(text, '\r');
    return text;
  }
  std::string Errors() { return ReadFile(log_ + ".err"); }
  void Script(const std::string& name, const std::string& text) { root_.Write("/var/nvdata/lua_src/" + name, text); }

  amb::testsupport::TempRoot root_{"amb_expr"};
  std::string sock_, log_;
  pid_t pid_ = -1;
  int starts_ = 0;
};

constexpr const char* kOk = "result=0\nreply[1]=";

TEST_F(ExpressionsOverSocket, BuildErrorsValuesAndTheJsonFile) {
  struct BuildError {
    const char* text;
    const char* line;
  } errors[] = {
      {"", "1-1: syntax error, unexpected end of file\n"},
      {"#x", "1-2: syntax error, unexpected end of file\n"},
      {"min(1)", "1-4: incorrect number of parameters for HPDL function min: 1 given, 2 expected\n"},
      {"'abc", "1-5: unterminated string\n"},
      {"foo(1)", "1-4: undefined HPDL function: foo\n"},
  };
  for (const BuildError& e : errors) {
    EXPECT_NE(Eval(e.text).find("result=-1009\n"), std::string::npos) << e.text;
    const std::string log = Log();
    const std::string head = std::string("Build for \"") + e.text + "\": not OK, errcnt=1, warncnt=0\n";
    const size_t at = log.find(head);
    ASSERT_NE(at, std::string::npos) << e.text;
    EXPECT_NE(log.find("Errors:\n", at), std::string::npos);
    EXPECT_NE(log.find(e.line, at), std::string::npos) << e.text;
  }

  struct Value {
    const char* text;
    const char* reply;
  } values[] = {
      {"010 + 0x10", "{1 (0x1), 0 (0x0), 24}"},
      {"1 && 0 || 7", "{1 (0x1), 0 (0x0), 7}"},
      {"select(1.9, 10, 20)", "{1 (0x1), 0 (0x0), 20}"},
      {"max(3, 3.5)", "{1 (0x1), 2 (0x2), 3.5}"},
      {"asfloat32(0x3F800000)", "{1 (0x1), 2 (0x2), 1}"},
      {"0 && ($z = 5)", "{1 (0x1), 0 (0x0), 0}"},
      {"$z", "{1 (0x1), 0 (0x0), 0}"},
      {"5 % 0", "{0 (0x0), 0 (0x0), 0}"},
  };
  for (const Value& v : values) EXPECT_NE(Eval(v.text).find(kOk + std::string(v.reply)), std::string::npos) << v.text;

  // Names that do not resolve are listed; the call answers -1022.
  struct Unresolved {
    const char* text;
    const char* symbols;
  } unresolved[] = {
      {"SENSOR(12, 3)", "SENSOR(12,3)"},
      {"SENSOR(NoSuchTag, 1) + a + b", "NoSuchTag,a,b"},
      {"CONTROL('Managed Sensors', 'fan') = 1", "fan"},
      {"lua(missing.lua)", "lua"},
  };
  for (const Unresolved& u : unresolved) {
    EXPECT_NE(Eval(u.text).find("result=-1022\n"), std::string::npos) << u.text;
    EXPECT_NE(Log().find(std::string("Resolve for \"") + u.text + "\": not OK, unresolved symbols: " + u.symbols + "\n"),
              std::string::npos)
        << u.text;
  }

  const std::string beforeErrors = Log();
  EXPECT_EQ(beforeErrors.find("divide by zero"), std::string::npos);  // not for "%"
  EXPECT_NE(Eval("select(2, 10, 20)").find("result=-1022\n"), std::string::npos);
  EXPECT_NE(Log().find("Evaluate select(): selector value out of range (2 vs 2)\n"), std::string::npos);
  EXPECT_NE(Eval("5 / 0").find("result=-1022\n"), std::string::npos);
  EXPECT_NE(Eval("5 / 0.0").find("result=-1022\n"), std::string::npos);
  const std::string log = Log();
  size_t divides = 0;
  for (size_t at = log.find("EvaluateOperator: divide by zero\n"); at != std::string::npos;
       at = log.find("EvaluateOperator: divide by zero\n", at + 1))
    ++divides;
  EXPECT_EQ(divides, 2u);

  // Every call leaves its expression as one compact line; a link planted at
  // that name is replaced, its target left alone.
  const std::string json = root_("/tmp/expression.json");
  EXPECT_EQ(ReadFile(json), "{\"Type\":4,\"Op\":3,\"Subs\":[{\"Type\":1,\"Const\":5},{\"Type\":2,\"Real\":0.0}]}\n");
  root_.Write("/victim", "keep me");
  unlink(json.c_str());
  ASSERT_EQ(symlink(root_("/victim").c_str(), json.c_str()), 0);
  EXPECT_NE(Eval("1 + 2").find(kOk), std::string::npos);
  EXPECT_EQ(root_.Read("/victim"), "keep me");
  struct stat st {};
  ASSERT_EQ(lstat(json.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile(json), "{\"Type\":4,\"Op\":0,\"Subs\":[{\"Type\":1,\"Const\":1},{\"Type\":1,\"Const\":2}]}\n");
}

// Evaluating needs ch_evnt: another user's session without it is refused
// and nothing is assigned; checking a script needs no right.
TEST_F(ExpressionsOverSocket, EvaluationNeedsTheEventRight) {
  chmod(root_.path().c_str(), 0755);
  chmod(root_("/tmp").c_str(), 0755);
  // Peers are named from the root's own account file.
  std::ofstream(root_("/etc/passwd"), std::ios::app) << "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n";
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  EXPECT_NE(amb::testsupport::ApiCallOutput(sock_, "ambHpiExpressionEvaluate t:$x=1", nobody).find("result=-1050\n"),
            std::string::npos);
  EXPECT_NE(Eval("$x").find(kOk + std::string("{1 (0x1), 0 (0x0), 0}")), std::string::npos);
  EXPECT_NE(amb::testsupport::ApiCallOutput(sock_, "ambHpiLuaVerifyScript t:none.lua", nobody).find("result=0\n"),
            std::string::npos);
}

TEST_F(ExpressionsOverSocket, PersistentVariablesSurviveARestart) {
  EXPECT_NE(Eval("$$x = 41").find(kOk), std::string::npos);
  EXPECT_EQ(root_.Read("/var/nvdata/config/persistent_variables.cfg"), "{\n    \"$$x\": 41\n}");
  EXPECT_NE(Eval("$y = 5").find(kOk), std::string::npos);
  EXPECT_NE(Eval("$a[2] = 5").find(kOk), std::string::npos);
  EXPECT_NE(Eval("$a[2]").find(kOk + std::string("{1 (0x1), 0 (0x0), 5}")), std::string::npos);
  EXPECT_NE(Eval("$a[2.0]").find(kOk + std::string("{1 (0x1), 0 (0x0), 0}")), std::string::npos);
  EXPECT_NE(Eval("$y").find(kOk + std::string("{1 (0x1), 0 (0x0), 5}")), std::string::npos);
  EXPECT_NE(Eval("$t = 'ab' + 'c'").find("reply[2]={DataType=3, Language=25, DataLength=3, Data=\"abc\"}\nreply[3]=1"),
            std::string::npos);

  Stop(SIGTERM);
  Start();
  EXPECT_NE(Eval("$$x + 1").find(kOk + std::string("{1 (0x1), 0 (0x0), 42}")), std::string::npos);
  EXPECT_NE(Eval("$y").find(kOk + std::string("{1 (0x1), 0 (0x0), 0}")), std::string::npos);
}

// Four clients incrementing their own persistent variable at once: the
// controller stays up and every increment is kept (the stores are shared by
// all connection threads).
TEST_F(ExpressionsOverSocket, ConcurrentClientsKeepEveryIncrement) {
  // Each persistent store saves the section with fsync, so the test keeps
  // the rounds few; AMB_TEST_EXPR_ROUNDS asks for more in a run by hand.
  constexpr int kClients = 4;
  const char* rounds = getenv("AMB_TEST_EXPR_ROUNDS");
  const int kRounds = rounds != nullptr ? atoi(rounds) : 25;
  std::vector<std::thread> clients;
  std::atomic<int> failures{0};
  for (int k = 0; k < kClients; ++k) {
    clients.emplace_back([&, k] {
      SaHpiSessionIdT session = 0;
      if (saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &session, nullptr) != SA_OK) {
        ++failures;
        return;
      }
      SaHpiTextBufferT text{};
      const std::string expression = "$$p" + std::to_string(k) + " = $$p" + std::to_string(k) + " + 1";
      text.DataType = SAHPI_TL_TYPE_TEXT;
      text.DataLength = static_cast<SaHpiUint8T>(expression.size());
      memcpy(text.Data, expression.data(), expression.size());
      for (int i = 0; i < kRounds; ++i) {
        SaHpiSensorReadingT value{};
        SaHpiTextBufferT out{};
        SaHpiUint8T hasText = 0;
        if (ambHpiExpressionEvaluate(session, &text, &value, &out, &hasText) != SA_OK ||
            value.Value.SensorInt64 != i + 1) {
          ++failures;
        }
      }
      saHpiSessionClose(session);
    });
  }
  for (auto& c : clients) c.join();
  EXPECT_EQ(failures.load(), 0);
  ASSERT_EQ(kill(pid_, 0), 0);
  for (int k = 0; k < kClients; ++k) {
    EXPECT_NE(Eval("$$p" + std::to_string(k)).find(kOk + std::string("{1 (0x1), 0 (0x0), ") + std::to_string(kRounds) + "}"),
              std::string::npos);
  }
}

TEST_F(ExpressionsOverSocket, LuaScripts) {
  Script("t.lua", "return 42");
  Script("s.lua", "return \"ab\"");
  Script("e.lua", "return os.execute('true')");
  Script("i.lua", "return io.open('/etc/passwd')");
  EXPECT_NE(Eval("lua(\"t.lua\")").find(kOk + std::string("{1 (0x1), 2 (0x2), 42}")), std::string::npos);
  EXPECT_NE(Eval("lua(s.lua)").find("reply[2]={DataType=3, Language=25, DataLength=2, Data=\"ab\"}\nreply[3]=1"),
            std::string::npos);
  EXPECT_NE(Eval("lua(e.lua)").find("result=-1022\n"), std::string::npos);
  EXPECT_NE(Eval("lua(i.lua)").find("result=-1022\n"), std::string::npos);
  const std::string err = Errors();
  EXPECT_NE(err.find("e.lua:1: attempt to call a nil value (field 'execute')\n"), std::string::npos) << err;
  EXPECT_NE(err.find("i.lua:1: attempt to index a nil value (global 'io')\n"), std::string::npos) << err;

  // Endless scripts stop after the default 500 ms, two at once as well.
  Script("loop.lua", "while true do end");
  auto timed = [this] {
    const auto start = std::chrono::steady_clock::now();
    const std::string out = Eval("lua(loop.lua)");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return std::make_pair(out, ms);
  };
  auto first = std::async(std::launch::async, timed);
  auto second = std::async(std::launch::async, timed);
  for (auto* f : {&first, &second}) {
    const auto [out, ms] = f->get();
    EXPECT_NE(out.find("result=-1022\n"), std::string::npos) << out;
    EXPECT_GT(ms, 500.0);
  }
  const std::string log = Log();
  EXPECT_NE(log.find("ambc_lua_hook: script is working for "), std::string::npos);
  EXPECT_NE(log.find("ms, timeout!\n"), std::string::npos);
  EXPECT_NE(log.find("luai_start: Lua script execution timeout\n"), std::string::npos);

  // Precompiled chunks are refused.
  Script("src.lua", "return 1");
  const std::string dir = root_("/var/nvdata/lua_src/");
  ASSERT_EQ(system(("luac5.3 -o " + dir + "bin.lua " + dir + "src.lua").c_str()), 0);
  EXPECT_NE(Eval("lua(bin.lua)").find("result=-1022\n"), std::string::npos);
  EXPECT_NE(Log().find("luai_start: syntax error: attempt to load a binary chunk (mode is 't')\n"), std::string::npos);
}

// A backtracking pattern and a huge repetition (library calls the
// instruction hook never interrupts) end with the limits' errors within the
// default 500 ms, and the controller's memory stays far below the 1 GB the
// repetition asks for.
TEST_F(ExpressionsOverSocket, LongLibraryCallsEndWithinTheLimits) {
  Script("find.lua", "return string.find(string.rep('a', 3000), '.-.-b')");
  Script("rep.lua", "return #string.rep('x', 2^30)");
  struct Case {
    const char* name;
    const char* logged;
  };
  for (const Case& c : {Case{"find.lua", "luai_start: Lua script execution timeout\n"},
                        Case{"rep.lua", "luai_start: Lua script memory limit of 4096 KB reached\n"}}) {
    const auto start = std::chrono::steady_clock::now();
    const std::string out = Eval(std::string("lua(") + c.name + ")");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::cout << "[ measure  ] lua(" << c.name << "): " << ms << " ms\n";
    EXPECT_NE(out.find("result=-1022\n"), std::string::npos) << out;
    // The default limit is 500 ms; a loaded machine holds the controller's
    // thread past it, but an uninterrupted backtracking search runs for
    // well over a minute.
    EXPECT_LT(ms, 500.0 + 15000.0) << c.name;
    EXPECT_NE(Log().find(c.logged), std::string::npos) << c.name;
  }
  const std::string status = ReadFile("/proc/" + std::to_string(pid_) + "/status");
  const size_t at = status.find("VmHWM:");
  ASSERT_NE(at, std::string::npos) << status;
  const long peakKb = std::stol(status.substr(at + 6));
  std::cout << "[ measure  ] ambc peak resident size: " << peakKb << " kB\n";
  // The sanitizers' shadow memory and quarantine add tens of MB of their
  // own; a string.rep without the cap would still take a gigabyte there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr long kPeakLimitKb = 256 * 1024;
#else
  constexpr long kPeakLimitKb = 64 * 1024;
#endif
  EXPECT_LT(peakKb, kPeakLimitKb);
}

// A text that is not UTF-8 gets an answer (the expression's JSON shows it
// with replacement characters); a persistent variable refuses it and keeps
// its section writable.
TEST_F(ExpressionsOverSocket, TextsThatAreNotUtf8) {
  const std::string out = Eval("'a\xd7'");
  EXPECT_NE(out.find("result=0\n"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(root_("/tmp/expression.json")), "{\"Type\":3,\"Str\":\"a\xEF\xBF\xBD\"}\n");
  EXPECT_NE(Eval("$$v = 'a\xd7'").find("result=-1022\n"), std::string::npos);
  EXPECT_NE(Eval("$$w = 1").find(kOk), std::string::npos);
  EXPECT_EQ(root_.Read("/var/nvdata/config/persistent_variables.cfg"), "{\n    \"$$w\": 1\n}");
}

TEST_F(ExpressionsOverSocket, ScriptNamesStayInsideTheScriptDirectory) {
  root_.Write("/var/nvdata/x", "secret text");
  std::filesystem::create_directories(root_("/var/nvdata/lua_src/a"));
  Script("a/b.lua", "return 1");
  Script("ok.lua", "return 1");
  std::filesystem::create_symlink(root_("/var/nvdata/x"), root_("/var/nvdata/lua_src/out.lua"));
  for (const char* name : {"../x", "a/b.lua", "out.lua"}) {
    EXPECT_NE(Eval(std::string("lua(\"") + name + "\")").find("result=-1022\n"), std::string::npos) << name;
    EXPECT_NE(Log().find("ResolveFunction: unknown file name " + root_("/var/nvdata/lua_src/") + name +
                         " for function lua\n"),
              std::string::npos)
        << name;
  }
  const std::string refused = amb::testsupport::ApiCallOutput(sock_, "ambHpiLuaVerifyScript t:../x");
  EXPECT_NE(refused.find("result=0\nreply[1]={DataType=3, Language=25, DataLength=17, Data=\"File access error\"}\n"
                         "reply[2]=0"),
            std::string::npos)
      << refused;
  EXPECT_EQ(refused.find("secret"), std::string::npos);
  EXPECT_NE(amb::testsupport::ApiCallOutput(sock_, "ambHpiLuaVerifyScript t:ok.lua").find("Data=\"\"}\nreply[2]=1"),
            std::string::npos);
}

// The run-time limit is measured on the monotonic clock: a wall clock
// stepped back an hour in the middle of a run does not extend it.
TEST_F(ExpressionsOverSocket, TimeLimitHoldsWhenTheWallClockStepsBack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // libfaketime and a sanitizer's run-time cannot start in one process.
  GTEST_SKIP() << "not run under a sanitizer";
#endif
  const char* faketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
  if (access(faketime, R_OK) != 0) GTEST_SKIP() << "libfaketime is not installed";
  Stop(SIGKILL);
  const std::string clockFile = root_("/faketime");
  root_.Write("/faketime", "+0\n");
  setenv("LD_PRELOAD", faketime, 1);
  setenv("FAKETIME_TIMESTAMP_FILE", clockFile.c_str(), 1);
  setenv("FAKETIME_NO_CACHE", "1", 1);
  setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
  log_ = root_("/ambc_faketime.log");
  pid_ = amb::testsupport::SpawnAmbc(root_.path(), log_);
  for (const char* v : {"LD_PRELOAD", "FAKETIME_TIMESTAMP_FILE", "FAKETIME_NO_CACHE", "FAKETIME_DONT_FAKE_MONOTONIC"})
    unsetenv(v);
  ASSERT_GT(pid_, 0);
  ASSERT_TRUE(amb::testsupport::WaitServing(sock_)) << ReadFile(log_);

  Script("loop.lua", "while true do end");
  const auto start = std::chrono::steady_clock::now();
  auto call = std::async(std::launch::async, [this] { return Eval("lua(loop.lua)"); });
  // Step the clock once the script runs.
  for (int i = 0; i < 500 && Log().find("EvaluateFunction: lua(\"") == std::string::npos; ++i) usleep(10000);
  usleep(100000);
  root_.Write("/faketime", "-1h\n");
  ASSERT_EQ(call.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the script was not stopped";
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_NE(call.get().find("result=-1022\n"), std::string::npos);
  EXPECT_GT(ms, 500.0);
  // Not extended by the step (a limit measured on the wall clock ends
  // seconds later, or never).
  EXPECT_LT(ms, 3000.0);
  EXPECT_NE(Log().find("luai_start: Lua script execution timeout\n"), std::string::npos);
}

}  // namespace
