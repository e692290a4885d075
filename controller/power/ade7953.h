// Driver of one ADE7953 single-phase energy-metering chip (one voltage, two
// current channels A and B) on an I2C bus. The constructor programs the
// chip's performance setting and calibration registers and clears the peak
// currents; afterwards the driver only reads registers. Transfers are
// serialised by the SMBus layer's process-wide lock.
#pragma once

#include <cstdint>

struct AmbAde7953Parameters {
  double VRMS_LSB;
  double IRMS_LSB;
  double kWh_LSB;
  double kW_LSB;
  double kVA_LSB;
  double XTAL;  // MHz
  int16_t PHCALA, PHCALB;
  int32_t AIGAIN, AVGAIN, AWGAIN, AVARGAIN, AVAGAIN, AIRMSOS, VRMSOS, AWATTOS, AVAROS, AVAOS;
  int32_t BIGAIN, BWGAIN, BVARGAIN, BVAGAIN, BIRMSOS, BWATTOS, BVAROS, BVAOS;

  void SetDefaults();
};

class cAmbADE7953 {
 public:
  // Parameter indexes of the driver's register table.
  enum : int {
    kSAGCYC = 0, kPGA_V = 1, kPGA_IA = 2, kPGA_IB = 3, kWRITE_PROTECT = 4, kCONFIG = 5,
    kPHCALA = 6, kPHCALB = 7, kPFA = 8, kPFB = 9, kPeriod = 10, kUnlock = 11, kPerformance = 12,
    kSAGLVL = 13, kAVA = 14, kBVA = 15, kAWATT = 16, kBWATT = 17, kIRMSA = 18, kIRMSB = 19, kVRMS = 20,
    kAENERGYA = 21, kAENERGYB = 22, kAIGAIN = 23, kAVGAIN = 24, kAWGAIN = 25, kAVARGAIN = 26,
    kAVAGAIN = 27, kAIRMSOS = 28, kVRMSOS = 29, kAWATTOS = 30, kAVAROS = 31, kAVAOS = 32,
    kBIGAIN = 33, kBVGAIN = 34, kBWGAIN = 35, kBVARGAIN = 36, kBVAGAIN = 37, kBIRMSOS = 38,
    kBWATTOS = 39, kBVAROS = 40, kBVAOS = 41, kIAPEAK = 42, kRSTIAPEAK = 43, kIBPEAK = 44,
    kRSTIBPEAK = 45, kParameterCount = 46
  };

  cAmbADE7953(int bus, int address, const AmbAde7953Parameters& parameters);

  bool WriteParameter(int index, int32_t value);
  bool ReadParameter(int index, int32_t* value);

  // `index` selects channel A (0) or B (any other value).
  bool GetVoltageRms(double* value);
  bool GetCurrentRms(int index, double* value);
  bool GetPowerFactor(int index, double* value);
  bool GetApparentPower(int index, double* value);
  bool GetActivePower(int index, double* value);
  bool GetFrequency(double* value);
  bool GetPeakCurrent(int index, double* value);
  bool ResetPeak(int index);
  double EnergyToKwh(int64_t count) const;

  const AmbAde7953Parameters& Parameters() const { return m_Parameters; }

 private:
  int m_Bus;
  int m_Address;
  AmbAde7953Parameters m_Parameters;
};
