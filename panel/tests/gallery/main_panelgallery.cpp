// panelgallery: a test aid that builds one piece of the front panel's user
// interface full screen, as the program will show it (the embedded fonts,
// style and style sheet, FENNICK_SCREEN's size), saves its screenshot as
// panel-shots/PIECE.png beside the program and prints what a test checks.
// Run it headless: QT_QPA_PLATFORM=offscreen.
//
//   panelgallery [--lang fr|de] PIECE [ARGUMENTS]
//
// Pieces (texts are translated in the context QObject, as screens do):
//   stylesheet              prints the filled style sheet (no screenshot)
//   yesno TEXT | areyousure TEXT | error TEXT | momentary TITLE TEXT |
//   progress TEXT           the box over the screen; prints its title, its
//                           text, its buttons, how many of them show a
//                           picture, and its geometry
//   info TITLE HTML         an InfoDialog page
//   tabs                    a TabDialog of three InfoDialog pages; prints
//                           the tab widget's style sheet
//   list                    40 Clickable rows scrolled by finger
//   font CODE...            prints the panel font of each code
//   elide WIDTH CODE TEXT   prints TEXT fitted into WIDTH pixels
// Add "--full" after a box's text for a full-width box.
#include <QAbstractButton>
#include <QApplication>
#include <QStringList>
#include <QTabWidget>

#include <cstdio>
#include <memory>

#include "panel/tests/gallery/gallery.h"
#include "panel/ui/screen_metrics.h"

namespace {

void print(const QString& line) {
  std::printf("%s\n", qUtf8Printable(line));
  std::fflush(stdout);
}

QString translated(const QString& text) { return QCoreApplication::translate("QObject", text.toUtf8().constData()); }

// The box's title, text, buttons (in their order) and geometry.
void describe(QWidget* box) {
  print(QStringLiteral("title: ") + box->windowTitle());
  if (auto* message = qobject_cast<QMessageBox*>(box)) {
    print(QStringLiteral("text: ") + message->text());
    QStringList buttons;
    int pictured = 0;
    for (QAbstractButton* b : message->buttons()) {
      buttons.append(b->text());
      if (!b->icon().isNull()) ++pictured;
    }
    print(QStringLiteral("buttons: ") + buttons.join(QStringLiteral(", ")));
    print(QStringLiteral("button pictures: %1").arg(pictured));
  }
  const QRect g = box->geometry();
  print(QStringLiteral("geometry: %1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()));
}

int usage() {
  std::fprintf(stderr, "usage: panelgallery [--lang fr|de] PIECE [ARGUMENTS] (see the source's head)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  gallery::prepareEnvironment();
  QApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  gallery::setUpLook();
  QString language;
  if (args.size() >= 2 && args[0] == QLatin1String("--lang")) {
    language = args[1];
    if (!gallery::installCatalogue(language)) {
      std::fprintf(stderr, "panelgallery: no catalogue for %s\n", qUtf8Printable(language));
      return 1;
    }
    args = args.mid(2);
  }
  if (args.isEmpty()) return usage();
  const QString piece = args.takeFirst();
  const bool full = args.removeAll(QStringLiteral("--full")) > 0;

  if (piece == QLatin1String("stylesheet")) {
    print(qApp->styleSheet());
    return 0;
  }
  if (piece == QLatin1String("font")) {
    for (const QString& code : args) print(QStringLiteral("code ") + code + QStringLiteral(": ") + gallery::fontAttributes(code.toInt()));
    return 0;
  }
  if (piece == QLatin1String("elide")) {
    if (args.size() != 3) return usage();
    print(elideText(args[2], panelFont(args[1].toInt()), args[0].toInt()));
    return 0;
  }

  gallery::Screen screen;
  std::unique_ptr<QWidget> box;
  if (piece == QLatin1String("yesno") && args.size() == 1) {
    box = std::make_unique<YesNoDialog>(translated(args[0]));
  } else if (piece == QLatin1String("areyousure") && args.size() <= 1) {
    box = std::make_unique<AreYouSureDialog>(args.isEmpty() ? QString() : translated(args[0]));
  } else if (piece == QLatin1String("error") && args.size() == 1) {
    box = std::make_unique<ErrorDialog>(translated(args[0]), full);
  } else if (piece == QLatin1String("momentary") && args.size() == 2) {
    box = std::make_unique<MomentaryDialog>(translated(args[0]), translated(args[1]), full);
  } else if (piece == QLatin1String("progress") && args.size() == 1) {
    auto progress = std::make_unique<ProgressDialog>(translated(args[0]), 100, full);
    progress->setValue(40);
    box = std::move(progress);
  } else if (piece == QLatin1String("info") && args.size() == 2) {
    auto* info = new InfoDialog(translated(args[0]), args[1]);
    info->setFixedSize(screenMetrics().viewWidth, screenMetrics().viewHeight);
    screen.setPiece(info);
  } else if (piece == QLatin1String("tabs") && args.isEmpty()) {
    TabDialog* tabs = gallery::makeTabs();
    screen.setPiece(tabs);
    print(QStringLiteral("tab style sheet: ") + tabs->tabWidget()->styleSheet());
  } else if (piece == QLatin1String("list") && args.isEmpty()) {
    gallery::makeList(screen, 40);
  } else {
    return usage();
  }
  screen.show();
  if (box) {
    box->raise();
    describe(box.get());
  } else {
    print(QStringLiteral("title: ") + screen.piece()->windowTitle());
  }
  processEventsFor(300);
  const QImage shot = gallery::screenshot(&screen);
  const QString name = language.isEmpty() ? piece : piece + QLatin1Char('-') + language;
  const QString path = gallery::saveShot(shot, name);
  if (path.isEmpty() || !gallery::notBlank(shot)) {
    std::fprintf(stderr, "panelgallery: no screenshot\n");
    return 1;
  }
  print(QStringLiteral("shot: ") + path);
  return 0;
}
