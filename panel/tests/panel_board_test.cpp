// The data layer against the real controller on the simulated board: texts
// of thresholds, hystereses and states, and the sensor override file.
#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <cmath>

#include "client/amb_client.h"
#include "panel/data/hpi_sensor.h"
#include "panel/data/hpi_session.h"
#include "panel/data/panel_debug.h"
#include "panel/tests/panel_fixture.h"

namespace panel_test {
namespace {

class PanelBoardTest : public PanelBoard {
 protected:
  void SetUp() override {
    PanelBoard::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(hpiConnect(), 0);
  }
  void TearDown() override {
    setDebugHooks(false);
    PanelBoard::TearDown();
  }
  // A new sensor object for a controller sensor, as the cache makes one.
  static std::unique_ptr<HpiSensor> Sensor(SaHpiResourceIdT rid, SaHpiSensorNumT num) {
    SaHpiRdrT rdr{};
    EXPECT_EQ(saHpiRdrGetByInstrumentId(hpiSession()->sid, rid, SAHPI_SENSOR_RDR, num, &rdr), SA_OK);
    return std::make_unique<HpiSensor>(rid, rdr);
  }
  // Output of ambcli with `args` on this board.
  std::string Ambcli(const std::string& args) {
    return amb::testsupport::CommandOutput("AMB_ROOT=" + root_ + " " + kAmbBinaryDir + "/ambcli " + args + " 2>&1");
  }

  DebugLog log_;
};

// Plug voltage 4000/80 (resolution 1): lower major 207, lower critical
// 195.5, upper major 241.5, upper critical 253 V; the positive hysteresis
// set through the command-line interpreter.
TEST_F(PanelBoardTest, ThresholdAndHysteresisTextsAreReadOnEveryCall) {
  ASSERT_NE(Ambcli("sensor threshold set 4000 80 phy 2").find("KTR"), std::string::npos);
  ASSERT_NE(Ambcli("sensor threshold get 4000 80").find("Positive Hysteresis -- type: INT64; value:   2"),
            std::string::npos);
  std::unique_ptr<HpiSensor> sensor = Sensor(4000, 80);
  ASSERT_TRUE(sensor->isValid());
  EXPECT_TRUE(sensor->hasThresholds());
  EXPECT_EQ(sensor->getName(), "Plug: Voltage RMS");
  const char* thresholds[] = {"N/A", "242V", "253V", "N/A", "207V", "196V", "N/A"};
  for (int i = 0; i < 7; ++i) {
    const quint32 before = hpiSession()->requestCount;
    EXPECT_EQ(sensor->getThresholdText(i), thresholds[i]) << i;
    EXPECT_EQ(hpiSession()->requestCount, before + 1) << i;
  }
  const char* hystereses[] = {"2V", "N/A", "N/A"};
  for (int i = 0; i < 3; ++i) {
    const quint32 before = hpiSession()->requestCount;
    EXPECT_EQ(sensor->getHysteresisText(i), hystereses[i]) << i;
    EXPECT_EQ(hpiSession()->requestCount, before + 1) << i;
  }
}

// Phase 1's voltage detector (4000/18) has no numbers: its text is the name
// of its asserted state, as the interpreter shows it.
TEST_F(PanelBoardTest, DiscreteSensorShowsItsStateNames) {
  ASSERT_NE(Ambcli("sensor data 4000 18").find("State: OK (0x0001)"), std::string::npos);
  std::unique_ptr<HpiSensor> sensor = Sensor(4000, 18);
  EXPECT_EQ(sensor->getReadingText(10), "OK");
  EXPECT_EQ(sensor->getSeverity(), SAHPI_OK);
  std::unique_ptr<HpiSensor> volts = Sensor(4000, 80);
  EXPECT_EQ(volts->getReadingText(10), "230V");
  EXPECT_EQ(volts->getValue(), 230.0f);
}

// Counts the openings of a file while the object lives.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, path.c_str(), IN_OPEN);
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // Openings since the last call.
  int Opens() {
    int n = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + got; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
        if (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) ++n;
    }
    return n;
  }

 private:
  int fd_;
};

TEST_F(PanelBoardTest, OverrideFileIsReadOnlyWithTheDebugHooks) {
  Write(kSensorOverrideFile, "4000/80: 42.5\n");
  OpenWatch watch(root_ + kSensorOverrideFile);
  ASSERT_TRUE(watch.ok());
  EXPECT_EQ(Sensor(4000, 80)->getValue(), 230.0f);
  EXPECT_EQ(watch.Opens(), 0);
  EXPECT_EQ(log_.CountEnding("val = 42.5"), 0);

  setDebugHooks(true);
  EXPECT_EQ(Sensor(4000, 80)->getValue(), 42.5f);
  EXPECT_GT(watch.Opens(), 0);
}

TEST_F(PanelBoardTest, OverrideLinesFollowTheirFormat) {
  setDebugHooks(true);
  struct Case {
    const char* file;
    float value;  // of 4000/80; 230 is the controller's own
    int overrides;
  } cases[] = {
      {"4000/80: 42.5\n", 42.5f, 1},
      {"4000/80: abc\n", 0.0f, 1},
      {"4000/80: 1\n4000/80: 2\n", 2.0f, 2},  // the last one counts
      {"4000/80:42\n", 230.0f, 0},            // no blank after the colon
      {"400/80: 5\n4000/8: 5\n 4000/80: 5\n4000/80 : 5\n", 230.0f, 0},
      {"x\n4000/80: 7", 7.0f, 1},  // no newline at the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Write(kSensorOverrideFile, c.file);
    DebugLog log;
    std::unique_ptr<HpiSensor> sensor = Sensor(4000, 80);
    EXPECT_EQ(sensor->getValue(), c.value);
    EXPECT_EQ(log.Count("OVERRIDE for sensor <4000,80>: val = "), c.overrides) << log.Text();
    if (c.overrides > 0) {
      ReadLocker locker(sensor->lock);
      EXPECT_EQ(sensor->eventState, 0);
    }
  }
}

}  // namespace
}  // namespace panel_test
