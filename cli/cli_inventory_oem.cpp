/*
 * Recognises the product's records among an area's fields and prints them as text. Fields 0, 1 and
 * 2 supply the maker match, record ID and version, and must have passed through NoteField before
 * field 3, whose bytes AfterField hands to the printer those values select. That identity is reset
 * for each area, while the two continuation flags live on across areas until the next inventory
 * starts. The printers read multi-byte numbers low byte first at fixed offsets and check the
 * field's length before they take a block of bytes.
 */
#include "cli/cli_inventory_oem.h"

#include <cstring>

#include "cli/cli_core.h"

namespace ambcli {

namespace {

// These sizes are the strides through the packed entries and must equal the bytes the entry
// printers consume. The two calibration sizes are also compared with the size byte stored in the
// record.
constexpr size_t kOutletEntry = 4;
constexpr size_t kBranchEntry = 5;
constexpr size_t kOutletCalibrationEntry = 40;
constexpr size_t kInletCalibrationEntry = 74;
constexpr size_t kMaxOutletCalibrationEntries = 4;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before its shift; a plain p[3] << 24 would be done in int and
// could reach the sign bit. Bytes 78 56 34 12 give 0x12345678.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
// Reinterprets the same 32 bits as two's complement, so FF FF FF FF reads as -1.
int32_t S32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
// Builds the bit pattern from the highest byte down, which makes the result independent of the
// host's byte order. memcpy then moves the bits into a double without breaking the aliasing rules;
// double has to be the 8-byte IEEE format.
double F64(const uint8_t* p) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
  double value = 0;
  memcpy(&value, &bits, sizeof value);
  return value;
}

const char* YesNo(bool value) { return value ? _("Yes") : _("No"); }
int Bus(uint8_t byte) { return (byte & 0x80) ? 2 : 1; }
const char* PlugLetter(bool set) { return set ? "B" : "A"; }

// Bits 2-0 of an inlet byte with its set bit (bit 3). Code 3 of the first
// set is the fourth ordering, as in the second set.
const char* PhaseTranslation(uint8_t byte) {
  // Codes 0 to 5 index either table, and 6 and 7 are caught before the lookup, which would
  // otherwise run past the end. Byte 0x0A has bit 3 set and code 2, giving "EDF".
  static const char* const kFirst[] = {"ABC", "ACB", "BAC", "BCA", "CAB", "CBA"};
  static const char* const kSecond[] = {"DEF", "DFE", "EDF", "EFD", "FDE", "FED"};
  const unsigned code = byte & 0x07;
  if (code >= 6) return _("Reserved");
  return (byte & 0x08) ? kSecond[code] : kFirst[code];
}

const char* PhysicalType(uint8_t type) {
  switch (type) {
    case 0: return _("Unspecified");
    case 1: return "C13";
    case 2: return "C19";
    case 3: return "NEMA5-20R";
    default: return _("Unknown");
  }
}

}  // namespace

// Collects the record's identity from three small binary fields. The length is tested along with
// the field ID, so a field of another size leaves the values as StartArea set them, and AfterField
// then finds no match.
void OemRecordDecoder::NoteField(const SaHpiIdrFieldT& field) {
  if (field.Field.DataType != SAHPI_TL_TYPE_BINARY) return;
  const uint8_t* d = field.Field.Data;
  const size_t n = field.Field.DataLength;
  if (field.FieldId == 0 && n == 3) {
    // The maker's number is three bytes, low byte first: 01 02 03 would be compared as 0x030201.
    makerMatch_ = (d[0] | (d[1] << 8) | (d[2] << 16)) == static_cast<int>(AMB_MANUFACTURER_ID);
  } else if (field.FieldId == 1 && n == 1) {
    recordId_ = d[0];
  } else if (field.FieldId == 2 && n == 1) {
    recordVersion_ = d[0];
  }
}

