#include "controller/power/onewire_composite_id.h"

#include <cstring>

#include "common/eal_log.h"
#include "common/eal_run.h"
#include "controller/power/oem_record.h"

namespace {
uint64_t IdKey(const uint8_t* id) {
  uint64_t k = 0;
  for (int i = 7; i >= 0; --i) k = k << 8 | id[i];
  return k;
}
}  // namespace

bool Amb1WireCompositeDeviceIdentificationData::Load(cHpiIdrProvider* provider) {
  if (m_Loaded) return false;
  m_IdOffsets.clear();
  uint8_t version = 0;
  if (!ReadOemRecord(provider, kAmbOem1WireCompositeId, m_RawData, version)) return false;
  const int len = static_cast<int>(m_RawData.size());
  if (version == 1) {
    if (len != 8 && len != 16 && len != 24 && len != 32) {
      eal_log(1, "Amb1WireCompositeDeviceIdentificationData::Load: Wrong length, len=%d\n", len);
      return false;
    }
    m_DeviceCount = len / 8;
    for (int i = 0; i < m_DeviceCount; ++i) m_IdOffsets.push_back(8 * i);
    m_Loaded = true;
    eal_log(4, "Amb1WireCompositeDeviceIdentificationData::Load: record ver 1 has been loaded\n");
    return true;
  }
  if (version != 2) {
    eal_log(1, "Amb1WireCompositeDeviceIdentificationData::Load: Unsupported version record (0x%x)\n", version);
    return false;
  }
  if (len < 2) {
    eal_log(1, "Amb1WireCompositeDeviceIdentificationData::Load: Wrong length, len=%d\n", len);
    return false;
  }
  m_DirectionCount = m_RawData[0];
  const int offset = 2 * m_DirectionCount + 1;
  if (len <= 2 * m_DirectionCount + 8 || (len - offset) % 8 != 0) {
    eal_log(1, "Amb1WireCompositeDeviceIdentificationData::Load: Wrong length, len=%d (offset=%d)\n", len, offset);
    return false;
  }
  m_DeviceCount = (len - offset) / 8;
  for (int i = 0; i < m_DirectionCount; ++i) {
    const int index = m_RawData[1 + 2 * i];
    const uint32_t dir = m_RawData[2 + 2 * i];
    if (index >= m_DeviceCount) {
      eal_log(1, "Amb1WireCompositeDeviceIdentificationData::Load: Wrong GPIO device index %d\n", index);
      return false;
    }
    eal_log(4, "Amb1WireCompositeDeviceIdentificationData::Load: GPIO device index=%d, dir=0x%4.4X\n", index, dir);
    auto it = m_Directions.find(index);
    if (it == m_Directions.end()) {
      m_Directions[index] = Direction{dir, 1};
    } else {
      if (8 * it->second.entries < 32) it->second.word += dir << (8 * it->second.entries);
      ++it->second.entries;
    }
  }
  for (int j = 0; j < m_DeviceCount; ++j) {
    m_IdOffsets.push_back(offset + 8 * j);
    m_IdIndex[IdKey(&m_RawData[offset + 8 * j])] = j;
  }
  m_Loaded = true;
  eal_log(4, "Amb1WireCompositeDeviceIdentificationData::Load: record ver 2 has been loaded\n");
  return true;
}

bool Amb1WireCompositeDeviceIdentificationData::GetDeviceId(uint8_t id[8], int index) const {
  if (!m_Loaded || index < 0 || index >= m_DeviceCount || index >= static_cast<int>(m_IdOffsets.size())) return false;
  std::memcpy(id, &m_RawData[m_IdOffsets[index]], 8);
  eal_log(8, "GetDeviceId(%d): %s\n", index, eal_hex_string(id, 8));
  return true;
}

bool Amb1WireCompositeDeviceIdentificationData::GetIODirection(uint32_t* direction, const uint8_t id[8]) const {
  auto it = m_IdIndex.find(IdKey(id));
  if (it == m_IdIndex.end()) {
    eal_log(1, "Amb1WireCompositeDeviceIdentificationData::GetIODirection: device hasn't been found!\n");
    return false;
  }
  auto d = m_Directions.find(it->second);
  if (d == m_Directions.end()) {
    eal_log(1, "Amb1WireCompositeDeviceIdentificationData::GetIODirection: GPIO (idx=%d) hasn't been found!\n",
            it->second);
    return false;
  }
  *direction = d->second.word;
  eal_log(8, "Amb1WireCompositeDeviceIdentificationData::GetIODirection: GPIO idx=%d, dir=%8.8X\n", it->second,
          d->second.word);
  return true;
}
