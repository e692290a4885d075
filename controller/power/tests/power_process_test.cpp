// The inlet/outlet subsystem in a real controller on the simulated board:
// resources and instruments, outlet switching at first start and with a
// stuck relay (pulses and times from the board's transfer log), the
// residual-current monitor, the outlet and iPDU calls, off-outlet readings
// and energy resets.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "client/amb_client.h"
#include "common/testsupport/ambc_process.h"
#include "controller/power/tests/power_test_support.h"

namespace {

using amb::testsupport::ReadFile;
using powertest::TransferLog;

// Runs the real controller as a child process and judges it by the answers to API calls, by the
// files it leaves in its root and by the relay pulses on the simulated bus. Board changes and
// stored settings have to be in place before Build and Start, in that order, because the
// controller picks them up as it starts. Rewrite changes the simulated hardware under a running
// controller. Pulses turns raw expander writes into switching events, on which the tests of order,
// timing and restart rest.
constexpr SaHpiSessionIdT kNoSession = 0;
// Start waits for this text in the controller's log. If the two differ, the starts that wait for
// switching fail after 30 s.
constexpr const char* kSwitched = "PutOutletsToInitialState: done";

// One coil pulse seen in the transfer log.
struct Pulse {
  // An end of -1 means that no falling edge was seen for the pulse.
  long long start = 0, end = -1;
  int outlet = 0;
  // True for the coil that switches the outlet on, false for the one that switches it off.
  bool set = false;
};

// Type tells the receiver which member of the union is valid, so it has to match the member filled
// here.
SaHpiCtrlStateT Digital(SaHpiCtrlStateDigitalT v) {
  SaHpiCtrlStateT s{};
  s.Type = SAHPI_CTRL_TYPE_DIGITAL;
  s.StateUnion.Digital = v;
  return s;
}

// The length decides where the text ends, since the buffer carries no terminator.
std::string Text(const SaHpiTextBufferT& t) { return std::string(reinterpret_cast<const char*>(t.Data), t.DataLength); }

// The text must fit the HPI buffer of 255 bytes, whose length field is a single byte.
SaHpiTextBufferT Buffer(const std::string& s) {
  SaHpiTextBufferT t{};
  t.DataType = SAHPI_TL_TYPE_TEXT;
  t.Language = SAHPI_LANG_ENGLISH;
  t.DataLength = static_cast<SaHpiUint8T>(s.size());
  memcpy(t.Data, s.data(), s.size());
  return t;
}

class PowerProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(std::string(AMB_SOURCE_DIR) + "/sim/boards/pdu.json");
    board_ = nlohmann::json::parse(in);
    // Pulses has nothing to read unless the board logs its transfers.
    board_["transfer_log"] = true;
    // Tests store settings here before the first start, when no controller has created the
    // directory yet.
    std::filesystem::create_directories(root_("/var/nvdata/config"));
    sock_ = root_("/tmp/AmbrelController");
  }
  void TearDown() override {
    if (session_ != 0) saHpiSessionClose(session_);
    Stop();
  }

  // Builds the board: `firstStart` sets register 0x1f to 0, else 1.
  void Build(bool firstStart) {
    // This register tells a start after power-on (0) from a restart (1), which decides whether the
    // initial disposition applies.
    for (auto& d : board_["i2c"])
      if (d["bus"] == 0 && d["address"] == "0x1e") d["registers"] = {{"0x1f", firstStart ? 0 : 1}};
    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoard(root_.path(), board_, &error)) << error;
  }
  // A new description for the running controller (its relay modes, RCM words).
  void Rewrite() {
    // The new text goes to a side file and is renamed over the old one, so the simulation never
    // reads half a description. The temporary stream closes at the end of its statement, before
    // the rename.
    const std::string tmp = root_("/sim/board.json.new");
    std::ofstream(tmp) << board_.dump(2) << "\n";
    std::filesystem::rename(tmp, root_("/sim/board.json"));
  }
  void Config(const std::string& key, const std::string& text) {
    root_.Write("/var/nvdata/config/" + key + ".cfg", text);
  }
  std::string ConfigFile(const std::string& key) { return root_.Read("/var/nvdata/config/" + key + ".cfg"); }

  // Starts the controller; with `switched` also waits until the outlets are
  // in their start-up states (the API serves before that).
  void Start(bool switched = true) {
    log_ = root_("/ambc.log");
    pid_ = amb::testsupport::SpawnAmbc(root_.path(), log_);
    // An assertion that fails in here leaves Start but not the calling test.
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(amb::testsupport::WaitServing(sock_, log_, "Starting API service thread", 120)) << ReadFile(log_);
    ASSERT_EQ(saHpiSessionOpen(SAHPI_UNSPECIFIED_DOMAIN_ID, &session_, nullptr), SA_OK);
    if (switched) {
      // Serving and switching are separate stages: the API answers while outlets may still be
      // waiting for their turn.
      ASSERT_TRUE(amb::testsupport::WaitLogLine(log_, kSwitched, 30)) << ReadFile(log_);
    }
  }
  void Stop() {
    // The session is closed first, while the controller can still answer.
    if (session_ != 0) saHpiSessionClose(session_);
    session_ = 0;
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    amb::testsupport::WaitChildExit(pid_, 15);
    // If pid_ is still set after the wait, the child is killed outright and reaped. The -1 makes a
    // later Stop return early.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  // Coil pulses on the outlet modules' relay expanders (bus 2, 0x20 + module
  // index, output ports 2 and 3), in time order.
  std::vector<Pulse> Pulses() {
    std::vector<Pulse> pulses;
    std::map<std::string, std::map<int, int>> ports;
    // Maps a coil line to the index of its latest pulse, so that the falling edge finds the entry
    // to complete.
    std::map<std::pair<std::string, int>, size_t> open;
    for (const auto& t : TransferLog(root_)) {
      // Other devices and the reads on this bus are of no interest here.
      if (t.bus != 2 || t.rw != "W" || (t.address != "0x20" && t.address != "0x21" && t.address != "0x22")) continue;
      unsigned reg = 0, value = 0;
      if (sscanf(t.written.c_str(), "%x %x", &reg, &value) != 2 || (reg != 2 && reg != 3)) continue;
      // The last digit of the address is the module index: "0x21" is module 1.
      const int module = t.address[3] - '0';
      // Starts at 0 for a port not seen before, so its coil lines count as idle until the first
      // write. Being a reference, it also stores the new value at the end of the pass.
      int& old = ports[t.address][static_cast<int>(reg)];
      for (int bit = 0; bit < 8; ++bit) {
        const int line = static_cast<int>(reg - 2) * 8 + bit;
        // A write carries all eight lines of a port, so only a bit that changed is an edge.
        const bool was = old & (1 << bit), now = value & (1u << bit);
        if (!was && now) {
          open[{t.address, line}] = pulses.size();
          pulses.push_back({t.ms, -1, 8 * module + line / 2 + 1, line % 2 == 0});
        } else if (was && !now && open.count({t.address, line})) {
          pulses[open[{t.address, line}]].end = t.ms;
        }
      }
      old = static_cast<int>(value);
    }
    return pulses;
  }

  std::string OutletName(SaHpiUint32T outlet) {
    SaHpiTextBufferT name{};
    const SaErrorT err = ambHpiOutletUserNameGet(session_, outlet, &name);
    // An error comes back as text too, so that a comparison with a name fails and shows the code.
    return err == SA_OK ? Text(name) : "error " + std::to_string(err);
  }
  SaHpiEventStateT EventState(SaHpiResourceIdT r, SaHpiSensorNumT n) {
    SaHpiSensorReadingT reading{};
    // Starts at a value that no test expects, so a failed reading cannot pass as a good state.
    SaHpiEventStateT state = 0xFFFF;
    EXPECT_EQ(Reading(r, n, &reading, &state), SA_OK) << r << "/" << n;
    return state;
  }
  // Stops the controller at once and waits up to `seconds` for its end.
  std::chrono::steady_clock::duration Terminate(int seconds) {
    // Unlike Stop, this has no SIGKILL to fall back on: an exit that is late or has a code other
    // than 0 fails the test.
    if (session_ != 0) saHpiSessionClose(session_);
    session_ = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kill(pid_, SIGTERM), 0);
    EXPECT_EQ(amb::testsupport::WaitChildExit(pid_, seconds), 0);
    return std::chrono::steady_clock::now() - start;
  }

  std::string Name(SaHpiResourceIdT r, SaHpiRdrTypeT type, SaHpiInstrumentIdT n) {
    SaHpiRdrT rdr{};
    const SaErrorT err = saHpiRdrGetByInstrumentId(session_, r, type, n, &rdr);
    // The error text lets a caller also test for absence, as with "error -1011" for an instrument
    // that does not exist.
    return err == SA_OK ? Text(rdr.IdString) : "error " + std::to_string(err);
  }
  SaErrorT Reading(SaHpiResourceIdT r, SaHpiSensorNumT n, SaHpiSensorReadingT* reading,
                   SaHpiEventStateT* state = nullptr) {
    SaHpiEventStateT ignored = 0;
    // The event state is requested even if the caller does not want it, into a local that is then
    // dropped.
    return saHpiSensorReadingGet(session_, r, n, reading, state ? state : &ignored);
  }

  amb::sim::TempRoot root_{"amb_power"};
  nlohmann::json board_;
  std::string sock_, log_;
  pid_t pid_ = -1;
  SaHpiSessionIdT session_ = 0;
};

