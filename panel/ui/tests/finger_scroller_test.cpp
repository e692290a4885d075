// Finger scrolling on the gallery's list of 40 rows, driven by QTest through
// its window as the touch screen drives it: taps, a held finger, drags.
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

#include "panel/ui/tests/ui_fixture.h"

namespace panel_ui_test {
namespace {

class FingerScrollerTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    screen_ = std::make_unique<gallery::Screen>();
    list_ = gallery::makeList(*screen_, 40);
    screen_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen_.get()));
    window_ = screen_->windowHandle();
    ASSERT_NE(window_, nullptr);
    for (Clickable* row : list_.rows)
      QObject::connect(row, &Clickable::clicked, [this](Clickable* item) { clicked_.append(item); });
  }
  // The middle of row `index` in the window's coordinates.
  QPoint RowCentre(int index) const {
    Clickable* row = list_.rows[index];
    return row->mapTo(screen_.get(), row->rect().center());
  }
  QScrollBar* Bar() const { return list_.area->verticalScrollBar(); }

  std::unique_ptr<gallery::Screen> screen_;  // made once the application exists
  gallery::List list_;
  QWindow* window_ = nullptr;
  QVector<Clickable*> clicked_;
};

// A tap with 3 pixels of jitter: one click, for the row under the finger,
// and no scrolling.
TEST_F(FingerScrollerTest, TapWithJitterClicksTheRowOnce) {
  const QPoint at = RowCentre(2);
  QTest::mousePress(window_, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseMove(window_, at + QPoint(0, 3));
  QTest::mouseMove(window_, at + QPoint(2, -3));
  QTest::mouseRelease(window_, Qt::LeftButton, Qt::NoModifier, at + QPoint(2, -3));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !clicked_.isEmpty(); }, 10000));
  QTest::qWait(300);
  ASSERT_EQ(clicked_.size(), 1);
  EXPECT_EQ(clicked_[0], list_.rows[2]);
  EXPECT_EQ(Bar()->value(), 0);
}

// A finger held for 1 s: the click comes only after the release.
TEST_F(FingerScrollerTest, HeldFingerClicksAfterTheRelease) {
  const QPoint at = RowCentre(4);
  QTest::mousePress(window_, Qt::LeftButton, Qt::NoModifier, at);
  QTest::qWait(1000);
  EXPECT_TRUE(clicked_.isEmpty());
  QTest::mouseRelease(window_, Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !clicked_.isEmpty(); }, 10000));
  QTest::qWait(300);
  ASSERT_EQ(clicked_.size(), 1);
  EXPECT_EQ(clicked_[0], list_.rows[4]);
}

// A 100-pixel drag upward raises the scroll value by at most 100 (steps of
// more than 5 pixels) and clicks nothing; a drag back to where it started
// clicks nothing either once it has scrolled.
TEST_F(FingerScrollerTest, DragsScrollAndClickNothing) {
  ASSERT_GT(Bar()->maximum(), 200);
  const QPoint start = RowCentre(5);
  QTest::mousePress(window_, Qt::LeftButton, Qt::NoModifier, start);
  QVector<int> values;
  for (int step = 1; step <= 25; ++step) {
    QTest::mouseMove(window_, start - QPoint(0, 4 * step));
    values.append(Bar()->value());
  }
  QTest::mouseRelease(window_, Qt::LeftButton, Qt::NoModifier, start - QPoint(0, 100));
  QTest::qWait(300);
  EXPECT_TRUE(clicked_.isEmpty());
  EXPECT_GT(Bar()->value(), 90);
  EXPECT_LE(Bar()->value(), 100);
  for (int i = 1; i < values.size(); ++i) {
    if (values[i] != values[i - 1]) {
      EXPECT_GT(values[i] - values[i - 1], 5) << i;
    }
  }

  const int scrolled = Bar()->value();
  const QPoint back = RowCentre(10);
  QTest::mousePress(window_, Qt::LeftButton, Qt::NoModifier, back);
  QTest::mouseMove(window_, back + QPoint(0, 20));
  QTest::mouseMove(window_, back);
  QTest::mouseRelease(window_, Qt::LeftButton, Qt::NoModifier, back);
  QTest::qWait(300);
  EXPECT_TRUE(clicked_.isEmpty());
  EXPECT_EQ(Bar()->value(), scrolled);
}

// Disabling passes every event on again: the rows see the real touches.
TEST_F(FingerScrollerTest, DisablingStopsFilteringAndDropsThePendingRelease) {
  const QPoint at = RowCentre(1);
  QTest::mousePress(window_, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(window_, Qt::LeftButton, Qt::NoModifier, at);
  list_.scroller->disableFingerScroll();  // the replayed press is posted, its release not yet
  ASSERT_TRUE(QTest::qWaitFor([&] { return !clicked_.isEmpty(); }, 10000));
  QTest::qWait(300);
  EXPECT_EQ(clicked_.size(), 1);
  // Unfiltered: the row gets the real press and reports after the lift.
  QTest::mousePress(window_, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseMove(window_, at - QPoint(0, 50));
  QTest::mouseRelease(window_, Qt::LeftButton, Qt::NoModifier, at - QPoint(0, 50));
  ASSERT_TRUE(QTest::qWaitFor([&] { return clicked_.size() == 2; }, 10000));
  EXPECT_EQ(Bar()->value(), 0);

}

// A tap whose row is gone before the replayed release (a tap that replaced
// the view) replays nothing to it.
TEST_F(FingerScrollerTest, RowGoneBeforeTheReplayedReleaseIsLeftAlone) {
  const QPoint at = RowCentre(3);
  QTest::mousePress(window_, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(window_, Qt::LeftButton, Qt::NoModifier, at);
  delete list_.rows[3];
  QTest::qWait(300);
  EXPECT_TRUE(clicked_.isEmpty());
}

}  // namespace
}  // namespace panel_ui_test
