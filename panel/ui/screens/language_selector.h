// LANGUAGE: the languages the panel offers, the one in use ticked. Choosing
// another asks for confirmation, switches the panel and the controller, and
// returns to a fresh main menu in the new language.
#pragma once

#include "panel/ui/clickable.h"
#include "panel/ui/view.h"

struct LanguageEntry;

class LanguageItem : public Clickable {
  Q_OBJECT

 public:
  explicit LanguageItem(const LanguageEntry* entry);
  const LanguageEntry* entry() const { return m_entry; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const LanguageEntry* m_entry;
};

class LanguageSelector : public View {
  Q_OBJECT

 public:
  LanguageSelector();

 public slots:
  void itemClickedSlot(Clickable* item);
};

View* newLanguageSelectorView();
