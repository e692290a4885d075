// Test support of the front panel's screens: the real controller on the
// simulated board and the program's start-up run in this process on the
// same root (headless, the device's screen size), taps on the real widgets
// through the window, answers to the boxes they open, and screenshots in
// panel-shots/.
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>

#include "client/amb_client.h"
#include "panel/tests/panel_fixture.h"
#include "panel/ui/fennick_start.h"
#include "panel/ui/menu.h"
#include "panel/ui/panel_window.h"
#include "panel/ui/screens/backlight.h"
#include "panel/ui/tests/ui_fixture.h"

namespace panel_screens_test {

// fennick running headless at 320x240 on the root, standard error read as
// it comes; killed at the end when still running.
class FennickChild {
 public:
  FennickChild(const std::string& root, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("AMB_ROOT"), QString::fromStdString(root));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("FENNICK_SCREEN"), QStringLiteral("320x240"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(root));
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(QString::fromStdString(root));
    process_.start(QString::fromUtf8(AMB_BINARY_DIR) + QStringLiteral("/fennick"), args);
    process_.waitForStarted();
  }
  ~FennickChild() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }
  // Exit status once ended, or -1 after `seconds`.
  int Wait(int seconds = 30) {
    if (!process_.waitForFinished(seconds * 1000)) return -1;
    errors_ += process_.readAllStandardError();
    return process_.exitCode();
  }
  // Waits until standard error holds `text` `count` times.
  bool WaitFor(const QByteArray& text, int count = 1, int seconds = 20) {
    return QTest::qWaitFor(
        [&] {
          errors_ += process_.readAllStandardError();
          return errors_.count(text) >= count;
        },
        seconds * 1000);
  }
  // How it ended: the exit status, or the signal with `signalled` set.
  int ExitCode() const { return process_.exitCode(); }
  bool Signalled() const { return process_.exitStatus() == QProcess::CrashExit; }
  const QByteArray& Errors() {
    errors_ += process_.readAllStandardError();
    return errors_;
  }

 private:
  QProcess process_;
  QByteArray errors_;
};

// The board with the controller; the panel started by StartPanel.
class PanelScreensTest : public panel_test::PanelRoot {
 protected:
  void SetUp() override {
    PanelRoot::SetUp();
    if (HasFatalFailure()) return;
    panel_test::ResetThreadSession("test");
    // A busy machine may take longer than the program's 2 s to run the
    // brightness tool; the screens' tests look at what it reports.
    setBrightnessTimeLimit(60);
  }
  void TearDown() override {
    setBrightnessTimeLimit(2);
    unsetenv("LOCPATH");
    program_.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    hpiDisconnect();
    panel_test::ResetThreadSession("test");
    PanelRoot::TearDown();
  }

  // The controller's global section holds `language` from the start.
  void SetLanguage(unsigned language) {
    Write("/var/nvdata/config/global.cfg", "{\"Language\": " + std::to_string(language) + "}");
  }

  // Locales the controller switches to for French and German (8-bit, as on
  // the device), compiled into the root; the controller started afterwards
  // finds them.
  void MakeLocales() {
    const std::string folder = root_ + "/locale";
    std::filesystem::create_directories(folder);
    for (const char* locale : {"fr_FR", "de_DE"}) {
      const std::string out = amb::testsupport::CommandOutput("localedef -i " + std::string(locale) +
                                                              " -f ISO-8859-1 " + folder + "/" + locale + " 2>&1; echo $?");
      ASSERT_EQ(out.substr(out.size() - 2), "0\n") << out;
    }
    setenv("LOCPATH", folder.c_str(), 1);
  }

