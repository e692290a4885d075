// The reading table of one plug, phase, branch or outlet: one row per
// quantity, the rows chosen by what the model measures, read again on every
// refresh.
#pragma once

#include "panel/ui/dialogs.h"

class MonitorNode;

// The table's HTML for `node`: long labels in the landscape layout, short
// ones in portrait.
QString buildMonInfoHtml(const MonitorNode& node);

class MonInfo : public InfoDialog {
  Q_OBJECT

 public:
  explicit MonInfo(MonitorNode* node);

 public slots:
  void refresh() override;

 private:
  MonitorNode* m_node;
};
