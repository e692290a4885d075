/*
 * Reaches an I2C chip behind a 1-Wire bridge through the bus device and shows that chip's signals
 * on the bridge. Each operation opens the bus, runs one locked write-then-read and closes the bus
 * again, so no descriptor is kept between calls. A proxy signal copies the inner signal's record
 * when it is built; later readings and updates go to the inner signal, and the proxy then
 * evaluates the state itself.
 */
#include "controller/io/w1/w1_bridged_i2c_device.h"

#include "common/eal_log.h"
#include "controller/core/hw/hw_smbus.h"

namespace {

constexpr uint32_t kProxyPollingMs = 1000;

// An open bus descriptor, closed when it goes.
class BusHandle {
 public:
  // A bus number outside 0 to 255 never reaches smb_open; the handle stays closed and the
  // destructor has nothing to release.
  explicit BusHandle(int bus) : m_Open(bus >= 0 && bus <= 255 && smb_open(bus, &m_Fd) == 0) {}
  ~BusHandle() {
    if (m_Open) smb_close(m_Fd);
  }
  BusHandle(const BusHandle&) = delete;
  BusHandle& operator=(const BusHandle&) = delete;
  bool IsOpen() const { return m_Open; }
  int Fd() const { return m_Fd; }

 private:
  // Must stay declared before m_Open: members are initialized in declaration order, and smb_open
  // writes the descriptor here while m_Open is being set up. The other way round, -1 would
  // overwrite it.
  int m_Fd = -1;
  bool m_Open;
};

}  // namespace

cAmbBridgedI2CDevice::cAmbBridgedI2CDevice(cAmbW1Subsystem* subsystem, const AmbW1RomId& pseudoRomId, int master,
                                           int bus, int address)
    : cAmbW1Device(subsystem, pseudoRomId, master), m_Bus(bus), m_Address(address) {}

// Bus 5 and address 0x6C give 00 05 6C and zeros, which the base class turns into the entity
// location 0x6C05.
AmbW1RomId cAmbBridgedI2CDevice::PseudoRomId(int bus, int address) {
  AmbW1RomId id{};
  id[1] = static_cast<uint8_t>(bus);
  id[2] = static_cast<uint8_t>(address);
  return id;
}

bool cAmbBridgedI2CDevice::IsPresent() {
  BusHandle handle(m_Bus);
  if (!handle.IsOpen()) {
    eal_log(EAL_ZONE_ERROR, "cAmbBridgedI2CDevice::IsPresent: failed to open bus %d for device %d\n", m_Bus,
            m_Address);
    return false;
  }
  uint8_t reg = 0x00;
  uint8_t answer = 0;
  i2c_msg msgs[2] = {{0, 0, 1, &reg}, {0, I2C_M_RD, 1, &answer}};
  const int rc = smb_i2c_rdwr_locked(handle.Fd(), m_Address, msgs, 2);
  if (rc < 0) {
    eal_log(EAL_ZONE_VERBOSE, "cAmbBridgedI2CDevice::IsPresent: failed at smb_i2c_rdwr_locked, bus=%d, device=%d, errno=%d\n",
            m_Bus, m_Address, -rc);
    return false;
  }
  return true;
}

bool cAmbBridgedI2CDevice::I2CReadWrite(const uint8_t* write, int writeCount, uint8_t* read, int readCount) {
  if (writeCount < 0 || readCount < 0) return false;
  // A null buffer is accepted only together with a count of 0.
  if ((writeCount > 0 && write == nullptr) || (readCount > 0 && read == nullptr)) return false;
  BusHandle handle(m_Bus);
  if (!handle.IsOpen()) {
    eal_log(EAL_ZONE_ERROR, "cAmbBridgedI2CDevice::I2CReadWrite: failed to open bus %d for device %d\n", m_Bus,
            m_Address);
    return false;
  }
  // The layer's message takes a writable buffer; the bytes are not changed.
  i2c_msg msgs[2] = {{0, 0, static_cast<uint16_t>(writeCount), const_cast<uint8_t*>(write)},
                     {0, I2C_M_RD, static_cast<uint16_t>(readCount), read}};
  const int rc = smb_i2c_rdwr_locked(handle.Fd(), m_Address, msgs, 2);
  if (rc < 0) {
    eal_log(EAL_ZONE_ERROR,
            "cAmbBridgedI2CDevice::I2CReadWrite: failed at smb_i2c_rdwr_locked, bus=%d, device=%d, errno=%d\n", m_Bus,
            m_Address, -rc);
    return false;
  }
  return true;
}

// The base class is initialized before m_Inner, so inner is still valid when its RdrType is read
// and is moved from only afterwards.
cAmbBridgedI2CDeviceSignal::cAmbBridgedI2CDeviceSignal(cAmbBridgedI2CDevice* device,
                                                       std::shared_ptr<cAmbW1Signal> inner, int number)
    : cAmbW1Signal(device, inner->Rdr.RdrType, ""), m_Number(number), m_Inner(std::move(inner)) {
  MirrorSignal(*m_Inner, *device);
  if (IsSensor()) {
    UpdateThresholds();
    cAmbLocalSignal::SetDefaultPollingInterval(kProxyPollingMs);
  }
}

SaErrorT cAmbBridgedI2CDeviceSignal::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  return ProxySensorReading(*m_Inner, reading, state);
}

void cAmbBridgedI2CDeviceSignal::Initialize() {
  cAmbW1Signal::Initialize();
  m_Inner->Initialize();
}
