// The front panel's main screens on the real controller: the main menu, the
// SYSTEM menu with its help page, the device information, network and
// language screens, each saved to panel-shots/.
#include <sys/inotify.h>
#include <unistd.h>

#include <QGridLayout>
#include <QPointer>
#include <QScrollBar>

#include "common/testsupport/test_env.h"
#include "panel/ui/dialogs.h"
#include "panel/ui/languages.h"
#include "panel/ui/tests/screens_fixture.h"

namespace {

using panel_screens_test::PanelScreensTest;

class PanelScreens : public PanelScreensTest {};

const QStringList kMainMenu = {"SYSTEM", "NETWORK", "ALARMS", "SENSORS", "METERING", "OUTLETS"};

// The grid cell (row, column) of each item.
QList<QPair<int, int>> Cells(QWidget* menu) {
  auto* grid = qobject_cast<QGridLayout*>(menu->layout());
  QList<QPair<int, int>> cells;
  if (grid == nullptr) return cells;
  for (int i = 0; i < grid->count(); ++i) {
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(i, &row, &column, &rows, &columns);
    cells.append({row, column});
  }
  return cells;
}

TEST_F(PanelScreens, MainMenuInThreeColumnsOnALandscapeScreen) {
  StartPanel("320x240");
  EXPECT_EQ(Title(), QStringLiteral("MAIN MENU"));
  EXPECT_EQ(ItemTexts(), kMainMenu);
  EXPECT_EQ(Cells(Current()), (QList<QPair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
  EXPECT_EQ(Window()->size(), QSize(320, 240));
  EXPECT_EQ(Window()->pos(), QPoint(0, 0));
  // The LCD controller is set up once, after the window is shown and after
  // the backlight has asked the brightness tool for its level.
  const std::string uid = "uid=" + std::to_string(getuid());
  EXPECT_EQ(Read("/sim-bin.log"), "brightness " + uid + "\nst7775 " + uid + " [-w] [0x22] [0]\n");
  Shot(QStringLiteral("main-menu-320x240"));
}

TEST_F(PanelScreens, MainMenuInTwoColumnsOnAPortraitScreen) {
  StartPanel("240x320");
  EXPECT_EQ(ItemTexts(), kMainMenu);
  EXPECT_EQ(Cells(Current()), (QList<QPair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}));
  Shot(QStringLiteral("main-menu-240x320"));
}

// Without the metering and outlet capabilities their entries are left out
// and leave no gap.
TEST_F(PanelScreens, MainMenuWithoutMeteringAndOutlets) {
  ASSERT_TRUE(amb::testsupport::BuildStandardBoardVariant(root_, "A0 A0 00 10 E6 00 3F 00", "A0 A0 00 10 E6 00 07 00"));
  StartPanel();
  EXPECT_EQ(ItemTexts(), QStringList({"SYSTEM", "NETWORK", "ALARMS", "SENSORS"}));
  EXPECT_EQ(Cells(Current()), (QList<QPair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}}));
  Shot(QStringLiteral("main-menu-0007"));
}

TEST_F(PanelScreens, SystemMenuHelpAndWayBack) {
  StartPanel();
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("SYSTEM")), QStringLiteral("SYSTEM")));
  EXPECT_EQ(ItemTexts(), QStringList({"DEV.INFO", "LANGUAGE", "UPDATE F/W", "SAVE CONFIG", "LOAD CONFIG",
                                      "BRIGHTNESS", "RESET"}));
  Shot(QStringLiteral("system-menu"));
  ASSERT_TRUE(TapUntilTitle(Window()->helpButton(), QStringLiteral("HELP")));
  EXPECT_EQ(PageText(), QStringLiteral("Perform various system-level functions."));
  Shot(QStringLiteral("help"));
  ASSERT_TRUE(TapUntilTitle(Window()->backButton(), QStringLiteral("SYSTEM")));
  // The title goes back like the back area.
  ASSERT_TRUE(TapUntilTitle(Window()->titleItem(), QStringLiteral("MAIN MENU")));
  EXPECT_TRUE(Window()->viewStack().isEmpty());
}

