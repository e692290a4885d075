// The dialog family: the boxes' texts, buttons, flags and placement on the
// device's screen, the pages, and the gallery's screenshots of them.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QLabel>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include "panel/ui/tests/ui_fixture.h"

namespace panel_ui_test {
namespace {

using DialogsTest = UiTest;

QStringList ButtonTexts(const QMessageBox& box) {
  QStringList texts;
  for (QAbstractButton* b : box.buttons()) texts.append(b->text());
  return texts;
}

TEST_F(DialogsTest, BoxesTextsButtonsAndFlags) {
  AreYouSureDialog sure(QStringLiteral("Reset Device"));
  EXPECT_EQ(sure.text(), QStringLiteral("<big><p align=\"center\">Reset Device:<br>Are you sure?</p></big>"));
  EXPECT_EQ(ButtonTexts(sure), QStringList({QStringLiteral("Yes"), QStringLiteral("No")}));
  EXPECT_EQ(static_cast<QAbstractButton*>(sure.defaultButton()), sure.button(QMessageBox::No));
  EXPECT_EQ(static_cast<int>(sure.windowFlags()), 0x02041801);
  AreYouSureDialog bare{QString()};
  EXPECT_EQ(bare.text(), QStringLiteral("<big><p align=\"center\">Are you sure?</p></big>"));

  ErrorDialog error(QStringLiteral("Media not found"), false);
  EXPECT_EQ(error.windowTitle(), QStringLiteral("Error"));
  EXPECT_EQ(error.icon(), QMessageBox::Warning);
  EXPECT_EQ(ButtonTexts(error), QStringList({QStringLiteral("OK")}));
  EXPECT_EQ(static_cast<int>(error.windowFlags()), 0x02040801);
  EXPECT_EQ(error.windowModality(), Qt::ApplicationModal);

  MomentaryDialog momentary(QStringLiteral("Reset"), QStringLiteral("Rebooting..."), false);
  EXPECT_EQ(momentary.text(), QStringLiteral("<big><p align='center'>Rebooting...</p></big>"));
  EXPECT_TRUE(momentary.buttons().isEmpty());
  EXPECT_EQ(momentary.icon(), QMessageBox::Information);
  EXPECT_TRUE(momentary.isVisible());

  ProgressDialog progress(QStringLiteral("Writing"), 10, false);
  EXPECT_TRUE(progress.findChildren<QPushButton*>().isEmpty());
  EXPECT_EQ(progress.maximum(), 10);
  EXPECT_EQ(static_cast<int>(progress.windowFlags()), 0x02040801);
}

// Centred on the 320x240 screen; a full-width box starts at x = 0 as wide
// as the screen; a box too tall starts at y = 0, one too wide (a question)
// is made as wide as the screen.
TEST_F(DialogsTest, BoxesArePlacedOnTheScreen) {
  const auto centred = [](const QWidget& box) {
    return box.x() == 320 / 2 - box.width() / 2 && box.y() == 240 / 2 - box.height() / 2;
  };
  MomentaryDialog middle(QStringLiteral("Retrieving data"), QStringLiteral("Retrieving data..."), false);
  EXPECT_TRUE(centred(middle)) << middle.x() << "," << middle.y() << " " << middle.width() << "x" << middle.height();
  MomentaryDialog full(QStringLiteral("Retrieving data"), QStringLiteral("Retrieving data..."), true);
  EXPECT_EQ(full.x(), 0);
  EXPECT_EQ(full.width(), 320);
  ErrorDialog error(QStringLiteral("Media not found"), false);
  EXPECT_TRUE(centred(error));
  ProgressDialog progress(QStringLiteral("Writing"), 10, true);
  EXPECT_EQ(progress.x(), 0);
  EXPECT_EQ(progress.width(), 320);

  QString tall = QStringLiteral("line");
  for (int i = 0; i < 30; ++i) tall += QStringLiteral("<br>line");
  ErrorDialog high(tall, false);
  ASSERT_GT(high.height(), 240);
  EXPECT_EQ(high.y(), 0);

  YesNoDialog wide(QString(200, QLatin1Char('W')));
  EXPECT_EQ(wide.x(), 0);
  EXPECT_EQ(wide.width(), 320);
  YesNoDialog narrow(QStringLiteral("Reset"));
  EXPECT_TRUE(centred(narrow));
}

// A refreshed information page keeps the reader's place.
TEST_F(DialogsTest, InfoPageKeepsItsPlaceWhenRefreshed) {
  QString html;
  for (int i = 1; i <= 60; ++i) html += QStringLiteral("<p>Row %1</p>").arg(i);
  InfoDialog page(QStringLiteral("Info"), html);
  page.setFixedSize(screenMetrics().viewWidth, screenMetrics().viewHeight);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  QScrollBar* bar = page.findChild<QTextEdit*>()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum() / 2);
  const int place = bar->value();
  page.setHtml(html + QStringLiteral("<p>More</p>"));
  EXPECT_EQ(bar->value(), place);
  EXPECT_FALSE(page.isScrollable());

