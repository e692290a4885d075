// The controller board's own signals read against the simulated sysfs files
// and the reset_cause stand-in: buzzer, 12 V and temperature monitors,
// reboot reason, LAN link.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "controller/io/gpio/board_monitors.h"
#include "controller/io/gpio/buzzer_signal.h"
#include "controller/io/gpio/link_state_signal.h"
#include "controller/io/gpio/reboot_reason_signal.h"
#include "controller/io/gpio/tests/gpio_test_env.h"

using gpiotest::Digital;
using gpiotest::GpioTest;

namespace {

// Kept as a std::string because it is used both as a key for the file helpers and in joined paths.
const std::string kEnable = amb::buzzer::kEnable;

}  // namespace

TEST_F(GpioTest, BuzzerSwitchesTheEnableFileAndRefusesPulsesAndAutomaticMode) {
  cAmbBuzzerSignal buzzer(nullptr);
  EXPECT_EQ(buzzer.CtrlRec().OutputType, SAHPI_CTRL_AUDIBLE);
  EXPECT_EQ(buzzer.Name(), "Buzzer");

  // Starts as automatic, so the manual mode seen below must have been written by GetControlValue.
  SaHpiCtrlModeT mode = SAHPI_CTRL_MODE_AUTO;
  SaHpiCtrlStateT state{};
  ASSERT_EQ(buzzer.SetControlValue(SAHPI_CTRL_MODE_MANUAL, Digital(SAHPI_CTRL_STATE_ON)), SA_OK);
  EXPECT_EQ(Read(kEnable), "1");
  ASSERT_EQ(buzzer.GetControlValue(&mode, &state), SA_OK);
  EXPECT_EQ(mode, SAHPI_CTRL_MODE_MANUAL);
  EXPECT_EQ(state.StateUnion.Digital, SAHPI_CTRL_STATE_ON);

  ASSERT_EQ(buzzer.SetControlValue(SAHPI_CTRL_MODE_MANUAL, Digital(SAHPI_CTRL_STATE_OFF)), SA_OK);
  EXPECT_EQ(Read(kEnable), "0");
  // A null mode pointer is accepted when the caller wants just the state.
  ASSERT_EQ(buzzer.GetControlValue(nullptr, &state), SA_OK);
  EXPECT_EQ(state.StateUnion.Digital, SAHPI_CTRL_STATE_OFF);

  SaHpiCtrlStateT text{};
  // The zeroed union would pass for digital OFF, so this state has to be refused for its type.
  text.Type = SAHPI_CTRL_TYPE_TEXT;
  // The file holds 0 from the step above, so an ON request that was refused but still written
  // would show in the final read.
  for (const SaHpiCtrlStateT& refused :
       {Digital(SAHPI_CTRL_STATE_PULSE_ON), Digital(SAHPI_CTRL_STATE_PULSE_OFF), text}) {
    EXPECT_EQ(buzzer.SetControlValue(SAHPI_CTRL_MODE_MANUAL, refused), SA_ERR_HPI_INVALID_DATA);
  }
  EXPECT_EQ(buzzer.SetControlValue(SAHPI_CTRL_MODE_AUTO, Digital(SAHPI_CTRL_STATE_ON)), SA_ERR_HPI_INVALID_DATA);
  EXPECT_EQ(Read(kEnable), "0");
}

