// The outlet list: one row per outlet with its name and an icon of its
// relay's state (on, off, or a fault of the relay, its voltage or its
// branch's breaker). The name opens the outlet's reading table; the icon
// switches the outlet after a question, when the controller's panel
// function flags allow it. Relay states are kept between repaints and read
// again after a switch or an event of the controller that names the outlet.
#pragma once

#include "panel/ui/clickable.h"
#include "panel/ui/view.h"

class MonitorNode;

class OutletItem : public Clickable {
  Q_OBJECT

 public:
  explicit OutletItem(MonitorNode* node);
  MonitorNode* node() const { return m_node; }
  // The picture of the last paint ("outlet_on.png", ...); empty before it.
  QString iconName() const { return m_iconName; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  MonitorNode* m_node;
  QString m_iconName;
};

class Outlets : public View {
  Q_OBJECT

 public:
  // The outlets of branch `branch`; every outlet for 0.
  explicit Outlets(int branch);

 public slots:
  void refresh() override;
  void getInfo(Clickable* row);
  void toggle(Clickable* row);
  void softwareEvent(const QString& text);
};

// The outlet a software event of the controller names; 0 for none.
int outletOfEvent(const QString& text);

// The OUTLETS entry: every outlet.
View* newOutletsView();
