// The program `mibrelay`: the command line, the single-instance check
// through the pid file, the agent library's start, the main loop and the
// shutdown. By default an AgentX subagent of the system's SNMP daemon.
#pragma once

#include <string>

struct AgxOptions {
  int agentx = 1;      // -a VALUE: 0 makes a master agent
  int background = 0;  // -b
  int calllog = 0;     // -c
  int stderrlog = 0;   // -e
  std::string logfile; // -f PATH
  int syslog = 1;      // -s (always on)
};

// Parses the command line; false for help or an option error.
bool AgxParseOptions(int argc, char** argv, AgxOptions& options);
// The usage text on standard output.
void AgxUsage();
// 1 when the pid file names another live process, else 0 (and the file
// then names this one).
int AgxCheckPidFile();
// Runs the agent until a termination signal; `build` is the build's date
// and time for the version line.
int AgxRunAgent(const AgxOptions& options, const char* build);
// The whole program.
int AgxMain(int argc, char** argv, const char* build);
