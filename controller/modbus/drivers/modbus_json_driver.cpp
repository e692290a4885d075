/*
 * Turns a JSON description into a device on one bus address. The target has to be set first,
 * because expressions in the description may read registers while it is parsed; probing and
 * creation then use that same target and the parsed resource. The parsing flag and the error list
 * pointer are set just for the length of a parse, and they change how register reads behave.
 */
#include "controller/modbus/drivers/modbus_json_driver.h"

#include <sstream>

#include "common/eal_log.h"
#include "controller/modbus/drivers/modbus_device_json.h"
#include "controller/modbus/modbus_config_file.h"
#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/modbus_subsystem.h"

void cAmbModbusJsonDriver::SetProbeTarget(uint32_t interfaceIndex, uint8_t address, bool ascii) {
  m_interface = interfaceIndex;
  m_address = address;
  m_ascii = ascii;
}

bool cAmbModbusJsonDriver::ReadModbusRegister(int32_t& value, int32_t registerId, bool isSigned) {
  if (m_parsingForDevice && m_errors != nullptr && !m_errors->empty()) return false;
  if (m_subsystem == nullptr) return false;
  uint16_t buffer[2] = {};
  int32_t count = 0;
  const int32_t address = m_address + (m_ascii ? cAmbModbusSubsystem::kAsciiSelector : 0);
  // A reply without data counts as a failure too, so value is written only when a register really
  // arrived.
  if (!m_subsystem->ReadRegisters(m_interface, address, registerId, 1, buffer, &count,
                                  m_parsingForDevice ? cAmbModbusSubsystem::kNoRetry : 0) ||
      count < 1) {
    return false;
  }
  // Coils and discrete inputs come back as one byte each.
  const bool bit = (static_cast<uint32_t>(registerId) & kAmbModbusTableMask) >= AMB_MODBUS_BIT;
  // A single coil fills just the first byte of the buffer, so the whole word is not used.
  const uint16_t raw = bit ? reinterpret_cast<const uint8_t*>(buffer)[0] : buffer[0];
  // The raw value 0xFFF6 gives -10 when signed and 65526 when not.
  value = isSigned ? static_cast<int16_t>(raw) : static_cast<int32_t>(raw);
  return true;
}

bool cAmbModbusJsonDriver::ParseFile(const std::string& fileName, AmbJsonMessages& errors,
                                     AmbJsonMessages& warnings) {
  const std::string name(fileName);
  const size_t slash = name.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  std::string text, reason;
  // The directory must match exactly, so a bare file name or a path into a subdirectory is refused
  // before anything is opened.
  if (directory != kDescriptionDirectory || base.empty() || base == "." || base == ".." ||
      base.find('\0') != std::string::npos) {
    errors.push_back("Cannot open file " + name + ": not a description of the configuration directory");
    return false;
  }
  if (AmbModbusReadConfigFile(directory, base, kMaxDescriptionBytes, text, reason) != 0) {
    errors.push_back("Cannot open file " + name + ": " + reason);
    return false;
  }
  m_parsingForDevice = true;
  m_errors = &errors;
  std::istringstream in(text);
  const bool ok = ParseStream(name, in, errors, warnings);
  m_parsingForDevice = false;
  m_errors = nullptr;
  return ok;
}

int cAmbModbusJsonDriver::ProbeDevice() {
  const int32_t id = Resource().ProbeRegister;
  eal_log(EAL_ZONE_INFO, "cAmbModbusJsonDriver::ProbeDevice: probe register=%d (%x)\n", id, static_cast<unsigned>(id));
  // With -1 there is no register to try, and the device counts as present without a bus read.
  if (id == -1) return 1;
  int32_t value = 0;
  return ReadModbusRegister(value, id, false) ? 1 : 0;
}

std::shared_ptr<cAmbModbusDevice> cAmbModbusJsonDriver::CreateDevice() {
  eal_log(EAL_ZONE_INFO, "cAmbModbusJsonDriver::CreateDevice called\n");
  return std::make_shared<cAmbModbusDeviceJson>(m_subsystem, *this, m_interface, m_address, m_ascii);
}
