/*
 * Loads a Modbus device description from the configuration directory, checks by a register read
 * that the device answers, and creates the device object. SetProbeTarget comes first, since the
 * interface, address and mode it stores are used by the reads during the parse, by the probe and
 * by the new device. ParseFile vets the path, loads the text with ReadDescription and passes it to
 * ParseStream, whose register reads arrive at ReadModbusRegister. ProbeDevice uses the probe
 * register of the parsed model, so it belongs after the parse.
 */
#include "controller/modbus/json/modbus_json_driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "controller/modbus/json/modbus_device_json.h"
#include "controller/modbus/modbus_signal.h"
#include "controller/modbus/modbus_subsystem.h"

namespace {

// Closes a descriptor at the end of its scope.
struct ScopedFd {
  // -1 means that nothing is open, so a failed open leaves nothing to close.
  int fd = -1;
  ~ScopedFd() {
    if (fd >= 0) close(fd);
  }
};

// The contents of `name` inside `directory` (both of the board), opened
// without following a link; false with the reason in `error`.
bool ReadDescription(const std::string& directory, const std::string& name, std::string& text, std::string& error) {
  // The directory is opened first and the file relative to it, so the lookup of the name stays in
  // this directory even if its path is renamed meanwhile.
  ScopedFd dir{open(amb::SysPath(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) {
    error = strerror(errno);
    return false;
  }
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the type check below then
  // refuses it. O_NOFOLLOW makes a link fail with ELOOP.
  ScopedFd file{openat(dir.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) {
    error = errno == ELOOP ? "a symbolic link" : strerror(errno);
    return false;
  }
  struct stat st {};
  // Asks the open descriptor, not the path, so the file checked is the file read.
  if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return false;
  }
  if (st.st_size > cAmbModbusJsonDriver::kMaxDescriptionBytes) {
    error = "too large";
    return false;
  }
  text.clear();
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = strerror(errno);
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    // Repeats the size limit because the file can grow after fstat.
    if (text.size() > static_cast<size_t>(cAmbModbusJsonDriver::kMaxDescriptionBytes)) {
      error = "too large";
      return false;
    }
  }
  return true;
}

}  // namespace

void cAmbModbusJsonDriver::SetProbeTarget(uint32_t interfaceIndex, uint8_t address, bool ascii) {
  m_interface = interfaceIndex;
  m_address = address;
  m_ascii = ascii;
}

// Reads one register from the probe target. While a description is being parsed, a recorded error
// makes further reads fail without bus traffic, and reads go out with kNoRetry; a read outside the
// parse ignores the error list.
bool cAmbModbusJsonDriver::ReadModbusRegister(int32_t& value, int32_t registerId, bool isSigned) {
  if (m_parsingForDevice && m_errors != nullptr && !m_errors->empty()) return false;
  if (m_subsystem == nullptr) return false;
  uint16_t buffer[2] = {};
  int32_t count = 0;
  // ASCII mode travels in the address argument, as an offset added to the device address.
  const int32_t address = m_address + (m_ascii ? cAmbModbusSubsystem::kAsciiSelector : 0);
  if (!m_subsystem->ReadRegisters(m_interface, address, registerId, 1, buffer, &count,
                                  m_parsingForDevice ? cAmbModbusSubsystem::kNoRetry : 0) ||
      count < 1) {
    return false;
  }
  // Coils and discrete inputs come back as one byte each.
  const bool bit = (static_cast<uint32_t>(registerId) & kAmbModbusTableMask) >= AMB_MODBUS_BIT;
  // The bit's value is in the first byte of the buffer, so it is fetched as a byte; as a 16-bit
  // word it would depend on the host's byte order.
  const uint16_t raw = bit ? reinterpret_cast<const uint8_t*>(buffer)[0] : buffer[0];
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
  // The directory part keeps its trailing slash and must equal kDescriptionDirectory exactly, so
  // subdirectories are refused too. A NUL is refused because c_str() would end the name there, and
  // a file other than the one named would be opened.
  if (directory != kDescriptionDirectory || base.empty() || base == "." || base == ".." ||
      base.find('\0') != std::string::npos) {
    errors.push_back("Cannot open file " + name + ": not a description of the configuration directory");
    return false;
  }
  if (!ReadDescription(directory, base, text, reason)) {
    errors.push_back("Cannot open file " + name + ": " + reason);
    return false;
  }
  // This state is set around ParseStream alone: it turns on the parse rules of ReadModbusRegister,
  // and m_errors must not outlast the caller's list.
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
  // -1 means that the description names no probe register; the device then counts as present
  // without a read.
  if (id == -1) return 1;
  int32_t value = 0;
  return ReadModbusRegister(value, id, false) ? 1 : 0;
}

std::shared_ptr<cAmbModbusDevice> cAmbModbusJsonDriver::CreateDevice() {
  eal_log(EAL_ZONE_INFO, "cAmbModbusJsonDriver::CreateDevice called\n");
  // The device receives this driver by reference along with the probe target, so it works on the
  // same interface, address and mode.
  return std::make_shared<cAmbModbusDeviceJson>(m_subsystem, *this, m_interface, m_address, m_ascii);
}
