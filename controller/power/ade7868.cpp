/*
 * Sets up a three-phase energy meter over I2C and converts its raw registers to physical values. A
 * table indexed by parameter number gives each register's address, transfer length, value width
 * and sign handling, and WriteParameter and ReadParameter both work from it. The constructor
 * writes the calibration while recording the encoded values in a map, then compares the chip's
 * registers with that map, and unlocks and rewrites them on a mismatch. The getters read one or
 * more registers and scale them with the factors in m_Parameters.
 */
#include "controller/power/ade7868.h"

#include <linux/i2c.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "common/eal_log.h"
#include "common/eal_run.h"
#include "controller/core/hw/hw_smbus.h"

namespace {

// Tells how the bits above a value's width are filled in the transfer. Encode masks signed kZP and
// kZPSE values to different widths, and ReadParameter extends the sign of both itself, while kSE
// words are taken as they arrive.
enum Padding : uint8_t { kNone, kZP, kZPSE, kSE };

// bytes is the length on the bus and bits the width of the value inside it: a 24-bit gain travels
// in 4 bytes. index repeats the slot's own position, so a reserved slot shows up as a mismatch.
struct Ade7868Register {
  int index;  // -1: reserved slot
  uint16_t address;
  uint8_t bytes;
  uint8_t bits;
  Padding padding;
  bool is_signed;
};

// The chip's registers as the driver uses them, by parameter index.
constexpr auto kRegisters = [] {
  // An array cannot be returned by value, so the struct carries it out of the lambda.
  struct Table {
    Ade7868Register r[cAmbADE7868::kParameterCount];
  } t{};
  // Marks every slot reserved first. Indexes 60 to 66 are not filled below, so reads and writes of
  // them are refused.
  for (int i = 0; i < cAmbADE7868::kParameterCount; ++i) t.r[i] = {-1, 0, 0, 0, kNone, false};
  for (int i = 0; i <= 40; ++i) t.r[i] = {i, static_cast<uint16_t>(0x4380 + i), 4, 24, kZPSE, true};
  t.r[41] = {41, 0x43AB, 4, 24, kZP, false};
  t.r[42] = {42, 0x43AC, 4, 24, kZP, false};
  for (int i = 43; i <= 49; ++i) t.r[i] = {i, static_cast<uint16_t>(0x43C0 + i - 43), 4, 24, kZP, true};
  t.r[50] = {50, 0xE228, 2, 16, kNone, false};
  for (int i = 51; i <= 53; ++i) t.r[i] = {i, static_cast<uint16_t>(0xE400 + i - 51), 4, 32, kNone, true};
  for (int i = 54; i <= 56; ++i) t.r[i] = {i, static_cast<uint16_t>(0xE513 + i - 54), 4, 24, kSE, true};
  for (int i = 57; i <= 59; ++i) t.r[i] = {i, static_cast<uint16_t>(0xE519 + i - 57), 4, 24, kSE, true};
  for (int i = 67; i <= 69; ++i) t.r[i] = {i, static_cast<uint16_t>(0xE601 + i - 67), 2, 16, kNone, false};
  t.r[70] = {70, 0xE607, 2, 16, kNone, false};
  t.r[71] = {71, 0xE60E, 2, 16, kNone, false};
  for (int i = 72; i <= 74; ++i) t.r[i] = {i, static_cast<uint16_t>(0xE614 + i - 72), 2, 10, kZP, true};
  t.r[75] = {75, 0xE7E3, 1, 8, kNone, false};
  t.r[76] = {76, 0xE7FE, 1, 8, kNone, false};
  return t;
}();

// A shift by 32 would be undefined, so full-width values pass through unchanged.
uint32_t LowBits(uint32_t v, int bits) { return bits >= 32 ? v : v & ((1u << bits) - 1); }

}  // namespace

