/*
 * Runs a Lua script in a fresh, restricted interpreter and turns its result into a reading value,
 * or only compiles the script to check it. A caller gets a path from LuaScriptPath and hands it to
 * luai_start, which makes a Sandbox, loads the text, starts the clock and calls the chunk. Memory
 * is limited by the state's allocator; time is limited by EndWhenPastLimit, reached from the
 * instruction hook and from the pattern matcher. The registered functions let a script reach
 * sensors and controls through the HPI services and share variables with the expression language.
 */
#include "controller/events/lua_sandbox.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "common/eal_log.h"
#include "controller/api/hpi_service_links.h"
#include "controller/config/config_store.h"
#include "controller/events/hpdl_expression.h"
#include "controller/events/hpdl_variables.h"
#include "controller/events/lua_patterns.h"

namespace {

// The hook counts interpreter instructions, so it does not fire inside a library function written
// in C; such functions need bounds of their own.
constexpr int kHookInterval = 50;
constexpr const char* kTimeoutError = "script execution timeout";
// table.move copies element by element without a look at the clock; a
// table of more elements would not fit the memory limit anyway.
constexpr lua_Unsigned kMaxMoveElements = 1u << 20;

// What one run keeps for its hook; reached through the state's extra space.
struct RunState {
  // Taken from the monotonic clock, so a change of the system time neither ends a run early nor
  // extends it.
  int64_t StartNs = 0;
  double TimeoutMs = 0;
  // Never cleared once set; luai_start relies on it to tell a time-out from any other error.
  bool TimedOut = false;
};

// The allocator of a state: refuses what would take the state past its
// limit ("MemoryLimit" of the Lua settings), so that no script can take
// the controller's memory.
struct MemoryCap {
  size_t Limit = 0;
  size_t Used = 0;
  // A refusal need not end the script, because Lua collects garbage and tries again. The flag is
  // therefore consulted only after a run has failed.
  bool Refused = false;

