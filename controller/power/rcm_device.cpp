/*
 * Presents a residual-current monitor as an HPI resource with a current sensor, a fault sensor, an
 * error-pin control and, if its EEPROM answers, an inventory. Reading the current sensor fetches a
 * word over SMBus and also sets the device's Fault flag. The fault sensor does no bus access and
 * only reports that flag, so it is as fresh as the last current reading. Register access goes
 * through two device methods that hold one mutex for the whole open, read and close.
 */
#include "controller/power/rcm_device.h"

#include <libintl.h>

#include <algorithm>
#include <cerrno>

#include "common/eal_log.h"
#include "common/reading_value.h"
#include "controller/core/device/local_signal.h"
#include "controller/core/hw/eeprom_24lc256.h"
#include "controller/core/hw/hw_smbus.h"
#include "controller/power/power_sensor_record.h"

namespace {

// Residual current in milliamperes. Its reading also decides the shared Fault flag, so the fault
// sensor depends on this one being polled.
class cAmbRcmPwmSignal : public cAmbLocalSignal {
 public:
  explicit cAmbRcmPwmSignal(cAmbRcmDevice* device) : cAmbLocalSignal(device), m_rcm(device) {
    Rdr.RdrType = SAHPI_SENSOR_RDR;
    Rdr.Entity = device->RptEntry.ResourceEntity;
    SaHpiSensorRecT& rec = SensorRec();
    rec.Type = SAHPI_CURRENT;
    rec.Category = SAHPI_EC_THRESHOLD;
    // Only the three upper threshold states can raise events, matching the thresholds set in
    // SetDefaultThresholds.
    rec.Events = 0x38;
    rec.EnableCtrl = SAHPI_TRUE;
    rec.DataFormat.IsSupported = SAHPI_TRUE;
    rec.DataFormat.ReadingType = SAHPI_SENSOR_READING_TYPE_FLOAT64;
    rec.DataFormat.BaseUnits = SAHPI_SU_AMPS;
    rec.DataFormat.Range.Flags = SAHPI_SRF_MIN | SAHPI_SRF_MAX;
    rec.DataFormat.Range.Max = FloatReading(100.0);
    rec.DataFormat.Range.Min = FloatReading(0.0);
    rec.ThresholdDefn.IsAccessible = SAHPI_TRUE;
    rec.ThresholdDefn.ReadThold = 0xFE;
    rec.ThresholdDefn.WriteThold = 0;
    // The base unit is the ampere; the exponent -3 makes the values milliamperes, in steps of 0.1.
    Extended.Field3 = -3;
    Extended.Value1 = 0.1;
    DefaultSensorType = SAHPI_CURRENT;
    DefaultEventCategory = SAHPI_EC_THRESHOLD;
    SetName(gettext("RCM Current"));
    SetDefaultPollingInterval(amb::power::kPollingMs);
    SetDefaultThresholds();
  }

  void Initialize() override {
    cAmbLocalSignal::Initialize();
    // Runs after the base call so that the fixed limits are the ones left in place.
    SetDefaultThresholds();
  }

  // Returns SA_OK even when the monitor cannot be read. The failure shows in two other ways: Fault
  // becomes true, and the reading keeps IsSupported false from its zero initialization, so callers
  // must check that flag before using the value.
  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override {
    if (state != nullptr) *state = 0;
    SaHpiSensorReadingT r{};
    r.Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
    uint16_t w = 0;
    if (!m_rcm->SmbGetWord(0, &w)) {
      m_rcm->Fault = true;
    } else if (w == 0xFFFF) {
      // 0xFFFF has to be caught before the conversion, which would otherwise turn it into a
      // plausible 255.9 mA.
      m_rcm->Fault = true;
      eal_log(2, "cAmbRcmPwmSignal::GetSensorReading: pwm=%x, fault detected\n", w);
    } else {
      m_rcm->Fault = false;
      // The low byte holds whole milliamperes and bits 8 to 11 the tenths, capped at 9 so that
      // they cannot spill into the next whole number. 0x0305 gives 5 + 0.3 = 5.3 mA, and 0x0C05
      // gives 5.9 mA. The top four bits are ignored.
      const double ma = (w & 0xFF) + std::min((w >> 8) & 0x0F, 9) * 0.1;
      r = FloatReading(ma);
      eal_log(8, "cAmbRcmPwmSignal::GetSensorReading: pwm=%x, converted=%lf\n", w, ma);
    }
    if (reading != nullptr) *reading = r;
    if (state != nullptr) EvaluateReading(&r, state);
    return SA_OK;
  }

