// Running programs, and small runtime helpers next to the logger: hexadecimal
// text for log lines, packet dumps, and thin wrappers of sleep/malloc/free.
//
// Every program the system starts goes through this file: by argv without a
// shell (eal_run_external, amb::RunCommand), or, for a fixed pipeline, through
// the one shell runner amb::RunShell. Under a non-default platform root a
// program is looked up first as $AMB_ROOT/sim-bin/<base name>, so that tests
// and the simulated board can put stand-ins there.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Runs `command`, a program path and up to seven arguments separated by
// blanks (no quoting, no shell; the program path must contain a slash), with
// standard input, output and error on /dev/null. Returns true exactly when
// the program ran and exited normally with status 0.
bool eal_run_external(const char* command);
inline bool eal_run_external(const std::string& command) { return eal_run_external(command.c_str()); }

// Upper-case hexadecimal pairs separated by blanks, at most 85 bytes shown.
// The text lives in a buffer of the calling thread until its next call.
const char* eal_hex_string(const void* bytes, int count);

// Logs one IPMB (kind 0 and 1) or RMCP (kind 2 and 3) packet at zone 64 when
// the system-log mask has zone 64 set.
void eal_dump_packet(int kind, int number, uint32_t address, int port, const void* bytes, int count);

unsigned int eal_sleep(unsigned int seconds);
void* eal_malloc(size_t size);
void eal_free(void* pointer);

namespace amb {

// Result of RunCommand/RunShell when the program could not be started.
constexpr int kRunNotStarted = -1;
// A child ended by signal N gives kRunSignalBase + N (never 0).
constexpr int kRunSignalBase = 128;

// Runs argv[0] with the arguments argv[1..] (no shell). argv[0] is a path, or a
// bare name looked up in the fixed system directories (the caller's PATH is
// not used). Standard error goes to /dev/null; standard output is captured
// into `output` when given (else /dev/null); `input`, when given, is written
// to the program's standard input (else /dev/null).
// Returns the exit status (0..255) of a normal exit, kRunSignalBase + N when
// the program was killed by signal N, or kRunNotStarted.
int RunCommand(const std::vector<std::string>& argv, std::string* output = nullptr,
               const std::string* input = nullptr);

// A program past its time limit is killed (with what it started) and the run
// answers this.
constexpr int kRunTimedOut = -2;

// What RunCommand may add to a run.
struct RunOptions {
  // "NAME=value" entries set in the program's environment only (over the
  // caller's environment, which is otherwise inherited as it is).
  std::vector<std::string> environment;
  // A file given to the program as its standard input (empty: /dev/null, or
  // the `input` text).
  std::string stdin_file;
  // Seconds the program may run (0: no limit).
  unsigned time_limit_s = 0;
  // argv[0] is a path that is run as it is: no stand-in of the same base
  // name from $AMB_ROOT/sim-bin replaces it.
  bool program_as_given = false;
};
int RunCommand(const std::vector<std::string>& argv, const RunOptions& options,
               std::string* output = nullptr, const std::string* input = nullptr);

// Runs a fixed shell pipeline with "/bin/sh -c". Never pass text from outside
// into it: use RunCommand with separate arguments instead. Standard input,
// output and error are /dev/null. Same result as RunCommand.
int RunShell(const std::string& pipeline);

// Starts a program that runs beside the caller (no shell), its standard
// input and output the other end of `fd`, a connected stream socket
// (close-on-exec; standard error: /dev/null), in a process group of its
// own. argv[0] is looked up as RunCommand does (the root's stand-in first,
// never the caller's PATH). The child's process id, or -1 (logged; `fd` is
// -1 then) when it could not be started. The caller ends it with
// EndInteractive and closes `fd`.
pid_t StartInteractive(const std::vector<std::string>& argv, int& fd);
// Ends such a child: SIGTERM, then SIGKILL (to its group too) when it has
// not ended within `grace_ms`. Its wait status once reaped, else -1.
int EndInteractive(pid_t pid, int grace_ms);

// Board tools (reset_cause, fw_setenv, svc, reboot, st7775, ...) run
// through the command runner. Under a platform root other than "/" (tests,
// the simulated board) a board tool runs only as its stand-in in
// $AMB_ROOT/sim-bin: the machine's own tools, reboot above all, are never
// reached from there.
// Runs a board tool (argv[0] a bare name, or a board script
// "/etc/init.d/NAME" or "/etc/network/NAME", which runs as its copy under
// the platform root; a board script may also be handed to "/bin/sh" or
// "/bin/bash" as argv[1]): its exit status, or kRunNotStarted when it cannot
// be run. `output` receives its standard output.
int RunBoardTool(const std::vector<std::string>& argv, std::string* output = nullptr);
// The same with the runner's options (environment, time limit); `input`,
// when given, is written to the tool's standard input.
int RunBoardTool(const std::vector<std::string>& argv, const RunOptions& options, std::string* output = nullptr,
                 const std::string* input = nullptr);

// Path of the board tool `name` as RunBoardTool would run it: the stand-in
// under a platform root other than "/", else the machine's program. Empty
// (and the refusal logged) when there is none.
std::string ResolveBoardTool(const std::string& name);

// The path a program is started from: under a non-default root an executable
// $AMB_ROOT/sim-bin/<base name> when there is one; else `program` itself when
// it contains a slash, else the first executable match in the fixed system
// directories. Empty when nothing is found.
std::string ResolveProgram(const std::string& program);

}  // namespace amb
