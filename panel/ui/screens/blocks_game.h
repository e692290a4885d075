// The hidden falling-blocks game: seven four-cell pieces fall into a well of
// 10 columns by 20 rows; touches around the falling piece turn it, move it
// or drop it; full rows disappear and score, and the fall speeds up as rows
// are cleared. A touch on the top-left corner closes it. Full screen,
// modal, with no controller data and nothing stored.
#pragma once

#include <QColor>
#include <QDialog>
#include <QRandomGenerator>
#include <QTimer>

class QPainter;

class AddonDialog : public QDialog {
  Q_OBJECT

 public:
  AddonDialog();
  ~AddonDialog() override;

  static constexpr int kRows = 20;
  static constexpr int kColumns = 10;
  static constexpr int kPieces = 7;

 public slots:
  // One tick of the fall.
  void timeout();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent*) override {}
  void mouseDoubleClickEvent(QMouseEvent*) override {}
  void mouseMoveEvent(QMouseEvent*) override {}
  void paintEvent(QPaintEvent* event) override;

  // The next piece starts to fall at row 1, column 3, unturned.
  void spawn();
  // The falling piece in rotation `rot` with its box at (r, c) lies inside
  // the well without covering a settled block.
  bool fits(int r, int c, int rot) const;
  // One row down, or settles the piece (true: a new one was spawned).
  bool stepDown();
  void placePiece();
  // Removes full rows; scoring and speed-up.
  void coalesceRows();
  void drawCell(QPainter& painter, int r, int c, const QColor& colour) const;
  void drawPiece(QPainter& painter, int r, int c, int pieceIndex, int rot, bool darkened) const;

  QTimer timer;
  int interval;
  int piece = 0;
  int nextPiece;
  int rotation = 0;
  int row = 1;
  int column = 3;
  int multiplier;
  int score;
  bool gameOver;
  unsigned char bucket[kRows][kColumns];
};

// The generator of the pieces, shared by every game of a run and never
// seeded by the program: the sequence runs on from one game to the next.
QRandomGenerator& blocksGameRandom();

// Whether the box cell (i, j) of piece `pieceIndex` in rotation `rot` holds a
// block.
bool pieceBlock(int pieceIndex, int rot, int i, int j);
