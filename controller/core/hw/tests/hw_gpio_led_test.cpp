/*
 * Exercises the GPIO and LED accessors and the address lookups on a sysfs tree built under a
 * temporary root. The tests call an accessor and read the attribute files back, or plant file
 * contents and links first and check how the accessor copes. Failed calls must leave outputs and
 * the remembered edge or LED state as they were. Lookups report absent hardware through marker
 * values: 255 for a bus, negative numbers for a GPIO.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "controller/core/hw/hw_gpio.h"
#include "controller/core/hw/hw_led.h"
#include "sim/sim_board.h"
#include "sim/sim_testroot.h"

namespace {

namespace fs = std::filesystem;

class HwTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto board = nlohmann::json::parse(R"({
      "i2c": [
        {"bus": 1, "address": "0x72", "type": "mux", "driver": "pca9548",
         "channels": [10, 11, 12, 13, 14, 15, 16, 17]},
        {"bus": 1, "address": "0x22", "type": "gpio_expander", "driver": "pca9557", "gpio_base": 496, "ngpio": 16},
        {"bus": 1, "address": "0x1a", "type": "gpio_expander", "driver": "pca9557", "gpio_base": 480, "ngpio": 8},
        {"bus": 17, "address": "0x3f", "type": "gpio_expander", "driver": "pca9557", "gpio_base": 464, "ngpio": 8}
      ],
      "gpiochips": [{"base": 0, "ngpio": 32}],
      "leds": ["pdu:green:status"]
    })");
    std::string error;
    ASSERT_TRUE(amb::sim::BuildBoard(root_.path(), board, &error)) << error;
  }
  amb::sim::TempRoot root_;
};

TEST_F(HwTest, GpioWritesAndReads) {
  // The constructor alone exports the line; no separate GpioExport call is needed.
  GpioHwAccessor g(7);
  EXPECT_EQ(root_.Read("/sys/class/gpio/export"), "7");
  EXPECT_TRUE(g.GpioConfig(false));
  EXPECT_EQ(root_.Read("/sys/class/gpio/gpio7/direction"), "out");
  EXPECT_TRUE(g.GpioSet(1));
  EXPECT_EQ(root_.Read("/sys/class/gpio/gpio7/value"), "1");
  // Only 1 drives the line high; another value such as 2 is written as "0".
  EXPECT_TRUE(g.GpioSet(2));
  EXPECT_EQ(root_.Read("/sys/class/gpio/gpio7/value"), "0");
  EXPECT_FALSE(g.GpioEdgeDetectionConfig(4));
  // The initial text, still with its line end, shows that the refused edge 4 was not written.
  EXPECT_EQ(root_.Read("/sys/class/gpio/gpio7/edge"), "none\n");
  EXPECT_TRUE(g.GpioEdgeDetectionConfig(3));
  EXPECT_EQ(root_.Read("/sys/class/gpio/gpio7/edge"), "both");
  EXPECT_EQ(g.Edge(), 3);

  // The value is accepted with and without the line end the kernel appends.
  struct {
    const char* text;
    int value;
  } const kValues[] = {{"1\n", 1}, {"0\n", 0}, {"0", 0}, {"1", 1}};
  for (const auto& c : kValues) {
    root_.Write("/sys/class/gpio/gpio7/value", c.text);
    int v = -1;
    EXPECT_TRUE(g.GpioGet(&v));
    EXPECT_EQ(v, c.value) << c.text;
  }
  root_.Write("/sys/class/gpio/gpio7/value", "1\n");
  bool changed = true;
  int v = -1;
  // A wait that runs out is a success with `changed` false, and it still delivers the current
  // value.
  EXPECT_TRUE(g.GpioWaitOnChange(&changed, &v, 100));
  EXPECT_FALSE(changed);
  EXPECT_EQ(v, 1);
}

TEST_F(HwTest, GpioMissingLineFails) {
  GpioHwAccessor g(200);  // no such line on this board
  int v = 5;
  EXPECT_FALSE(g.GpioConfig(true));
  EXPECT_FALSE(g.GpioSet(1));
  EXPECT_FALSE(g.GpioGet(&v));
  EXPECT_EQ(v, 5);
  bool changed = true;
  EXPECT_FALSE(g.GpioWaitOnChange(&changed, &v, 10));
  // With the export file gone, the export itself has to fail as well.
  unlink(root_("/sys/class/gpio/export").c_str());
  EXPECT_FALSE(g.GpioExport());
}

// A value that cannot be read is a failed read, never a high line; a value
// the kernel refuses on write (here the write of /dev/full fails) is a
// failed set, never a success.
TEST_F(HwTest, GpioFailedReadsAndWritesAreFailures) {
  GpioHwAccessor g(9);
  const std::string line = "/sys/class/gpio/gpio9/";
  // Empty text, a letter, a number other than 0 or 1 and a blank must all be refused without
  // touching `v`.
  for (const char* text : {"", "x", "2\n", " \n"}) {
    root_.Write(line + "value", text);
    int v = 5;
    EXPECT_FALSE(g.GpioGet(&v)) << '"' << text << '"';
    EXPECT_EQ(v, 5) << '"' << text << '"';
  }
  // A value file that opens but cannot be read.
  fs::remove(root_(line + "value"));
  // A directory can be opened for reading, but read then fails with EISDIR, which separates a read
  // error from an open error.
  fs::create_directory(root_(line + "value"));
  int v = 5;
  bool changed = true;
  EXPECT_FALSE(g.GpioGet(&v));
  EXPECT_FALSE(g.GpioWaitOnChange(&changed, &v, 10));
  EXPECT_FALSE(changed);
  EXPECT_EQ(v, 5);

  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const char* file : {"value", "direction", "edge"}) {
    fs::remove_all(root_(line + file));
    // Opening /dev/full succeeds and each write to it fails with ENOSPC, so the failure must be
    // taken from the write.
    fs::create_symlink("/dev/full", root_(line + file));
  }
  EXPECT_FALSE(g.GpioSet(1));
  EXPECT_FALSE(g.GpioSet(0));
  EXPECT_FALSE(g.GpioConfig(false));
  EXPECT_FALSE(g.GpioEdgeDetectionConfig(1));
  EXPECT_EQ(g.Edge(), 0);  // only a stored edge counts

  const std::string led = "/sys/class/leds/pdu:green:status/";
  LedHwAccessor l("pdu:green:status", LedHwAccessor::kOff, 0, 0);
  fs::remove(root_(led + "delay_off"));
  // Only delay_off fails here; one failed attribute is enough to keep the old state.
  fs::create_symlink("/dev/full", root_(led + "delay_off"));
  EXPECT_FALSE(l.LedSetState(LedHwAccessor::kBlinking, 500, 1000));
  EXPECT_EQ(l.State(), LedHwAccessor::kOff);
}

TEST_F(HwTest, DummyGpioTouchesNothing) {
  const auto before = root_.Read("/sys/class/gpio/export");
  // 0x800000 + 5 is 8388613, the number in the directory name checked at the end. Numbers in this
  // range stand for lines without hardware.
  GpioHwAccessor g(0x800000 + 5);
  EXPECT_TRUE(g.GpioConfig(false));
  EXPECT_TRUE(g.GpioEdgeDetectionConfig(1));
  // The call succeeds, yet no edge is stored for a dummy line.
  EXPECT_EQ(g.Edge(), 0);
  EXPECT_TRUE(g.GpioSet(1));
  int v = 7;
  EXPECT_TRUE(g.GpioGet(&v));
  // A dummy line reads 0 even after it was set to 1.
  EXPECT_EQ(v, 0);
  bool changed = true;
  // Unlike a real line that stays quiet, a dummy line reports the wait as failed.
  EXPECT_FALSE(g.GpioWaitOnChange(&changed, &v, 10));
  EXPECT_EQ(root_.Read("/sys/class/gpio/export"), before);
  EXPECT_FALSE(fs::exists(root_("/sys/class/gpio/gpio8388613")));
}

TEST_F(HwTest, LedStates) {
  const std::string dir = "/sys/class/leds/pdu:green:status/";
  LedHwAccessor led("pdu:green:status", LedHwAccessor::kOn, 0, 0);
  EXPECT_EQ(root_.Read(dir + "trigger"), "none");
  // Switching on writes 100 as the brightness, after the trigger is set to "none".
  EXPECT_EQ(root_.Read(dir + "brightness"), "100");
  EXPECT_TRUE(led.LedSetState(LedHwAccessor::kBlinking, 500, 1000));
  EXPECT_EQ(root_.Read(dir + "trigger"), "timer");
  EXPECT_EQ(root_.Read(dir + "delay_on"), "500");
  EXPECT_EQ(root_.Read(dir + "delay_off"), "1000");
  EXPECT_EQ(led.State(), LedHwAccessor::kBlinking);
  EXPECT_TRUE(led.LedSetState(LedHwAccessor::kOff, 0, 0));
  EXPECT_EQ(root_.Read(dir + "brightness"), "0");
  // State 3 is not a known state; it is refused and kOff stays in force.
  EXPECT_FALSE(led.LedSetState(3, 0, 0));
  EXPECT_EQ(led.State(), LedHwAccessor::kOff);

  LedHwAccessor missing("pdu:red:none", LedHwAccessor::kOff, 0, 0);
  EXPECT_FALSE(missing.LedSetState(LedHwAccessor::kOn, 0, 0));
  EXPECT_FALSE(fs::exists(root_("/sys/class/leds/pdu:red:none")));

  // An LED name that is a number in the dummy range behaves like a dummy GPIO: the state is kept
  // and no file is made.
  LedHwAccessor dummy(std::to_string(0x800000 + 1), LedHwAccessor::kOn, 0, 0);
  EXPECT_EQ(dummy.State(), LedHwAccessor::kOn);
  EXPECT_TRUE(dummy.LedSetState(LedHwAccessor::kBlinking, 100, 200));
  EXPECT_FALSE(fs::exists(root_("/sys/class/leds/8388609")));
  LedHwAccessor bad("nonumber", LedHwAccessor::kOn, 0, 0);  // must not throw
  EXPECT_FALSE(bad.LedSetState(LedHwAccessor::kOn, 0, 0));
}

TEST_F(HwTest, MuxAndGpioChipLookup) {
  uint8_t buses[8];
  EXPECT_EQ(GetMuxChannelBuses(1, 0x72, buses, 8), 0);
  EXPECT_EQ(buses[0], 10);
  EXPECT_EQ(buses[7], 17);
  // A missing mux is no error for the return value; its slots are filled with 255 instead.
  EXPECT_EQ(GetMuxChannelBuses(1, 0x73, buses, 2), 0);
  EXPECT_EQ(buses[0], 255);
  fs::remove(root_("/sys/bus/i2c/devices/i2c-1/1-0072/channel-1"));
  // The link target does not end in an i2c bus name, so only this channel becomes 255 and its
  // neighbours keep their numbers.
  fs::create_directory_symlink("../../foo-3", root_("/sys/bus/i2c/devices/i2c-1/1-0072/channel-1"));
  GetMuxChannelBuses(1, 0x72, buses, 3);
  EXPECT_EQ(buses[0], 10);
  EXPECT_EQ(buses[1], 255);
  EXPECT_EQ(buses[2], 12);

  EXPECT_EQ(GetGpioChipBase(1, 0x22), 496);
  EXPECT_EQ(GetGpioChipBase(1, 0x23), -2);
  // Trailing junk makes the whole base unusable; 48 must not be taken from "48x".
  root_.Write("/sys/class/gpio/gpiochip480/base", "48x\n");
  EXPECT_EQ(GetGpioChipBase(1, 0x1a), -2);
}

TEST_F(HwTest, ModuleAndOutletTranslation) {
  AmbOutletModuleI2CAddresses mod{};
  // Module address 2 on bus 1 finds the mux at 0x72 and the expanders at 0x22 and 0x1a, then the
  // one at 0x3f through bus 17.
  TranslateOutletModuleI2CAddresses(1, 2, &mod);
  EXPECT_EQ(mod.meter_buses[1], 11);
  EXPECT_EQ(mod.output_base, 496);
  EXPECT_EQ(mod.input_base1, 480);
  EXPECT_EQ(mod.input_base2, 464);
  EXPECT_EQ(mod.led_base, 0x62);

  AmbOutletAddresses o{};
  // Each meter bus serves two outlets: outlet 3 is 1 * 2 + 1, hence mux channel 1 (bus 11) and
  // meter channel 1. Its on and off lines are the pair at 2 * 3 and 2 * 3 + 1 above the output
  // base.
  TranslateOutletAddresses(mod, 3, &o);
  EXPECT_EQ(o.meter_bus, 11);
  EXPECT_EQ(o.meter_channel, 1);
  EXPECT_EQ(o.on_gpio, 496 + 6);
  EXPECT_EQ(o.off_gpio, 496 + 7);
  EXPECT_EQ(o.input_gpio, 480 + 3);
  EXPECT_EQ(o.led_index, 4);
  // Outlet 9 uses the second input expander at 9 - 8 = 1 and meter bus 14, but has no switching
  // lines or LED: those end with outlet 7.
  TranslateOutletAddresses(mod, 9, &o);
  EXPECT_EQ(o.meter_bus, 14);
  EXPECT_EQ(o.input_gpio, 464 + 1);
  EXPECT_EQ(o.on_gpio, -1);
  EXPECT_EQ(o.off_gpio, -1);
  EXPECT_EQ(o.led_index, -1);
  // 16 / 2 is 8, past the last of the eight mux channels, so even the meter bus is absent.
  TranslateOutletAddresses(mod, 16, &o);
  EXPECT_EQ(o.meter_bus, 255);
  EXPECT_EQ(o.input_gpio, -1);

  // Nothing bound for module address 0 on bus 1 except what M=2 uses.
  AmbInletModuleI2CAddresses in{};
  TranslateInletModuleI2CAddresses(&in);
  EXPECT_EQ(in.meter_buses[0], 255);
  EXPECT_EQ(in.output_base, -1);
  EXPECT_EQ(in.input_base1, -1);
  EXPECT_EQ(in.input_base2, -1);
}

}  // namespace