void AmbAde7868Parameters::SetDefaults() {
  VRMS_LSB = 8.3603e-05;
  IRMS_LSB = 1.5339e-05;
  kWh_LSB = 1.0 / 3600000.0;
  kW_LSB = 1.158e-05;
  kVA_LSB = 1.158e-05;
  XTAL = 16.384;
  // Sent in two parts: 0x02 goes to kWTHR1 and 0x20A860 to kWTHR0.
  WattThreshold = 0x0220A860;
  for (int32_t& r : Registers) r = 0;  // a gain of 0 is unity on this chip
  APHCAL = BPHCAL = CPHCAL = 0;
}

// Failures are reported only in the log. The second writing attempt can reuse the map because each
// entry is overwritten under its index.
cAmbADE7868::cAmbADE7868(int bus, int address, const AmbAde7868Parameters& parameters)
    : m_Bus(bus), m_Address(address), m_Parameters(parameters) {
  RememberedMap map;
  if (!InitRegistersAndRemember(map) && !InitRegistersAndRemember(map)) {
    eal_log(1, "cAmbADE7868::cAmbADE7868: cannot write calibration parameters to bus:%d, device:0x%2.2X\n", m_Bus,
            m_Address);
    return;
  }
  // A transfer can succeed although a write-protected chip keeps its old value, so the read-back
  // decides whether unlocking is needed.
  if (VerifyRegisters(map)) return;
  if (UnlockRegisters()) {
    map.clear();
    if (InitRegistersAndRemember(map)) VerifyRegisters(map);
  }
}

// Turns a signed value into the bit pattern for the register. Values matching no branch go out as
// plain two's complement.
uint32_t cAmbADE7868::Encode(int index, int32_t value) {
  const Ade7868Register& r = kRegisters.r[index];
  uint32_t u = static_cast<uint32_t>(value);
  if (index >= kAPHCAL && index <= kCPHCAL) {
    // Sign and magnitude: 5 stays 0x005, while -5 becomes 512 + 5 = 0x205. Magnitudes above 511
    // lose their upper bits.
    u = value < 0 ? 512 + (std::abs(value) & 0x1FF) : (value & 0x1FF);  // sign in bit 9
  } else if (r.is_signed && r.padding == kZP) {
    u = LowBits(u, r.bits);
  } else if (r.is_signed && r.padding == kZPSE && r.bits == 24) {
    // Clears the top four bits and keeps the sign in bits 24 to 27: -1 is sent as 0x0FFFFFFF.
    u &= 0x0FFFFFFF;
  }
  return u;
}

// Sends the register address and the value in a single I2C message. An index out of range or in a
// reserved slot is refused before the bus is opened.
bool cAmbADE7868::WriteParameter(int index, int32_t value) {
  if (index < 0 || index >= kParameterCount) return false;
  const Ade7868Register& r = kRegisters.r[index];
  if (r.index != index) {
    eal_log(1, "cAmbADE7868::WriteParameter: internal error, wrong signal\n");
    return false;
  }
  int fd = -1;
  if (smb_open(m_Bus, &fd) != 0) {
    eal_log(1, "cAmbADE7868::WriteParameter: failed to open bus %d for device 0x%2.2X\n", m_Bus, m_Address);
    return false;
  }
  const uint32_t u = Encode(index, value);
  uint8_t buf[6] = {static_cast<uint8_t>(r.address >> 8), static_cast<uint8_t>(r.address & 0xFF)};
  // The most significant byte goes first: the value 1 in a 2-byte register is sent as 00 01.
  for (int i = 0; i < r.bytes; ++i) buf[2 + i] = static_cast<uint8_t>(u >> (8 * (r.bytes - 1 - i)));
  i2c_msg msg{};
  msg.flags = 0;
  msg.len = static_cast<uint16_t>(2 + r.bytes);
  msg.buf = buf;
  const int res = smb_i2c_rdwr_locked(fd, m_Address, &msg, 1);
  eal_log(4, "cAmbADE7868::WriteParameter: bus=%d, reg=%x, len=%d, val=%ld (%lx): %s\n", m_Bus, r.address, r.bytes,
          static_cast<long>(value), static_cast<unsigned long>(u), eal_hex_string(buf + 2, r.bytes));
  smb_close(fd);
  if (res != 0) {
    eal_log(1, "cAmbADE7868::WriteParameter: failed to write value bus:%d device:0x%2.2X reg:%d\n", m_Bus,
            m_Address, r.address);
    return false;
  }
  return true;
}