TEST_F(PanelScreens, DeviceInformation) {
  StartPanel();
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("SYSTEM")), QStringLiteral("SYSTEM")));
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("DEV.INFO")), QStringLiteral("Device Info")));
  const QStringList lines = PageText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (const char* label : {"Device:", "Model:", "Serial No:", "H/W version:", "F/W version:", "Capabilities:"})
    EXPECT_TRUE(lines.contains(QLatin1String(label))) << label << "\n" << PageText().toStdString();
  const int firmware = lines.indexOf(QStringLiteral("F/W version:"));
  ASSERT_GE(firmware, 0);
  EXPECT_TRUE(lines.value(firmware + 1).startsWith(QStringLiteral("1.0.17"))) << PageText().toStdString();
  EXPECT_EQ(lines.value(lines.indexOf(QStringLiteral("Capabilities:")) + 1), QStringLiteral("3f"));
  Shot(QStringLiteral("device-info"));
}

// Stored fields are shown as text: markup in them neither breaks the page
// nor takes effect.
TEST_F(PanelScreens, DeviceInformationShowsMarkupAsText) {
  ASSERT_TRUE(amb::testsupport::BuildStandardBoardVariant(root_, "\"QP-3032-16\"", "\"QP<b>3032</b>&16\""));
  StartPanel();
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("SYSTEM")), QStringLiteral("SYSTEM")));
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("DEV.INFO")), QStringLiteral("Device Info")));
  EXPECT_TRUE(PageText().contains(QStringLiteral("QP<b>3032</b>&16"))) << PageText().toStdString();
}

// The developer's line above the network rows: read only with the debug
// hooks on, and then taken as HTML.
class NetworkDebugLine : public PanelScreensTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NetworkDebugLine, ReadOnlyWithTheDebugHooks) {
  const bool hooks = GetParam();
  Write("/mnt/var/fennick_debug.txt", "<b>X</b>\nsecond line\n");
  FennickOptions options;
  options.debugHooks = hooks;
  StartPanel("320x240", options);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, (root_ + "/mnt/var/fennick_debug.txt").c_str(), IN_OPEN), 0);
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("NETWORK")), QStringLiteral("Net Config")));
  char events[256];
  const bool opened = read(watch, events, sizeof events) > 0;
  close(watch);
  EXPECT_EQ(opened, hooks);
  const QStringList lines = PageText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_EQ(lines.value(0) == QLatin1String("X"), hooks) << PageText().toStdString();
  EXPECT_EQ(PageHtml().contains(QStringLiteral("font-weight:600;\">X</span>")), hooks);
  EXPECT_FALSE(PageText().contains(QStringLiteral("second line")));
  EXPECT_FALSE(PageText().contains(QStringLiteral("WiFi")));
  EXPECT_EQ(lines.value(lines.size() - 2), QStringLiteral("Host name:")) << PageText().toStdString();
  Shot(hooks ? QStringLiteral("net-config-debug") : QStringLiteral("net-config"));
}

INSTANTIATE_TEST_SUITE_P(PanelScreens, NetworkDebugLine, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "WithD" : "WithoutD"; });

TEST_F(PanelScreens, FrenchPanelAndItsLanguageScreen) {
  SetLanguage(34);
  StartPanel();
  EXPECT_EQ(Title(), QStringLiteral("MENU"));
  EXPECT_EQ(ItemTexts(), QStringList({"SYSTÈME", "RÉSEAU", "ALARMES", "CAPTEURS", "MESURES", "SORTIES"}));
  Shot(QStringLiteral("main-menu-fr"));
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("SYSTÈME")), QStringLiteral("SYSTÈME")));
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("LANGUE")), QStringLiteral("Langue")));
  QStringList rows;
  for (Clickable* row : Current()->findChildren<Clickable*>()) rows.append(row->text());
  // One row per catalogue in the resource directory's order, English last.
  QStringList expected;
  for (const LanguageEntry* entry : languages())
    expected.append(QCoreApplication::translate("QObject", entry->name));
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(rows.value(2), QStringLiteral("Anglais"));
  EXPECT_TRUE(rows.contains(QStringLiteral("Français")));
  EXPECT_TRUE(rows.contains(QStringLiteral("Allemand")));
  ASSERT_NE(currentLanguage(), nullptr);
  EXPECT_EQ(currentLanguage()->code, QStringLiteral("fr"));
  Shot(QStringLiteral("language-fr"));

  // The ticked row asks nothing.
  const auto rowOf = [&](const QString& text) {
    for (Clickable* row : Current()->findChildren<Clickable*>())
      if (row->text() == text) return row;
    return static_cast<Clickable*>(nullptr);
  };
  AnswerNextQuestion(QStringLiteral("Non"));
  Tap(rowOf(QStringLiteral("Français")));
  QTest::qWait(500);
  EXPECT_TRUE(question_.isEmpty()) << question_.toStdString();
  // No keeps French.
  Tap(rowOf(QStringLiteral("Anglais")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !question_.isEmpty(); }, 10000));
  QTest::qWait(200);
  EXPECT_EQ(Title(), QStringLiteral("Langue"));
  EXPECT_EQ(currentLanguage()->code, QStringLiteral("fr"));

  question_.clear();
  AnswerNextQuestion(QStringLiteral("Oui"));
  ASSERT_TRUE(TapUntilTitle(rowOf(QStringLiteral("Anglais")), QStringLiteral("MAIN MENU")));
  EXPECT_TRUE(question_.contains(QStringLiteral("Changer de langue en Anglais:<br>Merci de confirmer?")))
      << question_.toStdString();
  EXPECT_EQ(ItemTexts(), kMainMenu);
  EXPECT_TRUE(Window()->viewStack().isEmpty());
  EXPECT_EQ(currentLanguage()->code, QStringLiteral("en"));
  // The controller keeps the language.
  EXPECT_TRUE(amb::testsupport::WaitLogLine(root_ + "/var/nvdata/config/global.cfg", "\"Language\": 25", 5))
      << Read("/var/nvdata/config/global.cfg");
}

