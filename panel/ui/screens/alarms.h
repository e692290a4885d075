// ALARMS: the controller's unacknowledged alarms, one row per alarm coloured
// by its severity, read by the alarm reader in the background. The list is
// rebuilt when the set of alarms changes; a tap on a row offers to
// acknowledge that alarm when the controller allows it at the panel.
#pragma once

#include <QList>
#include <QWidget>

#include "panel/data/hpi_alarm.h"
#include "panel/ui/view.h"

// One alarm row: a copy of the alarm as it was when the row was built.
class AlarmItem : public QWidget {
  Q_OBJECT

 public:
  explicit AlarmItem(const HpiAlarm& alarm);

  // The texts of the row's lines, top to bottom, as paintEvent draws them
  // before fitting them to the width.
  QStringList lines() const;

 signals:
  void clicked(HpiAlarm& alarm);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent*) override {}
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent*) override {}
  void mouseMoveEvent(QMouseEvent*) override {}

 private:
  HpiAlarm m_alarm;
};

class Alarms : public View {
  Q_OBJECT

 public:
  explicit Alarms(const QList<SaHpiAlarmIdT>& ids);

  // Brings the alarm reader's list up to date while the user interface
  // keeps running, behind a "Retrieving data..." box that the next Alarms
  // screen or refresh closes. Gives up, closing the box, when the reader
  // has ended (its session is lost): the last read stays.
  static void getDataSync();

 public slots:
  void refresh() override;
  void selected(HpiAlarm& alarm);

 private:
  QList<SaHpiAlarmIdT> m_ids;
};

View* createAlarmsView();
