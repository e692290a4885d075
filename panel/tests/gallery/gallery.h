// Test support of the front panel's user interface: its pieces built full
// screen as the program will show them (the look loaded from the embedded
// resources, a window with the title bar above the view area), and
// screenshots of what is on the screen. panelgallery and the user
// interface's tests share them.
#pragma once

#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QString>
#include <QVector>
#include <QWidget>

#include "panel/ui/clickable.h"
#include "panel/ui/dialogs.h"
#include "panel/ui/finger_scroller.h"

namespace gallery {

// What must hold before the application object is made: 72 dpi fonts (1
// point = 1 pixel, as on the device) unless QT_FONT_DPI is set.
void prepareEnvironment();

// The resources, fonts, style and style sheet, and the screen metrics, as
// the program's start sets them up.
void setUpLook();

// Installs the embedded catalogue of `language` ("fr", "de"); false when
// there is none.
bool installCatalogue(const QString& language);

// A screen of the device: the 30-pixel title bar with the shown piece's
// title and its separator above the view area, the whole screen's size.
class Screen : public QWidget {
 public:
  Screen();
  // Shows `piece` in the view area (owned from then on) and its title.
  void setPiece(QWidget* piece);
  QWidget* piece() const { return m_piece; }

 private:
  QLabel* m_title;
  QWidget* m_piece = nullptr;
};

// A list of `rows` Clickable rows ("Row 1", ...) 30 pixels high in a
// scroll area over the view area, scrolled by finger.
struct List {
  QScrollArea* area = nullptr;
  QVector<Clickable*> rows;
  FingerScroller* scroller = nullptr;
};
List makeList(Screen& screen, int rows);

// A TabDialog "Sensor Info" of three InfoDialog pages titled "Info",
// "Thr." and "Hyst." (translated in the SensorInfo context).
TabDialog* makeTabs();

// What the screen shows: `screen` with every visible box painted in at its
// place.
QImage screenshot(QWidget* screen);
// Saves `image` as panel-shots/`name`.png beside the program (with
// "-PLATFORM" after the name on a platform other than offscreen); its
// path, or an empty text when it could not be saved.
QString saveShot(const QImage& image, const QString& name);
// The image holds more than one colour.
bool notBlank(const QImage& image);

// "weight W stretch S points P pixels X" of the panel font of `code`.
QString fontAttributes(int code);

}  // namespace gallery