 private:
  // Only the three upper thresholds (mA) exist: a residual current has no
  // lower limit, and a healthy 0 mA must read event state 0.
  void SetDefaultThresholds() {
    // Must come before the assignments below, which then have the last word on the six limits.
    UpdateThresholds();
    Thresholds.UpMinor = FloatReading(5);
    Thresholds.UpMajor = FloatReading(15);
    Thresholds.UpCritical = FloatReading(25);
    for (SaHpiSensorReadingT* lower : {&Thresholds.LowMinor, &Thresholds.LowMajor, &Thresholds.LowCritical})
      lower->IsSupported = SAHPI_FALSE;
  }

  cAmbRcmDevice* m_rcm;
};

// Two-state view of the Fault flag: state 0 is OK, state 1 is major. It shows good until a current
// reading has failed, because the flag starts out false.
class cAmbRcmFaultSignal : public cAmbLocalSignal {
 public:
  explicit cAmbRcmFaultSignal(cAmbRcmDevice* device) : cAmbLocalSignal(device), m_rcm(device) {
    Rdr.RdrType = SAHPI_SENSOR_RDR;
    Rdr.Entity = device->RptEntry.ResourceEntity;
    SaHpiSensorRecT& rec = SensorRec();
    rec.Type = SAHPI_OTHER_FRU;
    rec.Category = SAHPI_EC_STATE;
    rec.Events = 0x0003;
    rec.EnableCtrl = SAHPI_TRUE;
    rec.DataFormat.IsSupported = SAHPI_FALSE;
    rec.ThresholdDefn.IsAccessible = SAHPI_FALSE;
    DefaultSensorType = SAHPI_OTHER_FRU;
    DefaultEventCategory = SAHPI_EC_STATE;
    Severities[0] = DefaultSeverities[0] = SAHPI_OK;
    Severities[1] = DefaultSeverities[1] = SAHPI_MAJOR;
    DeassertEventMask = 0;
    SetName(gettext("RCM Fault"));
    SetDefaultPollingInterval(amb::power::kPollingMs);
  }

  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override {
    if (reading != nullptr) reading->IsSupported = SAHPI_FALSE;
    if (state != nullptr) *state = m_rcm->Fault ? 0x0002 : 0x0001;
    return SA_OK;
  }

  void Initialize() override {
    cAmbLocalSignal::Initialize();
    // Set again after the base initialization, so the mask is 0 afterwards whatever that call does
    // to it.
    DeassertEventMask = 0;
  }

 private:
  cAmbRcmDevice* m_rcm;
};

// Read-only view of the monitor's error pin as an analog control. The limits 0 and 255 are the
// span of the single register byte it returns.
class cAmbRcmErrorPinSignal : public cAmbLocalSignal {
 public:
  explicit cAmbRcmErrorPinSignal(cAmbRcmDevice* device) : cAmbLocalSignal(device), m_rcm(device) {
    Rdr.RdrType = SAHPI_CTRL_RDR;
    Rdr.Entity = device->RptEntry.ResourceEntity;
    SaHpiCtrlRecT& rec = CtrlRec();
    rec.OutputType = SAHPI_CTRL_DRY_CONTACT_CLOSURE;
    rec.Type = SAHPI_CTRL_TYPE_ANALOG;
    rec.TypeUnion.Analog.Min = 0;
    rec.TypeUnion.Analog.Max = 255;
    rec.TypeUnion.Analog.Default = 0;
    rec.DefaultMode.Mode = SAHPI_CTRL_MODE_AUTO;
    rec.DefaultMode.ReadOnly = SAHPI_TRUE;
    rec.WriteOnly = SAHPI_FALSE;
    SetName(gettext("RCM ERR PIN"));
  }

  SaErrorT GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) override {
    // The mode is fixed, so a caller that passes no state gets it without a bus access.
    if (mode != nullptr) *mode = SAHPI_CTRL_MODE_AUTO;
    if (state == nullptr) return SA_OK;
    uint8_t pin = 0;
    if (!m_rcm->SmbGetByte(4, &pin)) return SA_ERR_HPI_INTERNAL_ERROR;
    state->Type = SAHPI_CTRL_TYPE_ANALOG;
    state->StateUnion.Analog = pin;
    return SA_OK;
  }

 private:
  cAmbRcmDevice* m_rcm;
};

}  // namespace

