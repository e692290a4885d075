/*
 * Runs a falling-blocks game on one grid, `bucket`, and one falling piece given by its index,
 * rotation, row and column. Timer ticks and drop touches go through stepDown(), which settles a
 * piece that can fall no further, clears full rows and spawns the next; other touches propose a
 * new column or rotation, which fits() must accept. Painting also decides the end of the game:
 * paintEvent() sets gameOver when the current piece overlaps settled blocks, and the tick and
 * touch handlers then leave the grid alone.
 */
#include "panel/ui/screens/blocks_game.h"

#include <QMouseEvent>
#include <QPainter>

#include <cstdlib>
#include <cstring>

#include "panel/data/panel_debug.h"
#include "panel/ui/screen_metrics.h"

namespace {

// The table below reads like a picture: each source line is one row of the 4x4 box, shown in its
// four rotations side by side. The shape index is therefore row, rotation, column.
struct Piece {
  QColor colour;
  // Per box row, per rotation (a quarter turn clockwise each): 'O' a block.
  const char* shape[4][4];
};

// Built once, shared by every game.
const Piece kPieceTable[AddonDialog::kPieces] = {
    {Qt::cyan, {{"    ", "  O ", "    ", " O  "},
                {"OOOO", "  O ", "    ", " O  "},
                {"    ", "  O ", "OOOO", " O  "},
                {"    ", "  O ", "    ", " O  "}}},
    {Qt::blue, {{"O   ", " OO ", "    ", " O  "},
                {"OOO ", " O  ", "OOO ", " O  "},
                {"    ", " O  ", "  O ", "OO  "},
                {"    ", "    ", "    ", "    "}}},
    {QColor(QStringLiteral("orange")), {{"  O ", " O  ", "    ", "OO  "},
                                        {"OOO ", " O  ", "OOO ", " O  "},
                                        {"    ", " OO ", "O   ", " O  "},
                                        {"    ", "    ", "    ", "    "}}},
    {Qt::yellow, {{" OO ", " OO ", " OO ", " OO "},
                  {" OO ", " OO ", " OO ", " OO "},
                  {"    ", "    ", "    ", "    "},
                  {"    ", "    ", "    ", "    "}}},
    {Qt::green, {{" OO ", " O  ", "    ", "O   "},
                 {"OO  ", " OO ", " OO ", "OO  "},
                 {"    ", "  O ", "OO  ", " O  "},
                 {"    ", "    ", "    ", "    "}}},
    {Qt::magenta, {{" O  ", " O  ", "    ", " O  "},
                   {"OOO ", " OO ", "OOO ", "OO  "},
                   {"    ", " O  ", " O  ", " O  "},
                   {"    ", "    ", "    ", "    "}}},
    {Qt::red, {{"OO  ", "  O ", "    ", " O  "},
               {" OO ", " OO ", "OO  ", "OO  "},
               {"    ", " O  ", " OO ", "O   "},
               {"    ", "    ", "    ", "    "}}},
};

int randomPiece() { return static_cast<int>(blocksGameRandom().generate() % AddonDialog::kPieces); }

// The corner square that holds the back icon.
constexpr int kCloseCorner = 39;
constexpr int kMargin = 30;

}  // namespace

// A default-constructed QRandomGenerator has a fixed seed, so the sequence starts the same way in
// each run of the program.
QRandomGenerator& blocksGameRandom() {
  static QRandomGenerator generator;
  return generator;
}

bool pieceBlock(int pieceIndex, int rot, int i, int j) { return kPieceTable[pieceIndex].shape[i][rot][j] != ' '; }

AddonDialog::AddonDialog() {
  PANEL_DEBUG() << "AddonDialog() called";
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                 Qt::CustomizeWindowHint);
  setWindowState(Qt::WindowFullScreen);
  interval = 1000;
  // Must be drawn before spawn(), which takes the falling piece from nextPiece and then draws
  // another.
  nextPiece = randomPiece();
  multiplier = 1;
  score = 0;
  gameOver = false;
  std::memset(bucket, 0, sizeof bucket);
  connect(&timer, SIGNAL(timeout()), this, SLOT(timeout()));
  timer.start(interval);
  spawn();
}

AddonDialog::~AddonDialog() = default;

// Does not test whether the new piece has room; the next paintEvent() finds that out.
void AddonDialog::spawn() {
  PANEL_DEBUG() << "spawn() called";
  piece = nextPiece;
  rotation = 0;
  column = 3;
  row = 1;
  nextPiece = randomPiece();
}

bool AddonDialog::fits(int r, int c, int rot) const {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      if (!pieceBlock(piece, rot, i, j)) continue;
      // The bounds are tested before the grid is read. Only blocks count, not the box, so `c` may
      // be negative: the yellow piece has an empty first box column and fits at column -1. No test
      // for a row above the well is needed, as pieces start at row 1 and only move down.
      if (r + i > kRows - 1 || c + j < 0 || c + j > kColumns - 1 || bucket[r + i][c + j] != 0) return false;
    }
  }
  return true;
}

bool AddonDialog::stepDown() {
  if (fits(row + 1, column, rotation)) {
    ++row;
    return false;
  }
  // The order matters: placePiece() needs the position and rotation that spawn() overwrites.
  placePiece();
  coalesceRows();
  spawn();
  return true;
}

// Stores the piece index plus 1, because 0 marks an empty cell; paintEvent() subtracts it again.
// The position was set by spawn() or accepted by fits(), so the indexes stay inside the grid.
void AddonDialog::placePiece() {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (pieceBlock(piece, rotation, i, j)) bucket[row + i][column + j] = static_cast<unsigned char>(piece + 1);
}

