// The Modbus device subsystem: serial (RS-485) and Modbus-TCP interfaces and
// the devices found on them, presented as a local subsystem named "Modbus".
//
// What exists so far is what the controller's start-up and shutdown use: the
// driver table, Init with the interface settings and Terminate. Probing and
// polling of the buses come with the field-bus drivers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controller/config/config_resources.h"
#include "controller/core/device/local_subsystem.h"

class cAmbLocalDevice;

// Probes one interface and bus address for a device of one driver: the
// device, or nothing.
using AmbModbusProbeFunction = std::shared_ptr<cAmbLocalDevice> (*)(uint32_t interfaceIndex, uint8_t address);

struct cAmbModbusDriverRecord {
  std::string Name;
  AmbModbusProbeFunction Probe = nullptr;
  uint8_t NotProbedByAddress = 0;  // used only for stored resources that name it
};

class cAmbModbusSubsystem : public cAmbLocalSubsystem {
 public:
  static constexpr const char* kDefaultDevice = "/dev/ttymxc1:3";
  static constexpr uint32_t kDefaultPollingCycleMs = 3000;

  cAmbModbusSubsystem();
  ~cAmbModbusSubsystem() override;

  // Appends one record to the driver table (no check for a duplicate name).
  void RegisterDriver(const std::string& name, AmbModbusProbeFunction probe, uint8_t notProbedByAddress);
  const std::vector<cAmbModbusDriverRecord>& Drivers() const { return m_Drivers; }

  // Takes the device text ("path:count" as given on the command line), the
  // serial attributes of interfaces 1 to 3 (null: interface 1's are used)
  // and the stored device map. `asynchronous`: probe in a thread of its own.
  bool Init(const std::string& device, const char* attributes1, const char* attributes2,
            const char* attributes3, const cAmbModbusDeviceMapConfig& deviceMap, bool asynchronous);
  // Stops the subsystem's threads and terminates the local subsystem.
  void Terminate();

  uint32_t Initialized() const { return m_Initialized; }
  const std::string& Device() const { return m_Device; }
  // Serial attributes of interface 1 to 3 as handed to Init.
  const std::string& SerialAttributes(int interfaceIndex) const { return m_SerialAttributes[interfaceIndex - 1]; }

 private:
  std::vector<cAmbModbusDriverRecord> m_Drivers;
  std::string m_Device;
  std::string m_SerialAttributes[3];
  uint32_t m_PollingCycleMs = kDefaultPollingCycleMs;
  uint32_t m_Initialized = 0;
};

// The controller's one Modbus subsystem.
cAmbModbusSubsystem& AmbModbusSubsystem();