// Acts on field 3 alone, and on that only when field 0 named the expected maker. An ID and version
// pair that is not handled below prints nothing.
void OemRecordDecoder::AfterField(const SaHpiIdrFieldT& field) {
  if (field.FieldId != 3 || !makerMatch_) return;
  const uint8_t* d = field.Field.Data;
  // The length is capped at the buffer's size, and the printers rely on this `n` for their own
  // bounds checks.
  const size_t n = field.Field.DataLength < SAHPI_MAX_TEXT_BUFFER_LENGTH ? field.Field.DataLength
                                                                          : SAHPI_MAX_TEXT_BUFFER_LENGTH;
  if (recordVersion_ == 1) {
    switch (recordId_) {
      case 0x40:
        fputs(_("Quenda iPDU Configuration Record (ID=0x40)\n"), out_);
        fputs(_("    Version = 1\n"), out_);
        Configuration(d, n);
        return;
      case 0x41:
        fputs(_("Quenda Outlet Power Metering Calibration Parameters Record (ID=0x41)\n"), out_);
        fputs(_("    Version = 1\n"), out_);
        OutletCalibration(d, n);
        return;
      case 0x42:
        fputs(_("Quenda Inlet Power Metering Calibration Parameters Record (ID=0x42)\n"), out_);
        fputs(_("    Version = 1\n"), out_);
        InletCalibration(d, n);
        return;
      case 0x43:
        fputs(_("Quenda LCD Calibration Parameters Record (ID=0x43)\n"), out_);
        fputs(_("    Version = 1\n"), out_);
        LcdCalibration(d, n);
        return;
      default:
        break;
    }
  }
  // ID 0x44 stands outside the switch because it is accepted in two versions; version 1 reaches
  // this point through the switch's default.
  if (recordId_ == 0x44 && (recordVersion_ == 1 || recordVersion_ == 2)) {
    fputs(_("Quenda 1-wire Device Identification Record (ID=0x44)\n"), out_);
    fprintf(out_, _("    Version = %d\n"), recordVersion_);
    DeviceIdentification(d, n);
  }
}

// Takes exactly four bytes, which the caller must have checked are there. Byte 1 packs three
// values: 0xA3 is bus 2 (bit 7), module 2 (bits 6-4) and slot 3 (bits 3-0). In byte 3, 0xC1 means
// metering and relay present, no LED control, type C13.
void OemRecordDecoder::Outlet(const uint8_t* e) {
  fprintf(out_, _("Outlet: %d\n"), e[0]);
  fprintf(out_, _("  Bus: %1$d, Module index: %2$d\n"), Bus(e[1]), (e[1] >> 4) & 0x07);
  fprintf(out_, _("  Slot number: %1$d, Branch circuit number: %2$d\n"), e[1] & 0x0F, e[2]);
  fprintf(out_, _("  Metering: %1$s, Relay: %2$s, LED indication control: %3$s\n"), YesNo(e[3] & 0x80),
          YesNo(e[3] & 0x40), YesNo(e[3] & 0x20));
  fprintf(out_, _("  Physical type: %s\n"), PhysicalType(e[3] & 0x0F));
}

