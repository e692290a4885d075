// The falling-blocks game: its rules on a game whose pieces and well are
// set by the test (the sequence of a seeded generator), the close corner,
// the end of a game, and the gesture that opens it from the main window.
#include <QMouseEvent>
#include <QSignalSpy>

#include "panel/ui/screens/blocks_game.h"
#include "panel/ui/tests/screens_fixture.h"

namespace {

// The game with its state in reach; 240 x 320 as on a portrait screen,
// never shown unless a test shows it.
class Game : public AddonDialog {
 public:
  Game() { resize(240, 320); }

  using AddonDialog::bucket;
  using AddonDialog::column;
  using AddonDialog::fits;
  using AddonDialog::gameOver;
  using AddonDialog::interval;
  using AddonDialog::multiplier;
  using AddonDialog::nextPiece;
  using AddonDialog::piece;
  using AddonDialog::row;
  using AddonDialog::rotation;
  using AddonDialog::score;
  using AddonDialog::stepDown;
  using AddonDialog::timer;

  void Press(int x, int y) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    mousePressEvent(&press);
  }
  // The pitch and the falling piece's reference point, as the touches
  // measure them.
  int Cw() const { return (width() - 86) / 10; }
  int Ch() const { return (height() - 40) / 20; }
  int Px() const { return (column + 2) * (width() - 86) / 10 + 30; }
  int Py() const { return row * (height() - 40) / 20 + 30; }
  void Drop() { Press(Px(), height() - 1); }
  void Flip() { Press(Px(), Py() + Ch()); }
  // `piece` falls next from the spawn place.
  void Falling(int index, int rot = 0, int col = 3) {
    piece = index;
    rotation = rot;
    column = col;
    row = 1;
  }
  // Row `r` filled except the columns in `gaps`.
  void Fill(int r, std::initializer_list<int> gaps) {
    for (int c = 0; c < kColumns; ++c) bucket[r][c] = 7;
    for (int c : gaps) bucket[r][c] = 0;
  }
  QString Row(int r) const {
    QString text;
    for (int c = 0; c < kColumns; ++c) text += bucket[r][c] != 0 ? QLatin1Char('#') : QLatin1Char('.');
    return text;
  }
  // Draws the game as a repaint would.
  QImage Picture() { return grab().toImage(); }
};

