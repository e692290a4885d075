// The GPIO subsystem with the controller-board device on the simulated
// standard board: the resource, its signals and files, the reboot-reason
// event, and a board without the PWM chip.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "controller/io/gpio/gpio_subsystem.h"
#include "controller/io/gpio/mcb_device.h"
#include "controller/io/gpio/tests/gpio_test_env.h"

using gpiotest::GpioTest;

namespace {

constexpr SaHpiSessionIdT kSid = 1;

struct SignalRow {
  SaHpiRdrTypeT type;
  uint32_t number;
  const char* name;
  SaHpiEntityLocationT interconnect;  // 0: no element in front
};
// Controls and sensors are numbered separately, so both a control 1 and a sensor 1 exist. A
// supply's status sensor and reset control share an interconnect location, which ties the pair
// together.
const SignalRow kSignals[] = {
    {SAHPI_CTRL_RDR, 1, "Buzzer", 0},
    {SAHPI_SENSOR_RDR, 1, "MCB Temperature", 0},
    {SAHPI_SENSOR_RDR, 2, "MCB 12V", 0},
    {SAHPI_SENSOR_RDR, 3, "Reboot Reason", 0},
    {SAHPI_SENSOR_RDR, 4, "USB1 Power Status", 1},
    {SAHPI_CTRL_RDR, 2, "USB1 Power Fault Reset", 1},
    {SAHPI_SENSOR_RDR, 5, "USB2 Power Status", 2},
    {SAHPI_CTRL_RDR, 3, "USB2 Power Fault Reset", 2},
    {SAHPI_SENSOR_RDR, 6, "MGMT 12V Power Status", 3},
    {SAHPI_CTRL_RDR, 4, "MGMT 12V Power Fault Reset", 3},
    {SAHPI_SENSOR_RDR, 7, "I2C_1 Bus Status", 0},
    {SAHPI_SENSOR_RDR, 8, "I2C_2 Bus Status", 0},
    {SAHPI_SENSOR_RDR, 9, "LAN Physical Link", 0},
};

// The first `wanted` events of `sensor` (waiting at most about 4 s).
std::vector<SaHpiSensorEventT> SensorEvents(cAmbGpioSubsystem& gpio, SaHpiSensorNumT sensor, size_t wanted,
                                           std::vector<SaHpiSeverityT>* severities = nullptr) {
  std::vector<SaHpiSensorEventT> out;
  SaHpiEventT e{};
  // 20 waits of 200 ms (the timeout is in nanoseconds) make the 4 s. Events of other sensors are
  // taken from the queue and dropped, and use up a try as well, so callers must fetch in the order
  // in which the events are raised.
  for (int i = 0; i < 20 && out.size() < wanted; ++i) {
    if (gpio.saHpiEventGet(kSid, 200000000LL, &e, nullptr, nullptr, nullptr) != SA_OK) continue;
    if (e.EventType == SAHPI_ET_SENSOR && e.EventDataUnion.SensorEvent.SensorNum == sensor) {
      out.push_back(e.EventDataUnion.SensorEvent);
      // Appended without clearing: a vector passed to two calls holds the severities of both, the
      // newest at the back.
      if (severities) severities->push_back(e.Severity);
    }
  }
  return out;
}

}  // namespace

