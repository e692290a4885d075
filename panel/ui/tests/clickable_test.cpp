// The touch item: its zones, taps seen only once the finger is lifted, the
// items that report on the press; the panel font and the text fitting.
#include <QSignalSpy>
#include <QTest>

#include "panel/ui/tests/ui_fixture.h"

namespace panel_ui_test {
namespace {

using ClickableTest = UiTest;

// The zones of a 100x40 item with a 20x10 picture and margins 3, 4, 5, by
// picture position (inclusive corners).
TEST_F(ClickableTest, ZonesByPicturePosition) {
  struct Case {
    int position;
    QRect pixmap;
    QRect text;
  } cases[] = {
      {0, QRect(3, 15, 20, 10), QRect(QPoint(27, 0), QPoint(94, 39))},
      {1, QRect(77, 15, 20, 10), QRect(QPoint(5, 0), QPoint(72, 39))},
      {2, QRect(40, 3, 20, 10), QRect(QPoint(0, 17), QPoint(99, 34))},
      {3, QRect(40, 27, 20, 10), QRect(QPoint(0, 5), QPoint(99, 22))},
      {7, QRect(0, 0, 20, 10), QRect()},
  };
  for (const Case& c : cases) {
    Clickable item(QStringLiteral("Item"), panelFont(0), 0, QPixmap(), c.position);
    item.setIconSize(20, 10);
    item.setMargins(3, 4, 5);
    item.resize(100, 40);
    EXPECT_EQ(item.pixmapRect(), c.pixmap) << c.position;
    EXPECT_EQ(item.textRect(), c.text) << c.position;
  }
  // A picture's own size counts without an icon size; a null one leaves no zone.
  Clickable pictured(QPixmap(12, 8), 0);
  pictured.resize(100, 40);
  EXPECT_EQ(pictured.pixmapRect(), QRect(0, 16, 12, 8));
  Clickable plain(QStringLiteral("Text"), panelFont(0), 1, QPixmap(), 0);
  plain.resize(100, 40);
  EXPECT_TRUE(plain.pixmapRect().isEmpty());
  EXPECT_EQ(plain.textRect(), QRect(QPoint(0, 0), QPoint(99, 39)));
}

// Each press gives one tap, after the lift and not before (a finger held
// for 1 s included), in the zone of the press: a press on the picture's
// edge pixel is a picture press. The null picture with an icon size keeps
// its zone.
TEST_F(ClickableTest, TapsAreReportedOnceAfterTheLift) {
  Clickable item(QStringLiteral("Item"), panelFont(0), 0, QPixmap(), 0);
  item.setIconSize(16, 16);
  item.setFixedSize(200, 30);
  item.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&item));
  QSignalSpy pictures(&item, &Clickable::clickedPixmap);
  QSignalSpy texts(&item, &Clickable::clickedText);
  QSignalSpy clicks(&item, &Clickable::clicked);
  QStringList order;
  QObject::connect(&item, &Clickable::clickedPixmap, [&] { order << QStringLiteral("pixmap"); });
  QObject::connect(&item, &Clickable::clickedText, [&] { order << QStringLiteral("text"); });
  QObject::connect(&item, &Clickable::clicked, [&] { order << QStringLiteral("clicked"); });

  QTest::mousePress(&item, Qt::LeftButton, Qt::NoModifier, QPoint(15, 22));  // the zone's last pixel
  QTest::qWait(1000);
  EXPECT_EQ(clicks.count(), 0);
  QTest::mouseRelease(&item, Qt::LeftButton, Qt::NoModifier, QPoint(15, 22));
  EXPECT_TRUE(clicks.wait(10000));
  QTest::qWait(200);
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(pictures.count(), 1);
  EXPECT_EQ(order, QStringList({QStringLiteral("pixmap"), QStringLiteral("clicked")}));
  EXPECT_EQ(clicks.at(0).at(0).value<Clickable*>(), &item);

  QTest::mousePress(&item, Qt::LeftButton, Qt::NoModifier, QPoint(16, 22));
  QTest::mouseRelease(&item, Qt::LeftButton, Qt::NoModifier, QPoint(16, 22));
  EXPECT_TRUE(texts.wait(10000));
  QTest::qWait(200);
  EXPECT_EQ(clicks.count(), 2);
  EXPECT_EQ(texts.count(), 1);
}

// Without both highlights the tap is reported on the press itself.
TEST_F(ClickableTest, ItemWithoutHighlightsReportsOnThePress) {
  Clickable title(QStringLiteral("TITLE"), panelFont(27), 1, QPixmap(), 0);
  title.setHighlightStyle(false, false);
  title.setFixedSize(200, 30);
  title.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&title));
  QSignalSpy clicks(&title, &Clickable::clicked);
  QTest::mousePress(&title, Qt::LeftButton, Qt::NoModifier, QPoint(100, 15));
  EXPECT_EQ(clicks.count(), 1);
  QTest::mouseRelease(&title, Qt::LeftButton, Qt::NoModifier, QPoint(100, 15));
  QTest::qWait(200);
  EXPECT_EQ(clicks.count(), 1);
}

