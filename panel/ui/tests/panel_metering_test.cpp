// METERING and OUTLETS on the real controller: the tree of plugs, phases,
// branches and outlets built from its instrument ranges (and the topology
// override), the bar-graph columns painted to the pixel, the reading table,
// and the outlet list switching relays after its questions, each screen
// saved to panel-shots/.
#include <QScrollArea>

#include <memory>

#include "panel/data/capabilities.h"
#include "panel/data/hpi_sensor.h"
#include "panel/data/hpi_tracker.h"
#include "panel/data/hpi_worker.h"
#include "panel/ui/screens/mon_info.h"
#include "panel/ui/screens/monitoring.h"
#include "panel/ui/screens/monitors.h"
#include "panel/ui/screens/outlets.h"
#include "panel/ui/tests/screens_fixture.h"

namespace {

using panel_screens_test::PanelScreensTest;

const QString kPhi = QString(QChar(0x03D5));

class PanelMetering : public PanelScreensTest {
 protected:
  // The controller with its readings overridden by `overrides` ("RID/NUM:
  // VALUE" lines), the panel with the debug hooks that read them.
  void StartWithOverrides(const std::string& overrides, const char* size = "320x240") {
    Write(kSensorOverrideFile, overrides);
    FennickOptions options;
    options.debugHooks = true;
    StartPanel(size, options);
  }
  // The capability word of the board's unit record.
  void SetCapabilities(const char* word) {
    ASSERT_TRUE(amb::testsupport::BuildStandardBoardVariant(root_, "A0 A0 00 10 E6 00 3F 00",
                                                            std::string("A0 A0 00 10 E6 00 ") + word + " 00"));
  }
  std::string Ambcli(const std::string& args) const {
    return amb::testsupport::CommandOutput("AMB_ROOT=" + root_ + " " + panel_test::kAmbBinaryDir + "/ambcli " + args +
                                           " 2>&1");
  }
  std::string ApiCall(const std::string& args) const {
    return amb::testsupport::ApiCallOutput(root_ + "/tmp/AmbrelController", args);
  }

  template <class Item>
  QList<Item*> Rows() const {
    return Current()->findChildren<Item*>();
  }
  QStringList StripTexts() const {
    QStringList texts;
    for (MonitorStrip* strip : Rows<MonitorStrip>()) texts.append(strip->node()->getLabel());
    return texts;
  }
  // Presses and lifts the finger at `at` of `target`.
  void TapAt(QWidget* target, QPoint at) {
    QWindow* window = Window()->windowHandle();
    const QPoint there = target->mapTo(Window(), at);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, there);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, there);
  }
  // Taps `target` at `at` and waits until the title bar reads `title`.
  ::testing::AssertionResult TapAtUntilTitle(QWidget* target, QPoint at, const QString& title) {
    TapAt(target, at);
    if (QTest::qWaitFor([&] { return Title() == title; }, 20000)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "title " << Title().toStdString() << ", not " << title.toStdString();
  }
  MonitorStrip* Strip(int index) const { return Rows<MonitorStrip>().value(index); }
  OutletItem* OutletRow(int number) const {
    for (OutletItem* row : Rows<OutletItem>())
      if (row->node()->number() == number) return row;
    ADD_FAILURE() << "no outlet row " << number;
    return nullptr;
  }
  // The row's look after a paint of its own.
  QString PaintedIcon(OutletItem* row) const {
    row->grab();
    return row->iconName();
  }
  // The boxes with buttons that open from now on are answered in turn with
  // `buttons`; their texts go to questions_.
  void AnswerQuestions(const QStringList& buttons) {
    auto* poll = new QTimer(qApp);
    auto left = std::make_shared<QStringList>(buttons);
    QObject::connect(poll, &QTimer::timeout, [this, poll, left] {
      // Boxes live on the stack: the next may have the address of the last.
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || box->buttons().isEmpty() || box->property("answered").toBool() || !box->isVisible()) return;
      box->setProperty("answered", true);
      questions_.append(box->text());
      const QString button = left->takeFirst();
      QAbstractButton* chosen = nullptr;
      for (QAbstractButton* b : box->buttons())
        if (b->text() == button) chosen = b;
      // A box without that button is closed, so that the test goes on to fail.
      if (chosen != nullptr) chosen->click();
      else box->reject();
      if (left->isEmpty()) poll->deleteLater();
    });
    poll->start(20);
  }
  QStringList questions_;

  bool OutletIsOn(int outlet) const {
    const std::string out = Ambcli("ipdu outlet " + std::to_string(outlet));
    return out.find("ON") != std::string::npos && out.find("OFF") == std::string::npos;
  }
};

