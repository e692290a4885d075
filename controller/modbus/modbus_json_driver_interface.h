// What the Modbus subsystem needs of the driver of JSON-described devices.
// The driver itself lives in controller/modbus/json/, which builds on this
// folder; the program hands the subsystem one driver at start-up
// (cAmbModbusSubsystem::SetJsonDriver), as it registers the built-in drivers.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

class cAmbModbusDevice;

class cAmbModbusJsonDriverInterface {
 public:
  virtual ~cAmbModbusJsonDriverInterface() = default;
  // Where the next parse, probe and creation are aimed.
  virtual void SetProbeTarget(uint32_t interfaceIndex, uint8_t address, bool ascii) = 0;
  // Parses the description `fileName` (a path of the board, as
  // "/var/nvdata/config/dev.json"); true when it parsed without an error.
  virtual bool ParseFile(const std::string& fileName, std::list<std::string>& errors,
                         std::list<std::string>& warnings) = 0;
  // Non-zero when the device at the target answers its probe register.
  virtual int ProbeDevice() = 0;
  // The device of the last parse at the target.
  virtual std::shared_ptr<cAmbModbusDevice> CreateDevice() = 0;
};
