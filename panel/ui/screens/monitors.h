// The METERING drill-down: the plugs, the phases of a plug, the branches of
// a phase, each as a bar-graph column of its current (on models that lay
// them out side by side) or a row with its label. A strip's icon goes one
// level down (a branch's to its outlets), the rest of it opens the node's
// reading table.
#pragma once

#include "panel/ui/clickable.h"
#include "panel/ui/view.h"

class MonitorNode;

class MonitorStrip : public Clickable {
  Q_OBJECT

 public:
  MonitorStrip(MonitorNode* node, bool column);
  MonitorNode* node() const { return m_node; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  MonitorNode* m_node;
  bool m_column;
};

class Monitors : public View {
  Q_OBJECT

 public:
  // `kind`: 1 plugs, 2 phases, 3 branches; `parent`: the node above them, 0
  // for all.
  Monitors(quint32 kind, int parent);

 public slots:
  void refresh() override;
  void selected(Clickable* strip);
  void expanded(Clickable* strip);

 private:
  quint32 m_kind;
  int m_parent;
};

// The METERING entry: builds the tree the first time, then the PLUGS screen.
View* newMonitorsView();
