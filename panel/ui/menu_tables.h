// The front panel's two menus, the main menu (its home view) and the
// SYSTEM menu, and the actions their rows run.
#pragma once

#include "panel/ui/menu.h"

extern const MenuTable mainMenuTable;
extern const MenuTable systemMenuTable;

// Actions of screens that are not built yet: a plain view titled
// "Not Implemented".
View* newNotImplementedView();