TEST_F(GpioTest, BuzzerReportsAnEnableFileItCannotUseAsAnInternalError) {
  cAmbBuzzerSignal buzzer(nullptr);
  const std::string enable = root_(kEnable);
  SaHpiCtrlStateT state{};
  // 7 is not a digital control state. Finding it again after the failed read shows that the
  // caller's state is left alone on error.
  state.StateUnion.Digital = 7;

  Write(kEnable, "x\n");
  EXPECT_EQ(buzzer.GetControlValue(nullptr, &state), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_TRUE(log_.Contains("GetControlValue: value is not accessible"));
  EXPECT_EQ(state.StateUnion.Digital, 7);

  // Opens, but every write fails.
  std::filesystem::remove(enable);
  // On Linux /dev/full opens normally and fails writes with ENOSPC. A buffered stream may notice
  // that as late as flush or close, so the error has to be picked up there too.
  std::filesystem::create_symlink("/dev/full", enable);
  EXPECT_EQ(buzzer.SetControlValue(SAHPI_CTRL_MODE_MANUAL, Digital(SAHPI_CTRL_STATE_ON)), SA_ERR_HPI_INTERNAL_ERROR);

  // Neither opens for writing nor reads.
  std::filesystem::remove(enable);
  // The remove above took away the link, not /dev/full. A directory cannot be opened for writing
  // even by root, whom permission bits would not stop.
  std::filesystem::create_directory(enable);
  EXPECT_EQ(buzzer.SetControlValue(SAHPI_CTRL_MODE_MANUAL, Digital(SAHPI_CTRL_STATE_OFF)), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_EQ(buzzer.GetControlValue(nullptr, &state), SA_ERR_HPI_INTERNAL_ERROR);
  EXPECT_TRUE(log_.Contains("cAmbBuzzerDevice::WriteToSysFile: cannot open " + enable));
}

TEST_F(GpioTest, BoardMonitorsConvertTheirFilesAndEvaluateTheDefaultThresholds) {
  cAmbMCB12VSignal supply(nullptr);
  cAmbLM75Signal temperature(nullptr);
  struct Case {
    cAmbLocalSignal* signal;
    const char* file;
    const char* content;
    bool supported;
    double value;  // after the 0.1 resolution
    SaHpiEventStateT state;
  };
  const SaHpiEventStateT low = SAHPI_ES_LOWER_MAJOR | SAHPI_ES_LOWER_CRIT;
  // The supply scale is about 0.00366 V per count: 3277 gives 12.0 V, and 2949 gives 10.7996 V, at
  // the 10.8 V low critical default. The temperature file holds thousandths of a degree. Leading
  // blanks and trailing text are tolerated, but no digits, an empty file or a number beyond 64
  // bits make the reading unsupported while the call still returns SA_OK.
  const Case cases[] = {
      {&supply, amb::mcb::k12VFile, "3277\n", true, 12.0, 0},
      {&supply, amb::mcb::k12VFile, "2949\n", true, 10.8, low},
      {&supply, amb::mcb::k12VFile, "3277abc\n", true, 12.0, 0},
      {&supply, amb::mcb::k12VFile, "abc\n", false, 0, 0},
      {&supply, amb::mcb::k12VFile, "", false, 0, 0},
      {&supply, amb::mcb::k12VFile, "99999999999999999999\n", false, 0, 0},
      {&temperature, amb::mcb::kTemperatureFile, "45250\n", true, 45.25, 0},
      {&temperature, amb::mcb::kTemperatureFile, "  -2500\n", true, -2.5, low},
      {&temperature, amb::mcb::kTemperatureFile, "abc\n", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " = " + c.content);
    Write(c.file, c.content);
    // The rows share two signal objects, so the event state left by the previous row is cleared
    // before the thresholds are evaluated again.
    c.signal->CurrentEventState = 0;
    log_.Clear();
    SaHpiSensorReadingT reading{};
    // Set to a value no row expects, so a 0 below proves that ReadValue stored the state.
    SaHpiEventStateT state = 0xFFFF;
    ASSERT_EQ(c.signal->ReadValue(&reading, &state), SA_OK);
    EXPECT_EQ(reading.IsSupported, c.supported ? SAHPI_TRUE : SAHPI_FALSE);
    if (c.supported) {
      // Rounding to 0.1 can move a value by 0.05, as when 45.25 becomes 45.2 or 45.3. The extra
      // 0.001 absorbs floating-point error.
      EXPECT_NEAR(reading.Value.SensorFloat64, c.value, 0.051);
    }
    EXPECT_EQ(state, c.state);
    // Unusable content shows up as an unsupported reading, not as a log line on every poll.
    EXPECT_EQ(log_.Text(), "");
  }
  // The raw conversion before rounding.
  Write(amb::mcb::k12VFile, "2949\n");
  // GetSensorReading skips the rounding that ReadValue applies, so 2949 stays 10.7996 here instead
  // of 10.8.
  SaHpiSensorReadingT raw{};
  ASSERT_EQ(supply.GetSensorReading(&raw, nullptr), SA_OK);
  EXPECT_NEAR(raw.Value.SensorFloat64, 10.7996, 0.0001);
  std::filesystem::remove(root_(amb::mcb::k12VFile));
  ASSERT_EQ(supply.GetSensorReading(&raw, nullptr), SA_OK);
  EXPECT_FALSE(raw.IsSupported);
}

TEST_F(GpioTest, BoardMonitorsGetTheirDefaultsBackAfterAReset) {
  cAmbMCB12VSignal supply(nullptr);
  // The constructor has already set the defaults. Spoiling them first makes sure that the values
  // checked below come from Initialize.
  supply.SensorRec().Type = SAHPI_CURRENT;
  supply.SensorRec().Category = SAHPI_EC_GENERIC;
  supply.SetPollingInterval(60000);
  supply.Thresholds.LowCritical.Value.SensorFloat64 = 1.0;
  supply.Initialize();
  EXPECT_EQ(supply.SensorRec().Type, SAHPI_VOLTAGE);
  EXPECT_EQ(supply.SensorRec().Category, SAHPI_EC_THRESHOLD);
  EXPECT_EQ(supply.PollingInterval, 3000u);
  EXPECT_DOUBLE_EQ(supply.Thresholds.LowCritical.Value.SensorFloat64, 10.8);
  EXPECT_TRUE(supply.Thresholds.UpMinor.IsSupported);

  cAmbLM75Signal temperature(nullptr);
  EXPECT_FALSE(temperature.Thresholds.UpMinor.IsSupported);
  EXPECT_FALSE(temperature.Thresholds.LowMinor.IsSupported);
  EXPECT_DOUBLE_EQ(temperature.Thresholds.UpCritical.Value.SensorFloat64, 70.0);
}

TEST_F(GpioTest, RebootReasonTakesTheFirstKeywordOfTheToolsFirstLine) {
  cAmbRebootReasonSignal reason(nullptr);
  EXPECT_EQ(reason.Severities[5], SAHPI_CRITICAL);
  EXPECT_EQ(reason.Severities[0], SAHPI_INFORMATIONAL);
  EXPECT_EQ(reason.PollingInterval, 30000u);
  struct Case {
    std::string output;
    SaErrorT result;
    SaHpiEventStateT state;
  };
  // One keyword gives one bit, so SOFT RESET yields 0x04 without 0x08. Matching is case-sensitive
  // and ends with the first line. Output without a known keyword is a successful reading with
  // state 0, whereas no output at all is an error that leaves the caller's state at 0x55.
  const Case cases[] = {
      {"POR\n", SA_OK, 0x01},
      {"WDT\n", SA_OK, 0x02},
      {"last: SOFT\n", SA_OK, 0x04},
      {"RESET\n", SA_OK, 0x08},
      {"UPG\n", SA_OK, 0x10},
      {"CRASH\n", SA_OK, 0x20},
      {"SOFT RESET\n", SA_OK, 0x04},
      {"nothing known\nPOR\n", SA_OK, 0},
      {"por\n", SA_OK, 0},
      {std::string(255, '-') + "CRASH\n", SA_OK, 0},  // beyond the 255 characters read
      {"", SA_ERR_HPI_INVALID_DATA, 0x55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    ResetCausePrints(c.output);
    SaHpiSensorReadingT reading{};
    // Preset to true so that the check below proves the flag is cleared, in the error row too.
    // This sensor reports event states and no numeric value.
    reading.IsSupported = SAHPI_TRUE;
    SaHpiEventStateT state = 0x55;
    EXPECT_EQ(reason.GetSensorReading(&reading, &state), c.result);
    EXPECT_EQ(state, c.state);
    EXPECT_FALSE(reading.IsSupported);
  }
  // A tool that cannot be run is treated like one that prints nothing.
  unlink(root_("/sim-bin/reset_cause").c_str());
  SaHpiEventStateT state = 0x55;
  EXPECT_EQ(reason.GetSensorReading(nullptr, &state), SA_ERR_HPI_INVALID_DATA);
  EXPECT_EQ(state, 0x55);
}

TEST_F(GpioTest, LinkStateFollowsTheCarrierFile) {
  cAmbInterfaceStateSignal link(nullptr, "eth0", "LAN Physical Link", 9);
  EXPECT_EQ(link.SensorRec().Num, 9u);
  EXPECT_EQ(link.Name(), "LAN Physical Link");
  // Covers the two states this sensor reports, 0x01 and 0x02.
  EXPECT_EQ(link.AssertEventMask, 0x0003);
  EXPECT_EQ(link.DeassertEventMask, 0);
  const std::string carrier = "/sys/class/net/eth0/carrier";
  // A null content stands for a missing file. Missing and empty files count as link down, not as a
  // read error. Naming the pair type once is enough, since the other braced elements convert to
  // it.
  for (const auto& [content, expected] : {std::pair<const char*, SaHpiEventStateT>{"1\n", 0x02},
                                          {"0\n", 0x01}, {"", 0x01}, {nullptr, 0x01}}) {
    if (content != nullptr) {
      Write(carrier, content);
    } else {
      std::filesystem::remove(root_(carrier));
    }
    SaHpiEventStateT state = 0;
    EXPECT_EQ(link.GetSensorReading(nullptr, &state), SA_OK);
    EXPECT_EQ(state, expected) << (content ? content : "missing");
  }
  link.DeassertEventMask = 0xFFFF;
  link.Initialize();
  EXPECT_EQ(link.DeassertEventMask, 0);
}
