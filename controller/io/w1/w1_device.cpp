/*
 * Holds what 1-Wire devices and their signals share: identity, chip file access, a cached reading
 * and the copying of a signal onto a proxy. A device derives its entity path and default tag from
 * its ROM id. StoreReading puts a value in the signal's cache; GetCachedReading takes it out and
 * can ask for the next update, while ReadFreshCache only looks. The cached value and its state are
 * guarded by m_CacheMutex, and chip files are read under the subsystem's file-access lock.
 */
#include "controller/io/w1/w1_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/amb_platform.h"
#include "common/eal_log.h"
#include "common/entity_path.h"
#include "common/reading_value.h"
#include "controller/io/w1/w1_subsystem.h"

namespace {

constexpr SaHpiEntityTypeT kEntitySerialLow = 212;
constexpr SaHpiEntityTypeT kEntitySerialHigh = 211;
constexpr SaHpiEntityTypeT kEntityMaster = 210;
constexpr SaHpiCapabilitiesT kCapabilities = 0x4000020B;  // RESOURCE, CONTROL, INVENTORY_DATA, RDR, SENSOR

}  // namespace

cAmbW1Device::cAmbW1Device(cAmbW1Subsystem* subsystem, const AmbW1RomId& romId, int master)
    : cAmbLocalDevice(subsystem), m_RomId(romId), m_Master(master), m_Subsystem(subsystem) {
  SaHpiRptEntryT& e = RptEntry;
  e.ResourceInfo.FirmwareMajorRev = 1;
  e.ResourceInfo.FirmwareMinorRev = 1;
  // Bytes 1 to 6 of the ROM id are the serial number, low byte first, split here into two 24-bit
  // halves. Bytes 1 to 3 of 56 34 12 (hexadecimal) give low = 0x123456. The family in byte 0 does
  // not enter the path.
  const uint32_t low = romId[1] | romId[2] << 8 | romId[3] << 16;
  const uint32_t high = romId[4] | romId[5] << 8 | romId[6] << 16;
  // An HPI entity path runs from the entity itself up to the root, which ends it.
  e.ResourceEntity.Entry[0] = {kEntitySerialLow, low};
  e.ResourceEntity.Entry[1] = {kEntitySerialHigh, high};
  e.ResourceEntity.Entry[2] = {kEntityMaster, static_cast<SaHpiEntityLocationT>(master)};
  e.ResourceEntity.Entry[3] = {SAHPI_ENT_ROOT, 0};
  e.ResourceCapabilities = kCapabilities;
  e.ResourceSeverity = SAHPI_INFORMATIONAL;
  e.ResourceFailed = SAHPI_FALSE;
  AmbSetTextBuffer(e.ResourceTag, GetIdText());
}

cAmbW1Device::~cAmbW1Device() {
  eal_log(EAL_ZONE_INFO, "Destructor for 1-wire device %d(%p)\n", static_cast<int>(ResourceId),
          static_cast<void*>(this));
}

std::string cAmbW1Device::GetSysfsPath() const { return amb::SysPath(AmbW1DeviceDirectory(m_RomId)); }

// Returns what one read delivers, at most limit bytes, so a longer file is cut off. *bytes is
// changed only on success. An empty file counts as a failure and is logged with error 0.
bool cAmbW1Device::ReadChipFile(const char* name, const char* who, size_t limit, std::string* bytes) {
  const std::string path = GetSysfsPath() + "/" + name;
  std::lock_guard<std::recursive_mutex> files(m_Subsystem->FileAccessMutex());
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    eal_log(EAL_ZONE_ERROR, "%s: failed to open %s, error=%d\n", who, path.c_str(), errno);
    return false;
  }
  std::vector<char> buffer(limit);
  ssize_t n;
  do {
    n = read(fd, buffer.data(), buffer.size());
  } while (n < 0 && errno == EINTR);
  // Saved at once, because close may change errno before it is logged.
  const int readError = errno;
  close(fd);
  if (n < 1) {
    eal_log(EAL_ZONE_ERROR, "%s: failed to read data, error=%d\n", who, n < 0 ? readError : 0);
    return false;
  }
  bytes->assign(buffer.data(), static_cast<size_t>(n));
  return true;
}

