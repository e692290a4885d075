/*
 * Paints a touch item, turns a press into signals, and holds the font and text-fitting helpers
 * that the painting uses. The setters store their values and ask for a paint; both zones are
 * worked out afresh from widget size, margins and picture, so painting and hit test agree. A press
 * normally sets a highlight flag and starts a timer that rearms itself while a mouse button is
 * down. Once none is, the signals go out for the stored press position and the highlight is
 * cleared. With both highlight styles off, the press reports directly and the timer is not used.
 */
#include "panel/ui/clickable.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "panel/data/panel_debug.h"
#include "panel/ui/screen_metrics.h"

namespace {

const QColor kTextColour(QStringLiteral("#FFFFFF"));
const QColor kBackgroundColour(QStringLiteral("#8F959E"));
// How the pressed background is made from the background.
constexpr int kPressedDarkness = 200;
// A lift is noticed at the next poll, so the signals follow it by up to about this long.
constexpr int kPressPollMs = 50;

struct PointSize {
  int sizePart;
  int points;
};
constexpr PointSize kPointSizes[] = {{1, 10}, {2, 14}, {3, 22}, {4, 26}};
constexpr int kOtherPoints = 18;

}  // namespace

Clickable::Clickable(const QString& text, const QFont& font, TextFlags flags, const QPixmap& pixmap,
                     int pixmapPosition)
    : m_text(text),
      m_font(font),
      m_textColour(kTextColour),
      m_highlightTextColour(kTextColour),
      m_backgroundColour(kBackgroundColour),
      m_highlightBackgroundColour(kBackgroundColour.darker(kPressedDarkness)),
      m_pixmap(pixmap),
      m_pixmapPosition(pixmapPosition),
      m_textFlags(flags) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Single-shot, because timeout() starts it again itself while a button is still down.
  m_pressTimer.setSingleShot(true);
  connect(&m_pressTimer, &QTimer::timeout, this, &Clickable::timeout);
}

Clickable::Clickable(const QPixmap& pixmap, int pixmapPosition)
    : Clickable(QString(), panelFont(0), 0, pixmap, pixmapPosition) {}

void Clickable::setText(const QString& text, TextFlags flags) {
  m_text = text;
  m_textFlags = flags;
  update();
}

void Clickable::setTextFont(const QFont& font) {
  m_font = font;
  update();
}

// Overwrites the highlight colours too, so setHighlightColors() has to be called after this one to
// have a lasting effect.
void Clickable::setColors(const QColor& text, const QColor& background) {
  m_textColour = text;
  m_highlightTextColour = text;
  m_backgroundColour = background;
  // A factor of 200 halves the brightness: the default background's 158 (its largest component)
  // becomes 79.
  m_highlightBackgroundColour = background.darker(kPressedDarkness);
  update();
}

void Clickable::setHighlightColors(const QColor& text, const QColor& background) {
  m_highlightTextColour = text;
  m_highlightBackgroundColour = background;
  update();
}

void Clickable::setPixmap(const QPixmap& pixmap, int position) {
  m_pixmap = pixmap;
  m_pixmapPosition = position;
  update();
}

// Drawn into the same rectangle as the normal picture, so a pressed picture of another size is
// scaled to fit it.
void Clickable::setPressedPixmap(const QPixmap& pixmap) {
  m_pressedPixmap = pixmap;
  update();
}

void Clickable::setIconSize(int width, int height) {
  m_iconWidth = width;
  m_iconHeight = height;
  update();
}

void Clickable::setMargins(int outer, int gap, int far) {
  m_outerMargin = outer;
  m_gapMargin = gap;
  m_farMargin = far;
  update();
}

void Clickable::setHighlightStyle(bool fillText, bool usePressedPixmap) {
  m_fillOnHighlight = fillText;
  m_usePressedPixmap = usePressedPixmap;
  update();
}