// --- the tree ---

// Which sensor of the controller each node takes for a quantity.
struct SensorCase {
  quint32 kind;
  int number;
  int instrument;
  int resource;
  int sensor;
};

void ExpectSensors(const std::vector<SensorCase>& cases) {
  for (const SensorCase& c : cases) {
    MonitorNode* node = findMonitorNode(c.kind, c.number);
    ASSERT_NE(node, nullptr) << c.kind << "/" << c.number;
    EXPECT_EQ(node->sensorNumber(c.instrument), c.sensor) << c.kind << "/" << c.number << " kind " << c.instrument;
    if (c.sensor != -1) {
      EXPECT_EQ(node->sensorResource(c.instrument), c.resource) << c.kind << "/" << c.number << " kind " << c.instrument;
    }
  }
}

QStringList Labels(quint32 kind, int parent) {
  QStringList labels;
  for (MonitorNode* node : listMonitorNodes(kind, parent)) labels.append(node->getLabel());
  return labels;
}
QList<int> Parents(quint32 kind) {
  QList<int> parents;
  for (MonitorNode* node : listMonitorNodes(kind, 0)) parents.append(node->parent());
  return parents;
}

TEST_F(PanelMetering, TreeOfTheStandardBoard) {
  panel_test::DebugLog log;
  StartPanel();
  ASSERT_EQ(syncMonitoringNodes(), 0);
  EXPECT_EQ(Labels(MON_PLUG, 0), QStringList({"A"}));
  EXPECT_EQ(Labels(MON_PHASE, 1), QStringList({kPhi + "1", kPhi + "2", kPhi + "3"}));
  EXPECT_EQ(Labels(MON_BRANCH, 0), QStringList({"B1", "B2", "B3"}));
  EXPECT_EQ(listMonitorNodes(MON_OUTLET, 0).size(), 24);
  EXPECT_EQ(Parents(MON_PHASE), QList<int>({1, 1, 1}));
  // One branch per phase on this board, outlets 8 to a branch.
  EXPECT_EQ(Parents(MON_BRANCH), QList<int>({1, 2, 3}));
  QList<int> outletParents;
  for (int o = 1; o <= 24; ++o) outletParents.append((o - 1) / 8 + 1);
  EXPECT_EQ(Parents(MON_OUTLET), outletParents);
  EXPECT_EQ(Labels(MON_OUTLET, 2).value(0), QStringLiteral("O9"));
  EXPECT_EQ(findMonitorNode(MON_OUTLET, 5)->getTitle(), QStringLiteral("Outlet 5"));
  EXPECT_EQ(findMonitorNode(MON_PHASE, 2)->getTitle(), QStringLiteral("PHASE 2"));
  EXPECT_EQ(findMonitorNode(MON_PLUG, 1)->getTitle(), QStringLiteral("PLUG A"));
  ExpectSensors({
      {MON_PLUG, 1, VOLTAGE, 4000, 80},           {MON_PLUG, 1, CURRENT, 4000, 81},
      {MON_PLUG, 1, LINE_FREQUENCY, 4000, 87},    {MON_PLUG, 1, ACTIVE_ENERGY, 4000, 85},
      {MON_PLUG, 1, PHASE_IMBALANCE, 0, -1},      {MON_PLUG, 1, CBREAKER_OPEN, 0, -1},
      {MON_PHASE, 1, VOLTAGE, 4000, 10},          {MON_PHASE, 1, CURRENT, 4000, 11},
      {MON_PHASE, 1, LINE_FREQUENCY, 4000, 17},   {MON_PHASE, 1, PHASE_IMBALANCE, 4000, 16},
      {MON_PHASE, 3, VDETECTOR_STATUS, 4000, 38}, {MON_PHASE, 2, RELAY_STATUS, 0, -1},
      {MON_BRANCH, 1, VOLTAGE, 4002, 1},          {MON_BRANCH, 1, LINE_FREQUENCY, 4002, 5},
      {MON_BRANCH, 1, VOLTAGE_PRESENT, 4002, 9},  {MON_BRANCH, 1, PEAK_CURRENT, 4002, 10},
      {MON_BRANCH, 1, CBREAKER_OPEN, 4000, 101},  {MON_BRANCH, 2, CURRENT, 4003, 22},
      {MON_BRANCH, 3, VDETECTOR_STATUS, 4004, 48}, {MON_OUTLET, 1, VOLTAGE_PRESENT, 4002, 210},
      {MON_OUTLET, 1, RELAY_STATUS, 4002, 211},   {MON_OUTLET, 1, VOLTAGE, 4002, 212},
      {MON_OUTLET, 1, PEAK_CURRENT, 4002, 219},   {MON_OUTLET, 9, CURRENT, 4003, 1013},
      {MON_OUTLET, 24, POWER_FACTOR, 4004, 2517}, {MON_OUTLET, 24, PHASE_IMBALANCE, 0, -1},
  });
  EXPECT_EQ(findMonitorNode(MON_OUTLET, 1)->controlNumber(0), 200);
  EXPECT_EQ(findMonitorNode(MON_OUTLET, 1)->controlNumber(1), 201);
  EXPECT_EQ(findMonitorNode(MON_PHASE, 1)->controlNumber(0), -1);
  EXPECT_EQ(log.CountEnding("1 plugs, 3 phases, 3 branches, 24 outlets"), 1) << log.Text();

  // Built once: a second opening asks the controller nothing.
  const quint32 requests = hpiSession()->requestCount;
  EXPECT_EQ(syncMonitoringNodes(), 0);
  EXPECT_EQ(hpiSession()->requestCount, requests);
  EXPECT_EQ(log.CountEnding("Synchronizing monitoring nodes..."), 1);
}

