// The sensors of one resource, each row with a dot in the colour of its
// severity, repainted every refresh and rebuilt when the set of sensors
// changes; a sensor opens "Sensor Info", a page of three tabs (its reading
// and identity, its thresholds, its hystereses).
#pragma once

#include <QColor>
#include <QList>

#include "common/SaHpi.h"
#include "panel/ui/clickable.h"
#include "panel/ui/dialogs.h"

class HpiSensor;

// The tag of a cached resource; empty when it was never cached.
QString resourceTag(SaHpiResourceIdT rid);

class SensorItem : public Clickable {
  Q_OBJECT

 public:
  SensorItem(SaHpiResourceIdT rid, SaHpiSensorNumT num);
  SaHpiSensorNumT num() const { return m_num; }
  // The colour of the last dot painted; invalid before the first paint or
  // when the sensor could not be found.
  QColor dotColour() const { return m_dotColour; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SaHpiResourceIdT m_rid;
  SaHpiSensorNumT m_num;
  QColor m_dotColour;
};

class Sensors : public View {
  Q_OBJECT

 public:
  Sensors(SaHpiResourceIdT rid, const QList<SaHpiSensorNumT>& nums);

 public slots:
  void refresh() override;
  void selected(Clickable* row);

 private:
  SaHpiResourceIdT m_rid;
  QList<SaHpiSensorNumT> m_nums;
};

// One tab of "Sensor Info": kind 0 the reading and identity, 1 the
// thresholds, 2 the hystereses.
class SensorInfo : public InfoDialog {
  Q_OBJECT

 public:
  SensorInfo(HpiSensor& sensor, int kind);
  QString buildHtml();

 public slots:
  void refresh() override;

 private:
  HpiSensor& m_sensor;
  int m_kind;
};