// Panel fonts by code, in both orientations.
TEST_F(ClickableTest, PanelFontsByCodeAndOrientation) {
  struct Case {
    const char* screen;
    int code;
    int weight;
    int stretch;
    int points;
  } cases[] = {
      {"240x320", 27, 75, 63, 22}, {"240x320", 35, 50, 93, 18}, {"320x240", 35, 50, 108, 18},
      {"320x240", 27, 75, 73, 22}, {"320x240", 0, 50, 87, 18},  {"240x320", 0, 50, 75, 18},
      {"320x240", 1, 50, 87, 10},  {"320x240", 2, 50, 87, 14},  {"320x240", 3, 50, 87, 22},
      {"320x240", 4, 50, 87, 26},  {"320x240", 11, 75, 87, 22}, {"320x240", 51, 50, 73, 18},
  };
  for (const Case& c : cases) {
    EnsureApp(c.screen);
    const QFont font = panelFont(c.code);
    EXPECT_EQ(font.weight(), c.weight) << c.screen << " " << c.code;
    EXPECT_EQ(font.stretch(), c.stretch) << c.screen << " " << c.code;
    EXPECT_EQ(font.pointSize(), c.points) << c.screen << " " << c.code;
    EXPECT_EQ(font.styleStrategy() & QFont::ForceOutline, QFont::ForceOutline);
  }
  // At the device's 72 dpi a point is a pixel.
  EXPECT_EQ(QFontInfo(panelFont(27)).pixelSize(), 22);
}

// The text fitting: a head, "..", the last 2 characters; short texts stay.
TEST_F(ClickableTest, TextFittingSteps) {
  const QFont font = panelFont(3);
  const QFontMetrics metrics(font);
  const QString twenty = QStringLiteral("ABCDEFGHIJKLMNOPQRST");
  const QString first = twenty.left(15) + QStringLiteral("..ST");
  // Too wide by a little: the first step fits.
  EXPECT_EQ(elideText(twenty, font, metrics.horizontalAdvance(first)), first);
  EXPECT_EQ(elideText(twenty, font, metrics.horizontalAdvance(twenty)), twenty);
  EXPECT_EQ(elideText(QStringLiteral("ABCDEFGH"), font, 1), QStringLiteral("ABCDEFGH"));
  // Nothing fits: the steps end at length - 19 characters of head, or
  // when the text is no longer than i + 3.
  const QString thirty = twenty + QStringLiteral("0123456789");
  EXPECT_EQ(elideText(thirty, font, 1), thirty.left(11) + QStringLiteral("..89"));
  EXPECT_EQ(elideText(QStringLiteral("ABCDEFGHIJ"), font, 1), QStringLiteral("ABCD..IJ"));
  EXPECT_EQ(elideText(QStringLiteral("ABCDEFGHI"), font, 1), QStringLiteral("ABCD..HI"));
}

// What an item draws: a text longer than the steps can fit (a user's long
// outlet name) keeps its ".." and its end inside the text zone, shortened
// further, and the row looks as if given that fitted text.
TEST_F(ClickableTest, LongTextsAreFittedInsideTheTextZone) {
  const QFont font = panelFont(3);
  const QFontMetrics metrics(font);
  const QString name = QStringLiteral("Rack 4 top-of-rack switch, primary feed (spare)");
  const QString fitted = fitText(name, font, 250);
  EXPECT_LE(metrics.horizontalAdvance(fitted), 250) << fitted.toStdString();
  EXPECT_GT(metrics.horizontalAdvance(elideText(name, font, 250)), 250);
  EXPECT_TRUE(fitted.startsWith(name.left(fitted.size() - 4)) && fitted.endsWith(QStringLiteral("..e)")))
      << fitted.toStdString();
  // One character more of the head would not fit.
  EXPECT_GT(metrics.horizontalAdvance(name.left(fitted.size() - 3) + QStringLiteral("..e)")), 250);
  // What the steps fit, and short texts, stay as the steps leave them.
  const QString twenty = QStringLiteral("ABCDEFGHIJKLMNOPQRST");
  const int firstStep = metrics.horizontalAdvance(twenty.left(15) + QStringLiteral("..ST"));
  EXPECT_EQ(fitText(twenty, font, firstStep), elideText(twenty, font, firstStep));
  EXPECT_EQ(fitText(QStringLiteral("ABCDEFGH"), font, 1), QStringLiteral("ABCDEFGH"));
  // Nothing fits: one character of head is the least.
  EXPECT_EQ(fitText(twenty, font, 1), QStringLiteral("A..ST"));

  // The outlet row's layout: the drawn row equals one given the fitted text.
  QPixmap icon(31, 31);
  icon.fill(Qt::blue);
  const auto row = [&](const QString& text) {
    Clickable item(text, font, 0, icon, Clickable::PixmapRight);
    item.setIconSize(31, 31);
    item.resize(320, 31);
    return item.grab().toImage();
  };
  Clickable probe(name, font, 0, icon, Clickable::PixmapRight);
  probe.setIconSize(31, 31);
  probe.resize(320, 31);
  const QString drawn = fitText(name, font, probe.textRect().width());
  ASSERT_NE(drawn, elideText(name, font, probe.textRect().width()));
  EXPECT_EQ(row(name), row(drawn));
}

}  // namespace
}  // namespace panel_ui_test