TEST_F(PowerProcess, ShowsInletOutletModulesAndMonitorWithTheirInstruments) {
  Build(true);
  Start();
  for (SaHpiResourceIdT r : {4000, 4002, 4003, 4004, 4010}) {
    SaHpiRptEntryT rpt{};
    EXPECT_EQ(saHpiRptEntryGetByResourceId(session_, r, &rpt), SA_OK) << r;
  }
  SaHpiRptEntryT rpt{};
  EXPECT_EQ(saHpiRptEntryGetByResourceId(session_, 4001, &rpt), SA_ERR_HPI_NOT_PRESENT);
  ASSERT_EQ(saHpiRptEntryGetByResourceId(session_, 4010, &rpt), SA_OK);
  EXPECT_EQ(Text(rpt.ResourceTag), "RCM");

  // Outlet n has its instruments from (n + 1) * 100 on, so outlet 3 uses 400 and up: 400 is its
  // power control, 411 its relay status, 412 its voltage. The tests below count on the same rule,
  // for example 300 for outlet 2 and 512 for the voltage of outlet 4.
  const struct {
    SaHpiResourceIdT r;
    SaHpiRdrTypeT type;
    SaHpiInstrumentIdT n;
    const char* name;
  } kNames[] = {
      {4002, SAHPI_CTRL_RDR, 400, "Outlet 3: Power Control"},
      {4002, SAHPI_CTRL_RDR, 401, "Outlet 3: Active Energy Reset"},
      {4002, SAHPI_CTRL_RDR, 402, "Outlet 3: Peak Current RMS Reset"},
      {4002, SAHPI_CTRL_RDR, 10002, "Outlet 3: Red LED"},
      {4002, SAHPI_CTRL_RDR, 11002, "Outlet 3: Green LED"},
      {4002, SAHPI_SENSOR_RDR, 411, "Outlet 3: Relay Status"},
      {4002, SAHPI_SENSOR_RDR, 412, "Outlet 3: Voltage RMS"},
      {4002, SAHPI_SENSOR_RDR, 419, "Outlet 3: Peak Current RMS"},
      {4002, SAHPI_SENSOR_RDR, 8, "Branch 1: Voltage Detector Status"},
      {4002, SAHPI_SENSOR_RDR, 10, "Branch 1: Peak Current RMS"},
      {4002, SAHPI_CTRL_RDR, 15, "Branch 1: Active Energy Reset"},
      {4002, SAHPI_CTRL_RDR, 16, "Branch 1: Peak Current Reset"},
      {4000, SAHPI_CTRL_RDR, 1, "Plug: Active Energy Reset"},
      {4000, SAHPI_SENSOR_RDR, 80, "Plug: Voltage RMS"},
      {4000, SAHPI_SENSOR_RDR, 87, "Plug: Frequency"},
      {4000, SAHPI_SENSOR_RDR, 16, "Phase 1: Current Imbalance"},
      {4000, SAHPI_SENSOR_RDR, 38, "Phase 3: Voltage Detector Status"},
      {4000, SAHPI_SENSOR_RDR, 101, "Branch 1: Circuit Breaker"},
      {4010, SAHPI_SENSOR_RDR, 1, "RCM Current"},
      {4010, SAHPI_SENSOR_RDR, 2, "RCM Fault"},
  };
  for (const auto& c : kNames) EXPECT_EQ(Name(c.r, c.type, c.n), c.name) << c.r << "/" << c.n;
  // Every number of the ranges exists, and only those.
  for (SaHpiSensorNumT n = 411; n <= 419; ++n) EXPECT_EQ(Name(4002, SAHPI_SENSOR_RDR, n).rfind("Outlet 3: ", 0), 0u);
  for (SaHpiSensorNumT n : {1, 2, 3, 4, 5, 6, 7}) EXPECT_EQ(Name(4002, SAHPI_SENSOR_RDR, n).rfind("Branch 1: ", 0), 0u);
  for (SaHpiSensorNumT n : {80, 81, 82, 83, 84, 85}) EXPECT_EQ(Name(4000, SAHPI_SENSOR_RDR, n).rfind("Plug: ", 0), 0u);
  // Phase p has its sensors from 10 * p on, with offsets 0 to 8; offset 6 is the imbalance and 8
  // the voltage detector.
  for (int base : {10, 20, 30})
    for (int k = 0; k <= 8; ++k) EXPECT_EQ(Name(4000, SAHPI_SENSOR_RDR, base + k).rfind("Phase ", 0), 0u) << base + k;
  // Numbers 9 and 86 are gaps in the ranges; -1011 is HPI's "not present".
  EXPECT_EQ(Name(4002, SAHPI_SENSOR_RDR, 9), "error -1011");
  EXPECT_EQ(Name(4000, SAHPI_SENSOR_RDR, 86), "error -1011");

  // The plug's current is the sum of its phases', its voltage the apparent
  // power over that current (readings are rounded to their steps).
  double amps = 0, kva = 0;
  for (SaHpiSensorNumT base : {10, 20, 30}) {
    SaHpiSensorReadingT i{}, s{};
    ASSERT_EQ(Reading(4000, base + 1, &i), SA_OK);
    // Offset 1 of a phase is its current and offset 3 its apparent power in kVA.
    ASSERT_EQ(Reading(4000, base + 3, &s), SA_OK);
    amps += i.Value.SensorFloat64;
    kva += s.Value.SensorFloat64;
  }
  SaHpiSensorReadingT plugAmps{}, plugVolts{};
  ASSERT_EQ(Reading(4000, 81, &plugAmps), SA_OK);
  ASSERT_EQ(Reading(4000, 80, &plugVolts), SA_OK);
  // Guards the division below, which would say nothing about the voltage without a load.
  ASSERT_GT(amps, 0.05);
  EXPECT_NEAR(plugAmps.Value.SensorFloat64, amps, 0.03);
  // kVA * 1000 / A gives volts: 3.68 kVA at 16 A would be 230 V.
  EXPECT_NEAR(plugVolts.Value.SensorFloat64, kva * 1000 / amps, 2.0);

  // 230 V, 16 A: the outlet's voltage and current ranges and thresholds.
  const struct {
    // The limits follow from the record's ratings. For 230 V the range ends at 1.5 times the
    // rating and the thresholds are 85, 90, 105 and 110 percent: 195.5, 207, 241.5 and 253. For 16
    // A the range ends at twice the rating, with thresholds at 90 and 100 percent. A -1 leaves the
    // low thresholds unchecked.
    SaHpiSensorNumT n;
    double min, max;
    double lc, lm, um, uc;
  } kRanges[] = {{412, 0, 345, 195.5, 207, 241.5, 253}, {413, 0, 32, -1, -1, 14.4, 16}};
  for (const auto& c : kRanges) {
    SaHpiRdrT rdr{};
    ASSERT_EQ(saHpiRdrGetByInstrumentId(session_, 4002, SAHPI_SENSOR_RDR, c.n, &rdr), SA_OK);
    const SaHpiSensorRangeT& range = rdr.RdrTypeUnion.SensorRec.DataFormat.Range;
    EXPECT_DOUBLE_EQ(range.Min.Value.SensorFloat64, c.min);
    EXPECT_DOUBLE_EQ(range.Max.Value.SensorFloat64, c.max);
    SaHpiSensorThresholdsT t{};
    ASSERT_EQ(saHpiSensorThresholdsGet(session_, 4002, c.n, &t), SA_OK);
    if (c.lc >= 0) {
      EXPECT_NEAR(t.LowCritical.Value.SensorFloat64, c.lc, 1e-9);
      EXPECT_NEAR(t.LowMajor.Value.SensorFloat64, c.lm, 1e-9);
    }
    EXPECT_NEAR(t.UpMajor.Value.SensorFloat64, c.um, 1e-9);
    EXPECT_NEAR(t.UpCritical.Value.SensorFloat64, c.uc, 1e-9);
  }
}