// Writes the register address, then reads the data back in the same combined transfer. On failure
// *value is left as it was.
bool cAmbADE7868::ReadParameter(int index, int32_t* value) {
  if (index < 0 || index >= kParameterCount) return false;
  const Ade7868Register& r = kRegisters.r[index];
  if (r.index != index) {
    eal_log(1, "cAmbADE7868::ReadParameter: internal error, wrong signal\n");
    return false;
  }
  int fd = -1;
  if (smb_open(m_Bus, &fd) != 0) {
    eal_log(1, "cAmbADE7868::ReadParameter: failed to open bus %d for device 0x%2.2X\n", m_Bus, m_Address);
    return false;
  }
  uint8_t addr[2] = {static_cast<uint8_t>(r.address >> 8), static_cast<uint8_t>(r.address & 0xFF)};
  uint8_t data[4] = {0, 0, 0, 0};
  i2c_msg msgs[2]{};
  int res = 0;
  {
    // Held across the retry and its 50 ms pause, so another thread's read through this object
    // waits until both attempts are over.
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Fills in both messages anew for each attempt, so the retry does not depend on what the first
    // one left in them.
    auto transfer = [&] {
      msgs[0].flags = 0;
      msgs[0].len = 2;
      msgs[0].buf = addr;
      msgs[1].flags = I2C_M_RD;
      msgs[1].len = r.bytes;
      msgs[1].buf = data;
      return smb_i2c_rdwr_locked(fd, m_Address, msgs, 2);
    };
    res = transfer();
    if (res == -11) {  // EAGAIN: the chip was busy; one more try
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      res = transfer();
      eal_log(4, "cAmbADE7868::ReadParameter: recovered from bus error, with res=%d\n", res);
    }
  }
  if (res != 0) {
    smb_close(fd);
    eal_log(1, "cAmbADE7868::ReadParameter: failed to read value bus:%d device:0x%2.2X reg:%d(%x), res=%d\n", m_Bus,
            m_Address, r.address, r.address, res);
    return false;
  }
  uint32_t u = 0;
  if (r.bytes == 1) {
    u = data[0];
    if (r.is_signed) u = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(data[0])));
  } else if (r.bytes == 2) {
    u = static_cast<uint32_t>(data[0] << 8 | data[1]);
    // Only the 16-bit pattern is extended, so a negative phase calibration comes back as a
    // positive int32_t, such as 65029 for 0xFE05.
    if (r.bits == 10) {
      if (u & 0x200) u |= 0xFC00;  // a 16-bit pattern: 0x205 reads as 0xFE05
    } else if (r.is_signed) {
      u = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(u)));
    }
  } else {
    u = static_cast<uint32_t>(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3];
    // Bit 23 is the sign of a 24-bit value: 0x00FFFFFF becomes 0xFFFFFFFF, which is -1. The 32-bit
    // energy registers need no extension.
    if (r.is_signed && r.bits == 24 && (r.padding == kZP || r.padding == kZPSE) && (u & 0x800000))
      u |= 0xFF000000u;
  }
  const int32_t v = static_cast<int32_t>(u);
  eal_log(8, "cAmbADE7868::ReadParameter: bus=%d, reg=%x, len=%d, val=%ld (%lx): %02X %02X %02X %02X\n", m_Bus,
          r.address, r.bytes, static_cast<long>(v), static_cast<unsigned long>(u), data[0], data[1], data[2],
          data[3]);
  smb_close(fd);
  *value = v;
  return true;
}

