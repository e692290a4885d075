// The controller's program: start-up in a fixed order, the API service in
// the main thread, shutdown in the reverse order and one of three endings
// (exit, reboot of the board, re-execution of the same program).
#pragma once

#include <string>

struct AmbcOptions {
  std::string ConfigDirectory;                 // -c; default "/var/nvdata/config/" under the root
  std::string ModbusDevice = "/dev/ttymxc1:3";  // -l
  std::string SerialAttributes[3] = {"async:19200:E:8:1", "", ""};  // -s [N:]attributes
  bool SerialGiven[3] = {false, false, false};
  bool MaskGiven = false;  // -v
  int Mask = 0;
  bool Quiet = false;     // -q
  bool Watchdog = false;  // -w
};

// Parses the options "bqwc:v:l:s:a:". False for an unknown option (or one
// without its value), whose character is stored in `badOption`.
bool AmbcParseOptions(int argc, char** argv, AmbcOptions& options, char& badOption);

// Applies one -s value: "N:attributes" for N of 1 to 3 sets interface N,
// anything else sets interface 1 to the whole text.
void AmbcApplySerialOption(const std::string& value, AmbcOptions& options);

// The single-instance check against the pid file: false when another
// controller (same program base name as `argv0`) runs under the pid the file
// names. `firstStartAfterReboot` tells whether there was no pid file.
bool AmbcSingleInstanceCheck(const char* argv0, bool& firstStartAfterReboot);

// Creates the missing section files of every archive component in
// `directory` (mode 0600; existing files are left as they are).
void CreateFilesFromList(const std::string& directory);

// The whole program; its exit status.
int AmbcMain(int argc, char** argv);