  static void* Allocate(void* ud, void* ptr, size_t osize, size_t nsize) {
    auto* cap = static_cast<MemoryCap*>(ud);
    const size_t old = ptr != nullptr ? osize : 0;  // without a block, osize is a type code
    if (nsize == 0) {
      free(ptr);
      cap->Used -= old;
      return nullptr;
    }
    // Used never exceeds Limit, so the subtraction cannot wrap. With a limit of 1000 and 900 in
    // use, growing a block from 50 to 200 needs 150 more and is refused. Shrinking is never
    // refused, as Lua expects.
    if (nsize > old && nsize - old > cap->Limit - cap->Used) {
      cap->Refused = true;
      return nullptr;
    }
    void* block = realloc(ptr, nsize);
    // When realloc fails, the old block still exists and stays counted.
    if (block != nullptr) cap->Used = cap->Used - old + nsize;
    return block;
  }
};

// Reached only by an error outside any protected call. Lua aborts the process once this returns,
// so the log line is the last trace of the cause.
int Panic(lua_State* L) {
  const char* message = lua_tostring(L, -1);
  eal_log(EAL_ZONE_ERROR, "Lua: unprotected error: %s\n", message != nullptr ? message : "(not a text)");
  return 0;
}

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The extra space holds just a pointer. Lua copies the main thread's extra space into each new
// coroutine, so coroutines find the same RunState, provided it was set before they were created.
RunState*& RunOf(lua_State* L) { return *static_cast<RunState**>(lua_getextraspace(L)); }

void RequireWithout(lua_State* L, const char* name, lua_CFunction open, std::initializer_list<const char*> remove) {
  // Leaves the module table on the stack as well as in the global, so the fields are removed from
  // the very table that scripts see. Setting a field that does not exist to nil does nothing.
  luaL_requiref(L, name, open, 1);
  for (const char* field : remove) {
    lua_pushnil(L);
    lua_setfield(L, -2, field);
  }
  lua_pop(L, 1);
}

// Lua number to a 32-bit integer, truncated toward zero (0 when out of range).
int64_t Truncated(lua_State* L, int index) {
  const lua_Number n = lua_tonumber(L, index);
  // The bounds lie just inside the 64-bit range, because converting a double outside it is
  // undefined. Callers then cut the result to 32 bits, so -1 and 4294967295 give the same unsigned
  // id. A value that is not convertible to a number already reads as 0.
  if (!std::isfinite(n) || n <= -9.2e18 || n >= 9.2e18) return 0;
  return static_cast<int64_t>(n);
}

// Returns one to three values: the result code, then the event state, then the reading. A script
// must expect the later ones to be missing, after an error or when the reading is unsupported or
// not numeric. 64-bit integers become doubles and are exact only up to 2^53.
int ambc_saHpiSensorReadingGet(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  const int32_t resource = static_cast<int32_t>(Truncated(L, 1));
  const int32_t sensor = static_cast<int32_t>(Truncated(L, 2));
  cAmbHpiExpressionServices* services = HpdlServices();
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT state = 0;
  const SaErrorT rv = services == nullptr ? SA_ERR_HPI_INVALID_STATE
                                          : services->saHpiSensorReadingGet(0, static_cast<SaHpiUint32T>(resource),
                                                                            static_cast<SaHpiUint32T>(sensor),
                                                                            &reading, &state);
  lua_pushnumber(L, rv);
  if (rv != SA_OK) return 1;
  lua_pushnumber(L, state);
  if (!reading.IsSupported) return 2;
  switch (reading.Type) {
    case SAHPI_SENSOR_READING_TYPE_INT64: lua_pushnumber(L, static_cast<lua_Number>(reading.Value.SensorInt64)); return 3;
    case SAHPI_SENSOR_READING_TYPE_UINT64: lua_pushnumber(L, static_cast<lua_Number>(reading.Value.SensorUint64)); return 3;
    case SAHPI_SENSOR_READING_TYPE_FLOAT64: lua_pushnumber(L, reading.Value.SensorFloat64); return 3;
    default: return 2;
  }
}

// The index in this table is the digital state's value, used in both directions, so the order must
// not change: "SAHPI_CTRL_STATE_ON" is sent as 1 and a state of 1 reads back as that name.
const char* const kStateNames[] = {"SAHPI_CTRL_STATE_OFF", "SAHPI_CTRL_STATE_ON", "SAHPI_CTRL_STATE_PULSE_OFF",
                                   "SAHPI_CTRL_STATE_PULSE_ON"};
const char* const kModeNames[] = {"SAHPI_CTRL_MODE_AUTO", "SAHPI_CTRL_MODE_MANUAL"};

// Gives nothing for a wrong number of arguments, nil for an argument or control type it cannot
// use, and otherwise an HPI result code. The state may be a number or one of the four state names,
// the optional mode a number or a mode name.
int ambc_saHpiControlSet(lua_State* L) {
  const int n = lua_gettop(L);
  if (n != 3 && n != 4) return 0;
  const auto resource = static_cast<SaHpiUint32T>(static_cast<int32_t>(Truncated(L, 1)));
  const auto control = static_cast<SaHpiUint32T>(static_cast<int32_t>(Truncated(L, 2)));
  double wanted = 0;
  if (lua_type(L, 3) == LUA_TNUMBER) {
    wanted = lua_tonumber(L, 3);
  } else {
    const char* text = lua_type(L, 3) == LUA_TSTRING ? lua_tostring(L, 3) : nullptr;
    int found = -1;
    for (int i = 0; text != nullptr && i < 4; ++i) {
      if (strcmp(text, kStateNames[i]) == 0) found = i;
    }
    if (found < 0) {
      lua_pushnil(L);
      return 1;
    }
    wanted = found;
  }
  cAmbHpiExpressionServices* services = HpdlServices();
  SaHpiUint32T mode = 0;
  SaHpiCtrlStateT state{};
  // The control is read before it is written: its type decides which member of the state is
  // filled, and its current mode is kept when the script passes none.
  SaErrorT rv = services == nullptr ? SA_ERR_HPI_INVALID_STATE : services->saHpiControlGet(0, resource, control, &mode, &state);
  if (rv != SA_OK) {
    lua_pushnumber(L, rv);
    return 1;
  }
  // Anything not finite or beyond 32 bits becomes 0. Within the range the fraction is dropped and
  // negative values wrap in the unsigned members: 1.9 gives 1, and -1 gives 4294967295.
  const bool inRange = std::isfinite(wanted) && wanted > -4294967296.0 && wanted < 4294967296.0;
  const int64_t whole = inRange ? static_cast<int64_t>(wanted) : 0;
  switch (state.Type) {
    case SAHPI_CTRL_TYPE_DIGITAL: state.StateUnion.Digital = static_cast<uint32_t>(whole); break;
    case SAHPI_CTRL_TYPE_DISCRETE: state.StateUnion.Discrete = static_cast<uint32_t>(whole); break;
    case SAHPI_CTRL_TYPE_ANALOG: state.StateUnion.Analog = static_cast<int32_t>(whole); break;
    default: lua_pushnil(L); return 1;
  }
  if (n == 4) {
    if (lua_type(L, 4) == LUA_TNUMBER) {
      mode = static_cast<SaHpiUint32T>(Truncated(L, 4));
    } else if (lua_type(L, 4) == LUA_TSTRING && strcmp(lua_tostring(L, 4), kModeNames[0]) == 0) {
      mode = SAHPI_CTRL_MODE_AUTO;
    } else if (lua_type(L, 4) == LUA_TSTRING && strcmp(lua_tostring(L, 4), kModeNames[1]) == 0) {
      mode = SAHPI_CTRL_MODE_MANUAL;
    } else {
      lua_pushnil(L);
      return 1;
    }
  }
  rv = services->saHpiControlSet(0, resource, control, mode, &state);
  lua_pushnumber(L, rv);
  return 1;
}

// On success returns 0, the state and the mode name. A digital state comes back as its name and
// the other two types as numbers; a digital state or mode outside the name tables gives an empty
// string.
int ambc_saHpiControlGet(lua_State* L) {
  if (lua_gettop(L) != 2) return 0;
  const auto resource = static_cast<SaHpiUint32T>(static_cast<int32_t>(Truncated(L, 1)));
  const auto control = static_cast<SaHpiUint32T>(static_cast<int32_t>(Truncated(L, 2)));
  cAmbHpiExpressionServices* services = HpdlServices();
  SaHpiUint32T mode = 0;
  SaHpiCtrlStateT state{};
  const SaErrorT rv =
      services == nullptr ? SA_ERR_HPI_INVALID_STATE : services->saHpiControlGet(0, resource, control, &mode, &state);
  if (rv != SA_OK) {
    lua_pushnumber(L, rv);
    return 1;
  }
  switch (state.Type) {
    case SAHPI_CTRL_TYPE_DIGITAL:
      lua_pushnumber(L, 0);
      lua_pushstring(L, state.StateUnion.Digital < 4 ? kStateNames[state.StateUnion.Digital] : "");
      break;
    case SAHPI_CTRL_TYPE_DISCRETE:
      lua_pushnumber(L, 0);
      lua_pushnumber(L, state.StateUnion.Discrete);
      break;
    case SAHPI_CTRL_TYPE_ANALOG:
      lua_pushnumber(L, 0);
      lua_pushnumber(L, state.StateUnion.Analog);
      break;
    default:
      lua_pushnil(L);
      return 1;
  }
  lua_pushstring(L, mode < 2 ? kModeNames[mode] : "");
  return 3;
}

bool IsVariableName(lua_State* L, int index) {
  // The type is checked first because lua_tolstring would turn a number into a string in place. A
  // lone "$" is too short to be a name.
  if (lua_type(L, index) != LUA_TSTRING) return false;
  size_t len = 0;
  const char* name = lua_tolstring(L, index, &len);
  return len >= 2 && name[0] == '$';
}

// Returns the text or the number of a variable, and nil when the name is not valid, the variable
// is unknown or it holds no supported value. An integer reading reaches the script as a double.
int ambc_VariableGet(lua_State* L) {
  if (lua_gettop(L) != 1 || !IsVariableName(L, 1)) {
    lua_pushnil(L);
    return 1;
  }
  const char* name = lua_tostring(L, 1);
  cAmbHpiSensorReadingT value;
  if (!HpdlVariableGet(name, &value)) {
    eal_log(EAL_ZONE_WARNING, "ambc_VariableGet: variable %s not found\n", name);
    lua_pushnil(L);
    return 1;
  }
  if (value.IsText) {
    eal_log(EAL_ZONE_INFO, "ambc_VariableGet: %s=\"%s\"\n", name, value.Text.c_str());
    lua_pushlstring(L, value.Text.data(), value.Text.size());
    return 1;
  }
  if (!value.IsSupported()) {
    eal_log(EAL_ZONE_INFO, "ambc_VariableGet: %s doesn't contain any value\n", name);
    lua_pushnil(L);
    return 1;
  }
  const double number = cHpdlExpression::ReadingAsDouble(value);
  eal_log(EAL_ZONE_INFO, "ambc_VariableGet: %s=%f\n", name, number);
  lua_pushnumber(L, number);
  return 1;
}

// Returns 0 when the value was stored and nil otherwise, which includes a persistent variable that
// could not be saved. Since the type is tested and not convertibility, the string "5" is stored as
// text and not as a number.
int ambc_VariableSet(lua_State* L) {
  if (lua_gettop(L) != 2 || !IsVariableName(L, 1)) {
    lua_pushnil(L);
    return 1;
  }
  const std::string name = lua_tostring(L, 1);
  cAmbHpiSensorReadingT value;
  if (lua_type(L, 2) == LUA_TNUMBER) {
    value = cAmbHpiSensorReadingT::FromFloat64(lua_tonumber(L, 2));
    eal_log(EAL_ZONE_INFO, "ambc_VariableSet: %s=%f\n", name.c_str(), value.Value.SensorFloat64);
  } else if (lua_type(L, 2) == LUA_TSTRING) {
    size_t len = 0;
    const char* text = lua_tolstring(L, 2, &len);
    value = cAmbHpiSensorReadingT::FromText(std::string(text, len));
    eal_log(EAL_ZONE_INFO, "ambc_VariableSet: %s=\"%s\"\n", name.c_str(), value.Text.c_str());
  } else {
    lua_pushnil(L);
    return 1;
  }
  if (!HpdlVariableSet(name, value)) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushnumber(L, 0);
  return 1;
}

// Replaces the function `name` of the table on top of the stack by
// `bounded`, which gets the original as its upvalue.
void Bound(lua_State* L, const char* name, lua_CFunction bounded) {
  lua_getfield(L, -1, name);
  lua_pushcclosure(L, bounded, 1);
  lua_setfield(L, -2, name);
}

// Calls the original function (upvalue 1) with the arguments.
int CallOriginal(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  // Puts the function below its arguments, the layout lua_call expects; the count passed therefore
  // leaves out the function itself.
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// string.rep: with nothing to repeat the library would loop `n` times for
// an empty result; any other result beyond the memory limit is refused by
// the allocator before the loop starts.
int BoundedRep(lua_State* L) {
  // The arguments are checked before the shortcut, so a wrong type still raises an error even when
  // the result would be empty.
  size_t length = 0, separator = 0;
  luaL_checklstring(L, 1, &length);
  const lua_Integer n = luaL_checkinteger(L, 2);
  luaL_optlstring(L, 3, "", &separator);
  if (n > 0 && length == 0 && separator == 0) {
    lua_pushliteral(L, "");
    return 1;
  }
  return CallOriginal(L);
}

// The difference is taken unsigned because it can exceed the signed range, for example from the
// smallest to the largest integer. It is one less than the element count, so exactly 1048576
// elements still pass. An empty range goes straight to the original function.
int BoundedMove(lua_State* L) {
  const lua_Integer first = luaL_checkinteger(L, 2);
  const lua_Integer last = luaL_checkinteger(L, 3);
  if (last >= first && static_cast<lua_Unsigned>(last) - static_cast<lua_Unsigned>(first) >= kMaxMoveElements)
    return luaL_error(L, "too many elements to move");
  return CallOriginal(L);
}

// Ends the run with the time-out error once it is past its limit (and at
// every later call); otherwise the milliseconds it has run.
double EndWhenPastLimit(lua_State* L, RunState& run) {
  // Every instruction after the time-out raises again, so no pcall inside
  // the script can keep it running.
  if (run.TimedOut) luaL_error(L, kTimeoutError);
  const double elapsed = static_cast<double>(MonotonicNs() - run.StartNs) / 1000000.0;
  if (run.TimeoutMs < elapsed) {
    eal_log(EAL_ZONE_ERROR, "ambc_lua_hook: script is working for %fms, timeout!\n", elapsed);
    // Must be set before luaL_error, which does not return. The hook then fires at every
    // instruction of this thread; another coroutine meets the flag at its own next hook.
    run.TimedOut = true;
    lua_sethook(L, ambc_lua_hook, LUA_MASKCOUNT, 1);
    luaL_error(L, kTimeoutError);
  }
  return elapsed;
}

// Runs as a C function under lua_pcall, so an allocation refused while the libraries open becomes
// an error status instead of a panic.
int SetUpSandbox(lua_State* L) {
  luai_open_safe_libs(L);
  luai_register_functions(L);
  return 0;
}

// A fresh state with the reduced library and the controller's functions,
// its memory capped at the configured limit; `L` is null when it could not
// be made.
struct Sandbox {
  MemoryCap Cap;
  lua_State* L = nullptr;

  Sandbox() {
    {
      std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
      // The setting is in kilobytes. A negative value counts as 0, with which the first allocation
      // is refused and `L` stays null.
      Cap.Limit = static_cast<size_t>(std::max(g_AmbConfig.Global.Lua.MemoryLimit, 0)) * 1024;
    }
    // Lua keeps the address of Cap and uses it until lua_close has finished, which is why the
    // object cannot be copied.
    L = lua_newstate(MemoryCap::Allocate, &Cap);
    if (L == nullptr) return;
    lua_atpanic(L, Panic);
    // Lua does not initialise the main thread's extra space, and the hook and the matcher test
    // this pointer for null.
    RunOf(L) = nullptr;
    // Protected: with a small limit, opening the libraries can fail too.
    lua_pushcfunction(L, SetUpSandbox);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
      lua_close(L);
      L = nullptr;
    }
  }
  ~Sandbox() {
    // Closing frees the remaining blocks through Cap, which still exists because members are
    // destroyed after this body.
    if (L != nullptr) lua_close(L);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
};

}  // namespace

// Opens six libraries and no others, so a script has no io, debug or package library and no
// require. The base library comes first, and the bounded versions are put in after the originals
// they replace or wrap.
void luai_open_safe_libs(lua_State* L) {
  RequireWithout(L, "_G", luaopen_base,
                 {"assert", "collectgarbage", "dofile", "getfenv", "getmetatable", "load", "loadfile", "loadstring",
                  "rawequal", "rawlen", "rawget", "rawset", "setfenv", "setmetatable"});
  RequireWithout(L, LUA_COLIBNAME, luaopen_coroutine, {});
  RequireWithout(L, LUA_STRLIBNAME, luaopen_string, {"dump"});
  RequireWithout(L, LUA_TABLIBNAME, luaopen_table, {});
  RequireWithout(L, LUA_MATHLIBNAME, luaopen_math, {});
  RequireWithout(L, LUA_OSLIBNAME, luaopen_os, {"execute", "exit", "getenv", "remove", "rename", "setlocale", "tmpname"});
  // Library calls that could run long are bounded by the run's limits.
  lua_getglobal(L, LUA_STRLIBNAME);
  // Method calls such as s:find(p) look the function up in this same table, so they get the
  // replaced functions as well.
  luai_set_pattern_functions(L);
  Bound(L, "rep", BoundedRep);
  lua_pop(L, 1);
  lua_getglobal(L, LUA_TABLIBNAME);
  Bound(L, "move", BoundedMove);
  lua_pop(L, 1);
}

void luai_register_functions(lua_State* L) {
  lua_register(L, "saHpiSensorReadingGet", ambc_saHpiSensorReadingGet);
  lua_register(L, "saHpiControlSet", ambc_saHpiControlSet);
  lua_register(L, "saHpiControlGet", ambc_saHpiControlGet);
  lua_register(L, "VariableSet", ambc_VariableSet);
  lua_register(L, "VariableGet", ambc_VariableGet);
}

void ambc_lua_hook(lua_State* L, lua_Debug*) {
  RunState* run = RunOf(L);
  if (run == nullptr) return;
  // After the time-out the hook fires at each instruction, and this line would flood the log.
  if (!run->TimedOut) eal_log(EAL_ZONE_VERBOSE, "ambc_lua_hook: debug hook, every %d instructions\n", kHookInterval);
  const double elapsed = EndWhenPastLimit(L, *run);
  eal_log(EAL_ZONE_VERBOSE, "ambc_lua_hook: script is working for %fms\n", elapsed);
}

// Does nothing while no run is attached to the state, as during set-up.
void luai_check_deadline(lua_State* L) {
  if (RunState* run = RunOf(L)) EndWhenPastLimit(L, *run);
}

// Turns a bare file name into a resolved path and writes `path` only on success. The directory and
// the name are joined without a separator, so the directory text has to end with a slash.
bool LuaScriptPath(const std::string& name, std::string* path) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
  const std::string dir = HpdlLuaScriptDir();
  char realDir[PATH_MAX];
  char realFile[PATH_MAX];
  if (realpath(dir.c_str(), realDir) == nullptr) return false;
  if (realpath((dir + name).c_str(), realFile) == nullptr) return false;
  // Both paths are compared after symbolic links are resolved, so a link that leads out of the
  // directory is refused. The added slash keeps "/scripts-old/a" from passing as being inside
  // "/scripts".
  const std::string inside = std::string(realDir) + "/";
  if (strncmp(realFile, inside.c_str(), inside.size()) != 0) return false;
  if (access(realFile, R_OK) != 0) return false;
  *path = realFile;
  return true;
}

