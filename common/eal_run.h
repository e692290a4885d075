// Running programs, and small runtime helpers next to the logger: hexadecimal
// text for log lines, packet dumps, and thin wrappers of sleep/malloc/free.
//
// Every program the system starts goes through this file: by argv without a
// shell (eal_run_external, amb::RunCommand), or, for a fixed pipeline, through
// the one shell runner amb::RunShell. Under a non-default platform root a
// program is looked up first as $AMB_ROOT/sim-bin/<base name>, so that tests
// and the simulated board can put stand-ins there.
#pragma once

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
};
int RunCommand(const std::vector<std::string>& argv, const RunOptions& options,
               std::string* output = nullptr, const std::string* input = nullptr);

// Runs a fixed shell pipeline with "/bin/sh -c". Never pass text from outside
// into it: use RunCommand with separate arguments instead. Standard input,
// output and error are /dev/null. Same result as RunCommand.
int RunShell(const std::string& pipeline);

// The path a program is started from: under a non-default root an executable
// $AMB_ROOT/sim-bin/<base name> when there is one; else `program` itself when
// it contains a slash, else the first executable match in the fixed system
// directories. Empty when nothing is found.
std::string ResolveProgram(const std::string& program);

}  // namespace amb
