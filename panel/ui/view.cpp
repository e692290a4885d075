/*
 * Sets the size policy, background and placeholder title each view starts with.
 */
#include "panel/ui/view.h"

View::View() {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  setStyleSheet(QStringLiteral("background-color: #8F959E;"));
  setWindowTitle(QStringLiteral("N/A"));
}
