// The pattern functions of the sandbox's string library: string.find,
// string.match, string.gmatch and string.gsub with Lua 5.3's pattern
// semantics, results and error texts, on a matcher that checks the script's
// time limit as it goes. The interpreter's own matcher runs to its end once
// called: one backtracking pattern could hold the caller for minutes, past
// any limit. Plain searches (find with `plain` or without magic characters)
// take linear time.
#pragma once

struct lua_State;

// Replaces the four functions in the string table on top of the stack.
void luai_set_pattern_functions(lua_State* L);

// Called every few thousand matching steps of a script's call (provided by
// the sandbox): raises the time-out error when the script's time is up.
void luai_check_deadline(lua_State* L);
