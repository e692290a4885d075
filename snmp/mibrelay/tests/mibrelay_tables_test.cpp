// mibrelay's sensor, control, measurement, iPDU and event-log objects
// through the system's snmpd, against the real ambc on the board: its
// 1-Wire module (resource 1000: sensor 1 "Temperature", sensor 2
// "Humidity") set for 23.1 C and 50 %, and the controller board (resource
// 3000: control 1 "Buzzer", write-only control 2).
#include <cstdlib>
#include <ctime>
#include <regex>
#include <sstream>

#include "sim/sim_w1.h"
#include "snmp/mibrelay/tests/mibrelay_fixture.h"

namespace snmptest {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kT = kE + ".2.3.1";


class MibrelayTables : public Mibrelay {
 protected:
  void SetUp() override {
    Mibrelay::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(amb::sim::WriteW1File(root_, "28-000005e2fdc3/w1_slave",
                                      "72 01 4b 46 7f ff 0e 10 57 : crc=57 YES\n72 01 4b 46 7f ff 0e 10 57 t=23100\n"));
    ASSERT_TRUE(amb::sim::WriteW1File(root_, "26-00000a0b0c0d/vad", "250\n"));
    ASSERT_TRUE(WaitFor([&] { return Get(kT + ".3.2.1.3.1000.1") == "STRING: \"23.1\""; },
                        std::chrono::seconds(20 * kSlow)))
        << Get(kT + ".3.2.1.3.1000.1");
  }
  std::string Set(const std::string& args, const std::string& community = "harbour") const {
    return Snmp("snmpset -v2c -c " + community, args);
  }
  // The value of `name`=... in an amb_apicall answer.
  static std::string Field(const std::string& answer, const std::string& name) {
    const size_t at = answer.find(name + "=");
    if (at == std::string::npos) return "";
    const size_t end = answer.find_first_of(" \n", at);
    return answer.substr(at + name.size() + 1, end - at - name.size() - 1);
  }
  std::string EnableFile() const {
    return amb::testsupport::ReadFile(root_ + "/sys/class/pwm/pwmchip1/pwm0/enable");
  }
};

// The eight readings of an saHpiSensorThresholdsGet answer, as printed.
std::vector<std::string> Thresholds(const std::string& answer) {
  static const std::regex reading(R"(\{\d+ \(0x[0-9a-f]+\), \d+ \(0x[0-9a-f]+\), [^}]*\})");
  std::vector<std::string> out;
  for (std::sregex_iterator it(answer.begin(), answer.end(), reading), end; it != end; ++it) out.push_back(it->str());
  return out;
}

// The DateAndTime that the agent shows for an HPI time, in local time.
std::string DateAndTime(int64_t nanoseconds) {
  const time_t t = static_cast<time_t>(nanoseconds / 1000000000);
  tm local{};
  localtime_r(&t, &local);
  const long offset = local.tm_gmtoff;
  const unsigned year = static_cast<unsigned>(local.tm_year + 1900);
  char text[64];
  std::snprintf(text, sizeof text, "Hex-STRING: %02X %02X %02X %02X %02X %02X %02X 00 %02X %02X %02X ", year >> 8,
                year & 0xFF, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                offset < 0 ? '-' : '+', static_cast<unsigned>(std::labs(offset) / 3600),
                static_cast<unsigned>(std::labs(offset) % 3600 / 60));
  return text;
}

TEST_F(MibrelayTables, SensorAndControlConfiguration) {
  const std::string ext = kT + ".1.6.1.";
  EXPECT_EQ(Get(ext + "4.1000.1"), "STRING: \"Temperature\"");
  EXPECT_EQ(Get(ext + "5.1000.1"), "INTEGER: 1");
  EXPECT_EQ(Get(ext + "12.1000.1"), "INTEGER: 1");
  EXPECT_EQ(Get(ext + "13.1000.1"), "INTEGER: -1");  // no modifier: 0 shown as -1

  // One threshold changes; the other seven stay as the controller had them.
  const std::vector<std::string> before = Thresholds(Call("saHpiSensorThresholdsGet 1000 1"));
  ASSERT_EQ(before.size(), 8u);
  EXPECT_TRUE(Has(Set(ext + "26.1000.1 s 30.5", "vellum"), "noAccess"));
  EXPECT_EQ(Thresholds(Call("saHpiSensorThresholdsGet 1000 1")), before);
  EXPECT_EQ(Set(ext + "26.1000.1 s 30.5"), ext + "26.1000.1 = STRING: \"30.5\"\n");
  std::vector<std::string> expected = before;
  expected[4] = "{1 (0x1), 2 (0x2), 30.5}";
  EXPECT_EQ(Thresholds(Call("saHpiSensorThresholdsGet 1000 1")), expected);
  EXPECT_EQ(Get(ext + "26.1000.1"), "STRING: \"30.5\"");

  // Managing the sensor: it gets a managed number, shown in column 33.
  EXPECT_EQ(Get(ext + "32.1000.1"), "INTEGER: 2");
  EXPECT_EQ(Get(ext + "33.1000.1"), "INTEGER: -1");
  EXPECT_EQ(Set(ext + "32.1000.1 i 1"), ext + "32.1000.1 = INTEGER: 1\n");
  const std::string managed = Call("ambHpiSensorManagedNumGet 1000 1");
  ASSERT_TRUE(Has(managed, "result=0\n")) << managed;
  EXPECT_EQ(Get(ext + "33.1000.1"), "INTEGER: " + Field(managed, "reply[1]"));
  EXPECT_EQ(Get(ext + "32.1000.1"), "INTEGER: 1");
  // Already managed: nothing changes.
  EXPECT_EQ(Set(ext + "32.1000.1 i 1"), ext + "32.1000.1 = INTEGER: 1\n");
  // (The session number of the call is whatever the controller gives it.)
  const std::string again = Call("ambHpiSensorManagedNumGet 1000 1");
  EXPECT_TRUE(Has(again, "result=0\n")) << again;
  EXPECT_EQ(Field(again, "reply[1]"), Field(managed, "reply[1]"));
  // A read-only column is refused (before its action) and changes nothing.
  EXPECT_TRUE(Has(Set(ext + "5.1000.1 i 3"), "genError"));

  const std::string ctl = kT + ".1.4.1.";
  EXPECT_EQ(Get(ctl + "3.3000.1"), "INTEGER: 1");
  EXPECT_EQ(Get(ctl + "5.3000.1"), "INTEGER: 3");
  EXPECT_EQ(Get(ctl + "6.3000.1"), "INTEGER: 0");
  EXPECT_EQ(Get(ctl + "12.3000.1"), "STRING: \"Buzzer\"");
  EXPECT_EQ(Get(ctl + "10.3000.2"), "INTEGER: 1");  // write-only
}

TEST_F(MibrelayTables, MeasurementsReadBoundedAndCached) {
  ASSERT_EQ(Set(kT + ".1.6.1.32.1000.1 i 1"), kT + ".1.6.1.32.1000.1 = INTEGER: 1\n");
  const std::string m = Field(Call("ambHpiSensorManagedNumGet 1000 1"), "reply[1]");
  ASSERT_FALSE(m.empty());
  const std::string row = kT + ".3.1.1.";
  // Nothing cached before column 1 reads the sensor.
  EXPECT_TRUE(Has(Get(row + "2." + m), "genError"));
  EXPECT_TRUE(Has(Get(row + "4." + m), "genError"));
  EXPECT_EQ(Get(row + "1." + m), "INTEGER: 1");
  EXPECT_EQ(Get(row + "3." + m), "STRING: \"23.1\"");
  const std::string time = Get(row + "4." + m);
  EXPECT_TRUE(std::regex_match(time, std::regex("Hex-STRING: ([0-9A-F]{2} ){11}"))) << time;
  EXPECT_TRUE(Has(Get(row + "2." + m), "INTEGER: ")) << Get(row + "2." + m);
  // Other sensors: read directly, "50" for the humidity.
  EXPECT_EQ(Get(kT + ".3.2.1.3.1000.2"), "STRING: \"50\"");
  EXPECT_EQ(Get(kT + ".3.2.1.1.1000.2"), "INTEGER: 1");
  EXPECT_TRUE(std::regex_match(Get(kT + ".3.2.1.4.1000.2"), std::regex("Hex-STRING: ([0-9A-F]{2} ){11}")));
}

TEST_F(MibrelayTables, ControlsSetAndRead) {
  const std::string c = kT + ".4.1.1.";
  ASSERT_EQ(Set(c + "2.3000.1 i 1"), c + "2.3000.1 = INTEGER: 1\n");
  EXPECT_EQ(EnableFile(), "1");
  EXPECT_EQ(Get(c + "2.3000.1"), "INTEGER: 1");
  // A digital control takes 0 to 3.
  EXPECT_TRUE(Has(Set(c + "2.3000.1 i 4"), "wrongValue"));
  EXPECT_EQ(EnableFile(), "1");
  // Column 3 answers at once; the worker sets the control.
  const auto start = Clock::now();
  EXPECT_EQ(Set(c + "3.3000.1 i 0"), c + "3.3000.1 = INTEGER: 0\n");
  EXPECT_EQ(Get(c + "3.3000.1"), "INTEGER: 0");
  EXPECT_TRUE(WaitFor([&] { return EnableFile() == "0"; }, std::chrono::seconds(1))) << EnableFile();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1 * kSlow));
  // The mode: manual stays, and so does the state.
  EXPECT_EQ(Set(c + "2.3000.1 i 1"), c + "2.3000.1 = INTEGER: 1\n");
  EXPECT_EQ(Set(c + "1.3000.1 i 2"), c + "1.3000.1 = INTEGER: 2\n");
  EXPECT_EQ(Get(c + "1.3000.1"), "INTEGER: 2");
  EXPECT_EQ(Get(c + "2.3000.1"), "INTEGER: 1");
  EXPECT_EQ(EnableFile(), "1");
  // A write-only control reads 0.
  EXPECT_EQ(Get(c + "2.3000.2"), "INTEGER: 0");
}

