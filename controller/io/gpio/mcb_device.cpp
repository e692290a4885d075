/*
 * Builds the controller board's resource: it sets up the buzzer's PWM channel, attaches the
 * signals and probes the EEPROM for an inventory. All of this happens in the device's constructor,
 * in that order. A buzzer file that cannot be opened ends it early and leaves the resource without
 * signals or inventory. Fault signals get their state from managers created alongside them, and
 * StopFaultManagers ends the two I2C ones, called by the subsystem and again by the destructor.
 */
#include "controller/io/gpio/mcb_device.h"

#include <libintl.h>

#include <cstring>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/entity_path.h"
#include "controller/core/device/local_signal.h"
#include "controller/core/hw/eeprom_24lc256.h"
#include "controller/core/hw/hw_sysfs.h"
#include "controller/io/gpio/board_monitors.h"
#include "controller/io/gpio/buzzer_signal.h"
#include "controller/io/gpio/link_state_signal.h"
#include "controller/io/gpio/mcb_fault_managers.h"
#include "controller/io/gpio/mcb_fault_signals.h"
#include "controller/io/gpio/reboot_reason_signal.h"

namespace {

constexpr uint32_t kFruBus = 3;
constexpr uint32_t kFruAddress = 0x57;
constexpr uint32_t kFruOffset = 0;
// 32768 bytes, the whole of a 24LC256.
constexpr uint32_t kFruSize = 0x8000;

// The supervised supplies: status sensor number, reset control number,
// names, location of the interconnect entity, input and output GPIO.
struct SupplyRow {
  bool usb;
  SaHpiSensorNumT sensor;
  SaHpiCtrlNumT control;
  const char* status;
  const char* reset;
  SaHpiEntityLocationT location;
  int input;
  int output;
};
// Numbers must stay clear of those given in AddSignals: sensors 1 to 3 and 7 to 9, and control 1,
// are taken there. Sensors and controls are counted apart, so sensor 4 and control 4 may both
// exist.
constexpr SupplyRow kSupplies[] = {
    {true, 4, 2, "USB1 Power Status", "USB1 Power Fault Reset", 1, 117, 115},
    {true, 5, 3, "USB2 Power Status", "USB2 Power Fault Reset", 2, 119, 118},
    {false, 6, 4, "MGMT 12V Power Status", "MGMT 12V Power Fault Reset", 3, 167, 178},
};

void PrependInterconnect(cAmbLocalSignal& signal, SaHpiEntityLocationT location) {
  PrependEntityPathElement(&signal.Rdr.Entity, SAHPI_ENT_INTERCONNECT, location);
}

}  // namespace

// Made on the first call and returned by reference, so its callers share one provider, including
// the size that BuildInventory sets.
cHpiIdrEepromProvider& AmbBoardFruProvider() {
  static cHpiIdrEepromProvider provider(kFruBus, kFruAddress, kFruOffset, kFruSize);
  return provider;
}

cAmbBuzzerDevice::cAmbBuzzerDevice(cAmbLocalSubsystem* owner) : cAmbLocalDevice(owner) {
  RptEntry.ResourceCapabilities = SAHPI_CAPABILITY_RESOURCE | SAHPI_CAPABILITY_CONTROL |
                                  SAHPI_CAPABILITY_INVENTORY_DATA | SAHPI_CAPABILITY_RDR | SAHPI_CAPABILITY_SENSOR;
  RptEntry.ResourceInfo.FirmwareMajorRev = 1;
  RptEntry.ResourceInfo.FirmwareMinorRev = 1;
  // Set before AddSignals, because signals such as the buzzer's copy this entity path into their
  // own record when they are constructed.
  RptEntry.ResourceEntity.Entry[0].EntityType = SAHPI_ENT_ROOT;
  RptEntry.ResourceEntity.Entry[0].EntityLocation = 0;
  AmbSetTextBuffer(RptEntry.ResourceTag, gettext("MCB"));
  if (!SetUpBuzzer()) return;
  AddSignals();
  BuildInventory();
}

cAmbBuzzerDevice::~cAmbBuzzerDevice() { StopFaultManagers(); }

// The return value tells only whether the file could be opened; the outcome of the write goes to
// *error. When the open fails, *error is 0, so a caller that depends on the write must test both.
bool cAmbBuzzerDevice::WriteToSysFile(const std::string& path, int value, int* error) {
  bool opened = false;
  const int err = amb::WriteSysfs(path, std::to_string(value), &opened);
  if (error != nullptr) *error = opened ? err : 0;
  if (!opened) {
    eal_log(EAL_ZONE_ERROR, "cAmbBuzzerDevice::WriteToSysFile: cannot open %s\n", path.c_str());
    return false;
  }
  return true;
}

