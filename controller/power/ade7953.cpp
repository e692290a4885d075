/*
 * Turns parameter indexes into register transfers for one metering chip and scales the raw counts
 * into physical units. Construction writes the calibration held in m_Parameters, and the same
 * struct later supplies the scale factors for the measurement getters. Those getters go through
 * ReadParameter, which opens the bus, does one combined transfer and closes it again, so no bus
 * handle is kept between calls. Failures come back as false with the caller's output left
 * unwritten.
 */
#include "controller/power/ade7953.h"

#include <linux/i2c.h>

#include <cstdlib>

#include "common/eal_log.h"
#include "controller/core/hw/hw_smbus.h"

namespace {

// `index` repeats the row's own position, so that the read and write methods can refuse a table
// that has slipped out of step with the enum. `bytes` is 1, 2 or 4 and sets the transfer length.
// `is_signed` matters for 1- and 2-byte reads; a 4-byte value is taken as 32-bit two's complement
// whatever the flag says.
struct Ade7953Register {
  int index;
  uint16_t address;
  uint8_t bytes;
  bool is_signed;
};

// The chip's registers as the driver uses them, by parameter index.
constexpr Ade7953Register kRegisters[cAmbADE7953::kParameterCount] = {
    {0, 0x000, 1, false},  {1, 0x007, 1, false},  {2, 0x008, 1, false},  {3, 0x009, 1, false},
    {4, 0x040, 1, false},  {5, 0x102, 2, false},  {6, 0x108, 2, true},   {7, 0x109, 2, true},
    {8, 0x10A, 2, true},   {9, 0x10B, 2, true},   {10, 0x10E, 2, false}, {11, 0x0FE, 2, false},
    {12, 0x120, 2, false}, {13, 0x300, 4, false}, {14, 0x310, 4, true},  {15, 0x311, 4, true},
    {16, 0x312, 4, true},  {17, 0x313, 4, true},  {18, 0x31A, 4, false}, {19, 0x31B, 4, false},
    {20, 0x31C, 4, false}, {21, 0x31E, 4, true},  {22, 0x31F, 4, true},  {23, 0x380, 4, false},
    {24, 0x381, 4, false}, {25, 0x382, 4, false}, {26, 0x383, 4, false}, {27, 0x384, 4, false},
    {28, 0x386, 4, true},  {29, 0x388, 4, true},  {30, 0x389, 4, true},  {31, 0x38A, 4, true},
    {32, 0x38B, 4, true},  {33, 0x38C, 4, false}, {34, 0x38D, 4, false}, {35, 0x38E, 4, false},
    {36, 0x38F, 4, false}, {37, 0x390, 4, false}, {38, 0x392, 4, true},  {39, 0x395, 4, true},
    {40, 0x396, 4, true},  {41, 0x397, 4, true},  {42, 0x328, 4, false}, {43, 0x329, 4, false},
    {44, 0x32A, 4, false}, {45, 0x32B, 4, false},
};

// Phase calibration: sign in bit 9, magnitude in bits 0-8.
int32_t EncodePhaseCalibration(int32_t v) { return v < 0 ? 512 + (std::abs(v) & 0x1FF) : (v & 0x1FF); }

}  // namespace

// The struct has no initialisers, so this must run before a partial calibration is laid over it.
// Members the calibration record lacks, such as AVARGAIN or VRMSOS, would otherwise reach the chip
// uninitialised.
void AmbAde7953Parameters::SetDefaults() {
  VRMS_LSB = 3.8792e-05;
  IRMS_LSB = 3.559e-06;
  kWh_LSB = 1.508e-08;
  kW_LSB = 2.316e-06;
  kVA_LSB = 2.316e-06;
  XTAL = 3.579545;
  PHCALA = PHCALB = 0;
  AIGAIN = AVGAIN = AWGAIN = AVARGAIN = AVAGAIN = 0x400000;  // unity gain
  BIGAIN = BWGAIN = BVARGAIN = BVAGAIN = 0x400000;
  AIRMSOS = VRMSOS = AWATTOS = AVAROS = AVAOS = 0;
  BIRMSOS = BWATTOS = BVAROS = BVAOS = 0;
}