TEST_F(MibrelayTables, PowerUnit) {
  const std::string p = kT + ".6.";
  EXPECT_EQ(Get(p + "5.0"), "Gauge32: 1");
  EXPECT_EQ(Get(p + "6.0"), "Gauge32: 1");
  EXPECT_EQ(Get(p + "7.0"), "Gauge32: 3");
  EXPECT_EQ(Get(p + "9.0"), "Gauge32: 24");
  std::vector<std::string> phases;
  std::istringstream walk(Snmp("snmpwalk -v2c -c vellum", p + "2.1.1"));
  for (std::string line; std::getline(walk, line);) phases.push_back(line.substr(0, line.find(" = ")));
  EXPECT_EQ(phases, (std::vector<std::string>{p + "2.1.1.1.1", p + "2.1.1.1.2", p + "2.1.1.1.3"}));

  const std::string o = p + "4.1.";
  EXPECT_EQ(Get(o + "3.1"), "Gauge32: 4002");
  // Switching puts the power control (4002/200) into manual mode. The
  // outlet switches once the SET is answered.
  const std::string power = kT + ".4.1.1.";
  const auto switched = [&](const std::string& state, const std::string& outlet) {
    std::string got;
    EXPECT_TRUE(WaitFor([&] { return (got = Get(power + "2.4002.200") + " " + Get(o + "6.1")) == state + " " + outlet; },
                        std::chrono::seconds(10 * kSlow)))
        << got;
  };
  EXPECT_EQ(Set(o + "6.1 i 2"), o + "6.1 = INTEGER: 2\n");
  switched("INTEGER: 0", "INTEGER: 2");
  EXPECT_EQ(Get(power + "1.4002.200"), "INTEGER: 2");
  EXPECT_EQ(Set(o + "6.1 i 1"), o + "6.1 = INTEGER: 1\n");
  switched("INTEGER: 1", "INTEGER: 1");
  // The reset columns: false is refused, true pulses the control.
  EXPECT_TRUE(Has(Set(o + "16.1 i 2"), "genError"));
  EXPECT_EQ(Set(o + "16.1 i 1"), o + "16.1 = INTEGER: 1\n");
  EXPECT_EQ(Get(o + "16.1"), "INTEGER: 2");
  // The outlet's name; its instruments keep theirs.
  const std::string sensorName = Get(kT + ".1.6.1.4.4002.211");
  EXPECT_EQ(Set(o + "4.1 s \"Server 1\""), o + "4.1 = STRING: \"Server 1\"\n");
  EXPECT_TRUE(Has(Call("ambHpiOutletUserNameGet 1"), "Data=\"Server 1\""));
  EXPECT_EQ(Get(o + "4.1"), "STRING: \"Server 1\"");
  EXPECT_EQ(Get(kT + ".1.6.1.4.4002.211"), sensorName);
}

