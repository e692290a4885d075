// The control command against a controller on the simulated power unit:
// the outlet switches are digital controls whose relays the board shows.
#include <mutex>
#include <regex>

#include "cli/cli_core.h"
#include "cli/tests/cli_fixture.h"
#include "client/tests/fake_controller.h"

namespace ambcli::test {
namespace {

// Drives the control command from two sides. The first tests use the simulated board, where a
// switch set by the command shows up as the value of a GPIO line. The analog tests replace the
// controller with a small peer that answers each call by name and keeps the last value set, so a
// set can be compared with what a later show prints. In the board tests Run() gives the output
// without the banner and stores the exit status through its pointer; in the analog ones the banner
// is part of the output.
class Controls : public BoardFixture {};

TEST_F(Controls, OutletSwitchShownAndSet) {
  int status = -1;
  // control 4002 600 is outlet 5's switch; its detector is line 276.
  EXPECT_EQ(Run({"control", "4002", "600", "PulseOff"}, &status),
            "client -- DoRpc on saHpiControlSet returned INVALID_DATA (-1010)\n");
  // The set is checked twice: by the message and by the relay's line, which must really have
  // changed.
  EXPECT_EQ(Run({"control", "4002", "600", "on"}, &status), "Operation completed successfully\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Read("/sys/class/gpio/gpio276/value"), "1\n");
  // 0x258 is 2*256 + 5*16 + 8 = 600, the same control in hexadecimal. The mode may be given before
  // the state.
  EXPECT_EQ(Run({"control", "4002", "0x258", "manual", "off"}, &status), "Operation completed successfully\n");
  EXPECT_EQ(Read("/sys/class/gpio/gpio276/value"), "0\n");

  // Matched as a whole with a pattern, because the update count may be absent and the elapsed
  // milliseconds differ from run to run.
  const std::string shown = Run({"control", "4002", "600"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(std::regex_match(shown, std::regex("\nControl\\(4002/600\\)\n  Name:         Outlet 5: Power Control\n"
                                                 "  Type:         DIGITAL\n  Output:       DRY_CONTACT_CLOSURE \\(3\\)\n"
                                                 "  Mode:         Manual\n(  Update count: [0-9]+\n)?"
                                                 "  Oem:          5\n  Default Mode: Manual \\(Read Only\\)\n"
                                                 "  Default Data: OFF\n  Actual state: OFF\n\n[0-9]+ ms\n")))
      << shown;
  // A write-only control: no read, no actual value.
  const std::string reset = Run({"control", "4002", "601"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(reset.find("  Type:         DIGITAL (Write Only)\n"), std::string::npos) << reset;
  // Searching for "Actual" alone rules out both an actual state and an actual value.
  EXPECT_EQ(reset.find("Actual"), std::string::npos) << reset;

  const std::string info = Run({"control", "info", "4002", "600"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(std::regex_match(info, std::regex("Name:           Outlet 5: Power Control\nEntity path:    .*\n"
                                                "Type:           0 Digital\nOutput type:    3 DRY_CONTACT_CLOSURE\n"
                                                "IPDU Outlet:    5\n(Update count:   [0-9]+\n)?Oem:            5\n"
                                                "Default:\n  State:        0 OFF\n  Mode:         Manual \\(Read only\\)\n\n")))
      << info;
  // The switches seen in this test follow 100 * (outlet + 1): outlet 1 is 200, outlet 5 is 600 and
  // outlet 24 is 2500. The energy reset comes right after its switch, as 201 and 601.
  EXPECT_NE(Run({"control", "list", "4002"}).find(
                "Control(4002/200): \"Outlet 1: Power Control\", Type: DIGITAL, Output: DRY_CONTACT_CLOSURE\n"
                "Control(4002/201): \"Outlet 1: Active Energy Reset\", Type: DIGITAL (Write Only), Output: ACTIVATE\n"),
            std::string::npos);
  // Without a resource the list goes over other resources too, here 4004 with the last of these
  // outlets.
  EXPECT_NE(Run({"control"}).find("Control(4004/2500): \"Outlet 24: Power Control\""), std::string::npos);
}

TEST_F(Controls, NamesDescriptionsAndRefusals) {
  int status = -1;
  // Setting a name or a description prints nothing on success, so the exit status has to be
  // checked as well.
  EXPECT_EQ(Run({"control", "name", "4002", "600", "Lamp"}, &status), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Run({"control", "info", "4002", "600"}).rfind("Name:           Lamp\n", 0), 0u);
  // Puts back the name that "Lamp" replaced, so the control's own name is still known after a
  // rename.
  EXPECT_EQ(Run({"control", "default_name", "4002", "600"}), "Name set to \"Outlet 5: Power Control\"\n");
  EXPECT_EQ(Run({"control", "description", "4002", "600", "desk lamp"}, &status), "");
  EXPECT_EQ(Run({"control", "description", "4002", "600"}), "Description: \"desk lamp\"\n");

  EXPECT_EQ(Run({"help", "control"}).rfind("Manages controls\nSubcommand include\n", 0), 0u);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string output;
  };
  // The same absent control gives two results: "info" reports it and succeeds, while the plain
  // form passes on the failed call and exits with 255. The other rows leave out or spoil one
  // argument at a time, and each message names the first one that is wrong.
  const Case cases[] = {
      {{"control", "info", "5", "99"}, 0, "There is no control 99 on the resource 5\n"},
      {{"control", "5", "99"}, 255, "client -- DoRpc on saHpiRdrGetByInstrumentId returned NOT_PRESENT (-1011)\n"},
      {{"control", "foo"}, 255, "client -- resource ID number expected: \"foo\"\n"},
      {{"control", "list", "x"}, 255, "client -- resource ID number expected: \"x\"\n"},
      {{"control", "info"}, 255, "client -- missing resource ID\n"},
      {{"control", "info", "4002"}, 255, "client -- missing control number\n"},
      {{"control", "info", "4002", "z"}, 255, "client -- control number expected: \"z\"\n"},
      {{"control", "name", "4002", "600"}, 255, "client -- missing control name\n"},
      {{"control", "4002", "600", "manual"}, 255, "client -- missing control state\n"},
      {{"control", "4002", "600", "1"}, 255, "client -- expected 'on|off|pulseon|pulseoff' state, got: \"1\"\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args, &status), c.output) << c.args.back();
    EXPECT_EQ(status, c.status) << c.args.back();
  }
}

// An analog control with two decimals whose output type carries its unit
// (milliamperes), served by a recording stand-in for the controller.
class AnalogControlPeer : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so no command is started without a
  // peer to answer it.
  void SetUp() override {
    peer_ = amb_test::FakeControllerOnRoot([this](const amb_test::Bytes& m) { return Answer(m); });
    ASSERT_TRUE(peer_->ok());
  }

  // Plays the controller: the id in the message header selects the descriptor, and its name
  // selects the answer. An id without a descriptor, or a set that cannot be decoded, gets no
  // reply.
  std::optional<amb_test::Bytes> Answer(const amb_test::Bytes& m) {
    // Requests are answered apart from the test's own flow, so value_ is touched only under this
    // lock, here and in Value().
    std::lock_guard<std::mutex> lock(mutex_);
    const uint32_t id = amb_test::HeaderId(m);
    const ApiDescriptor* d = FindApiDescriptor(id);
    if (d == nullptr) return std::nullopt;
    const std::string name = d->name;
    // A named variable, because Reply() takes the addresses of the values, in the order of the
    // reply's fields.
    const SaErrorT ok = SA_OK;
    if (name == "saHpiRdrGetByInstrumentId") {
      SaHpiRdrT rdr{};
      rdr.RdrType = SAHPI_CTRL_RDR;
      SaHpiCtrlRecT& rec = rdr.RdrTypeUnion.CtrlRec;
      rec.Num = 3;
      rec.Type = SAHPI_CTRL_TYPE_ANALOG;
      // Base unit 5 (amperes), no modifier, power of ten -3.
      rec.OutputType = (5u << 8) | (static_cast<uint32_t>(-3 & 0x1F) << 27);
      rec.DefaultMode.Mode = SAHPI_CTRL_MODE_MANUAL;
      rec.Oem = 2;
      rdr.IdString = MakeTextBuffer("Limit");
      return amb_test::Reply(id, {&ok, &rdr});
    }
    if (name == "ambHpiControlAnalogRangeFloatGet") {
      // The maximum lies above 16777217.01, which keeps the value set by the test inside the
      // range. The third number is the default and appears as 12.50.
      const double minimum = 0, maximum = 20000000, value = 12.5;
      return amb_test::Reply(id, {&ok, &minimum, &maximum, &value});
    }
    if (name == "ambHpiControlAnalogFloatGet") {
      const SaHpiUint32T mode = SAHPI_CTRL_MODE_MANUAL;
      return amb_test::Reply(id, {&ok, &mode, &value_});
    }
    if (name == "ambHpiControlAnalogFloatSet") {
      SaHpiSessionIdT session = 0;
      SaHpiUint32T resource = 0, control = 0, mode = 0;
      double value = 0;
      // Decoding starts behind the header and fills the arguments in the order of the request.
      // value_ is changed only after that has succeeded.
      if (DemarshalRequestArgs(kAmbByteOrderLittle, d, m.data() + kAmbApiHeaderSize, m.size() - kAmbApiHeaderSize,
                               &session, &resource, &control, &mode, &value) < 0)
        return std::nullopt;
      value_ = value;
      return amb_test::Reply(id, {&ok});
    }
    // Any other call gets a reply of zeros, one per field, which reads as SA_OK with empty data.
    // The 65536 bytes have to be at least as large as the biggest field copied from them.
    static const std::vector<uint8_t> zeros(1 << 16);
    std::vector<const void*> values;
    // The descriptor's list of reply types ends with a null pointer.
    for (const MarshalType* const* t = d->reply; *t != nullptr; ++t) values.push_back(zeros.data());
    return amb_test::Reply(id, values);
  }

  RunResult Ambcli(const std::vector<std::string>& args) { return RunAmbcli(args, root_); }
  double Value() {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }

  amb::testsupport::TempRoot tempRoot_{"amb_cli_ctl"};
  std::string root_ = tempRoot_.path();
  std::mutex mutex_;
  // Differs from the values that the test sends, so a set that never arrives cannot pass
  // unnoticed.
  double value_ = 12.34;
  // Declared last and so destroyed first: its callback uses mutex_ and value_, which must still
  // exist until it is gone.
  std::unique_ptr<amb_test::FakeController> peer_;
};

TEST_F(AnalogControlPeer, ValuesKeepEveryDigitAndTheUnitIsShown) {
  // Above 2^24 = 16777216 a float can no longer hold every whole number, let alone hundredths. The
  // value therefore survives only if each step from parsing to printing uses double.
  RunResult r = Ambcli({"control", "7", "3", "16777217.01"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, kBanner + "Operation completed successfully\n");
  EXPECT_EQ(Value(), 16777217.01);
  // Text after the number makes the whole value wrong. The later show still prints 16777217.01, so
  // 12.3 was not set.
  r = Ambcli({"control", "7", "3", "manual", "12.3x"});
  EXPECT_EQ(r.output, kBanner + "client -- incorrect control value: \"12.3x\"\n");
  EXPECT_EQ(r.status, 255);

  r = Ambcli({"control", "7", "3"});
  EXPECT_EQ(r.status, 0);
  // The mode reads Auto although the reply with the value says manual, so this line is not taken
  // from that reply. Both it and the update count of 0 fit the zero-filled answers.
  EXPECT_TRUE(std::regex_match(
      r.output, std::regex(kBanner + "\nControl\\(7/3\\)\n  Name:         Limit\n  Type:         ANALOG\n"
                                     "  Output:       GENERIC \\(0\\)\n  Mode:         Auto\n  Update count: 0\n"
                                     "  Oem:          2\n  Default Mode: Manual\n"
                                     "  Default Data: 12.50 \\(min = 0.00, max = 20000000.00\\)\n"
                                     "  Units:        mA \\(MilliAmperes\\)\n"
                                     "    Base unit: 5; Modifier: 0; Modifier unit: 0\n  Percentage:   No\n"
                                     "  Base Units Modifier: -3\n  Actual value: 16777217.01\n\n[0-9]+ ms\n")))
      << r.output;
}

}  // namespace
}  // namespace ambcli::test