// The topology override on a unit of one plug, three phases, three
// branches and 24 outlets: more nodes than the unit has reuse its items in
// turn.
TEST_F(PanelMetering, TreeWithTheTopologyOverride) {
  parseFennickOptions({QStringLiteral("fennick"), QStringLiteral("-P"), QStringLiteral("2:3:2:4")});
  StartPanel();
  ASSERT_EQ(syncMonitoringNodes(), 0);
  EXPECT_EQ(Labels(MON_PLUG, 0), QStringList({"A", "B"}));
  EXPECT_EQ(Labels(MON_PHASE, 2), QStringList({kPhi + "1", kPhi + "2", kPhi + "3"}));
  EXPECT_EQ(listMonitorNodes(MON_PHASE, 0).size(), 6);
  QList<int> branchParents, outletParents;
  for (int b = 1; b <= 12; ++b) branchParents.append((b - 1) / 2 + 1);
  for (int o = 1; o <= 48; ++o) outletParents.append((o - 1) / 4 + 1);
  EXPECT_EQ(Parents(MON_BRANCH), branchParents);
  EXPECT_EQ(Parents(MON_OUTLET), outletParents);
  EXPECT_EQ(Parents(MON_PHASE), QList<int>({1, 1, 1, 2, 2, 2}));
  ExpectSensors({
      {MON_PLUG, 2, VOLTAGE, 4000, 80},    {MON_PHASE, 4, CURRENT, 4000, 11}, {MON_PHASE, 6, VOLTAGE, 4000, 30},
      {MON_BRANCH, 4, CURRENT, 4002, 2},   {MON_BRANCH, 12, VOLTAGE, 4004, 41},
      {MON_OUTLET, 25, RELAY_STATUS, 4002, 211}, {MON_OUTLET, 48, VOLTAGE, 4004, 2512},
  });
  // The controller knows names for its own 24 outlets only.
  EXPECT_EQ(findMonitorNode(MON_OUTLET, 24)->getTitle(), QStringLiteral("Outlet 24"));
  EXPECT_EQ(findMonitorNode(MON_OUTLET, 25)->getTitle(), QStringLiteral("OUTLET 25"));
  EXPECT_EQ(findMonitorNode(MON_OUTLET, 48)->getTitle(), QStringLiteral("OUTLET 48"));
}

// Without the event thread the cache is never filled: the build gives up
// with an error instead of waiting for ever, and tries again next time.
TEST_F(PanelMetering, NoTreeWhenTheEventThreadHasEnded) {
  StartAmbc();
  panel_ui_test::EnsureApp();
  hpiSession()->name = QStringLiteral("main");
  ASSERT_EQ(hpiConnect(), 0);
  ASSERT_FALSE(HpiTracker::isRunning());
  AnswerQuestions({"OK", "OK"});
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(syncMonitoringNodes(), -1);
    EXPECT_TRUE(listMonitorNodes(MON_PLUG, 0).isEmpty());
  }
  ASSERT_EQ(questions_.size(), 2);
  EXPECT_TRUE(questions_[0].contains(QStringLiteral("Error retrieving data"))) << questions_[0].toStdString();
  Monitors plugs(MON_PLUG, 0);
  EXPECT_TRUE(plugs.findChildren<MonitorStrip*>().isEmpty());
}

// --- the columns, to the pixel ---

