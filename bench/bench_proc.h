// What the benchmarks read of a process in /proc.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

// User plus system CPU time that the process `pid` has used so far (every
// thread, the ended ones included), in seconds; 0 when it cannot be read.
inline double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(in, text);
  // The command name may hold blanks: the fields are counted after its ')'.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  // utime and stime are the 14th and 15th fields; the state, the 3rd, comes
  // right after the name.
  size_t at = close + 2;
  for (int field = 3; field < 14; ++field) {
    at = text.find(' ', at);
    if (at == std::string::npos) return 0;
    ++at;
  }
  char* end = nullptr;
  const double utime = std::strtod(text.c_str() + at, &end);
  const double stime = std::strtod(end, nullptr);
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The same for `pid` and the processes it started (nginx's workers beside
// its master), as far as they still run.
inline double ProcessTreeCpuSeconds(pid_t pid) {
  double seconds = ProcessCpuSeconds(pid);
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  for (long child; children >> child;) seconds += ProcessTreeCpuSeconds(static_cast<pid_t>(child));
  return seconds;
}

// The number of the line `key` ("VmRSS:", "Threads:") of the process's
// status; -1 without it.
inline long ProcessStatusField(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  }
  return -1;
}

// The process's memory written by it alone, in kB (private dirty, from
// /proc/<pid>/smaps_rollup: heap, stacks, written data); -1 without it.
inline long ProcessPrivateDirtyKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Private_Dirty:", 0) == 0) return std::atol(line.c_str() + 14);
  }
  return -1;
}