TEST_F(MibrelayTables, EventLog) {
  const std::string s = kT + ".7.";
  EXPECT_EQ(Get(s + "10.0"), "INTEGER: 2");
  EXPECT_EQ(Set(s + "10.0 i 1"), s + "10.0 = INTEGER: 1\n");
  EXPECT_TRUE(WaitFor(
      [&] {
        const std::string info = Call("saHpiEventLogInfoGet 4294967295");
        const size_t at = info.find("reply[1]={");
        return at != std::string::npos &&
               Get(s + "1.0") == "Gauge32: " + info.substr(at + 10, info.find(' ', at) - at - 10);
      },
      std::chrono::seconds(5)));
  EXPECT_EQ(Get(s + "10.0"), "INTEGER: 2");

  // A threshold below the reading: its event shows in every column of its
  // row, row r being the r-th oldest entry (entry id r: the log has not
  // overflowed). Other sensors may log after it while the board starts.
  ASSERT_EQ(Set(kT + ".1.6.1.26.1000.1 s 20.0"), kT + ".1.6.1.26.1000.1 = STRING: \"20.0\"\n");
  const std::string row = s + "11.1.";
  std::string n;
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string thresholds = Snmp("snmpwalk -v2c -c vellum", row + "14");
        const std::regex line("\\.14\\.(\\d+) = STRING: \"20\"\n");
        for (std::sregex_iterator it(thresholds.begin(), thresholds.end(), line), end; it != end; ++it)
          if (Get(row + "4." + (*it)[1].str()) == "Gauge32: 1000" && Get(row + "8." + (*it)[1].str()) == "Gauge32: 1")
            n = (*it)[1].str();
        return !n.empty();
      },
      std::chrono::seconds(10 * kSlow)))
      << Snmp("snmpwalk -v2c -c vellum", s + "11");
  EXPECT_EQ(Get(row + "3." + n), "INTEGER: 3");
  EXPECT_EQ(Get(row + "11." + n), "INTEGER: 1");
  EXPECT_EQ(Get(row + "17." + n), "Gauge32: 1");
  const std::string entry = Call("saHpiEventLogEntryGet 4294967295 " + n);
  std::smatch stamp;
  ASSERT_TRUE(std::regex_search(entry, stamp, std::regex(R"(reply\[3\]=\{(\d+) \(0x[0-9a-f]+\), (-?\d+),)"))) << entry;
  EXPECT_EQ(stamp[1].str(), n);
  EXPECT_EQ(Get(row + "2." + n), DateAndTime(std::stoll(stamp[2].str()))) << entry;
  // Far past the last row: nothing.
  EXPECT_TRUE(Has(Get(row + "3.100000"), "genError"));
}

}  // namespace
}  // namespace snmptest
