// Metering calibration records (the maker's OEM records in a module's FRU
// image): 0x41 for the ADE7953 meters of an outlet module (up to 8 chips),
// 0x42 for the ADE7868 meters of the inlet module (up to 2, entry k for the
// meter on multiplexer channel k). Each answers one chip's calibration in the
// form its driver takes.
#pragma once

#include <cstdint>
#include <vector>

#include "controller/power/ade7868.h"
#include "controller/power/ade7953.h"

class cHpiIdrProvider;

// The six scale factors that open both records.
struct AmbIpduScaleFactors {
  double VRMS_LSB = 0, IRMS_LSB = 0, kWh_LSB = 0, kW_LSB = 0, kVA_LSB = 0, XTAL = 0;
};

struct AmbIpdu7953CalibrationEntry {
  int32_t VGAIN = 0, AIGAIN = 0, BIGAIN = 0, AWGAIN = 0, BWGAIN = 0, AIRMSOS = 0, BIRMSOS = 0, AWATTOS = 0,
          BWATTOS = 0;
  int16_t PHCALA = 0, PHCALB = 0;
};

struct AmbIpdu7868CalibrationEntry {
  int32_t AVGAIN = 0, BVGAIN = 0, CVGAIN = 0, AIGAIN = 0, BIGAIN = 0, CIGAIN = 0, NIGAIN = 0, AWGAIN = 0,
          BWGAIN = 0, CWGAIN = 0, AIRMSOS = 0, BIRMSOS = 0, CIRMSOS = 0, NIRMSOS = 0, AWATTOS = 0, BWATTOS = 0,
          CWATTOS = 0;
  int16_t APHCAL = 0, BPHCAL = 0, CPHCAL = 0;
};

class AmbIpdu7953CalibrationData {
 public:
  static constexpr int kMaxEntries = 8;

  AmbIpdu7953CalibrationData() = default;
  explicit AmbIpdu7953CalibrationData(cHpiIdrProvider* provider) { Load(provider); }

  bool Load(cHpiIdrProvider* provider);
  // Writes chip `index`'s calibration into `p` (other members keep the
  // caller's values); false, `p` untouched, for a chip without an entry.
  bool GetChannelCalibration(AmbAde7953Parameters& p, int index) const;
  void Dump() const;

  bool IsLoaded() const { return m_Loaded; }
  int EntryCount() const { return m_EntryCount; }

 private:
  AmbIpdu7953CalibrationEntry m_Entries[kMaxEntries];
  AmbIpduScaleFactors m_Factors;
  int m_EntryCount = 0;
  std::vector<uint8_t> m_RawData;
  bool m_Loaded = false;
};

class AmbIpdu7868CalibrationData {
 public:
  static constexpr int kMaxEntries = 2;

  AmbIpdu7868CalibrationData() = default;
  explicit AmbIpdu7868CalibrationData(cHpiIdrProvider* provider) { Load(provider); }

  bool Load(cHpiIdrProvider* provider);
  // Writes the calibration of the meter on channel `channel` into `p`;
  // false, `p` untouched, for a channel without an entry.
  bool GetChannelCalibration(AmbAde7868Parameters& p, int channel) const;
  void Dump() const;

  bool IsLoaded() const { return m_Loaded; }
  int EntryCount() const { return m_EntryCount; }

 private:
  AmbIpdu7868CalibrationEntry m_Entries[kMaxEntries];
  AmbIpduScaleFactors m_Factors;
  uint32_t m_WattThreshold = 0;
  int m_EntryCount = 0;
  std::vector<uint8_t> m_RawData;
  bool m_Loaded = false;
};
