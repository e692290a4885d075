// The 1-Wire composite device identification record (the maker's OEM record
// 0x44 in a composite sensor module's FRU image): the ROM ids of the
// module's 1-Wire devices by device index and, from version 2 on, the
// input/output direction bits of its GPIO devices.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

class cHpiIdrProvider;

class Amb1WireCompositeDeviceIdentificationData {
 public:
  struct Direction {
    uint32_t word = 0;
    int entries = 0;
  };

  Amb1WireCompositeDeviceIdentificationData() = default;
  explicit Amb1WireCompositeDeviceIdentificationData(cHpiIdrProvider* provider) { Load(provider); }

  bool Load(cHpiIdrProvider* provider);
  bool GetDeviceId(uint8_t id[8], int index) const;
  bool GetIODirection(uint32_t* direction, const uint8_t id[8]) const;
  bool IsLoaded() const { return m_Loaded; }

  int m_DeviceCount = 0;  // read directly by the 1-Wire subsystem
  int m_DirectionCount = 0;

 private:
  bool m_Loaded = false;
  std::vector<uint8_t> m_RawData;
  std::vector<int> m_IdOffsets;
  std::map<int, Direction> m_Directions;
  std::map<uint64_t, int> m_IdIndex;
};
