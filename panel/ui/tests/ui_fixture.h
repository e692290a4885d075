// Test support of the front panel's user interface: the application object
// made headless as the program's start makes it (the offscreen platform,
// 72 dpi fonts, the embedded look) with the device's screen size, and
// panelgallery run as a child.
#pragma once

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdlib>

#include <gtest/gtest.h>

#include "panel/tests/gallery/gallery.h"
#include "panel/ui/screen_metrics.h"

namespace panel_ui_test {

// The application, made once per test program with the screen `size`
// ("WxH"); later calls change the screen metrics only.
inline void EnsureApp(const char* size = "320x240") {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("FENNICK_SCREEN", size, 1);
  if (QApplication::instance() == nullptr) {
    gallery::prepareEnvironment();
    static int argc = 1;
    static char name[] = "panel_ui_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    gallery::setUpLook();
  }
  initScreenMetrics();
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApp(); }
};

// panelgallery's output (standard output only) with `args`, on a screen of
// `size` (headless, or on the X display `display`); its exit status in
// `status`. Its standard error goes to the test's, so a failed status
// shows why (a message, a sanitizer's report).
inline QString Gallery(const QStringList& args, int* status = nullptr, const char* size = "320x240",
                       const QString& display = QString()) {
  QProcess gallery;
  gallery.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), display.isEmpty() ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
  if (!display.isEmpty()) {
    env.insert(QStringLiteral("DISPLAY"), display);
    // The panel draws with widgets only: no OpenGL driver is loaded (the
    // X server's software one, unloaded at exit, leaves allocations that a
    // leak check cannot attribute).
    env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
  }
  env.insert(QStringLiteral("FENNICK_SCREEN"), QString::fromLatin1(size));
  env.remove(QStringLiteral("QT_FONT_DPI"));
  gallery.setProcessEnvironment(env);
  gallery.start(QString::fromUtf8(AMB_BINARY_DIR) + QStringLiteral("/panelgallery"), args);
  if (!gallery.waitForFinished(60000)) {
    gallery.kill();
    gallery.waitForFinished();
  }
  if (status != nullptr) *status = gallery.exitStatus() == QProcess::NormalExit ? gallery.exitCode() : -1;
  return QString::fromUtf8(gallery.readAllStandardOutput());
}

// The value of the line "KEY: value" of a gallery output.
inline QString Field(const QString& output, const QString& key) {
  for (const QString& line : output.split(QLatin1Char('\n')))
    if (line.startsWith(key + QStringLiteral(": "))) return line.mid(key.size() + 2);
  return QString();
}

}  // namespace panel_ui_test
