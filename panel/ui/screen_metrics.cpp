/*
 * Works out the screen's size and the view area left under the title bar, and loads pictures
 * through Qt's pixmap cache. initScreenMetrics overwrites the one shared object in place, so
 * references from screenMetrics stay valid and see the new values.
 */
#include "panel/ui/screen_metrics.h"

#include <QGuiApplication>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QScreen>

namespace {

// The title bar (30 pixels) and the separator line under it.
constexpr int kTitleBarHeight = 31;

ScreenMetrics& metrics() {
  static ScreenMetrics m;
  return m;
}

}  // namespace

ScreenMetrics metricsFor(QSize size) {
  ScreenMetrics m;
  m.screenWidth = size.width();
  m.screenHeight = size.height();
  m.viewWidth = m.screenWidth;
  m.viewHeight = m.screenHeight - kTitleBarHeight;
  // Compared with the view's height, not the screen's: 320 x 240 leaves 209, and 320 > 209 is
  // landscape.
  m.landscape = m.screenWidth > m.viewHeight;
  return m;
}

// A well-formed FENNICK_SCREEN such as "320x240" wins; otherwise the primary screen decides, and
// without one the size is invalid.
QSize defaultScreenSize() {
  static const QRegularExpression format(QStringLiteral("^([1-9][0-9]{0,4})x([1-9][0-9]{0,4})$"));
  const QRegularExpressionMatch named = format.match(qEnvironmentVariable("FENNICK_SCREEN"));
  if (named.hasMatch()) return QSize(named.captured(1).toInt(), named.captured(2).toInt());
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().size() : QSize();
}

const ScreenMetrics& screenMetrics() { return metrics(); }

void initScreenMetrics() { metrics() = metricsFor(defaultScreenSize()); }

QPixmap loadImage(const QString& name) {
  const QString key = QStringLiteral(":/Images/") + name;
  QPixmap picture;
  if (QPixmapCache::find(key, &picture)) return picture;
  picture.load(key);
  QPixmapCache::insert(key, picture);
  return picture;
}
