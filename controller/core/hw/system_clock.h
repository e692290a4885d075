// The system's date, time and time zone as the controller sets them.
//
// Nothing here ever reaches a shell. Under a platform root other than "/"
// (tests, the simulated board) the machine's clock is never touched: setting
// the time runs the "date" stand-in of $AMB_ROOT/sim-bin when there is one,
// else it only records the requested time in "/var/run/ambc_clock" under the
// root; the hardware clock is synced only through a "hwclock" stand-in.
#pragma once

#include <string>

namespace amb {

// True for a local date and time "YYYY-MM-DD HH:MM:SS" (exactly this form,
// two-digit fields zero-padded) that names a real calendar day and a time of
// day from 00:00:00 to 23:59:59, in the years 1970 to 9999.
bool IsValidLocalDateTime(const std::string& text);

// Sets the system clock to `text` (checked with IsValidLocalDateTime first),
// read in the system's current time zone. Real root: "date" by argv. The
// exit status (0: set), or kRunNotStarted when no tool could be run; a text
// that fails the check gives 1 and changes nothing.
int SetSystemDateTime(const std::string& text);

// Copies the system time into the hardware clock, kept in UTC
// ("hwclock -u -w"). The tool's result is of no interest to the callers.
void SyncHardwareClock();

enum class ZoneLookup { kFound, kMissing, kInvalid };
// Checks a time-zone name ("Europe/Berlin") against the zone directory
// "/usr/share/zoneinfo" under the platform root. kInvalid: the name is empty,
// absolute, has an empty, "." or ".." component or a character outside
// letters, digits and "._+-/", or resolves (through links) outside the zone
// directory. kMissing: no regular file of that name. kFound: `file` receives
// the zone file's path (the directory followed by the name, not resolved).
ZoneLookup FindZoneFile(const std::string& name, std::string* file);

// Makes "/etc/localtime" (under the platform root) a symbolic link to
// `zoneFile`, replacing what is there in one rename. False (errno kept) on
// failure; the old link then stays.
bool SetLocalTimeLink(const std::string& zoneFile);

}  // namespace amb
