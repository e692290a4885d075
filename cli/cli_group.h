// The group command family: what its two files share.
#pragma once

#include "cli/cli_core.h"

namespace ambcli {

// Sub-commands acting on all members of a group at once.
int GroupControlSetState(int argc, char** argv);
int GroupControlSetValue(int argc, char** argv);
int GroupProgress(int argc, char** argv);
int GroupCancel(int argc, char** argv);
int GroupSensorThreshold(int argc, char** argv);
int GroupSensorAggregate(int argc, char** argv);  // argv[0]: the operation

}  // namespace ambcli
