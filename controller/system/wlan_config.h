// The wireless-LAN configuration and its connection monitor.
#pragma once

#include <mutex>

class cAmbEventServiceLocal;

class cAmbWlanConfig {
 public:
  // Starts the monitor that reports WLAN connect and disconnect events.
  void StartMonitor(cAmbEventServiceLocal& events);
  // Stops and joins the monitor threads.
  void StopMonitor();

 private:
  std::recursive_mutex m_Mutex;
  cAmbEventServiceLocal* m_Events = nullptr;
};

// The controller's one wireless-LAN configuration.
cAmbWlanConfig& AmbWlanConfig();
