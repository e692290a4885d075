// The touch item: a plain widget that paints an optional picture and one
// line of text, shows a press while the finger stays down and reports the
// tap once the finger is seen lifted. It acts on the press and learns of
// the lift by polling the mouse-button state, so it ignores release, move
// and double-click events. Also the panel font of a font code and the
// fitting of a text into a width.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

class Clickable : public QWidget {
  Q_OBJECT

 public:
  // Horizontal alignment of the text: 0 left, 1 centred, 2 right (any
  // other value centres); the text is always centred vertically.
  using TextFlags = int;
  // Where the picture sits.
  enum PixmapPosition { PixmapLeft = 0, PixmapRight = 1, PixmapTop = 2, PixmapBottom = 3 };

  Clickable(const QString& text, const QFont& font, TextFlags flags, const QPixmap& pixmap, int pixmapPosition);
  // A picture without text, the panel font of code 0, text flags 0.
  Clickable(const QPixmap& pixmap, int pixmapPosition);

  QString text() const { return m_text; }
  void setTextFont(const QFont& font);
  // Text colour for both states, background colour, and as the pressed
  // background the background darkened.
  void setColors(const QColor& text, const QColor& background);
  void setHighlightColors(const QColor& text, const QColor& background);
  void setPixmap(const QPixmap& pixmap, int position);
  void setPressedPixmap(const QPixmap& pixmap);
  void setIconSize(int width, int height);
  void setIconSize(const QSize& size) { setIconSize(size.width(), size.height()); }
  // Between the edge and the picture, the picture and the text, the text and
  // the opposite edge.
  void setMargins(int outer, int gap, int far);
  // With both false a press is reported at once and nothing is highlighted.
  void setHighlightStyle(bool fillText, bool usePressedPixmap);

  // The zones of the current geometry (inclusive corners; the pixmap zone
  // is empty for a null picture without an icon size).
  QRect pixmapRect() const;
  QRect textRect() const;

 public slots:
  void setText(const QString& text, TextFlags flags);
  void setText(const QString& text) { setText(text, 0); }

 signals:
  // One of the first two (by the zone of the press), then clicked.
  void clickedPixmap(Clickable* item);
  void clickedText(Clickable* item);
  void clicked(Clickable* item);

 protected:
  // The text zone is shown pressed.
  bool textHighlighted() const { return m_textHighlighted; }
  // The text and the picture for the paint under way, without asking for
  // another (for a paintEvent that reads its look as it paints: the setters
  // ask for a paint, which would repaint the item without end).
  void replaceText(const QString& text) { m_text = text; }
  void replacePixmap(const QPixmap& pixmap, int position) {
    m_pixmap = pixmap;
    m_pixmapPosition = position;
  }
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private slots:
  // Polls the finger while a press is in progress.
  void timeout();

 private:
  QSize iconDrawSize() const;
  void report(const QPoint& position);

  bool m_textHighlighted = false;
  bool m_pixmapHighlighted = false;
  bool m_fillOnHighlight = true;
  bool m_usePressedPixmap = true;
  QString m_text;
  QFont m_font;
  QColor m_textColour;
  QColor m_highlightTextColour;
  QColor m_backgroundColour;
  QColor m_highlightBackgroundColour;
  QTimer m_pressTimer;
  QPixmap m_pixmap;
  int m_pixmapPosition;
  TextFlags m_textFlags;
  int m_iconWidth = -1;
  int m_iconHeight = -1;
  QPixmap m_pressedPixmap;
  int m_outerMargin = 0;
  int m_gapMargin = 0;
  int m_farMargin = 0;
  QPoint m_pressPosition;
};

// The font of a panel font code: bit 8 bold, bit 16 narrow, bit 32 wide
// (narrow wins); the rest (8 and 16 cleared) chooses the point size. The
// stretch depends on the orientation of the screen metrics.
QFont panelFont(int code);

// `text` shortened with ".." (its head, "..", its last 2 characters) until
// it fits `width` in `font`, in at most 15 steps; texts of 8 characters or
// fewer are never shortened.
QString elideText(const QString& text, const QFont& font, int width);
// elideText, then for a text still too wide the head shortened further
// (down to one character) until the text fits: what an item draws.
QString fitText(const QString& text, const QFont& font, int width);