struct ColumnCase {
  const char* name;
  int phase;      // whose current the override sets
  int width;
  int barTop;     // first row of the bar; 0: no bar
  int valueTop;   // top of the value's box; -1: no value drawn
};

bool IsGreen(QColor c) { return c == QColor(QStringLiteral("green")); }
bool IsWhite(QColor c) { return c == QColor(Qt::white); }
// White pixels between two rows and two columns.
int WhitePixels(const QImage& image, int x0, int x1, int y0, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (IsWhite(image.pixelColor(x, y))) ++n;
  return n;
}

// Pixels other than the background's (taken at the top left corner).
int InkPixels(const QImage& image, int x0, int x1, int y0, int y1) {
  const QColor background = image.pixelColor(0, 0);
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (image.pixelColor(x, y) != background) ++n;
  return n;
}

TEST_F(PanelMetering, ColumnsAreDrawnToTheirGeometry) {
  // Phase currents: 8 A, 40 A (past the scale of 16 A), 16 A of a 32 A range.
  StartWithOverrides("4000/11: 8\n4000/21: 40\n4000/31: 15.7\n");
  ASSERT_EQ(syncMonitoringNodes(), 0);
  const ColumnCase cases[] = {
      {"eight of sixteen", 1, 120, 98, 82},
      {"past the scale", 2, 120, 21, -1},
      // 98.1 % of 154 is 151: (209 - 54) - 151 = 4, too close to the top for the value.
      {"near the top", 3, 120, 24, -1},
      {"narrow", 1, 50, 98, 82},
  };
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.name);
    MonitorStrip strip(findMonitorNode(MON_PHASE, c.phase), true);
    strip.setFixedWidth(c.width);
    strip.resize(c.width, strip.height());
    ASSERT_EQ(strip.height(), 209);
    const QImage image = strip.grab().toImage();
    QDir().mkpath(QString::fromUtf8(AMB_BINARY_DIR) + QStringLiteral("/panel-shots"));
    image.save(QString::fromUtf8(AMB_BINARY_DIR) + QStringLiteral("/panel-shots/metering-column-") +
               QString::number(c.phase) + "-" +
               QString::number(c.width) + ".png");
    const int barWidth = qMin(c.width - 3, 60);
    const int left = c.width / 2 - barWidth / 2;
    const int right = left + barWidth - 1;
    // The frame, from y = 20 to 174, around the bar's columns.
    for (int y : {20, 100, 174}) {
      EXPECT_TRUE(IsWhite(image.pixelColor(left, y))) << y;
      EXPECT_TRUE(IsWhite(image.pixelColor(right, y))) << y;
    }
    EXPECT_TRUE(IsWhite(image.pixelColor(left + 5, 20)));
    EXPECT_TRUE(IsWhite(image.pixelColor(left + 5, 174)));
    EXPECT_FALSE(IsWhite(image.pixelColor(left - 1, 100)));
    EXPECT_FALSE(IsWhite(image.pixelColor(right + 1, 100)));
    EXPECT_FALSE(IsWhite(image.pixelColor(left + 5, 175)));
    // The bar fills the frame's inside from its top row down to y = 173.
    EXPECT_TRUE(IsGreen(image.pixelColor(left + 1, c.barTop)));
    EXPECT_TRUE(IsGreen(image.pixelColor(right - 1, 173)));
    EXPECT_FALSE(IsGreen(image.pixelColor(left + 1, c.barTop - 1)));
    // The value sits in its box just above the bar, or is left out.
    const int boxLeft = c.width / 2 - 20;
    if (c.valueTop >= 0) {
      EXPECT_GT(InkPixels(image, boxLeft, boxLeft + 39, c.valueTop, c.valueTop + 19), 10);
      EXPECT_EQ(InkPixels(image, left + 1, right - 1, 40, c.valueTop - 1) - (right - left - 1), 0);  // the grid line at 71
    } else {
      EXPECT_EQ(WhitePixels(image, left + 1, right - 1, 40, 170), 0);
    }
    // The label above the frame (white, or red for a fault).
    EXPECT_GT(InkPixels(image, boxLeft, boxLeft + 39, 0, 17), 10);
  }
}

