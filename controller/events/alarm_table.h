// The alarm table: alarms raised by events, their names, and the cleaning
// thread. So far: what the controller's start-up and shutdown use.
#pragma once

#include <mutex>

#include "controller/config/config_alarm_table.h"

class cAmbAlarmTable {
 public:
  // Restores the stored alarms, reads the alarm names, starts cleaning.
  void Init(const cAmbAlarmTableConfig& stored);
  // Stops and joins the cleaning thread.
  void Stop();

 private:
  std::recursive_mutex m_Mutex;
};

// The controller's one alarm table.
cAmbAlarmTable& AmbAlarmTable();