QSize Clickable::iconDrawSize() const {
  // Both sides must be at least 1 for the icon size to count; the initial -1 leaves the picture at
  // its own size. An icon size reserves its zone even while the picture is null.
  if (m_iconWidth >= 1 && m_iconHeight >= 1) return QSize(m_iconWidth, m_iconHeight);
  return m_pixmap.isNull() ? QSize(0, 0) : m_pixmap.size();
}

QRect Clickable::pixmapRect() const {
  const int W = width(), H = height();
  const int w = iconDrawSize().width(), h = iconDrawSize().height();
  switch (m_pixmapPosition) {
    case PixmapLeft:
      return QRect(m_outerMargin, (H - h) / 2, w, h);
    case PixmapRight:
      // For example, a 40x40 picture in a 200x60 item with an outer margin of 10 starts at x = 200
      // - 10 - 40 = 150, y = (60 - 40) / 2 = 10.
      return QRect(W - m_outerMargin - w, (H - h) / 2, w, h);
    case PixmapTop:
      return QRect((W - w) / 2, m_outerMargin, w, h);
    case PixmapBottom:
      return QRect((W - w) / 2, H - m_outerMargin - h, w, h);
    default:
      return QRect(0, 0, w, h);
  }
}

QRect Clickable::textRect() const {
  const int W = width(), H = height();
  const int w = iconDrawSize().width(), h = iconDrawSize().height();
  switch (m_pixmapPosition) {
    case PixmapLeft:
      // QRect takes the bottom-right corner as inclusive, hence the -1. Width 200, picture 40 wide
      // and margins 10, 5 and 8 give x from 55 to 191, which is 137 pixels.
      return QRect(QPoint(w + m_outerMargin + m_gapMargin, 0), QPoint(W - 1 - m_farMargin, H - 1));
    case PixmapRight:
      return QRect(QPoint(m_farMargin, 0), QPoint(W - 1 - m_outerMargin - w - m_gapMargin, H - 1));
    case PixmapTop:
      return QRect(QPoint(0, h + m_outerMargin + m_gapMargin), QPoint(W - 1, H - 1 - m_farMargin));
    case PixmapBottom:
      return QRect(QPoint(0, m_farMargin), QPoint(W - 1, H - 1 - m_outerMargin - h - m_gapMargin));
    default:
      return QRect();
  }
}

// Whatever lies outside the picture's zone counts as text, margins included. A slot must not
// delete the item outright: the item is still used after the first signal, here and in timeout().
// deleteLater() is the way.
void Clickable::report(const QPoint& position) {
  if (pixmapRect().contains(position)) {
    PANEL_DEBUG() << "Clickable: emitting clickedPixmap";
    emit clickedPixmap(this);
  } else {
    PANEL_DEBUG() << "Clickable: emitting clickedText";
    emit clickedText(this);
  }
  emit clicked(this);
}

void Clickable::mousePressEvent(QMouseEvent* event) {
  if (!m_fillOnHighlight && !m_usePressedPixmap) {
    report(event->pos());
    return;
  }
  if (pixmapRect().contains(event->pos())) {
    m_pixmapHighlighted = true;
  } else {
    m_textHighlighted = true;
  }
  // Kept for timeout(), so the zone reported is where the press began, wherever the finger is
  // lifted.
  m_pressPosition = event->pos();
  m_pressTimer.start(kPressPollMs);
  // Paints before returning, where update() would wait for the event loop.
  repaint();
}

// The lift is seen by the press timer.
void Clickable::mouseReleaseEvent(QMouseEvent*) {}
// QWidget's own handler would call mousePressEvent(); this empty one keeps the second press of a
// double click from being reported.
void Clickable::mouseDoubleClickEvent(QMouseEvent*) {}
void Clickable::mouseMoveEvent(QMouseEvent*) {}

