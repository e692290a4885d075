#include "controller/events/server_reachability.h"

cAmbServerReachabilityTable::~cAmbServerReachabilityTable() { Stop(); }

void cAmbServerReachabilityTable::Init(cAmbEventServiceLocal& events) {
  std::lock_guard<std::recursive_mutex> lock(m_Mutex);
  m_Events = &events;
}

void cAmbServerReachabilityTable::Stop() {}

cAmbServerReachabilityTable& AmbServerReachabilityTable() {
  static cAmbServerReachabilityTable table;
  return table;
}