// A node without a current sensor: frame and grid, an empty bar, "0A".
TEST_F(PanelMetering, ColumnWithoutSensorsIsEmpty) {
  StartPanel();
  const AmbHpiIpduInstrumentsT bad = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  MonitorNode* node = createMonitorNode(7, 0, MON_BRANCH, bad, &bad);
  EXPECT_EQ(node->getHpiSensor(CURRENT), nullptr);
  EXPECT_EQ(node->getSensorText(VOLTAGE), QStringLiteral("N/A"));
  MonitorStrip strip(node, true);
  strip.setFixedWidth(120);
  strip.resize(120, strip.height());
  const QImage image = strip.grab().toImage();
  EXPECT_TRUE(IsWhite(image.pixelColor(30, 100)));
  for (int y = 21; y < 174; ++y) ASSERT_FALSE(IsGreen(image.pixelColor(60, y))) << y;
  EXPECT_GT(InkPixels(image, 40, 79, 160, 172), 10);  // "0A" in the box at y = H - 50
  EXPECT_GT(InkPixels(image, 40, 79, 22, 36), 10);    // and as the scale
}

// --- the screens ---


TEST_F(PanelMetering, PlugsPhasesAndTheirDetailPage) {
  panel_test::DebugLog log;
  StartWithOverrides("4000/11: 8\n4000/10: 230.4\n4000/17: 50.04\n");
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("METERING")), QStringLiteral("PLUGS")));
  EXPECT_EQ(log.CountEnding("Synchronizing monitoring nodes..."), 1);
  ASSERT_EQ(StripTexts(), QStringList({"A"}));
  EXPECT_EQ(Strip(0)->size(), QSize(320, 209));
  Shot(QStringLiteral("metering-plugs-320x240"));
  ASSERT_TRUE(TapAtUntilTitle(Strip(0), Strip(0)->pixmapRect().center(), QStringLiteral("PHASES (A)")));
  ASSERT_EQ(StripTexts(), QStringList({kPhi + "1", kPhi + "2", kPhi + "3"}));
  EXPECT_EQ(Strip(0)->width(), 106);
  Shot(QStringLiteral("metering-phases-320x240"));

  ASSERT_TRUE(TapAtUntilTitle(Strip(0), QPoint(53, 60), QStringLiteral("PHASE 1")));
  const QStringList lines = PageText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  QStringList labels;
  for (const QString& line : lines)
    if (line.endsWith(QLatin1Char(':'))) labels.append(line);
  QStringList expected = {"Voltage:"};
  if (findMonitorNode(MON_PHASE, 1)->getHpiSensor(VDETECTOR_STATUS) != nullptr) expected.append("Volt.Stat:");
  expected += QStringList({"Current:", "Act.Power:", "Act.Energy:", "Imbalance:", "App.Power:", "Pwr.Factor:", "Line.Freq:"});
  EXPECT_EQ(labels, expected) << PageText().toStdString();
  EXPECT_EQ(lines.value(lines.indexOf(QStringLiteral("Voltage:")) + 1), QStringLiteral("230V"));
  EXPECT_EQ(lines.value(lines.indexOf(QStringLiteral("Line.Freq:")) + 1), QStringLiteral("50.0Hz"));
  Shot(QStringLiteral("metering-phase-1"));

  // Down to the branches and the outlets of a branch.
  ASSERT_TRUE(TapUntilTitle(Window()->backButton(), QStringLiteral("PHASES (A)")));
  ASSERT_TRUE(TapAtUntilTitle(Strip(1), Strip(1)->pixmapRect().center(), QStringLiteral("BRANCHES (") + kPhi + "2)"));
  EXPECT_EQ(StripTexts(), QStringList({"B2"}));
  Shot(QStringLiteral("metering-branches-320x240"));
  ASSERT_TRUE(TapAtUntilTitle(Strip(0), Strip(0)->pixmapRect().center(), QStringLiteral("OUTLETS (B2)")));
  EXPECT_EQ(Rows<OutletItem>().size(), 8);
  EXPECT_EQ(Rows<OutletItem>().value(0)->node()->number(), 9);

  // Built once: no second "Retrieving data...".
  for (const QString& title : {QStringLiteral("BRANCHES (") + kPhi + "2)", QStringLiteral("PHASES (A)"),
                               QStringLiteral("PLUGS"), QStringLiteral("MAIN MENU")})
    ASSERT_TRUE(TapUntilTitle(Window()->backButton(), title));
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("METERING")), QStringLiteral("PLUGS")));
  EXPECT_EQ(log.CountEnding("Synchronizing monitoring nodes..."), 1);
}

