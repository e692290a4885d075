// The resource cache, its event thread, the alarm reader and the two
// words through panelprobe, against the real controller on the standard
// simulated board: the first synchronisation, a 1-Wire module pulled and
// plugged, an outlet renamed, the alarm table, the capability word and
// the flags, and the two ends of the event thread.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <map>

#include "sim/sim_w1.h"
#include "panel/tests/panel_fixture.h"

namespace panel_test {
namespace {

// The sensor module 1000's three slaves come first on the master.
constexpr const char* kSlaves = "w1_bus_master1/w1_master_slaves";
constexpr const char* kModule1000 = "2d-0001a2b3c4d5\n28-000005e2fdc3\n26-00000a0b0c0d\n";
constexpr const char* kOtherSlaves = "2d-0002b3c4d5e6\n12-000000a1b2c3\n3a-000000112233\n19-000000c1d2e3\n";

class ProbeTrackerTest : public PanelRoot {
 protected:
  // Output of ambcli with `args` on this board.
  std::string Ambcli(const std::string& args) {
    return amb::testsupport::CommandOutput("AMB_ROOT=" + root_ + " " + kAmbBinaryDir + "/ambcli " + args + " 2>&1");
  }
  // Asks `command` until the answer satisfies `test` (up to `seconds`); the last answer.
  static std::string AskUntil(Probe& probe, const std::string& command, const std::function<bool(const std::string&)>& test,
                              int seconds = 30) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    std::string answer;
    while (!test(answer = probe.Ask(command)) && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return answer;
  }
  // Starts the event thread and waits for its first synchronisation.
  static void Track(Probe& probe) {
    ASSERT_EQ(probe.Ask("track"), "ok");
    ASSERT_EQ(AskUntil(probe, "synced", [](const std::string& a) { return a == "1"; }), "1") << probe.ErrorText();
  }
  // The "resources" answer as id -> count of valid sensors, in the order listed.
  static std::vector<std::pair<int, int>> Resources(const std::string& answer) {
    std::vector<std::pair<int, int>> list;
    static const QRegularExpression entry(QStringLiteral("(\\d+) \"[^\"]*\" (\\d+)"));
    auto it = entry.globalMatch(QString::fromStdString(answer));
    while (it.hasNext()) {
      const QRegularExpressionMatch m = it.next();
      list.emplace_back(m.captured(1).toInt(), m.captured(2).toInt());
    }
    return list;
  }
  static int SensorsOf(const std::string& answer, int rid) {
    for (const auto& [id, count] : Resources(answer))
      if (id == rid) return count;
    return -1;  // not listed
  }
};

TEST_F(ProbeTrackerTest, FirstSynchronisationListsTheResourcesAscending) {
  StartAmbc();
  Probe probe(root_);
  Track(probe);
  const std::string listed = probe.Ask("resources");
  const std::vector<std::pair<int, int>> resources = Resources(listed);
  ASSERT_FALSE(resources.empty()) << listed;
  for (size_t i = 1; i < resources.size(); ++i) EXPECT_LT(resources[i - 1].first, resources[i].first) << listed;
  for (int rid : {4000, 4002, 4003, 4004}) EXPECT_EQ(SensorsOf(listed, rid), 0) << rid << ": " << listed;
  EXPECT_EQ(SensorsOf(listed, 1000), 2) << listed;
  EXPECT_NE(listed.find("1000 \"Sensor Module 123456\" 2"), std::string::npos) << listed;

  EXPECT_EQ(probe.Ask("tsensor 4000 80"), "1 Plug: Voltage RMS");
  EXPECT_EQ(SensorsOf(probe.Ask("resources"), 4000), 1);
  ASSERT_TRUE(probe.Flush());
  EXPECT_EQ(probe.ErrorsWith("synchronizong all resources/sensors...").size(), 1u) << probe.ErrorText();
}

// The module's removal and its return reach the cache through the event
// thread's session.
TEST_F(ProbeTrackerTest, PulledModuleLeavesAndReturnsWithItsSensors) {
  StartAmbc();
  Probe probe(root_);
  Track(probe);
  ASSERT_TRUE(amb::sim::WriteW1File(root_, kSlaves, kOtherSlaves));
  ASSERT_TRUE(probe.WaitErrors("resource removed event: rid = 1000")) << probe.ErrorText();
  EXPECT_EQ(SensorsOf(AskUntil(probe, "resources", [](const std::string& a) { return SensorsOf(a, 1000) == -1; }), 1000),
            -1);

  ASSERT_TRUE(amb::sim::WriteW1File(root_, kSlaves, std::string(kModule1000) + kOtherSlaves));
  ASSERT_TRUE(probe.WaitErrors("resource added event: rid = 1000")) << probe.ErrorText();
  EXPECT_EQ(SensorsOf(AskUntil(probe, "resources", [](const std::string& a) { return SensorsOf(a, 1000) == 2; }), 1000),
            2);
}

// Outlet 12 is on the second outlet module (4003); renaming its
// instruments too updates that resource.
TEST_F(ProbeTrackerTest, OutletRenamePassesTheSoftwareEventOn) {
  StartAmbc();
  Probe probe(root_);
  Track(probe);
  const std::string text = "softwareEvent: 115: User: root changed name for outlet 12 to \"Pump\"";
  Ambcli("ipdu outlet 12 name Pump");
  ASSERT_TRUE(probe.WaitErrors(text)) << probe.ErrorText();
  Ambcli("ipdu outlet 12 name Pump INSTR");
  ASSERT_TRUE(probe.WaitErrors(text, 2)) << probe.ErrorText();
  ASSERT_TRUE(probe.WaitErrors("resource updated event: rid = 4003")) << probe.ErrorText();
  EXPECT_GT(SensorsOf(AskUntil(probe, "resources", [](const std::string& a) { return SensorsOf(a, 4003) > 0; }), 4003),
            0);
  EXPECT_EQ(probe.ErrorsWith("resource updated event: rid = ").size(), 1u) << probe.ErrorText();
}

// Latched alarms from the configuration: 3 and 8 unacknowledged, 5
// acknowledged.
TEST_F(ProbeTrackerTest, AlarmReadsKeepTheUnacknowledgedAlarms) {
  Write("/var/nvdata/config/global.cfg", R"({"TransientAlarmSeverity": 3})");
  Write("/var/nvdata/config/alarm_table.cfg", R"({
    "UpdateCount": 1, "UpdateTimestamp": 1000,
    "Alarms": [
      {"AlarmId": 3, "Timestamp": 1700000000000000000, "Severity": 0, "ResourceId": 4002, "SensorNumber": 412,
       "EventState": 32, "Name": "Threshold\u0000"},
      {"AlarmId": 5, "Timestamp": 1700000001000000000, "Severity": 1, "ResourceId": 4003, "SensorNumber": 5,
       "EventState": 1, "Name": "Door\u0000", "Acknowledged": 1},
      {"AlarmId": 8, "Timestamp": 1700000002000000000, "Severity": 1, "ResourceId": 4003, "SensorNumber": 6,
       "EventState": 1, "Name": "Leak\u0000"}
    ]})");
  StartAmbc();
  Probe probe(root_);
  EXPECT_EQ(probe.Ask("alarms"), "3 8");
  ASSERT_TRUE(probe.Flush());
  std::vector<Probe::Line> reader = probe.ErrorsWith("HpiDatUpdater");
  ASSERT_FALSE(reader.empty());
  EXPECT_EQ(reader.back().text.substr(reader.back().text.find("HpiDatUpdater::run")),
            "HpiDatUpdater::run finished, got 2 entries")
      << probe.ErrorText();

