// Event-log and server-reachability sections ("event_log",
// "server_reachability").
#pragma once

#include <cstdint>
#include <string>

#include "controller/config/config_json.h"

// Size of the persistent event log in entries.
struct cAmbEventLogConfig {
  std::int32_t Size = 10000;

  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbEventLogConfig& c);

// One server watched by the reachability monitor.
struct cAmbReachabilityConfig {
  std::string Destination;
  std::uint32_t SuccessfulPingsCount = 0;
  std::uint32_t UnsuccessfulPingsCount = 0;
  std::uint32_t SecondsWaitAfterSuccessful = 0;
  std::uint32_t SecondsWaitAfterUnsuccessful = 0;
  std::uint32_t SecondsBeforeResuming = 0;
  bool Enabled = false;

  bool Load(const AmbJson& j);
};

void to_json(AmbJson& j, const cAmbReachabilityConfig& c);
