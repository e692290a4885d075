/*
 * Sets up the panel's look, puts one widget at a time under a title bar in a window of the
 * device's screen size, and turns the result into a PNG. The look comes first, because Screen and
 * makeList read the screen metrics and panel fonts while they build. A piece then goes through
 * Screen::setPiece, which shows it and copies its title. Once it is visible, screenshot flattens
 * the window and any open boxes into one image for saveShot and notBlank.
 */
#include "panel/tests/gallery/gallery.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QPainter>
#include <QTranslator>
#include <QVBoxLayout>

#include <cstdlib>

#include "panel/ui/panel_style.h"
#include "panel/ui/screen_metrics.h"

namespace gallery {

namespace {

constexpr int kTitleBarHeight = 30;
constexpr int kRowHeight = 30;

}  // namespace

void prepareEnvironment() { preparePanelEnvironment(); }

void setUpLook() {
  initPanelResources();
  addPanelFonts();
  applyPanelStyle();
  initScreenMetrics();
}

// The translator is a child of qApp, so the application object must exist, and it lives as long as
// the application. Texts are looked up when they are translated, so install the catalogue before
// building a piece.
bool installCatalogue(const QString& language) {
  auto* translator = new QTranslator(qApp);
  if (!translator->load(QStringLiteral(":/translations/fennick_") + language + QStringLiteral(".qm"))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

Screen::Screen() : m_title(new QLabel) {
  const ScreenMetrics& m = screenMetrics();
  setFixedSize(m.screenWidth, m.screenHeight);
  // A style sheet without a selector also reaches child widgets, so the title and separator below
  // set their own colours.
  setStyleSheet(QStringLiteral("background-color: #8F959E;"));
  m_title->setFixedHeight(kTitleBarHeight);
  m_title->setAlignment(Qt::AlignCenter);
  m_title->setFont(panelFont(27));
  m_title->setStyleSheet(QStringLiteral("background-color: #DB2230; color: #FFFFFF;"));
  auto* separator = new QWidget;
  separator->setFixedHeight(1);
  separator->setStyleSheet(QStringLiteral("background-color: #921620;"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_title);
  layout->addWidget(separator);
  // The stretch takes the height left over, keeping the bars at the top.
  layout->addStretch();
  move(0, 0);
}

void Screen::setPiece(QWidget* piece) {
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  // Index 2 lies between the separator (1) and the stretch (3 afterwards).
  layout->insertWidget(2, piece);
  m_piece = piece;
  // The title is copied once, so a piece needs its window title before it is passed in.
  m_title->setText(piece->windowTitle());
}

List makeList(Screen& screen, int rows) {
  const ScreenMetrics& m = screenMetrics();
  List list;
  list.area = new QScrollArea;
  list.area->setWindowTitle(QStringLiteral("LIST"));
  list.area->setFixedSize(m.viewWidth, m.viewHeight);
  list.area->setFrameShape(QFrame::NoFrame);
  list.area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list.area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int i = 1; i <= rows; ++i) {
    auto* row = new Clickable(QStringLiteral("Row %1").arg(i), panelFont(m.landscape ? 3 : 35), 0, QPixmap(), 0);
    row->setFixedHeight(kRowHeight);
    layout->addWidget(row);
    list.rows.append(row);
  }
  // The content needs its layout before this call. With resizing on, it follows the view's width
  // but keeps its rows' height: 40 rows of 30 pixels make 1200.
  list.area->setWidget(content);
  list.area->setWidgetResizable(true);
  screen.setPiece(list.area);
  list.scroller = new FingerScroller(list.area);
  list.scroller->enableFingerScroll(list.area);
  return list;
}

TabDialog* makeTabs() {
  const char* const titles[] = {"Info", "Thr.", "Hyst."};
  QVector<QWidget*> pages;
  for (const char* title : titles) {
    // The same literal is the translation key and the page's untranslated body.
    pages.append(new InfoDialog(QCoreApplication::translate("SensorInfo", title),
                                QStringLiteral("<p>%1</p>").arg(QLatin1String(title))));
  }
  return new TabDialog(QCoreApplication::translate("Sensors", "Sensor Info"), pages);
}

QImage screenshot(QWidget* screen) {
  QImage shot = screen->grab().toImage();
  QPainter painter(&shot);
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // grab() renders one window without the others, so visible boxes are painted on afterwards.
    // The screen itself is skipped, or it would cover them.
    if (window == screen || !window->isVisible()) continue;
    painter.drawPixmap(window->pos() - screen->pos(), window->grab());
  }
  return shot;
}

QString saveShot(const QImage& image, const QString& name) {
  const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/panel-shots");
  // Shots of another platform than the headless one (a desktop display)
  // beside those, not over them.
  const QString platform = QGuiApplication::platformName();
  // On xcb, "list-fr" becomes "list-fr-xcb.png".
  const QString suffix = platform == QLatin1String("offscreen") ? QString() : QLatin1Char('-') + platform;
  const QString path = dir + QLatin1Char('/') + name + suffix + QStringLiteral(".png");
  if (!QDir().mkpath(dir) || !image.save(path)) return QString();
  return path;
}

bool notBlank(const QImage& image) {
  if (image.isNull()) return false;
  // One pixel differing from the top left one is enough.
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != first) return true;
  return false;
}

QString fontAttributes(int code) {
  const QFont font = panelFont(code);
  // The point size is what the font asks for; the pixel size is that of the font actually matched.
  return QStringLiteral("weight %1 stretch %2 points %3 pixels %4")
      .arg(font.weight())
      .arg(font.stretch())
      .arg(font.pointSize())
      .arg(QFontInfo(font).pixelSize());
}

}  // namespace gallery