// Saves `picture` as panel-shots/`name`.png of the build folder.
bool SaveShot(const QImage& picture, const char* name) {
  const QString dir = QString::fromUtf8(AMB_BINARY_DIR) + QStringLiteral("/panel-shots");
  return QDir().mkpath(dir) && picture.save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

constexpr int kI = 0;
constexpr int kO = 3;

class BlocksGame : public panel_ui_test::UiTest {};

TEST_F(BlocksGame, PiecesComeFromTheGeneratorAndStartAtTheTop) {
  blocksGameRandom().seed(7);
  QList<int> sequence;
  for (int i = 0; i < 4; ++i) sequence.append(static_cast<int>(blocksGameRandom().generate() % 7));
  blocksGameRandom().seed(7);
  Game game;
  EXPECT_EQ(game.piece, sequence[0]);
  EXPECT_EQ(game.nextPiece, sequence[1]);
  EXPECT_EQ(game.interval, 1000);
  EXPECT_EQ(game.timer.interval(), 1000);
  EXPECT_TRUE(game.timer.isActive());
  for (int i = 1; i < 3; ++i) {
    game.Drop();
    EXPECT_EQ(game.piece, sequence[i]);
    EXPECT_EQ(game.nextPiece, sequence[i + 1]);
    EXPECT_EQ(game.row, 1);
    EXPECT_EQ(game.column, 3);
    EXPECT_EQ(game.rotation, 0);
  }
  for (int c = 0; c < Game::kColumns; ++c) EXPECT_EQ(game.bucket[0][c], 0);
}

// One point for a piece that settles without a full row, whether it falls
// tick by tick or is dropped.
TEST_F(BlocksGame, SettlingScoresOnePoint) {
  Game ticked;
  ticked.Falling(kO);
  while (!ticked.stepDown()) {
  }
  EXPECT_EQ(ticked.score, 1);
  EXPECT_EQ(ticked.Row(19), QStringLiteral("....##...."));
  Game dropped;
  dropped.Falling(kO);
  dropped.Drop();
  EXPECT_EQ(dropped.score, 1);
  EXPECT_EQ(dropped.Row(19), QStringLiteral("....##...."));
  EXPECT_EQ(dropped.Row(18), QStringLiteral("....##...."));
}

TEST_F(BlocksGame, ClearedRowsScoreAndSpeedUp) {
  Game game;
  // First row of the game: a flat I in the gap of row 19.
  game.Fill(19, {3, 4, 5, 6});
  game.Falling(kI);
  game.Drop();
  EXPECT_EQ(game.score, 10);
  EXPECT_EQ(game.multiplier, 2);
  EXPECT_EQ(game.interval, 950);
  EXPECT_EQ(game.timer.interval(), 950);
  EXPECT_EQ(game.Row(19), QStringLiteral(".........."));
  // Two rows at once: an O in the gaps of rows 18 and 19.
  game.Fill(18, {4, 5});
  game.Fill(19, {4, 5});
  game.Falling(kO);
  game.Drop();
  EXPECT_EQ(game.score, 50);
  EXPECT_EQ(game.multiplier, 4);
  EXPECT_EQ(game.interval, 856);
  EXPECT_EQ(game.timer.interval(), 856);
}

// Rows 17 and 19 full, 18 not: both go, and row 18 ends up at the bottom.
TEST_F(BlocksGame, RowsClearedAroundAnIncompleteOne) {
  Game game;
  game.Fill(17, {5});
  game.Fill(18, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  game.Fill(19, {5});
  game.Falling(kI, 1);  // standing, its blocks in column 5
  game.Drop();
  EXPECT_EQ(game.Row(19), QStringLiteral("#....#...."));
  EXPECT_EQ(game.Row(18), QStringLiteral(".....#...."));
  EXPECT_EQ(game.Row(17), QStringLiteral(".........."));
  EXPECT_EQ(game.score, 20);
  EXPECT_EQ(game.multiplier, 3);
}

TEST_F(BlocksGame, SpeedUpStopsAtShortIntervals) {
  struct Case {
    int interval;
    int rows;
    int after;
  };
  for (const Case& c : {Case{1000, 1, 950}, Case{25, 1, 24}, Case{19, 1, 19}, Case{10, 1, 10}, Case{11, 2, 11}}) {
    Game game;
    game.interval = c.interval;
    game.timer.setInterval(c.interval);
    for (int r = 20 - c.rows; r < 20; ++r) game.Fill(r, {4, 5});
    game.Falling(kO);
    game.Drop();
    EXPECT_EQ(game.interval, c.after) << c.interval;
    EXPECT_EQ(game.timer.interval(), c.after) << c.interval;
  }
}

// A turn that would leave the well is refused, without pushing the piece
// back in; the O turns freely.
TEST_F(BlocksGame, TurnsAtTheWalls) {
  panel_test::DebugLog log;
  struct Case {
    int piece;
    int rotation;
    int column;
    bool allowed;
  };
  for (const Case& c : {Case{kI, 1, 7, false}, Case{kI, 3, -1, false}, Case{kI, 1, 3, true}, Case{kO, 0, 3, true},
                        Case{kO, 0, -1, true}}) {
    Game game;
    game.Falling(c.piece, c.rotation, c.column);
    const int refused = log.CountEnding("not allowed");
    game.Flip();
    EXPECT_EQ(game.rotation, c.allowed ? (c.rotation + 3) % 4 : c.rotation) << c.piece << " " << c.column;
    EXPECT_EQ(game.column, c.column);
    EXPECT_EQ(log.CountEnding("not allowed"), refused + (c.allowed ? 0 : 1));
  }
}

TEST_F(BlocksGame, MovesLeftAndRightOfThePiece) {
  Game game;
  game.Falling(kO);
  game.Press(game.Px() + 4 * game.Cw(), game.Py() + 5 * game.Ch());
  EXPECT_EQ(game.column, 4);
  game.Press(game.Px() - 4 * game.Cw(), game.Py() + 5 * game.Ch());
  EXPECT_EQ(game.column, 3);
  game.Falling(kO, 0, -1);  // its blocks at the left wall
  game.Press(game.Px() - 4 * game.Cw(), game.Py() + 5 * game.Ch());
  EXPECT_EQ(game.column, -1);
}

TEST_F(BlocksGame, CloseCorner) {
  for (const QPoint& at : {QPoint(39, 39), QPoint(40, 39), QPoint(39, 40), QPoint(0, 0)}) {
    Game game;
    QSignalSpy finished(&game, &QDialog::finished);
    game.Press(at.x(), at.y());
    EXPECT_EQ(finished.count(), at.x() <= 39 && at.y() <= 39 ? 1 : 0) << at.x() << "," << at.y();
  }
}

// A piece spawned onto settled blocks ends the game at the next repaint:
// dark blocks, the timer stopped, presses ignored but the corner's.
TEST_F(BlocksGame, SpawnOntoBlocksEndsTheGame) {
  Game game;
  game.Fill(2, {});
  game.Falling(kO);
  EXPECT_FALSE(game.gameOver);
  const QImage over = game.Picture();
  EXPECT_TRUE(game.gameOver);
  EXPECT_FALSE(game.timer.isActive());
  // The settled blocks (red) are drawn darkened: most of a row of cells in
  // the dark red, whatever the "Game Over" text covers.
  const QColor dark = QColor(Qt::red).darker(200);
  int darkPixels = 0;
  for (int y = 0; y < over.height(); ++y)
    for (int x = 0; x < over.width(); ++x) darkPixels += over.pixel(x, y) == dark.rgb() ? 1 : 0;
  EXPECT_GT(darkPixels, 500);
  EXPECT_TRUE(SaveShot(over, "blocks-game-over"));
  const int score = game.score;
  game.Drop();
  game.Press(200, 100);
  game.timeout();
  EXPECT_EQ(game.score, score);
  EXPECT_EQ(game.row, 1);
  QSignalSpy finished(&game, &QDialog::finished);
  game.Press(10, 10);
  EXPECT_EQ(finished.count(), 1);
}

class BlocksGameGesture : public panel_screens_test::PanelScreensTest {};

// At 240 x 320 a drag from the left edge across the main menu opens the
// game, black with the score 0; the corner closes it.
TEST_F(BlocksGameGesture, DragFromTheLeftEdgeOpensTheGame) {
  panel_test::DebugLog log;
  StartPanel("240x320");
  bool checked = false;
  auto* drive = new QTimer(qApp);
  QObject::connect(drive, &QTimer::timeout, [&, drive] {
    auto* game = qobject_cast<AddonDialog*>(QApplication::activeModalWidget());
    if (game == nullptr) return;
    drive->stop();
    QTest::qWait(100);
    const QImage picture = game->grab().toImage();
    EXPECT_EQ(picture.pixel(game->width() - 2, game->height() - 2), QColor(Qt::black).rgb());
    int green = 0;  // the score's digit
    for (int y = 0; y < 30; ++y)
      for (int x = 40; x < 100; ++x) green += picture.pixel(x, y) == QColor(Qt::green).rgb() ? 1 : 0;
    EXPECT_GT(green, 0);
    EXPECT_TRUE(SaveShot(picture, "blocks-game"));
    QWindow* window = game->windowHandle();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(40, 39));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(40, 39));
    QTest::qWait(100);
    EXPECT_TRUE(game->isVisible());
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(39, 39));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(39, 39));
    checked = true;
    drive->deleteLater();
  });
  drive->start(20);
  QWindow* window = Window()->windowHandle();
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(10, 150));
  QTest::mouseMove(window, QPoint(60, 150));
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(120, 150));
  ASSERT_TRUE(QTest::qWaitFor([&] { return checked; }, 10000)) << log.Text();
  EXPECT_EQ(log.CountEnding("TRIGGERED"), 1);
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000));
}

}  // namespace