bool cAmbADE7868::UnlockRegisters() {
  int fd = -1;
  if (smb_open(m_Bus, &fd) != 0) {
    eal_log(1, "cAmbADE7868::UnlockRegisters: failed to open bus %d for device 0x%2.2X\n", m_Bus, m_Address);
    return false;
  }
  // The key has to be written first, and if that fails the protection register is not touched.
  const bool ok = WriteParameter(kUnlockKey, 0xAD) && WriteParameter(kProtectKey, 0x00);
  smb_close(fd);
  if (!ok)
    eal_log(1, "cAmbADE7868::UnlockRegisters: failed to unlock registers at bus:%d, device:0x%2.2X\n", m_Bus,
            m_Address);
  return ok;
}

// A failed write leaves the map unchanged, so it holds just the values whose transfer succeeded.
bool cAmbADE7868::WriteAndRemember(int index, int32_t value, RememberedMap& map) {
  if (!WriteParameter(index, value)) return false;
  // Remember what went to the chip, so that the read-back compares like
  // with like (a negative phase calibration is sent as sign and magnitude).
  map[index] = static_cast<int>(Encode(index, value));
  return true;
}

// Stops at the first failed transfer and returns false, with the map holding what was written up
// to then.
bool cAmbADE7868::InitRegistersAndRemember(RememberedMap& map) {
  int fd = -1;
  if (smb_open(m_Bus, &fd) != 0) {
    eal_log(1, "cAmbADE7868::InitRegistersAndRemember: failed to open bus %d for device 0x%2.2X\n", m_Bus,
            m_Address);
    return false;
  }
  const AmbAde7868Parameters& p = m_Parameters;
  // The lambda lets every early return pass through the one smb_close and error message below.
  auto ok = [&] {
    for (int i : {kAIGAIN, kBIGAIN, kCIGAIN, kNIGAIN})
      if (!WriteAndRemember(i, p.Registers[i], map)) return false;
    if (!WriteAndRemember(kRun, 1, map) ||
        !WriteAndRemember(kWTHR1, static_cast<int32_t>(p.WattThreshold >> 24), map) ||
        !WriteAndRemember(kWTHR0, static_cast<int32_t>(p.WattThreshold & 0xFFFFFF), map))
      return false;
    for (int i : {kAVGAIN, kBVGAIN, kCVGAIN})
      if (!WriteAndRemember(i, p.Registers[i], map)) return false;
    // Starts at 7 because the gains at 0 to 6 were written by the two loops above.
    for (int i = 7; i <= kCFVAROS; ++i)
      if (!WriteAndRemember(i, p.Registers[i], map)) return false;
    // The last DSP RAM register is written three times in a row.
    for (int k = 0; k < 2; ++k)
      if (!WriteAndRemember(kCFVAROS, p.Registers[kCFVAROS], map)) return false;
    if (!WriteAndRemember(kAPHCAL, p.APHCAL, map) || !WriteAndRemember(kBPHCAL, p.BPHCAL, map) ||
        !WriteAndRemember(kCPHCAL, p.CPHCAL, map))
      return false;
    int32_t discard = 0;
    // Reading empties the energy counters, so energy counted under the previous calibration does
    // not end up in the first real reading.
    for (int i : {kAWATTHR, kBWATTHR, kCWATTHR})  // clear on read
      if (!ReadParameter(i, &discard)) return false;
    // Protection goes on last, since the writes above need it off. These two writes bypass the
    // map, so VerifyRegisters does not compare the key registers.
    return WriteParameter(kUnlockKey, 0xAD) && WriteParameter(kProtectKey, 0x80);
  }();
  smb_close(fd);
  if (!ok)
    eal_log(1,
            "cAmbADE7868::InitRegistersAndRemember: failed at writing calibration parameters to bus:%d, "
            "device:0x%2.2X\n",
            m_Bus, m_Address);
  return ok;
}

