/*
 * Builds a view of tappable items from a static table and turns a tap into the next view. The
 * constructor makes one item per usable row, laid out as a grid or a column, and connects each to
 * a single slot, which opens the row's submenu or runs its action and hands any resulting view on
 * through the push signal. Texts are translated while the items are built, so a menu shows a new
 * language only when it is built again.
 */
#include "panel/ui/menu.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QVBoxLayout>

#include "panel/data/capabilities.h"
#include "panel/ui/screen_metrics.h"

namespace {

QString menuText(const char* source) { return QCoreApplication::translate("Menu", source); }

// The pressed picture of `icon`: "x.png" becomes "x_dark.png".
QString pressedIcon(const QString& icon) {
  QString dark = icon;
  return dark.replace(QStringLiteral(".png"), QStringLiteral("_dark.png"));
}

}  // namespace

MenuItem::MenuItem(const MenuRow& row, TextFlags flags)
    : Clickable(QString(), panelFont(0), 0, QPixmap(), 0),
      label(QString::fromUtf8(row.label)),
      icon(QString::fromUtf8(row.icon)),
      submenu(row.submenu),
      requiredCapabilities(row.requiredCapabilities),
      action(row.action) {
  setText(menuText(row.label), flags);
}

Menu::Menu(const MenuTable* table) : m_table(table) {
  const ScreenMetrics& m = screenMetrics();
  const int columns = m.landscape ? 3 : 2;
  const int rows = m.landscape ? 2 : 3;
  QGridLayout* grid = table->grid ? new QGridLayout : nullptr;
  QLayout* layout = grid != nullptr ? static_cast<QLayout*>(grid) : new QVBoxLayout;
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setLayout(layout);
  int n = 0;
  for (const MenuRow& row : table->rows) {
    if (row.requiredCapabilities != 0 && !hasCapabilities(static_cast<quint32>(row.requiredCapabilities))) continue;
    auto* item = new MenuItem(row, table->grid ? 1 : 0);
    connect(item, &Clickable::clicked, this, &Menu::clicked);
    if (grid != nullptr) {
      item->setTextFont(panelFont(2));
      item->setFixedSize(m.viewWidth / columns, m.viewHeight / rows);
      item->setPixmap(loadImage(item->icon), Clickable::PixmapTop);
      item->setPressedPixmap(loadImage(pressedIcon(item->icon)));
      item->setIconSize(50, 50);
      item->setMargins(1, 1, 1);
      item->setHighlightStyle(false, true);
      // n counts only the rows kept, so a left-out row leaves no gap; with 3 columns, n = 4 lands
      // in row 1, column 1.
      grid->addWidget(item, n / columns, n % columns);
    } else {
      item->setTextFont(panelFont(m.landscape ? 3 : 35));
      item->setFixedHeight(30);
      item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      layout->addWidget(item);
    }
    ++n;
  }
  setWindowTitle(menuText(table->title));
  setWhatsThis(menuText(table->help));
}

void Menu::clicked(Clickable* clicked) {
  // The cast holds because the constructor connects only MenuItem objects to this slot.
  auto* item = static_cast<MenuItem*>(clicked);
  // A submenu wins over an action, and a row with neither does nothing.
  if (item->submenu != nullptr) {
    emit push(new Menu(item->submenu));
  } else if (item->action != nullptr) {
    if (View* view = item->action()) emit push(view);
  }
}