void OemRecordDecoder::Configuration(const uint8_t* d, size_t n) {
  // Configuration records alternate within an inventory: the first is read with its fixed part,
  // the next as bare outlet entries, and the flag flips each time. StartInventory has to clear it,
  // or a new inventory could begin in the wrong half.
  const bool continuation = configurationContinues_;
  configurationContinues_ = !configurationContinues_;
  if (continuation) {
    // A continuation has no count, so whole entries are printed until fewer than four bytes
    // remain; 10 bytes give two outlets.
    for (size_t at = 0; at + kOutletEntry <= n; at += kOutletEntry) Outlet(d + at);
    return;
  }
  constexpr size_t kHead = 12;
  if (n < kHead) return;  // no room for the fixed part: nothing more is shown
  const uint8_t inlet = d[0], main = d[1], second = d[2];
  // The top two bits hold the phase count less one, wrapped to 0 to 3: 0x80 gives 2 + 1 = 3, and
  // 0xC0 gives 4 % 4 = 0.
  fprintf(out_, _("Phases: %d\n"), ((inlet >> 6) + 1) % 4);
  fprintf(out_, _("Power on: %s\n"), (inlet & 0x20) ? _("GREEN") : _("RED"));
  fprintf(out_, _("Plug: %1$s, Mux Channel: %2$d\n"), PlugLetter(inlet & 0x10), (inlet >> 3) & 1);
  fprintf(out_, _("Phase translation: %s\n"), PhaseTranslation(inlet));
  fprintf(out_, _("Main Inlet: Metering: %1$s, Relay control: %2$s, Voltage presence detection: %3$s\n"),
          YesNo(main & 0x80), YesNo(main & 0x40), YesNo(main & 0x20));
  // Bit 4 of the main byte announces a second inlet. Its location is in the low bits of that same
  // byte, while its features come from the third byte, laid out like the first from bit 4 down.
  if (main & 0x10) {
    fprintf(out_, _("Second Inlet Module Bus: %1$d, Index: %2$d\n"), (main & 0x08) ? 2 : 1, main & 0x07);
    fprintf(out_, _("Second Inlet: Metering: %1$s, Relay control: %2$s, Voltage presence detection: %3$s\n"),
            YesNo(second & 0x80), YesNo(second & 0x40), YesNo(second & 0x20));
    fprintf(out_, _("Second Inlet Plug: %1$s, Mux Channel: %2$d\n"), PlugLetter(second & 0x10), (second >> 3) & 1);
    fprintf(out_, _("Second Inlet Phase translation: %s\n"), PhaseTranslation(second));
  }
  fprintf(out_, _("Per Phase Max current: %d\n"), d[3]);
  fprintf(out_, _("Per Phase Max voltage: %d\n"), U16(d + 4));
  fprintf(out_, _("Nominal frequency: %d\n"), d[8]);
  fprintf(out_, _("LCD Capabilities: 0x%04X\n"), U16(d + 6));
  // Bit 7 marks the unit as present, bit 3 selects the bus and bits 2-0 the index: 0x8B prints bus
  // 2, index 3.
  if (d[9] & 0x80) fprintf(out_, _("RCM 1 Bus: %1$d, Index: %2$d\n"), (d[9] & 0x08) ? 2 : 1, d[9] & 0x07);
  if (d[10] & 0x80) fprintf(out_, _("RCM 2 Bus: %1$d, Index: %2$d\n"), (d[10] & 0x08) ? 2 : 1, d[10] & 0x07);
  const size_t branches = d[11];
  fprintf(out_, _("Branches: %d\n"), static_cast<int>(branches));
  size_t at = kHead;
  for (size_t i = 0; i < branches; ++i, at += kBranchEntry) {
    if (at + kBranchEntry > n) return;  // the field ends inside the branch entries
    const uint8_t* b = d + at;
    fprintf(out_, _("Branch: %d\n"), b[0]);
    fprintf(out_, _("  Bus: %1$d, Module index: %2$d\n"), Bus(b[1]), (b[1] >> 4) & 0x07);
    fprintf(out_, _("  Slot number: %1$d, Plug designator: %2$s\n"), b[1] & 0x0F, PlugLetter(b[2] & 0x80));
    // Byte 2 also carries the plug in bit 7. For 0xA4 that is plug B, phase (5 & 3) + 1 = 2 and
    // GPIO channel 4.
    fprintf(out_, _("  Phase: %1$d, GPIO channel: %2$d\n"), ((b[2] >> 5) & 0x03) + 1, b[2] & 0x0F);
    fprintf(out_, _("  Metering: %1$s, Circuit breaker: %2$s\n"), YesNo(b[3] & 0x80), YesNo(b[3] & 0x40));
    fprintf(out_, _("  Maximum current: %d\n"), b[4]);
  }
  // The outlet count follows directly after the last branch entry, so its position depends on the
  // branch count. A field that ends here has no outlet part.
  if (at >= n) return;
  const size_t outlets = d[at++];
  fprintf(out_, _("Outlets: %d\n"), static_cast<int>(outlets));
  // Counts the complete entries that fit in the rest. With n = 255 and 6 branches, the outlets
  // start at 12 + 30 + 1 = 43, so (255 - 43) / 4 = 53 fit; a declared count of 60 prints 53 and
  // then the continuation notice.
  const size_t whole = (n - at) / kOutletEntry;
  for (size_t i = 0; i < outlets && i < whole; ++i) Outlet(d + at + i * kOutletEntry);
  if (whole < outlets) fputs(_("Continued in the next Area\n"), out_);
}