// Gives each register a second read before giving up, and stops at the first failure or
// difference.
bool cAmbADE7868::VerifyRegisters(const RememberedMap& map) {
  for (const auto& [index, expected] : map) {
    int32_t readout = 0;
    if (!ReadParameter(index, &readout) && !ReadParameter(index, &readout)) {
      eal_log(1, "cAmbADE7868::VerifyRegisters: failed to read register bus:%d, device:0x%2.2X, signal:0x%4.4X\n",
              m_Bus, m_Address, index);
      return false;
    }
    const Ade7868Register& r = kRegisters.r[index];
    // Compares only the bits that belong to the value, because the padding differs by direction: a
    // gain of -1 is remembered as 0x0FFFFFFF but reads back as 0xFFFFFFFF, and both give 0xFFFFFF.
    if (LowBits(static_cast<uint32_t>(readout), r.bits) != LowBits(static_cast<uint32_t>(expected), r.bits)) {
      eal_log(1,
              "cAmbADE7868::VerifyRegisters: wrong value at bus:%d, device:0x%2.2X, signal:0x%4.4X(reg:0x%4.4X): "
              "readout 0x%8.8X != 0x%8.8X (expected)\n",
              m_Bus, m_Address, index, r.address, static_cast<unsigned>(readout), static_cast<unsigned>(expected));
      return false;
    }
  }
  return true;
}

namespace {
// Leaves *value untouched when the read fails.
bool Scaled(cAmbADE7868* chip, int index, double factor, double* value) {
  int32_t r = 0;
  if (!chip->ReadParameter(index, &r)) return false;
  *value = r * factor;
  return true;
}
}  // namespace

// With the default factor a raw 2,750,000 gives about 229.9 V.
bool cAmbADE7868::GetVoltageRms(int index, double* value) { return Scaled(this, index, m_Parameters.VRMS_LSB, value); }

bool cAmbADE7868::GetCurrentRms(int index, double* value) { return Scaled(this, index, m_Parameters.IRMS_LSB, value); }

bool cAmbADE7868::GetActivePower(int index, double* value) { return Scaled(this, index, m_Parameters.kW_LSB, value); }

bool cAmbADE7868::GetApparentPower(int index, double* value) {
  return Scaled(this, index, m_Parameters.kVA_LSB, value);
}

// With the default 16.384 MHz clock a tick is 1/256000 s, so a reading of 5119 gives 256000 / 5120
// = 50 Hz. The added 1 also keeps the divisor above zero when the register reads 0.
bool cAmbADE7868::GetFrequency(double* value) {
  int32_t r = 0;
  if (!ReadParameter(kPERIOD, &r)) return false;
  // The period counts ticks of XTAL/64.
  *value = m_Parameters.XTAL * 1000000.0 * 0.015625 / (static_cast<double>(r) + 1.0);
  return true;
}

// The register at index holds a delay in ticks, which the measured frequency turns into an angle.
// 128000 is half the 256000 ticks per second of a 16.384 MHz clock: at 50 Hz, 853 ticks are about
// 60 degrees, giving a factor near 0.5.
bool cAmbADE7868::GetPowerFactor(int index, double* value) {
  double f = 0;
  int32_t r = 0;
  if (!GetFrequency(&f) || !ReadParameter(index, &r)) return false;
  *value = std::cos(f * M_PI * r / 128000.0);
  return true;
}

// Needs all three currents even for one phase, since the mean is the reference. Currents of 12, 9
// and 9 A have a mean of 10 A, so phase 1 gives 20 and phase 2 gives -10.
bool cAmbADE7868::GetCurrentImbalance(int phase, double* value) {
  double i[3] = {0, 0, 0};
  if (!GetCurrentRms(kAIRMS, &i[0]) || !GetCurrentRms(kBIRMS, &i[1]) || !GetCurrentRms(kCIRMS, &i[2])) return false;
  if (phase < 1 || phase > 3) return false;
  // With almost no current in total the ratio would be noise or a division by zero, so the result
  // is 0.
  const double total = i[0] + i[1] + i[2];
  *value = total < 0.001 ? 0.0 : (i[phase - 1] * 3.0 / total - 1.0) * 100.0;
  return true;
}

// Takes 64 bits, so a caller can pass a sum larger than one 32-bit register holds. With the
// default factor 3,600,000 counts make 1 kWh.
double cAmbADE7868::EnergyToKwh(int64_t count) const { return static_cast<double>(count) * m_Parameters.kWh_LSB; }
