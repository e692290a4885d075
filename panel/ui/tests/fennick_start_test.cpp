// The program fennick as a user starts it (a child process on the
// simulated board's root), its options, and the main window's view stack.
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <chrono>
#include <iostream>
#include <memory>

#include "common/testsupport/test_env.h"
#include "sim/sim_board.h"
#include "panel/ui/tests/screens_fixture.h"

namespace {

using panel_screens_test::FennickChild;
using panel_screens_test::PanelScreensTest;

class FennickProgram : public PanelScreensTest {
 protected:
  void SetUp() override {
    PanelScreensTest::SetUp();
    panel_ui_test::EnsureApp();
  }
};

// Start failures print one line and end with -1.
TEST_F(FennickProgram, UnknownLanguageEndsTheStart) {
  SetLanguage(1);
  StartAmbc();
  FennickChild fennick(root_, {});
  EXPECT_EQ(fennick.Wait(), 255);
  EXPECT_EQ(fennick.Errors().toStdString(), "ERROR: unable to initialize languages!\n");
}

TEST_F(FennickProgram, MissingSystemFruEndsTheStart) {
  // No system FRU file, and the EEPROMs the controller would read instead fail.
  nlohmann::json board =
      nlohmann::json::parse(amb::testsupport::ReadFile(std::string(AMB_SOURCE_DIR) + "/sim/boards/pdu.json"));
  for (nlohmann::json& device : board["i2c"])
    if (device.value("type", "") == "eeprom") device["fault"] = 5;
  std::string error;
  ASSERT_TRUE(amb::sim::BuildBoard(root_, board, &error)) << error;
  ASSERT_EQ(std::remove((root_ + "/var/nvdata/system_fru_info").c_str()), 0);
  StartAmbc();
  FennickChild fennick(root_, {});
  EXPECT_EQ(fennick.Wait(), 255);
  EXPECT_EQ(fennick.Errors().toStdString(), "ERROR: unable to read capability flags!\n");
}

// Started before the controller, the program waits for it and builds
// nothing meanwhile; then the main menu appears.
TEST_F(FennickProgram, WaitsForTheController) {
  const std::string uid = "uid=" + std::to_string(getuid());
  // A brightness tool that records its call at once: the program waits 2 s
  // for it, which the board's stand-in (a script running three programs
  // first) may exceed on a busy machine.
  const std::string brightness = root_ + "/sim-bin/brightness";
  std::filesystem::remove(brightness);
  Write("/sim-bin/brightness", "#!/bin/sh\necho 'brightness " + uid + "' >> '" + root_ + "/sim-bin.log'\n");
  chmod(brightness.c_str(), 0755);
  FennickChild fennick(root_, {QStringLiteral("-v")});
  const QByteArray retry = "HPI[\"main\"]: unable to connect to AMB app, will try again in a bit...";
  ASSERT_TRUE(fennick.WaitFor(retry, 1, 120)) << fennick.Errors().toStdString();
  EXPECT_FALSE(fennick.Errors().contains("Available font families:"));
  StartAmbc();
  ASSERT_TRUE(fennick.WaitFor("in setupView: \"MAIN MENU\"", 1, 180)) << fennick.Errors().toStdString();
  // The controller was asked again meanwhile; the failure is logged once.
  EXPECT_EQ(fennick.Errors().count(retry), 1);
  EXPECT_EQ(fennick.Errors().count("cannot open connection to Ambrel Controller!"), 1);
  EXPECT_TRUE(fennick.Errors().contains("Available font families:"));
  const std::string tool = "st7775 " + uid + " [-w] [0x22] [0]";
  ASSERT_TRUE(amb::testsupport::WaitLogLine(root_ + "/sim-bin.log", tool, 120));
  // The backlight has asked the brightness tool for its level first.
  EXPECT_EQ(Read("/sim-bin.log"), "brightness " + uid + "\n" + tool + "\n");
}

// After kill -9 of the controller and its start again, the panel that lost
// it ends itself, the board's process supervision starts it again (this
// test does, as run-sim.sh does), and it has the controller's data (the
// first synchronisation done, the main menu shown) within 10 s of the
// controller serving.
TEST_F(FennickProgram, IsBackWithinTenSecondsOfARestartedController) {
  constexpr auto kBack = std::chrono::seconds(10);
  const QByteArray synchronised = "waiting for event...";
  const QByteArray menu = "in setupView: \"MAIN MENU\"";
  StartAmbc();
  auto fennick = std::make_unique<FennickChild>(root_, QStringList{QStringLiteral("-v")});
  ASSERT_TRUE(fennick->WaitFor(synchronised, 1, 180)) << fennick->Errors().toStdString();
  ASSERT_TRUE(fennick->WaitFor(menu, 1, 180)) << fennick->Errors().toStdString();

  KillAmbc();
  ambc_ = amb::testsupport::SpawnAmbc(root_, root_ + "/ambc.log", {"-v", "15"});
  ASSERT_GT(ambc_, 0);
  using Clock = std::chrono::steady_clock;
  Clock::time_point serving{};
  int starts = 0;
  bool back = false;
  const auto deadline = Clock::now() + std::chrono::seconds(180);
  while (!back && Clock::now() < deadline) {
    if (serving == Clock::time_point{} &&
        amb::testsupport::WaitServing(root_ + "/tmp/AmbrelController", "", "", 0)) {
      serving = Clock::now();
    }
    if (fennick->Wait(0) != -1 || fennick->Signalled()) {
      fennick = std::make_unique<FennickChild>(root_, QStringList{QStringLiteral("-v")});
      ++starts;
    }
    back = starts > 0 && fennick->WaitFor(synchronised, 1, 0) && fennick->WaitFor(menu, 1, 0);
    if (!back) QTest::qWait(50);
  }
  ASSERT_TRUE(back) << fennick->Errors().toStdString();
  ASSERT_NE(serving, Clock::time_point{});
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - serving);
  std::cout << "[ measure  ] the panel was back " << took.count() << " ms after the controller served again\n";
  EXPECT_LT(took, kBack) << fennick->Errors().toStdString();
}

