// The Lua sandbox behind the expression function lua(): user scripts in
// "/var/nvdata/lua_src/" run in a fresh Lua 5.3 state per call, with a
// reduced standard library, five controller functions (sensor reading,
// control get and set, expression variables), a run-time limit
// ("ExecutionTimeout" of the "Lua" settings, milliseconds) that holds inside
// the library's pattern matching too, and a memory limit ("MemoryLimit",
// kilobytes) on everything the state allocates.
//
// Each call keeps its own start time (monotonic clock) and time-out state,
// so scripts may run in several threads at once. Only text chunks are
// loaded (precompiled chunks are refused).
#pragma once

#include <string>

#include "common/reading_value.h"

struct lua_State;
struct lua_Debug;

// The path of script `name` inside the script directory, resolved (symbolic
// links followed) and readable. False for an empty name, a name holding "/",
// "." or "..", a path that leaves the directory, or a file that cannot be
// read.
bool LuaScriptPath(const std::string& name, std::string* path);

// Runs the script at `path`: 0 on success (a number or string result is
// stored in `value`; other results leave it as it was), 1 on failure.
int luai_start(const std::string& path, cAmbHpiSensorReadingT* value);
// Loads script `name` without running it: an empty message and valid, or
// the reason and not valid.
void luai_verify(const std::string& name, std::string* message, bool* valid);

void luai_open_safe_libs(lua_State* L);
void luai_register_functions(lua_State* L);
void ambc_lua_hook(lua_State* L, lua_Debug* ar);
