// panelprobe, the data layer on the "main" thread's session in a process of
// its own, against the real controller: connecting, the sensor override
// file, switching an outlet, losing the controller, and the profiler's dump.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <filesystem>
#include <functional>
#include <sstream>

#include "panel/data/hpi_sensor.h"
#include "panel/data/prof.h"
#include "panel/tests/panel_fixture.h"

namespace panel_test {
namespace {

using std::chrono::milliseconds;

class PanelProbeTest : public PanelRoot {
 protected:
  // Output of ambcli with `args` on this board.
  std::string Ambcli(const std::string& args) {
    return amb::testsupport::CommandOutput("AMB_ROOT=" + root_ + " " + kAmbBinaryDir + "/ambcli " + args + " 2>&1");
  }
  // Waits up to `seconds` until the file at `absolute` satisfies `test`.
  bool WaitFile(const std::string& absolute, const std::function<bool(const std::string&)>& test, int seconds) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    do {
      if (std::filesystem::exists(root_ + absolute) && test(Read(absolute))) return true;
      std::this_thread::sleep_for(milliseconds(100));
    } while (Clock::now() < deadline);
    return false;
  }
};

// Before the controller serves, the session open is tried again (soon, then
// up to every 2 s): the failure is logged once, by the panel and by the
// client library, and the panel has its session within 10 s of the
// controller serving.
TEST_F(PanelProbeTest, WaitsForTheControllerThenConnects) {
  Probe probe(root_);
  const std::string waiting = "HPI[\"main\"]: unable to connect to AMB app, will try again in a bit...";
  const std::string tried = "cAmbApiClientSession: cannot open connection to Ambrel Controller!";
  ASSERT_TRUE(probe.WaitErrors(waiting)) << probe.ErrorText();

  StartAmbc();
  const auto serving = std::chrono::steady_clock::now();
  ASSERT_TRUE(probe.WaitErrors("HPI[\"main\"]: connected (sid = ", 1, 60)) << probe.ErrorText();
  EXPECT_LT(std::chrono::steady_clock::now() - serving, std::chrono::seconds(10));
  EXPECT_EQ(probe.ErrorsWith(waiting).size(), 1u) << probe.ErrorText();
  EXPECT_EQ(probe.ErrorsWith("HPI[\"main\"]: saHpiSessionOpen failed: -1012").size(), 1u) << probe.ErrorText();
  EXPECT_EQ(probe.ErrorsWith(tried).size(), 1u) << probe.ErrorText();
  const std::string connected = probe.ErrorsWith("connected (sid = ")[0].text;
  const std::string sid = connected.substr(connected.find("(sid = ") + 7);
  EXPECT_TRUE(amb::testsupport::WaitLogLine(root_ + "/ambc.log",
                                            "saHpiSessionOpen: opened session " + sid.substr(0, sid.size() - 1) +
                                                ", opener pid: " + std::to_string(probe.pid())))
      << connected;
  EXPECT_EQ(probe.Ask("requests"), "0");
}

// Plug voltage 4000/80 (resolution 1) and phase 1's frequency 4000/17
// (resolution 0.1); the simulated board reads 230 V and 50 Hz.
TEST_F(PanelProbeTest, OverrideFileReplacesReadingsOnlyWithDashD) {
  StartAmbc();
  Write(kSensorOverrideFile, "4000/80: 230.456\n4000/17: 49.96\n4000/80:230\n");
  {
    Probe probe(root_, {"-d"});
    EXPECT_EQ(probe.Ask("reading 4000 80"), "230V");
    EXPECT_EQ(probe.Ask("value 4000 80"), "230.456");  // the line without a blank is ignored
    EXPECT_EQ(probe.Ask("reading 4000 17"), "50.0Hz");
    EXPECT_EQ(probe.Ask("value 4000 17"), "49.96");
    ASSERT_TRUE(probe.Flush());
    EXPECT_FALSE(probe.ErrorsWith("OVERRIDE for sensor <4000,80>: val = 230.456").empty()) << probe.ErrorText();
    for (const Probe::Line& l : probe.ErrorsWith("OVERRIDE for sensor <4000,80>: val = "))
      EXPECT_EQ(l.text.substr(l.text.find("val = ")), "val = 230.456");
  }
  Probe probe(root_);
  EXPECT_EQ(probe.Ask("reading 4000 80"), "230V");
  EXPECT_EQ(probe.Ask("value 4000 80"), "230");
  EXPECT_EQ(probe.Ask("value 4000 17"), "50");
  ASSERT_TRUE(probe.Flush());
  EXPECT_TRUE(probe.ErrorsWith("OVERRIDE").empty()) << probe.ErrorText();
}

// Outlet 5's power control is the first control of its range; the
// interpreter shows what the probe switched, and the other way round.
TEST_F(PanelProbeTest, SwitchesAnOutletAsTheInterpreterSeesIt) {
  StartAmbc();
  Probe probe(root_);
  ASSERT_EQ(probe.Ask("outlet 5"), "4002 600 602 610 619");
  EXPECT_EQ(probe.Ask("set 4002 600 1"), "0");
  EXPECT_NE(Ambcli("ipdu outlet 5").find("Outlet 5: Power Control: ON\n"), std::string::npos);
  EXPECT_EQ(probe.Ask("control 4002 600"), "1");
  Ambcli("ipdu outlet 5 off");
  EXPECT_NE(Ambcli("ipdu outlet 5").find("Outlet 5: Power Control: OFF\n"), std::string::npos);
  EXPECT_EQ(probe.Ask("control 4002 600"), "0");
}

TEST_F(PanelProbeTest, GivesUpAfterFiveUnansweredAttempts) {
  StartAmbc();
  Probe probe(root_);
  ASSERT_EQ(probe.Ask("outlet 5"), "4002 600 602 610 619");
  const int before = std::stoi(probe.Ask("requests"));
  KillAmbc();

  EXPECT_EQ(probe.Ask("outlet 5"), "error -1012");
  ASSERT_TRUE(probe.Flush());
  std::vector<std::string> tail;
  std::vector<Probe::Line> retries;
  for (const Probe::Line& l : probe.Errors()) {
    if (l.text.find("HPI[\"main\"]: ") == std::string::npos) continue;
    tail.push_back(l.text.substr(l.text.find("HPI[")));
    if (l.text.find("no response, retrying...") != std::string::npos) retries.push_back(l);
  }
  ASSERT_GE(tail.size(), 6u);
  const std::vector<std::string> expected = {
      "HPI[\"main\"]: no response, retrying...", "HPI[\"main\"]: no response, retrying...",
      "HPI[\"main\"]: no response, retrying...", "HPI[\"main\"]: no response, retrying...",
      "HPI[\"main\"]: giving up!",               "HPI[\"main\"]: unable to close session!"};
  EXPECT_EQ(std::vector<std::string>(tail.end() - 6, tail.end()), expected) << probe.ErrorText();
  ASSERT_EQ(retries.size(), 4u);
  for (size_t i = 1; i < retries.size(); ++i) EXPECT_GE(retries[i].at - retries[i - 1].at, milliseconds(900));
  EXPECT_EQ(std::stoi(probe.Ask("requests")), before + 5);

  // The session is closed now: no attempt, no message of the client library,
  // and the answer comes sooner than a round of retries would (the one just
  // seen, as this machine ran it).
  const size_t lines = probe.Errors().size();
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(probe.Ask("outlet 5"), "error -1012");
  EXPECT_LT(Clock::now() - start, retries.back().at - retries.front().at);
  EXPECT_EQ(std::stoi(probe.Ask("requests")), before + 5);
  ASSERT_TRUE(probe.Flush());
  for (size_t i = lines; i < probe.Errors().size(); ++i)
    EXPECT_EQ(probe.Errors()[i].text.find("cAmbApiClientSession"), std::string::npos) << probe.Errors()[i].text;
}

// The dump is rewritten every 10 s with the period's names in order and
// the "main" thread's request count; a period without calls holds only the
// count.
TEST_F(PanelProbeTest, ProfilerDumpsEveryPeriod) {
  StartAmbc();
  Probe probe(root_, {"-p"});
  ASSERT_EQ(probe.Ask("reading 4000 80"), "230V");
  const std::string count = probe.Ask("requests");
  std::string dump;
  ASSERT_TRUE(WaitFile(
      kProfDumpFile,
      [&](const std::string& text) {
        dump = text;
        return text.find("ambHpiExtendedSensorRdrGet[1]: ") != std::string::npos;
      },
      25))
      << dump;
  std::vector<std::string> names;
  std::istringstream lines(dump);
  const QRegularExpression entry(QStringLiteral("^(\\w+)\\[(\\d+)\\]: (\\d+)/(\\d+)/(\\d+) ms$"));
  std::string line, last;
  while (std::getline(lines, line)) {
    const QRegularExpressionMatch m = entry.match(QString::fromStdString(line));
    if (m.hasMatch()) {
      names.push_back(m.captured(1).toStdString());
      EXPECT_LE(m.captured(4).toULong(), m.captured(3).toULong()) << line;  // min <= max
    } else {
      last = line;
    }
  }
  const std::vector<std::string> used = {"ambHpiExtendedSensorRdrGet", "ambHpiSensorStateSeverityGet",
                                         "ambHpiSensorStatesGet", "saHpiRdrGetByInstrumentId"};
  EXPECT_EQ(names, used) << dump;
  EXPECT_EQ(last, "API requests: " + count) << dump;

  EXPECT_TRUE(WaitFile(kProfDumpFile, [&](const std::string& text) { return text == "API requests: " + count + "\n"; },
                       25))
      << Read(kProfDumpFile);
}

}  // namespace
}  // namespace panel_test