cAmbW1Signal::cAmbW1Signal(cAmbW1Device* device, SaHpiRdrTypeT type, const char* name)
    : cAmbLocalSignal(device), m_Device(device) {
  Rdr.RdrType = type;
  // Copied once, so a later change to the device's path does not reach the signal.
  if (device != nullptr) Rdr.Entity = device->RptEntry.ResourceEntity;
  SetName(name != nullptr ? name : "");
}

cAmbW1Signal::~cAmbW1Signal() {
  eal_log(EAL_ZONE_INFO, "Destructor for 1-Wire signal %c%d (%p)\n", IsSensor() ? 'S' : 'C',
          static_cast<int>(Number), static_cast<void*>(this));
}

// Hands out the cached value and asks for the next one. On an empty cache the first call requests
// an update and returns false, unless the value arrives during the request. Once StoreReading has
// run, the next call returns that value, marks it kHandedOut and requests another; until that
// arrives, further calls repeat the old value.
bool cAmbW1Signal::GetCachedReading(double* value) {
  std::unique_lock<std::recursive_mutex> lock(m_CacheMutex);
  bool found = false;
  // An update is already on its way, so no second one is requested.
  if (m_CacheState == kRequested) return false;
  if (m_CacheState == kHandedOut || m_CacheState == kFresh) {
    if (value != nullptr) *value = m_CachedValue;
    found = true;
    m_CacheState = kHandedOut;
  } else {
    m_CacheState = kRequested;
  }
  // Released so that another thread can run StoreReading during the request. The state was set
  // before this point, so a value stored meanwhile leaves kFresh standing.
  lock.unlock();
  const bool requested = RequestUpdate();
  lock.lock();
  if (!requested) {
    // With no update coming, kRequested would make later calls return false without asking again;
    // kEmpty lets the next call retry. A value already copied out is still returned this time.
    if (m_CacheState == kRequested || m_CacheState == kHandedOut) m_CacheState = kEmpty;
    return found;
  }
  // The update finished during the request, so the newer value replaces the one copied above.
  if (m_CacheState == kFresh) {
    if (value != nullptr) *value = m_CachedValue;
    return true;
  }
  return found;
}

bool cAmbW1Signal::GetHardwareIdText(std::string* text) {
  // Succeeds without a device too, giving an empty text.
  if (text != nullptr) *text = m_Device != nullptr ? m_Device->GetIdText() : std::string();
  return true;
}

bool cAmbW1Signal::GetHardwareAddressText(std::string* text) { return GetHardwareIdText(text); }

SaErrorT cAmbW1Signal::GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  if (state != nullptr) *state = 0;
  if (reading != nullptr) {
    const SaHpiSensorDataFormatT& format = SensorRec().DataFormat;
    if (!IsSensor() || !format.IsSupported) {
      reading->IsSupported = SAHPI_FALSE;
    } else {
      reading->Type = format.ReadingType;
      double value = 0;
      // Having no value yet is not an error: the reading is marked unsupported and the call can
      // still return SA_OK.
      if (!GetCachedReading(&value)) {
        reading->IsSupported = SAHPI_FALSE;
      } else {
        reading->IsSupported = SAHPI_TRUE;
        switch (format.ReadingType) {
          case SAHPI_SENSOR_READING_TYPE_INT64:
            // The cast drops the fraction: 21.9 becomes 21.
            reading->Value.SensorInt64 = static_cast<SaHpiInt64T>(value);
            break;
          case SAHPI_SENSOR_READING_TYPE_UINT64:
            reading->Value.SensorUint64 = static_cast<SaHpiUint64T>(value);
            break;
          case SAHPI_SENSOR_READING_TYPE_FLOAT64:
            reading->Value.SensorFloat64 = value;
            break;
          default:
            return SA_ERR_HPI_INVALID_DATA;
        }
      }
    }
  }
  if (state != nullptr) EvaluateReading(reading, state);
  return SA_OK;
}