  // The controller, then the panel on a screen of `size`, shown.
  void StartPanel(const char* size = "320x240", const FennickOptions& options = {}) {
    StartAmbc();
    panel_ui_test::EnsureApp(size);
    program_ = std::make_unique<Fennick>();
    ASSERT_EQ(program_->start(qApp, options), 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window()));
  }

  MainUI* Window() const { return program_->window(); }
  View* Current() const { return Window()->currentView(); }
  QString Title() const { return Window()->titleItem()->text(); }

  // Presses and lifts the finger on the middle of `target`, as the touch
  // screen does.
  void Tap(QWidget* target) {
    QWindow* window = Window()->windowHandle();
    const QPoint at = target->mapTo(Window(), target->rect().center());
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
  }
  // Taps `target` and waits until the title bar reads `title`.
  ::testing::AssertionResult TapUntilTitle(QWidget* target, const QString& title) {
    Tap(target);
    if (QTest::qWaitFor([&] { return Title() == title; }, 30000)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "title " << Title().toStdString() << ", not " << title.toStdString();
  }

  // The menu items of the current view, in layout order.
  QList<MenuItem*> Items() const { return Current()->findChildren<MenuItem*>(); }
  MenuItem* Item(const QString& text) const {
    for (MenuItem* item : Items())
      if (item->text() == text) return item;
    ADD_FAILURE() << "no item " << text.toStdString();
    return nullptr;
  }
  QStringList ItemTexts() const {
    QStringList texts;
    for (MenuItem* item : Items()) texts.append(item->text());
    return texts;
  }
  // The plain text of the current page.
  QString PageText() const {
    QTextEdit* text = Current()->findChild<QTextEdit*>();
    return text != nullptr ? text->toPlainText() : QString();
  }
  QString PageHtml() const {
    QTextEdit* text = Current()->findChild<QTextEdit*>();
    return text != nullptr ? text->toHtml() : QString();
  }

  // The next question box that opens is answered with `button` ("Yes",
  // "Oui", ...); its text is kept in question_, its buttons' texts in
  // questionButtons_.
  void AnswerNextQuestion(const QString& button) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [this, poll, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      question_ = box->text();
      questionButtons_.clear();
      for (QAbstractButton* b : box->buttons()) questionButtons_.append(b->text());
      for (QAbstractButton* b : box->buttons())
        if (b->text() == button) b->click();
      poll->deleteLater();
    });
    poll->start(20);
  }

  // Saves what the screen shows as panel-shots/`name`.png, after checking
  // that nothing on it repaints by itself.
  void Shot(const QString& name) {
    QTest::qWait(100);
    const IdlePaints idle = PaintsWhileIdle();
    EXPECT_LE(idle.most, 3) << name.toStdString() << ": " << idle.widget << " repaints by itself";
    const QImage shot = gallery::screenshot(Window());
    EXPECT_TRUE(gallery::notBlank(shot)) << name.toStdString();
    EXPECT_EQ(shot.size(), QSize(screenMetrics().screenWidth, screenMetrics().screenHeight)) << name.toStdString();
    // Beside the gallery's, in the build folder's panel-shots/.
    const QString dir = QString::fromUtf8(AMB_BINARY_DIR) + QStringLiteral("/panel-shots");
    EXPECT_TRUE(QDir().mkpath(dir) && shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")))
        << name.toStdString();
  }

  // The most paints one widget received while the event loop turned at
  // least 30 times and for at least half a second with nothing to do, and
  // that widget's class. A widget that asks for a paint while it paints
  // takes one in nearly every turn; the main window's refresh every 2 s
  // gives each widget one at most.
  struct IdlePaints {
    int most = 0;
    std::string widget;
  };
  static IdlePaints PaintsWhileIdle() {
    struct Counter : QObject {
      // By widget: the paints and the class (the widget may be gone later).
      QHash<QObject*, QPair<int, const char*>> paints;
      bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        QPair<int, const char*>& entry = paints[watched];
        ++entry.first;
        entry.second = watched->metaObject()->className();
        return false;
      }
    } counter;
    qApp->installEventFilter(&counter);
    QElapsedTimer spent;
    spent.start();
    for (int turn = 0; turn < 30 || spent.elapsed() < 500; ++turn) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QTest::qSleep(5);
    }
    qApp->removeEventFilter(&counter);
    IdlePaints result;
    for (auto it = counter.paints.constBegin(); it != counter.paints.constEnd(); ++it) {
      if (it.value().first <= result.most) continue;
      result.most = it.value().first;
      result.widget = it.value().second;
    }
    return result;
  }

  std::unique_ptr<Fennick> program_;
  QString question_;
  QStringList questionButtons_;
};

}  // namespace panel_screens_test
