// I2C chips behind a DS28E17 1-Wire-to-I2C bridge. Each is a 1-Wire device
// without a 1-Wire slave of its own: it carries a pseudo ROM id (family 00,
// then the I2C bus and address) and talks to its chip through the kernel's
// I2C character device of the bridge's bus. The bridge shows their signals
// as its own through cAmbBridgedI2CDeviceSignal proxies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "controller/io/w1/w1_device.h"

class cAmbBridgedI2CDevice : public cAmbW1Device {
 public:
  cAmbBridgedI2CDevice(cAmbW1Subsystem* subsystem, const AmbW1RomId& pseudoRomId, int master, int bus, int address);

  // The chip answers a one-byte write of 0x00 followed by a one-byte read.
  virtual bool IsPresent();
  virtual std::string GetDeviceName() const { return std::string(); }

  // One combined transfer: the bytes written unchanged, then `readCount`
  // bytes read. False for a negative count, without touching the bus.
  bool I2CReadWrite(const uint8_t* write, int writeCount, uint8_t* read, int readCount);

  // 00, bus, address, then zeros.
  static AmbW1RomId PseudoRomId(int bus, int address);

  int m_Bus;
  int m_Address;
};

class cAmbBridgedI2CDeviceSignal : public cAmbW1Signal {
 public:
  cAmbBridgedI2CDeviceSignal(cAmbBridgedI2CDevice* device, std::shared_ptr<cAmbW1Signal> inner, int number);

  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;
  void Initialize() override;
  bool UpdateReading() override { return m_Inner->UpdateReading(); }

  const std::shared_ptr<cAmbW1Signal>& Inner() const { return m_Inner; }

 private:
  int m_Number;
  std::shared_ptr<cAmbW1Signal> m_Inner;
};