TEST_F(PanelMetering, PortraitDetailPageHasShortLabels) {
  StartWithOverrides("4000/10: 230.4\n4000/17: 50.04\n", "240x320");
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("METERING")), QStringLiteral("PLUGS")));
  Shot(QStringLiteral("metering-plugs-240x320"));
  ASSERT_TRUE(TapAtUntilTitle(Strip(0), Strip(0)->pixmapRect().center(), QStringLiteral("PHASES (A)")));
  Shot(QStringLiteral("metering-phases-240x320"));
  ASSERT_TRUE(TapAtUntilTitle(Strip(0), QPoint(40, 60), QStringLiteral("PHASE 1")));
  QStringList labels;
  for (const QString& line : PageText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    if (line.endsWith(QLatin1Char(':')) && line != QStringLiteral("VStat:")) labels.append(line);
  EXPECT_EQ(labels, QStringList({"Volt:", "Curr:", "ActPwr:", "ActEn:", "Imbal.:", "ApPwr:", "PFact:", "LFreq:"}))
      << PageText().toStdString();
  Shot(QStringLiteral("metering-phase-1-240x320"));
  ASSERT_TRUE(TapUntilTitle(Window()->backButton(), QStringLiteral("PHASES (A)")));
  ASSERT_TRUE(TapAtUntilTitle(Strip(0), Strip(0)->pixmapRect().center(), QStringLiteral("BR. (") + kPhi + "1)"));
  Shot(QStringLiteral("metering-branches-240x320"));
}

// Without the column capability the strips are 30-pixel rows with their
// label and the icon at their right.
class MeteringRows : public PanelMetering, public ::testing::WithParamInterface<const char*> {};

TEST_P(MeteringRows, StackedRows) {
  const std::string size = GetParam();
  SetCapabilities("37");
  StartPanel(size.c_str());
  ASSERT_FALSE(hasCapabilities(CAP_STRIP_COLUMNS));
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("METERING")), QStringLiteral("PLUGS")));
  ASSERT_EQ(Rows<MonitorStrip>().size(), 1);
  EXPECT_EQ(Strip(0)->text(), QStringLiteral("A"));
  EXPECT_EQ(Strip(0)->height(), 30);
  EXPECT_GT(Strip(0)->pixmapRect().left(), Strip(0)->width() / 2);
  Shot(QString::fromStdString("metering-plugs-rows-" + size));
  ASSERT_TRUE(TapAtUntilTitle(Strip(0), Strip(0)->pixmapRect().center(), QStringLiteral("PHASES (A)")));
  QStringList texts;
  for (MonitorStrip* strip : Rows<MonitorStrip>()) {
    texts.append(strip->text());
    EXPECT_EQ(strip->height(), 30);
  }
  EXPECT_EQ(texts, QStringList({kPhi + "1", kPhi + "2", kPhi + "3"}));
  Shot(QString::fromStdString("metering-phases-rows-" + size));
  ASSERT_TRUE(TapAtUntilTitle(Strip(2), Strip(2)->pixmapRect().center(),
                              QString::fromStdString(size == "320x240" ? "BRANCHES (" : "BR. (") + kPhi + "3)"));
  Shot(QString::fromStdString("metering-branches-rows-" + size));
}

INSTANTIATE_TEST_SUITE_P(PanelMetering, MeteringRows, ::testing::Values("320x240", "240x320"),
                         [](const auto& info) { return std::string(info.param).replace(3, 1, "_"); });

// --- outlets ---

TEST_F(PanelMetering, OutletListWithTheControllersNames) {
  StartPanel();
  Ambcli("ipdu outlet 2 on");
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("OUTLETS")), QStringLiteral("OUTLETS")));
  const QList<OutletItem*> rows = Rows<OutletItem>();
  ASSERT_EQ(rows.size(), 24);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(rows[i]->text(), QStringLiteral("Outlet %1").arg(i + 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return PaintedIcon(OutletRow(2)) == QStringLiteral("outlet_on.png"); }, 10000))
      << Ambcli("ipdu outlet 2");
  EXPECT_EQ(PaintedIcon(OutletRow(3)), QStringLiteral("outlet_off.png"));
  Shot(QStringLiteral("outlets"));

  // A name given elsewhere: the controller's event drops the row's state,
  // the name is read again within 10 s.
  panel_test::DebugLog log;
  Ambcli("ipdu outlet 12 name Pump");
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.Count("invalidating cache entry for outlet 12") > 0; }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return (PaintedIcon(OutletRow(12)), OutletRow(12)->text()) == "Pump"; }, 15000));
}

