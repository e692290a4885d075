#include "panel/ui/panel_style.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QProxyStyle>
#include <QStyleFactory>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "panel/data/panel_debug.h"

namespace {

struct Colour {
  const char* name;
  const char* value;
};
// The style sheet's colour names, longest first: a name inside a longer
// one ("BACKGROUND_COLOR" in "DIALOG_BACKGROUND_COLOR") is never matched there.
constexpr Colour kColours[] = {
    {"DIALOG_BACKGROUND_COLOR", "#FFFFFF"}, {"BACKGROUND_COLOR_DARK", "#55595E"}, {"HIGHLIGHT_COLOR_DARK", "#921620"},
    {"DIALOG_TEXT_COLOR", "#000000"},       {"BACKGROUND_COLOR", "#8F959E"},      {"HIGHLIGHT_COLOR", "#DB2230"},
    {"TEXT_COLOR", "#FFFFFF"},
};
static_assert(std::is_sorted(std::begin(kColours), std::end(kColours),
                             [](const Colour& a, const Colour& b) {
                               return std::char_traits<char>::length(a.name) > std::char_traits<char>::length(b.name);
                             }),
              "longest names first");

}  // namespace

void preparePanelEnvironment() { setenv("QT_FONT_DPI", "72", 0); }

void initPanelResources() {
  // Registered twice, the resource tree would list every file twice.
  static bool registered = false;
  if (registered) return;
  registered = true;
  Q_INIT_RESOURCE(panel_resources);
}

int addPanelFonts() {
  int added = 0;
  QDirIterator files(QStringLiteral(":/Fonts"), QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    if (QFontDatabase::addApplicationFont(file) >= 0) {
      ++added;
    } else {
      PANEL_DEBUG() << "unable to add font " << file;
    }
  }
  return added;
}

QString panelStyleSheet() {
  QFile file(QStringLiteral(":/stylesheet.qss"));
  if (!file.open(QIODevice::ReadOnly)) return QString();
  QString sheet = QString::fromLatin1(file.readAll());
  for (const Colour& c : kColours) sheet.replace(QLatin1String(c.name), QLatin1String(c.value));
  return sheet;
}

namespace {

// The panel's style over "plastique" (or the platform's when it is
// missing): dialog buttons without the pictures a desktop's theme gives
// them, which the style sheet's narrow buttons would draw over their text.
class PanelStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

void applyPanelStyle() {
  QApplication::setStyle(new PanelStyle(QStyleFactory::create(QStringLiteral("plastique"))));
  qApp->setStyleSheet(panelStyleSheet());
}