// The offsets add up to the 40-byte entry: five unsigned words fill bytes 0-19, four signed words
// 20-35, and two signed 16-bit values 36-39.
void OemRecordDecoder::OutletCalibrationEntry(const uint8_t* e, int number) {
  fprintf(out_, _("Meter Calibration Entry = %d\n"), number);
  const char* const unsignedNames[] = {"VGAIN", "AIGAIN", "BIGAIN", "AWGAIN", "BWGAIN"};
  for (int i = 0; i < 5; ++i) fprintf(out_, "%s = %u\n", unsignedNames[i], U32(e + 4 * i));
  const char* const signedNames[] = {"AIRMSOS", "BIRMSOS", "AWATTOS", "BWATTOS"};
  for (int i = 0; i < 4; ++i) fprintf(out_, "%s = %d\n", signedNames[i], S32(e + 20 + 4 * i));
  fprintf(out_, "PHCALA = %d\n", S16(e + 36));
  fprintf(out_, "PHCALB = %d\n", S16(e + 38));
}

namespace {

// The six doubles both calibration records begin with.
void PrintMeterDoubles(FILE* out, const uint8_t* d) {
  fprintf(out, "VRMS = %.16lf\n", F64(d));
  fprintf(out, "IRMS = %.16lf\n", F64(d + 8));
  fprintf(out, "KWH  = %.16lf\n", F64(d + 16));
  fprintf(out, "KW   = %.16lf\n", F64(d + 24));
  fprintf(out, "KVA  = %.16lf\n", F64(d + 32));
  fprintf(out, "XTAL Frequency  = %.16lf\n", F64(d + 40));
}

}  // namespace

void OemRecordDecoder::OutletCalibration(const uint8_t* d, size_t n) {
  // Uses the same alternation as the configuration record, but with a flag of its own, so the two
  // kinds of record can be interleaved without disturbing each other.
  const bool continuation = calibrationContinues_;
  calibrationContinues_ = !calibrationContinues_;
  if (continuation) {
    // The first record shows at most four entries, so numbering resumes at 5.
    int number = static_cast<int>(kMaxOutletCalibrationEntries) + 1;
    for (size_t at = 0; at + kOutletCalibrationEntry <= n; at += kOutletCalibrationEntry) {
      OutletCalibrationEntry(d + at, number++);
    }
    return;
  }
  constexpr size_t kHead = 50;
  if (n < kHead) return;
  PrintMeterDoubles(out_, d);
  // A different entry size would put every later offset in the wrong place, so nothing after the
  // doubles is decoded.
  if (d[48] != kOutletCalibrationEntry) {
    fprintf(out_, _("Error: Meter Calibration Entry Size = %d, expected 40\n"), d[48]);
    return;
  }
  const size_t count = d[49];
  size_t number = 1;
  // Stops at the declared count or at four, whichever is lower. A count of 6 prints entries 1 to 4
  // and announces the rest.
  for (size_t at = kHead; number <= count && number <= kMaxOutletCalibrationEntries; ++number) {
    if (at + kOutletCalibrationEntry > n) return;  // declared entries beyond the field
    OutletCalibrationEntry(d + at, static_cast<int>(number));
    at += kOutletCalibrationEntry;
  }
  if (count > kMaxOutletCalibrationEntries) fputs(_("Continued in the next Area\n"), out_);
}