bool cAmbBuzzerDevice::SetUpBuzzer() {
  // The channel is never unexported, so on a restart the kernel refuses the
  // export; the set-up goes on as long as each file could be opened.
  return WriteToSysFile(amb::SysPath(amb::buzzer::kExport), 0) &&
         WriteToSysFile(amb::SysPath(amb::buzzer::kPeriod), amb::buzzer::kPeriodNs) &&
         WriteToSysFile(amb::SysPath(amb::buzzer::kDutyCycle), amb::buzzer::kDutyCycleNs) &&
         WriteToSysFile(amb::SysPath(amb::buzzer::kEnable), 0);
}

void cAmbBuzzerDevice::AddSignals() {
  AddSignalWithNumber(std::make_shared<cAmbBuzzerSignal>(this), 1);
  AddSignalWithNumber(std::make_shared<cAmbLM75Signal>(this), 1);
  AddSignalWithNumber(std::make_shared<cAmbMCB12VSignal>(this), 2);
  // Kept as a member as well, because the subsystem's PollRebootReasonSensor reads this signal
  // directly.
  m_rebootReason = std::make_shared<cAmbRebootReasonSignal>(this);
  AddSignalWithNumber(m_rebootReason, 3);
  for (const SupplyRow& row : kSupplies) {
    // One manager per supply, passed to both its status sensor and its reset control, so that the
    // reset acts on the same object that the status comes from.
    std::shared_ptr<cAmbMcbFaultManager> manager;
    if (row.usb) {
      manager = std::make_shared<cAmbMcbUsbPowerFaultManager>(row.input, row.output);
    } else {
      manager = std::make_shared<cAmbMcbExt12VPowerFaultManager>(row.input, row.output);
    }
    auto status = std::make_shared<cAmbMcbFaultSignal>(this, manager, row.status, row.sensor);
    // The location, 1 to 3, tells the supplies apart in the entity path; it is put in before the
    // signal is added to the device.
    PrependInterconnect(*status, row.location);
    AddSignalWithNumber(status, row.sensor);
    auto reset = std::make_shared<cAmbMcbFaultResetSignal>(this, manager, row.reset, row.control);
    PrependInterconnect(*reset, row.location);
    AddSignalWithNumber(reset, row.control);
  }
  // Unlike the supplies' managers, the two I2C managers are held as members, since
  // StopFaultManagers has to reach them.
  m_i2c1Manager = std::make_shared<cAmbMcbI2CFaultManager>(43);
  AddSignalWithNumber(std::make_shared<cAmbMcbFaultSignal>(this, m_i2c1Manager, "I2C_1 Bus Status", 7), 7);
  m_i2c2Manager = std::make_shared<cAmbMcbI2CFaultManager>(45);
  AddSignalWithNumber(std::make_shared<cAmbMcbFaultSignal>(this, m_i2c2Manager, "I2C_2 Bus Status", 8), 8);
  AddSignalWithNumber(std::make_shared<cAmbInterfaceStateSignal>(this, "eth0", "LAN Physical Link", 9), 9);
}

void cAmbBuzzerDevice::BuildInventory() {
  cHpiIdrEepromProvider& provider = AmbBoardFruProvider();
  uint8_t byte = 0;
  uint32_t count = 0;
  // Reads a single byte at the base offset; a provider without an accessor counts as absent too.
  const bool present =
      provider.Accessor() != nullptr && provider.Accessor()->ReadDeviceBuffer(&byte, provider.BaseOffset(), 1, &count);
  // The probe decides for every user of the provider: an EEPROM that does
  // not answer is absent.
  provider.SetSize(present ? kFruSize : 0);
  if (!present) return;
  Inventory = std::make_shared<cHpiIdrFruInfo>(&provider, ResourceId, true);
}

// The managers are null when the buzzer set-up failed and AddSignals never ran, hence the tests.
void cAmbBuzzerDevice::StopFaultManagers() {
  // Both threads are told first, so that their last waits run side by side.
  if (m_i2c1Manager) m_i2c1Manager->RequestStop();
  if (m_i2c2Manager) m_i2c2Manager->RequestStop();
  if (m_i2c1Manager) m_i2c1Manager->Stop();
  if (m_i2c2Manager) m_i2c2Manager->Stop();
}
