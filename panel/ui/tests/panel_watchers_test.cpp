// What watches the panel as a whole: the upgrade lock box, the restart when
// the controller is lost (the program itself as a child), and the backlight
// with its dimming after a minute and the BRIGHTNESS slider.
#include <sys/inotify.h>
#include <unistd.h>

#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include "panel/ui/screens/backlight.h"
#include "panel/ui/tests/screens_fixture.h"

namespace {

using panel_screens_test::FennickChild;
using panel_screens_test::PanelScreensTest;

constexpr const char* kBacklightFile = "/sys/class/backlight/backlight/brightness";

class PanelWatchers : public PanelScreensTest {
 protected:
  std::string Backlight() const { return Read(kBacklightFile); }
  // The board tools' records of `tool`.
  int ToolCalls(const std::string& record) const {
    const std::string log = Read("/sim-bin.log");
    int n = 0;
    for (size_t at = 0; (at = log.find(record + "\n", at)) != std::string::npos; at += record.size()) ++n;
    return n;
  }
  std::string Tool(const std::string& args) const { return "uid=" + std::to_string(getuid()) + " " + args; }
};

// The style options of a slider, to find its handle (through a pointer to
// the protected member, so the slider is never cast to a type it is not).
class StyledSlider : public QSlider {
 public:
  static void Options(const QSlider* slider, QStyleOptionSlider* option) {
    (slider->*(&StyledSlider::initStyleOption))(option);
  }
};

QMessageBox* UpgradeBox() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  return box != nullptr && box->text().contains(QStringLiteral("F/W upgrade in progress...")) ? box : nullptr;
}

TEST_F(PanelWatchers, UpgradeLockCoversThePanelWhileItExists) {
  StartPanel();
  Write("/tmp/.upgrade_lock", "");
  ASSERT_TRUE(QTest::qWaitFor([] { return UpgradeBox() != nullptr; }, 15000));
  EXPECT_EQ(UpgradeBox()->buttons().size(), 0);
  Shot(QStringLiteral("upgrade-lock"));
  // Taps reach nothing under the box.
  Tap(Item(QStringLiteral("SYSTEM")));
  QTest::qWait(1000);
  EXPECT_EQ(Title(), QStringLiteral("MAIN MENU"));
  std::filesystem::remove(root_ + "/tmp/.upgrade_lock");
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 15000));
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("SYSTEM")), QStringLiteral("SYSTEM")));
}

// The controller stops: the panel restarts itself by ending its own
// process only; a panel of another board keeps running.
TEST_F(PanelWatchers, LostControllerRestartsThisPanelOnly) {
  amb::sim::TempRoot otherRoot{"amb_panel_other"};
  ASSERT_TRUE(amb::testsupport::BuildStandardBoard(otherRoot.path()));
  panel_ui_test::EnsureApp();
  StartAmbc();
  FennickChild other(otherRoot.path(), {QStringLiteral("-v")});
  FennickChild fennick(root_, {QStringLiteral("-v")});
  ASSERT_TRUE(fennick.WaitFor("in setupView: \"MAIN MENU\"", 1, 30))
      << fennick.Errors().toStdString() << "\nother:\n" << other.Errors().toStdString();
  KillAmbc();
  ASSERT_TRUE(fennick.WaitFor("CONNECTION LOST, TERMINATING!", 1, 30)) << fennick.Errors().toStdString();
  QElapsedTimer sinceLost;
  sinceLost.start();
  ASSERT_NE(fennick.Wait(30), -1) << fennick.Errors().toStdString();
  // The notice stays up a second before the LCD controller is reset.
  EXPECT_GE(sinceLost.elapsed(), 900);
  EXPECT_TRUE(fennick.Signalled());
  EXPECT_EQ(fennick.ExitCode(), SIGKILL);
  EXPECT_EQ(ToolCalls("st7775 " + Tool("[-r] [0]")), 1) << Read("/sim-bin.log");
  EXPECT_EQ(Read("/sim-bin.log").find("killall"), std::string::npos);
  EXPECT_FALSE(fennick.Errors().contains("failed to terminate"));
  EXPECT_EQ(other.Wait(1), -1);  // still running
}

