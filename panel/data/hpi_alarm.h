// The controller's alarms as the panel shows them. HpiAlarm is one alarm
// record with the accessors of the alarm rows; HpiDatUpdater reads the
// alarm table on a thread of its own (one API call per alarm), on request,
// and keeps the unacknowledged alarms of the last read. Acknowledging is a
// single call on the caller's thread.
#pragma once

#include <QList>
#include <QString>
#include <QThread>

#include "common/SaHpi.h"

// A copy of one SaHpiAlarmT; owns nothing.
struct HpiAlarm : SaHpiAlarmT {
  explicit HpiAlarm(const SaHpiAlarmT& alarm) : SaHpiAlarmT(alarm) {}

  SaHpiAlarmIdT getAlarmId() const { return AlarmId; }
  // The display level of the severity: OK 0, informational 1, minor 2,
  // major 3, critical 4, debug 5, any other value 6.
  int getSeverityLevel() const;
  // The condition type: sensor 0, resource 1, OEM 2, user 3, any other 4.
  int getCondType() const;
  // "SENSOR", "RES", "OEM", "USER", or "COND " and the type as a signed number.
  QString getCondTypeText() const;
  SaHpiResourceIdT getResourceId() const { return AlarmCond.ResourceId; }
  SaHpiSensorNumT getSensorNum() const { return AlarmCond.SensorNum; }
  SaHpiEventStateT getEventState() const { return AlarmCond.EventState; }
  // The condition's data as Latin-1 text.
  QString getDataText() const;
};

// Acknowledges `alarm` at the controller on the calling thread's session:
// 0, or -1 (also when the session is closed and nothing was sent). The
// stored alarms are not changed: the next read drops it.
int acknowledgeHpiAlarm(const HpiAlarm& alarm);

// The alarm reader. All of it is process-wide and used from the
// user-interface thread; the reader thread is made by the first update()
// and lives until the program ends or its session is lost.
class HpiDatUpdater : public QThread {
 public:
  // Asks for a read; a request while one runs does not add a second read.
  static void update();
  // No read is pending or running: the stored alarms may be read.
  static bool isDataReady();
  // The reader thread has ended (its session was lost): no read pending
  // will finish, and the stored alarms no longer change.
  static bool hasEnded();
  // The ids of the stored alarms, ascending; and the record of one, owned
  // by the reader (null when none is stored). Read them only while
  // isDataReady() is true, and do not ask for an update while a record
  // taken from getAlarm is still in use.
  static QList<SaHpiAlarmIdT> getAlarmIds();
  static HpiAlarm* getAlarm(SaHpiAlarmIdT id);

 protected:
  void run() override;
};