TEST_F(PowerProcess, FirstStartSwitchesOutletsInTheConfiguredOrder) {
  // Disposition 0 means on, so each of the 24 outlets needs a set pulse at a first start.
  Config("outlet_initial_disposition", R"({"IPDU Default": 0})");
  // Each item is an outlet and the pause in ms after it. Outlets that are not listed follow in the
  // order of their numbers.
  Config("outlet_startup_sequence", "[[3, 500], [1, 0]]");
  Build(true);
  Start();
  const std::vector<Pulse> pulses = Pulses();
  std::vector<int> order;
  for (const Pulse& p : pulses) {
    EXPECT_TRUE(p.set) << "reset pulse on outlet " << p.outlet;
    // The coil has to stay energised for at least 50 ms.
    EXPECT_GE(p.end - p.start, 50) << p.outlet;
    order.push_back(p.outlet);
  }
  // Outlets 3 and 1 come from the stored sequence, then 2 and 4 to 24 fill up the rest.
  std::vector<int> expected{3, 1, 2};
  for (int o = 4; o <= 24; ++o) expected.push_back(o);
  EXPECT_EQ(order, expected);
  ASSERT_GE(pulses.size(), 2u);
  // Measured from start to start, so the gap holds outlet 3's own switching as well as its pause
  // of 500 ms.
  EXPECT_GE(pulses[1].start - pulses[0].start, 620);

  std::string states = "{";
  std::vector<std::string> keys;
  for (int o = 1; o <= 24; ++o) keys.push_back(std::to_string(o));
  // The file lists its keys in text order, where "10" comes before "2"; a numeric order would not
  // match it.
  std::sort(keys.begin(), keys.end());
  for (size_t i = 0; i < keys.size(); ++i) states += (i ? ",\n" : "\n") + std::string("    \"") + keys[i] + "\": \"on\"";
  EXPECT_EQ(ConfigFile("outlet_state"), states + "\n}");
  // The controller has marked the first start as done, so the next one would count as a restart.
  EXPECT_EQ(root_.Read("/sim/regs/first_start.bin").at(0x1f), '\x01');
  // Powered as commanded: the power-on colour (green) lights, red is off.
  EXPECT_EQ(root_.Read("/sys/class/leds/2:60:green:3/brightness"), "100");
  EXPECT_EQ(root_.Read("/sys/class/leds/2:60:red:3/brightness"), "0");
  // The stored two items and the other outlets are counted whatever room the
  // caller gives.
  SaHpiUint32T count = 0;
  // With no room and a null buffer the call still succeeds and gives just the count.
  EXPECT_EQ(ambHpiOutletStartupSequenceGet(session_, 0, &count, nullptr), SA_OK);
  EXPECT_EQ(count, 24u);
  AmbHpiOutletStartupEntryT few[2] = {};
  EXPECT_EQ(ambHpiOutletStartupSequenceGet(session_, 2, &count, few), SA_OK);
  EXPECT_EQ(count, 24u);
  EXPECT_EQ(few[0].OutletNumber, 3u);
}

