// The SM9336 differential-pressure sensor (I2C 0x6C behind a DS28E17
// bridge): one six-byte read from register 0x2E gives the temperature and
// the pressure counts (16 bits each, low byte first, then two status bytes),
// presented as the threshold sensors "Pressure" (Pa) and "Temperature"
// (degrees C). A read within 500 ms of the last good one is served from it,
// so the two sensors of one pass cost one transfer.
#pragma once

#include <cstdint>
#include <mutex>

#include "controller/io/w1/w1_bridged_i2c_device.h"

class cAmbBridgedSM9336 : public cAmbBridgedI2CDevice {
 public:
  static constexpr int kAddress = 0x6C;
  static constexpr int64_t kCacheNs = 500000000;

  cAmbBridgedSM9336(cAmbW1Subsystem* subsystem, const AmbW1RomId& pseudoRomId, int master, int bus, int address);

  std::string GetDeviceName() const override { return "Bridged SM9336"; }

  bool ReadValue(double* pressure, double* temperature);
  static double ConvertPressure(uint16_t raw);
  static double ConvertTemperature(uint16_t raw);

  // Monotonic ns of the last good read; 0: never.
  int64_t m_LastReadNs = 0;
  double m_Pressure = 0;
  double m_Temperature = 0;

 private:
  std::mutex m_ReadMutex;
};

class cAmbBridgedSM9336PressureSignal : public cAmbW1Signal {
 public:
  explicit cAmbBridgedSM9336PressureSignal(cAmbBridgedSM9336* device);
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override {
    return ReadFreshCache(reading, state);
  }
  bool UpdateReading() override;

 private:
  cAmbBridgedSM9336* m_Chip;
};

class cAmbBridgedSM9336TemperatureSignal : public cAmbW1Signal {
 public:
  explicit cAmbBridgedSM9336TemperatureSignal(cAmbBridgedSM9336* device);
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override {
    return ReadFreshCache(reading, state);
  }
  bool UpdateReading() override;

 private:
  cAmbBridgedSM9336* m_Chip;
};
