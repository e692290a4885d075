// The wireless LAN: the interface "wlan0", brought up and down with the
// system's interface scripts, and its WPA supplicant, driven through the
// supplicant's command-line client "wpa_cli" (one command per run, or an
// interactive child fed through a socket), and the connection monitor that
// turns the supplicant's connect and disconnect messages into controller
// events.
//
// Every program (ifup, ifdown, wpa_cli, the switch-over script) runs by argv
// through the command runner, so under a platform root the root's stand-ins
// run; and only where the kernel may be changed (amb::KernelChangeAllowed:
// the real root, or the board's sandbox).
//
// Locking: one mutex serialises the operations of concurrent API calls
// (scans, listings and their interactive children); the monitor's two
// threads never take it: they touch only the monitor's child, the
// monitor-output flag and the event service.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class cAmbEventServiceLocal;

// An interactive wpa_cli child. Its standard input and output are one
// connected socket, so that a reader and a writer on other threads can be
// woken (Shutdown) without closing a descriptor under them.
class cAmbWpaCliProcess {
 public:
  cAmbWpaCliProcess() = default;
  ~cAmbWpaCliProcess() { Stop(); }
  cAmbWpaCliProcess(const cAmbWpaCliProcess&) = delete;
  cAmbWpaCliProcess& operator=(const cAmbWpaCliProcess&) = delete;

  // One line of the child's output with its line feed, or the prompt (which
  // the client prints without one). `timeoutMs` bounds the whole line (< 0:
  // waits as long as the child's output lasts). False when nothing came.
  bool ReadLine(std::string& text, int timeoutMs = -1);
  // The lines before the next prompt that ends a reply, each `timeoutMs` at
  // most; true when there was at least one. A supplicant message the client
  // prints in between ("<3>..." after a carriage return) and the prompt it
  // prints again after it belong to no reply and are left out.
  bool ReadUntilPrompt(std::vector<std::string>& lines, int timeoutMs);
  // Writes `text` to the child's input in one write; false when it is gone.
  bool Write(const std::string& text);
  // Wakes a reader and a writer on other threads: reads end, writes fail.
  // The descriptor stays open until Stop.
  void Shutdown();
  // Closes the descriptor and ends and reaps the child.
  void Stop();

  pid_t m_Pid = 0;     // 0: none
  int m_Socket = -1;   // the child's standard input and output; -1: none
  std::string m_Prompt;  // "> " once a child runs
};

class cAmbWlanConfig {
 public:
  cAmbWlanConfig() = default;
  ~cAmbWlanConfig() { StopMonitor(); }
  cAmbWlanConfig(const cAmbWlanConfig&) = delete;
  cAmbWlanConfig& operator=(const cAmbWlanConfig&) = delete;

  // Stored-network states.
  static constexpr uint32_t kNetworkCurrent = 1;
  static constexpr uint32_t kNetworkDisabled = 2;
  static constexpr uint32_t kNetworkTempDisabled = 4;

  // Texts that reach the supplicant's commands and the log: an SSID of 1 to
  // 32 bytes without a double quote or a control character; a pass phrase
  // that is empty or of 8 to 63 printable ASCII characters without a
  // double quote.
  static bool ValidSsid(const std::string& ssid);
  static bool ValidPassPhrase(const std::string& passPhrase);

  // "wlan0" is up and the monitor has read output from its client.
  bool GetEnabled();
  // Brings "wlan0" up ("/sbin/ifup wlan0") or down ("/sbin/ifdown --force
  // wlan0") unless it is in that state already; true when it is.
  bool SetEnabled(bool enable);
  // "wpa_cli status": the SSID and the supplicant's state; true when
  // connected ("COMPLETED") and the command succeeded.
  bool GetStatus(std::string& ssid, std::string& state);
  // "wpa_cli scan", 3 s, "wpa_cli scan_results": the results replace the
  // stored ones; true when the scan ran and its results were read.
  bool ScanNetworks();
  // One stored scan result; true when the index exists, the line parsed and
  // its SSID is not empty.
  bool GetScanResultByIndex(uint32_t index, std::string& ssid, uint32_t& flags, std::string& bssid,
                            int32_t& signal);
  // "wpa_cli list_networks" into the stored networks.
  bool ListNetworks();
  bool GetNetworkByIndex(uint32_t index, std::string& ssid, uint32_t& state);
  // Lists the networks again and looks the SSID up.
  bool FindStoredNetwork(const std::string& ssid, uint32_t& state);
  // The network commands, each through an interactive child of its own.
  bool AddAndConnectNetwork(const std::string& ssid, const std::string& passPhrase);
  bool RemoveNetwork(const std::string& ssid);
  bool SetNetworkEnabled(const std::string& ssid, bool enable);
  // Starts an interactive wpa_cli in `process` (ending its previous child);
  // with `wait`, true only when the client came up and its supplicant answers.
  bool RunWpaCliInteractive(cAmbWpaCliProcess& process, bool wait);

  // The connection monitor (start-up and shutdown, main thread only).
  // `events` may be null: nothing is posted then. False when it ran already
  // or its client could not be started.
  bool StartMonitor(cAmbEventServiceLocal* events);
  // False when no monitor ran.
  bool StopMonitor();

 private:
  struct NetworkCommand;
  // Finds the network of `ssid` in a "list_networks" reply: its id, or -1;
  // `line` the line found.
  static int FindNetworkId(const std::vector<std::string>& reply, const std::string& ssid, std::string* line);
  // Runs the commands of one network operation on `process`; the result of
  // the last reply.
  static bool SendCommands(cAmbWpaCliProcess& process, const std::vector<NetworkCommand>& commands,
                           const std::string& secret);
  // The procedure of RemoveNetwork and SetNetworkEnabled: find the stored
  // network, then `commands` with its id.
  bool ChangeStoredNetwork(const std::string& ssid, const std::vector<NetworkCommand>& commands);
  bool ReadInterfaceUp(bool& up);
  void NotificationThreadProc();
  void KeepAliveThreadProc();
  void PostEvent(int code, const std::string& text);

  std::recursive_mutex m_Mutex;  // the operations of API calls
  std::vector<std::string> m_ScanResults;
  std::vector<std::string> m_StoredNetworks;
  bool m_Enabled = false;

  // The monitor.
  cAmbWpaCliProcess m_MonitorProcess;
  bool m_Monitoring = false;
  std::atomic<bool> m_MonitorOutputSeen{false};
  std::thread m_NotificationThread;
  std::thread m_KeepAliveThread;
  cAmbEventServiceLocal* m_Events = nullptr;
};

// The controller's one wireless-LAN configuration.
cAmbWlanConfig& AmbWlanConfig();
