/*
 * Turns a voltage read from a 1-Wire chip into a humidity sensor with thresholds. UpdateReading
 * parses the "vad" file through ReadValue, converts the number with HumidityOf and stores the
 * result in the cache that GetSensorReading serves. A failed read stores nothing.
 */
#include "controller/io/w1/w1_ds2438_device.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/eal_log.h"
#include "common/eal_string.h"

namespace {

constexpr size_t kReadLimit = 100;
constexpr uint32_t kPollingMs = 3000;

}  // namespace

cAmbW1DS2438Device::cAmbW1DS2438Device(cAmbW1Subsystem* subsystem, const AmbW1RomId& romId, int master)
    : cAmbW1Device(subsystem, romId, master) {
  eal_log(EAL_ZONE_INFO, "DS2438 device created, id=%s\n", GetIdText().c_str());
  AddSignal(std::make_shared<cAmbW1DS2438HumiditySensorSignal>(this));
}

bool cAmbW1DS2438Device::ReadValue(int* value, const char* name) {
  std::lock_guard<std::recursive_mutex> device(m_DeviceMutex);
  std::string text;
  if (!ReadChipFile(name, "cAmbW1DS2438Device::ReadValue", kReadLimit, &text)) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it, so an old ERANGE would reject a good
  // value.
  errno = 0;
  const long v = strtol(text.c_str(), &end, 10);
  // The int limits matter where long is wider than int. Text after the digits, such as a newline,
  // is accepted.
  if (end == text.c_str() || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
    eal_log(EAL_ZONE_ERROR, "cAmbW1DS2438Device::ReadValue: wrong value has been read %s\n",
            eal_printable(text).c_str());
    *value = 0;
    return false;
  }
  *value = static_cast<int>(v);
  return true;
}

cAmbW1DS2438HumiditySensorSignal::cAmbW1DS2438HumiditySensorSignal(cAmbW1DS2438Device* device)
    : cAmbW1Signal(device, SAHPI_SENSOR_RDR, "Humidity"), m_Chip(device) {
  AmbW1ThresholdRecord(*this, 0x100, SAHPI_SU_UNSPECIFIED, 0.0, 100.0, kPollingMs);
  SensorRec().DataFormat.Percentage = SAHPI_TRUE;
}

// A vad of 250 is 2.5 V, half of 5 V: 0.5 * 125 - 12.5 = 50 percent. Values below 50 or above 450
// would leave the range and are clamped.
double cAmbW1DS2438HumiditySensorSignal::HumidityOf(int vad) {
  const double humidity = ((vad * 0.01) / 5.0) * 125.0 - 12.5;
  if (humidity < 0.0) return 0.0;
  if (humidity > 100.0) return 100.0;
  return humidity;
}

bool cAmbW1DS2438HumiditySensorSignal::UpdateReading() {
  int vad = 0;
  if (!m_Chip->ReadValue(&vad, "vad")) return false;
  StoreReading(HumidityOf(vad));
  return true;
}