// The screen goes dark after a minute without a touch, once; the touch
// that wakes it presses nothing. The slider starts at the tool's level and
// sets the tool's level as it moves.
TEST_F(PanelWatchers, BacklightDimsAfterAMinuteAndTheSliderSetsTheLevel) {
  Write("/sim-bin/brightness.level", "7\n");
  // Measured from before the start: the panel's idle timer starts while
  // StartPanel still waits for its first screen.
  QElapsedTimer idle;
  idle.start();
  StartPanel();
  EXPECT_EQ(Backlight(), "7\n");
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, (root_ + kBacklightFile).c_str(), IN_CLOSE_WRITE), 0);
  const auto writes = [&] {
    int n = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;)
      for (char* p = events; p < events + got; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
        ++n;
    return n;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return Backlight() == "0\n"; }, 180000));
  EXPECT_GE(idle.elapsed(), 59000);
  QTest::qWait(1000);
  EXPECT_EQ(writes(), 1);

  // The waking tap lights the screen at the tool's level and opens nothing.
  Tap(Item(QStringLiteral("SYSTEM")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Backlight() == "7\n"; }, 60000));
  QTest::qWait(600);
  EXPECT_EQ(Title(), QStringLiteral("MAIN MENU"));
  EXPECT_EQ(writes(), 1);
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("SYSTEM")), QStringLiteral("SYSTEM")));

  // BRIGHTNESS: dragged to the right end, then OK.
  QString label;
  int startValue = -1;
  bool closed = false;
  auto* drive = new QTimer(qApp);
  QObject::connect(drive, &QTimer::timeout, [&, drive] {
    auto* dialog = qobject_cast<SliderDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    drive->stop();
    label = dialog->findChild<QLabel*>()->text();
    QSlider* slider = dialog->slider();
    startValue = slider->value();
    QWindow* window = dialog->windowHandle();
    QStyleOptionSlider option;
    StyledSlider::Options(slider, &option);
    const QPoint handle =
        slider->mapTo(dialog, slider->style()
                                  ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
                                  .center());
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, handle);
    for (int x = handle.x(); x <= dialog->width(); x += 10)
      QTest::mouseMove(window, QPoint(x, handle.y()));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(dialog->width() - 1, handle.y()));
    Shot(QStringLiteral("brightness"));
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
      if (b->text() == QLatin1String("OK")) b->click();
    closed = true;
    drive->deleteLater();
  });
  drive->start(20);
  Tap(Item(QStringLiteral("BRIGHTNESS")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 60000));
  EXPECT_EQ(label, QStringLiteral("Brightness:"));
  EXPECT_EQ(startValue, 7);
  EXPECT_EQ(ToolCalls("brightness " + Tool("[15]")), 1) << Read("/sim-bin.log");
  EXPECT_EQ(Read("/sim-bin/brightness.level"), "15\n");
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 60000));
  EXPECT_EQ(Title(), QStringLiteral("SYSTEM"));
  close(watch);
}

// A tool that reports nothing never leaves the screen dark: the default
// level is written at start and at a wake-up.
TEST_F(PanelWatchers, BacklightWithoutAReportedLevel) {
  Write(kBacklightFile, "3\n");
  StartPanel();
  EXPECT_EQ(Backlight(), "15\n");
  QMetaObject::invokeMethod(program_->backlight(), "timeout");
  EXPECT_EQ(Backlight(), "0\n");
  Tap(Item(QStringLiteral("SYSTEM")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Backlight() != "0\n"; }, 5000));
  EXPECT_EQ(Backlight(), "15\n");
}

// A tool that does not answer holds the panel at most about 2 s.
TEST_F(PanelWatchers, SilentBrightnessToolIsNotWaitedForLong) {
  Write("/sim-bin/brightness", "#!/bin/sh\nsleep 30\n");
  panel_ui_test::EnsureApp();
  setBrightnessTimeLimit(2);
  QElapsedTimer took;
  took.start();
  EXPECT_EQ(readBrightness(), 15);
  EXPECT_LT(took.elapsed(), 15000);  // the limit with a loaded machine's slack, half the tool's sleep
}

}  // namespace