// Failures here are logged but not reported, so a caller learns of an unreachable chip from the
// false of a later call.
cAmbADE7953::cAmbADE7953(int bus, int address, const AmbAde7953Parameters& parameters)
    : m_Bus(bus), m_Address(address), m_Parameters(parameters) {
  int fd = -1;
  // This handle shows that the bus opens before a register is touched; WriteParameter opens its
  // own for each write.
  if (smb_open(m_Bus, &fd) != 0) {
    eal_log(1, "cAmbADE7953::cAmbADE7953: failed to open bus %d for device %d\n", m_Bus, m_Address);
    return;
  }
  const AmbAde7953Parameters& p = m_Parameters;
  // Sent in list order: kUnlock has to come directly before kPerformance, which the chip accepts
  // only after the unlock. There is one voltage input, so AVGAIN goes to both kAVGAIN and kBVGAIN.
  const struct {
    int index;
    int32_t value;
  } writes[] = {
      {kUnlock, 0xAD},      {kPerformance, 0x30}, {kPHCALA, p.PHCALA},     {kPHCALB, p.PHCALB},
      {kAIGAIN, p.AIGAIN},  {kAVGAIN, p.AVGAIN},  {kAWGAIN, p.AWGAIN},     {kAVARGAIN, p.AVARGAIN},
      {kAVAGAIN, p.AVAGAIN}, {kAIRMSOS, p.AIRMSOS}, {kVRMSOS, p.VRMSOS},   {kAWATTOS, p.AWATTOS},
      {kAVAROS, p.AVAROS},  {kAVAOS, p.AVAOS},    {kBIGAIN, p.BIGAIN},     {kBVGAIN, p.AVGAIN},
      {kBWGAIN, p.BWGAIN},  {kBVARGAIN, p.BVARGAIN}, {kBVAGAIN, p.BVAGAIN}, {kBIRMSOS, p.BIRMSOS},
      {kBWATTOS, p.BWATTOS}, {kBVAROS, p.BVAROS}, {kBVAOS, p.BVAOS},
  };
  // The first failure ends the list, and the registers after it keep what they held. The peak
  // resets below are still tried.
  for (const auto& w : writes) {
    if (!WriteParameter(w.index, w.value)) {
      eal_log(1, "cAmbADE7953::cAmbADE7953: failed at writing calibration parameters to bus:%d, device:%d\n", m_Bus,
              m_Address);
      break;
    }
  }
  smb_close(fd);
  int32_t discard = 0;
  // Reading a kRST register clears the peak, so the value itself is dropped. Separate variables
  // let channel B be reset even when channel A fails.
  const bool a = ReadParameter(kRSTIAPEAK, &discard);
  const bool b = ReadParameter(kRSTIBPEAK, &discard);
  if (!a || !b)
    eal_log(1, "cAmbADE7953::cAmbADE7953: failed to reset Peak Current on bus:%d, device:%d\n", m_Bus, m_Address);
}

// Sends the register address and the value in one message, high byte first. PHCALA = -5 at address
// 0x108 goes out as 01 08 02 05.
bool cAmbADE7953::WriteParameter(int index, int32_t value) {
  if (index < 0 || index >= kParameterCount) return false;
  const Ade7953Register& r = kRegisters[index];
  if (r.index != index) {
    eal_log(1, "cAmbADE7953::WriteParameter: internal error, wrong signal\n");
    return false;
  }
  int fd = -1;
  if (smb_open(m_Bus, &fd) != 0) {
    eal_log(1, "cAmbADE7953::WriteParameter: failed to open bus %d for device %d\n", m_Bus, m_Address);
    return false;
  }
  // -5 becomes 512 + 5 = 517 (0x205). A magnitude above 511 is cut to nine bits, so 600 would be
  // sent as 88.
  if (index == kPHCALA || index == kPHCALB) value = EncodePhaseCalibration(value);
  uint8_t buf[6] = {static_cast<uint8_t>(r.address >> 8), static_cast<uint8_t>(r.address & 0xFF)};
  // A 2-byte register takes just the low 16 bits; higher bits are dropped without an error.
  const uint32_t u = static_cast<uint32_t>(value);
  for (int i = 0; i < r.bytes; ++i) buf[2 + i] = static_cast<uint8_t>(u >> (8 * (r.bytes - 1 - i)));
  i2c_msg msg{};
  msg.flags = 0;
  msg.len = static_cast<uint16_t>(2 + r.bytes);
  msg.buf = buf;
  const int res = smb_i2c_rdwr_locked(fd, m_Address, &msg, 1);
  smb_close(fd);
  if (res != 0) {
    eal_log(1, "cAmbADE7953::WriteParameter: failed to write value bus:%d device:%d reg:%d\n", m_Bus, m_Address,
            r.address);
    return false;
  }
  return true;
}