TEST(FennickOptions, Table) {
  struct Case {
    QStringList args;
    bool verbose, profile, debugHooks;
    MeteringCounts counts;
    const char* errors;
  } cases[] = {
      {{"fennick"}, false, false, false, {}, ""},
      {{"/usr/bin/fennick", "-v", "-p", "-x", "-d"}, true, true, true, {}, ""},
      {{"fennick", "-P", "1:3:2:4"}, false, false, false, {1, 3, 6, 24}, ""},
      {{"fennick", "-P", "2:x:1:1:9", "-v"}, true, false, false, {2, 0, 0, 0}, ""},
      // The value is taken even when it looks like an option.
      {{"fennick", "-P", "-v"}, false, false, false, {}, "fennick: ignoring option -P\n"},
      {{"fennick", "-P", "1:3:2"}, false, false, false, {}, "fennick: ignoring option -P\n"},
      {{"fennick", "-v", "-P"}, true, false, false, {}, "fennick: ignoring option -P\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
    const MeteringCounts before = meteringCounts();
    ::testing::internal::CaptureStderr();
    const FennickOptions options = parseFennickOptions(c.args);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.errors);
    EXPECT_EQ(options.verbose, c.verbose);
    EXPECT_EQ(options.profile, c.profile);
    EXPECT_EQ(options.debugHooks, c.debugHooks);
    // An ignored -P leaves the counts as they were.
    const MeteringCounts& want = *c.errors != 0 ? before : c.counts;
    if (c.counts.plugCount != 0 || *c.errors != 0) {
      EXPECT_EQ(meteringCounts().plugCount, want.plugCount);
      EXPECT_EQ(meteringCounts().phasesPerPlug, want.phasesPerPlug);
      EXPECT_EQ(meteringCounts().branchCount, want.branchCount);
      EXPECT_EQ(meteringCounts().outletCount, want.outletCount);
    }
  }
}

// A view of `rows` rows 30 pixels high, titled `title`.
View* TallView(const char* title, int rows) {
  auto* view = new View;
  view->setWindowTitle(QLatin1String(title));
  auto* layout = new QVBoxLayout(view);
  for (int i = 0; i < rows; ++i) {
    auto* row = new QWidget;
    row->setFixedHeight(30);
    layout->addWidget(row);
  }
  return view;
}

class ViewStack : public PanelScreensTest {};

// Back uncovers a view at its scroll position and deletes the one above;
// replace keeps the position stored at the last push, not the live one.
TEST_F(ViewStack, BackRestoresTheScrollPositionAndReplaceKeepsTheStoredOne) {
  StartPanel();
  MainUI* window = Window();
  QScrollBar* bar = window->scrollArea()->verticalScrollBar();
  View* a = TallView("A", 30);
  window->push(a);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() >= 120; }, 10000));  // laid out
  bar->setValue(120);
  QPointer<View> b = TallView("B", 30);
  window->push(b);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(window->viewStack().size(), 2);
  window->goBack();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(b.isNull());
  EXPECT_EQ(window->currentView(), a);
  EXPECT_EQ(bar->value(), 120);
  EXPECT_EQ(Title(), QStringLiteral("A"));

  bar->setValue(200);
  QPointer<View> old = a;
  View* replacement = TallView("A2", 30);
  emit a->replace(replacement);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(old.isNull());
  EXPECT_EQ(bar->value(), 120);
  EXPECT_EQ(Title(), QStringLiteral("A2"));
  // A view without help shows no help picture, and its blank area does nothing.
  window->showHelp();
  EXPECT_EQ(window->currentView(), replacement);
}

// A covered view that sends the operator home still reaches the window.
TEST_F(ViewStack, CoveredViewGoesHome) {
  StartPanel();
  MainUI* window = Window();
  View* below = TallView("below", 2);
  window->push(below);
  window->push(TallView("above", 2));
  emit below->home();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window->viewStack().isEmpty());
  EXPECT_EQ(Title(), QStringLiteral("MAIN MENU"));
}

}  // namespace
