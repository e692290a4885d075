#include "controller/events/alarm_table.h"

void cAmbAlarmTable::Init(const cAmbAlarmTableConfig&) { std::lock_guard<std::recursive_mutex> lock(m_Mutex); }

void cAmbAlarmTable::Stop() { std::lock_guard<std::recursive_mutex> lock(m_Mutex); }

cAmbAlarmTable& AmbAlarmTable() {
  static cAmbAlarmTable table;
  return table;
}
