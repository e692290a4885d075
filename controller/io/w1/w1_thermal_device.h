// DS18B20 temperature chips (families 0x28 and 0x42) on a sensor module:
// one temperature sensor read from the kernel driver's "w1_slave" file.
#pragma once

#include <mutex>

#include "controller/io/w1/w1_device.h"

class cAmbW1ThermalDevice : public cAmbW1Device {
 public:
  cAmbW1ThermalDevice(cAmbW1Subsystem* subsystem, const AmbW1RomId& romId, int master);

  // Thousandths of a degree Celsius. True only for a reading whose CRC line
  // the driver marked "YES".
  bool ReadValue(int* milliCelsius);
  bool SetResolution(int bits);

  std::recursive_mutex m_DeviceMutex;
};

class cAmbW1ThermalDeviceDS18B20 : public cAmbW1ThermalDevice {
 public:
  using cAmbW1ThermalDevice::cAmbW1ThermalDevice;
};

class cAmbW1ThermalSignal : public cAmbW1Signal {
 public:
  explicit cAmbW1ThermalSignal(cAmbW1ThermalDevice* device);

  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override {
    return ReadFreshCache(reading, state);
  }
  bool UpdateReading() override;

 private:
  cAmbW1ThermalDevice* m_Thermal;
};