bool cAmbADE7953::ReadParameter(int index, int32_t* value) {
  if (index < 0 || index >= kParameterCount) return false;
  const Ade7953Register& r = kRegisters[index];
  if (r.index != index) {
    eal_log(1, "cAmbADE7953::ReadParameter: internal error, wrong signal\n");
    return false;
  }
  int fd = -1;
  if (smb_open(m_Bus, &fd) != 0) {
    eal_log(1, "cAmbADE7953::ReadParameter: failed to open bus %d for device %d\n", m_Bus, m_Address);
    return false;
  }
  uint8_t addr[2] = {static_cast<uint8_t>(r.address >> 8), static_cast<uint8_t>(r.address & 0xFF)};
  uint8_t data[4] = {0, 0, 0, 0};
  // The address write and the data read form one transfer, so the read is sure to follow its own
  // address.
  i2c_msg msgs[2]{};
  msgs[0].flags = 0;
  msgs[0].len = 2;
  msgs[0].buf = addr;
  msgs[1].flags = I2C_M_RD;
  msgs[1].len = r.bytes;
  msgs[1].buf = data;
  const int res = smb_i2c_rdwr_locked(fd, m_Address, msgs, 2);
  if (res != 0) {
    smb_close(fd);
    eal_log(8, "cAmbADE7953::ReadParameter: failed to read value bus:%d device:%x reg:%x, res=%d\n", m_Bus,
            m_Address, r.address, res);
    return false;
  }
  // Bytes arrive high first. FF 38 gives -200 from a signed 2-byte register and 65336 from an
  // unsigned one.
  int32_t v = 0;
  if (r.bytes == 1)
    v = r.is_signed ? static_cast<int8_t>(data[0]) : data[0];
  else if (r.bytes == 2)
    v = r.is_signed ? static_cast<int16_t>(data[0] << 8 | data[1]) : (data[0] << 8 | data[1]);
  else
    v = static_cast<int32_t>(static_cast<uint32_t>(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3]);
  eal_log(8, "cAmbADE7953::ReadParameter: bus=%d, reg=%x, len=%d, val=%ld (%lx): %02X %02X %02X %02X\n", m_Bus,
          r.address, r.bytes, static_cast<long>(v), static_cast<unsigned long>(static_cast<uint32_t>(v)), data[0],
          data[1], data[2], data[3]);
  smb_close(fd);
  *value = v;
  return true;
}

namespace {
bool Scaled(cAmbADE7953* chip, int index, double factor, double* value) {
  int32_t r = 0;
  if (!chip->ReadParameter(index, &r)) return false;
  *value = r * factor;
  return true;
}
}  // namespace

bool cAmbADE7953::GetVoltageRms(double* value) { return Scaled(this, kVRMS, m_Parameters.VRMS_LSB, value); }

bool cAmbADE7953::GetCurrentRms(int index, double* value) {
  return Scaled(this, index == 0 ? kIRMSA : kIRMSB, m_Parameters.IRMS_LSB, value);
}

// The register is a signed fraction of 32768: 16384 reads as 0.5 and -32768 as -1.
bool cAmbADE7953::GetPowerFactor(int index, double* value) {
  return Scaled(this, index == 0 ? kPFA : kPFB, 1.0 / 32768.0, value);
}

bool cAmbADE7953::GetApparentPower(int index, double* value) {
  return Scaled(this, index == 0 ? kAVA : kBVA, m_Parameters.kVA_LSB, value);
}

bool cAmbADE7953::GetActivePower(int index, double* value) {
  return Scaled(this, index == 0 ? kAWATT : kBWATT, m_Parameters.kW_LSB, value);
}

// With XTAL 3.579545 the tick rate is about 223722 Hz, so a period of 4473 gives 223722 / 4474,
// about 50.005 Hz. The added 1 also keeps a zero period from dividing by zero.
bool cAmbADE7953::GetFrequency(double* value) {
  int32_t r = 0;
  if (!ReadParameter(kPeriod, &r)) return false;
  // The period counts ticks of XTAL/16.
  *value = m_Parameters.XTAL * 1000000.0 * 0.0625 / (static_cast<double>(r) + 1.0);
  return true;
}

// The peak is an instantaneous value in the RMS scale, hence the factor of the square root of 2.
// Reading it here does not clear it; ResetPeak does.
bool cAmbADE7953::GetPeakCurrent(int index, double* value) {
  return Scaled(this, index == 0 ? kIAPEAK : kIBPEAK, m_Parameters.IRMS_LSB * 1.4142135623730951, value);
}

bool cAmbADE7953::ResetPeak(int index) {
  int32_t discard = 0;
  return ReadParameter(index == 0 ? kRSTIAPEAK : kRSTIBPEAK, &discard);
}

// Takes a count summed by the caller, in 64 bits because it can outgrow one register: 1000000
// counts at the default scale are 0.01508 kWh.
double cAmbADE7953::EnergyToKwh(int64_t count) const { return static_cast<double>(count) * m_Parameters.kWh_LSB; }
