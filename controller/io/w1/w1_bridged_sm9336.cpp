/*
 * Reads pressure and temperature from one chip in one transfer and serves them as two threshold
 * sensors. Either sensor's UpdateReading calls ReadValue, which uses the bus or the values kept
 * from the last good read, and stores its own half in its signal cache. GetSensorReading then
 * answers from that cache alone, so a sensor shows no value until an update has succeeded.
 */
#include "controller/io/w1/w1_bridged_sm9336.h"

#include <time.h>

#include "common/eal_log.h"
#include "common/eal_run.h"

namespace {

constexpr uint8_t kDataRegister = 0x2E;
constexpr int kDataBytes = 6;
constexpr uint32_t kPollingMs = 5000;
constexpr SaHpiSensorTypeT kOtherUnitsBased = 0x0B;

// CLOCK_MONOTONIC does not jump when the system time is set, so the age of the kept values stays
// meaningful.
int64_t MonotonicNow() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

cAmbBridgedSM9336::cAmbBridgedSM9336(cAmbW1Subsystem* subsystem, const AmbW1RomId& pseudoRomId, int master, int bus,
                                     int address)
    : cAmbBridgedI2CDevice(subsystem, pseudoRomId, master, bus, address) {
  AddSignal(std::make_shared<cAmbBridgedSM9336PressureSignal>(this));
  AddSignal(std::make_shared<cAmbBridgedSM9336TemperatureSignal>(this));
}

bool cAmbBridgedSM9336::ReadValue(double* pressure, double* temperature) {
  // Held across the transfer, so the other sensor, calling meanwhile, waits and then finds the new
  // values already kept.
  std::lock_guard<std::mutex> lock(m_ReadMutex);
  if (m_LastReadNs != 0 && MonotonicNow() - m_LastReadNs <= kCacheNs) {
    *pressure = m_Pressure;
    *temperature = m_Temperature;
    eal_log(EAL_ZONE_INFO, "cAmbBridgedSM9336::ReadValue: returned cached values\n");
    return true;
  }
  const uint8_t reg = kDataRegister;
  uint8_t buf[kDataBytes] = {};
  // A failed transfer leaves the kept values and their time unchanged, so the next call tries the
  // bus again.
  if (!I2CReadWrite(&reg, 1, buf, kDataBytes)) {
    eal_log(EAL_ZONE_ERROR, "cAmbBridgedSM9336::ReadValue: I2CReadWrite failed\n");
    return false;
  }
  eal_log(EAL_ZONE_INFO, "cAmbBridgedSM9336::ReadValue: I2CReadWrite, buf:%s\n", eal_hex_string(buf, kDataBytes));
  // Low byte first: buf[0] = 0x34 and buf[1] = 0x12 give 0x1234.
  m_Temperature = ConvertTemperature(static_cast<uint16_t>(buf[0] | buf[1] << 8));
  m_Pressure = ConvertPressure(static_cast<uint16_t>(buf[2] | buf[3] << 8));
  m_LastReadNs = MonotonicNow();
  *pressure = m_Pressure;
  *temperature = m_Temperature;
  return true;
}

double cAmbBridgedSM9336::ConvertPressure(uint16_t raw) {
  // 10 % of full scale is -250 Pa, 90 % is +250 Pa.
  const double pfs = raw * 100.0 / 65535.0;
  // The 500 Pa span covers 80 % of full scale, and 62.5 Pa is the 10 % below it. Raw 0 gives
  // -312.5 and raw 65535 gives 625 - 312.5 = 312.5, the limits set in the pressure record.
  const double pa = pfs * 500.0 / 80.0 - 250.0 - 62.5;
  eal_log(EAL_ZONE_INFO, "cAmbBridgedSM9336::ConvertPressure: raw_val=%d, pfs=%.2f%%, ret=%.2f Pa\n", raw, pfs, pa);
  return pa;
}

double cAmbBridgedSM9336::ConvertTemperature(uint16_t raw) {
  // Raw 15887 gives 0 degrees, raw 0 about -40 and raw 65535 about 125, the range set in the
  // temperature record.
  const double celsius = (raw - 32768.0 + 16881.0) / 397.18;
  eal_log(EAL_ZONE_INFO, "cAmbBridgedSM9336::ConvertTemperature: raw_val=%d, ret=%.2fC\n", raw, celsius);
  return celsius;
}

cAmbBridgedSM9336PressureSignal::cAmbBridgedSM9336PressureSignal(cAmbBridgedSM9336* device)
    : cAmbW1Signal(device, SAHPI_SENSOR_RDR, "Pressure"), m_Chip(device) {
  AmbW1ThresholdRecord(*this, kOtherUnitsBased, SAHPI_SU_KPA, -312.5, 312.5, kPollingMs);
  UpdateThresholds();
  // Shown in pascals, the unit the value is computed in.
  Extended.Field3 = -3;
}

bool cAmbBridgedSM9336PressureSignal::UpdateReading() {
  double pressure = 0, temperature = 0;
  if (!m_Chip->ReadValue(&pressure, &temperature)) return false;
  StoreReading(pressure);
  return true;
}

cAmbBridgedSM9336TemperatureSignal::cAmbBridgedSM9336TemperatureSignal(cAmbBridgedSM9336* device)
    : cAmbW1Signal(device, SAHPI_SENSOR_RDR, "Temperature"), m_Chip(device) {
  AmbW1ThresholdRecord(*this, SAHPI_TEMPERATURE, SAHPI_SU_DEGREES_C, -40.0, 125.0, kPollingMs);
  UpdateThresholds();
}

bool cAmbBridgedSM9336TemperatureSignal::UpdateReading() {
  double pressure = 0, temperature = 0;
  if (!m_Chip->ReadValue(&pressure, &temperature)) return false;
  StoreReading(temperature);
  return true;
}
