/*
 * Decodes the two calibration records into typed entries and hands out one chip's share in the
 * parameter struct of its driver. Load fetches the raw bytes, has CheckRecord compare them with
 * the record's fixed shape, and then decodes at fixed offsets, so those checks are what keeps the
 * decoding inside the buffer. The members change after the checks have passed, which means a
 * refused record leaves the object as it was. GetChannelCalibration then overlays the loaded
 * values on parameters the caller has already filled with defaults.
 */
#include "controller/power/calibration_data.h"

#include <cstring>

#include "common/eal_log.h"
#include "controller/power/oem_record.h"

namespace {

// Little-endian fields of the records.
int32_t I32(const uint8_t* p) {
  // The top byte is widened to unsigned before the shift, since 0x80 or more shifted by 24 would
  // not fit an int. Bytes 00 00 40 00 give 0x400000.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}
int16_t I16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
// Assembles the bits from byte 7 down, so byte 0 ends up lowest whatever the host's byte order,
// then copies them into the double unchanged. Six zero bytes followed by F0 3F give 1.0.
double F64(const uint8_t* p) {
  uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = u << 8 | p[i];
  double d = 0;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

// Reads 48 bytes from the record's start; the caller must have checked the length.
AmbIpduScaleFactors Factors(const uint8_t* p) {
  AmbIpduScaleFactors f;
  f.VRMS_LSB = F64(p);
  f.IRMS_LSB = F64(p + 8);
  f.kWh_LSB = F64(p + 16);
  f.kW_LSB = F64(p + 24);
  f.kVA_LSB = F64(p + 32);
  f.XTAL = F64(p + 40);
  return f;
}

// A template because the two drivers' parameter structs share these member names but no common
// base.
template <typename P>
void CopyFactors(P& p, const AmbIpduScaleFactors& f) {
  p.VRMS_LSB = f.VRMS_LSB;
  p.IRMS_LSB = f.IRMS_LSB;
  p.kWh_LSB = f.kWh_LSB;
  p.kW_LSB = f.kW_LSB;
  p.kVA_LSB = f.kVA_LSB;
  p.XTAL = f.XTAL;
}

void DumpFactors(const AmbIpduScaleFactors& f) {
  eal_log(4, "Calibration data:\n");
  eal_log(4, "  VRMS/LSB: %g\n", f.VRMS_LSB);
  eal_log(4, "  IRMS/LSB: %g\n", f.IRMS_LSB);
  eal_log(4, "  kWh/LSB:  %g\n", f.kWh_LSB);
  eal_log(4, "  kW/LSB:   %g\n", f.kW_LSB);
  eal_log(4, "  kVA/LSB:  %g\n", f.kVA_LSB);
  eal_log(4, "  XTAL:     %g\n", f.XTAL);
}

// The checks both records share. `name` is the class for the messages.
struct RecordShape {
  const char* name;
  size_t header;
  size_t entry_size;
  size_t min_length;
  int max_entries;
  size_t size_offset;  // entry size byte; the count follows it
};

// Validates `d`; the entry count to copy, or -1 when the record is refused.
int CheckRecord(const RecordShape& s, const std::vector<uint8_t>& d) {
  const size_t len = d.size();
  // Has to come first: the size and count bytes read below exist only in a record this long.
  if (len < s.min_length) {
    eal_log(1, "%s::Load: Wrong length, len=%d\n", s.name, static_cast<int>(len));
    return -1;
  }
  const int size = d[s.size_offset];
  int count = d[s.size_offset + 1];
  // The length must match exactly, with no trailing bytes. Eight entries of 40 bytes need 50 + 8 *
  // 40 = 370.
  if (len != s.header + static_cast<size_t>(size) * count) {
    eal_log(1, "%s::Load: Wrong length, len=%d, entries_len=%d, entry_size=%d, entry_count=%d\n", s.name,
            static_cast<int>(len), static_cast<int>(len - s.header), size, count);
    return -1;
  }
  // The decoders use fixed offsets, so a record that is consistent in itself but has another entry
  // size is refused too.
  if (static_cast<size_t>(size) != s.entry_size) {
    eal_log(1, "%s::Load: Wrong entry size %d, expected %d\n", s.name, size, static_cast<int>(s.entry_size));
    return -1;
  }
  // Surplus entries are cut off rather than refused, because the entry arrays are fixed. Ten
  // entries in a 450-byte record load as 8.
  if (count > s.max_entries) {
    eal_log(2, "%s::Load: Too many entries, only first %d will be loaded\n", s.name, s.max_entries);
    count = s.max_entries;
  }
  return count;
}

// The header is 48 bytes of factors plus the size and count bytes. The minimum equals the header,
// so a record with a count of 0 is accepted and loads no entries.
constexpr RecordShape k7953{"AmbIpdu7953CalibrationData", 50, 40, 50, 8, 48};
// An entry is 17 * 4 + 3 * 2 = 74 bytes. The minimum of 130 is the header plus one entry, so an
// empty record is refused here.
constexpr RecordShape k7868{"AmbIpdu7868CalibrationData", 56, 74, 130, 2, 54};

}  // namespace

// Loads once: after a success, a further call returns false and keeps the data, so IsLoaded is the
// way to ask whether calibration is present. After a failure it may be called again.
bool AmbIpdu7953CalibrationData::Load(cHpiIdrProvider* provider) {
  if (m_Loaded) return false;
  std::vector<uint8_t> data;
  uint8_t version = 0;
  if (!ReadOemRecord(provider, kAmbOem7953Calibration, data, version) || version != 1) return false;
  const int count = CheckRecord(k7953, data);
  if (count < 0) return false;
  m_RawData = std::move(data);
  // Taken from m_RawData because the move has emptied `data`.
  const uint8_t* d = m_RawData.data();
  m_Factors = Factors(d);
  m_EntryCount = count;
  for (int k = 0; k < count; ++k) {
    // The last possible entry, k = 7, starts at 50 + 280 = 330 and ends with byte 369.
    const uint8_t* e = d + 50 + 40 * k;
    AmbIpdu7953CalibrationEntry& x = m_Entries[k];
    x.VGAIN = I32(e);
    x.AIGAIN = I32(e + 4);
    x.BIGAIN = I32(e + 8);
    x.AWGAIN = I32(e + 12);
    x.BWGAIN = I32(e + 16);
    x.AIRMSOS = I32(e + 20);
    x.BIRMSOS = I32(e + 24);
    x.AWATTOS = I32(e + 28);
    x.BWATTOS = I32(e + 32);
    x.PHCALA = I16(e + 36);
    x.PHCALB = I16(e + 38);
  }
  m_Loaded = true;
  eal_log(4, "AmbIpdu7953CalibrationData::Load: ok\n");
  return true;
}

bool AmbIpdu7953CalibrationData::GetChannelCalibration(AmbAde7953Parameters& p, int index) const {
  if (!m_Loaded || index < 0 || index >= m_EntryCount) return false;
  const AmbIpdu7953CalibrationEntry& e = m_Entries[index];
  CopyFactors(p, m_Factors);
  p.PHCALA = e.PHCALA;
  p.PHCALB = e.PHCALB;
  // The record has one voltage gain per chip; the driver writes AVGAIN to both channels.
  p.AVGAIN = e.VGAIN;
  p.AIGAIN = e.AIGAIN;
  p.AWGAIN = e.AWGAIN;
  p.AIRMSOS = e.AIRMSOS;
  p.AWATTOS = e.AWATTOS;
  p.BIGAIN = e.BIGAIN;
  p.BWGAIN = e.BWGAIN;
  p.BIRMSOS = e.BIRMSOS;
  p.BWATTOS = e.BWATTOS;
  return true;
}

// Before a successful load this prints zero factors and no channels.
void AmbIpdu7953CalibrationData::Dump() const {
  DumpFactors(m_Factors);
  eal_log(4, "  Channels: %d\n", m_EntryCount);
  for (int k = 0; k < m_EntryCount; ++k) {
    const AmbIpdu7953CalibrationEntry& e = m_Entries[k];
    eal_log(4, "    Channel %d\n", k);
    eal_log(4, "      VGAIN:   %d\n", e.VGAIN);
    eal_log(4, "      AIGAIN:  %d\n", e.AIGAIN);
    eal_log(4, "      BIGAIN:  %d\n", e.BIGAIN);
    eal_log(4, "      AWGAIN:  %d\n", e.AWGAIN);
    eal_log(4, "      BWGAIN:  %d\n", e.BWGAIN);
    eal_log(4, "      AIRMSOS: %d\n", e.AIRMSOS);
    eal_log(4, "      BIRMSOS: %d\n", e.BIRMSOS);
    eal_log(4, "      AWATTOS: %d\n", e.AWATTOS);
    eal_log(4, "      BWATTOS: %d\n", e.BWATTOS);
    eal_log(4, "      PHCALA:  %d\n", e.PHCALA);
    eal_log(4, "      PHCALB:  %d\n", e.PHCALB);
  }
}

bool AmbIpdu7868CalibrationData::Load(cHpiIdrProvider* provider) {
  if (m_Loaded) return false;
  std::vector<uint8_t> data;
  uint8_t version = 0;
  if (!ReadOemRecord(provider, kAmbOem7868Calibration, data, version) || version != 1) return false;
  const int count = CheckRecord(k7868, data);
  if (count < 0) return false;
  m_RawData = std::move(data);
  const uint8_t* d = m_RawData.data();
  m_Factors = Factors(d);
  // The threshold follows the six factors, at bytes 48 to 51.
  m_WattThreshold = static_cast<uint32_t>(I32(d + 48));
  m_EntryCount = count;
  for (int k = 0; k < count; ++k) {
    const uint8_t* e = d + 56 + 74 * k;
    AmbIpdu7868CalibrationEntry& x = m_Entries[k];
    // The pointers stand in the order of the record's fields, so moving one would load a wrong
    // register value without an error.
    int32_t* values[] = {&x.AVGAIN,  &x.BVGAIN,  &x.CVGAIN,  &x.AIGAIN,  &x.BIGAIN,  &x.CIGAIN,
                         &x.NIGAIN,  &x.AWGAIN,  &x.BWGAIN,  &x.CWGAIN,  &x.AIRMSOS, &x.BIRMSOS,
                         &x.CIRMSOS, &x.NIRMSOS, &x.AWATTOS, &x.BWATTOS, &x.CWATTOS};
    for (size_t i = 0; i < std::size(values); ++i) *values[i] = I32(e + 4 * i);
    x.APHCAL = I16(e + 68);
    x.BPHCAL = I16(e + 70);
    x.CPHCAL = I16(e + 72);
  }
  m_Loaded = true;
  eal_log(4, "AmbIpdu7868CalibrationData::Load: ok\n");
  return true;
}

bool AmbIpdu7868CalibrationData::GetChannelCalibration(AmbAde7868Parameters& p, int channel) const {
  // A channel the record has no entry for keeps the driver's defaults.
  if (!m_Loaded || channel < 0 || channel >= m_EntryCount) return false;
  const AmbIpdu7868CalibrationEntry& e = m_Entries[channel];
  CopyFactors(p, m_Factors);
  p.WattThreshold = m_WattThreshold;
  // Pairs each value with the driver's parameter index, which is also its position in p.Registers;
  // the order of the rows is free.
  const struct {
    int index;
    int32_t value;
  } regs[] = {{cAmbADE7868::kAVGAIN, e.AVGAIN},   {cAmbADE7868::kBVGAIN, e.BVGAIN},
              {cAmbADE7868::kCVGAIN, e.CVGAIN},   {cAmbADE7868::kAIGAIN, e.AIGAIN},
              {cAmbADE7868::kBIGAIN, e.BIGAIN},   {cAmbADE7868::kCIGAIN, e.CIGAIN},
              {cAmbADE7868::kNIGAIN, e.NIGAIN},   {cAmbADE7868::kAWGAIN, e.AWGAIN},
              {cAmbADE7868::kBWGAIN, e.BWGAIN},   {cAmbADE7868::kCWGAIN, e.CWGAIN},
              {cAmbADE7868::kAIRMSOS, e.AIRMSOS}, {cAmbADE7868::kBIRMSOS, e.BIRMSOS},
              {cAmbADE7868::kCIRMSOS, e.CIRMSOS}, {cAmbADE7868::kNIRMSOS, e.NIRMSOS},
              {cAmbADE7868::kAWATTOS, e.AWATTOS}, {cAmbADE7868::kBWATTOS, e.BWATTOS},
              {cAmbADE7868::kCWATTOS, e.CWATTOS}};
  for (const auto& r : regs) p.Registers[r.index] = r.value;
  p.APHCAL = e.APHCAL;
  p.BPHCAL = e.BPHCAL;
  p.CPHCAL = e.CPHCAL;
  return true;
}

void AmbIpdu7868CalibrationData::Dump() const {
  DumpFactors(m_Factors);
  eal_log(4, "  WATT Thr: 0x%x\n", m_WattThreshold);
  eal_log(4, "  Channels: %d\n", m_EntryCount);
  // Names and `values` below are matched by position, so a change to one list needs the same
  // change in the other.
  static const char* const kNames[] = {"AVGAIN:  ", "BVGAIN:  ", "CVGAIN:  ", "AIGAIN:  ", "BIGAIN:  ", "CIGAIN:  ",
                                       "NIGAIN:  ", "AWGAIN:  ", "BWGAIN:  ", "CWGAIN:  ", "AIRMSOS: ", "BIRMSOS: ",
                                       "CIRMSOS: ", "NIRMSOS: ", "AWATTOS: ", "BWATTOS: ", "CWATTOS: "};
  for (int k = 0; k < m_EntryCount; ++k) {
    const AmbIpdu7868CalibrationEntry& e = m_Entries[k];
    const int32_t values[] = {e.AVGAIN,  e.BVGAIN,  e.CVGAIN,  e.AIGAIN,  e.BIGAIN,  e.CIGAIN,
                              e.NIGAIN,  e.AWGAIN,  e.BWGAIN,  e.CWGAIN,  e.AIRMSOS, e.BIRMSOS,
                              e.CIRMSOS, e.NIRMSOS, e.AWATTOS, e.BWATTOS, e.CWATTOS};
    eal_log(4, "    Channel %d\n", k);
    for (size_t i = 0; i < std::size(values); ++i) eal_log(4, "      %s%d\n", kNames[i], values[i]);
    eal_log(4, "      APHCAL:  %d\n", e.APHCAL);
    eal_log(4, "      BPHCAL:  %d\n", e.BPHCAL);
    eal_log(4, "      CPHCAL:  %d\n", e.CPHCAL);
  }
}