// Makes this signal a copy of inner that belongs to owner. It is a snapshot: later changes to the
// inner signal's record, masks or delays are not followed.
void cAmbW1Signal::MirrorSignal(const cAmbW1Signal& inner, const cAmbW1Device& owner) {
  Rdr = inner.Rdr;
  Extended = inner.Extended;
  // The path is the owner's with the chip's two serial entries put in front, so chips of one
  // module stay distinct. This must follow the copy of Rdr, which brings in the inner signal's
  // path.
  Rdr.Entity = owner.RptEntry.ResourceEntity;
  const SaHpiEntityPathT& innerPath = inner.Rdr.Entity;
  PrependEntityPathElements(&Rdr.Entity, innerPath.Entry[0].EntityType, innerPath.Entry[0].EntityLocation,
                            innerPath.Entry[1].EntityType, innerPath.Entry[1].EntityLocation);
  AssertEventMask = inner.AssertEventMask;
  DeassertEventMask = inner.DeassertEventMask;
  AssertionDelayCount = inner.AssertionDelayCount;
  DelaysActive = inner.DelaysActive;
  for (int i = 0; i < kStates; ++i) {
    AssertionDelays[i] = inner.AssertionDelays[i];
    DeassertionDelays[i] = inner.DeassertionDelays[i];
    Severities[i] = inner.Severities[i];
  }
}

SaErrorT cAmbW1Signal::ProxySensorReading(cAmbW1Signal& inner, SaHpiSensorReadingT* reading,
                                          SaHpiEventStateT* state) {
  const SaErrorT err = inner.GetSensorReading(reading, state);
  // The inner signal has already set a state from its own record; the proxy evaluates the value
  // again, so the state reported is the proxy's.
  if (err == SA_OK && reading != nullptr && state != nullptr && IsSensor() && SensorRec().DataFormat.IsSupported) {
    EvaluateReading(reading, state);
  }
  return err;
}

// Unlike GetCachedReading, this requests no update and leaves the state alone, so repeated calls
// return the same value until the next StoreReading. It suits signals whose UpdateReading is run
// by polling. Without a fresh value the reading is unsupported, yet the result is SA_OK.
SaErrorT cAmbW1Signal::ReadFreshCache(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) {
  std::lock_guard<std::recursive_mutex> lock(m_CacheMutex);
  if (state != nullptr) *state = 0;
  if (reading != nullptr) {
    if (m_CacheState == kFresh) {
      reading->IsSupported = SAHPI_TRUE;
      reading->Type = SAHPI_SENSOR_READING_TYPE_FLOAT64;
      reading->Value.SensorFloat64 = m_CachedValue;
      if (state != nullptr) EvaluateReading(reading, state);
    } else {
      reading->IsSupported = SAHPI_FALSE;
    }
  }
  return SA_OK;
}

// Value and state change under one lock, so a reader cannot see kFresh with the old value. Storing
// also ends a pending kRequested.
void cAmbW1Signal::StoreReading(double value) {
  std::lock_guard<std::recursive_mutex> lock(m_CacheMutex);
  m_CachedValue = value;
  m_CacheState = kFresh;
}

// Fills in a floating-point threshold sensor whose limits min and max are given in units. It
// leaves the thresholds themselves to UpdateThresholds, which the caller runs afterwards.
void AmbW1ThresholdRecord(cAmbW1Signal& signal, SaHpiSensorTypeT type, SaHpiSensorUnitsT units, double min,
                          double max, uint32_t pollingMs) {
  SaHpiSensorRecT& rec = signal.SensorRec();
  rec.Type = type;
  rec.Category = SAHPI_EC_THRESHOLD;
  rec.EventCtrl = SAHPI_SEC_PER_EVENT;
  // The low six bits are the six HPI threshold states: minor, major and critical, each lower and
  // upper.
  rec.Events = 0x3F;
  rec.DataFormat.IsSupported = SAHPI_TRUE;
  rec.DataFormat.ReadingType = SAHPI_SENSOR_READING_TYPE_FLOAT64;
  rec.DataFormat.BaseUnits = units;
  rec.DataFormat.Range.Flags = SAHPI_SRF_MIN | SAHPI_SRF_MAX;
  rec.DataFormat.Range.Min = FloatReading(min);
  rec.DataFormat.Range.Max = FloatReading(max);
  rec.DataFormat.AccuracyFactor = 0.1;
  rec.ThresholdDefn.IsAccessible = SAHPI_TRUE;
  rec.ThresholdDefn.ReadThold = 0xFF;
  rec.ThresholdDefn.WriteThold = 0xFF;
  signal.Extended.Value1 = 0.1;
  signal.SetDefaultPollingInterval(pollingMs);
}
