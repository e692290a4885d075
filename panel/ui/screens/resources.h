// SENSORS: the resources of the panel's cache (but the inlet and outlet
// modules, which the metering and outlet screens show), rebuilt when the
// set of resources changes. A resource opens the list of its sensors.
#pragma once

#include <QList>

#include "common/SaHpi.h"
#include "panel/ui/clickable.h"
#include "panel/ui/view.h"

class ResourceItem : public Clickable {
  Q_OBJECT

 public:
  explicit ResourceItem(SaHpiResourceIdT rid);
  SaHpiResourceIdT rid() const { return m_rid; }

 private:
  SaHpiResourceIdT m_rid;
};

class Resources : public View {
  Q_OBJECT

 public:
  explicit Resources(const QList<SaHpiResourceIdT>& ids);

 public slots:
  void refresh() override;
  void selected(Clickable* row);

 private:
  QList<SaHpiResourceIdT> m_ids;
};

View* createResourcesView();