TEST_F(GpioTest, ControllerBoardIsOneResourceWithItsSignalsAndBuzzerSetUp) {
  ResetCausePrints("POR\n");
  cAmbGpioSubsystem gpio;
  ASSERT_TRUE(gpio.Init());
  EXPECT_FALSE(gpio.Init());

  SaHpiRptEntryT rpt{};
  ASSERT_EQ(gpio.saHpiRptEntryGetByResourceId(kSid, 0, &rpt), SA_OK);
  EXPECT_EQ(rpt.ResourceCapabilities, 0x4000020Bu);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rpt.ResourceTag.Data), rpt.ResourceTag.DataLength), "MCB");
  EXPECT_EQ(rpt.ResourceInfo.FirmwareMajorRev, 1);
  SaHpiEntityPathT root{};
  ASSERT_EQ(gpio.GetRootEntityPath(kSid, &root), SA_OK);
  EXPECT_EQ(root.Entry[0].EntityType, 224u);
  EXPECT_EQ(root.Entry[1].EntityType, SAHPI_ENT_ROOT);

  std::shared_ptr<cAmbBuzzerDevice> device = gpio.Device();
  ASSERT_TRUE(device);
  ASSERT_TRUE(device->Inventory);
  ASSERT_EQ(device->Signals.size(), std::size(kSignals));
  // Compared index by index, so the order of the signals is checked as well as their content.
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    const SignalRow& row = kSignals[i];
    const cAmbLocalSignal& s = *device->Signals[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(s.Rdr.RdrType, row.type);
    EXPECT_EQ(s.Number, row.number);
    EXPECT_EQ(s.Name(), row.name);
    const SaHpiEntityPathT& path = s.Rdr.Entity;
    // Entity paths start at the innermost element: a supply's signal has its interconnect first
    // and the root second, while a signal of the board itself starts with the root.
    if (row.interconnect != 0) {
      EXPECT_EQ(path.Entry[0].EntityType, SAHPI_ENT_INTERCONNECT);
      EXPECT_EQ(path.Entry[0].EntityLocation, row.interconnect);
      EXPECT_EQ(path.Entry[1].EntityType, SAHPI_ENT_ROOT);
    } else {
      EXPECT_EQ(path.Entry[0].EntityType, SAHPI_ENT_ROOT);
    }
  }
  // The values are compared without a newline, as WriteToSysFile adds none. Period and duty cycle
  // are in nanoseconds: 370000 is about 2.7 kHz, and 185000 is half the period. Enable 0 leaves
  // the buzzer silent.
  EXPECT_EQ(Read("/sys/class/pwm/pwmchip1/export"), "0");
  EXPECT_EQ(Read("/sys/class/pwm/pwmchip1/pwm0/period"), "370000");
  EXPECT_EQ(Read("/sys/class/pwm/pwmchip1/pwm0/duty_cycle"), "185000");
  EXPECT_EQ(Read("/sys/class/pwm/pwmchip1/pwm0/enable"), "0");

  // The USB status through the API: the polling thread's reads count too.
  SaHpiEventStateT state = 0;
  SaHpiSensorReadingT reading{};
  ASSERT_EQ(gpio.saHpiSensorReadingGet(kSid, 0, 4, &reading, &state), SA_OK);
  // 0x01 is ok, the state the USB manager starts in and keeps while its line reads 1, so the
  // number of polling reads before this one does not matter.
  EXPECT_EQ(state, 0x01);
  SaHpiCtrlStateT ctrl{};
  EXPECT_EQ(gpio.saHpiControlGet(kSid, 0, 2, nullptr, &ctrl), SA_ERR_HPI_INVALID_CMD);
  gpio.Terminate();
}

