// What the rule commands (filter, periodic, action, named_action) share: the
// keyword tables of action dispositions and types, and the display of an
// action list.
#pragma once

#include <vector>

#include "cli/cli_core.h"
#include "cli/cli_event_text.h"
#include "common/SaHpi.h"

namespace ambcli {

extern const std::vector<NamedValue> kDispositionTable;  // always, success, failure
extern const std::vector<NamedValue> kActionTypeTable;   // expression ... mqtt

// "Action list[ ("<named list>")]:" and one line per action of the rule
// `name` (named false) or of the named list `name` (named true). 0, or -1
// after an API failure message.
int PrintActionList(const SaHpiTextBufferT& name, bool named);

// The event-filter listing (`filter` without words).
int CmdFilterList(int argc, char** argv);

}  // namespace ambcli