TEST_F(PowerProcess, FirstStartWithLastKnownStatesAndNoRecordSwitchesNothing) {
  // Disposition 2 restores the last known state. No state file exists, so there is nothing to
  // restore and no relay may move.
  Config("outlet_initial_disposition", R"({"IPDU Default": 2})");
  Build(true);
  Start();
  EXPECT_TRUE(Pulses().empty());
}

TEST_F(PowerProcess, StuckRelayAnswersInternalErrorAfterThreeResetPulses) {
  // Outlet 2 (module 1, slot 1) is on and its relay no longer moves.
  board_["gpio_values"]["273"] = 1;
  board_["relay_groups"][0]["stuck"] = {1};
  // As a restart with readable outlets this causes no start-up pulses, so the pulses counted below
  // all come from the command.
  Build(false);
  Start();
  const auto before = std::chrono::steady_clock::now();
  const SaHpiCtrlStateT off = Digital(SAHPI_CTRL_STATE_OFF);
  EXPECT_EQ(saHpiControlSet(session_, 4002, 300, SAHPI_CTRL_MODE_MANUAL, &off), SA_ERR_HPI_INTERNAL_ERROR);
  // The call returns only when all its attempts are over, so the caller waits at least 1650 ms for
  // the error.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1650));

  const std::string log = ReadFile(log_);
  // Counts occurrences in the child's log file; a log capture in this process would not see them.
  auto count = [&](const std::string& text) {
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  // The first two failed pulses each announce another attempt and the third gives up: 2 + 1
  // messages for 3 pulses.
  EXPECT_EQ(count("cAmbOutlet::SwitchOutlet: relay stuck in ON state, trying to recover"), 2);
  EXPECT_EQ(count("cAmbOutlet::SwitchOutlet: relay stuck in ON state, recovering failed"), 1);
  int resets = 0;
  for (const Pulse& p : Pulses()) {
    EXPECT_EQ(p.outlet, 2);
    EXPECT_FALSE(p.set);
    ++resets;
  }
  EXPECT_EQ(resets, 3);
  // The stored state follows what the detector shows, not what was commanded.
  EXPECT_NE(ConfigFile("outlet_state").find("\"2\": \"on\""), std::string::npos);
  // Voltage against the command: the power-on colour blinks.
  EXPECT_EQ(root_.Read("/sys/class/leds/2:60:green:2/trigger"), "timer");
  SaHpiCtrlModeT mode{};
  SaHpiCtrlStateT state{};
  ASSERT_EQ(saHpiControlGet(session_, 4002, 300, &mode, &state), SA_OK);
  // Reading the control back gives the real state as well, although the last command was off.
  EXPECT_EQ(state.StateUnion.Digital, SAHPI_CTRL_STATE_ON);
  SaHpiSensorReadingT reading{};
  SaHpiEventStateT events = 0;
  ASSERT_EQ(Reading(4002, 311, &reading, &events), SA_OK);
  // Sensor 311 is the relay status of outlet 2, and 0x0002 is its fault state.
  EXPECT_EQ(events, 0x0002);
}

TEST_F(PowerProcess, ResidualCurrentWordsAndFaultFollowTheController) {
  Build(true);
  Start();
  auto setWord = [&](unsigned word) {
    // The low byte of the word goes to register 0 and the high byte to register 1.
    for (auto& d : board_["i2c"])
      if (d["bus"] == 1 && d["address"] == "0x30") d["registers"] = {{"0", word & 0xFF}, {"1", word >> 8}};
    Rewrite();
  };
  const struct {
    // The low byte holds whole milliamperes and the low four bits of the high byte the tenths:
    // 0x0305 is 5.3. Tenths above 9 are cut to 9, so 0x0C05 is 5.9, and the top four bits are
    // ignored, so 0xF305 is 5.3 again.
    unsigned word;
    double ma;
  } kWords[] = {{0x0305, 5.3}, {0x0C05, 5.9}, {0xF305, 5.3}, {0x0000, 0.0}};
  for (const auto& c : kWords) {
    setWord(c.word);
    SaHpiSensorReadingT r{};
    ASSERT_EQ(Reading(4010, 1, &r), SA_OK);
    ASSERT_TRUE(r.IsSupported) << std::hex << c.word;
    EXPECT_NEAR(r.Value.SensorFloat64, c.ma, 1e-9) << std::hex << c.word;
  }
  // All ones is the fault word: the current has no value then and the fault sensor goes to 0x0002.
  setWord(0xFFFF);
  SaHpiSensorReadingT r{};
  SaHpiEventStateT fault = 0;
  ASSERT_EQ(Reading(4010, 1, &r), SA_OK);
  EXPECT_FALSE(r.IsSupported);
  ASSERT_EQ(Reading(4010, 2, &r, &fault), SA_OK);
  EXPECT_EQ(fault, 0x0002);
  EXPECT_NE(ReadFile(log_).find("cAmbRcmPwmSignal::GetSensorReading: pwm=ffff, fault detected"), std::string::npos);
  setWord(0x0001);
  ASSERT_EQ(Reading(4010, 1, &r), SA_OK);
  ASSERT_EQ(Reading(4010, 2, &r, &fault), SA_OK);
  // The fault is not held; a good word brings the state back to 0x0001.
  EXPECT_EQ(fault, 0x0001);

  // No residual current is no event: the sensor has only its three upper
  // thresholds, also after its settings were reset.
  setWord(0x0000);
  EXPECT_EQ(EventState(4010, 1), 0);
  // The first round checks the thresholds as started, the second after the sensor's configuration
  // was erased.
  for (bool reset : {false, true}) {
    if (reset) {
      ASSERT_EQ(ambHpiSensorResetEraseConfiguration(session_, 4010, 1), SA_OK);
    }
    SaHpiSensorThresholdsT t{};
    ASSERT_EQ(saHpiSensorThresholdsGet(session_, 4010, 1, &t), SA_OK);
    EXPECT_FALSE(t.LowMinor.IsSupported || t.LowMajor.IsSupported || t.LowCritical.IsSupported) << reset;
    ASSERT_TRUE(t.UpMinor.IsSupported && t.UpMajor.IsSupported && t.UpCritical.IsSupported) << reset;
    EXPECT_DOUBLE_EQ(t.UpMinor.Value.SensorFloat64, 5);
    EXPECT_DOUBLE_EQ(t.UpMajor.Value.SensorFloat64, 15);
    EXPECT_DOUBLE_EQ(t.UpCritical.Value.SensorFloat64, 25);
    EXPECT_EQ(EventState(4010, 1), 0) << reset;
  }
}

TEST_F(PowerProcess, OutletAndIpduCallsStoreTheirSections) {
  // Outlet 3's record: type 2 (C19), metered, switched, with LEDs.
  bool patched = false;
  for (auto& chunk : board_["i2c"][3]["fru"]["oem_records"][0]["data"]) {
    // The reference makes the replacement change the board description itself and not a copy of
    // the text.
    std::string& text = chunk.get_ref<std::string&>();
    if (const size_t at = text.find("03 82 01 E1"); at != std::string::npos) {
      // Four hex bytes with their blanks are 11 characters. The last byte goes from E1 to E2,
      // which makes the outlet type 2.
      text.replace(at, 11, "03 82 01 E2");
      patched = true;
    }
  }
  // If the board's record were laid out differently, nothing would be replaced and the type check
  // further down would test the wrong thing.
  ASSERT_TRUE(patched);
  Build(true);
  Start();
  SaHpiTextBufferT name{};
  ASSERT_EQ(ambHpiOutletUserNameGet(session_, 3, &name), SA_OK);
  EXPECT_EQ(Text(name), "Outlet 3");
  const SaHpiTextBufferT rack = Buffer("Rack A");
  EXPECT_EQ(ambHpiOutletUserNameSet(session_, 3, &rack, 0), SA_OK);
  EXPECT_EQ(ConfigFile("outlet_name_map"), "{\n    \"3\": \"Rack A\"\n}");
  // 0 and 65 lie outside the range of outlet numbers; 25 lies inside it, but the board has 24
  // outlets.
  for (SaHpiUint32T bad : {0u, 65u, 25u}) {
    EXPECT_EQ(ambHpiOutletUserNameGet(session_, bad, &name), SA_ERR_HPI_INVALID_PARAMS) << bad;
    EXPECT_EQ(ambHpiOutletUserNameSet(session_, bad, &rack, 0), SA_ERR_HPI_INVALID_PARAMS) << bad;
  }

  // The states are 0 for on, 1 for off and 2 for last known. Setting one outlet also writes the
  // unit default, which is 2 as nothing was stored.
  EXPECT_EQ(ambHpiOutletInitialStateSet(session_, 2, 1), SA_OK);
  EXPECT_EQ(ConfigFile("outlet_initial_disposition"),
            "{\n    \"IPDU Default\": 2,\n    \"Outlets\": {\n        \"2\": 1\n    }\n}");
  // 3 is the first value past the valid states.
  EXPECT_EQ(ambHpiOutletDefaultInitialStateSet(session_, 3), SA_ERR_HPI_INVALID_PARAMS);

  AmbHpiOutletStartupEntryT entries[64] = {{3, 500}, {1, 0}};
  ASSERT_EQ(ambHpiOutletStartupSequenceSet(session_, 2, entries), SA_OK);
  const std::string stored = ConfigFile("outlet_startup_sequence");
  const auto sequence = nlohmann::json::parse(stored);
  // Two entries were given, but the stored sequence is completed with the remaining outlets in
  // number order and no pause.
  ASSERT_EQ(sequence.size(), 24u);
  EXPECT_EQ(sequence[0], nlohmann::json({3, 500}));
  EXPECT_EQ(sequence[1], nlohmann::json({1, 0}));
  EXPECT_EQ(sequence[2], nlohmann::json({2, 0}));
  EXPECT_EQ(sequence[3], nlohmann::json({4, 0}));
  EXPECT_EQ(sequence[23], nlohmann::json({24, 0}));
  // An outlet may appear once. The refused call must leave the stored sequence as it was.
  AmbHpiOutletStartupEntryT twice[64] = {{3, 500}, {3, 0}};
  EXPECT_EQ(ambHpiOutletStartupSequenceSet(session_, 2, twice), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(ConfigFile("outlet_startup_sequence"), stored);

  SaHpiUint32T type = 0;
  ASSERT_EQ(ambHpiOutletTypeGet(session_, 3, &type), SA_OK);
  EXPECT_EQ(type, 2u);

  // Another user (an external user's role: v_ipdu without ch_ipdu) may read
  // the settings but not change them.
  chmod(root_.path().c_str(), 0755);
  // The calls below run under another user id, which has to reach the controller's socket in this
  // directory.
  chmod(root_("/tmp").c_str(), 01777);
  // Gives the id 65534 a name inside the root.
  root_.Write("/etc/passwd", "root:x:0:0::/root:/bin/sh\nnobody:x:65534:65534::/:/bin/sh\n");
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  const struct {
    const char* call;
    const char* result;
  } kCalls[] = {{"ambHpiOutletUserNameGet 3", "result=0"},
                {"ambHpiOutletUserNameSet 3 t:Mine 0", "result=-1050"},
                {"ambHpiOutletInitialStateSet 2 0", "result=-1050"},
                {"ambHpiOutletDefaultInitialStateSet 1", "result=-1050"},
                {"ambHpiIpduNominalVoltageFrequencySet 240 60", "result=-1050"}};
  for (const auto& c : kCalls)
    EXPECT_NE(amb::testsupport::ApiCallOutput(sock_, c.call, nobody).find(c.result), std::string::npos) << c.call;
  // The refused calls left the name stored earlier in place.
  EXPECT_EQ(ConfigFile("outlet_name_map"), "{\n    \"3\": \"Rack A\"\n}");
}

TEST_F(PowerProcess, OffOutletReadingsFollowItsDetectorAndEnergyResetSavesAtOnce) {
  // Outlet 4 (module 1, slot 3) is off and its detector cannot be read.
  board_["relay_groups"][0]["read_fail"] = {3};
  Build(true);
  Start();
  SaHpiSensorReadingT r{};
  // Sensor 512 is the voltage of outlet 4. With its detector unreadable the outlet's state is
  // unknown, so the reading fails and does not report 0.
  EXPECT_EQ(Reading(4002, 512, &r), SA_ERR_HPI_NO_RESPONSE);
  board_["relay_groups"][0].erase("read_fail");
  Rewrite();
  root_.Write("/sys/class/gpio/gpio275/value", "1\n");
  ASSERT_EQ(Reading(4002, 512, &r), SA_OK);
  EXPECT_TRUE(r.IsSupported);
  EXPECT_GT(r.Value.SensorFloat64, 100.0);  // the meter's voltage, not the 0 of a switched-off outlet

  const SaHpiCtrlStateT on = Digital(SAHPI_CTRL_STATE_ON);
  // Control 401 resets the energy of outlet 3. Its total is stored under bus, module and slot,
  // which makes the key "2_0_2".
  ASSERT_EQ(saHpiControlSet(session_, 4002, 401, SAHPI_CTRL_MODE_MANUAL, &on), SA_OK);
  bool saved = false;
  // The file is written after the call has returned, so it is polled for up to a second.
  for (int i = 0; i < 100 && !saved; ++i) {
    const std::string text = ConfigFile("accumulated_energies");
    saved = !text.empty() && nlohmann::json::parse(text, nullptr, false).value("2_0_2", "") == "0";
    if (!saved) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(saved) << ConfigFile("accumulated_energies");
}

}  // namespace

namespace {

TEST_F(PowerProcess, LongStartupSequenceRunsWhileTheApiServesAndEndsWithTheController) {
  // A minute of start-up switching: three outlets 20 s apart.
  Config("outlet_initial_disposition", R"({"IPDU Default": 0})");
  Config("outlet_startup_sequence", "[[1, 20000], [2, 20000], [3, 20000]]");
  Build(true);
  // Start must not wait for the end of the switching here; that wait gives up after 30 s, and
  // outlet 3 is not due before 40 s.
  Start(false);
  // The API serves before the sequence is through (a start-up that waited
  // for it would serve after outlet 3, 40 s on).
  for (const Pulse& p : Pulses()) EXPECT_NE(p.outlet, 3);
  SaHpiUint32T count = 0;
  AmbHpiOutletStartupEntryT entries[64] = {};
  ASSERT_EQ(ambHpiOutletStartupSequenceGet(session_, 64, &count, entries), SA_OK);
  // The sequence can be read while it is still being carried out.
  EXPECT_EQ(entries[1].OutletNumber, 2u);
  EXPECT_EQ(entries[1].DelayMs, 20000u);
  // The stop ends the pause it meets: no outlet is switched after it, and
  // the controller ends before that pause would have (the simulated bus's
  // log and the steady clock here are both the machine's monotonic clock).
  auto nowMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  const long long stopAt = nowMs();
  Terminate(60);
  const long long endedAt = nowMs();
  const std::vector<Pulse> pulses = Pulses();
  // The loop and back() below need at least one pulse; outlet 1 has no pause before it.
  ASSERT_FALSE(pulses.empty());
  EXPECT_EQ(pulses[0].outlet, 1);
  // However far the sequence got, it must have gone 1, 2, 3 without a gap and have begun each
  // pulse before the stop.
  for (size_t i = 0; i < pulses.size(); ++i) {
    EXPECT_EQ(pulses[i].outlet, static_cast<int>(i) + 1);
    EXPECT_LT(pulses[i].start, stopAt) << "outlet " << pulses[i].outlet;
  }
  const long long pauseEnd = pulses.back().start + 20000;
  // Checked when the stop met the pause with 10 s or more of it left: the
  // controller's own stop may take seconds on a loaded machine.
  if (pauseEnd - stopAt >= 10000) EXPECT_LT(endedAt, pauseEnd);
  // The state file holds just the outlets reached before the stop. With three at most, their
  // numbers are already in text order.
  std::string states = "{";
  for (size_t i = 0; i < pulses.size(); ++i)
    states += (i ? ",\n" : "\n") + std::string("    \"") + std::to_string(pulses[i].outlet) + "\": \"on\"";
  EXPECT_EQ(ConfigFile("outlet_state"), states + "\n}");
}

TEST_F(PowerProcess, StartupDelaysAreBoundedWhenSetAndWhenSlept) {
  // A sequence stored before its delays were bounded (a wrapped -5 ms) is
  // cut to the unit's limit, here a setting of 800 ms.
  Config("ipdu_parameters", R"({"Startup Delay Limit": 800})");
  Config("outlet_initial_disposition", R"({"IPDU Default": 0})");
  Config("outlet_startup_sequence", "[[1, 4294967291], [2, 4294967291], [3, 0]]");
  Build(true);
  Start();
  const std::string log = ReadFile(log_);
  // The limit applies to the sum of the pauses: outlet 1 uses up all 800 ms, so 0 ms are left for
  // outlet 2.
  EXPECT_NE(log.find("delay after outlet 1 cut to 800 ms"), std::string::npos);
  EXPECT_NE(log.find("delay after outlet 2 cut to 0 ms"), std::string::npos);
  const std::vector<Pulse> pulses = Pulses();
  ASSERT_GE(pulses.size(), 3u);
  EXPECT_EQ(pulses[0].outlet, 1);
  EXPECT_EQ(pulses[1].outlet, 2);
  EXPECT_GE(pulses[1].start - pulses[0].start, 800);

  const std::string stored = ConfigFile("outlet_startup_sequence");
  // A new sequence is checked against the same total but refused instead of cut: 801 is too much,
  // and so is 400 + 401, while 400 + 400 is exactly the limit.
  const struct {
    std::vector<AmbHpiOutletStartupEntryT> entries;
    SaErrorT result;
  } kSets[] = {{{{1, 801}}, SA_ERR_HPI_INVALID_PARAMS},
               {{{1, 4294967291u}}, SA_ERR_HPI_INVALID_PARAMS},
               {{{1, 400}, {2, 401}}, SA_ERR_HPI_INVALID_PARAMS},
               {{{1, 400}, {2, 400}}, SA_OK}};
  for (const auto& c : kSets) {
    // The unused entries stay zero; the call gets the real number of entries separately.
    AmbHpiOutletStartupEntryT entries[64] = {};
    std::copy(c.entries.begin(), c.entries.end(), entries);
    EXPECT_EQ(ambHpiOutletStartupSequenceSet(session_, static_cast<SaHpiUint32T>(c.entries.size()), entries),
              c.result)
        << c.entries.back().DelayMs;
    if (c.result != SA_OK) {
      EXPECT_EQ(ConfigFile("outlet_startup_sequence"), stored);
    }
  }
  EXPECT_EQ(nlohmann::json::parse(ConfigFile("outlet_startup_sequence"))[1], nlohmann::json({2, 400}));
}

TEST_F(PowerProcess, UnstorableNameIsRefusedAndLaterNamesAreSavedAndKept) {
  Build(true);
  Start();
  // The single byte 0xE9 is Latin-1 and not valid UTF-8, which JSON text has to be.
  const SaHpiTextBufferT latin1 = Buffer("Caf\xe9");
  EXPECT_EQ(ambHpiOutletUserNameSet(session_, 4, &latin1, 0), SA_ERR_HPI_INVALID_PARAMS);
  EXPECT_EQ(OutletName(4), "Outlet 4");
  const SaHpiTextBufferT printer = Buffer("Printer");
  EXPECT_EQ(ambHpiOutletUserNameSet(session_, 5, &printer, 0), SA_OK);
  // The restart shows what reached the file. A refused name left in memory would have spoiled the
  // save of the whole section, and "Printer" with it.
  Stop();
  Start();
  EXPECT_EQ(OutletName(5), "Printer");
  EXPECT_EQ(OutletName(4), "Outlet 4");
}

TEST_F(PowerProcess, SettingsWhoseSaveFailsAreTakenBack) {
  Config("outlet_initial_disposition", R"({"IPDU Default": 1, "Outlets": {"9": 1}})");
  Config("outlet_name_map", R"({"3": "Rack A"})");
  Config("outlet_startup_sequence", "[[2, 100]]");
  Build(true);
  Start();
  auto state = [&](SaHpiUint32T outlet) {
    // 99 is not a valid state, so a call that succeeds without filling in the value is noticed.
    SaHpiUint32T v = 99;
    const SaErrorT err = ambHpiOutletInitialStateGet(session_, outlet, &v);
    return err == SA_OK ? std::to_string(v) : "error " + std::to_string(err);
  };
  auto defaultState = [&] {
    SaHpiUint32T v = 99;
    const SaErrorT err = ambHpiOutletDefaultInitialStateGet(session_, &v);
    return err == SA_OK ? std::to_string(v) : "error " + std::to_string(err);
  };
  auto firstInSequence = [&] {
    SaHpiUint32T count = 0;
    AmbHpiOutletStartupEntryT entries[64] = {};
    const SaErrorT err = ambHpiOutletStartupSequenceGet(session_, 64, &count, entries);
    return err == SA_OK ? std::to_string(entries[0].OutletNumber) + ":" + std::to_string(entries[0].DelayMs)
                        : "error " + std::to_string(err);
  };
  const SaHpiTextBufferT other = Buffer("Other"), six = Buffer("Six");
  AmbHpiOutletStartupEntryT sequence[64] = {{5, 0}};
  const struct {
    const char* key;
    // The first call runs while the section cannot be saved and must fail; the second runs after
    // the file is back and must succeed.
    std::function<SaErrorT()> failing, later;
    // Reads the setting back through the API, to be compared with the value stored before the
    // test.
    std::function<std::string()> shown;
    const char* expected;
  } kCases[] = {
      {"outlet_initial_disposition", [&] { return ambHpiOutletInitialStateSet(session_, 9, 0); },
       [&] { return ambHpiOutletInitialStateSet(session_, 10, 2); }, [&] { return state(9); }, "1"},
      {"outlet_initial_disposition", [&] { return ambHpiOutletDefaultInitialStateSet(session_, 0); },
       [&] { return ambHpiOutletInitialStateSet(session_, 11, 2); }, defaultState, "1"},
      {"outlet_name_map", [&] { return ambHpiOutletUserNameSet(session_, 3, &other, 0); },
       [&] { return ambHpiOutletUserNameSet(session_, 6, &six, 0); }, [&] { return OutletName(3); }, "Rack A"},
      {"outlet_startup_sequence", [&] { return ambHpiOutletStartupSequenceSet(session_, 1, sequence); },
       [&] { return SA_OK; }, firstInSequence, "2:100"},
  };
  for (const auto& c : kCases) {
    // A section file the store cannot replace: a directory of that name.
    const std::string path = root_("/var/nvdata/config/" + std::string(c.key) + ".cfg");
    // Kept so that the section can be put back exactly as it was.
    const std::string text = ReadFile(path);
    std::filesystem::remove(path);
    // The subdirectory keeps the directory from being empty, so it can be neither overwritten by a
    // file nor simply removed.
    std::filesystem::create_directories(path + "/held");
    EXPECT_EQ(c.failing(), SA_ERR_HPI_INTERNAL_ERROR) << c.key;
    // The change was made in memory before the save failed and has to be undone there.
    EXPECT_EQ(c.shown(), c.expected) << c.key;
    std::filesystem::remove_all(path);
    root_.Write("/var/nvdata/config/" + std::string(c.key) + ".cfg", text);
    // The next save of the section does not carry the refused change.
    EXPECT_EQ(c.later(), SA_OK) << c.key;
    EXPECT_EQ(c.shown(), c.expected) << c.key;
  }
  // After a restart the values come from the files alone, so a refused change that was written
  // later would show up here.
  Stop();
  Start();
  for (const auto& c : kCases) EXPECT_EQ(c.shown(), c.expected) << c.key;
}

TEST_F(PowerProcess, RestartKeepsPresentStatesAndUnpoweredOutletsTakeTheirLastKnownState) {
  // The unit default (off) is for a start after power-on only.
  Config("outlet_initial_disposition", R"({"IPDU Default": 1})");
  // The records of 9 and 10 contradict their real states on purpose; those of 1 and 2 are all that
  // is known of unpowered outlets.
  Config("outlet_state", R"({"1": "on", "2": "off", "9": "off", "10": "on"})");
  board_["gpio_values"]["280"] = 0;  // branch 1 (outlets 1-8) has no voltage: their states are unknown
  board_["gpio_values"]["336"] = 1;  // outlet 9 is on, outlet 10 off
  Build(false);
  Start();
  std::map<int, std::vector<bool>> pulses;  // outlet: set (true) or reset pulses
  for (const Pulse& p : Pulses()) pulses[p.outlet].push_back(p.set);
  // Outlets 1 to 8 cannot be read. Outlet 1 has "on" on record and gets a set pulse; outlet 2 has
  // "off", and it and the unrecorded 3 to 8 get a reset pulse.
  EXPECT_EQ(pulses[1], std::vector<bool>{true});
  for (int o = 2; o <= 8; ++o) EXPECT_EQ(pulses[o], std::vector<bool>{false}) << o;
  // These outlets can be read and keep their state, whatever the file or the unit default says.
  for (int o = 9; o <= 24; ++o) EXPECT_TRUE(pulses[o].empty()) << o;
  const auto states = nlohmann::json::parse(ConfigFile("outlet_state"));
  EXPECT_EQ(states.value("1", ""), "on");
  EXPECT_EQ(states.value("2", ""), "off");
  // The wrong records of 9 and 10 have been replaced by the states found at the start.
  EXPECT_EQ(states.value("9", ""), "on");
  EXPECT_EQ(states.value("10", ""), "off");
}

TEST_F(PowerProcess, EnergyTotalsAreRestoredAtStartAndThePlugResetZeroesThem) {
  // Outlet 1 (module 0, slot 0) and the plug's three phases hold stored totals.
  Config("accumulated_energies",
         R"({"2_0_0": "1000000000", "1_0_0": "1000000000", "1_0_1": "1000000000", "1_0_2": "1000000000"})");
  Build(true);
  Start();
  SaHpiSensorReadingT outlet1{}, outlet2{}, plug{};
  ASSERT_EQ(Reading(4002, 218, &outlet1), SA_OK);
  ASSERT_EQ(Reading(4002, 318, &outlet2), SA_OK);
  // Outlet 2 has no stored total and serves as the baseline, so the surplus of outlet 1 must come
  // from its restored total.
  EXPECT_GT(outlet1.Value.SensorFloat64, outlet2.Value.SensorFloat64 + 1.0);
  ASSERT_EQ(Reading(4000, 85, &plug), SA_OK);
  EXPECT_GT(plug.Value.SensorFloat64, 1.0);

  const SaHpiCtrlStateT on = Digital(SAHPI_CTRL_STATE_ON);
  ASSERT_EQ(saHpiControlSet(session_, 4000, 1, SAHPI_CTRL_MODE_MANUAL, &on), SA_OK);
  ASSERT_EQ(Reading(4000, 85, &plug), SA_OK);
  // Not compared with 0, since the load goes on adding energy after the reset.
  EXPECT_LT(plug.Value.SensorFloat64, 0.001);
  bool saved = false;
  // The save follows the call, so the file is polled for up to 5 s until all three phases show
  // zero.
  for (int i = 0; i < 500 && !saved; ++i) {
    const auto energies = nlohmann::json::parse(ConfigFile("accumulated_energies"), nullptr, false);
    // Parsing without exceptions gives a discarded value for unfinished text; the object check
    // comes first because value() throws on anything else.
    saved = energies.is_object() && energies.value("1_0_0", "") == "0" && energies.value("1_0_1", "") == "0" &&
            energies.value("1_0_2", "") == "0";
    if (!saved) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(saved) << ConfigFile("accumulated_energies");
  // The controller is stopped before the file is read. Outlet 1's total must still be there: the
  // plug's reset covers its phases, not the outlets.
  Stop();
  const auto energies = nlohmann::json::parse(ConfigFile("accumulated_energies"));
  EXPECT_GE(std::stoll(energies.value("2_0_0", "0")), 1000000000LL);
}

TEST_F(PowerProcess, BreakerAndBranchDetectorStatesFollowTheirInputs) {
  Build(true);
  Start();
  auto line = [&](int gpio, int value) { root_.Write("/sys/class/gpio/gpio" + std::to_string(gpio) + "/value",
                                                     std::to_string(value) + "\n"); };
  // Branch 1's circuit breaker: the inlet side (line 488) and the outlet
  // side (the branch detector, line 280).
  const struct {
    // Voltage before the breaker and none behind it means tripped, 0x0002. Voltage behind it means
    // closed, whatever the inlet side says, and none on either side allows no statement, so no
    // state is set.
    int inlet, outlet;
    SaHpiEventStateT state;
  } kBreaker[] = {{1, 1, 0x0001}, {1, 0, 0x0002}, {0, 0, 0}, {0, 1, 0x0001}};
  for (const auto& c : kBreaker) {
    line(488, c.inlet);
    line(280, c.outlet);
    EXPECT_EQ(EventState(4000, 101), c.state) << c.inlet << c.outlet;
  }
  // Branch 1's detector against its meter's voltage (bus 24): a fault above
  // 13 V without the detector, or below 4.5 V with it.
  const struct {
    // 230 V and 2 V must agree with the detector. 8 V lies between the two limits, where either
    // detector value is accepted.
    double volts;
    int detector;
    SaHpiEventStateT state;
  } kDetector[] = {{230, 0, 0x0002}, {230, 1, 0x0001}, {8, 0, 0x0001},
                   {8, 1, 0x0001},   {2, 1, 0x0002},   {2, 0, 0x0001}};
  for (const auto& c : kDetector) {
    // 5929057 is the register value for 230 V, since 5929057 * 3.8792e-05 = 230.0, and is scaled
    // in proportion: 8 V becomes 206228.
    for (auto& d : board_["i2c"])
      if (d["bus"] == 24 && d["address"] == "0x38") d["registers"]["0x31C"] = static_cast<int>(5929057 * c.volts / 230);
    Rewrite();
    line(280, c.detector);
    SaHpiSensorReadingT volts{};
    // Shows that the meter already delivers the new voltage before the detector's state is judged
    // against it.
    ASSERT_EQ(Reading(4002, 1, &volts), SA_OK);
    EXPECT_NEAR(volts.Value.SensorFloat64, c.volts, 1.0);
    EXPECT_EQ(EventState(4002, 8), c.state) << c.volts << " V, detector " << c.detector;
  }
}

}  // namespace