TEST_F(PanelMetering, OutletListOfTheTopologyOverride) {
  parseFennickOptions({QStringLiteral("fennick"), QStringLiteral("-P"), QStringLiteral("2:3:2:4")});
  StartPanel();
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("METERING")), QStringLiteral("PLUGS")));
  EXPECT_EQ(StripTexts(), QStringList({"A", "B"}));
  ASSERT_TRUE(TapUntilTitle(Window()->backButton(), QStringLiteral("MAIN MENU")));
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("OUTLETS")), QStringLiteral("OUTLETS")));
  const QList<OutletItem*> rows = Rows<OutletItem>();
  ASSERT_EQ(rows.size(), 48);
  EXPECT_EQ(rows[23]->text(), QStringLiteral("Outlet 24"));
  EXPECT_EQ(rows[24]->text(), QStringLiteral("OUTLET 25"));
  EXPECT_EQ(rows[47]->text(), QStringLiteral("OUTLET 48"));
}

// Switching at the panel: the flags allow it, the question says what is
// asked, and only Yes switches.
struct SwitchCase {
  const char* name;
  unsigned flags;
  const char* answer;  // nullptr: no question is expected
  bool onAfter;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class OutletSwitching : public PanelMetering, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(OutletSwitching, IconTap) {
  const SwitchCase& c = GetParam();
  StartPanel();
  Ambcli("ipdu outlet 5 on");
  ASSERT_TRUE(OutletIsOn(5)) << Ambcli("ipdu outlet 5");
  ApiCall("ambHpiCurrentFENNICKFlagsSet " + std::to_string(c.flags));
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("OUTLETS")), QStringLiteral("OUTLETS")));
  OutletItem* row = OutletRow(5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return PaintedIcon(row) == QStringLiteral("outlet_on.png"); }, 10000));
  AnswerQuestions({QString::fromLatin1(c.answer != nullptr ? c.answer : "OK")});
  TapAt(row, row->pixmapRect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !questions_.isEmpty(); }, 20000));
  const QString question = questions_[0];
  if (c.answer != nullptr) {
    EXPECT_TRUE(question.contains(QStringLiteral(">Turn outlet 5 OFF:<br>Are you sure?<"))) << question.toStdString();
  } else {
    EXPECT_TRUE(question.contains(QStringLiteral("This function is disabled"))) << question.toStdString();
  }
  EXPECT_EQ(OutletIsOn(5), c.onAfter);
  EXPECT_EQ(QTest::qWaitFor([&] { return PaintedIcon(row) == QStringLiteral("outlet_off.png"); }, 5000), !c.onAfter);
  Shot(QStringLiteral("outlets-switch-") + QLatin1String(c.name));
}

INSTANTIATE_TEST_SUITE_P(PanelMetering, OutletSwitching,
                         ::testing::Values(SwitchCase{"yes", 1, "Yes", false}, SwitchCase{"no", 1, "No", true},
                                           SwitchCase{"disabled", 0, nullptr, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Switching on an outlet whose branch draws past its MAJOR threshold asks
// first; No leaves the outlet as it was.
class OverloadQuestion : public PanelMetering, public ::testing::WithParamInterface<bool> {};

TEST_P(OverloadQuestion, BranchPastItsMajorThreshold) {
  const bool goOn = GetParam();
  StartPanel();
  ApiCall("ambHpiCurrentFENNICKFlagsSet 1");
  ASSERT_FALSE(OutletIsOn(7)) << Ambcli("ipdu outlet 7");
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("OUTLETS")), QStringLiteral("OUTLETS")));
  MonitorNode* branch = findMonitorNode(MON_BRANCH, 1);
  ASSERT_NE(branch, nullptr);
  // The branch's current lies below a lower major threshold of 5 A.
  const std::string sensor = "4002 " + std::to_string(branch->sensorNumber(CURRENT));
  const std::string set = Ambcli("sensor threshold set " + sensor + " lmn 6") +
                          Ambcli("sensor threshold set " + sensor + " lmj 5");
  ASSERT_TRUE(QTest::qWaitFor([&] { return branch->getHpiSensor(CURRENT)->getSeverity() == SAHPI_MAJOR; }, 20000))
      << set << Ambcli("sensor dts " + sensor);
  OutletItem* row = OutletRow(7);
  ASSERT_EQ(PaintedIcon(row), QStringLiteral("outlet_off.png"));
  AnswerQuestions({"Yes", goOn ? "Yes" : "No"});
  TapAt(row, row->pixmapRect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return questions_.size() == 2; }, 20000)) << questions_.join("|").toStdString();
  EXPECT_TRUE(questions_[0].contains(QStringLiteral("Turn outlet 7 ON:"))) << questions_[0].toStdString();
  EXPECT_TRUE(questions_[1].contains(QStringLiteral(">Branch current exceeds MAJOR threshold:<br>Are you sure?<")))
      << questions_[1].toStdString();
  if (goOn) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return OutletIsOn(7); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return PaintedIcon(row) == QStringLiteral("outlet_on.png"); }, 5000));
  } else {
    QTest::qWait(500);
    EXPECT_FALSE(OutletIsOn(7));
    EXPECT_EQ(outletStateCache().value(7, true), false);
  }
}

