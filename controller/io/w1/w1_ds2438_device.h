// DS2438 chips (family 0x26) on a sensor module: the voltage of an analogue
// humidity sensor on the chip's VAD input, read from the driver's "vad" file
// and presented as relative humidity.
#pragma once

#include <mutex>

#include "controller/io/w1/w1_device.h"

class cAmbW1DS2438Device : public cAmbW1Device {
 public:
  cAmbW1DS2438Device(cAmbW1Subsystem* subsystem, const AmbW1RomId& romId, int master);

  // One decimal int from the chip's file `name`.
  bool ReadValue(int* value, const char* name);

  std::recursive_mutex m_DeviceMutex;
};

class cAmbW1DS2438HumiditySensorSignal : public cAmbW1Signal {
 public:
  explicit cAmbW1DS2438HumiditySensorSignal(cAmbW1DS2438Device* device);

  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override {
    return ReadFreshCache(reading, state);
  }
  bool UpdateReading() override;

  // Percent relative humidity of a VAD reading in hundredths of a volt.
  static double HumidityOf(int vad);

 private:
  cAmbW1DS2438Device* m_Chip;
};
