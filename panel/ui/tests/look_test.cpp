// The embedded look: the screen metrics and the pictures, the filled style
// sheet, and the catalogues against the texts the sources translate.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

#include "panel/ui/panel_style.h"
#include "panel/ui/tests/ui_fixture.h"

namespace panel_ui_test {
namespace {

// The expected heights are the screen height less 31 pixels: 240 gives 209, 320 gives 289.
// Orientation compares the width with that view height, not with the screen height, and equality
// counts as portrait. The last two cases sit on the edge: 240x271 leaves a 240x240 view, so
// portrait, while 240x270 leaves 240x239, so landscape although the screen itself is taller than
// wide.
TEST(ScreenMetricsTest, ViewAreaAndOrientation) {
  struct Case {
    QSize screen;
    int viewHeight;
    bool landscape;
  } cases[] = {{{320, 240}, 209, true}, {{240, 320}, 289, false}, {{240, 271}, 240, false}, {{240, 270}, 239, true}};
  for (const Case& c : cases) {
    const ScreenMetrics m = metricsFor(c.screen);
    EXPECT_EQ(m.screenWidth, c.screen.width());
    EXPECT_EQ(m.viewWidth, c.screen.width());
    EXPECT_EQ(m.viewHeight, c.viewHeight) << c.screen.width() << "x" << c.screen.height();
    EXPECT_EQ(m.landscape, c.landscape) << c.screen.width() << "x" << c.screen.height();
  }
}

using LookTest = UiTest;

// A missing or unreadable picture gives an invalid size, which equals none of the expected ones,
// so absence fails the size checks too.
QSize PictureSize(const QString& name) { return QImageReader(QStringLiteral(":/Images/") + name).size(); }

// A file that cannot be opened gives an empty array, so two missing pictures compare as equal.
QByteArray PictureBytes(const QString& name) {
  QFile file(QStringLiteral(":/Images/") + name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// FENNICK_SCREEN names the screen; without it (or with a malformed value)
// the primary screen counts (the headless platform's 800x600).
TEST_F(LookTest, ScreenSizeFromTheEnvironmentOrThePrimaryScreen) {
  EXPECT_EQ(defaultScreenSize(), QSize(320, 240));
  // One malformed part rejects the whole value: "320x" must not keep its 320, and "320x240x1" must
  // not pass on its first two numbers. The separator is a lower-case x only.
  for (const char* bad : {"", "320", "320x", "x240", "0x240", "320x240x1", "-320x240", "320X240"}) {
    setenv("FENNICK_SCREEN", bad, 1);
    EXPECT_EQ(defaultScreenSize(), QSize(800, 600)) << bad;
  }
  setenv("FENNICK_SCREEN", "240x320", 1);
  // The metrics are computed again from the changed variable before they are read: 320 - 31 = 289,
  // and 240 is less than that, hence portrait.
  initScreenMetrics();
  EXPECT_EQ(screenMetrics().viewHeight, 289);
  EXPECT_FALSE(screenMetrics().landscape);
}

// Every picture of the table, at its size (read from its header: decoding
// the large ones would start Qt's conversion threads); the lookup goes
// through the picture cache, and an unknown name is a null picture.
TEST_F(LookTest, PicturesExistAtTheirSizesAndAreCached) {
  // In the first table `names` is a space-separated list, and each name stands for two files, the
  // plain one and its _dark twin. In the second it is one complete file name.
  struct Size {
    const char* names;
    int width;
    int height;
  } sizes[] = {
      {"settings network alarms sensors monitoring outlets", 50, 50},
      {"back help expand close", 30, 30},
      {"arrow_up arrow_down", 62, 50},
      {"plug", 220, 220},
  };
  int pictures = 0;
  for (const Size& s : sizes) {
    for (const QString& name : QString::fromLatin1(s.names).split(QLatin1Char(' '))) {
      for (const QString& file : {name + QStringLiteral(".png"), name + QStringLiteral("_dark.png")}) {
        EXPECT_EQ(PictureSize(file), QSize(s.width, s.height)) << file.toStdString();
        ++pictures;
      }
    }
  }
  const Size single[] = {{"outlet_on.png", 310, 310}, {"outlet_off.png", 310, 310}, {"outlet_fault.png", 310, 310},
                         {"tick.png", 84, 84},         {"back2.png", 138, 138},      {"construction.png", 215, 141}};
  for (const Size& s : single) {
    EXPECT_EQ(PictureSize(QString::fromLatin1(s.names)), QSize(s.width, s.height)) << s.names;
    ++pictures;
  }
  // 6 + 4 + 2 + 1 = 13 names with two files each make 26, and the 6 single pictures bring it to
  // 32.
  EXPECT_EQ(pictures, 32);
  // The directory must hold as many files as the tables name, so a picture added to the resources
  // needs a row above and a new count in both checks.
  EXPECT_EQ(QDir(QStringLiteral(":/Images")).entryList(QDir::Files).size(), 32);
  // The on, off and fault pictures differ.
  const QByteArray on = PictureBytes(QStringLiteral("outlet_on.png"));
  EXPECT_NE(on, PictureBytes(QStringLiteral("outlet_off.png")));
  EXPECT_NE(on, PictureBytes(QStringLiteral("outlet_fault.png")));

  const QPixmap first = loadImage(QStringLiteral("tick.png"));
  QPixmap cached;
  // The cache key is the full resource path, not the bare name given to loadImage. Equal cacheKey
  // values mean that the pixmaps share the same contents, so the second lookup did not decode the
  // file again.
  ASSERT_TRUE(QPixmapCache::find(QStringLiteral(":/Images/tick.png"), &cached));
  EXPECT_EQ(cached.cacheKey(), first.cacheKey());
  EXPECT_EQ(loadImage(QStringLiteral("tick.png")).cacheKey(), first.cacheKey());
  EXPECT_TRUE(loadImage(QStringLiteral("nothing.png")).isNull());
}

TEST_F(LookTest, StyleSheetIsFilledWithWholeNames) {
  const QString sheet = panelStyleSheet();
  ASSERT_FALSE(sheet.isEmpty());
  EXPECT_EQ(sheet, qApp->styleSheet());
  // No colour placeholder may survive the filling.
  EXPECT_FALSE(sheet.contains(QRegularExpression(QStringLiteral("[A-Z]+_COLOR")))) << sheet.toStdString();
  // A letter or underscore straight after a colour shows that a short placeholder was replaced
  // inside a longer one: filling A_COLOR first would turn A_COLOR_B into something like #FFFFFF_B,
  // which the check above cannot see.
  EXPECT_FALSE(sheet.contains(QRegularExpression(QStringLiteral("#[0-9A-F]{6}[A-Za-z_]")))) << sheet.toStdString();
  EXPECT_TRUE(sheet.contains(QStringLiteral("QDialog {\n    background-color: #FFFFFF;\n    color: #000000;\n}")));
  EXPECT_TRUE(sheet.contains(QStringLiteral("QTabWidget::pane {\n    background-color: #FFFFFF;\n    border-top: 1px solid #DB2230;\n}")));
  EXPECT_TRUE(sheet.contains(QStringLiteral("QTextEdit {\n    border: none;\n    background-color: #8F959E;\n    color: #FFFFFF;\n}")));
  EXPECT_GE(QDir(QStringLiteral(":/Fonts")).entryList(QDir::Files).size(), 2);
}

// The messages of a catalogue: context and source text, with whether the
// translation is finished.
QMap<QPair<QString, QString>, bool> ReadCatalogue(const QString& path) {
  // Keyed by context and source together, since the same text may be translated differently in two
  // contexts. An unreadable file gives an empty map.
  QMap<QPair<QString, QString>, bool> messages;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return messages;
  QXmlStreamReader xml(&file);
  QString context, source;
  while (!xml.atEnd()) {
    // readNextStartElement also returns false at each closing tag, so false means "go on", not
    // "finished". The loop thereby walks every nesting level until the document ends or an XML
    // error stops it.
    if (!xml.readNextStartElement()) continue;
    if (xml.name() == QLatin1String("name")) {
      context = xml.readElementText();
    } else if (xml.name() == QLatin1String("source")) {
      source = xml.readElementText();
    } else if (xml.name() == QLatin1String("translation")) {
      // The attribute has to be read before readElementText, which moves the reader on to the
      // closing tag. `context` and `source` still hold the values met last, as both precede the
      // translation in a .ts file.
      const bool unfinished = xml.attributes().value(QStringLiteral("type")) == QLatin1String("unfinished");
      messages[{context, source}] = !unfinished && !xml.readElementText().isEmpty();
    }
  }
  return messages;
}

// Every text the panel's sources translate (lupdate over them) is in both
// catalogues, translated.
TEST(CatalogueTest, EveryTranslatedTextOfTheSourcesIsInBothCatalogues) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString found = dir.path() + QStringLiteral("/found.ts");
  QProcess lupdate;
  const QString sourceDir = QString::fromUtf8(AMB_SOURCE_DIR);
  // The texts are extracted into a fresh file in the temporary directory, so the catalogues in the
  // source tree stay untouched.
  lupdate.start(QStringLiteral(AMB_LUPDATE), {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
                                              sourceDir + QStringLiteral("/panel"), QStringLiteral("-ts"), found});
  ASSERT_TRUE(lupdate.waitForFinished(120000));
  ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();
  const auto sources = ReadCatalogue(found);
  // Without this an empty extraction would let the loops below pass without comparing anything.
  ASSERT_FALSE(sources.isEmpty());
  EXPECT_TRUE(sources.contains({QStringLiteral("YesNoDialog"), QStringLiteral("Yes")}));
  for (const char* language : {"fr", "de"}) {
    const auto catalogue = ReadCatalogue(sourceDir + QStringLiteral("/panel/resources/fennick_") +
                                         QLatin1String(language) + QStringLiteral(".ts"));
    // The loop below looks only from the sources to the catalogue; the fixed count also notices
    // entries added or dropped there, and must change with them.
    EXPECT_EQ(catalogue.size(), 156) << language;
    for (auto it = sources.constBegin(); it != sources.constEnd(); ++it) {
      // The default false makes a missing entry fail just like an unfinished or empty one.
      EXPECT_TRUE(catalogue.value(it.key(), false))
          << language << ": " << it.key().first.toStdString() << " \"" << it.key().second.toStdString() << "\"";
    }
  }
}

// The compiled catalogues hold the texts the Parts give.
TEST_F(LookTest, CataloguesTranslateInTheirContexts) {
  struct Case {
    const char* language;
    const char* context;
    const char* source;
    const char* text;
  } cases[] = {
      {"fr", "QObject", "Reset Device", "Réinitialisation de l’appareil"},
      {"fr", "AreYouSureDialog", "Are you sure?", "Merci de confirmer?"},
      {"fr", "YesNoDialog", "Yes", "Oui"},
      {"fr", "Menu", "SYSTEM", "SYSTÈME"},
      {"de", "ErrorDialog", "Error", "Fehler"},
      {"de", "TabDialog", "Select a tab to view detailed info.", "Auswahl um Detailinfo anzuzeigen."},
      {"de", "QObject", "German", "Deutsche"},
  };
  for (const Case& c : cases) {
    // The translator is loaded but not installed, so the application's own language plays no part.
    // translate gives an empty string for an unknown text, which fails the comparison.
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/translations/fennick_") + QLatin1String(c.language) + QStringLiteral(".qm")));
    EXPECT_EQ(translator.translate(c.context, c.source), QString::fromUtf8(c.text)) << c.source;
  }
}

}  // namespace
}  // namespace panel_ui_test
