// Server reachability monitoring: pings the configured servers and posts
// events when one becomes reachable or unreachable.
#pragma once

#include <mutex>

class cAmbEventServiceLocal;

class cAmbServerReachabilityTable {
 public:
  ~cAmbServerReachabilityTable();
  // Loads the entries, posts the monitoring-start events, starts pinging.
  void Init(cAmbEventServiceLocal& events);
  // Stops the ping thread (the destructor does so too).
  void Stop();

 private:
  std::recursive_mutex m_Mutex;
  cAmbEventServiceLocal* m_Events = nullptr;
};

// The controller's one reachability table.
cAmbServerReachabilityTable& AmbServerReachabilityTable();