void Clickable::timeout() {
  if (QApplication::mouseButtons() != Qt::NoButton) {
    m_pressTimer.start(kPressPollMs);
    return;
  }
  // The signals go out before the flags are cleared, so the item stays painted as pressed while
  // the slots run.
  report(m_pressPosition);
  m_textHighlighted = false;
  m_pixmapHighlighted = false;
  repaint();
}

void Clickable::paintEvent(QPaintEvent*) {
  PANEL_DEBUG() << "Clickable::paintEvent: widget size = " << size();
  QPainter painter(this);
  painter.fillRect(rect(), m_backgroundColour);
  if (!m_pixmap.isNull()) {
    const bool pressed = m_pixmapHighlighted && m_usePressedPixmap && !m_pressedPixmap.isNull();
    painter.drawPixmap(pixmapRect(), pressed ? m_pressedPixmap : m_pixmap);
  }
  const QRect textZone = textRect();
  if (m_textHighlighted) {
    // Without the fill, a pressed text still changes to its highlight colour.
    if (m_fillOnHighlight) painter.fillRect(textZone, m_highlightBackgroundColour);
    painter.setPen(m_highlightTextColour);
  } else {
    painter.setPen(m_textColour);
  }
  painter.setFont(m_font);
  const Qt::Alignment horizontal = m_textFlags == 0   ? Qt::AlignLeft
                                   : m_textFlags == 2 ? Qt::AlignRight
                                                      : Qt::AlignHCenter;
  // The text is fitted at each paint and m_text stays whole, so text() returns the full string and
  // a wider item shows more of it.
  painter.drawText(textZone, static_cast<int>(horizontal | Qt::AlignVCenter),
                   fitText(m_text, m_font, textZone.width()));
}

// Code 27 is 16 + 8 + 3: narrow, bold and 22 points. In landscape its stretch is 87 * 85 / 100 =
// 73, the fraction being dropped.
QFont panelFont(int code) {
  QFont font;
  font.setStyleStrategy(QFont::ForceOutline);
  const int base = screenMetrics().landscape ? 87 : 75;
  int stretch = base;
  if (code & 16) {
    stretch = base * 85 / 100;
  } else if (code & 32) {
    stretch = base * 125 / 100;
  }
  font.setStretch(stretch);
  font.setWeight((code & 8) ? QFont::Bold : QFont::Normal);
  // Bit 32 stays in, so a wide code matches no table entry and keeps kOtherPoints, as code 0 does.
  const int sizePart = code & ~(8 | 16);
  int points = kOtherPoints;
  for (const PointSize& p : kPointSizes)
    if (p.sizePart == sizePart) points = p.points;
  font.setPointSize(points);
  return font;
}

QString elideText(const QString& text, const QFont& font, int width) {
  QString result = text;
  const int length = text.length();
  if (length <= 8) return result;
  const QFontMetrics metrics(font);
  for (int i = 5; i <= 19; ++i) {
    if (metrics.horizontalAdvance(result) <= width) break;
    // Keeps at least 4 characters of the head: a text of 9 is cut once, to 4 + 2 + 2, and stops at
    // i = 6. The result can therefore still be too wide.
    if (length <= i + 3) break;
    result = text.left(length - i) + QStringLiteral("..") + text.right(2);
  }
  return result;
}

QString fitText(const QString& text, const QFont& font, int width) {
  QString result = elideText(text, font, width);
  const QFontMetrics metrics(font);
  if (text.length() <= 8 || metrics.horizontalAdvance(result) <= width) return result;
  // A long text (a name given by a user, a file's name) that the steps
  // above leave too wide: clipped, it would lose its ".." at the edge.
  for (int head = result.length() - 5; head >= 1; --head) {
    // The elided text is its head plus 4 characters, so starting at length - 5 tries a head one
    // shorter. If even one character is too wide, that last try is returned.
    result = text.left(head) + QStringLiteral("..") + text.right(2);
    if (metrics.horizontalAdvance(result) <= width) break;
  }
  return result;
}
