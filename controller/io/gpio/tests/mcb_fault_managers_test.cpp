// The fault managers of the controller board over simulated GPIO lines, and
// their status sensors and reset controls.
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "controller/io/gpio/mcb_fault_managers.h"
#include "controller/io/gpio/mcb_fault_signals.h"
#include "controller/io/gpio/tests/gpio_test_env.h"

using gpiotest::Digital;
using gpiotest::GpioTest;

namespace {

constexpr SaHpiEventStateT kOk = cAmbMcbFaultManager::kOk;
constexpr SaHpiEventStateT kFault = cAmbMcbFaultManager::kFault;
constexpr SaHpiEventStateT kOff = cAmbMcbFaultManager::kOff;

// Polls `done` until it holds or `limit` has passed; whether it held.
template <typename Done>
bool WaitFor(Done done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

SaHpiEventStateT State(cAmbMcbFaultSignal& sensor) {
  SaHpiEventStateT s = 0;
  EXPECT_EQ(sensor.GetSensorReading(nullptr, &s), SA_OK);
  return s;
}

}  // namespace

TEST_F(GpioTest, UsbPortIsSwitchedOffAfterThirtyOneBadReadsAndBackOnByItsReset) {
  Write(Gpio(117), "0\n");
  auto manager = std::make_shared<cAmbMcbUsbPowerFaultManager>(117, 115);
  cAmbMcbFaultSignal status(nullptr, manager, "USB1 Power Status", 4);
  cAmbMcbFaultResetSignal reset(nullptr, manager, "USB1 Power Fault Reset", 2);
  EXPECT_EQ(Read(Gpio(115)), "1");
  EXPECT_EQ(status.SensorRec().Type, 0x102);
  EXPECT_EQ(status.Severities[2], SAHPI_MAJOR);

  EXPECT_EQ(State(status), kFault);
  for (int i = 2; i <= 30; ++i) EXPECT_EQ(State(status), kFault) << "read " << i;
  EXPECT_EQ(Read(Gpio(115)), "1");
  EXPECT_EQ(State(status), kOff);  // read 31
  EXPECT_EQ(Read(Gpio(115)), "0");
  Write(Gpio(117), "1\n");
  EXPECT_EQ(State(status), kOff);  // held until the reset

  SaHpiCtrlModeT mode;
  SaHpiCtrlStateT state;
  EXPECT_EQ(reset.GetControlValue(&mode, &state), SA_ERR_HPI_INVALID_CMD);
  for (SaHpiCtrlStateDigitalT refused : {SAHPI_CTRL_STATE_OFF, SAHPI_CTRL_STATE_PULSE_OFF}) {
    EXPECT_EQ(reset.SetControlValue(SAHPI_CTRL_MODE_MANUAL, Digital(refused)), SA_ERR_HPI_INVALID_DATA);
  }
  EXPECT_EQ(Read(Gpio(115)), "0");
  ASSERT_EQ(reset.SetControlValue(SAHPI_CTRL_MODE_MANUAL, Digital(SAHPI_CTRL_STATE_ON)), SA_OK);
  EXPECT_EQ(Read(Gpio(115)), "1");
  EXPECT_EQ(State(status), kOk);
}

TEST_F(GpioTest, UsbFaultNeedsThirtyOneGoodReadsAndAFourthChangeSwitchesOff) {
  auto manager = std::make_shared<cAmbMcbUsbPowerFaultManager>(119, 118);
  cAmbMcbFaultSignal status(nullptr, manager, "USB2 Power Status", 5);
  EXPECT_EQ(State(status), kOk);
  Write(Gpio(119), "0\n");
  EXPECT_EQ(State(status), kFault);  // change 1
  Write(Gpio(119), "1\n");
  for (int i = 1; i <= 30; ++i) EXPECT_EQ(State(status), kFault) << "good read " << i;  // change 2 on the first
  EXPECT_EQ(State(status), kOk);  // the 31st good read

  Write(Gpio(119), "0\n");
  EXPECT_EQ(State(status), kFault);
  Write(Gpio(119), "1\n");
  EXPECT_EQ(State(status), kFault);
  Write(Gpio(119), "0\n");
  EXPECT_EQ(State(status), kFault);
  Write(Gpio(119), "1\n");
  EXPECT_EQ(State(status), kOff);  // the fourth change since the port was last ok
  EXPECT_EQ(Read(Gpio(118)), "0");
}

TEST_F(GpioTest, UsbManagerSwitchesNothingOnALineItCannotRead) {
  std::filesystem::remove(root_(Gpio(117)));
  auto manager = std::make_shared<cAmbMcbUsbPowerFaultManager>(117, 115);
  cAmbMcbFaultSignal status(nullptr, manager, "USB1 Power Status", 4);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(State(status), kOk) << "read " << i;
  EXPECT_EQ(Read(Gpio(115)), "1");
}

TEST_F(GpioTest, External12VIsPowerCycledAfterFourBadReads) {
  Write(Gpio(167), "0\n");
  auto manager = std::make_shared<cAmbMcbExt12VPowerFaultManager>(167, 178);
  cAmbMcbFaultSignal status(nullptr, manager, "MGMT 12V Power Status", 6);
  EXPECT_EQ(Read(Gpio(178)), "0");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(State(status), kFault);
  EXPECT_FALSE(log_.Contains("power cycle external +12V"));
  EXPECT_EQ(State(status), kFault);  // the fourth: one power cycle
  EXPECT_EQ(log_.Count("cAmbMcbExt12VPowerFaultManager::ResetFault: power cycle external +12V"), 1);
  EXPECT_EQ(Read(Gpio(178)), "0");

  Write(Gpio(167), "1\n");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(State(status), kFault);
  EXPECT_EQ(State(status), kOk);  // four good reads in a row

  // Unreadable status: no check at all.
  std::filesystem::remove(root_(Gpio(167)));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(State(status), kOk);
  EXPECT_EQ(log_.Count("power cycle external +12V"), 1);
}

TEST_F(GpioTest, I2CBusHeldLowIsOffShowsFaultOnceReleasedAndRecovers) {
  Write(Gpio(43), "0\n");
  cAmbMcbI2CFaultManager manager(43);
  EXPECT_EQ(Read("/sys/class/gpio/gpio43/edge"), "falling");
  SaHpiEventStateT s = 0;
  manager.GetState(&s);
  EXPECT_EQ(s, cAmbMcbFaultManager::kNone);
  // The simulated line shows no edges: each check ends with its 1 s wait.
  auto reaches = [&](SaHpiEventStateT wanted) {
    return WaitFor([&] {
      manager.GetState(&s);
      return s == wanted;
    });
  };
  EXPECT_TRUE(reaches(kOff)) << s;
  Write(Gpio(43), "1\n");
  EXPECT_TRUE(reaches(kFault)) << s;
  // Back to ok on the sixth quiet check: five more checks of at least 1 s.
  const auto fault = std::chrono::steady_clock::now();
  EXPECT_TRUE(reaches(kOk)) << s;
  EXPECT_GE(std::chrono::steady_clock::now() - fault, std::chrono::milliseconds(4500));
  manager.Reset();
  manager.GetState(&s);
  EXPECT_EQ(s, kOk);
  manager.Stop();
  EXPECT_FALSE(manager.Running());
}

TEST_F(GpioTest, I2CManagerWithoutItsLinePausesBetweenChecksAndStopsPromptly) {
  std::filesystem::remove(root_(Gpio(45)));
  const std::string warning = "cAmbMcbI2CFaultManager::Update: cannot update state";
  const auto started = std::chrono::steady_clock::now();
  cAmbMcbI2CFaultManager manager(45);
  ASSERT_TRUE(WaitFor([&] { return log_.Count(warning) >= 3; }));
  // About one a second, not a busy loop.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  EXPECT_LE(log_.Count(warning), ms.count() / 1000 + 2) << ms.count();
  // A stop right after a warning, at the start of a 1 s pause, ends the
  // pause rather than waiting it out.
  const int seen = log_.Count(warning);
  ASSERT_TRUE(WaitFor([&] { return log_.Count(warning) > seen; }));
  const auto start = std::chrono::steady_clock::now();
  manager.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  SaHpiEventStateT s = 0x55;
  manager.GetState(&s);
  EXPECT_EQ(s, cAmbMcbFaultManager::kNone);
}