  InfoDialog shortPage(QStringLiteral("Info"), QStringLiteral("<p>One</p>"));
  shortPage.setFixedSize(screenMetrics().viewWidth, screenMetrics().viewHeight);
  shortPage.show();
  shortPage.setHtml(QStringLiteral("<p>Two</p>"));
  EXPECT_EQ(shortPage.findChild<QTextEdit*>()->verticalScrollBar()->value(), 0);
}

// A page that counts its refreshes.
class CountingView : public View {
 public:
  explicit CountingView(const QString& title) { setWindowTitle(title); }
  void refresh() override { ++refreshes; }
  int refreshes = 0;
};

// Three tabs across a 320-pixel view area are 104 pixels wide each; a
// refresh reaches the current page only.
TEST_F(DialogsTest, TabPageSharesTheWidthAndRefreshesTheCurrentPage) {
  auto* info = new CountingView(QStringLiteral("Info"));
  auto* thresholds = new CountingView(QStringLiteral("Thr."));
  auto* hysteresis = new CountingView(QStringLiteral("Hyst."));
  TabDialog tabs(QStringLiteral("Sensor Info"), {info, thresholds, hysteresis});
  EXPECT_TRUE(tabs.tabWidget()->styleSheet().contains(QStringLiteral("width: 104px;")));
  EXPECT_EQ(tabs.size(), QSize(320, 209));
  EXPECT_EQ(tabs.whatsThis(), QStringLiteral("Select a tab to view detailed info."));
  EXPECT_EQ(tabs.tabWidget()->tabText(1), QStringLiteral("Thr."));
  tabs.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
  EXPECT_EQ(tabs.tabWidget()->tabBar()->tabRect(0).width(), tabs.tabWidget()->tabBar()->tabRect(2).width());
  tabs.tabWidget()->setCurrentIndex(1);
  tabs.refresh();
  EXPECT_EQ(info->refreshes, 0);
  EXPECT_EQ(thresholds->refreshes, 1);
  EXPECT_EQ(hysteresis->refreshes, 0);
}

// processEventsFor keeps events flowing for the time asked.
TEST_F(DialogsTest, ProcessEventsForKeepsTheInterfaceTurning) {
  QElapsedTimer took;
  took.start();
  bool fired = false;
  QTimer::singleShot(50, [&] { fired = true; });
  processEventsFor(300);
  EXPECT_TRUE(fired);
  EXPECT_GE(took.elapsed(), 300);
}

// The gallery's pieces on the device's screen, with their screenshots.
TEST(GalleryTest, BoxesAndPagesOnTheDevicesScreen) {
  int status = -1;
  QString out = Gallery({QStringLiteral("areyousure"), QStringLiteral("Reset Device")}, &status);
  ASSERT_EQ(status, 0) << out.toStdString();
  EXPECT_EQ(Field(out, QStringLiteral("text")),
            QStringLiteral("<big><p align=\"center\">Reset Device:<br>Are you sure?</p></big>"));
  EXPECT_EQ(Field(out, QStringLiteral("buttons")), QStringLiteral("Yes, No"));
  EXPECT_TRUE(gallery::notBlank(QImage(Field(out, QStringLiteral("shot")))));
  // Placed as the question of its text, then grown by the added line from
  // the same top-left corner: on the screen, about its middle.
  const QString question = Gallery({QStringLiteral("yesno"), QStringLiteral("Reset Device")}, &status);
  const QStringList placed = Field(question, QStringLiteral("geometry")).split(QRegularExpression(QStringLiteral("[, x]")));
  const QStringList grown = Field(out, QStringLiteral("geometry")).split(QRegularExpression(QStringLiteral("[, x]")));
  ASSERT_EQ(placed.size(), 4);
  ASSERT_EQ(grown.size(), 4);
  EXPECT_EQ(placed[0].toInt(), 160 - placed[2].toInt() / 2);
  EXPECT_EQ(placed[1].toInt(), 120 - placed[3].toInt() / 2);
  EXPECT_EQ(grown[1], placed[1]);
  EXPECT_LE(grown[0].toInt() + grown[2].toInt(), 320);
  EXPECT_LE(grown[1].toInt() + grown[3].toInt(), 240);

  out = Gallery({QStringLiteral("--lang"), QStringLiteral("fr"), QStringLiteral("areyousure"), QStringLiteral("Reset Device")},
                &status);
  ASSERT_EQ(status, 0) << out.toStdString();
  EXPECT_EQ(Field(out, QStringLiteral("text")),
            QStringLiteral("<big><p align=\"center\">Réinitialisation de l’appareil:<br>Merci de confirmer?</p></big>"));
  EXPECT_EQ(Field(out, QStringLiteral("buttons")), QStringLiteral("Oui, Non"));

  out = Gallery({QStringLiteral("error"), QStringLiteral("Media not found")}, &status);
  ASSERT_EQ(status, 0) << out.toStdString();
  EXPECT_EQ(Field(out, QStringLiteral("title")), QStringLiteral("Error"));
  EXPECT_EQ(Field(out, QStringLiteral("buttons")), QStringLiteral("OK"));

  out = Gallery({QStringLiteral("tabs")}, &status);
  ASSERT_EQ(status, 0) << out.toStdString();
  EXPECT_TRUE(Field(out, QStringLiteral("tab style sheet")).contains(QStringLiteral("width: 104px;")));
  const QImage tabs(Field(out, QStringLiteral("shot")));
  ASSERT_EQ(tabs.size(), QSize(320, 240));
  // The selected tab (the first) bright red, the others dark red, below the title bar.
  EXPECT_EQ(tabs.pixelColor(8, 34), QColor(QStringLiteral("#DB2230")));
  EXPECT_EQ(tabs.pixelColor(114, 34), QColor(QStringLiteral("#921620")));
  EXPECT_EQ(tabs.pixelColor(220, 34), QColor(QStringLiteral("#921620")));

  out = Gallery({QStringLiteral("stylesheet")}, &status);
  ASSERT_EQ(status, 0);
  EXPECT_FALSE(out.contains(QStringLiteral("_COLOR")));
  EXPECT_TRUE(out.contains(QStringLiteral("QDialog {\n    background-color: #FFFFFF;\n    color: #000000;\n}")));

  out = Gallery({QStringLiteral("font"), QStringLiteral("27"), QStringLiteral("35")}, &status, "240x320");
  EXPECT_TRUE(out.contains(QStringLiteral("code 27: weight 75 stretch 63 points 22 pixels 22"))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("code 35: weight 50 stretch 93 points 18 pixels 18"))) << out.toStdString();

