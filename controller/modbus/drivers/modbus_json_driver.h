// The driver of JSON-described Modbus devices: parses a description while
// it is aimed at one interface and slave address, answers the register
// reads of the description's expressions from that device, probes it and
// creates the device. One per Modbus subsystem; used only by the
// subsystem's named probe, under its device lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "controller/modbus/json/modbus_json_parser.h"
#include "controller/modbus/modbus_json_driver_interface.h"

class cAmbModbusSubsystem;

class cAmbModbusJsonDriver : public cAmbModbusJsonParser, public cAmbModbusJsonDriverInterface {
 public:
  // The directory descriptions are read from (a path of the board).
  static constexpr const char* kDescriptionDirectory = "/var/nvdata/config/";
  // Descriptions larger than this are refused unread.
  static constexpr long kMaxDescriptionBytes = 1 << 20;

  explicit cAmbModbusJsonDriver(cAmbModbusSubsystem* subsystem) : m_subsystem(subsystem) {}

  // Reads one register of the target; once the running parse has recorded
  // an error, nothing more reaches the bus. During a parse a time-out is
  // not retried.
  bool ReadModbusRegister(int32_t& value, int32_t registerId, bool isSigned) override;
  // Only files directly inside the description directory, opened without
  // following a symbolic link, and regular files only.
  bool ParseFile(const std::string& fileName, AmbJsonMessages& errors, AmbJsonMessages& warnings) override;

  void SetProbeTarget(uint32_t interfaceIndex, uint8_t address, bool ascii) override;
  int ProbeDevice() override;
  std::shared_ptr<cAmbModbusDevice> CreateDevice() override;

 private:
  cAmbModbusSubsystem* m_subsystem;
  uint32_t m_interface = 0;  // more than a byte: Modbus-TCP interfaces reach 263
  uint8_t m_address = 0;
  bool m_ascii = false;
  bool m_parsingForDevice = false;
  AmbJsonMessages* m_errors = nullptr;
};