INSTANTIATE_TEST_SUITE_P(PanelMetering, OverloadQuestion, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Yes" : "No"; });

TEST_F(PanelMetering, SoftwareEventDropsOnlyTheOutletItNames) {
  StartPanel();
  Outlets screen(0);
  outletStateCache().insert(12, true);
  outletStateCache().insert(3, true);
  screen.softwareEvent(QStringLiteral("User: root switched outlet 12."));
  EXPECT_TRUE(outletStateCache().contains(12));
  screen.softwareEvent(QStringLiteral("User: root changed name for Outlet 12 to \"x\""));
  EXPECT_FALSE(outletStateCache().contains(12));
  EXPECT_TRUE(outletStateCache().contains(3));

  // The outlet of a text of the controller's shapes, whatever a user's
  // outlet name holds.
  const struct {
    const char* text;
    int outlet;
  } cases[] = {
      {"114: User: admin set Outlet 6: Power Control (on outlet 6) to ON", 6},
      {"114: User: admin set #6:Rack 3 fan: Power Control (on outlet 6) to OFF", 6},
      {"114: User: admin set #6:x (on outlet 4) to ON: Power Control (on outlet 6) to PULSE_ON", 6},
      {"114: User: (none) set Outlet 2: Green LED (on outlet 2) to 1", 2},
      {"115: User: admin changed name for outlet 12 to \"Pump\"", 12},
      {"115: User: admin changed name for outlet 12 to \"x (on outlet 4) to ON\"", 12},
      {"115: User: admin changed name for outlet 12 to \"outlet 4 \"", 12},
      {"114: User: admin set Phase 1: Reset (on outlet 7).", 0},
      {"2: \"x\": WLAN connected", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(outletOfEvent(QString::fromLatin1(c.text)), c.outlet) << c.text;
}

// Switched by another front end while the list shows: the controller's
// event makes the row read its relay again at the screen's next paint.
TEST_F(PanelMetering, OutletSwitchedElsewhereChangesItsIcon) {
  StartPanel();
  ASSERT_FALSE(OutletIsOn(6)) << Ambcli("ipdu outlet 6");
  // The texts the controller posts, as the panel's event thread hands them on.
  QObject receiver;
  QStringList texts;
  QObject::connect(HpiTracker::worker(), &HpiWorker::softwareEvent, &receiver,
                   [&](const QString& text) { texts.append(text); }, Qt::QueuedConnection);
  // A name too long for the fitting's steps, fitted with ".." inside its
  // row all the same.
  const QString name = QStringLiteral("Rack-4-top-of-rack-switch-primary-feed-and-its-spare-unit");
  Ambcli("ipdu outlet 1 name " + name.toStdString());
  ASSERT_TRUE(TapUntilTitle(Item(QStringLiteral("OUTLETS")), QStringLiteral("OUTLETS")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return OutletRow(1)->text() == name; }, 10000)) << Ambcli("ipdu outlet 1");
  const QString drawn = fitText(name, panelFont(3), OutletRow(1)->textRect().width());
  EXPECT_TRUE(drawn.endsWith(QStringLiteral("..it"))) << drawn.toStdString();
  EXPECT_NE(drawn, elideText(name, panelFont(3), OutletRow(1)->textRect().width()));
  OutletItem* row = OutletRow(6);
  // Painted by the screen itself, never through a grab of the test.
  ASSERT_TRUE(QTest::qWaitFor([&] { return row->iconName() == QStringLiteral("outlet_off.png"); }, 10000));
  Ambcli("ipdu outlet 6 on");
  ASSERT_TRUE(OutletIsOn(6)) << Ambcli("ipdu outlet 6");
  EXPECT_TRUE(QTest::qWaitFor([&] { return row->iconName() == QStringLiteral("outlet_on.png"); }, 20000))
      << texts.join(QLatin1Char('|')).toStdString();
  Shot(QStringLiteral("outlets-switched-elsewhere"));
  QString switched;
  for (const QString& text : texts)
    if (text.contains(QStringLiteral("(on outlet 6)"))) switched = text;
  ASSERT_FALSE(switched.isEmpty()) << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(outletOfEvent(switched), 6) << switched.toStdString();
  EXPECT_EQ(PaintedIcon(OutletRow(5)), QStringLiteral("outlet_off.png"));
}

}  // namespace
