// The two variable stores of the expression language, shared by every
// expression and by the Lua sandbox:
//   "$name"  - non-persistent: one process-wide map, empty at start;
//   "$$name" - persistent: the configuration's persistent_variables section,
//              saved after every store.
// One lock guards both, held only for one lookup or one store (with the save
// of a persistent one), never while an expression or a script runs. Lock
// order: this lock, then the configuration mutex.
#pragma once

#include <string>

#include "common/reading_value.h"

// Looks the name up, persistent store first; false when it is not there.
bool HpdlVariableGet(const std::string& name, cAmbHpiSensorReadingT* value);
// Stores the value under the name ("$$" names are saved); false for a name
// that does not begin with "$", and for a persistent store whose name or
// text the section cannot hold (not UTF-8) or whose save failed, which
// leaves the variable as it was.
// `countBefore`: the number of non-persistent variables before the store.
bool HpdlVariableSet(const std::string& name, const cAmbHpiSensorReadingT& value, size_t* countBefore = nullptr);
// The language's variable read and assignment, with their log lines: an
// unknown variable reads as the integer 0 (and the read answers false).
bool HpdlEvaluateVariable(cAmbHpiSensorReadingT& out, const std::string& name);
bool HpdlAssignVariable(const std::string& name, const cAmbHpiSensorReadingT& value);
// Empties the non-persistent store (tests).
void HpdlClearVariables();
