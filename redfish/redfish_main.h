// The redfish program: start-up in a fixed order (pid guard, logging,
// signals, options, configuration, the request service, the backend, the
// listener), the wait for a stop signal and the shutdown in reverse order.
#pragma once

#include <string>

class Config;

struct RedfishOptions {
  int consoleMask = 7;
  int syslogMask = 7;
  std::string configFile;  // -c; empty: "/etc/redfish.conf" under the root
  std::string schemaFile;  // -s
  std::string remoteIp;    // -h
  int sessionToggles = 0;  // number of -a
  bool sessionFlag = true;  // toggled by every -a
};

// Parses the options "h:c:v:s:qa" in order. False for an unknown option or
// one without its argument; `bad` is then the parser's character.
bool ParseRedfishOptions(int argc, char** argv, RedfishOptions& options, char& bad);
// The overrides of the options in the configuration: USE_SESSION_MODEL
// (when -a was given), REMOTE_IP, SCHEMA_FILE.
void ApplyOptionOverrides(const RedfishOptions& options, Config& config);
// Session mode for a USE_SESSION_MODEL value: only "false" is sessionless;
// a value other than "true" is logged and keeps session mode.
bool SessionModeFor(const std::string& value);
// The single-instance guard: 1 when another redfish runs under the pid that
// "/var/run/redfish.pid" names, else 0 after writing the own pid there.
int CheckPidFile();

// The whole program; its exit status.
int RedfishMain(int argc, char** argv);
