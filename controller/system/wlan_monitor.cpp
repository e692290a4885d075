// The wireless LAN's connection monitor: one long-lived interactive wpa_cli
// whose printed supplicant messages become events 110 (connected, with the
// network's SSID) and 111 (disconnected); after a connection the board's
// switch-over script runs for "wlan0".
#include <poll.h>

#include <string>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/hpi_text.h"
#include "controller/core/hw/board_tools.h"
#include "controller/events/event_services.h"
#include "controller/system/service_lines.h"
#include "controller/system/system_files.h"
#include "controller/system/wlan_config.h"

namespace {

constexpr int kEventConnected = 110;
constexpr int kEventDisconnected = 111;
constexpr int kKeepAliveMs = 1000;
// The switch-over script may wait for an address.
constexpr unsigned kSwitchTimeLimitS = 120;

// The status reply's SSID line: "ssid=" at the start or after another
// character than "b" (not "bssid="), and no supplicant message ("<3>").
bool SsidLine(const std::string& line, std::string& ssid) {
  const size_t at = line.find("ssid=");
  if (at == std::string::npos || (at > 0 && line[at - 1] == 'b') || line.find("<3>") != std::string::npos) {
    return false;
  }
  ssid = line.substr(at + 5);
  return true;
}

}  // namespace

void cAmbWlanConfig::PostEvent(int code, const std::string& text) {
  if (m_Events == nullptr) return;
  static const SaHpiRdrT kNoRdr{};
  static const SaHpiRptEntryT kNoRpt{};
  SaHpiEventT event{};
  MakeHpiSwEvent(event, SAHPI_HPIE_AUDIT, SAHPI_INFORMATIONAL, code, text);
  m_Events->PostEvent(event, kNoRdr, kNoRpt);
}

bool cAmbWlanConfig::StartMonitor(cAmbEventServiceLocal* events) {
  if (m_Monitoring) {
    eal_log(EAL_ZONE_INFO, "AmbWlanConfig::StartMonitor: monitor already started\n");
    return false;
  }
  // The supplicant under a platform root outside the board's sandbox is
  // the machine's.
  if (!amb::InKernelSandbox()) {
    eal_log(EAL_ZONE_INFO, "AmbWlanConfig::StartMonitor: skipped: the platform root %s is not a sandbox\n",
            amb::PlatformRoot().c_str());
    return false;
  }
  m_Events = events;
  std::string ssid, state;
  if (GetStatus(ssid, state)) PostEvent(kEventConnected, "\"" + ssid + "\": WLAN connected");
  eal_log(EAL_ZONE_INFO, "AmbWlanConfig::StartMonitor: before RunWpaCliInteractive\n");
  if (!RunWpaCliInteractive(m_MonitorProcess, false)) {
    m_Events = nullptr;
    eal_log(EAL_ZONE_INFO, "AmbWlanConfig::RunWpaCliInteractive failed\n");
    return false;
  }
  m_NotificationThread = std::thread(&cAmbWlanConfig::NotificationThreadProc, this);
  m_KeepAliveThread = std::thread(&cAmbWlanConfig::KeepAliveThreadProc, this);
  m_Monitoring = true;
  eal_log(EAL_ZONE_INFO, "cAmbWlanConfig: Monitoring started\n");
  return true;
}

bool cAmbWlanConfig::StopMonitor() {
  if (!m_Monitoring) return false;
  // Both threads wake (the read ends, the write fails) before the
  // descriptor they use is closed.
  m_MonitorProcess.Shutdown();
  m_NotificationThread.join();
  m_KeepAliveThread.join();
  m_MonitorProcess.Stop();
  m_Monitoring = false;
  m_Events = nullptr;
  eal_log(EAL_ZONE_INFO, "cAmbWlanConfig: Monitoring stopped\n");
  return true;
}

void cAmbWlanConfig::NotificationThreadProc() {
  bool pending = false;
  std::string line;
  while (m_MonitorProcess.ReadLine(line)) {
    m_MonitorOutputSeen.store(true);
    line = amb::servicelines::WithoutCrLf(line);
    if (line.find("CTRL-EVENT-CONNECTED") != std::string::npos) {
      eal_log(EAL_ZONE_INFO, "cAmbWlanConfig::NotificationThreadProc: WLAN Connection Pending\n");
      // The status reply names the network.
      m_MonitorProcess.Write("status\n");
      pending = true;
      continue;
    }
    if (line.find("CTRL-EVENT-DISCONNECTED") != std::string::npos) {
      PostEvent(kEventDisconnected, "WLAN disconnected");
      eal_log(EAL_ZONE_INFO, "cAmbWlanConfig::NotificationThreadProc: WLAN Disconnected\n");
      pending = false;
      continue;
    }
    std::string ssid;
    if (!pending || !SsidLine(line, ssid)) continue;
    PostEvent(kEventConnected, "\"" + ssid + "\": WLAN connected");
    eal_log(EAL_ZONE_INFO, "cAmbWlanConfig::NotificationThreadProc: WLAN Connected, SSID=%s\n", ssid.c_str());
    int status = amb::kRunNotStarted;
    if (amb::KernelChangeAllowed("cAmbWlanConfig::NotificationThreadProc")) {
      amb::RunOptions options;
      options.time_limit_s = kSwitchTimeLimitS;
      status = amb::RunBoardTool({"/etc/network/wlan_switch.sh", "wlan0"}, options);
    }
    eal_log(EAL_ZONE_INFO, "cAmbWlanConfig::NotificationThreadProc: wlan_switch.sh returned %d\n", status);
    pending = false;
  }
}

void cAmbWlanConfig::KeepAliveThreadProc() {
  // An empty line is no command to the client; reading it keeps the client
  // printing the supplicant's messages as they come.
  while (m_MonitorProcess.Write("\n")) {
    // The pause ends early when the socket is shut down or the child goes.
    pollfd p{m_MonitorProcess.m_Socket, 0, 0};
    poll(&p, 1, kKeepAliveMs);
  }
  eal_log(EAL_ZONE_INFO, "Exiting notification write thread\n");
}
