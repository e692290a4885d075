// The screen metrics of the front panel (the screen, the view area below
// the title bar, the orientation that chooses between the landscape and
// portrait layouts) and the lookup of embedded pictures by file name.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

struct ScreenMetrics {
  int screenWidth = 0;
  int screenHeight = 0;
  int viewWidth = 0;
  int viewHeight = 0;  // the screen less the 30-pixel title bar and its 1-pixel separator
  bool landscape = false;  // screen width > view height; otherwise portrait
};

// The metrics of a screen of `size`.
ScreenMetrics metricsFor(QSize size);

// The default screen's size: FENNICK_SCREEN ("WxH", e.g. "320x240") when it
// is set, else the primary screen's geometry. The headless platform's
// screen is fixed at 800x600, so tests and the gallery name the device's.
QSize defaultScreenSize();

// The process-wide metrics: all 0 until initScreenMetrics(), which the main
// window calls first thing, before any screen or dialog is built.
const ScreenMetrics& screenMetrics();
void initScreenMetrics();

// The embedded picture ":/Images/" + `name`, through Qt's picture cache; a
// null picture when there is none.
QPixmap loadImage(const QString& name);
