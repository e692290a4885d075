// The base of every 1-Wire device and signal. A device carries its chip's
// ROM id, the bus master it was found on and its subsystem; a signal keeps a
// small reading cache that the 1-Wire polling thread fills from the chip and
// that sensor polling and the API read, so that no reader waits for the bus.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "controller/core/device/local_device.h"
#include "controller/core/device/local_signal.h"
#include "controller/io/w1/w1_rom_id.h"

class cAmbW1Subsystem;

class cAmbW1Device : public cAmbLocalDevice {
 public:
  cAmbW1Device(cAmbW1Subsystem* subsystem, const AmbW1RomId& romId, int master);
  ~cAmbW1Device() override;

  // "28-000005E2FDC3"
  std::string GetIdText() const { return AmbW1DeviceIdText(m_RomId); }
  // The chip's directory under the platform root, without a trailing "/".
  std::string GetSysfsPath() const;
  // Reads at most `limit` bytes of the chip's file `name` under the
  // subsystem's file-access lock; failures are logged as "<who>: failed to
  // open ..." or "<who>: failed to read data ...".
  bool ReadChipFile(const char* name, const char* who, size_t limit, std::string* bytes);

  AmbW1RomId m_RomId;
  int m_Master;
  cAmbW1Subsystem* m_Subsystem;
};

class cAmbW1Signal : public cAmbLocalSignal {
 public:
  enum CacheState { kEmpty = 0, kRequested = 1, kHandedOut = 2, kFresh = 3 };

  // `device` is the owning device (a module for proxies).
  explicit cAmbW1Signal(cAmbW1Device* device, SaHpiRdrTypeT type, const char* name);
  ~cAmbW1Signal() override;

  SaErrorT GetSensorReading(SaHpiSensorReadingT* reading, SaHpiEventStateT* state) override;

  // A fresh or handed-out value, once; the cache is then empty.
  virtual bool GetCachedReading(double* value);
  virtual bool GetHardwareIdText(std::string* text);
  virtual bool GetHardwareAddressText(std::string* text);
  virtual bool RequestUpdate() { return false; }
  // Reads the chip; on success the cache holds the new value (state fresh).
  virtual bool UpdateReading() { return false; }

 protected:
  // For a proxy of `inner` on `owner`: inner's record under owner's entity
  // path, with inner's first two path elements in front, and inner's event
  // masks, delays and severities.
  void MirrorSignal(const cAmbW1Signal& inner, const cAmbW1Device& owner);
  // For a proxy: inner's reading, its state evaluated again by this
  // signal's thresholds when it has a reading.
  SaErrorT ProxySensorReading(cAmbW1Signal& inner, SaHpiSensorReadingT* reading, SaHpiEventStateT* state);
  // Under the cache lock: the fresh value, or IsSupported false.
  SaErrorT ReadFreshCache(SaHpiSensorReadingT* reading, SaHpiEventStateT* state);
  void StoreReading(double value);

  cAmbW1Device* m_Device;
  std::recursive_mutex m_CacheMutex;
  double m_CachedValue = 0;
  int m_CacheState = kEmpty;
};

// A threshold sensor's record: `type`, FLOAT64 readings in `units` over
// [min, max] with accuracy 0.1, thresholds readable and writable, polled
// every `pollingMs` by default.
void AmbW1ThresholdRecord(cAmbW1Signal& signal, SaHpiSensorTypeT type, SaHpiSensorUnitsT units, double min,
                          double max, uint32_t pollingMs);
