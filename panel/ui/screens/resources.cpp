/*
 * Lists the controller's resources as rows, and a tap on a row opens that resource's sensors. The
 * rows are built once from a list of ids; refresh() compares that list with the tracker's present
 * one and, when they differ, asks for the whole view to be replaced by a new one.
 */
#include "panel/ui/screens/resources.h"

#include <QVBoxLayout>

#include "panel/data/hpi_tracker.h"
#include "panel/data/panel_debug.h"
#include "panel/ui/screens/first_sync.h"
#include "panel/ui/screens/sensors.h"

namespace {

constexpr int kRowHeight = 28;

// The inlet and outlet modules: the metering and outlet screens show them.
bool isModuleResource(SaHpiResourceIdT rid) { return rid >= 4000 && rid <= 4009; }

}  // namespace

ResourceItem::ResourceItem(SaHpiResourceIdT rid) : Clickable(QString(), panelFont(3), 0, QPixmap(), 0), m_rid(rid) {
  setText(resourceTag(rid));
  setFixedHeight(kRowHeight);
}

// m_ids keeps the full list, including the modules skipped below; a filtered copy would differ
// from the tracker's list at every refresh().
Resources::Resources(const QList<SaHpiResourceIdT>& ids) : m_ids(ids) {
  auto* layout = new QVBoxLayout;
  for (SaHpiResourceIdT rid : ids) {
    if (isModuleResource(rid)) continue;
    auto* item = new ResourceItem(rid);
    connect(item, &Clickable::clicked, this, &Resources::selected);
    layout->addWidget(item);
  }
  layout->setMargin(1);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(1);
  setLayout(layout);
  setWindowTitle(tr("RESOURCES"));
  setWhatsThis(tr("Select a resource to view the corresponding sensors."));
}

void Resources::refresh() {
  const QList<SaHpiResourceIdT> ids = HpiTracker::getResourceIds();
  if (ids == m_ids) return;
  PANEL_DEBUG() << "Resources::refresh: resource list changed, updating";
  emit replace(new Resources(ids));
}

void Resources::selected(Clickable* row) {
  const SaHpiResourceIdT rid = static_cast<ResourceItem*>(row)->rid();
  PANEL_DEBUG() << "Resources::selected: rid = " << rid;
  // The resource may have gone since the row was made; the page then opens with an empty sensor
  // list.
  TrackedResource* resource = HpiTracker::getResource(rid);
  emit push(new Sensors(rid, resource != nullptr ? resource->getSensorNums() : QList<SaHpiSensorNumT>()));
}

View* createResourcesView() {
  // Must come before the ids are read, or the first list could be incomplete.
  waitForFirstSynchronisation();
  return new Resources(HpiTracker::getResourceIds());
}
