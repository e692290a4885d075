/*
 * Builds a sensor module from its EEPROM and presents the chips listed there as one resource. The
 * constructor works in a fixed order: open the EEPROM file, read the product fields, load the
 * identification record, create the members, then wrap their signals in proxies. The proxies come
 * last because their names depend on how many thermal members were counted. Afterwards a proxy
 * forwards readings, controls and settings to its inner signal. The EEPROM provider takes the
 * subsystem's file-access lock in each file operation.
 */
#include "controller/io/w1/w1_composite_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/eal_log.h"
#include "common/eal_run.h"
#include "common/hpi_text.h"
#include "controller/io/w1/w1_ds2406_device.h"
#include "controller/io/w1/w1_ds2413_device.h"
#include "controller/io/w1/w1_ds2438_device.h"
#include "controller/io/w1/w1_ds28e17_device.h"
#include "controller/io/w1/w1_subsystem.h"
#include "controller/io/w1/w1_thermal_device.h"

namespace {

constexpr uint32_t kProxyPollingMs = 1000;

// The module's inventory owns the file it reads, so that an API call still
// holding the inventory never reads through a closed provider.
class cAmbW1ModuleInventory : public cHpiIdrFruInfo {
 public:
  // The base class is initialized before m_Owned, so provider.get() is taken while the pointer is
  // still there to be read.
  explicit cAmbW1ModuleInventory(std::shared_ptr<cHpiIdrW1FileProvider> provider)
      : cHpiIdrFruInfo(provider.get(), 0, true), m_Owned(std::move(provider)) {}

