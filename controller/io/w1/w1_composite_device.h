// A 1-Wire sensor module: an EEPROM chip (family 0x2D) holding the module's
// FRU inventory and an identification record that lists the module's other
// chips. The module is one resource; its member chips are devices of their
// own only inside it, and their signals appear on the module through
// proxies numbered 1, 2, 3 ... across all members.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controller/core/inventory/idr_inventory.h"
#include "controller/io/w1/w1_device.h"
#include "controller/power/onewire_composite_id.h"

// The inventory data source over one chip file, read and written under the
// subsystem's file-access lock.
class cHpiIdrW1FileProvider : public cHpiIdrProvider {
 public:
  explicit cHpiIdrW1FileProvider(std::recursive_mutex* fileMutex) : m_FileMutex(fileMutex) {}
  ~cHpiIdrW1FileProvider() override;
  cHpiIdrW1FileProvider(const cHpiIdrW1FileProvider&) = delete;
  cHpiIdrW1FileProvider& operator=(const cHpiIdrW1FileProvider&) = delete;

  // Read-write, else read-only. False when neither opens.
  bool Open(const std::string& path);
  int32_t GetSize() override;
  int32_t Read(uint8_t* buffer, uint32_t offset, uint32_t length) override;
  int32_t Write(const uint8_t* buffer, uint32_t offset, uint32_t length) override;

 private:
  std::string m_Path;
  int m_Fd = -1;
  std::recursive_mutex* m_FileMutex;
};

class cAmbW1CompositeDevice : public cAmbW1Device {
 public:
  cAmbW1CompositeDevice(cAmbW1Subsystem* subsystem, const AmbW1RomId& romId, int master);
  ~cAmbW1CompositeDevice() override;

  const std::string& SerialNumber() const { return m_SerialNumber; }
  const std::string& ProductName() const { return m_ProductName; }
  // "S" + the serial number less its last two characters; empty when the
  // serial number has two characters or fewer.
  std::string ModuleKey() const;

  std::recursive_mutex m_DeviceMutex;
  Amb1WireCompositeDeviceIdentificationData m_Identification;
  std::vector<std::shared_ptr<cAmbW1Device>> m_Members;
  int m_ThermalMembers = 0;
  int m_PinCounter = 0;

 private:
  std::shared_ptr<cAmbW1Device> CreateMember(const AmbW1RomId& id);
  void ReadProductInfo(cHpiIdrFruInfo& inventory);

  std::string m_SerialNumber;
  std::string m_ProductName;
};

class cAmbW1CompositeDeviceSignal : public cAmbW1Signal {
 public:
  cAmbW1CompositeDeviceSignal(cAmbW1CompositeDevice* module, std::shared_ptr<cAmbW1Signal> inner, uint32_t number);

  void SetPollingInterval(uint32_t ms) override;
  void SetDefaultPollingInterval(uint32_t ms) override;
  void SetEnable(bool enable) override;
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;
  SaErrorT GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) override;
  SaErrorT SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) override;
  void Initialize() override;
  bool UpdateReading() override { return m_Inner->UpdateReading(); }

  const std::shared_ptr<cAmbW1Signal>& Inner() const { return m_Inner; }

 private:
  uint32_t m_ProxyNumber;
  std::shared_ptr<cAmbW1Signal> m_Inner;
};