  out = Gallery({QStringLiteral("list")}, &status);
  ASSERT_EQ(status, 0) << out.toStdString();
  EXPECT_TRUE(gallery::notBlank(QImage(Field(out, QStringLiteral("shot")))));
}

// On a desktop's display (a private Xvfb, as run-sim's VNC view uses) the
// platform's theme would give the boxes' buttons pictures, drawn over their
// texts by the narrow buttons of the style sheet: they have none there
// either.
TEST(GalleryTest, BoxButtonsWithoutPicturesOnADisplay) {
  if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) GTEST_SKIP() << "no Xvfb";
  QProcess xvfb;
  xvfb.setProcessChannelMode(QProcess::SeparateChannels);
  // The server picks a free display and prints its number.
  xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                      QStringLiteral("0"), QStringLiteral("320x240x24"), QStringLiteral("-nolisten"),
                                      QStringLiteral("tcp")});
  ASSERT_TRUE(xvfb.waitForStarted());
  QByteArray number;
  for (int i = 0; i < 600 && !number.contains('\n') && xvfb.state() == QProcess::Running; ++i) {
    xvfb.waitForReadyRead(100);
    number += xvfb.readAllStandardOutput();
  }
  ASSERT_TRUE(number.contains('\n')) << xvfb.readAllStandardError().toStdString();
  const QString display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
  for (const QStringList& piece : {QStringList{QStringLiteral("areyousure"), QStringLiteral("Reset Device")},
                                   QStringList{QStringLiteral("error"), QStringLiteral("Media not found")}}) {
    int status = -1;
    const QString out = Gallery(piece, &status, "320x240", display);
    ASSERT_EQ(status, 0) << out.toStdString();
    EXPECT_FALSE(Field(out, QStringLiteral("buttons")).isEmpty()) << out.toStdString();
    EXPECT_EQ(Field(out, QStringLiteral("button pictures")), QStringLiteral("0")) << out.toStdString();
  }
  // Ended as a server is: asked first, killed only when it does not go.
  xvfb.terminate();
  if (!xvfb.waitForFinished(5000)) {
    xvfb.kill();
    xvfb.waitForFinished();
  }
}

}  // namespace
}  // namespace panel_ui_test
