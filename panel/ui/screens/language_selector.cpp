/*
 * Lists one clickable row per language, all connected to one slot that asks, switches the language
 * and leaves the screen. The tick is not stored: a row compares its entry with the current
 * language whenever it is painted.
 */
#include "panel/ui/screens/language_selector.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include "panel/data/panel_debug.h"
#include "panel/ui/dialogs.h"
#include "panel/ui/languages.h"
#include "panel/ui/screen_metrics.h"

namespace {

constexpr int kRowHeight = 28;

QString languageName(const LanguageEntry* entry) { return QCoreApplication::translate("QObject", entry->name); }

}  // namespace

LanguageItem::LanguageItem(const LanguageEntry* entry)
    : Clickable(languageName(entry), panelFont(3), 0, QPixmap(), 0), m_entry(entry) {
  setFixedHeight(kRowHeight);
  setIconSize(kRowHeight, kRowHeight);
}

void LanguageItem::paintEvent(QPaintEvent* event) {
  // Set before the base class paints, so this same paint shows it; the empty pixmap clears an
  // earlier tick.
  replacePixmap(m_entry == currentLanguage() ? loadImage(QStringLiteral("tick.png")) : QPixmap(), PixmapLeft);
  Clickable::paintEvent(event);
}

LanguageSelector::LanguageSelector() {
  auto* layout = new QVBoxLayout;
  layout->setMargin(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (const LanguageEntry* entry : languages()) {
    PANEL_DEBUG() << "Adding language: " << entry->name;
    auto* item = new LanguageItem(entry);
    layout->addWidget(item);
    connect(item, &Clickable::clicked, this, &LanguageSelector::itemClickedSlot);
  }
  setLayout(layout);
  setWindowTitle(tr("LANGUAGE"));
  setWhatsThis(tr("Select language for the front-panel LCD interface."));
}

void LanguageSelector::itemClickedSlot(Clickable* clicked) {
  // The cast holds because the constructor connects this slot to LanguageItem objects only.
  const LanguageEntry* entry = static_cast<LanguageItem*>(clicked)->entry();
  PANEL_DEBUG() << "Selected language: " << entry->name;
  // Entries are compared by address. Choosing the language in use asks nothing and stays on the
  // screen.
  if (entry == currentLanguage()) return;
  AreYouSureDialog ask(tr("Change language to %1").arg(languageName(entry), 0, QLatin1Char(' ')));
  if (ask.exec() != QMessageBox::Yes) return;
  setLanguage(entry);
  emit home();
}

View* newLanguageSelectorView() { return new LanguageSelector; }
