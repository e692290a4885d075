// panel_images: draws the front panel's pictures at build time into the
// folder named on its command line, one PNG per picture of the table below,
// and writes the resource list that puts them under ":/Images/" (the
// folder's "images.qrc"). Icons are white on a transparent ground; the
// "_dark" variant of an icon (shown while it is pressed) is the same
// drawing in a darker grey.
//
//   panel_images OUTPUT_DIR
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <cstdio>

namespace {

// The pen and fill of one drawing; `dark` for the pressed variants.
struct Ink {
  // Used for the outlines and for the solid parts alike.
  QColor colour;
  qreal line;  // pen width as a share of the picture's smaller side
};

using Draw = void (*)(QPainter&, const QRectF&, const Ink&);

// The width follows the smaller side, so strokes keep their proportion: 0.08 gives 4 pixels on a
// 50 by 50 icon and 2.4 on a 30 by 30 one.
QPen penOf(const Ink& ink, const QRectF& r) {
  QPen pen(ink.colour, std::min(r.width(), r.height()) * ink.line);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// A point of `r` given in shares of its width and height.
QPointF at(const QRectF& r, qreal x, qreal y) { return {r.left() + r.width() * x, r.top() + r.height() * y}; }

// The outline is a single polygon of 32 points, 11.25 degrees apart. No brush is set, so the wheel
// and its hub stay transparent inside.
void gear(QPainter& p, const QRectF& r, const Ink& ink) {
  p.setPen(penOf(ink, r));
  const QPointF c = r.center();
  const qreal outer = r.width() * 0.40, inner = r.width() * 0.30;
  QPolygonF teeth;
  for (int i = 0; i < 32; ++i) {
    const qreal a = i * M_PI / 16;
    // Points go in pairs, two outside and two inside: i = 0, 1 lie on the outer radius, 2, 3 on
    // the inner, 4, 5 on the outer again. That makes eight teeth with slanted flanks.
    const qreal radius = (i / 2) % 2 == 0 ? outer : inner;
    teeth << c + QPointF(std::cos(a) * radius, std::sin(a) * radius);
  }
  p.drawPolygon(teeth);
  p.drawEllipse(c, r.width() * 0.12, r.width() * 0.12);
}

void network(QPainter& p, const QRectF& r, const Ink& ink) {
  p.setPen(penOf(ink, r));
  p.setBrush(ink.colour);
  const QPointF top = at(r, 0.5, 0.2), left = at(r, 0.2, 0.8), right = at(r, 0.8, 0.8);
  p.drawLine(top, left);
  p.drawLine(top, right);
  p.drawLine(left, right);
  // Drawn after the lines so that the discs cover their ends.
  for (const QPointF& node : {top, left, right}) p.drawEllipse(node, r.width() * 0.1, r.width() * 0.1);
}

void bell(QPainter& p, const QRectF& r, const Ink& ink) {
  p.setPen(penOf(ink, r));
  // The second curve mirrors the first about x = 0.5, so a change to one side needs the same
  // change on the other. Closing the path draws the straight lower rim.
  QPainterPath path(at(r, 0.2, 0.75));
  path.cubicTo(at(r, 0.3, 0.6), at(r, 0.2, 0.15), at(r, 0.5, 0.15));
  path.cubicTo(at(r, 0.8, 0.15), at(r, 0.7, 0.6), at(r, 0.8, 0.75));
  path.closeSubpath();
  p.drawPath(path);
  // Set after the body is drawn, which leaves the bell hollow and fills just the clapper.
  p.setBrush(ink.colour);
  p.drawEllipse(at(r, 0.5, 0.85), r.width() * 0.07, r.width() * 0.07);
}

void thermometer(QPainter& p, const QRectF& r, const Ink& ink) {
  p.setPen(penOf(ink, r));
  p.drawRoundedRect(QRectF(at(r, 0.42, 0.1), at(r, 0.58, 0.65)), r.width() * 0.08, r.width() * 0.08);
  p.setBrush(ink.colour);
  // The bulb reaches up to 0.75 - 0.14 = 0.61 and so covers the tube's lower end at 0.65.
  p.drawEllipse(at(r, 0.5, 0.75), r.width() * 0.14, r.width() * 0.14);
}

void bars(QPainter& p, const QRectF& r, const Ink& ink) {
  p.setPen(Qt::NoPen);
  p.setBrush(ink.colour);
  const qreal heights[] = {0.35, 0.6, 0.45, 0.75};
  for (int i = 0; i < 4; ++i) {
    // A step of 0.19 with bars 0.13 wide leaves gaps of 0.06. The last bar runs from 0.72 to 0.85,
    // so both side margins are 0.15.
    const qreal x = 0.15 + i * 0.19;
    p.drawRect(QRectF(at(r, x, 0.85 - heights[i]), at(r, x + 0.13, 0.85)));
  }
}

// A socket face: two pins and an earth hole in a rounded square.
void socket(QPainter& p, const QRectF& r, const Ink& ink) {
  // The square is filled with whatever brush the painter already has: none for a plain icon, the
  // disc's colour when outletDisc calls. The brush for the holes is therefore set after it.
  p.setPen(penOf(ink, r));
  p.drawRoundedRect(r.adjusted(r.width() * 0.15, r.height() * 0.15, -r.width() * 0.15, -r.height() * 0.15),
                    r.width() * 0.12, r.width() * 0.12);
  p.setBrush(ink.colour);
  p.drawEllipse(at(r, 0.37, 0.45), r.width() * 0.06, r.width() * 0.06);
  p.drawEllipse(at(r, 0.63, 0.45), r.width() * 0.06, r.width() * 0.06);
  p.drawRect(QRectF(at(r, 0.46, 0.62), at(r, 0.54, 0.72)));
}

void back(QPainter& p, const QRectF& r, const Ink& ink) {
  p.setPen(penOf(ink, r));
  // A polyline stays open, which leaves a chevron pointing left instead of a triangle.
  p.drawPolyline(QPolygonF({at(r, 0.6, 0.2), at(r, 0.3, 0.5), at(r, 0.6, 0.8)}));
}

void help(QPainter& p, const QRectF& r, const Ink& ink) {
  p.setPen(penOf(ink, r));
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This arc
  // starts at the lower right (-30 degrees) and passes over the top to the left end (180 degrees).
  p.drawArc(QRectF(at(r, 0.3, 0.15), at(r, 0.7, 0.55)), -30 * 16, 210 * 16);
  p.drawLine(at(r, 0.6, 0.48), at(r, 0.5, 0.62));
  p.setBrush(ink.colour);
  p.drawEllipse(at(r, 0.5, 0.82), r.width() * 0.05, r.width() * 0.05);
}

void arrowUp(QPainter& p, const QRectF& r, const Ink& ink) {
  p.setPen(Qt::NoPen);
  p.setBrush(ink.colour);
  p.drawPolygon(QPolygonF({at(r, 0.5, 0.25), at(r, 0.25, 0.75), at(r, 0.75, 0.75)}));
}

// The triangle of arrowUp turned upside down: the tip moves from 0.25 to 0.75 and the base from
// 0.75 to 0.25.
void arrowDown(QPainter& p, const QRectF& r, const Ink& ink) {
  p.setPen(Qt::NoPen);
  p.setBrush(ink.colour);
  p.drawPolygon(QPolygonF({at(r, 0.5, 0.75), at(r, 0.25, 0.25), at(r, 0.75, 0.25)}));
}

void expand(QPainter& p, const QRectF& r, const Ink& ink) {
  p.setPen(penOf(ink, r));
  p.drawLine(at(r, 0.5, 0.2), at(r, 0.5, 0.8));
  p.drawLine(at(r, 0.2, 0.5), at(r, 0.8, 0.5));
}

// The outlet pictures: a socket on a disc of the state's colour.
void outletDisc(QPainter& p, const QRectF& r, const QColor& disc) {
  p.setPen(Qt::NoPen);
  p.setBrush(disc);
  // The inset is in pixels, not shares: a 310 pixel picture gets a disc 302 across.
  p.drawEllipse(r.adjusted(4, 4, -4, -4));
  // The socket insets its rectangle by 15% once more, so on 310 pixels it gets 217 and its square
  // is about 152 wide, well inside the disc.
  socket(p, r.adjusted(r.width() * 0.15, r.height() * 0.15, -r.width() * 0.15, -r.height() * 0.15),
         Ink{Qt::white, 0.06});
}

// The outlet pictures ignore the ink, since their colours show a state; the parameter is there to
// fit Draw.
void outletOn(QPainter& p, const QRectF& r, const Ink&) { outletDisc(p, r, QColor("#2E9B3E")); }

void outletOff(QPainter& p, const QRectF& r, const Ink&) { outletDisc(p, r, QColor("#55595E")); }

void outletFault(QPainter& p, const QRectF& r, const Ink&) {
  outletDisc(p, r, QColor("#DB2230"));
  // Drawn last, so that the yellow cross lies over the socket.
  p.setPen(QPen(QColor("#FFD400"), r.width() * 0.06, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(at(r, 0.25, 0.25), at(r, 0.75, 0.75));
  p.drawLine(at(r, 0.75, 0.25), at(r, 0.25, 0.75));
}

void tick(QPainter& p, const QRectF& r, const Ink& ink) {
  p.setPen(penOf(ink, r));
  p.drawPolyline(QPolygonF({at(r, 0.2, 0.55), at(r, 0.42, 0.75), at(r, 0.8, 0.25)}));
}

void corner(QPainter& p, const QRectF& r, const Ink& ink) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor("#DB2230"));
  // Covers the half of the picture above the diagonal from top right to bottom left. The arrow
  // goes into the top left quarter, where its outermost point (0.3, 0.4 of the whole) still falls
  // inside the red.
  p.drawPolygon(QPolygonF({r.topLeft(), r.topRight(), r.bottomLeft()}));
  back(p, QRectF(r.topLeft(), r.size() / 2), ink);
}

void cross(QPainter& p, const QRectF& r, const Ink& ink) {
  p.setPen(penOf(ink, r));
  p.drawLine(at(r, 0.25, 0.25), at(r, 0.75, 0.75));
  p.drawLine(at(r, 0.75, 0.25), at(r, 0.25, 0.75));
}

void construction(QPainter& p, const QRectF& r, const Ink& ink) {
  p.setPen(penOf(ink, r));
  p.drawPolygon(QPolygonF({at(r, 0.5, 0.1), at(r, 0.15, 0.9), at(r, 0.85, 0.9)}));
  p.drawLine(at(r, 0.5, 0.35), at(r, 0.5, 0.65));
  // The pen's round cap turns the point into a disc as wide as the stroke, 0.08 * 141 = 11.28
  // pixels.
  p.drawPoint(at(r, 0.5, 0.78));
}

struct Picture {
  const char* name;  // without ".png"
  int width;
  int height;
  Draw draw;
  bool dark;  // a "_dark" variant exists
};

// Names must be unique, "_dark" variants included: a repeated one would overwrite the earlier file
// and appear twice in the resource list.
constexpr Picture kPictures[] = {
    {"settings", 50, 50, gear, true},       {"network", 50, 50, network, true},
    {"alarms", 50, 50, bell, true},         {"sensors", 50, 50, thermometer, true},
    {"monitoring", 50, 50, bars, true},     {"outlets", 50, 50, socket, true},
    {"back", 30, 30, back, true},           {"help", 30, 30, help, true},
    {"arrow_up", 62, 50, arrowUp, true},    {"arrow_down", 62, 50, arrowDown, true},
    {"expand", 30, 30, expand, true},       {"outlet_on", 310, 310, outletOn, false},
    {"outlet_off", 310, 310, outletOff, false}, {"outlet_fault", 310, 310, outletFault, false},
    {"tick", 84, 84, tick, false},          {"back2", 138, 138, corner, false},
    {"plug", 220, 220, socket, true},       {"close", 30, 30, cross, true},
    {"construction", 215, 141, construction, false},
};

// Draws `picture` and adds its file to the resource list.
bool save(const QString& dir, const Picture& picture, const QString& suffix, const Ink& ink, QTextStream& list) {
  const QString file = QLatin1String(picture.name) + suffix + QStringLiteral(".png");
  // The path is relative to the list, which lies in the same folder: "back" with "_dark" becomes
  // ":/Images/back_dark.png".
  list << "    <file>" << file << "</file>\n";
  QImage image(picture.width, picture.height, QImage::Format_ARGB32);
  // A new QImage holds uninitialised pixels, so without this the ground would not be transparent.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  picture.draw(painter, QRectF(0, 0, picture.width, picture.height), ink);
  // Ends the drawing before the image is read for saving.
  painter.end();
  return image.save(dir + QLatin1Char('/') + file);
}

}  // namespace

// Exits with 2 for a wrong command line, 1 when a folder or file cannot be written, and 0
// otherwise. No QGuiApplication is created: shapes painted on a QImage need none, but text would.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  // Creates missing parent folders too, and succeeds when the folder already exists.
  if (!QDir().mkpath(dir)) return 1;
  QString qrc;
  QTextStream list(&qrc);
  list << "<RCC>\n  <qresource prefix=\"/Images\">\n";
  const Ink light{Qt::white, 0.08};
  // A factor of 200 halves the brightness, which turns white into a mid grey.
  const Ink dark{QColor(Qt::white).darker(200), 0.08};
  for (const Picture& picture : kPictures) {
    // The first failure ends the run before images.qrc is written; pictures already saved stay in
    // the folder.
    if (!save(dir, picture, QString(), light, list)) return 1;
    if (picture.dark && !save(dir, picture, QStringLiteral("_dark"), dark, list)) return 1;
  }
  list << "  </qresource>\n</RCC>\n";
  list.flush();
  QFile file(dir + QStringLiteral("/images.qrc"));
  // Compares bytes, not characters, so a short write also counts as a failure.
  return file.open(QIODevice::WriteOnly) && file.write(qrc.toUtf8()) == qrc.toUtf8().size() ? 0 : 1;
}
