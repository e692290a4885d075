// The DS28E17 1-Wire-to-I2C bridge (family 0x19) on a sensor module. The
// kernel's driver publishes the bridge as an I2C adapter, an "i2c-N" entry
// in the bridge's 1-Wire directory. The bridge probes the I2C chips it knows
// on bus N once, keeps those that answer and shows their signals as its own
// (numbered 1, 2, ... across the chips), which the module shows in turn.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "controller/io/w1/w1_bridged_i2c_device.h"

class cAmbW1DS28E17Device : public cAmbW1Device {
 public:
  cAmbW1DS28E17Device(cAmbW1Subsystem* subsystem, const AmbW1RomId& romId, int master);
  ~cAmbW1DS28E17Device() override;

  // N of the first "i2c-N" entry, or -1.
  int TakeI2CBusNumber();
  void AddKnownDevices();

  std::recursive_mutex m_DeviceMutex;
  int m_Bus = -1;
  std::vector<std::shared_ptr<cAmbBridgedI2CDevice>> m_Bridged;
};
