// Driver of one ADE7868 three-phase energy-metering chip on an I2C bus. The
// constructor writes the calibration and configuration registers, reads them
// back, and when they did not take unlocks the chip's write protection and
// writes them once more. Afterwards the driver serves register reads; its
// mutex serialises them per chip, the SMBus layer's lock all transfers.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

struct AmbAde7868Parameters {
  static constexpr int kDspRegisterCount = 41;

  double VRMS_LSB;
  double IRMS_LSB;
  double kWh_LSB;
  double kW_LSB;
  double kVA_LSB;
  double XTAL;  // MHz
  uint32_t WattThreshold;  // top byte to WTHR1, low 24 bits to WTHR0
  int32_t Registers[kDspRegisterCount];  // parameters 0..40 (0x4380..0x43A8)
  int16_t APHCAL, BPHCAL, CPHCAL;

  void SetDefaults();
};

class cAmbADE7868 {
 public:
  // Parameter indexes of the driver's register table (0..40 are the DSP
  // registers AIGAIN..CFVAROS at 0x4380 + index).
  enum : int {
    kAIGAIN = 0, kAVGAIN = 1, kBIGAIN = 2, kBVGAIN = 3, kCIGAIN = 4, kCVGAIN = 5, kNIGAIN = 6,
    kAIRMSOS = 7, kBIRMSOS = 9, kCIRMSOS = 11, kNIRMSOS = 13,
    kAWGAIN = 17, kAWATTOS = 18, kBWGAIN = 19, kBWATTOS = 20, kCWGAIN = 21, kCWATTOS = 22,
    kCFVAROS = 40, kWTHR1 = 41, kWTHR0 = 42,
    kAIRMS = 43, kAVRMS = 44, kBIRMS = 45, kBVRMS = 46, kCIRMS = 47, kCVRMS = 48, kNIRMS = 49,
    kRun = 50, kAWATTHR = 51, kBWATTHR = 52, kCWATTHR = 53, kAWATT = 54, kBWATT = 55, kCWATT = 56,
    kAVA = 57, kBVA = 58, kCVA = 59, kANGLE0 = 67, kANGLE1 = 68, kANGLE2 = 69, kPERIOD = 70,
    kCOMPMODE = 71, kAPHCAL = 72, kBPHCAL = 73, kCPHCAL = 74, kProtectKey = 75, kUnlockKey = 76,
    kParameterCount = 77
  };
  using RememberedMap = std::map<int, int>;

  cAmbADE7868(int bus, int address, const AmbAde7868Parameters& parameters);

  bool WriteParameter(int index, int32_t value);
  bool ReadParameter(int index, int32_t* value);
  bool UnlockRegisters();
  bool InitRegistersAndRemember(RememberedMap& map);
  bool WriteAndRemember(int index, int32_t value, RememberedMap& map);
  bool VerifyRegisters(const RememberedMap& map);

  // `index` is the parameter index of the phase's register.
  bool GetVoltageRms(int index, double* value);
  bool GetCurrentRms(int index, double* value);
  bool GetActivePower(int index, double* value);
  bool GetApparentPower(int index, double* value);
  bool GetPowerFactor(int index, double* value);
  bool GetFrequency(double* value);
  // Chip phase 1..3 (A, B, C): percent above or below the mean current.
  bool GetCurrentImbalance(int phase, double* value);
  double EnergyToKwh(int64_t count) const;

  const AmbAde7868Parameters& Parameters() const { return m_Parameters; }

 private:
  // The value as WriteParameter sends it.
  static uint32_t Encode(int index, int32_t value);

  int m_Bus;
  int m_Address;
  AmbAde7868Parameters m_Parameters;
  std::mutex m_Mutex;
};
