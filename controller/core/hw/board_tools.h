// Board actions of the controller: the reboot, the reset cause, the
// first-start register, and directory creation. Board tools themselves run
// through amb::RunBoardTool (common/eal_run.h).
#pragma once

#include <string>
#include <vector>

#include "common/eal_run.h"

namespace amb {

// Reboots the board: reboot(RB_AUTOBOOT) on the real root, the "reboot"
// stand-in under another root. Returns only when the reboot did not happen.
void BoardReboot();

// First line of the output of "reset_cause" (at most 63 characters; empty
// when the tool cannot be run or prints nothing).
std::string ReadResetCause();

// Creates `path` empty when it does not exist; true when it exists afterwards.
bool TouchFile(const std::string& path);

}  // namespace amb

// True when the board register says this is the first start since power-on
// (byte 0x1F of I2C device 0x1E on bus 0 reads 0). Read once, then cached.
bool GetFirstStartFlag();
// Sets the register so that later starts read false.
void ClearFirstStartFlag();
// Creates the directory and any missing parents (0755); true when it exists afterwards.
bool MakeDirectoryPath(const std::string& path);
