// The power unit as the metering and outlet screens see it: a tree of plugs,
// their phases, the branch circuits of each phase and the outlets of each
// branch, built once from the instrument ranges the controller reports and
// kept for the life of the program. A node knows which of the controller's
// sensors measures each of its quantities (a fixed offset from the first
// sensor of its range) and asks the resource cache for them each time.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QString>

#include "common/AmbHpi.h"

class HpiControl;
class HpiSensor;

// Node kinds; a node's parent is a node of the kind before it.
enum MonitorNodeKind : quint32 { MON_PLUG = 1, MON_PHASE = 2, MON_BRANCH = 3, MON_OUTLET = 4 };

// The quantities a node may have a sensor for.
enum InstrumentKind : int {
  VOLTAGE = 0,
  CURRENT = 1,
  ACTIVE_POWER = 2,
  APPARENT_POWER = 3,
  LINE_FREQUENCY = 4,
  POWER_FACTOR = 5,
  ACTIVE_ENERGY = 6,
  PHASE_IMBALANCE = 7,
  VOLTAGE_PRESENT = 8,
  RELAY_STATUS = 9,
  PEAK_CURRENT = 10,
  CBREAKER_OPEN = 11,
  VDETECTOR_STATUS = 12,
};

class MonitorNode {
 public:
  // `secondary`: a branch's inlet-side range; null for the other kinds.
  MonitorNode(int number, int parent, quint32 kind, const AmbHpiIpduInstrumentsT& primary,
              const AmbHpiIpduInstrumentsT* secondary);

  int number() const { return m_number; }
  int parent() const { return m_parent; }
  quint32 kind() const { return m_kind; }
  int resourceId() const { return m_resourceId; }
  QString getLabel() const { return m_label; }
  // "PLUG A", "PHASE 2", ...; an outlet's user name when it has one (fetched
  // again when the last fetch is more than 10 s old).
  QString getTitle();

  // Resource and number of the sensor of `kind`; number -1 without one.
  int sensorResource(int kind) const { return m_sensorResource.value(kind, -1); }
  int sensorNumber(int kind) const { return m_sensorNumber.value(kind, -1); }
  int controlNumber(int kind) const { return m_controlNumber.value(kind, -1); }

  // The cached instruments; null where the node has none or the controller
  // does not know it.
  HpiSensor* getHpiSensor(int kind) const;
  HpiControl* getHpiControl(int kind) const;
  // The CURRENT sensor's value, and half the top of its range; 0 without it.
  float getCurrent() const;
  float getCurrentScale() const;
  // The reading text of `kind`, sized for the layout; "N/A" without a sensor.
  QString getSensorText(int kind) const;
  // The node has that sensor and its severity is not OK.
  bool isAbnormal(int kind) const;
  void refreshUserName();

  // Outlets: switching (power control present and the model switches
  // outlets), the relay's state (cached by the outlet screen), and the
  // switching itself: -1 without a power control, 1 when the operator
  // declined an overload question, else the controller's result.
  bool canSwitch() const;
  bool getOutletState();
  int setOutletState(bool on);
  // Phases and branches: asks whether to go on when the current is past a
  // threshold; true when the operator declined.
  bool confirmOverload() const;

 private:
  void addSensors(const AmbHpiIpduInstrumentsT& primary, const AmbHpiIpduInstrumentsT* secondary);
  void addControls(const AmbHpiIpduInstrumentsT& primary);

  int m_number;
  int m_parent;
  quint32 m_kind;
  int m_resourceId;
  QString m_userName;
  QString m_label;
  QMap<int, int> m_sensorResource;
  QMap<int, int> m_sensorNumber;
  QMap<int, int> m_controlNumber;
  QElapsedTimer m_nameTime;
};

// Builds the tree the first time (showing "Retrieving data..."), in the
// user-interface thread: 0 when it is built, -1 when it could not be (an
// error box was shown; the next call tries again).
int syncMonitoringNodes();
MonitorNode* findMonitorNode(quint32 kind, int number);
// Nodes of `kind` under parent `parent` (every node of the kind for 0), in
// ascending number.
QList<MonitorNode*> listMonitorNodes(quint32 kind, int parent);
MonitorNode* createMonitorNode(int number, int parent, quint32 kind, const AmbHpiIpduInstrumentsT& primary,
                               const AmbHpiIpduInstrumentsT* secondary);

// The outlet screen's last known relay states, by outlet number.
QMap<int, bool>& outletStateCache();
