// The BACnet server's start-up and main loop: connect to the controller,
// wait until BACnet is enabled there, build the Device and the stack, then
// receive packets and run the once-per-second work until a termination
// signal; a lost controller or changed BACnet settings start it over from
// the connection in the same process.
#pragma once

#include <cstdint>

inline constexpr const char* kOstrelVersion = "1.1";
inline constexpr const char* kBacnetStackVersion = "0.8.6";
// The vendor identifier the Device and its I-Am report.
inline constexpr uint16_t kOstrelVendorIdentifier = 999;

// The maximum numbers of the server's own objects, read from the
// controller at every start (a 0 there keeps the value).
struct MaxObjectCounts {
  uint32_t calendars = 3;
  uint32_t schedules = 4;
  uint32_t notification_classes = 5;
  uint32_t trend_logs = 8;
};
const MaxObjectCounts& ServerMaxObjectCounts();

// Runs the server; returns only with the process's exit status.
int RunServer();