TEST_F(GpioTest, RebootReasonIsPolledOnceWithItsEventAndThresholdEventsFollowPolling) {
  ResetCausePrints("CRASH\n");
  // The temperature is the device's first sensor: the polling thread's
  // first pass reads it at once (the others follow one interval later).
  Write("/sys/class/hwmon/hwmon0/temp1_input", "-2500\n");
  cAmbGpioSubsystem gpio;
  // Subscribed before Init, so that the events of the very first polling pass are not missed.
  ASSERT_EQ(gpio.saHpiSubscribe(kSid), SA_OK);
  ASSERT_TRUE(gpio.Init());
  std::vector<SaHpiSeverityT> severities;
  // One reading of -2.5 degrees C (hwmon counts in millidegrees) passes two lower thresholds and
  // so raises two events, major before critical.
  const auto temperature = SensorEvents(gpio, 1, 2, &severities);
  ASSERT_EQ(temperature.size(), 2u);
  EXPECT_EQ(temperature[0].EventState, SAHPI_ES_LOWER_MAJOR);
  EXPECT_TRUE(temperature[0].Assertion);
  EXPECT_EQ(severities[0], SAHPI_MAJOR);
  EXPECT_EQ(temperature[1].EventState, SAHPI_ES_LOWER_CRIT);
  EXPECT_EQ(severities[1], SAHPI_CRITICAL);

  uint16_t state = 0;
  // CRASH maps to 0x20, bit 5, the one cause with critical severity. The result comes back in
  // state and also as an event.
  EXPECT_EQ(gpio.PollRebootReasonSensor(&state), SA_OK);
  EXPECT_EQ(state, 0x20);
  const auto reason = SensorEvents(gpio, 3, 1, &severities);
  ASSERT_EQ(reason.size(), 1u);
  EXPECT_EQ(reason[0].EventState, 0x20);
  EXPECT_EQ(severities.back(), SAHPI_CRITICAL);

  // A silent tool is no reading: the state stays, and nothing is deasserted.
  ResetCausePrints("");
  state = 0;  // as the start-up passes it
  EXPECT_EQ(gpio.PollRebootReasonSensor(&state), SA_ERR_HPI_INVALID_DATA);
  EXPECT_EQ(state, 0);
  SaHpiEventT e{};
  // Empties the queue without waiting; events of other sensors may turn up and do not matter here.
  while (gpio.saHpiEventGet(kSid, SAHPI_TIMEOUT_IMMEDIATE, &e, nullptr, nullptr, nullptr) == SA_OK) {
    EXPECT_FALSE(e.EventType == SAHPI_ET_SENSOR && e.EventDataUnion.SensorEvent.SensorNum == 3);
  }
  gpio.Terminate();
}

TEST_F(GpioTest, WithoutThePwmChipTheBoardResourceHasNoSignalsAndNoInventory) {
  std::filesystem::remove_all(root_("/sys/class/pwm/pwmchip1"));
  cAmbGpioSubsystem gpio;
  // A missing PWM chip does not fail Init: the resource stays, but bare.
  ASSERT_TRUE(gpio.Init());
  // A count of 1 shows that the set-up stops at the first file it cannot open instead of going on
  // to the others.
  EXPECT_EQ(log_.Count("cAmbBuzzerDevice::WriteToSysFile: cannot open"), 1);
  EXPECT_TRUE(log_.Contains("cAmbBuzzerDevice::WriteToSysFile: cannot open " +
                            root_("/sys/class/pwm/pwmchip1/export")));
  std::shared_ptr<cAmbBuzzerDevice> device = gpio.Device();
  ASSERT_TRUE(device);
  EXPECT_TRUE(device->Signals.empty());
  EXPECT_FALSE(device->Inventory);
  SaHpiRdrT rdr{};
  SaHpiEntryIdT next = 0;
  EXPECT_EQ(gpio.saHpiRdrGet(kSid, 0, SAHPI_FIRST_ENTRY, &next, &rdr), SA_ERR_HPI_NOT_PRESENT);
  // A marker that no cause keyword maps to, to show that the call leaves state alone when the
  // sensor does not exist.
  uint16_t state = 0x55;
  EXPECT_EQ(gpio.PollRebootReasonSensor(&state), SA_ERR_HPI_NOT_PRESENT);
  EXPECT_EQ(state, 0x55);
  gpio.Terminate();
}

TEST_F(GpioTest, UnreadableBoardEepromLeavesNoInventoryAndMarksTheProviderEmpty) {
  std::filesystem::remove_all(root_("/sim/eeprom/controller.bin"));
  nlohmann::json board = nlohmann::json::parse(root_.Read("/sim/board.json"));
  for (auto& dev : board["i2c"]) {
    if (dev["address"] == "0x57") dev["fault"] = 110;
  }
  std::string error;
  ASSERT_TRUE(amb::sim::BuildBoard(root_.path(), board, &error)) << error;
  cAmbGpioSubsystem gpio;
  ASSERT_TRUE(gpio.Init());
  EXPECT_FALSE(gpio.Device()->Inventory);
  // The provider is one per process, so it can be asked directly; -1 is its size after the failed
  // read.
  EXPECT_EQ(AmbBoardFruProvider().GetSize(), -1);
  // Losing the inventory costs no signals, unlike a missing PWM chip.
  EXPECT_EQ(gpio.Device()->Signals.size(), std::size(kSignals));
  gpio.Terminate();
}