// Choosing French at the panel: with the board's locales the controller
// takes it and the menus stay French after back; without them the
// controller refuses it, and the panel stays in the controller's language
// instead of showing French until the next tap.
class LanguageChoice : public PanelScreensTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LanguageChoice, FrenchAsTheControllerTakesIt) {
  const bool locales = GetParam();
  if (locales) MakeLocales();
  StartPanel();
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("SYSTEM")), QStringLiteral("SYSTEM")));
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("LANGUAGE")), QStringLiteral("LANGUAGE")));
  Clickable* french = nullptr;
  for (Clickable* row : Current()->findChildren<Clickable*>())
    if (row->text() == QLatin1String("French")) french = row;
  ASSERT_NE(french, nullptr);
  AnswerNextQuestion(QStringLiteral("Yes"));
  const QString home = locales ? QStringLiteral("MENU") : QStringLiteral("MAIN MENU");
  const QString system = locales ? QStringLiteral("SYSTÈME") : QStringLiteral("SYSTEM");
  ASSERT_TRUE(TapUntilTitle(french, home));
  EXPECT_EQ(currentLanguage()->code, locales ? QStringLiteral("fr") : QStringLiteral("en"));
  EXPECT_EQ(Items().value(0)->text(), system);
  // The panel and the controller agree: back on the main menu changes nothing.
  Window()->goBack();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Title(), home);
  EXPECT_EQ(Items().value(0)->text(), system);
  EXPECT_EQ(syncLanguageFromController(), 0);
  Shot(locales ? QStringLiteral("main-menu-chosen-fr") : QStringLiteral("main-menu-fr-refused"));
}

INSTANTIATE_TEST_SUITE_P(PanelScreens, LanguageChoice, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "WithLocales" : "WithoutLocales"; });

// A language set elsewhere reaches the panel on its way back to the root.
TEST_F(PanelScreens, FollowsTheControllersLanguageOnTheWayBack) {
  panel_test::DebugLog log;
  MakeLocales();
  StartPanel();
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("SYSTEM")), QStringLiteral("SYSTEM")));
  const std::string out = amb::testsupport::CommandOutput("AMB_ROOT=" + root_ + " " + panel_test::kAmbBinaryDir +
                                                          "/ambcli system language german 2>&1");
  ASSERT_TRUE(TapUntilTitle(Window()->backButton(), QStringLiteral("HAUPTMENÜ"))) << out;
  EXPECT_EQ(log.CountEnding("System language changed: re-generating main UI"), 1);
  EXPECT_EQ(Items().value(0)->text(), QStringLiteral("SYSTEM"));
  EXPECT_EQ(Items().value(1)->text(), QStringLiteral("NETZWERK"));
  Shot(QStringLiteral("main-menu-de"));
  // Back on the main menu with the language unchanged rebuilds nothing.
  QPointer<View> menu = Current();
  Tap(Window()->backButton());
  QTest::qWait(500);
  EXPECT_EQ(Current(), menu.data());
  EXPECT_EQ(log.CountEnding("System language changed: re-generating main UI"), 1);
}

}  // namespace