void OemRecordDecoder::InletCalibration(const uint8_t* d, size_t n) {
  constexpr size_t kHead = 56;
  if (n < kHead) return;
  PrintMeterDoubles(out_, d);
  fprintf(out_, "Watt Threshold  = %u\n", U32(d + 48));
  if (d[54] != kInletCalibrationEntry) {
    fprintf(out_, _("Error: Meter Calibration Entry Size = %d, expected 74\n"), d[54]);
    return;
  }
  const int count = d[55];
  if (count != 1 && count != 2) {
    fprintf(out_, _("Error: Meter Calibration Entry Count = %d, expected 1 or 2\n"), count);
    return;
  }
  const char* const unsignedNames[] = {"AVGAIN", "BVGAIN", "CVGAIN", "AIGAIN", "BIGAIN",
                                       "CIGAIN", "NIGAIN", "AWGAIN", "BWGAIN", "CWGAIN"};
  const char* const signedNames[] = {"AIRMSOS", "BIRMSOS", "CIRMSOS", "NIRMSOS", "AWATTOS", "BWATTOS", "CWATTOS"};
  const char* const phaseNames[] = {"APHCAL", "BPHCAL", "CPHCAL"};
  for (int i = 0; i < count; ++i) {
    // Entry 2 starts at 56 + 74 = 130 and needs 204 bytes in all. Within an entry, ten unsigned
    // words end at 40, seven signed ones at 68, and three 16-bit values at 74.
    const size_t at = kHead + static_cast<size_t>(i) * kInletCalibrationEntry;
    if (at + kInletCalibrationEntry > n) return;
    const uint8_t* e = d + at;
    fprintf(out_, _("Meter Calibration Entry = %d\n"), i + 1);
    for (int k = 0; k < 10; ++k) fprintf(out_, "%s = %u\n", unsignedNames[k], U32(e + 4 * k));
    for (int k = 0; k < 7; ++k) fprintf(out_, "%s = %d\n", signedNames[k], S32(e + 40 + 4 * k));
    for (int k = 0; k < 3; ++k) fprintf(out_, "%s = %d\n", phaseNames[k], S16(e + 68 + 2 * k));
  }
}

void OemRecordDecoder::LcdCalibration(const uint8_t* d, size_t n) {
  // Prints up to seven four-byte values, fewer if the field is short. Bytes are written from the
  // highest down, so 01 02 03 04 shows as 0x04030201.
  for (unsigned i = 0; i < 7 && 4 * i + 4 <= n; ++i) {
    const uint8_t* p = d + 4 * i;
    fprintf(out_, "LCD Parameter %u = 0x%02x%02x%02x%02x\n", i + 1, p[3], p[2], p[1], p[0]);
  }
}

void OemRecordDecoder::DeviceIdentification(const uint8_t* d, size_t n) {
  size_t at = 0;
  // Version 2 puts a counted list of expander and value pairs ahead of the device entries; version
  // 1 starts with the entries at offset 0.
  if (recordVersion_ == 2) {
    if (n < 1) return;
    const size_t pairs = d[0];
    at = 1;
    for (size_t i = 0; i < pairs; ++i, at += 2) {
      if (at + 2 > n) return;  // the pairs run past the field
      const uint8_t expander = d[at], value = d[at + 1];
      // Consecutive pairs of one expander share a line. The previous pair's expander sits at d[at
      // - 2], which is read only from the second pair on. Pairs (0,0x20) (0,0x21) (1,0x20) print
      // two lines, numbered 1 and 2.
      if (i == 0 || expander != d[at - 2]) {
        if (i != 0) fputc('\n', out_);
        fprintf(out_, "I/O Expander %d = 0x%02x", expander + 1, value);
      } else {
        fprintf(out_, ", 0x%02x", value);
      }
      if (i + 1 == pairs) fputc('\n', out_);
    }
  }
  unsigned number = 1;
  // Each device takes eight bytes: byte 0 is shown first, then bytes 6 down to 1. Byte 7 is not
  // shown, and a tail shorter than eight bytes is ignored.
  for (; at + 8 <= n; at += 8) {
    const uint8_t* e = d + at;
    fprintf(out_, "%u = %02x - %02x%02x%02x%02x%02x%02x\n", number++, e[0], e[6], e[5], e[4], e[3], e[2], e[1]);
  }
}

}  // namespace ambcli
