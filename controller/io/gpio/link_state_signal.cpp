/*
 * Reports a network interface's carrier as a presence state, taken from the first character of its
 * sysfs carrier file. The constructor builds the path and fills the sensor record; each read opens
 * the file again.
 */
#include "controller/io/gpio/link_state_signal.h"

#include <cstdio>

#include "common/amb_platform.h"
#include "controller/core/device/local_device.h"

namespace {
constexpr uint32_t kPollingMs = 3000;
// Both state bits: kAbsent 0x01 | kPresent 0x02.
constexpr SaHpiEventStateT kAssertMask = 0x0003;
}  // namespace

cAmbInterfaceStateSignal::cAmbInterfaceStateSignal(cAmbLocalDevice* owner, const std::string& interfaceName,
                                                   const std::string& sensorName, SaHpiSensorNumT number)
    : cAmbLocalSignal(owner),
      m_sensorName(sensorName),
      m_interfaceName(interfaceName),
      m_carrierFile("/sys/class/net/" + interfaceName + "/carrier") {
  Rdr.RdrType = SAHPI_SENSOR_RDR;
  if (owner != nullptr) Rdr.Entity = owner->RptEntry.ResourceEntity;
  SaHpiSensorRecT& rec = SensorRec();
  rec.Num = number;
  rec.Type = SAHPI_LAN;
  rec.Category = SAHPI_EC_PRESENCE;
  rec.Events = kAbsent | kPresent;
  rec.DataFormat.IsSupported = SAHPI_FALSE;
  rec.ThresholdDefn.IsAccessible = SAHPI_FALSE;
  SetName(m_sensorName);
  SetDefaultPollingInterval(kPollingMs);
  AssertEventMask = kAssertMask;
  DeassertEventMask = 0;
  Severities[0] = SAHPI_MINOR;
  Severities[1] = SAHPI_OK;
}

SaErrorT cAmbInterfaceStateSignal::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  // Absent is the starting point, so a missing interface or a carrier file that cannot be read
  // counts as no link, not as an error.
  SaHpiEventStateT s = kAbsent;
  if (FILE* f = fopen(amb::SysPath(m_carrierFile).c_str(), "re")) {
    if (fgetc(f) == '1') s = kPresent;
    fclose(f);
  }
  // There is no numeric reading; the answer is in `state` alone.
  if (reading != nullptr) reading->IsSupported = SAHPI_FALSE;
  if (state != nullptr) *state = s;
  return SA_OK;
}

void cAmbInterfaceStateSignal::Initialize() {
  cAmbLocalSignal::Initialize();
  // Set again after the base's Initialize, so that these masks are the ones left.
  AssertEventMask = kAssertMask;
  DeassertEventMask = 0;
}
