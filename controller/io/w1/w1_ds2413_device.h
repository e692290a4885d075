// DS2413 dual-channel switches (family 0x3A) on a sensor module. The kernel
// driver's "state" file holds the chip's PIO status byte (bit 2n: channel n
// level, bit 2n+1: its output latch, high nibble the complement of the low
// one) and "output" takes the latch byte (bit n: channel n). Unlike the
// DS2406 there is no change queue: an input shows the level of the last
// pass.
#pragma once

#include <cstdint>
#include <mutex>

#include "controller/io/w1/w1_device.h"

class cAmbW1DS2413Device : public cAmbW1Device {
 public:
  cAmbW1DS2413Device(cAmbW1Subsystem* subsystem, const AmbW1RomId& romId, int master);
  cAmbW1DS2413Device(cAmbW1Subsystem* subsystem, const AmbW1RomId& romId, int master, uint32_t direction,
                     int* pinCounter);

  // False when the file cannot be read or the byte is not a valid status.
  bool ReadState(uint8_t* byte);
  bool SetData(uint8_t byte);

  std::recursive_mutex m_DeviceMutex;
};

class cAmbW1DS2413SensorSignal : public cAmbW1Signal {
 public:
  cAmbW1DS2413SensorSignal(cAmbW1DS2413Device* device, int channel, int pin);

  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;
  void Initialize() override;
  bool UpdateReading() override;

 private:
  cAmbW1DS2413Device* m_Chip;
  int m_Channel;
  uint8_t m_StateByte = 0;
};

class cAmbW1DS2413CtrlSignal : public cAmbW1Signal {
 public:
  cAmbW1DS2413CtrlSignal(cAmbW1DS2413Device* device, int channel, int pin);

  SaErrorT GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) override;
  SaErrorT SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) override;

 private:
  cAmbW1DS2413Device* m_Chip;
  int m_Channel;
};