// The EEPROM sits on the same bus, 0x20 above the monitor's address, with 32768 bytes. A monitor
// at 0x30 would have it at 0x50.
cAmbRcmDevice::cAmbRcmDevice(cAmbLocalSubsystem* subsystem, int index, int bus, int address)
    : cAmbLocalDevice(subsystem),
      m_index(index),
      m_bus(bus),
      m_address(address),
      m_eeprom(static_cast<uint32_t>(bus), static_cast<uint32_t>(address + 0x20), 0, 32768) {
  uint8_t byte = 0;
  uint32_t count = 0;
  // Reads one byte at offset 0 just to learn whether the EEPROM answers; the byte itself is not
  // used.
  auto probe = [&] {
    return m_eeprom.Accessor() != nullptr && m_eeprom.Accessor()->ReadDeviceBuffer(&byte, 0, 1, &count);
  };
  // Size 0 marks the EEPROM as absent, and the check further down then skips the second probe.
  if (!probe()) m_eeprom.SetSize(0);
  RptEntry.ResourceEntity.Entry[0].EntityType = amb::power::kEntRcm;
  RptEntry.ResourceEntity.Entry[0].EntityLocation = static_cast<SaHpiEntityLocationT>(index);
  RptEntry.ResourceEntity.Entry[1].EntityType = SAHPI_ENT_ROOT;
  RptEntry.ResourceCapabilities =
      SAHPI_CAPABILITY_RESOURCE | SAHPI_CAPABILITY_CONTROL | SAHPI_CAPABILITY_RDR | SAHPI_CAPABILITY_SENSOR;
  RptEntry.ResourceInfo.FirmwareMajorRev = 1;
  RptEntry.ResourceInfo.FirmwareMinorRev = 1;
  AmbSetTextBuffer(RptEntry.ResourceTag, index == 0 ? gettext("RCM") : gettext("RCM2"));
  AddSignalWithNumber(std::make_shared<cAmbRcmPwmSignal>(this), 1);
  AddSignalWithNumber(std::make_shared<cAmbRcmFaultSignal>(this), 2);
  // Number 1 is used twice without a clash because HPI numbers controls and sensors separately.
  AddSignalWithNumber(std::make_shared<cAmbRcmErrorPinSignal>(this), 1);
  // The inventory capability is announced only together with an Inventory object, after the EEPROM
  // has answered a second time. Otherwise clients would be pointed to data that does not exist.
  if (m_eeprom.GetSize() > 0 && probe()) {
    RptEntry.ResourceCapabilities |= SAHPI_CAPABILITY_INVENTORY_DATA;
    Inventory = std::make_shared<cHpiIdrFruInfo>(&m_eeprom, ResourceId, true);
  } else {
    m_eeprom.SetSize(0);
  }
}

cAmbRcmDevice::~cAmbRcmDevice() {
  eal_log(4, "Destructor for RCM device %d (%p)\n", static_cast<int>(ResourceId), static_cast<void*>(this));
}

// Opens and closes the bus for each access, so no descriptor is kept between calls. A false return
// means value must not be used.
bool cAmbRcmDevice::SmbGetByte(uint8_t reg, uint8_t* value) {
  std::lock_guard<std::mutex> g(m_smbus);
  int fd = -1;
  if (smb_open(m_bus, &fd) != 0) {
    eal_log(1, "SmbGetByte: failed to open SMBus on bus %d, err=%d\n", m_bus, errno);
    return false;
  }
  const int status = smb_read_byte_data_locked(fd, m_address, reg, value);
  // Closed before the status is examined, so the error path does not leak the descriptor.
  smb_close(fd);
  if (status != 0) {
    eal_log(1, "SmbGetByte: failed to read bus %d, device %x, register %d: status=%d\n", m_bus, m_address, reg, status);
    return false;
  }
  return true;
}

// Same sequence as SmbGetByte for a 16-bit register, under the same mutex, so byte and word
// accesses of this device do not overlap.
bool cAmbRcmDevice::SmbGetWord(uint8_t reg, uint16_t* value) {
  std::lock_guard<std::mutex> g(m_smbus);
  int fd = -1;
  if (smb_open(m_bus, &fd) != 0) {
    eal_log(1, "SmbGetWord: failed to open SMBus on bus %d, err=%d\n", m_bus, errno);
    return false;
  }
  const int status = smb_read_word_data_locked(fd, m_address, reg, value);
  smb_close(fd);
  if (status != 0) {
    eal_log(1, "SmbGetWord: failed to read bus %d, device %x, register %d: status=%d\n", m_bus, m_address, reg, status);
    return false;
  }
  return true;
}