// Returns 0 on success and 1 on any failure. When the script returns neither a number nor a
// string, the call still succeeds and `value` keeps what the caller put there, so the caller
// should initialise it.
int luai_start(const std::string& path, cAmbHpiSensorReadingT* value) {
  Sandbox sandbox;
  lua_State* L = sandbox.L;
  if (L == nullptr) return 1;
  eal_log(EAL_ZONE_INFO, "luai_start: Load safe library set\n");
  RunState run;
  {
    std::lock_guard<std::recursive_mutex> lock(cAmbConfig::Mutex());
    // Copied once under the lock, so a change of the configuration does not affect a run in
    // progress and the mutex is not held while the script works.
    run.TimeoutMs = static_cast<double>(g_AmbConfig.Global.Lua.ExecutionTimeout);
  }
  lua_sethook(L, ambc_lua_hook, LUA_MASKCOUNT, kHookInterval);
  // Mode "t" accepts source text only; a precompiled chunk is refused and reported as a syntax
  // error.
  const int loaded = luaL_loadfilex(L, path.c_str(), "t");
  if (loaded != LUA_OK) {
    const char* message = lua_tostring(L, -1);
    if (loaded == LUA_ERRSYNTAX) {
      eal_log(EAL_ZONE_ERROR, "luai_start: syntax error: %s\n", message != nullptr ? message : "");
    } else if (loaded == LUA_ERRMEM) {
      eal_log(EAL_ZONE_ERROR, "luai_start: Not enough memory to load Lua script\n");
    } else {
      fprintf(stderr, "%s\n", message != nullptr ? message : "");
    }
    return 1;
  }
  // The clock starts after loading, so reading and compiling the file do not count against the
  // limit.
  run.StartNs = MonotonicNs();
  // From here on the hook and the matcher enforce the limit. It has to precede the call, because
  // coroutines copy this pointer when they are created.
  RunOf(L) = &run;
  const int called = lua_pcall(L, 0, 1, 0);
  // Tested before the call's status, so a run that went past its limit yields no value even if the
  // script caught the error and returned normally.
  if (run.TimedOut) {
    eal_log(EAL_ZONE_ERROR, "luai_start: Lua script execution timeout\n");
    return 1;
  }
  if (called != LUA_OK) {
    if (sandbox.Cap.Refused) {
      eal_log(EAL_ZONE_ERROR, "luai_start: Lua script memory limit of %zu KB reached\n", sandbox.Cap.Limit / 1024);
    }
    // The error object can be a table or nil, for which lua_tostring gives null.
    const char* message = lua_tostring(L, -1);
    fprintf(stderr, "%s\n", message != nullptr ? message : "(error object is not a string)");
    fflush(stderr);
    return 1;
  }
  // The actual type is tested, so a returned string such as "12" stays text.
  if (lua_type(L, -1) == LUA_TNUMBER) {
    *value = cAmbHpiSensorReadingT::FromFloat64(lua_tonumber(L, -1));
  } else if (lua_type(L, -1) == LUA_TSTRING) {
    size_t len = 0;
    const char* text = lua_tolstring(L, -1, &len);
    *value = cAmbHpiSensorReadingT::FromText(std::string(text, len));
  }
  return 0;
}

// Only compiles the script and never calls it, so errors that arise at run time are not found.
// `valid` is true only when `message` ends up empty.
void luai_verify(const std::string& name, std::string* message, bool* valid) {
  *valid = false;
  if (name.empty()) {
    *message = "No file specified";
    return;
  }
  std::string path;
  if (!LuaScriptPath(name, &path)) {
    *message = "File access error";
    return;
  }
  Sandbox sandbox;
  lua_State* L = sandbox.L;
  if (L == nullptr) {
    *message = "Memory allocation error at creating context";
    return;
  }
  // Compiling happens under the same memory limit as a real run, so a script too large to load is
  // reported here too.
  const int loaded = luaL_loadfilex(L, path.c_str(), "t");
  if (loaded == LUA_OK) {
    message->clear();
    *valid = true;
  } else if (loaded == LUA_ERRMEM) {
    *message = "Memory allocation error at script loading";
  } else if (loaded == LUA_ERRSYNTAX) {
    const char* text = lua_tostring(L, -1);
    *message = std::string("Syntax error: ") + (text != nullptr ? text : "");
  } else {
    char buffer[64];
    snprintf(buffer, sizeof buffer, "Unknown error (%d) at script loading", loaded);
    *message = buffer;
  }
}
