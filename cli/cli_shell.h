// The interpreter's entry: start-up, the interactive login and command loop,
// the one-command mode, and the hand-off of privileged commands to the
// setuid build.
#pragma once

#include <cstdint>
#include <vector>

namespace ambcli {

// The program's main. `setuidBuild`: this is ambcli.setuid, which runs the
// privileged commands itself and never hands off.
int RunAmbcli(int argc, char** argv, bool setuidBuild);

// The privilege gate of the privileged words: -1 when `words` (the command
// word first) is not a gated command, 1 when `mask` passes it, 0 when it is
// refused (the refusal is printed).
int PrivilegeGate(uint64_t mask, const std::vector<char*>& words);

}  // namespace ambcli
