// The controller board as one HPI resource, "MCB": the buzzer, the board's
// supply and temperature, the reboot reason, the supply and I2C fault
// supervision and the LAN link, and the board's FRU inventory.
#pragma once

#include <memory>
#include <string>

#include "controller/core/device/local_device.h"
#include "controller/core/inventory/idr_inventory.h"

class cAmbGpioSubsystem;
class cAmbLocalSubsystem;
class cAmbMcbI2CFaultManager;
class cAmbRebootReasonSignal;

// The board FRU EEPROM (bus 3, address 0x57, from offset 0), one per process.
cHpiIdrEepromProvider& AmbBoardFruProvider();

class cAmbBuzzerDevice : public cAmbLocalDevice {
 public:
  explicit cAmbBuzzerDevice(cAmbLocalSubsystem* owner);
  ~cAmbBuzzerDevice() override;

  // Writes `value` in decimal, without newline. True when the file could be
  // opened (even if the write then failed: *error gets its errno, else 0);
  // false, logged, when it could not.
  static bool WriteToSysFile(const std::string& path, int value, int* error = nullptr);

  // Stops the threads of the I2C fault managers (no-op when there are none).
  void StopFaultManagers();

  std::shared_ptr<cAmbMcbI2CFaultManager> m_i2c1Manager;
  std::shared_ptr<cAmbMcbI2CFaultManager> m_i2c2Manager;
  std::shared_ptr<cAmbRebootReasonSignal> m_rebootReason;

 private:
  bool SetUpBuzzer();
  void AddSignals();
  void BuildInventory();
};
