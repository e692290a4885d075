// The board's wireless LAN in the sandbox: "wlan0" (a veth device, down, as
// `sim/sandbox run --wlan` makes it; made here when the sandbox has none),
// the stand-ins of ifup, ifdown and wpa_cli in the root's sim-bin, the
// stand-in's state file and its FIFO of supplicant messages.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/testsupport/ambc_process.h"
#include "controller/system/tests/sandbox_fixture.h"

namespace systemtest::wlan {

// wlan0, down; true when it is there.
inline bool MakeInterface() {
  return Shell("ip link show wlan0 >/dev/null 2>&1 || ip link add wlan0 type veth peer name wlan0-peer") == 0;
}

inline bool InterfaceUp() {
  std::ifstream flags("/sys/class/net/wlan0/flags");
  unsigned long value = 0;
  flags >> std::hex >> value;
  return (value & 0x1) != 0;
}

inline void SetInterface(bool up) { Shell(std::string("ip link set wlan0 ") + (up ? "up" : "down")); }

// ifup and ifdown, and (with `wpaCli`) the stand-in wpa_cli, in the root's sim-bin.
inline void InstallStandIns(const std::string& root, bool wpaCli = true) {
  namespace fs = std::filesystem;
  const auto replace = fs::copy_options::overwrite_existing;
  fs::create_directories(root + "/sim-bin");
  for (const char* tool : {"ifup", "ifdown"}) {
    fs::copy_file(std::string(AMB_SOURCE_DIR) + "/sim/stubs/ifupdown_stub.sh", root + "/sim-bin/" + tool, replace);
  }
  if (wpaCli) fs::copy_file(amb::testsupport::kAmbBinaryDir + "/amb_wpa_cli", root + "/sim-bin/wpa_cli", replace);
}

// The stand-in's state (sim/main_wpa_cli.cpp), a JSON object.
inline void WriteState(const std::string& root, const std::string& json) {
  std::filesystem::create_directories(root + "/sim");
  std::ofstream(root + "/sim/wpa_supplicant.json") << json;
}

inline std::string ReadState(const std::string& root) {
  return amb::testsupport::ReadFile(root + "/sim/wpa_supplicant.json");
}

// Writes supplicant messages (lines) in one write for the interactive
// stand-in that holds the FIFO, waiting up to 15 s for one to hold it; true
// when written.
inline bool SendMessage(const std::string& root, const std::string& message) {
  const std::string fifo = root + "/sim/wpa_events";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  for (;;) {
    // Opening for writing without blocking succeeds only while a reader has it.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      const std::string line = message + "\n";
      const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
      close(fd);
      return written;
    }
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// How often `text` stands in `whole`.
inline int Occurrences(const std::string& whole, const std::string& text) {
  int n = 0;
  for (size_t at = whole.find(text); at != std::string::npos; at = whole.find(text, at + 1)) ++n;
  return n;
}

}  // namespace systemtest::wlan