 private:
  std::shared_ptr<cHpiIdrW1FileProvider> m_Owned;
};

// A constructor has no address, so these templates give the table below plain functions to point
// to.
template <class T>
std::shared_ptr<cAmbW1Device> Make(cAmbW1Subsystem* subsystem, const AmbW1RomId& id, int master) {
  return std::make_shared<T>(subsystem, id, master);
}

template <class T>
std::shared_ptr<cAmbW1Device> MakeSwitch(cAmbW1Subsystem* subsystem, const AmbW1RomId& id, int master,
                                         uint32_t direction, int* pinCounter) {
  return std::make_shared<T>(subsystem, id, master, direction, pinCounter);
}

// Member chips by family. A switch chip with a direction entry in the
// identification record is made by `createSwitch`, with module-wide pins.
struct MemberKind {
  uint8_t family;
  bool thermal;
  std::shared_ptr<cAmbW1Device> (*create)(cAmbW1Subsystem*, const AmbW1RomId&, int);
  std::shared_ptr<cAmbW1Device> (*createSwitch)(cAmbW1Subsystem*, const AmbW1RomId&, int, uint32_t, int*);
};
// The first row with a matching family is used. A null createSwitch means that no direction entry
// is looked up for that family.
constexpr MemberKind kMemberKinds[] = {
    {0x28, true, &Make<cAmbW1ThermalDeviceDS18B20>, nullptr},
    {0x42, true, &Make<cAmbW1ThermalDeviceDS18B20>, nullptr},
    {0x12, false, &Make<cAmbW1DS2406Device>, &MakeSwitch<cAmbW1DS2406Device>},
    {0x3A, false, &Make<cAmbW1DS2413Device>, &MakeSwitch<cAmbW1DS2413Device>},
    {0x26, false, &Make<cAmbW1DS2438Device>, nullptr},
    {0x19, false, &Make<cAmbW1DS28E17Device>, nullptr},
    {0x2D, false, &Make<cAmbW1Device>, nullptr},  // the module's EEPROM itself: no signals
};

// A missing field gives an empty string.
std::string FieldText(const std::shared_ptr<cHpiIdrField>& field) {
  return field ? HpiTextBufferString(field->m_text) : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// EEPROM file provider
// ---------------------------------------------------------------------------
cHpiIdrW1FileProvider::~cHpiIdrW1FileProvider() {
  if (m_Fd >= 0) close(m_Fd);
}

// A descriptor from an earlier Open is closed first, so the object holds one at most. After the
// read-only fallback Open still succeeds, but Write then returns -1.
bool cHpiIdrW1FileProvider::Open(const std::string& path) {
  std::lock_guard<std::recursive_mutex> files(*m_FileMutex);
  if (m_Fd >= 0) close(m_Fd);
  m_Path = path;
  m_Fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (m_Fd < 0) m_Fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return m_Fd >= 0;
}

// Returns -1 when no file is open or its status cannot be read.
int32_t cHpiIdrW1FileProvider::GetSize() {
  std::lock_guard<std::recursive_mutex> files(*m_FileMutex);
  struct stat st {};
  if (m_Fd < 0 || fstat(m_Fd, &st) != 0) return -1;
  return static_cast<int32_t>(st.st_size);
}

int32_t cHpiIdrW1FileProvider::Read(uint8_t* buffer, uint32_t offset, uint32_t length) {
  // The seek and the read share the descriptor's one offset, so both must run under the same lock;
  // otherwise another call could move the offset in between. The count returned may be less than
  // length, and is -1 on an error.
  std::lock_guard<std::recursive_mutex> files(*m_FileMutex);
  if (m_Fd < 0 || lseek(m_Fd, offset, SEEK_SET) < 0) return -1;
  return static_cast<int32_t>(read(m_Fd, buffer, length));
}

int32_t cHpiIdrW1FileProvider::Write(const uint8_t* buffer, uint32_t offset, uint32_t length) {
  // Seek and write stay together for the same reason as in Read. Fewer bytes than asked may be
  // written, so the caller has to check the count.
  std::lock_guard<std::recursive_mutex> files(*m_FileMutex);
  if (m_Fd < 0 || lseek(m_Fd, offset, SEEK_SET) < 0) return -1;
  return static_cast<int32_t>(write(m_Fd, buffer, length));
}

// ---------------------------------------------------------------------------
// Module
// ---------------------------------------------------------------------------
cAmbW1CompositeDevice::cAmbW1CompositeDevice(cAmbW1Subsystem* subsystem, const AmbW1RomId& romId, int master)
    : cAmbW1Device(subsystem, romId, master) {
  RptEntry.ResourceFailed = SAHPI_FALSE;
  eal_log(EAL_ZONE_INFO, "cAmbW1CompositeDevice::cAmbW1CompositeDevice: 1-Wire composite device created, id=%s\n",
          GetIdText().c_str());
  std::lock_guard<std::recursive_mutex> device(m_DeviceMutex);
  // Shared with the inventory, which keeps the file open after the constructor has returned.
  auto provider = std::make_shared<cHpiIdrW1FileProvider>(&subsystem->FileAccessMutex());
  if (provider->Open(GetSysfsPath() + "/eeprom")) {
    auto inventory = std::make_shared<cAmbW1ModuleInventory>(provider);
    Inventory = inventory;
    ReadProductInfo(*inventory);
    if (!m_Identification.Load(provider.get())) {
      eal_log(EAL_ZONE_INFO,
              "cAmbW1CompositeDevice::cAmbW1CompositeDevice: failed to load composite device identification data\n");
      // Such a module keeps its inventory but gets no members, and its tag stays the ROM id text
      // set by the base class.
      RptEntry.ResourceFailed = SAHPI_TRUE;
    } else {
      eal_log(EAL_ZONE_INFO, "cAmbW1CompositeDevice::cAmbW1CompositeDevice: dev_count = %d\n",
              m_Identification.m_DeviceCount);
      for (int i = 0; i < m_Identification.m_DeviceCount; ++i) {
        AmbW1RomId id{};
        // An entry that cannot be fetched, or whose family byte is 0, is passed over; the entries
        // after it are still tried.
        if (!m_Identification.GetDeviceId(id.data(), i)) continue;
        eal_log(EAL_ZONE_INFO, "cAmbW1CompositeDevice::cAmbW1CompositeDevice:  %d: %s\n", i,
                eal_hex_string(id.data(), 8));
        if (id[0] == 0x00) continue;
        if (auto member = CreateMember(id)) m_Members.push_back(std::move(member));
      }
      std::string tag;
      if (!m_ProductName.empty() || !m_SerialNumber.empty()) {
        // The last two characters of the serial number are left out: product "Probe" with serial
        // "AB1234" gives the tag "Probe AB12".
        tag = m_ProductName + " " + m_SerialNumber;
        tag.resize(tag.size() >= 2 ? tag.size() - 2 : 0);
      }
      if (!tag.empty()) AmbSetTextBuffer(RptEntry.ResourceTag, tag);
    }
  }
  // Numbers run on across the members: two signals on the first chip and one on the second become
  // proxies 1, 2 and 3. A signal that is not a cAmbW1Signal is skipped and uses up no number.
  uint32_t n = 1;
  for (const auto& member : m_Members) {
    for (const auto& s : member->Signals) {
      auto inner = std::dynamic_pointer_cast<cAmbW1Signal>(s);
      if (!inner) continue;
      AddSignalWithNumber(std::make_shared<cAmbW1CompositeDeviceSignal>(this, inner, n), n);
      ++n;
    }
  }
}

cAmbW1CompositeDevice::~cAmbW1CompositeDevice() = default;

std::string cAmbW1CompositeDevice::ModuleKey() const {
  // Also keeps the subtraction below from wrapping around. Serial "AB1234" gives the key "SAB12".
  if (m_SerialNumber.size() <= 2) return std::string();
  return "S" + m_SerialNumber.substr(0, m_SerialNumber.size() - 2);
}

void cAmbW1CompositeDevice::ReadProductInfo(cHpiIdrFruInfo& inventory) {
  uint32_t areaId = 0;
  std::shared_ptr<cHpiIdrArea> area = inventory.FindArea(SAHPI_IDR_AREATYPE_PRODUCT_INFO, &areaId);
  std::shared_ptr<cHpiIdrField> name, serial;
  if (area) {
    uint32_t fieldId = 0;
    name = area->FindField(SAHPI_IDR_FIELDTYPE_PRODUCT_NAME, &fieldId);
    // The first search gets the id by pointer and may have changed it, so the second starts from 0
    // again.
    fieldId = 0;
    serial = area->FindField(SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER, &fieldId);
  }
  m_ProductName = FieldText(name);
  m_SerialNumber = FieldText(serial);
  // Missing product data is only logged; it does not mark the module as failed.
  if (!area || !name || !serial) {
    eal_log(EAL_ZONE_INFO,
            "cAmbW1CompositeDevice::cAmbW1CompositeDevice: failed to populate product name and serial number from "
            "EEPROM!\n");
  }
}

// Looks up directions in m_Identification, so the record must be loaded before the first call. It
// also counts the thermal members, which the proxies built later read for their names.
std::shared_ptr<cAmbW1Device> cAmbW1CompositeDevice::CreateMember(const AmbW1RomId& id) {
  for (const MemberKind& kind : kMemberKinds) {
    if (kind.family != id[0]) continue;
    if (kind.thermal) ++m_ThermalMembers;
    uint32_t direction = 0;
    // Switches with a direction entry all get the address of the same m_PinCounter, which belongs
    // to the module and not to one chip.
    if (kind.createSwitch != nullptr && m_Identification.GetIODirection(&direction, id.data())) {
      return kind.createSwitch(m_Subsystem, id, m_Master, direction, &m_PinCounter);
    }
    return kind.create(m_Subsystem, id, m_Master);
  }
  eal_log(EAL_ZONE_WARNING, "cAmbW1CompositeDevice::cAmbW1CompositeDevice: unknown device type 0x%2.2x\n", id[0]);
  // An unknown family marks the whole module as failed but still yields a plain device, so the
  // caller gets a member in this case too.
  RptEntry.ResourceFailed = SAHPI_TRUE;
  return std::make_shared<cAmbW1Device>(m_Subsystem, id, m_Master);
}

// ---------------------------------------------------------------------------
// Proxy signals
// ---------------------------------------------------------------------------
cAmbW1CompositeDeviceSignal::cAmbW1CompositeDeviceSignal(cAmbW1CompositeDevice* module,
                                                         std::shared_ptr<cAmbW1Signal> inner, uint32_t number)
    : cAmbW1Signal(module, inner->Rdr.RdrType, ""), m_ProxyNumber(number), m_Inner(std::move(inner)) {
  // Has to come first: the name, the sensor type and the thresholds used below are those of the
  // mirrored record.
  MirrorSignal(*m_Inner, *module);
  for (cAmbSensorCallbackInterface* cb : m_Inner->ReadingCallbacks) {
    eal_log(EAL_ZONE_VERBOSE, "cAmbW1CompositeDeviceSignal::cAmbW1CompositeDeviceSignal: callback copy for %s\n",
            Name().c_str());
    ReadingCallbacks.insert(cb);
  }
  // With two or more thermal members, "Temperature" becomes "Temperature 2" on a chip of family
  // 0x26 and "Temperature 1" on other chips. Family 0x26 itself does not add to m_ThermalMembers.
  if (module->m_ThermalMembers > 1 && IsSensor() && SensorRec().Type == SAHPI_TEMPERATURE) {
    const auto* chip = dynamic_cast<const cAmbW1Device*>(m_Inner->Owner);
    SetName(Name() + (chip != nullptr && chip->m_RomId[0] == 0x26 ? " 2" : " 1"));
  }
  if (IsSensor()) {
    UpdateThresholds();
    // The qualified call sets the proxy alone; the next line gives the inner signal the same 1000
    // ms, replacing the default its own class chose.
    cAmbLocalSignal::SetDefaultPollingInterval(kProxyPollingMs);
    m_Inner->SetDefaultPollingInterval(kProxyPollingMs);
  }
}

// Set on both signals so that they keep the same interval; the default interval and the enable
// flag below follow the same rule.
void cAmbW1CompositeDeviceSignal::SetPollingInterval(uint32_t ms) {
  cAmbLocalSignal::SetPollingInterval(ms);
  m_Inner->SetPollingInterval(ms);
}

void cAmbW1CompositeDeviceSignal::SetDefaultPollingInterval(uint32_t ms) {
  cAmbLocalSignal::SetDefaultPollingInterval(ms);
  m_Inner->SetDefaultPollingInterval(ms);
}

void cAmbW1CompositeDeviceSignal::SetEnable(bool enable) {
  cAmbLocalSignal::SetEnable(enable);
  m_Inner->SetEnable(enable);
}

SaErrorT cAmbW1CompositeDeviceSignal::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  return ProxySensorReading(*m_Inner, reading, state);
}

// The proxy keeps no control mode or value of its own; both calls pass straight to the inner
// signal, including its error code.
SaErrorT cAmbW1CompositeDeviceSignal::GetControlValue(SaHpiCtrlModeT* mode, SaHpiCtrlStateT* state) {
  return m_Inner->GetControlValue(mode, state);
}

SaErrorT cAmbW1CompositeDeviceSignal::SetControlValue(SaHpiCtrlModeT mode, const SaHpiCtrlStateT& state) {
  return m_Inner->SetControlValue(mode, state);
}

void cAmbW1CompositeDeviceSignal::Initialize() {
  cAmbLocalSignal::Initialize();
  m_Inner->Initialize();
  // Copied again because the inner signal's Initialize may have changed the masks since the
  // constructor mirrored them.
  AssertEventMask = m_Inner->AssertEventMask;
  DeassertEventMask = m_Inner->DeassertEventMask;
}
