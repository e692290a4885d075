/*
 * Turns the text of a chip's w1_slave file into a temperature for the signal's cache. The device
 * adds its one signal in the constructor; UpdateReading calls ReadValue and stores a result only
 * when the CRC verdict and the number were both found, so after a failed read it returns without
 * storing anything. ReadValue and SetResolution both run under m_DeviceMutex.
 */
#include "controller/io/w1/w1_thermal_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/eal_log.h"
#include "controller/io/w1/w1_subsystem.h"

namespace {

constexpr size_t kReadLimit = 100;
constexpr uint32_t kPollingMs = 5000;

// The driver writes the CRC verdict at the end of its first line; a reading
// behind a failed or missing verdict is not the chip's.
bool CrcConfirmed(const std::string& text) {
  // Without a newline find gives npos and substr takes the whole text, so a one-line text is
  // judged too.
  const std::string first = text.substr(0, text.find('\n'));
  return first.size() >= 3 && first.compare(first.size() - 3, 3, "YES") == 0;
}

}  // namespace

cAmbW1ThermalDevice::cAmbW1ThermalDevice(cAmbW1Subsystem* subsystem, const AmbW1RomId& romId, int master)
    : cAmbW1Device(subsystem, romId, master) {
  AddSignal(std::make_shared<cAmbW1ThermalSignal>(this));
}

bool cAmbW1ThermalDevice::ReadValue(int* milliCelsius) {
  std::lock_guard<std::recursive_mutex> device(m_DeviceMutex);
  std::string text;
  if (!ReadChipFile("w1_slave", "cAmbW1ThermalDevice::ReadValue", kReadLimit, &text)) return false;
  if (!CrcConfirmed(text)) return false;
  const size_t at = text.find("t=");
  if (at == std::string::npos) return false;
  int value = 0;
  // "t=23125" gives 23125 and "t=-1250" gives -1250; text without a number after the equals sign
  // fails and leaves the output unset.
  if (sscanf(text.c_str() + at, "t=%d", &value) != 1) return false;
  *milliCelsius = value;
  return true;
}

bool cAmbW1ThermalDevice::SetResolution(int bits) {
  std::lock_guard<std::recursive_mutex> device(m_DeviceMutex);
  const std::string path = GetSysfsPath() + "/resolution";
  // Taken after the device lock; the opposite order in another path could deadlock.
  std::lock_guard<std::recursive_mutex> files(m_Subsystem->FileAccessMutex());
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    eal_log(EAL_ZONE_ERROR, "cAmbW1ThermalDevice::SetResolution: failed to open %s, error=%d\n", path.c_str(), errno);
    return false;
  }
  char text[16];
  const int length = snprintf(text, sizeof text, "%d", bits);
  if (write(fd, text, static_cast<size_t>(length)) < 1) {
    eal_log(EAL_ZONE_ERROR, "cAmbW1ThermalDevice::SetResolution: failed to write data, error=%d\n", errno);
    close(fd);
    return false;
  }
  close(fd);
  return true;
}

cAmbW1ThermalSignal::cAmbW1ThermalSignal(cAmbW1ThermalDevice* device)
    : cAmbW1Signal(device, SAHPI_SENSOR_RDR, "Temperature"), m_Thermal(device) {
  AmbW1ThresholdRecord(*this, SAHPI_TEMPERATURE, SAHPI_SU_DEGREES_C, -128.0, 128.0, kPollingMs);
  UpdateThresholds();
}

bool cAmbW1ThermalSignal::UpdateReading() {
  int milli = 0;
  if (!m_Thermal->ReadValue(&milli)) return false;
  // 23125 thousandths become 23.125 degrees.
  StoreReading(milli * 0.001);
  return true;
}
