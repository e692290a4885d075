// LED accessor (Linux LED class under "/sys/class/leds") and the look-up of
// what an inlet or outlet module's I2C multiplexer and GPIO expanders became
// once their kernel drivers were bound (bus numbers of the multiplexer
// channels, base GPIO numbers of the expanders). Paths go through the
// platform root.
#pragma once

#include <cstdint>
#include <string>

class LedHwAccessor {
 public:
  static constexpr int kDummyBase = 0x800000;
  enum { kOff = 0, kOn = 1, kBlinking = 2 };

  // `name`: the LED class name (contains ':'), or the decimal form of a
  // number from 0x800000 up for an LED without hardware.
  LedHwAccessor(const std::string& name, int state, int on_ms, int off_ms);
  virtual ~LedHwAccessor() = default;

  bool LedSetState(int state, int on_ms, int off_ms);

  int State() const { return state_; }
  int OnTime() const { return on_time_; }
  int OffTime() const { return off_time_; }
  const std::string& Name() const { return name_; }

 private:
  int state_ = 0;
  std::string name_;
  int on_time_ = 0;
  int off_time_ = 0;
  std::string directory_;
  std::string trigger_path_;
  std::string brightness_path_;
  std::string on_time_path_;
  std::string off_time_path_;
};

struct AmbOutletModuleI2CAddresses {
  uint8_t meter_buses[8];
  int output_base;
  int input_base1;
  int input_base2;
  int led_base;
};

struct AmbInletModuleI2CAddresses {
  uint8_t meter_buses[3];
  int output_base;
  int input_base1;
  int input_base2;
};

struct AmbOutletAddresses {
  uint8_t meter_bus;
  uint8_t meter_channel;
  int on_gpio;
  int off_gpio;
  int input_gpio;
  int led_base;
  int led_index;
};

// Bus numbers of the channels 0..count-1 of the multiplexer at bus:address;
// 255 for a channel that cannot be found. Returns 0.
int GetMuxChannelBuses(unsigned bus, unsigned address, uint8_t* buses, unsigned count);
// Base GPIO number of the GPIO chip the kernel made for the I2C device at
// bus:address, or -2.
int GetGpioChipBase(unsigned bus, unsigned address);

void TranslateOutletModuleI2CAddresses(int bus, int module_address, AmbOutletModuleI2CAddresses* out);
void TranslateInletModuleI2CAddresses(int bus, int module_address, AmbInletModuleI2CAddresses* out);
void TranslateInletModuleI2CAddresses(AmbInletModuleI2CAddresses* out);
void TranslateOutletAddresses(const AmbOutletModuleI2CAddresses& module, int outlet, AmbOutletAddresses* out);
