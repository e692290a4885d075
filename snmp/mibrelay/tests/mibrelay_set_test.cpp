// SETs of several values through the system's snmpd: all are applied or
// none. The values are outlet 1's power (the power unit's outlet table,
// switched through control 4002/200) and the thresholds and name of the
// 1-Wire module's temperature sensor (resource 1000, sensor 1), so that a
// SET reaches two of mibrelay's objects.
#include "snmp/mibrelay/tests/mibrelay_fixture.h"

namespace snmptest {
namespace {

const std::string kT = kE + ".2.3.1";
// Outlet 1's power: INTEGER 1 on, 2 off.
const std::string kOutlet1 = kT + ".6.4.1.6.1";
// The controls table's state of outlet 1's power control: 1 on, 0 off.
const std::string kPowerState = kT + ".4.1.1.2.4002.200";
// Columns of the temperature sensor's row in the external sensor table.
const std::string kSensor = kT + ".1.6.1.";
const std::string kName = kSensor + "4.1000.1";
const std::string kUpMajor = kSensor + "26.1000.1";


size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class MibrelaySet : public Mibrelay {
 protected:
  void SetUp() override {
    Mibrelay::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(WaitFor([&] { return Get(kName) == "STRING: \"Temperature\""; }, std::chrono::seconds(20 * kSlow)))
        << Get(kName);
    const std::string power = Read(kOutlet1);
    ASSERT_TRUE(power == "INTEGER: 1" || power == "INTEGER: 2") << power;
    on_ = power == "INTEGER: 1";
  }
  // A SET's answer (sent once: a SET that answered an error is not sent again).
  std::string Set(const std::string& args) const { return Snmp("snmpset -v2c -c harbour -t 10 -r 0", args); }
  // The SET variable that switches outlet 1 the other way.
  std::string Switch() const { return kOutlet1 + (on_ ? " i 2 " : " i 1 "); }
  // A value read with GET; one that missed mibrelay's deadline on a busy
  // machine is read again.
  std::string Read(const std::string& oid) const {
    std::string value;
    WaitFor([&] { return !Has(value = Get(oid), "genError") && !Has(value, "Timeout"); },
            std::chrono::seconds(30 * kSlow));
    return value;
  }
  // Outlet 1 is as the test found it, by the outlet table and the control.
  void ExpectOutletUnchanged(const std::string& what) const {
    EXPECT_EQ(Read(kOutlet1), on_ ? "INTEGER: 1" : "INTEGER: 2") << what;
    EXPECT_EQ(Read(kPowerState), on_ ? "INTEGER: 1" : "INTEGER: 0") << what;
  }
  bool on_ = false;
};

TEST_F(MibrelaySet, AValueRefusedInTheReservePhasesLeavesTheOthersUnapplied) {
  const std::string threshold = Read(kUpMajor);
  const std::string host = Shell("hostname");
  // A value that is no decimal number, and a name with a line feed or a
  // zero byte (the device name: a line feed before its end): refused with
  // wrongValue, and outlet 1 keeps its power.
  for (const std::string& bad : {kUpMajor + " s nan", kUpMajor + " s inf", kUpMajor + " s -inf",
                                 kName + " x 52616B0A37", kName + " x 52616B0037", kDevice + ".2.0 x 7064750A31"}) {
    const std::string answer = Set(Switch() + bad);
    EXPECT_TRUE(Has(answer, "wrongValue")) << bad << ": " << answer;
    ExpectOutletUnchanged(bad);
  }
  EXPECT_EQ(Read(kUpMajor), threshold);
  EXPECT_EQ(Read(kName), "STRING: \"Temperature\"");
  EXPECT_EQ(Shell("hostname"), host);
  // A read-only column with it: refused, nothing applied.
  EXPECT_TRUE(Has(Set(Switch() + kSensor + "5.1000.1 i 3"), "genError"));
  ExpectOutletUnchanged("read-only");
}

TEST_F(MibrelaySet, ValidValuesAreAllApplied) {
  const std::string answer = Set(Switch() + kUpMajor + " s 30.5 " + kName + " s Inlet");
  EXPECT_TRUE(Has(answer, kUpMajor + " = STRING: \"30.5\"")) << answer;
  // The outlet switches once the SET is over.
  EXPECT_TRUE(WaitFor([&] { return Read(kOutlet1) == (on_ ? "INTEGER: 2" : "INTEGER: 1"); },
                      std::chrono::seconds(10 * kSlow)));
  EXPECT_EQ(Read(kPowerState), on_ ? "INTEGER: 0" : "INTEGER: 1");
  EXPECT_EQ(Read(kUpMajor), "STRING: \"30.5\"");
  EXPECT_EQ(Read(kName), "STRING: \"Inlet\"");
}

// What a walk read of a row is kept for a short time: a SET drops it, so
// a GET right after the SET answers the new value.
TEST_F(MibrelaySet, AGetRightAfterASetAnswersTheNewValue) {
  for (const std::string value : {"31.5", "32.5"}) {
    Read(kUpMajor);  // the sensor's row read, and kept
    const std::string answer = Set(kUpMajor + " s " + value);
    EXPECT_TRUE(Has(answer, kUpMajor + " = STRING: \"" + value + "\"")) << answer;
    EXPECT_EQ(Read(kUpMajor), "STRING: \"" + value + "\"");
  }
}

// The controller refuses the second value when the first is applied
// already (the controller board's monitors have thresholds that are not
// written): the first is set back in UNDO.
TEST_F(MibrelaySet, AValueTheControllerRefusesSetsBackTheValuesApplied) {
  std::string next;
  ASSERT_TRUE(WaitFor([&] { return (next = Snmp("snmpgetnext -v2c -c vellum", kSensor + "26.3000"))
                                       .rfind(kSensor + "26.3000.", 0) == 0; },
                      std::chrono::seconds(30 * kSlow)))
      << next;
  const std::string monitor = next.substr(0, next.find(" = "));
  const std::string answer = Set(Switch() + monitor + " s 13.0");
  EXPECT_TRUE(Has(answer, "genError")) << answer;
  ExpectOutletUnchanged("refused");
  // With the values the other way round, the refused one comes first.
  EXPECT_TRUE(Has(Set(monitor + " s 13.0 " + Switch()), "genError"));
  ExpectOutletUnchanged("refused first");
  // A scalar is set back as well: the device name.
  const std::string host = Shell("hostname");
  EXPECT_TRUE(Has(Set(kDevice + ".2.0 s pdu-undone " + monitor + " s 13.0"), "genError"));
  EXPECT_EQ(Shell("hostname"), host);
  EXPECT_EQ(Read(kDevice + ".2.0"), "STRING: \"" + host.substr(0, host.size() - 1) + "\"");
}

// A SET of several outlets: the relays take longer to switch than the
// manager waits, so the SET is answered once the values are checked, and
// the outlets switch after it, one after another, each once.
TEST_F(MibrelaySet, ASetOfSeveralOutletsAnswersAtOnceAndSwitchesEachOnce) {
  const auto outlet = [](int n) { return kT + ".6.4.1.6." + std::to_string(n); };
  const std::string log = root_ + "/ambc.log";
  const auto switched = [&](int n) {
    return Count(amb::testsupport::ReadFile(log), "SwitchOutlet: set outlet " + std::to_string(n) + " to ");
  };
  const struct {
    std::vector<int> outlets;
    std::string value;  // " i 1" on, " i 2" off
  } sets[] = {{{1, 2}, " i 2"}, {{1, 2, 3, 4, 5, 6}, " i 1"}};
  for (const auto& set : sets) {
    std::string args;
    std::vector<size_t> before;
    for (int n : set.outlets) {
      args += outlet(n) + set.value + " ";
      before.push_back(switched(n));
    }
    // The manager's own timer: an answer later than a second is none.
    const std::string answer = Snmp("snmpset -v2c -c harbour -t 1 -r 0", args);
    for (int n : set.outlets) EXPECT_TRUE(Has(answer, outlet(n) + " = INTEGER:" + set.value.substr(2))) << answer;
    const std::string state = set.value == " i 1" ? "INTEGER: 1" : "INTEGER: 2";
    for (size_t i = 0; i < set.outlets.size(); ++i) {
      const int n = set.outlets[i];
      EXPECT_TRUE(WaitFor([&] { return Read(outlet(n)) == state; }, std::chrono::seconds(20 * kSlow))) << n;
      EXPECT_TRUE(WaitFor([&] { return switched(n) > before[i]; }, std::chrono::seconds(10 * kSlow))) << n;
      EXPECT_EQ(switched(n), before[i] + 1) << "outlet " << n << " switched more than once";
    }
  }
}

// An enumerated column refuses a value outside its list before any
// arithmetic: the smallest INTEGER as a control's mode.
TEST_F(MibrelaySet, AModeOutsideItsListIsAWrongValue) {
  const std::string mode = kT + ".4.1.1.1.4002.200";
  const std::string was = Read(mode);
  ASSERT_TRUE(was == "INTEGER: 1" || was == "INTEGER: 2") << was;
  for (const std::string value : {"-2147483648", "0", "3", "2147483647"}) {
    EXPECT_TRUE(Has(Set(mode + " i " + value), "wrongValue")) << value;
    EXPECT_EQ(Read(mode), was) << value;
  }
  EXPECT_TRUE(Has(Set(kOutlet1 + " i -2147483648"), "wrongValue"));
  ExpectOutletUnchanged("an outlet state outside its list");
}

}  // namespace
}  // namespace snmptest