void AddonDialog::coalesceRows() {
  int n = 0;
  for (int k = 1; k < kRows; ++k) {
    bool full = true;
    for (int c = 0; c < kColumns; ++c) full = full && bucket[k][c] != 0;
    if (!full) continue;
    PANEL_DEBUG() << "coalsecing row " << k;
    // Moves everything above row k down by one. Row 0 never receives a block, so it supplies the
    // empty row at the top. Scanning downwards needs no second look at k, since the rows moved
    // into it were already checked.
    for (int r = k; r >= 1; --r) std::memcpy(bucket[r], bucket[r - 1], kColumns);
    ++n;
  }
  if (n == 0) {
    score += 1;
    return;
  }
  // Clearing two rows first gives 20 points and raises the multiplier to 3; a single row after
  // that gives 30.
  score += 10 * n * multiplier;
  multiplier += n;
  if (interval > 10) {
    // Takes a twentieth off per row: two rows at 1000 ms give 900. The integer division yields 0
    // below 20 ms, where the speed-up ends.
    interval -= n * (interval / 20);
    timer.setInterval(interval);
  }
}

void AddonDialog::timeout() {
  PANEL_DEBUG() << "timeout";
  if (gameOver) return;
  stepDown();
  update();
}

void AddonDialog::mousePressEvent(QMouseEvent* event) {
  const int x = event->x();
  const int y = event->y();
  // Tested before gameOver, so that a finished game can still be closed.
  if (x <= kCloseCorner && y <= kCloseCorner) {
    done(0);
    return;
  }
  if (gameOver) return;
  const int ww = width() - 86;
  const int hw = height() - 40;
  const int cw = ww / 10;
  const int ch = hw / 20;
  // The touch zones are measured from the middle of the piece's box (px) and its top (py). On a
  // 320x240 screen a new piece has px 147 and py 40: a touch within 34 pixels sideways and above y
  // 70 turns it, one within 69 pixels and below y 110 drops it.
  const int px = (column + 2) * ww / 10 + kMargin;
  const int py = row * hw / 20 + kMargin;
  const int dx = std::abs(x - px);
  int newColumn = column;
  int newRotation = rotation;
  if ((dx < (3 * cw) / 2 && y < py + 3 * ch) || (dx < 4 * cw && y < py)) {
    PANEL_DEBUG() << "flip";
    // Three clockwise steps make one anticlockwise quarter turn, without a negative remainder.
    newRotation = (rotation + 3) % 4;
  } else if ((dx < 3 * cw && y > py + 7 * ch) || y >= height() - 29) {
    PANEL_DEBUG() << "drop";
    while (!stepDown()) {
    }
    update();
    return;
  } else if (x >= px) {
    PANEL_DEBUG() << "right";
    newColumn = column + 1;
  } else {
    PANEL_DEBUG() << "left";
    newColumn = column - 1;
  }
  // A turn that would hit a wall or a block is refused, not shifted to fit.
  if (!fits(row, newColumn, newRotation)) {
    PANEL_DEBUG() << "not allowed";
    return;
  }
  column = newColumn;
  rotation = newRotation;
  update();
}

void AddonDialog::drawCell(QPainter& painter, int r, int c, const QColor& colour) const {
  const int ww = width() - 86;
  const int hw = height() - 40;
  // Multiplying before dividing spreads the rounding over the well: with ww 234, column 3 starts
  // at 70, not 69.
  painter.fillRect(c * ww / 10 + kMargin + 1, r * hw / 20 + kMargin + 1, ww / 10 - 2, hw / 20 - 2, colour);
}

void AddonDialog::drawPiece(QPainter& painter, int r, int c, int pieceIndex, int rot, bool darkened) const {
  const QColor colour = darkened ? kPieceTable[pieceIndex].colour.darker(200) : kPieceTable[pieceIndex].colour;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (pieceBlock(pieceIndex, rot, i, j)) drawCell(painter, r + i, c + j, colour);
}

void AddonDialog::paintEvent(QPaintEvent*) {
  PANEL_DEBUG() << "in paintEvent()";
  const int w = width();
  const int h = height();
  const int ww = w - 86;
  const int hw = h - 40;
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  painter.drawPixmap(QRect(0, 0, kMargin, kMargin), loadImage(QStringLiteral("back2.png")));
  painter.setPen(Qt::gray);
  painter.drawRect(kMargin, kMargin, ww, hw);
  // Turns a 28-pixel offset into whole cells: with cells 23 pixels wide, the preview box starts at
  // column 9.
  drawPiece(painter, 8, 8 + 28 / (ww / 10), nextPiece, 0, true);
  if (!fits(row, column, rotation)) gameOver = true;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      if (bucket[r][c] != 0) {
        const QColor colour = kPieceTable[bucket[r][c] - 1].colour;
        drawCell(painter, r, c, gameOver ? colour.darker(200) : colour);
      } else {
        painter.drawPoint(c * ww / 10 + kMargin + ww / 20, r * hw / 20 + kMargin + hw / 40);
      }
    }
  }
  if (gameOver) {
    PANEL_DEBUG() << "bucket is full, game over!";
    timer.stop();
    painter.setPen(Qt::red);
    painter.setFont(QFont(QStringLiteral("Helvetica"), 100, 75));
    painter.drawText(QRect(20, 40, w - 40, h - 80), Qt::AlignCenter, QStringLiteral("Game\nOver"));
  } else {
    drawPiece(painter, row, column, piece, rotation, false);
  }
  painter.setPen(Qt::green);
  painter.setFont(QFont(QStringLiteral("Helvetica"), 30, 75));
  painter.drawText(QRect(40, 0, 60, 30), Qt::AlignCenter, QString::number(score));
}
