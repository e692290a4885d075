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
  // Under the cache lock: the fresh value, or IsSupported false.
  SaErrorT ReadFreshCache(SaHpiSensorReadingT* reading, SaHpiEventStateT* state);
  void StoreReading(double value);

  cAmbW1Device* m_Device;
  std::recursive_mutex m_CacheMutex;
  double m_CachedValue = 0;
  int m_CacheState = kEmpty;
};
