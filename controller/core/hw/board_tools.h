// Board actions of the controller: tools of the board (reset_cause,
// fw_setenv, svc, reboot), the configuration applier, the first-start
// register, and directory creation.
//
// Every tool runs through the command runner. Under a platform root other
// than "/" (tests, the simulated board) a board tool runs only as its
// stand-in in $AMB_ROOT/sim-bin: the machine's own tools, reboot above all,
// are never reached from there.
#pragma once

#include <string>
#include <vector>

namespace amb {

// Runs a board tool (argv[0] a bare name): its exit status, or
// kRunNotStarted when it cannot be run. `output` receives its standard output.
int RunBoardTool(const std::vector<std::string>& argv, std::string* output = nullptr);

// Path of the board tool `name` as RunBoardTool would run it: the stand-in
// under a platform root other than "/", else the machine's program. Empty
// (and the refusal logged) when there is none.
std::string ResolveBoardTool(const std::string& name);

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