  EXPECT_EQ(probe.Ask("ack 3"), "0");
  EXPECT_EQ(probe.Ask("alarms"), "8");
  EXPECT_EQ(probe.Ask("ack 5"), "error not stored");
}

TEST_F(ProbeTrackerTest, CapabilityWordAndPanelFunctionFlags) {
  StartAmbc();
  Probe probe(root_);
  EXPECT_EQ(probe.Ask("caps"), "0");
  EXPECT_EQ(probe.Ask("loadcaps"), "0");
  EXPECT_EQ(probe.Ask("caps"), "63");
  EXPECT_EQ(probe.Ask("has 0x0030"), "1");
  EXPECT_EQ(probe.Ask("has 0x10030"), "1");
  EXPECT_EQ(probe.Ask("has 0x0040"), "0");
  ASSERT_TRUE(probe.Flush());
  EXPECT_EQ(probe.ErrorsWith("LCD flags = 63").size(), 1u) << probe.ErrorText();

  EXPECT_EQ(probe.Ask("flags"), "0");
  EXPECT_EQ(probe.Ask("allowed 2"), "refused");
  const std::string set =
      amb::testsupport::ApiCallOutput(root_ + "/tmp/AmbrelController", "ambHpiCurrentFENNICKFlagsSet 2");
  ASSERT_NE(set.find("result=0"), std::string::npos) << set;
  EXPECT_EQ(probe.Ask("flags"), "2");
  EXPECT_EQ(probe.Ask("allowed 2"), "allowed");
  EXPECT_EQ(probe.Ask("allowed 1"), "refused");
}

// Nothing wakes the event thread's wait when the controller stops: the
// lost connection ends it.
TEST_F(ProbeTrackerTest, EventThreadEndsWhenTheControllerStops) {
  StartAmbc();
  Probe probe(root_);
  Track(probe);
  ASSERT_EQ(probe.Ask("running"), "1");
  ASSERT_EQ(kill(ambc_, SIGTERM), 0);
  ASSERT_GE(amb::testsupport::WaitChildExit(ambc_, 30), 0);
  ASSERT_TRUE(probe.WaitErrors("HpiTracker: EXITING!", 1, 60)) << probe.ErrorText();
  std::vector<std::string> tail;
  for (const Probe::Line& l : probe.Errors())
    if (l.text.find("HpiWorker") != std::string::npos || l.text.find("hpi_worker") != std::string::npos)
      tail.push_back(l.text.substr(l.text.find(": ") + 2));
  ASSERT_GE(tail.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(tail.end() - 3, tail.end()),
            (std::vector<std::string>{"HPI[\"HpiWorker\"]: unable to close session!",
                                      "error while getting events, connection lost???", "HpiTracker: EXITING!"}))
      << probe.ErrorText();
  EXPECT_EQ(probe.ErrorsWith("HPI[\"HpiWorker\"]: giving up!").size(), 1u);
  EXPECT_EQ(AskUntil(probe, "running", [](const std::string& a) { return a == "0"; }), "0");
}

// A regular end of the program closes the event thread's session, which
// ends its wait for events.
TEST_F(ProbeTrackerTest, RegularExitClosesTheEventThreadsSession) {
  StartAmbc();
  Probe probe(root_);
  Track(probe);
  const pid_t pid = probe.pid();
  EXPECT_EQ(probe.CloseInputAndWait(), 0);
  const std::vector<std::string> end = {"HPI[\"HpiWorker\"]: INVALID SESSION, DISCONNECTING!",
                                        "error while getting events, connection lost???", "HpiTracker: EXITING!"};
  for (const std::string& line : end) EXPECT_EQ(probe.ErrorsWith(line).size(), 1u) << line << "\n" << probe.ErrorText();
  EXPECT_TRUE(amb::testsupport::WaitLogLine(root_ + "/ambc.log", "opened by pid=" + std::to_string(pid)))
      << Read("/ambc.log");
}

}  // namespace
}  // namespace panel_test
