// The menus of the front panel: one generic view built from a static table,
// a grid of picture buttons or a list of text rows. Each row opens a
// submenu or runs an action that builds the next view (or does its work in
// dialogs and returns none); rows that need capabilities the device lacks
// are left out.
#pragma once

#include <QString>
#include <QVector>

#include "panel/ui/clickable.h"
#include "panel/ui/view.h"

struct MenuTable;

// A menu action: the view to push, or null when nothing is to be shown.
using MenuAction = View* (*)();

struct MenuRow {
  const char* label;  // untranslated, context "Menu"
  const char* icon;   // picture file name; "" for none
  const MenuTable* submenu;
  int requiredCapabilities;  // capability mask, 0 for none
  MenuAction action;
};

struct MenuTable {
  const char* title;  // untranslated, context "Menu"
  const char* help;
  bool grid;  // picture grid; else a text list
  QVector<MenuRow> rows;
};

class MenuItem : public Clickable {
  Q_OBJECT

 public:
  MenuItem(const MenuRow& row, TextFlags flags);

  QString label;
  QString icon;
  const MenuTable* submenu;
  int requiredCapabilities;
  MenuAction action;
};

class Menu : public View {
  Q_OBJECT

 public:
  explicit Menu(const MenuTable* table);

 signals:
  void push(View* view);

 public slots:
  // Runs the row of the tapped item.
  void clicked(Clickable* item);

 private:
  const MenuTable* m_table;
};
