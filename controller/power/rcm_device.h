// A residual-current monitor as one resource of the inlet/outlet subsystem
// (4010, 4011): its controller's SMBus registers (word 0: residual current,
// byte 4: error pin) and its FRU EEPROM.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "controller/core/device/local_device.h"
#include "controller/core/inventory/idr_inventory.h"

class cAmbLocalSubsystem;

class cAmbRcmDevice : public cAmbLocalDevice {
 public:
  cAmbRcmDevice(cAmbLocalSubsystem* subsystem, int index, int bus, int address);
  ~cAmbRcmDevice() override;

  bool SmbGetByte(uint8_t reg, uint8_t* value);
  bool SmbGetWord(uint8_t reg, uint16_t* value);

  std::atomic<bool> Fault{false};

 private:
  int m_index;
  int m_bus;
  int m_address;
  std::mutex m_smbus;
  cHpiIdrEepromProvider m_eeprom;
};
